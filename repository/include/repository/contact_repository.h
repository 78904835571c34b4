#pragma once

#include <QCoroTask>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "local_database/api/contact_db_api.h"
#include "local_database/entities/contact.h"

namespace api {
class FolvanApi;
struct ContactFields;
}
namespace localdb {
class FolvanDatabase;
}

namespace repository {

class SyncGate;

// The agency's phone book: reads from the store at once; creating, editing and removing go to
// the server first and reach the store only when it accepted them. Holds references only; made
// anew by the root repository for each use, and a task it started runs on after it is gone.
//
// Failures: a failed request or a store error gives nothing, false, an empty list or 0, and the
// store is as it was; nothing is thrown. Typed numbers and keywords are normalised to ASCII
// digits first.
class ContactRepository {
 public:
  // `gate`: the root repository's, so that the synchronisation an edit asks for waits for one
  // that runs; without one the repository has its own.
  ContactRepository(api::FolvanApi& api, localdb::FolvanDatabase& database, std::shared_ptr<SyncGate> gate = {})
      : api_(api), database_(database), contactDbApi_(database), gate_(std::move(gate)) {}

  // Without a server id a new phone-book contact (type 18) is made; with one it is edited.
  [[nodiscard]] QCoro::Task<std::optional<localdb::Contact>> save(
      std::string address, std::string fullName, std::string job, std::string mobile1, std::string mobile2,
      std::string phone1, std::string phone2, std::optional<std::string> serverId = std::nullopt) const;
  // Edits the contact of that server id: the user's changes (`edited` against `opened`, the
  // values the dialog opened with; the landlines it does not show are the same in both) laid
  // over the contact as the server holds it now, asked for first. Nothing when the contact is
  // gone or the server refused (shown).
  [[nodiscard]] QCoro::Task<std::optional<localdb::Contact>> edit(std::string serverId, api::ContactFields opened,
                                                                  api::ContactFields edited) const;
  // The contact leaves the role `type`, and the store when no role is left. True also when the
  // contact is not stored; false when the server refused.
  [[nodiscard]] QCoro::Task<bool> deleteContact(std::string serverId, std::int64_t type) const;

  std::optional<localdb::Contact> findById(std::int64_t id) const;
  std::optional<localdb::Contact> findByServerId(const std::string& serverId) const;
  std::optional<localdb::Contact> findByMobile(const std::string& mobile) const;
  std::vector<localdb::Contact> findByType(std::int64_t type) const;
  // Type groups: 1 the owners, 5 the applicants, any other number that single type. Page n (from
  // 1) holds at most 50, by name; no page gives all.
  std::vector<localdb::Contact> searchContacts(std::optional<std::int64_t> page, std::int64_t type,
                                               const std::optional<std::string>& keyword = std::nullopt) const;
  // By name; with a page (from 0), `count` contacts from page × count.
  std::vector<localdb::Contact> getMyContacts(std::optional<std::int64_t> count = std::nullopt,
                                              std::optional<std::int64_t> page = std::nullopt) const;
  std::int64_t getMyContactsCount() const;
  // The property title of the first file whose customer is the contact; "" when none.
  std::string getContactProperty(const localdb::Contact& contact) const;

 private:
  api::FolvanApi& api_;
  localdb::FolvanDatabase& database_;
  mutable localdb::ContactDbApi contactDbApi_;
  std::shared_ptr<SyncGate> gate_;
};

}  // namespace repository
