#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "local_database/dao/collection_dao.h"
#include "local_database/entities/contact.h"

namespace localdb {

// The account's phone book: owners, landlords, buyers, tenants, guards and others, kept from
// the server's contact records, and the copies of a customer's name and mobile in the files.
//
// Listings, searches and counts are limited to the account of the signed-in user and throw
// std::runtime_error without one; look-ups by server id are not limited. A record with a
// missing "_id" or a mistyped value throws JsonTypeError and stores nothing.
class ContactDao : public CollectionDao {
 public:
  using Json = nlohmann::ordered_json;

  ContactDao(FolvanDatabase& db, UserDao& userDao);

  std::optional<Contact> findByServerId(const std::string& serverId) const;
  // The account's first contact whose mobile or second mobile equals `mobile`; for none,
  // its first contact without a mobile.
  std::optional<Contact> findByMobile(const std::optional<std::string>& mobile) const;

  // Stores the record (found by "_id" or new) and refreshes the copies in its files, in one
  // transaction.
  Contact saveContact(const Json& json);
  // Builds the contact (found by "_id" or new) without storing it, and stores the refreshed
  // copies of its new name and mobile in the files of the stored contact.
  Contact saveContactSync(const Json& json);
  // A new contact from the record: no look-up, nothing stored.
  Contact initialSave(const Json& json) const;

  // Without a role, or when the role was the last one, removes the contact; otherwise keeps
  // it without that role. True also for an unknown server id.
  bool removeContact(const std::string& serverId, std::optional<int64_t> role = std::nullopt);
  void removeByUser(int64_t userId);

  // The account's contacts of a role, by name; role 1 also finds partnership and pre-sale
  // owners and role 5 their buyers, archived codes included. A text (digits normalised) must
  // be part of the mobile, the name or the second mobile. Page n (from 1) is contacts
  // 50(n-1)+1 .. 50n; no page gives all.
  std::vector<Contact> search(int64_t role, const std::optional<std::string>& text = std::nullopt,
                              std::optional<int64_t> page = std::nullopt) const;
  std::vector<Contact> findByType(int64_t role) const;
  // By name; page n (from 0) of `count` contacts when both are given.
  std::vector<Contact> myContacts(std::optional<int64_t> count = std::nullopt,
                                  std::optional<int64_t> page = std::nullopt) const;
  uint64_t myContactsCount() const;
  // The property-kind title of the first file whose customer the contact is, or "".
  std::string getContactProperty(const Contact& contact) const;

  // Copies the stored contact's name and mobile into every file whose customer it is, in one
  // write. Nothing for an unknown server id.
  void resetCustomer(const std::string& contactServerId);

 private:
  Contact readContact(const Json& json, Contact contact) const;
  int64_t requireAccountId() const;
};

}  // namespace localdb
