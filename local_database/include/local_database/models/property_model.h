#pragma once

#include <cstdint>
#include <string>

namespace localdb {

// One tab of the property-type tabs above a file list: a property toggle of the form and the
// number of files of that kind that the list's filters select.
struct PropertyModel {
  std::int64_t code = 0;  // property type code, the key of a toggle under "property"
  std::string title;      // the toggle's title, empty when it has none
  std::int64_t count = 0;
  bool selected = false;
};

}  // namespace localdb
