#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "api_test_support.h"

namespace apitest {

// Runs a task to its end; an exception it ends with (an answer a model cannot read) fails the
// test instead of leaving the local event loop waiting, and gives an empty value.
template <typename T>
T settle(QCoro::Task<T>&& task) {
  auto guarded = [](QCoro::Task<T> inner) -> QCoro::Task<std::optional<T>> {
    try {
      co_return co_await std::move(inner);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "the answer could not be read: " << e.what();
    }
    co_return std::nullopt;
  };
  std::optional<T> out = QCoro::waitFor(guarded(std::move(task)));
  return out ? std::move(*out) : T{};
}

inline void settle(QCoro::Task<void>&& task) { QCoro::waitFor(std::move(task)); }

// The request log holds bodies as the test support decodes them, keys sorted: compare JSON
// values regardless of key order.
inline ::testing::AssertionResult sameJson(const api::Json& got, const std::string& want) {
  const nlohmann::json a = nlohmann::json::parse(got.dump());
  const nlohmann::json b = nlohmann::json::parse(want);
  if (a == b) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << got.dump() << " is not " << want;
}

// A world whose last request of a path is at hand.
class EndpointWorld : public ApiWorld {
 protected:
  api::Json lastBody(const QString& path) {
    const auto log = requests(path);
    return log.empty() ? api::Json() : log.back().at("body");
  }
};

}  // namespace apitest
