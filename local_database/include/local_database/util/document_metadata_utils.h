#pragma once

#include <nlohmann/json_fwd.hpp>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace localdb {

// The display names of a file's documents, stored beside the document list as one compact
// JSON object per entry: {"src": address, "name": shown name (only when non-empty)}.
// Malformed stored entries are skipped when reading and left in place when removing;
// the given lists are never changed.
class DocumentMetadataUtils {
 public:
  // The stored form of the server's "metadata" list: objects whose "src" is a non-empty text,
  // reduced to "src" and a non-empty text "name". Anything else (not an object, "src" missing,
  // empty or not a text, `list` not an array) is skipped.
  static std::vector<std::string> encodeFromDynamicList(const nlohmann::ordered_json& list);
  // A JSON array of the stored entries that decode to objects, in order.
  static nlohmann::ordered_json decodeToListOfMap(const std::optional<std::vector<std::string>>& stored);
  // Address to name; a later entry for the same address wins.
  static std::map<std::string, std::string> decodeToMap(const std::optional<std::vector<std::string>>& stored);
  // Absent or empty comes back as it was; otherwise the entries of other addresses, or none
  // when nothing is left.
  static std::optional<std::vector<std::string>> removeBySrc(const std::optional<std::vector<std::string>>& stored, const std::string& src);
};

}  // namespace localdb
