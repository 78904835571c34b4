#pragma once

// The form's values in a file record: five input groups (objects of key to value) and
// eighteen toggle groups (lists of the numeric keys set), applied to a file and its
// FileInfo, FileMeter and Tenant. Nothing here is stored.

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <string_view>

#include "local_database/entities/file.h"

namespace localdb::file_inputs {

// In the order in which a record's toggles are applied.
inline constexpr std::array<std::string_view, 18> kToggleGroups = {
    "condition", "coverage", "direction", "facilities", "frontage", "heat_cool",
    "joints",    "kitchen",  "location",  "parking",    "points",   "progress",
    "roof",      "skeleton", "terrain",   "trait",      "wall",     "wc"};

// "code", "info", "meter", "price", "tenant", in this order. Throws JsonTypeError on a
// value of another kind; members set before it keep their new values.
void addFileInputs(File& file, const nlohmann::ordered_json& record);
// One group; nothing when the record has no value for it.
void addInputParentAttributes(File& file, const nlohmann::ordered_json& record,
                              std::string_view group);
// One input: `group[key]` of the record's group object.
void addInputAttribute(File& file, const nlohmann::ordered_json& groupObject,
                       const std::string& key, std::string_view group);
// Appends "group.key" to `toggles` for each set toggle, group by group.
void addFileToggles(File& file, const nlohmann::ordered_json& record);
void addParentToggleAttribute(File& file, const nlohmann::ordered_json& record,
                              std::string_view group);

// Whether the trade code is a rent, a rent request, or either archived.
bool isRentTrade(int64_t tradeType);
// A request (5..8, archived 13..16); any other code is an offer.
bool isRequestTrade(int64_t tradeType);

}  // namespace localdb::file_inputs
