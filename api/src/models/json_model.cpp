/*
 * Turns single JSON values into C++ values and reports mismatches. A reader receives a pointer
 * that is null when member() found nothing, and either returns a value or leaves through fail(),
 * which adds the path to the message.
 */
#include "api/models/json_model.h"

#include "models/json_fields.h"

#include "local_database/util/get_members.h"

#include <cmath>
#include <limits>
#include <vector>

namespace api {

std::string JsonPath::toString() const {
  // Links run from the innermost step to the root, so they are collected and then walked
  // backwards. The root has no parent and adds no text.
  std::vector<const JsonPath*> chain;
  for (const JsonPath* at = this; at && at->parent_; at = at->parent_) chain.push_back(at);
  std::string out;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    // The steps "data", 2, "map" give "data[2].map": an index takes no dot, and a key takes one
    // unless it comes first.
    if ((*it)->index_) {
      out += '[' + std::to_string(*(*it)->index_) + ']';
    } else {
      if (!out.empty()) out += '.';
      out += (*it)->key_;
    }
  }
  return out;
}

namespace fields {

// A null list element arrives as a real pointer and reads "found null"; an absent or null member
// arrives as nullptr and reads "found none".
void fail(const JsonPath& path, std::string_view expected, const Json* found) {
  std::string where = path.toString();
  std::string message = (where.empty() ? std::string() : where + ": ") + "expected " + std::string(expected) +
                        ", found " + (found ? found->type_name() : "none");
  throw localdb::JsonTypeError(message);
}

// Uses find() because operator[] on a const object must not be given an absent key. The result
// points into `object` and is valid only while that lives unchanged.
const Json* member(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

std::string Kind<std::string>::read(const Json* value, const JsonPath& path) {
  if (!value || !value->is_string()) fail(path, "text", value);
  return value->get_ref<const std::string&>();
}

std::int64_t Kind<std::int64_t>::read(const Json* value, const JsonPath& path) {
  // Tested first because is_number_integer() is also true for unsigned values, and
  // get<std::int64_t>() would turn 9223372036854775808 into a negative number.
  if (value && value->is_number_unsigned()) {
    const auto u = value->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) fail(path, "64-bit integer", value);
    return static_cast<std::int64_t>(u);
  }
  if (value && value->is_number_integer()) return value->get<std::int64_t>();
  if (value && value->is_number_float()) {
    // 2^63 is exact as a double; anything outside [-2^63, 2^63) has no 64-bit value.
    constexpr double kLimit = 9223372036854775808.0;
    const double truncated = std::trunc(value->get<double>());
    // The negated range also rejects NaN, which fails both comparisons; casting an out-of-range
    // double would be undefined. 12.9 passes as 12, -12.9 as -12.
    if (!(truncated >= -kLimit && truncated < kLimit)) fail(path, "64-bit integer", value);
    return static_cast<std::int64_t>(truncated);
  }
  fail(path, "integer", value);
}

// Integers beyond 2^53 may be rounded by the conversion.
double Kind<double>::read(const Json* value, const JsonPath& path) {
  if (!value || !value->is_number()) fail(path, "number", value);
  return value->get<double>();
}

// No coercion: 0, 1 and "true" are refused.
bool Kind<bool>::read(const Json* value, const JsonPath& path) {
  if (!value || !value->is_boolean()) fail(path, "boolean", value);
  return value->get<bool>();
}

Json Kind<Json>::read(const Json* value, const JsonPath& path) {
  if (!value || !value->is_object()) fail(path, "object", value);
  return *value;
}

}  // namespace fields
}  // namespace api
