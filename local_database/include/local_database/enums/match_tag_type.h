#pragma once

#include <cstdint>
#include <string>

namespace localdb {

// An agent's verdict on a pair of matching files.
enum class MatchTagType { notSuitable, visited, partPaid, unknown };

int64_t code(MatchTagType value);
MatchTagType matchTagTypeFromCode(int64_t code);
std::string toString(MatchTagType value);

}  // namespace localdb
