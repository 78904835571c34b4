#pragma once

#include <QCoroTask>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "local_database/entities/contact.h"
#include "local_database/entities/district.h"
#include "local_database/entities/folvan.h"
#include "local_database/entities/hashtag.h"
#include "repository/generic.h"

namespace api {
class FolvanApi;
}
namespace localdb {
class FolvanDatabase;
}

namespace repository {

// Keeps the synchronisations of one database one at a time: shared by the initial repositories
// that the root repository hands out.
class SyncGate;

// Fills an empty store from the server, kind by kind and page by page (the first full
// download), and keeps it current with the server's deltas afterwards (`sync`).
//
// Uses only the facade and the database it is given, so the first-download worker runs it on
// its own thread with its own database (init(false)) and a facade whose callbacks do nothing.
// Holds references only; every operation copies them into its coroutine, so the repository
// itself may be a temporary. The facade and the database must outlive the tasks.
//
// Failures: a page that fails, or whose answer is not a list under "data" (file notes: and an
// integer "timestamp"), answers a failed Generic with the error text and stores nothing of the
// page; a store error likewise. Nothing is thrown.
class InitialRepository {
 public:
  // The maps the later kinds resolve their references through, by server id.
  using AgentMap = std::map<std::string, std::int64_t>;  // agent's user server id -> local User id
  // Stored records by server id. The records have no value equality, so a Generic holding one
  // equals only its own copies.
  template <class T>
  struct RecordMap {
    std::map<std::string, T> records;
  };
  using ContactMap = RecordMap<localdb::Contact>;
  using DistrictMap = RecordMap<localdb::District>;
  using HashtagMap = RecordMap<localdb::Hashtag>;
  using FolvanMap = RecordMap<localdb::Folvan>;

  // What the first download reports after every page: records so far / total × 100.
  using OnProgress = std::function<void(double percent)>;
  // Asked before every request and after every answer: true ends the download there, as a failure.
  using StopRequested = std::function<bool()>;
  // Runs one page's storing (the function given) and ends once it has run; an exception it
  // threw is thrown again by the task. Without one a page is stored on the calling thread,
  // whose event loop then stands still: the download worker stores on a thread of its own so
  // that the next page keeps arriving (and is read) meanwhile. Whoever else writes the store
  // while the download runs must not do it during a page's storing.
  using PageStorer = std::function<QCoro::Task<>(std::function<void()> store)>;

  [[nodiscard]] static std::shared_ptr<SyncGate> newSyncGate();
  // A synchronisation whose answer arrives after this stops there: called before the store and
  // the facade the gate's synchronisations use are destroyed.
  static void closeSyncGate(SyncGate& gate);

  // Without a gate the repository has one of its own.
  InitialRepository(api::FolvanApi& api, localdb::FolvanDatabase& database, std::shared_ptr<SyncGate> gate = {});

  // Records in a full page: a shorter page is the last of its kind.
  static constexpr std::int64_t kPageSize = 500;

  // --- pages, counted from 1; `data` is the map named or the page's record count ---
  [[nodiscard]] QCoro::Task<Generic> getAgent(int page) const;     // AgentMap
  [[nodiscard]] QCoro::Task<Generic> getNotes(int page) const;     // count
  [[nodiscard]] QCoro::Task<Generic> getTasks(int page) const;     // count
  [[nodiscard]] QCoro::Task<Generic> getContacts(int page) const;  // ContactMap
  [[nodiscard]] QCoro::Task<Generic> getDistricts(int page) const;  // DistrictMap
  [[nodiscard]] QCoro::Task<Generic> getHashtags(int page) const;  // HashtagMap
  [[nodiscard]] QCoro::Task<Generic> getFolvans(int page) const;   // FolvanMap
  // Each shelf gets its binders through `folvans`. Count.
  [[nodiscard]] QCoro::Task<Generic> getShelves(int page, FolvanMap folvans) const;
  // Each file gets its agent, owner and guard contacts, hashtags and districts through the maps.
  // Count.
  [[nodiscard]] QCoro::Task<Generic> getProperties(int page, AgentMap agents, ContactMap contacts,
                                                   HashtagMap hashtags, DistrictMap districts) const;
  // Not-seen markers. Count, skipped markers included.
  [[nodiscard]] QCoro::Task<Generic> getUnseen(int page) const;
  // Count, and the answer's `timestamp`.
  [[nodiscard]] QCoro::Task<Generic> getFileNotes(int page) const;

  // The number of records to download: -1 without an answer, -2 when there is nothing to
  // download.
  [[nodiscard]] QCoro::Task<std::int64_t> getInitialCount() const;
  // Removes the account's stored records before a download; the local drafts stay.
  Generic removeUserData() const;
  // Marks the account fully downloaded as of `startTime` (milliseconds).
  Generic finish(std::int64_t startTime) const;

  // Asks the server for the changes since the account's last synchronisation and stores them,
  // then lets open pages reload; a sign-in pop-up or a reset demanded by the server goes to the
  // facade's callbacks. One at a time per gate: asked for while one runs, it runs once more
  // after it. The task ends after a synchronisation begun after the call has ended; it may be
  // dropped, the work goes on to its end.
  [[nodiscard]] QCoro::Task<> sync() const;

  // The whole first download: the count, the removal of the account's records, every kind page
  // by page (agents, notes, tasks, contacts, districts, hashtags, binders, shelves, files,
  // not-seen markers, file notes), `finish` with the start time, then `sync`. A count of -2
  // downloads nothing and only finishes and synchronises. Ends at the first failure with its
  // Generic (the kinds stored by then stay; the account stays not downloaded). On success
  // `data` is the number of records downloaded. `stopRequested` is asked before every page is
  // requested and after every answer: once it answers true the download ends like a failure,
  // with kStoppedError; no further page is asked for and a page answered after it is not stored.
  [[nodiscard]] QCoro::Task<Generic> runFirstDownload(OnProgress onProgress = {}, StopRequested stopRequested = {},
                                                      PageStorer storer = {}) const;

  static const char* const kStoppedError;

 private:
  api::FolvanApi& api_;
  localdb::FolvanDatabase& database_;
  std::shared_ptr<SyncGate> gate_;
};

}  // namespace repository
