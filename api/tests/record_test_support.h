#pragma once

#include <QUrlQuery>

#include <string>
#include <vector>

#include "api_test_support.h"
#include "local_database/util/get_members.h"

namespace apitest {

// The request log of one path with the bodies as the double received them, key order kept
// (the Qt JSON types of the world's own reader sort keys).
inline std::vector<api::Json> orderedRequests(const testsupport::DevServerWorld& world, const std::string& path) {
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("path"), QString::fromStdString(path));
  const auto reply = world.call("GET", QStringLiteral("__test/requests?") + query.toString(QUrl::FullyEncoded));
  const api::Json log = api::Json::parse(reply.body.toStdString(), nullptr, false);
  return log.is_array() ? log.get<std::vector<api::Json>>() : std::vector<api::Json>{};
}

// Whether the task fails with the model reading error. (QCoro's waitFor would wait for ever on a
// task that throws, so the error is caught inside a coroutine of our own.)
template <typename T>
bool failsReading(QCoro::Task<T>&& task) {
  auto caught = [](QCoro::Task<T> inner) -> QCoro::Task<bool> {
    try {
      (void)co_await std::move(inner);
    } catch (const localdb::JsonTypeError&) {
      co_return true;
    }
    co_return false;
  };
  return QCoro::waitFor(caught(std::move(task)));
}

}  // namespace apitest
