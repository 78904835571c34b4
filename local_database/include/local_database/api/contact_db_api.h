#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "local_database/entities/contact.h"

namespace localdb {

class ContactDao;
class FolvanDatabase;

// The store's entry for the account's phone book.
//
// Made anew wherever needed; holds only the database object. Operations complete before
// they return. Nothing is caught: a malformed record ends the call with JsonTypeError, a
// listing without a signed-in account with std::runtime_error.
class ContactDbApi {
 public:
  using Json = nlohmann::ordered_json;

  explicit ContactDbApi(FolvanDatabase& db) : db_(db) {}

  // Also refreshes the contact's name and mobile in the files whose customer it is.
  Contact saveContact(const Json& record);
  // Contacts of a role, by name; page n (from 1) holds at most 50, no page gives all.
  std::vector<Contact> searchContacts(const std::optional<std::string>& keyword, std::optional<int64_t> page,
                                      int64_t type) const;
  std::vector<Contact> getMyContacts(std::optional<int64_t> count = std::nullopt,
                                     std::optional<int64_t> page = std::nullopt) const;
  int64_t getMyContactsCount() const;
  std::vector<Contact> findByType(int64_t type) const;
  std::optional<Contact> findById(int64_t id) const;
  std::optional<Contact> findByServerId(const std::string& serverId) const;
  std::optional<Contact> findByMobile(const std::optional<std::string>& mobile) const;
  // With a type only that role leaves the contact, which is removed with its last role;
  // without one the contact is removed. True, also for an unknown server id.
  bool removeContact(const std::string& serverId, std::optional<int64_t> type = std::nullopt);
  // The property-kind title of the first file whose customer the contact is, or "".
  std::string getContactProperty(const Contact& contact) const;

 private:
  ContactDao& contacts() const;

  FolvanDatabase& db_;
};

}  // namespace localdb
