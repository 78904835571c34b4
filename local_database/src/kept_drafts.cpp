// The drafts over a wipe of the store. Each record keeps its id, so the links between them still
// hold and the account, signed in again under the same record, finds its drafts.

#include "local_database/kept_drafts.h"

#include <objectstore/store.h>

#include <map>
#include <optional>
#include <vector>

#include "local_database/entities/file.h"
#include "local_database/folvan_database.h"
#include "local_database/model/model.h"
#include "local_database/model/query_handles.h"

namespace localdb {

namespace {

// A draft with what it names.
struct KeptDrafts {
  std::map<int64_t, User> users;
  std::map<int64_t, Contact> contacts;
  std::vector<Location> locations;
  std::vector<FileInfo> infos;
  std::vector<FileMeter> meters;
  std::vector<Tenant> tenants;
  std::vector<Visit> visits;
  std::vector<File> drafts;
};

template <class T>
void keepDraftTarget(const ToOne<T>& link, std::vector<T>& into) {
  if (const auto target = link.target()) into.push_back(*target);
}

KeptDrafts keepDrafts(objectstore::Store& store) {
  KeptDrafts kept;
  store.runInTransaction(objectstore::TxMode::Read, [&] {
    for (const File& draft : store.box<File>().query(File_.draft.equals(true)).build().find()) {
      for (const ToOne<Contact>* link : {&draft.customer, &draft.guard})
        if (const auto contact = link->target()) kept.contacts.emplace(contact->id, *contact);
      keepDraftTarget(draft.location, kept.locations);
      keepDraftTarget(draft.info, kept.infos);
      keepDraftTarget(draft.meter, kept.meters);
      keepDraftTarget(draft.tenant, kept.tenants);
      keepDraftTarget(draft.visit, kept.visits);
      // The account and the agent, each with the agency owner above it.
      for (const ToOne<User>* link : {&draft.user, &draft.agent}) {
        auto user = link->target();
        for (int level = 0; user && level < 2; ++level, user = user->parent.target()) {
          User signedOut = *user;
          // Signed out, as the wipe leaves every account; the sign-in fills the rest again.
          signedOut.accessToken.reset();
          signedOut.refreshToken.reset();
          signedOut.current = false;
          signedOut.loggedIn = false;
          signedOut.syncData = false;
          signedOut.updatedDate = 0;
          signedOut.city.setTargetId(0);
          signedOut.location.setTargetId(0);
          signedOut.info.setTargetId(0);
          kept.users.emplace(signedOut.id, std::move(signedOut));
        }
      }
      kept.drafts.push_back(draft);
    }
  });
  return kept;
}

template <class T>
void putKeptBack(objectstore::Store& store, std::vector<T>& records) {
  for (T& record : records) store.box<T>().put(record);
}

void putKeptBack(objectstore::Store& store, KeptDrafts& kept) {
  store.runInTransaction(objectstore::TxMode::Write, [&] {
    for (auto& [id, user] : kept.users) store.box<User>().put(user);
    for (auto& [id, contact] : kept.contacts) store.box<Contact>().put(contact);
    putKeptBack(store, kept.locations);
    putKeptBack(store, kept.infos);
    putKeptBack(store, kept.meters);
    putKeptBack(store, kept.tenants);
    putKeptBack(store, kept.visits);
    putKeptBack(store, kept.drafts);
  });
}

}  // namespace

bool resetKeepingDrafts(FolvanDatabase& database) {
  std::optional<KeptDrafts> kept;
  if (database.isOpen()) kept = keepDrafts(database.obxStore());
  const bool done = database.reset();
  if (kept) {
    putKeptBack(database.obxStore(), *kept);
    database.setCurrentUser();
  }
  return done;
}

}  // namespace localdb
