#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace localdb {

// One input of the downloadable file form; its id comes from the form definition.
struct FormInput {
  int64_t id = 0;
  std::optional<std::string> key;        // second part of a dotted filter key
  std::optional<std::string> parentKey;  // "code", "info", "meter", "price", "tenant"
  std::optional<std::string> title;         // for offers
  std::optional<std::string> requestTitle;  // for requests
  std::optional<int64_t> inputType;
  std::optional<int64_t> filterType;  // FolvanFilterType::range is code 2
  std::optional<int64_t> maxLength;
  bool stepper = false;
  bool currency = false;
  bool singleLine = false;
  bool filter = false;

  // The title for a file of that trade code (archived codes above 8 count as their live code).
  std::string getTitle(int64_t tradeType) const;
  // "parentKey.key ==> title".
  std::string toString() const;
};

}  // namespace localdb
