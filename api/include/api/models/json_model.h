#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace api {

using Json = nlohmann::ordered_json;

// Where a value sits inside a server answer ("data.agent[0].agent_ref.mobile"), named in the
// reading error. A path lives on the reader's stack and points at its parent, so it is neither
// copied nor kept.
class JsonPath {
 public:
  JsonPath() = default;
  JsonPath(const JsonPath& parent, std::string_view key) : parent_(&parent), key_(key) {}
  JsonPath(const JsonPath& parent, std::size_t index) : parent_(&parent), index_(index) {}
  JsonPath(const JsonPath&) = delete;
  JsonPath& operator=(const JsonPath&) = delete;

  // The empty text for the answer itself.
  std::string toString() const;

 private:
  const JsonPath* parent_ = nullptr;
  std::string_view key_;  // keys come from the models' static tables
  std::optional<std::size_t> index_;
};

// An optional nested model held by value behind a pointer, for a model that contains its own
// kind (an account's owner is an account). Copies copy the value; equality compares values.
template <class T>
class Indirect {
 public:
  Indirect() = default;
  Indirect(std::nullopt_t) {}                                           // NOLINT: reads like std::optional
  Indirect(T value) : value_(std::make_unique<T>(std::move(value))) {}  // NOLINT
  Indirect(const Indirect& other) : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
  Indirect(Indirect&&) noexcept = default;
  Indirect& operator=(const Indirect& other) {
    if (this != &other) value_ = other.value_ ? std::make_unique<T>(*other.value_) : nullptr;
    return *this;
  }
  Indirect& operator=(Indirect&&) noexcept = default;
  ~Indirect() = default;

  bool has_value() const { return value_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  const T& operator*() const { return *value_; }
  T& operator*() { return *value_; }
  const T* operator->() const { return value_.get(); }
  T* operator->() { return value_.get(); }

  friend bool operator==(const Indirect& a, const Indirect& b) {
    return a.value_ ? (b.value_ && *a.value_ == *b.value_) : !b.value_;
  }

 private:
  std::unique_ptr<T> value_;
};

}  // namespace api
