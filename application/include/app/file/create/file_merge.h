#pragma once

#include <nlohmann/json.hpp>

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
// left it (`mine`) and as the store holds it now (`theirs`, another member's changes included).
// What goes out is `theirs` with every value the user changed; a value the user emptied goes out
// emptied (null, or [] for a list) so that the server does not keep it. A value both changed to
// different ends is a conflict: `mine` or `theirs` says which wins, `ask` sends the user's. Paths
// under `hidden` ("customer_ref" for a whole group, "info/address" for one value) are left out:
// the server keeps what it holds there.
FOLVAN_APP_EXPORT FileMerge mergeFileBodies(const nlohmann::ordered_json& base, const nlohmann::ordered_json& mine,
                                            const nlohmann::ordered_json& theirs, MergeChoice choice,
                                            const std::vector<std::string>& hidden);

}  // namespace app
