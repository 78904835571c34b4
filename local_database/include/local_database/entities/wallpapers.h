#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace localdb {

// A downloaded wallpaper; its id is given by the program.
struct Wallpapers {
  int64_t id = 0;
  std::optional<std::string> name;  // file name of the picture
  int64_t type = 1;
  int64_t width = 500;
  int64_t height = 500;
  bool active = false;  // the chosen wallpaper
};

}  // namespace localdb
