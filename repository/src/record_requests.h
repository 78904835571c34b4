#pragma once

// The two ways a write to the server ends in the repositories: its answer's record is stored, or
// only its acceptance counts. A failed request has already been shown by the connection; an
// answer that was accepted but cannot be used is shown here (refuseAnswer).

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

// The record under "data" of an accepted answer; nullptr when the request failed (already
// reported) or when the answer holds none (reported here as refused).
inline const Json* requireRecord(const Reporter& reporter, const char* operation, const std::optional<Json>& answer) {
  if (!answer) return nullptr;
  const Json* record = answerRecord(answer);
  if (!record) refuseAnswer(reporter, operation);
  return record;
}

// `guarded` for the work done with an accepted answer: what it throws means the answer could not
// be used, and is reported as refused.
template <class T, class F>
T usingAnswer(const Reporter& reporter, const char* operation, T fallback, F&& fn) noexcept {
  try {
    return std::forward<F>(fn)();
  } catch (const std::exception& error) {
    refuseAnswer(reporter, operation, error);
  } catch (...) {
    refuseAnswer(reporter, operation);
  }
  return fallback;
}

// Awaits the request and stores its answer's record with `store` (a callable taking the record
// and answering the stored entity). Nothing when the request failed, the answer holds no record
// or the store refused it (both reported); the store is then as it was.
template <class T, class Store>
QCoro::Task<std::optional<T>> storeRecord(Reporter reporter, const char* operation, Answer request, Store store) {
  try {
    const std::optional<Json> answer = co_await std::move(request);
    if (!answer) co_return std::nullopt;
    const Json* record = answerRecord(answer);
    if (!record) {
      refuseAnswer(reporter, operation);
      co_return std::nullopt;
    }
    co_return std::optional<T>(store(*record));
  } catch (const std::exception& error) {
    refuseAnswer(reporter, operation, error);
  } catch (...) {
    refuseAnswer(reporter, operation);
  }
  co_return std::nullopt;
}

// Awaits the request: its answer when the server accepted it, else nothing (an answer the API
// class could not read is reported).
inline QCoro::Task<std::optional<Json>> awaitAnswer(Reporter reporter, const char* operation, Answer request) {
  try {
    co_return co_await std::move(request);
  } catch (const std::exception& error) {
    refuseAnswer(reporter, operation, error);
  } catch (...) {
    refuseAnswer(reporter, operation);
  }
  co_return std::nullopt;
}

// A task that answers `value` at once: an operation refused before any request went out.
template <class T>
QCoro::Task<T> ready(T value) {
  co_return value;
}

// Awaits a request whose answer says nothing more than that the server accepted it.
inline QCoro::Task<bool> accepted(Reporter reporter, const char* operation, Answer request) {
  // Made before it is awaited (so everywhere here): g++ 12 mishandles temporaries in an awaited expression.
  auto awaited = awaitAnswer(std::move(reporter), operation, std::move(request));
  const std::optional<Json> answer = co_await std::move(awaited);
  co_return answer.has_value();
}

// Awaits a request that answers a value of its own (a model, a list): that value, or `fallback`
// once what it threw (an answer its model could not read) has been reported.
template <class T>
QCoro::Task<T> awaitOr(Reporter reporter, const char* operation, QCoro::Task<T> request, T fallback) {
  try {
    co_return co_await std::move(request);
  } catch (const std::exception& error) {
    refuseAnswer(reporter, operation, error);
  } catch (...) {
    refuseAnswer(reporter, operation);
  }
  co_return fallback;
}

// Awaits a removal and, once the server accepted it, runs `removeLocally` (answering whether the
// record is gone here); false when the request failed or the store could not follow.
template <class Remove>
QCoro::Task<bool> removeAccepted(Reporter reporter, const char* operation, Answer request, Remove removeLocally) {
  auto awaited = awaitAnswer(std::move(reporter), operation, std::move(request));
  const std::optional<Json> answer = co_await std::move(awaited);
  if (!answer) co_return false;
  co_return guarded(operation, false, removeLocally);
}

}  // namespace repository::support
