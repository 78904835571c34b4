/*
 * Carries the sign-in exchanges with the server: asking for a code, checking it, logging in and
 * fetching the web panel's address. Each public method hands its arguments to a file-local
 * coroutine, which awaits the request, logs an exception and turns it into a failed or empty
 * result. Only the login goes further: it stores the account, makes it current and then has the
 * live channel join, in that order.
 */
#include "repository/auth_repository.h"

#include "api/folvan_api.h"
#include "api/login_api.h"
#include "broadcast/folvan_broadcast.h"
#include "local_database/api/account_db_api.h"
#include "local_database/folvan_database.h"
#include "repository_support.h"

namespace repository {

using localdb::FolvanDatabase;
using support::logFailure;

namespace {

QCoro::Task<Generic> askForCode(api::FolvanApi& api, std::string mobile) {
  try {
    auto request = api.loginApi().requestCode(std::move(mobile));
    const api::BaseBooleanModel answer = co_await std::move(request);
    co_return Generic{.success = answer.data};
  } catch (const std::exception& error) {
    logFailure("requestCode", error);
  }
  co_return Generic{};
}

// A value here stands for a verified code, so its success is always true. A missing answer and an
// exception both come back as nullopt, and callers must test the optional itself.
QCoro::Task<std::optional<Generic>> checkCode(api::FolvanApi& api, std::string mobile, std::string code) {
  try {
    auto request = api.loginApi().verifyCode(std::move(mobile), std::move(code));
    std::optional<api::VerifiedResponse> answer = co_await std::move(request);
    if (!answer) co_return std::nullopt;
    co_return Generic{.success = true, .data = std::move(*answer)};
  } catch (const std::exception& error) {
    logFailure("verifyCode", error);
  }
  co_return std::nullopt;
}

QCoro::Task<Generic> logIn(api::FolvanApi& api, FolvanDatabase& database, broadcast::FolvanBroadcast& live,
                           api::Json body, std::string accessToken, std::string refreshToken) {
  try {
    auto request = api.loginApi().login(std::move(accessToken), std::move(refreshToken), std::move(body));
    const std::optional<api::Json> answer = co_await std::move(request);
    if (!answer) co_return Generic::failed();
    // Checks the answer whole before it stores anything.
    localdb::AccountDbApi(database).login(*answer);
    // The account has to be stored first, since this call refreshes who is current from the store.
    database.setCurrentUser();
  } catch (const std::exception& error) {
    logFailure("login", error);
    co_return Generic::failed();
  }
  // Joins last because the join goes by the current user; a login that failed has returned before
  // this and leaves the live channel as it was.
  live.join();
  co_return Generic::successful();
}

QCoro::Task<std::optional<std::string>> webPanel(api::FolvanApi& api, std::string accessToken,
                                                 std::string refreshToken) {
  try {
    auto request = api.loginApi().loginToWeb(std::move(accessToken), std::move(refreshToken));
    const std::optional<api::Json> answer = co_await std::move(request);
    if (!answer) co_return std::nullopt;
    // Expects {"data": {"url": "..."}}. On an answer that is no object, find gives end(), so any
    // other shape, such as a numeric url, ends as nullopt without an exception.
    const auto data = answer->find("data");
    if (data == answer->end() || !data->is_object()) co_return std::nullopt;
    const auto url = data->find("url");
    if (url == data->end() || !url->is_string()) co_return std::nullopt;
    co_return url->get<std::string>();
  } catch (const std::exception& error) {
    logFailure("loginToWeb", error);
  }
  co_return std::nullopt;
}

}  // namespace

// Not a coroutine itself: the task holds its own copy of the number and a reference to the api, so
// it does not need this repository object, which is handed out by value.
QCoro::Task<Generic> AuthRepository::requestCode(std::string mobile) const {
  return askForCode(api_, std::move(mobile));
}

QCoro::Task<std::optional<Generic>> AuthRepository::verifyCode(std::string mobile, std::string code) const {
  return checkCode(api_, std::move(mobile), std::move(code));
}

QCoro::Task<Generic> AuthRepository::login(Json body, std::string accessToken, std::string refreshToken) const {
  return logIn(api_, database_, live_, std::move(body), std::move(accessToken), std::move(refreshToken));
}

QCoro::Task<std::optional<std::string>> AuthRepository::loginToWeb(std::string accessToken,
                                                                  std::string refreshToken) const {
  return webPanel(api_, std::move(accessToken), std::move(refreshToken));
}

}  // namespace repository
