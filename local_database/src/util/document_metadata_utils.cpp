/*
 * Stores document references as a list of JSON texts, one object per entry with a "src" and an
 * optional "name", and reads them back. encodeFromDynamicList filters what goes in; the decoders
 * skip entries that are not JSON objects, so one damaged entry does not lose the rest.
 */
#include "local_database/util/document_metadata_utils.h"

#include <nlohmann/json.hpp>

#include <string>

namespace localdb {

namespace {

using Json = nlohmann::ordered_json;

// Also false for a value that is not an object, since find() then returns end().
bool isNonEmptyText(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() && !it->get_ref<const std::string&>().empty();
}

// The stored entry as an object, or a discarded value when it is not valid JSON.
Json parseEntry(const std::string& entry) { return Json::parse(entry, nullptr, false); }

}  // namespace

std::vector<std::string> DocumentMetadataUtils::encodeFromDynamicList(const Json& list) {
  std::vector<std::string> out;
  if (!list.is_array()) return out;
  for (const Json& element : list) {
    // Beyond filtering, this ensures "src" exists, which operator[] on a const object requires.
    if (!element.is_object() || !isNonEmptyText(element, "src")) continue;
    Json entry = Json::object();
    entry["src"] = element["src"];
    if (isNonEmptyText(element, "name")) entry["name"] = element["name"];
    // Compact, non-ASCII kept as it is; replace malformed UTF-8 rather than fail.
    out.push_back(entry.dump(-1, ' ', false, Json::error_handler_t::replace));
  }
  return out;
}

Json DocumentMetadataUtils::decodeToListOfMap(const std::optional<std::vector<std::string>>& stored) {
  Json out = Json::array();
  if (!stored) return out;
  for (const std::string& entry : *stored) {
    Json object = parseEntry(entry);
    // Invalid JSON arrives as a discarded value, which is not an object, and is dropped here.
    if (object.is_object()) out.push_back(std::move(object));
  }
  return out;
}

std::map<std::string, std::string> DocumentMetadataUtils::decodeToMap(const std::optional<std::vector<std::string>>& stored) {
  std::map<std::string, std::string> out;
  for (const Json& object : decodeToListOfMap(stored)) {
    if (!isNonEmptyText(object, "src") || !isNonEmptyText(object, "name")) continue;
    // When a src occurs twice, the later name wins; an entry without a name does not erase an
    // earlier one.
    out.insert_or_assign(object.at("src").get<std::string>(), object.at("name").get<std::string>());
  }
  return out;
}

// Compares the decoded src but keeps the original texts, so the remaining entries stay byte for
// byte the same, unreadable ones included.
std::optional<std::vector<std::string>> DocumentMetadataUtils::removeBySrc(const std::optional<std::vector<std::string>>& stored,
                                                              const std::string& src) {
  if (!stored || stored->empty()) return stored;
    std::vector<std::string> out;
  for (const std::string& entry : *stored) {
    const Json object = parseEntry(entry);
    if (object.is_object()) {
      const auto it = object.find("src");
      if (it != object.end() && it->is_string() && it->get_ref<const std::string&>() == src) continue;
    }
    out.push_back(entry);
  }
  // Removing the last entry yields nullopt, whereas a list that was empty on entry is returned
  // empty.
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace localdb
