#pragma once

// What every repository's operations share: the log category, the tokens of the signed-in user,
// and the guard that turns an exception into the operation's failure value.

#include <QLoggingCategory>

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "local_database/entities/user.h"

namespace api {
class Connection;
}
namespace localdb {
class FolvanDatabase;
}

Q_DECLARE_LOGGING_CATEGORY(lcRepository)

namespace repository::support {

// The database's signed-in user; none before the database is initialised.
std::optional<localdb::User> currentUser(const localdb::FolvanDatabase& database) noexcept;

// The signed-in user's pair, read when an operation is called; empty texts when nobody is
// signed in.
struct Tokens {
  std::string access;
  std::string refresh;
};
Tokens tokensOf(const localdb::FolvanDatabase& database) noexcept;

// Logs a failure (the operation's name and the exception's text; never a token or a code).
void logFailure(const char* operation, const std::exception& error) noexcept;
void logFailure(const char* operation) noexcept;

// Where a refused answer is reported: the connection that carried it, whose error callback
// forwards to the facade's (the connection outlives the facade while a request is under way,
// so an operation holds it rather than the facade). None for what fails silently: a public path,
// whose own failures the connection does not show either, and services outside the server.
using Reporter = std::shared_ptr<api::Connection>;

// An answer the server accepted but that cannot be used (its record missing or of another
// kind, or refused by the store): logged, and shown through the error callback with the
// connection's general text, as a failed request is, so that the user never takes a write that
// did not land here for one that did.
void refuseAnswer(const Reporter& reporter, const char* operation) noexcept;
void refuseAnswer(const Reporter& reporter, const char* operation, const std::exception& error) noexcept;

// Runs `fn` and answers its result, or `fallback` once whatever it threw has been logged.
template <class T, class F>
T guarded(const char* operation, T fallback, F&& fn) noexcept {
  try {
    return std::forward<F>(fn)();
  } catch (const std::exception& error) {
    logFailure(operation, error);
  } catch (...) {
    logFailure(operation);
  }
  return fallback;
}

}  // namespace repository::support
