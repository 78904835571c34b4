/*
 * Plain record of colours, text sizes and layout switches that Settings links to; a
 * default-constructed one is already a complete design.
 */
#pragma once

#include <cstdint>
#include <string>

namespace localdb {

// The design of file-list items. Its texts are never absent.
struct FileItemTemplate {
  int64_t id = 0;
  // The default shades run from lightest (50) to darkest (900), each written as "#rrggbb" text.
  std::string shade50 = "#e3f2fd";
  std::string shade100 = "#bbdefb";
  std::string shade200 = "#90caf9";
  std::string shade300 = "#64b5f6";
  std::string shade400 = "#42a5f5";
  std::string shade500 = "#2196f3";
  std::string shade600 = "#1e88e5";
  std::string shade700 = "#1976d2";
  std::string shade800 = "#1565c0";
  std::string shade900 = "#0d47a1";
  std::string textColor = "#000000";
  std::string titleColor = "#626365";
  int64_t titleTextSize = 14;
  int64_t valueTextSize = 16;
  int64_t cornerRadius = 10;
  bool isRow = false;
  bool marquee = true;
};

}  // namespace localdb
