/*
 * Passes contact requests on to the ContactDao of the open database, which the contacts() helper
 * looks up on each call. No record is read or checked here, so the rules for a valid contact are
 * those of the DAO, and its exceptions go straight through to the caller.
 */
#include "local_database/api/contact_db_api.h"

#include <nlohmann/json.hpp>

#include "local_database/dao/contact_dao.h"
#include "local_database/folvan_database.h"

namespace localdb {

ContactDao& ContactDbApi::contacts() const { return db_.getDao<ContactDao>(); }

Contact ContactDbApi::saveContact(const Json& record) { return contacts().saveContact(record); }

std::vector<Contact> ContactDbApi::searchContacts(const std::optional<std::string>& keyword,
                                                  std::optional<int64_t> page, int64_t type) const {
  // The DAO takes the type first, then the keyword and page, unlike this method's own order.
  return contacts().search(type, keyword, page);
}

std::vector<Contact> ContactDbApi::getMyContacts(std::optional<int64_t> count, std::optional<int64_t> page) const {
  return contacts().myContacts(count, page);
}

// The cast brings the DAO's count to the signed 64-bit type that the callers use.
int64_t ContactDbApi::getMyContactsCount() const { return static_cast<int64_t>(contacts().myContactsCount()); }

std::vector<Contact> ContactDbApi::findByType(int64_t type) const { return contacts().findByType(type); }

std::optional<Contact> ContactDbApi::findById(int64_t id) const { return contacts().findById<Contact>(id); }

std::optional<Contact> ContactDbApi::findByServerId(const std::string& serverId) const {
  return contacts().findByServerId(serverId);
}

std::optional<Contact> ContactDbApi::findByMobile(const std::optional<std::string>& mobile) const {
  return contacts().findByMobile(mobile);
}

bool ContactDbApi::removeContact(const std::string& serverId, std::optional<int64_t> type) {
  return contacts().removeContact(serverId, type);
}

std::string ContactDbApi::getContactProperty(const Contact& contact) const {
  return contacts().getContactProperty(contact);
}

}  // namespace localdb
