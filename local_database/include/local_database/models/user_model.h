#pragma once

#include <optional>
#include <string>

#include "local_database/entities/file.h"
#include "local_database/entities/user.h"

namespace localdb {

class UserDao;

// The user a page speaks for (normally the signed-in one; an empty new User when
// nobody is) with the rights questions pages ask before they act. Every answer
// comes from the UserDao of the open database; this class only picks the user
// each question is about.
class UserModel {
 public:
  UserModel(User user, UserDao& userDao);

  User user;

  // The agency of the model's user; the user itself when the agency is not stored.
  User manager() const;
  // Server id of that agency; empty when there is none.
  std::string userId() const;
  bool isManager() const;
  bool isManagerLevel() const;
  bool isSecretary() const;
  // Whether `other` (the model's user when absent) is the signed-in user's agency.
  bool isWe(const std::optional<User>& other = std::nullopt) const;
  bool hasAgent() const;
  bool hasImage() const;
  bool deviceLocked() const;

  // Absent when allowed, else the refusal text to show.
  std::optional<std::string> canAddFile() const;
  std::optional<std::string> canEditFile(const File& file) const;
  bool canDeleteFile(const File& file) const;
  bool canArchiveFile(const File& file) const;
  bool canShareFile(const File& file) const;
  bool canSeeFileAddress(const File& file) const;
  bool canSeeSensitiveInfo() const;
  bool canSeePhoneBook() const;
  bool canUseAdvancedSearch() const;
  bool canDelete() const;

 private:
  // The model's user as the rights questions see it: for the signed-in user, its record as the
  // store holds it now, so that a page left open through a change of its rights follows them.
  User rightsHolder() const;

  UserDao* _userDao;
};

}  // namespace localdb
