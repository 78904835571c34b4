#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace repository {

namespace detail {
// Whether == of T compiles when used: a container or pair whose == exists only on paper (its
// elements have none) is not comparable.
template <class T>
struct Comparable : std::bool_constant<std::equality_comparable<T>> {};
template <class A, class B>
struct Comparable<std::pair<A, B>> : std::bool_constant<Comparable<A>::value && Comparable<B>::value> {};
template <class T>
  requires requires { typename T::value_type; } && (!std::same_as<typename T::value_type, T>)
struct Comparable<T>
    : std::bool_constant<std::equality_comparable<T> && Comparable<std::remove_const_t<typename T::value_type>>::value> {};
}  // namespace detail

// The payload of a Generic: one value of any copyable, non-pointer type (a record count, a map
// of server ids to stored records, a server answer), or nothing. It never changes once made, so
// copies share it. Two payloads are equal when both are empty, or both hold the same type and
// that type's == says so; a type without == is equal only to the very same payload.
class GenericData {
 public:
  GenericData() = default;
  template <class T>
    requires(!std::same_as<std::decay_t<T>, GenericData> && !std::is_pointer_v<std::decay_t<T>>)
  GenericData(T&& value)  // NOLINT: `.data = count` reads naturally
      : value_(std::make_shared<const Holder<std::decay_t<T>>>(std::forward<T>(value))) {}

  bool has_value() const { return value_ != nullptr; }
  // The value when it is of type T, else null.
  template <class T>
  const T* get() const {
    const auto* holder = dynamic_cast<const Holder<T>*>(value_.get());
    return holder ? &holder->value : nullptr;
  }

  friend bool operator==(const GenericData& a, const GenericData& b) {
    if (a.value_ == b.value_) return true;
    if (!a.value_ || !b.value_) return false;
    return a.value_->equals(*b.value_);
  }

 private:
  struct Base {
    virtual ~Base() = default;
    virtual bool equals(const Base& other) const = 0;
  };
  template <class T>
  struct Holder final : Base {
    template <class U>
    explicit Holder(U&& v) : value(std::forward<U>(v)) {}
    bool equals(const Base& other) const override {
      if constexpr (detail::Comparable<T>::value) {
        const auto* same = dynamic_cast<const Holder*>(&other);
        return same && value == same->value;
      } else {
        return this == &other;
      }
    }
    T value;
  };

  std::shared_ptr<const Base> value_;
};

// The result record of a repository operation, compared by value over its four fields.
// Callers test `succeeded()`: a record whose `success` is absent is no success.
struct [[nodiscard]] Generic {
  std::optional<bool> success = std::nullopt;
  std::optional<std::string> error = std::nullopt;        // the failure's text, where the operation has one
  GenericData data = {};                                   // the operation's payload, where it has one
  std::optional<std::int64_t> timestamp = std::nullopt;  // the server time of the answer, where reported

  bool succeeded() const { return success == true; }
  template <class T>
  const T* dataAs() const {
    return data.get<T>();
  }

  // The two constant records: success alone, and failure alone.
  static Generic successful() { return Generic{.success = true}; }
  static Generic failed() { return Generic{.success = false}; }

  bool operator==(const Generic&) const = default;
};

}  // namespace repository
