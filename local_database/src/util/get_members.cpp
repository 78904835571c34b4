/*
 * Reads typed members from JSON objects and throws JsonTypeError when a value has the wrong type.
 * The getters find their value through member(), which treats a missing member and a null one
 * alike: those built on required() throw for it, the others return nullopt or nullptr. The as...
 * helpers then check the type without converting between kinds, so the text "5" is not an integer.
 * copyMembers stands apart and checks no types.
 */
#include "local_database/util/get_members.h"

#include "local_database/util/util.h"

#include <nlohmann/json.hpp>

#include <limits>
#include <string>

namespace localdb {

namespace {

using Json = nlohmann::ordered_json;

// Names the type found, not the value, so the content of the JSON stays out of the message.
std::string describe(std::string_view key, const char* expected, const Json& value) {
  return "member \"" + std::string(key) + "\": expected " + expected + ", found " + value.type_name();
}

// The member, or nullptr when it is missing or null.
const Json* member(const Json& map, std::string_view key) {
  // Applies to the nullable getters too: absence is allowed for a member, not for the object that
  // should hold it.
  if (!map.is_object()) throw JsonTypeError("expected a JSON object, found " + std::string(map.type_name()));
  const auto it = map.find(key);
  if (it == map.end() || it->is_null()) return nullptr;
  return &*it;
}

// The expected text only words the message for an absent member; the type check is left to the
// caller.
const Json& required(const Json& map, std::string_view key, const char* expected) {
  const Json* value = member(map, key);
  if (!value) throw JsonTypeError("member \"" + std::string(key) + "\": expected " + expected + ", found none");
  return *value;
}

std::string asString(const Json& value, std::string_view key) {
  if (!value.is_string()) throw JsonTypeError(describe(key, "string", value));
  return value.get_ref<const std::string&>();
}

std::int64_t asInt(const Json& value, std::string_view key) {
  // The library counts unsigned values as integers too, and parsing stores non-negative numbers as
  // unsigned, so those go to the range check below. A number such as 1.0 is a float and is
  // refused.
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    // 9223372036854775807 passes; one more would turn negative in the cast, so it throws instead.
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return static_cast<std::int64_t>(u);
  }
  throw JsonTypeError(describe(key, "integer", value));
}

bool asBool(const Json& value, std::string_view key) {
  if (!value.is_boolean()) throw JsonTypeError(describe(key, "boolean", value));
  return value.get<bool>();
}

// Returns the same reference it was given, so no list or map is copied.
const Json& asKind(const Json& value, std::string_view key, bool list) {
  if (list ? !value.is_array() : !value.is_object()) throw JsonTypeError(describe(key, list ? "array" : "object", value));
  return value;
}

}  // namespace

std::string GetMembers::getString(const Json& map, std::string_view key) {
  return asString(required(map, key, "string"), key);
}

// Throws for a missing member, a non-string and a text that fails Util::isServerId.
std::string GetMembers::getServerId(const Json& map, std::string_view key) {
  std::string id = getString(map, key);
  // Its length only: the text may be anything.
  if (!Util::isServerId(id)) {
    throw JsonTypeError("member \"" + std::string(key) + "\": not a server id (" + std::to_string(id.size()) +
                        " bytes)");
  }
  return id;
}

std::optional<std::string> GetMembers::getStringNullable(const Json& map, std::string_view key) {
  const Json* value = member(map, key);
  if (!value) return std::nullopt;
  return asString(*value, key);
}

std::int64_t GetMembers::getInt(const Json& map, std::string_view key) { return asInt(required(map, key, "integer"), key); }

std::optional<std::int64_t> GetMembers::getIntNullable(const Json& map, std::string_view key) {
  const Json* value = member(map, key);
  if (!value) return std::nullopt;
  return asInt(*value, key);
}

bool GetMembers::getBool(const Json& map, std::string_view key) { return asBool(required(map, key, "boolean"), key); }

std::optional<bool> GetMembers::getBoolNullable(const Json& map, std::string_view key) {
  const Json* value = member(map, key);
  if (!value) return std::nullopt;
  return asBool(*value, key);
}

// Nullable despite its name, and it accepts integers as well: 3 is read as 3.0.
std::optional<double> GetMembers::getDouble(const Json& map, std::string_view key) {
  const Json* value = member(map, key);
  if (!value) return std::nullopt;
  if (!value->is_number()) throw JsonTypeError(describe(key, "number", *value));
  return value->get<double>();
}

// The reference points into map, so it is valid only while map lives and is not changed; do not
// pass a temporary. The same holds for the other list and map getters that return a reference or
// pointer.
const Json& GetMembers::getList(const Json& map, std::string_view key) {
  return asKind(required(map, key, "array"), key, true);
}

const Json* GetMembers::getListNullable(const Json& map, std::string_view key) {
  const Json* value = member(map, key);
  return value ? &asKind(*value, key, true) : nullptr;
}

const Json& GetMembers::getMap(const Json& map, std::string_view key) {
  return asKind(required(map, key, "object"), key, false);
}

const Json* GetMembers::getMapNullable(const Json& map, std::string_view key) {
  const Json* value = member(map, key);
  return value ? &asKind(*value, key, false) : nullptr;
}

std::optional<std::vector<std::string>> GetMembers::getListDynamicAsListString(const Json& map, std::string_view key) {
  const Json* value = member(map, key);
  if (!value) return std::nullopt;
  asKind(*value, key, true);
  std::vector<std::string> out;
  out.reserve(value->size());
  for (const Json& element : *value) {
    // A null element is refused as well; only the whole member may be null.
    if (!element.is_string()) throw JsonTypeError(describe(key, "array of strings", element));
    out.push_back(element.get_ref<const std::string&>());
  }
  return out;
}

void GetMembers::copyMembers(const Json& from, Json& to, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    auto it = from.find(key);
    // A key missing from the source is written as null, so every listed key exists in the target
    // afterwards and an older value there is overwritten.
    to[key] = it != from.end() ? *it : Json();
  }
}

}  // namespace localdb
