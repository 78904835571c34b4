#pragma once

// JSON read from outside the program (the server's answers, the live channel's packets and
// notices): parsed once where it arrives, with a bound on nesting, so that nothing built from it
// later (copies, dumps, walks) can recurse deeper than the bound.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string_view>

namespace platform {

// Arrays and objects inside each other. Far above anything the server sends (its deepest
// records nest about ten levels), far below what would strain a recursive walk.
inline constexpr std::size_t kMaxJsonDepth = 64;

// The JSON value of `text`, or a discarded value (`is_discarded()`) when the text is not one
// whole JSON value or nests deeper than `maxDepth`.
nlohmann::ordered_json parseJsonInput(std::string_view text, std::size_t maxDepth = kMaxJsonDepth);

}  // namespace platform
