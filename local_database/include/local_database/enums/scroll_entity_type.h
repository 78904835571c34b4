#pragma once

#include <cstdint>
#include <string>

namespace localdb {

// Kind of the owner of a remembered scroll position.
enum class ScrollEntityType { folvan, chat, unknown };

int64_t code(ScrollEntityType value);
ScrollEntityType scrollEntityTypeFromCode(int64_t code);
std::string toString(ScrollEntityType value);

}  // namespace localdb
