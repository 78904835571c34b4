#pragma once

// The two ways a write to the server ends in the repositories: its answer's record is stored, or
// only its acceptance counts. A failed request has already been shown by the connection.

#include <QCoroTask>
#include <nlohmann/json.hpp>

#include <exception>
#include <optional>
#include <utility>

#include "repository_support.h"

namespace repository::support {

using Json = nlohmann::ordered_json;
using Answer = QCoro::Task<std::optional<Json>>;

// The record under "data" of an answer, when it holds one.
inline const Json* answerRecord(const std::optional<Json>& answer) {
  if (!answer || !answer->is_object()) return nullptr;
  const auto data = answer->find("data");
  if (data == answer->end() || !data->is_object()) return nullptr;
  return &*data;
}

// Awaits the request and stores its answer's record with `store` (a callable taking the record
// and answering the stored entity). Nothing when the request failed, the answer holds no record
// or the store refused it; the store is then as it was.
template <class T, class Store>
QCoro::Task<std::optional<T>> storeRecord(const char* operation, Answer request, Store store) {
  try {
    const std::optional<Json> answer = co_await std::move(request);
    if (!answer) co_return std::nullopt;
    const Json* record = answerRecord(answer);
    if (!record) {
      logFailure(operation);
      co_return std::nullopt;
    }
    co_return std::optional<T>(store(*record));
  } catch (const std::exception& error) {
    logFailure(operation, error);
  } catch (...) {
    logFailure(operation);
  }
  co_return std::nullopt;
}

// Awaits the request: its answer when the server accepted it, else nothing.
inline QCoro::Task<std::optional<Json>> awaitAnswer(const char* operation, Answer request) {
  try {
    co_return co_await std::move(request);
  } catch (const std::exception& error) {
    logFailure(operation, error);
  } catch (...) {
    logFailure(operation);
  }
  co_return std::nullopt;
}

// A task that answers `value` at once: an operation refused before any request went out.
template <class T>
QCoro::Task<T> ready(T value) {
  co_return value;
}

// Awaits a request whose answer says nothing more than that the server accepted it.
inline QCoro::Task<bool> accepted(const char* operation, Answer request) {
  const std::optional<Json> answer = co_await awaitAnswer(operation, std::move(request));
  co_return answer.has_value();
}

// Awaits a request that answers a value of its own (a model, a list): that value, or `fallback`
// once what it threw (an answer its model could not read) has been logged.
template <class T>
QCoro::Task<T> awaitOr(const char* operation, QCoro::Task<T> request, T fallback) {
  try {
    co_return co_await std::move(request);
  } catch (const std::exception& error) {
    logFailure(operation, error);
  } catch (...) {
    logFailure(operation);
  }
  co_return fallback;
}

// Awaits a removal and, once the server accepted it, runs `removeLocally` (answering whether the
// record is gone here); false when the request failed or the store could not follow.
template <class Remove>
QCoro::Task<bool> removeAccepted(const char* operation, Answer request, Remove removeLocally) {
  const std::optional<Json> answer = co_await awaitAnswer(operation, std::move(request));
  if (!answer) co_return false;
  co_return guarded(operation, false, removeLocally);
}

}  // namespace repository::support
