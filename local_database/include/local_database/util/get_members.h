#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace localdb {

// A server value of the wrong JSON kind, or a required one that is missing or null.
class JsonTypeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Typed reads of one member of a decoded JSON object. Nothing is converted beyond what each
// getter says (a number held as text is not an integer, 3.0 is not an integer) and no default
// is supplied: the required getters throw JsonTypeError on a missing or null member, every
// getter throws it on a value of another kind. The `...Nullable` getters give none for a
// missing or null member. `map` itself must be an object, else every getter throws.
class GetMembers {
 public:
  using Json = nlohmann::ordered_json;

  static std::string getString(const Json& map, std::string_view key);
  // A required text that is a server identifier (Util::isServerId): the id under which a
  // record from the server is stored. JsonTypeError for any other, so that the record is
  // refused rather than stored where nothing could reach it again.
  static std::string getServerId(const Json& map, std::string_view key = "_id");
  static std::optional<std::string> getStringNullable(const Json& map, std::string_view key);
  static std::int64_t getInt(const Json& map, std::string_view key);
  static std::optional<std::int64_t> getIntNullable(const Json& map, std::string_view key);
  static bool getBool(const Json& map, std::string_view key);
  static std::optional<bool> getBoolNullable(const Json& map, std::string_view key);
  // Any number, integer or real, as a real; none when missing or null.
  static std::optional<double> getDouble(const Json& map, std::string_view key);
  // References into `map`; the nullable forms give nullptr for none.
  static const Json& getList(const Json& map, std::string_view key);
  static const Json* getListNullable(const Json& map, std::string_view key);
  static const Json& getMap(const Json& map, std::string_view key);
  static const Json* getMapNullable(const Json& map, std::string_view key);
  // A list whose elements must all be texts.
  static std::optional<std::vector<std::string>> getListDynamicAsListString(const Json& map, std::string_view key);

  // Writes each of `keys` of `from` into `to`, adding or replacing; a key that `from` lacks
  // becomes null, so that `to` keeps no stale value of it.
  static void copyMembers(const Json& from, Json& to, std::initializer_list<const char*> keys);
};

}  // namespace localdb
