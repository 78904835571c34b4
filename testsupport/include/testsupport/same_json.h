#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

namespace testsupport {

// Equal JSON values of equal types all the way down, members in the same order: `==` alone
// takes an unsigned 5 for a signed 5 and a 5.0 for a 5. A failure names the first place that
// differs (`at`, from the root "$").
inline ::testing::AssertionResult sameJson(const nlohmann::ordered_json& a, const nlohmann::ordered_json& b,
                                           const std::string& at = "$") {
  if (a.type() != b.type())
    return ::testing::AssertionFailure() << at << ": " << a.type_name() << " against " << b.type_name();
  if (a.is_object()) {
    if (a.size() != b.size()) return ::testing::AssertionFailure() << at << ": member counts differ";
    auto ib = b.begin();
    for (auto ia = a.begin(); ia != a.end(); ++ia, ++ib) {
      if (ia.key() != ib.key())
        return ::testing::AssertionFailure() << at << ": key " << ia.key() << " against " << ib.key();
      if (auto r = sameJson(ia.value(), ib.value(), at + "." + ia.key()); !r) return r;
    }
    return ::testing::AssertionSuccess();
  }
  if (a.is_array()) {
    if (a.size() != b.size()) return ::testing::AssertionFailure() << at << ": item counts differ";
    for (std::size_t i = 0; i < a.size(); ++i)
      if (auto r = sameJson(a[i], b[i], at + "[" + std::to_string(i) + "]"); !r) return r;
    return ::testing::AssertionSuccess();
  }
  if (a.is_number_float()) {
    // Bit for bit (a NaN never comes from JSON).
    if (std::memcmp(&a.get_ref<const double&>(), &b.get_ref<const double&>(), sizeof(double)) != 0)
      return ::testing::AssertionFailure() << at << ": " << a.dump() << " against " << b.dump();
    return ::testing::AssertionSuccess();
  }
  if (a != b) return ::testing::AssertionFailure() << at << ": " << a.dump() << " against " << b.dump();
  return ::testing::AssertionSuccess();
}

}  // namespace testsupport
