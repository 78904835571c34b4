#pragma once

#include <QCoroTask>

#include <optional>
#include <string>
#include <vector>

#include "local_database/entities/user.h"

namespace api {
class FolvanApi;
}
namespace localdb {
class FolvanDatabase;
}

namespace repository {

// The user's friends, kept on the server only. The users it answers are new and unsaved, with
// only their name, mobile, picture and server id. Holds references only; made anew by the root
// repository for each use, and a task it started runs on after it is gone.
//
// Failures give an empty list, nothing or false; nothing is thrown.
class FriendRepository {
 public:
  FriendRepository(api::FolvanApi& api, localdb::FolvanDatabase& database) : api_(api), database_(database) {}

  [[nodiscard]] QCoro::Task<std::vector<localdb::User>> getFriends() const;
  // The account that holds the number; a number that is not all digits (after the digit
  // normalisation) sends nothing.
  [[nodiscard]] QCoro::Task<std::optional<localdb::User>> searchFriend(std::string mobile) const;
  [[nodiscard]] QCoro::Task<bool> addFriend(std::string userServerId) const;
  [[nodiscard]] QCoro::Task<bool> removeFriend(std::string userServerId) const;

 private:
  api::FolvanApi& api_;
  localdb::FolvanDatabase& database_;
};

}  // namespace repository
