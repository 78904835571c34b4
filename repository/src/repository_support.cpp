/*
 * Shared failure handling for the repositories: it reads the signed-in user and their tokens
 * without throwing, logs failed operations, and reports an answer that cannot be used through the
 * connection's error callback. The functions are noexcept, so a catch block can call them;
 * refuseAnswer logs first and then reports.
 */
#include "repository_support.h"

#include "api/connection.h"
#include "local_database/folvan_database.h"

Q_LOGGING_CATEGORY(lcRepository, "folvan.repository")

namespace repository::support {

std::optional<localdb::User> currentUser(const localdb::FolvanDatabase& database) noexcept {
  try {
    return database.currentUser();
  } catch (const std::exception&) {
    return std::nullopt;  // not initialised: nobody is signed in
  }
}

Tokens tokensOf(const localdb::FolvanDatabase& database) noexcept {
  const auto user = currentUser(database);
  if (!user) return {};
  return {user->accessToken.value_or(std::string()), user->refreshToken.value_or(std::string())};
}

void logFailure(const char* operation, const std::exception& error) noexcept {
  try {
    qCWarning(lcRepository).noquote() << operation << "failed:" << QString::fromUtf8(error.what());
  } catch (...) {
  }
}

void logFailure(const char* operation) noexcept {
  try {
    qCWarning(lcRepository).noquote() << operation << "failed";
  } catch (...) {
  }
}

namespace {

// A null reporter or an unset callback shows nothing. An exception from the callback ends here,
// because one that left a noexcept function would terminate the program.
void report(const Reporter& reporter) noexcept {
  try {
    if (reporter && reporter->onError) reporter->onError(api::Connection::kServerError);
  } catch (...) {
    qCWarning(lcRepository) << "the error report failed";
  }
}

}  // namespace

void refuseAnswer(const Reporter& reporter, const char* operation) noexcept {
  logFailure(operation);
  report(reporter);
}

void refuseAnswer(const Reporter& reporter, const char* operation, const std::exception& error) noexcept {
  logFailure(operation, error);
  report(reporter);
}

}  // namespace repository::support
