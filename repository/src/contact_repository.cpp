/*
 * Changes contacts on the server first and lets the local store follow the answer, while lookups
 * read the local store directly. A write reads the session tokens from the database, builds the
 * request and passes it to a shared helper with a lambda that applies the result locally. An edit
 * goes further: it synchronises, reads the stored contact again and settles each field from three
 * values before sending. Reads run inside guarded, which takes the operation's name and a fallback
 * value. Phone numbers and search words pass through the same digit conversion on both paths, so
 * what is typed can match what is stored.
 */
#include "repository/contact_repository.h"

#include "api/contact_api.h"
#include "api/folvan_api.h"
#include "local_database/util/util.h"
#include "record_merge.h"
#include "record_requests.h"
#include "repository/initial_repository.h"

namespace repository {

using localdb::Contact;
using localdb::ContactDbApi;
using localdb::FolvanDatabase;
using localdb::Util;
using support::guarded;

namespace {

// A plain function, not a coroutine: the tokens are read and the request is built during the call.
// The id is passed on without a move because the lambda still needs its own copy when the answer
// arrives, long after this call has returned.
QCoro::Task<bool> sendContactRemoval(api::FolvanApi& api, FolvanDatabase& database, std::string serverId, std::int64_t type) {
  const auto tokens = support::tokensOf(database);
  auto request = api.contactApi().removeContact(tokens.access, tokens.refresh, serverId, type);
  return support::removeAccepted(api.connection(), "deleteContact", std::move(request), [&database, serverId, type] {
    return ContactDbApi(database).removeContact(serverId, type);
  });
}

// Typed numbers in ASCII digits, as they are compared and sent.
api::ContactFields contactNumbersNormalised(api::ContactFields fields) {
  // The list holds pointers into the by-value parameter, so the assignment rewrites this
  // function's copy and leaves the caller's fields alone.
  for (std::string* number : {&fields.mobile1, &fields.mobile2, &fields.phone1, &fields.phone2})
    *number = Util::fixNumbers(*number);
  return fields;
}

// Each field is settled from three values: what the form opened with, what it holds now, and what
// the store holds after a sync. The strings and the gate are taken by value because they must live
// in the coroutine's frame across the waits.
QCoro::Task<std::optional<Contact>> sendContactEdit(api::FolvanApi& api, FolvanDatabase& database,
                                                    std::shared_ptr<SyncGate> gate, std::string serverId,
                                                    api::ContactFields opened, api::ContactFields edited) {
  // The contact as the server holds it now: the delta brings another member's change.
  co_await InitialRepository(api, database, std::move(gate)).sync();
  // Read after the sync, since an earlier copy would lack whatever the sync has just written. The
  // id is the key, as the form carries no record of its own.
  const auto stored =
      guarded("editContact", std::optional<Contact>(), [&] { return ContactDbApi(database).findByServerId(serverId); });
  // Without a stored contact there is nothing to lay the edit over, so no request is sent.
  if (!stored) co_return std::nullopt;
  // Both sides are converted alike. Otherwise a number whose digits differ merely in script
  // between opening and saving would look like a change made by the user.
  opened = contactNumbersNormalised(std::move(opened));
  edited = contactNumbersNormalised(std::move(edited));
  // A field the store holds as absent takes part as an empty string, which is also how an empty
  // form field arrives.
  const auto laid = [](const std::string& was, const std::string& now, const std::optional<std::string>& held) {
    return support::laidOver(was, now, held.value_or(std::string()));
  };
  // Every field is sent, changed or not, so a field added to the form needs its own line here to
  // reach the server.
  api::ContactFields out{.nameFamily = laid(opened.nameFamily, edited.nameFamily, stored->fullName),
                         .mobile1 = laid(opened.mobile1, edited.mobile1, stored->mobile),
                         .mobile2 = laid(opened.mobile2, edited.mobile2, stored->mobile2),
                         .phone1 = laid(opened.phone1, edited.phone1, stored->phone),
                         .phone2 = laid(opened.phone2, edited.phone2, stored->phone2),
                         .address = laid(opened.address, edited.address, stored->address),
                         .job = laid(opened.job, edited.job, stored->job)};
  // Read after the sync has been awaited, so the request carries the tokens the database holds
  // now, not those from before the wait.
  const auto tokens = support::tokensOf(database);
  auto request = api.contactApi().editContact(tokens.access, tokens.refresh, serverId, std::move(out));
  co_return co_await support::storeRecord<Contact>(
      api.connection(), "editContact", std::move(request),
      [&database](const support::Json& record) { return ContactDbApi(database).saveContact(record); });
}

}  // namespace

QCoro::Task<std::optional<Contact>> ContactRepository::edit(std::string serverId, api::ContactFields opened,
                                                            api::ContactFields edited) const {
  // Hands over the shared gate and references to the api and the database, but not this object;
  // those two must outlive the task.
  return sendContactEdit(api_, database_, gate_, std::move(serverId), std::move(opened), std::move(edited));
}

// Creates the contact when no server id is given and edits it otherwise. Unlike edit, it does not
// synchronise or compare with the stored contact: the fields go out as passed, apart from the
// converted numbers.
QCoro::Task<std::optional<Contact>> ContactRepository::save(std::string address, std::string fullName, std::string job,
                                                            std::string mobile1, std::string mobile2,
                                                            std::string phone1, std::string phone2,
                                                            std::optional<std::string> serverId) const {
  const auto tokens = support::tokensOf(database_);
  api::ContactFields fields{.nameFamily = std::move(fullName),
                            .mobile1 = Util::fixNumbers(mobile1),
                            .mobile2 = Util::fixNumbers(mobile2),
                            .phone1 = Util::fixNumbers(phone1),
                            .phone2 = Util::fixNumbers(phone2),
                            .address = std::move(address),
                            .job = std::move(job)};
  auto request = serverId ? api_.contactApi().editContact(tokens.access, tokens.refresh, *serverId, std::move(fields))
                          : api_.contactApi().createContact(tokens.access, tokens.refresh, std::move(fields));
  // A local reference lets the lambda capture the database itself. Capturing the member would
  // capture this, and the repository may be gone when the answer comes.
  FolvanDatabase& database = database_;
  return support::storeRecord<Contact>(
      api_.connection(), "saveContact", std::move(request),
      [&database](const support::Json& record) { return ContactDbApi(database).saveContact(record); });
}

QCoro::Task<bool> ContactRepository::deleteContact(std::string serverId, std::int64_t type) const {
  return sendContactRemoval(api_, database_, std::move(serverId), type);
}

std::optional<Contact> ContactRepository::findById(std::int64_t id) const {
  return guarded("findById", std::optional<Contact>(), [&] { return contactDbApi_.findById(id); });
}

std::optional<Contact> ContactRepository::findByServerId(const std::string& serverId) const {
  return guarded("findByServerId", std::optional<Contact>(), [&] { return contactDbApi_.findByServerId(serverId); });
}

std::optional<Contact> ContactRepository::findByMobile(const std::string& mobile) const {
  // The number is converted the way save converts it before sending, so the lookup uses the same
  // form.
  return guarded("findByMobile", std::optional<Contact>(),
                 [&] { return contactDbApi_.findByMobile(Util::fixNumbers(mobile)); });
}

std::vector<Contact> ContactRepository::findByType(std::int64_t type) const {
  return guarded("findByType", std::vector<Contact>(), [&] { return contactDbApi_.findByType(type); });
}

std::vector<Contact> ContactRepository::searchContacts(std::optional<std::int64_t> page, std::int64_t type,
                                                       const std::optional<std::string>& keyword) const {
  return guarded("searchContacts", std::vector<Contact>(), [&] {
    // A missing keyword stays missing instead of turning into an empty string, so the query can
    // still tell the two apart.
    const auto text = keyword ? std::optional<std::string>(Util::fixNumbers(*keyword)) : std::nullopt;
    return contactDbApi_.searchContacts(text, page, type);
  });
}

std::vector<Contact> ContactRepository::getMyContacts(std::optional<std::int64_t> count,
                                                      std::optional<std::int64_t> page) const {
  return guarded("getMyContacts", std::vector<Contact>(), [&] { return contactDbApi_.getMyContacts(count, page); });
}

std::int64_t ContactRepository::getMyContactsCount() const {
  // Zero is the fallback as well as the count of an empty list, so a caller cannot tell the two
  // apart from the result.
  return guarded("getMyContactsCount", std::int64_t{0}, [&] { return contactDbApi_.getMyContactsCount(); });
}

std::string ContactRepository::getContactProperty(const Contact& contact) const {
  return guarded("getContactProperty", std::string(), [&] { return contactDbApi_.getContactProperty(contact); });
}

}  // namespace repository
