#pragma once

#include <cstdint>
#include <string>

namespace localdb {

// Size of the binders on the main screen. `unknown` stores the code 0, so it reads back `normal`.
enum class FolvanListType { normal, large, xLarge, unknown };

int64_t code(FolvanListType value);
FolvanListType folvanListTypeFromCode(int64_t code);
std::string toString(FolvanListType value);

}  // namespace localdb
