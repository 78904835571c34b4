/*
 * Stores the signed-in user's contacts and keeps the customer name and mobile copied into files in
 * step with them. A JSON record is laid over the contact found by its server id, then saved and
 * copied to the files, or handed back unsaved for the caller to store. Listing and counting need
 * an account and throw without one, while saving and lookup by mobile fall back to owner id 0.
 * Changes that touch several records run in one transaction.
 */
#include "local_database/dao/contact_dao.h"

#include <nlohmann/json.hpp>

#include <set>
#include <stdexcept>
#include <vector>

#include "local_database/dao/form_dao.h"
#include "local_database/dao/user_dao.h"
#include "local_database/entities/file.h"
#include "local_database/model/query_handles.h"
#include "local_database/util/get_members.h"
#include "local_database/util/util.h"

namespace localdb {

namespace {

using GM = GetMembers;
using ContactCondition = objectstore::Condition<Contact>;

constexpr uint64_t kSearchPageSize = 50;

// The role condition of the phone book: owners and buyers also stand for their partnership
// and pre-sale counterparts, archived codes included.
ContactCondition roleCondition(int64_t role) {
  std::vector<const char*> codes;
  if (role == 1) {
    // Each code stands beside its archived form, which is 8 higher: 1, 3, 4 and 9, 11, 12.
    codes = {"1", "3", "4", "9", "11", "12"};
  } else if (role == 5) {
    codes = {"5", "7", "8", "13", "15", "16"};
  } else {
    // Any other role matches its own code alone: role 2 looks for "2".
    return Contact_.typeList.containsElement(std::to_string(role));
  }
  ContactCondition any;
  for (const char* c : codes) any |= Contact_.typeList.containsElement(c);
  return any;
}

// The "type" codes of a record: nulls skipped, archived trades 9..16 folded to 1..8.
std::vector<std::string> readTypes(const nlohmann::ordered_json& json) {
  std::vector<std::string> types;
  const auto* list = GM::getListNullable(json, "type");
  // A record without the list gives an empty vector, so a contact read from it ends up with an
  // empty type list, not a null one.
  if (!list) return types;
  for (const auto& item : *list) {
    if (item.is_null()) continue;
    if (!item.is_number_integer()) throw JsonTypeError("contact \"type\" holds a value that is not an integer");
    int64_t code = item.get<int64_t>();
    // Code 11 becomes 3, for example, and 16 becomes 8; codes outside 9 to 16 stay as they are.
    if (code >= 9 && code <= 16) code -= 8;
    types.push_back(std::to_string(code));
  }
  return types;
}

}  // namespace

ContactDao::ContactDao(FolvanDatabase& db, UserDao& userDao) : CollectionDao(db, userDao) {}

// For queries that make no sense without an owner: throwing here keeps a signed-out call from
// looking like an empty phone book.
int64_t ContactDao::requireAccountId() const {
  auto account = userDao().user();
  if (!account) throw std::runtime_error("no signed-in account");
  return account->id;
}

// The contact passed in is the base: its local id and the fields not set here survive, so saving
// the result updates the same row. Optional fields read as null replace the stored values.
Contact ContactDao::readContact(const Json& json, Contact contact) const {
  // Everything is read before anything is assigned, so a type error leaves no half contact.
  auto serverId = GM::getServerId(json);
  auto gender = GM::getIntNullable(json, "gender");
  auto fullName = GM::getStringNullable(json, "name_family");
  auto mobile = GM::getStringNullable(json, "mobile_1");
  auto mobile2 = GM::getStringNullable(json, "mobile_2");
  auto phone = GM::getStringNullable(json, "phone_1");
  auto phone2 = GM::getStringNullable(json, "phone_2");
  auto address = GM::getStringNullable(json, "address");
  auto job = GM::getStringNullable(json, "job");
  auto types = readTypes(json);

  contact.serverId = std::move(serverId);
  auto account = userDao().user();
  contact.user.setTargetId(account ? account->id : 0);
  contact.gender = gender;
  contact.fullName = std::move(fullName);
  contact.mobile = std::move(mobile);
  contact.mobile2 = std::move(mobile2);
  contact.phone = std::move(phone);
  contact.phone2 = std::move(phone2);
  contact.address = std::move(address);
  contact.job = std::move(job);
  contact.typeList = std::move(types);
  return contact;
}

std::optional<Contact> ContactDao::findByServerId(const std::string& serverId) const {
  return getQuery<Contact>(Contact_.serverId.equals(serverId)).build().findFirst();
}

// Looks only among the current account's contacts, or those with owner 0 when signed out. A given
// number may match either mobile field; a null one finds a contact whose first mobile is null,
// whatever the second holds.
std::optional<Contact> ContactDao::findByMobile(const std::optional<std::string>& mobile) const {
  auto account = userDao().user();
  const int64_t accountId = account ? account->id : 0;
  ContactCondition byMobile = mobile ? (Contact_.mobile.equals(*mobile) | Contact_.mobile2.equals(*mobile))
                                     : Contact_.mobile.isNull();
  return getQuery<Contact>(Contact_.user.equals(accountId) & byMobile).build().findFirst();
}

Contact ContactDao::saveContact(const Json& json) {
  const std::string serverId = GM::getString(json, "_id");
  return runInTransaction([&] {
    Contact contact = readContact(json, findByServerId(serverId).value_or(Contact{}));
    save(contact);
    // Runs after the save because resetCustomer reads the contact back from the store; called
    // earlier, it would copy the old name and mobile into the files.
    resetCustomer(contact.serverId.value_or(""));
    return contact;
  });
}

// Returns the contact without storing it, so the caller has to save it. The files are updated
// right here from the contact in hand, as the store still has the old values and resetCustomer
// would copy those.
Contact ContactDao::saveContactSync(const Json& json) {
  const std::string serverId = GM::getString(json, "_id");
  return runInTransaction([&] {
    Contact contact = readContact(json, findByServerId(serverId).value_or(Contact{}));
    if (contact.id == 0) return contact;  // not stored yet: no file names it
    auto files = getQuery<File>(File_.customer.equals(contact.id)).build().find();
    for (auto& file : files) {
      file.customerName = contact.fullName;
      file.customerMobile = contact.mobile;
    }
    if (!files.empty()) putMany(files);
    return contact;
  });
}

// Skips the lookup by server id and stores nothing: the result has local id 0, so saving it adds a
// new contact.
Contact ContactDao::initialSave(const Json& json) const { return readContact(json, Contact{}); }

// With a role, only that role is taken away, and the contact is deleted once no role is left:
// {"1", "2"} without role 2 is saved as {"1"}, and taking role 1 next deletes it. Without a role
// it is deleted at once. The result is true even when no such contact exists.
bool ContactDao::removeContact(const std::string& serverId, std::optional<int64_t> role) {
  runInTransaction([&] {
    auto contact = findByServerId(serverId);
    if (!contact) return;
    if (role && contact->typeList) {
      auto& list = *contact->typeList;
      const std::string code = std::to_string(*role);
      for (auto it = list.begin(); it != list.end(); ++it) {
        if (*it == code) {
          list.erase(it);
          // The erase invalidates the iterator, so the loop must end here.
          break;
        }
      }
      if (!list.empty()) {
        save(*contact);
        return;
      }
    } else if (role && !contact->typeList) {
      // Without a list there is no role to take away; the contact stays as it is.
      return;
    }
    remove<Contact>(contact->id);
  });
  return true;
}

void ContactDao::removeByUser(int64_t userId) {
  runInTransaction([&] {
    // A draft was never sent: its owner and guard stay with it, and a download that brings the
    // same contacts again finds them by server id.
    std::set<int64_t> kept;
    for (const File& draft : getQuery<File>(File_.draft.equals(true)).build().find()) {
      kept.insert(draft.customer.targetId());
      kept.insert(draft.guard.targetId());
    }
    std::vector<int64_t> gone;
    // Only ids are loaded, since the contacts themselves are not needed to sort out the ones a
    // draft refers to.
    for (const int64_t id : getQuery<Contact>(Contact_.user.equals(userId)).build().findIds())
      if (!kept.count(id)) gone.push_back(id);
    getBox<Contact>().removeMany(gone);
  });
}

std::vector<Contact> ContactDao::search(int64_t role, const std::optional<std::string>& text,
                                        std::optional<int64_t> page) const {
  ContactCondition condition = Contact_.user.equals(requireAccountId()) & roleCondition(role);
  if (text) {
    const std::string plain = Util::fixNumbers(*text);
    condition &= Contact_.mobile.contains(plain) | Contact_.fullName.contains(plain) |
                 Contact_.mobile2.contains(plain);
  }
  auto query = getQuery<Contact>(condition).order(Contact_.fullName).build();
  if (page) {
    // Pages count from 1 here: page 3 skips (3 - 1) * 50 = 100 contacts. Page 0 would give -50,
    // which is raised to 0 below.
    const int64_t skipped = (*page - 1) * static_cast<int64_t>(kSearchPageSize);
    query.offset(skipped > 0 ? static_cast<uint64_t>(skipped) : 0).limit(kSearchPageSize);
  }
  return query.find();
}

// Matches the exact code, unlike search, which widens roles 1 and 5 to their related codes.
std::vector<Contact> ContactDao::findByType(int64_t role) const {
  return getQuery<Contact>(Contact_.user.equals(requireAccountId()) &
                           Contact_.typeList.containsElement(std::to_string(role)))
      .order(Contact_.fullName)
      .build()
      .find();
}

std::vector<Contact> ContactDao::myContacts(std::optional<int64_t> count, std::optional<int64_t> page) const {
  auto query = getQuery<Contact>(Contact_.user.equals(requireAccountId())).order(Contact_.fullName).build();
  // Paging needs both values and a positive count; otherwise the full list is returned. Pages
  // count from 0 here, unlike in search: page 2 with a count of 20 skips 40.
  if (page && count && *count > 0) {
    const int64_t skipped = *page * *count;
    query.offset(skipped > 0 ? static_cast<uint64_t>(skipped) : 0).limit(static_cast<uint64_t>(*count));
  }
  return query.find();
}

uint64_t ContactDao::myContactsCount() const {
  return getQuery<Contact>(Contact_.user.equals(requireAccountId())).build().count();
}

// Names the property type of the first file found with this contact as customer. An unsaved
// contact, one without files, or a type the form does not know gives an empty string.
std::string ContactDao::getContactProperty(const Contact& contact) const {
  if (contact.id == 0) return {};
  auto file = getQuery<File>(File_.customer.equals(contact.id)).build().findFirst();
  if (!file) return {};
  auto toggle = FormDao(database()).findToggleByKeys(file->propertyType, "property");
  return toggle ? toggle->title.value_or("") : std::string();
}

// Files carry their own copy of the customer's name and mobile, so a changed contact has to be
// written through to them. An unknown server id changes nothing.
void ContactDao::resetCustomer(const std::string& contactServerId) {
  runInTransaction([&] {
    auto contact = findByServerId(contactServerId);
    if (!contact) return;
    auto files = getQuery<File>(File_.customer.equals(contact->id)).build().find();
    for (auto& file : files) {
      file.customerName = contact->fullName;
      file.customerMobile = contact->mobile;
    }
    if (!files.empty()) putMany(files);
  });
}

}  // namespace localdb
