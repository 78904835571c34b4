#pragma once

// The one reader and writer behind every server model: a model lists its keys once, as a table
// of (key, member) pairs, and both directions walk that table. The member's C++ type decides
// how its value is read: a plain type is required, std::optional and Indirect are optional,
// std::vector is a list whose elements are required, a class type is a nested model.

#include "api/models/json_model.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace api::fields {

// Throws localdb::JsonTypeError naming the path, what was expected and what was found
// (`found` null: the key is absent or null).
[[noreturn]] void fail(const JsonPath& path, std::string_view expected, const Json* found);

template <class M, class T>
struct Field {
  const char* key;
  T M::*member;
};
// Spelled out for compilers without deduction for aggregates.
template <class M, class T>
Field(const char*, T M::*) -> Field<M, T>;

// A nested model: read by its own fromJson at the nested path, written by its toJson.
template <class T>
struct Kind {
  static T read(const Json* value, const JsonPath& path) {
    if (!value) fail(path, "object", nullptr);
    return T::fromJson(*value, path);
  }
  static Json write(const T& model) { return model.toJson(); }
};

template <>
struct Kind<std::string> {
  static std::string read(const Json* value, const JsonPath& path);
  static Json write(const std::string& value) { return value; }
};

// Any number; a fraction is truncated toward zero.
template <>
struct Kind<std::int64_t> {
  static std::int64_t read(const Json* value, const JsonPath& path);
  static Json write(std::int64_t value) { return value; }
};

// Any number, integers included.
template <>
struct Kind<double> {
  static double read(const Json* value, const JsonPath& path);
  static Json write(double value) { return value; }
};

template <>
struct Kind<bool> {
  static bool read(const Json* value, const JsonPath& path);
  static Json write(bool value) { return value; }
};

// A JSON object kept as it came.
template <>
struct Kind<Json> {
  static Json read(const Json* value, const JsonPath& path);
  static Json write(const Json& value) { return value; }
};

template <class T>
struct Kind<std::vector<T>> {
  static std::vector<T> read(const Json* value, const JsonPath& path) {
    if (!value || !value->is_array()) fail(path, "array", value);
    std::vector<T> out;
    out.reserve(value->size());
    for (std::size_t i = 0; i < value->size(); ++i) out.push_back(Kind<T>::read(&(*value)[i], JsonPath(path, i)));
    return out;
  }
  static Json write(const std::vector<T>& list) {
    Json out = Json::array();
    for (const T& element : list) out.push_back(Kind<T>::write(element));
    return out;
  }
};

template <class T>
struct Kind<std::optional<T>> {
  static std::optional<T> read(const Json* value, const JsonPath& path) {
    if (!value) return std::nullopt;
    return Kind<T>::read(value, path);
  }
  static Json write(const std::optional<T>& value) { return value ? Kind<T>::write(*value) : Json(); }
};

template <class T>
struct Kind<Indirect<T>> {
  static Indirect<T> read(const Json* value, const JsonPath& path) {
    if (!value) return std::nullopt;
    return Kind<T>::read(value, path);
  }
  static Json write(const Indirect<T>& value) { return value ? Kind<T>::write(*value) : Json(); }
};

// The member under `key`, or nullptr when it is absent or null; `object` must be an object.
const Json* member(const Json& object, const char* key);

template <class M, class T>
void readField(const Json& json, const JsonPath& path, M& model, const Field<M, T>& field) {
  model.*field.member = Kind<T>::read(member(json, field.key), JsonPath(path, field.key));
}

template <class M, class... T>
M read(const Json& json, const JsonPath& path, const std::tuple<Field<M, T>...>& table) {
  if (!json.is_object()) fail(path, "object", &json);
  M model;
  std::apply([&](const auto&... field) { (readField(json, path, model, field), ...); }, table);
  return model;
}

template <class M, class T>
void writeField(Json& json, const M& model, const Field<M, T>& field) {
  json[field.key] = Kind<T>::write(model.*field.member);
}

// Every key in table order, absent members as null.
template <class M, class... T>
Json write(const M& model, const std::tuple<Field<M, T>...>& table) {
  Json json = Json::object();
  std::apply([&](const auto&... field) { (writeField(json, model, field), ...); }, table);
  return json;
}

}  // namespace api::fields

// Defines fromJson and toJson of `Model` over its table `kTable`.
#define API_JSON_MODEL(Model, kTable)                                                                        \
  Model Model::fromJson(const Json& json, const JsonPath& path) { return fields::read(json, path, kTable); } \
  Json Model::toJson() const { return fields::write(*this, kTable); }
