#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "app/common/common_export.h"

namespace app {

// Which value goes out where the user and another member both changed one value since the
// editor opened the file.
enum class MergeChoice { ask, mine, theirs };

struct FileMerge {
  nlohmann::ordered_json body;         // what goes out
  std::vector<std::string> conflicts;  // the values both changed: "group/key", or "key" at the top
};

// Three bodies of one file's edit request: as the editor opened the file (`base`), as the user
// left it (`mine`) and as the server holds it now (`theirs`, another member's changes included).
// What goes out is `theirs` with the user's changes:
// - a single value the user changed goes out as he left it; one he emptied goes out as null, so
//   that the server clears it rather than keeping what it holds;
// - a list (pictures, their names, districts, hashtags, each group of options) is a set: what the
//   server holds, plus what the user added, less what he removed, each item once;
// - the cover follows the pictures: one chosen by hand stays while its picture does, else the
//   first picture is it;
// - a sale's price per metre follows the merged total and measure when they no longer agree.
// A single value both changed to different ends is a conflict: `mine` or `theirs` says which
// wins, `ask` sends the user's. Paths under `hidden` ("customer_ref" for a whole group,
// "info/address" for one value) are left out: the server keeps what it holds there.
FOLVAN_APP_EXPORT FileMerge mergeFileBodies(const nlohmann::ordered_json& base, const nlohmann::ordered_json& mine,
                                            const nlohmann::ordered_json& theirs, MergeChoice choice,
                                            const std::vector<std::string>& hidden);

// Whether a file of that trade (an archived one's included) has a price per metre tied to its
// total: sales and pre-sales.
FOLVAN_APP_EXPORT bool isPricedByMetre(std::int64_t tradeType);
// The measure ("meter" group key) a price per metre of that property type is of: the built area
// of flats, offices, shops and the like, the land's area of the rest.
FOLVAN_APP_EXPORT const char* pricedMetresKey(std::int64_t propertyType);

}  // namespace app
