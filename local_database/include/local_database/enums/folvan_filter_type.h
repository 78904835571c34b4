#pragma once

#include <cstdint>
#include <string>

namespace localdb {

// The one filter kind the program names; compared with `FormInput.filterType`.
enum class FolvanFilterType { range };

int64_t code(FolvanFilterType value);
std::string toString(FolvanFilterType value);

}  // namespace localdb
