/*
 * Reads, searches, adds and removes friends on the server. The local database is used only for the
 * current tokens; nothing found here is stored. Each method builds its request and hands it to a
 * free coroutine, so the waiting part does not depend on this object.
 */
#include "repository/friend_repository.h"

#include "api/folvan_api.h"
#include "api/friend_api.h"
#include "found_user.h"

namespace repository {

using localdb::User;
using support::Answer;
using support::Json;

namespace {

QCoro::Task<std::vector<User>> friendsOf(support::Reporter reporter, Answer request) {
  // The caller gets an empty list for a missing answer, for one without a "data" array and for an
  // account without friends alike.
  auto awaited = support::awaitAnswer(std::move(reporter), "getFriends", std::move(request));
  const std::optional<Json> answer = co_await std::move(awaited);
  std::vector<User> friends;
  if (!answer || !answer->is_object()) co_return friends;
  const auto data = answer->find("data");
  if (data == answer->end() || !data->is_array()) co_return friends;
  // Entries that are not objects are skipped, because `foundUser` would turn them into blank
  // users.
  for (const Json& entry : *data)
    if (entry.is_object()) friends.push_back(support::foundUser(entry));
  co_return friends;
}

}  // namespace

QCoro::Task<std::vector<User>> FriendRepository::getFriends() const {
  const auto tokens = support::tokensOf(database_);
  return friendsOf(api_.connection(), api_.friendApi().getFriends(tokens.access, tokens.refresh));
}

QCoro::Task<std::optional<User>> FriendRepository::searchFriend(std::string mobile) const {
  const std::optional<std::string> digits = support::mobileDigits(mobile);
  // An unusable number ends here with a finished, empty task, before the tokens are read or a
  // request is built.
  if (!digits) return support::ready(std::optional<User>());
  const auto tokens = support::tokensOf(database_);
  // The normalised digits are sent, not the text as typed.
  return support::accountFound(api_.connection(), "searchFriend",
                               api_.friendApi().searchFriend(tokens.access, tokens.refresh, *digits));
}

QCoro::Task<bool> FriendRepository::addFriend(std::string userServerId) const {
  const auto tokens = support::tokensOf(database_);
  // `accepted` reduces the answer to a yes or no; the added friend is not returned, so a page
  // needs `getFriends` again to show the new list.
  return support::accepted(api_.connection(), "addFriend",
                           api_.friendApi().addFriend(tokens.access, tokens.refresh, std::move(userServerId)));
}

QCoro::Task<bool> FriendRepository::removeFriend(std::string userServerId) const {
  const auto tokens = support::tokensOf(database_);
  return support::accepted(api_.connection(), "removeFriend",
                           api_.friendApi().removeFriend(tokens.access, tokens.refresh, std::move(userServerId)));
}

}  // namespace repository
