#include "repository/initial_repository.h"

#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <nlohmann/json.hpp>

#include <coroutine>
#include <utility>
#include <vector>

#include "api/folvan_api.h"
#include "api/initial_api.h"
#include "local_database/api/initial_db_api.h"
#include "local_database/dao/user_dao.h"
#include "local_database/folvan_database.h"
#include "platform/json_input.h"
#include "repository_support.h"

namespace repository {

using api::Json;
using localdb::FolvanDatabase;
using localdb::InitialDbApi;

class SyncGate {
 public:
  bool running = false;
  bool again = false;                             // asked for while running
  bool closed = false;                            // the store and the facade it serves are gone
  std::vector<std::coroutine_handle<>> waiters;  // callers that joined the running one
};

namespace {

// What a page failure shows when the server's answer is not what a page is.
const char* const kBadAnswer = api::InitialApi::kPageError;
// What it shows when the store would not take the page.
const char* const kStoreError = "ذخیره اطلاعات با خطا مواجه شد";

Generic failure(std::string error) {
  return Generic{.success = false, .error = std::move(error)};
}

using PageRequest = QCoro::Task<api::PageResult> (api::InitialApi::*)(std::string, std::string, int) const;

// One page with the number of records it held, which decides whether another page follows.
struct PageOutcome {
  Generic result;
  std::int64_t records = 0;
};

// Requests one page with the current user's tokens.
QCoro::Task<api::PageResult> requestPage(api::FolvanApi& api, FolvanDatabase& database, PageRequest request,
                                         int page) {
  const support::Tokens tokens = support::tokensOf(database);
  const api::InitialApi initial = api.initialApi();
  QCoro::Task<api::PageResult> sent = (initial.*request)(tokens.access, tokens.refresh, page);
  co_return co_await std::move(sent);
}

// The number of records an answer holds, or nothing when it is not a page.
std::optional<std::int64_t> recordsIn(const api::PageResult& answered) {
  if (!answered.ok()) return std::nullopt;
  const auto data = answered.answer->find("data");
  if (data == answered.answer->end() || !data->is_array()) return std::nullopt;
  return static_cast<std::int64_t>(data->size());
}

// Checks a page's form and hands it to `save` (the InitialDbApi saver, answering the page's
// `data`). Nothing of a failed or malformed page is stored.
template <class Save>
PageOutcome storePage(FolvanDatabase& database, const api::PageResult& answered, bool withTimestamp,
                      const Save& save) {
  if (!answered.ok()) return PageOutcome{failure(answered.error)};

  const Json& answer = *answered.answer;
  const auto data = answer.find("data");
  if (data == answer.end() || !data->is_array()) {
    support::logFailure("a first-download page without its list");
    return PageOutcome{failure(kBadAnswer)};
  }
  std::optional<std::int64_t> timestamp;
  if (withTimestamp) {
    const auto value = answer.find("timestamp");
    if (value == answer.end() || !value->is_number_integer()) {
      support::logFailure("a first-download page without its timestamp");
      return PageOutcome{failure(kBadAnswer)};
    }
    timestamp = value->get<std::int64_t>();
  }

  PageOutcome outcome{.result = {}, .records = static_cast<std::int64_t>(data->size())};
  try {
    InitialDbApi store(database);
    outcome.result = Generic{.success = true, .data = save(store, answer), .timestamp = timestamp};
  } catch (const std::exception& error) {
    support::logFailure("storing a first-download page", error);
    outcome.result = failure(kStoreError);
  }
  return outcome;
}

// One kind of the first download: its request, and how a page of it is stored.
template <class Save>
struct Kind {
  PageRequest request;
  bool withTimestamp;
  Save save;
};
template <class Save>
Kind<Save> kindOf(PageRequest request, bool withTimestamp, Save save) {
  return Kind<Save>{request, withTimestamp, std::move(save)};
}

// One page of a kind, requested and stored.
template <class Save>
QCoro::Task<PageOutcome> fetchPage(api::FolvanApi& api, FolvanDatabase& database, Kind<Save> kind, int page) {
  QCoro::Task<api::PageResult> sent = requestPage(api, database, kind.request, page);
  const api::PageResult answered = co_await std::move(sent);
  co_return storePage(database, answered, kind.withTimestamp, kind.save);
}

// The kinds, one each; the maps are the caller's, alive while it awaits.
auto agentKind() {
  return kindOf(&api::InitialApi::getAgent, false,
                [](InitialDbApi& store, const Json& answer) { return store.saveAgents(answer); });
}
auto noteKind() {
  return kindOf(&api::InitialApi::getNotes, false,
                [](InitialDbApi& store, const Json& answer) { return store.saveNotes(answer); });
}
auto taskKind() {
  return kindOf(&api::InitialApi::getTasks, false,
                [](InitialDbApi& store, const Json& answer) { return store.saveTasks(answer); });
}
auto contactKind() {
  return kindOf(&api::InitialApi::getContacts, false, [](InitialDbApi& store, const Json& answer) {
    return InitialRepository::ContactMap{store.saveContacts(answer)};
  });
}
auto districtKind() {
  return kindOf(&api::InitialApi::getDistricts, false, [](InitialDbApi& store, const Json& answer) {
    return InitialRepository::DistrictMap{store.saveDistricts(answer)};
  });
}
auto hashtagKind() {
  return kindOf(&api::InitialApi::getHashtags, false, [](InitialDbApi& store, const Json& answer) {
    return InitialRepository::HashtagMap{store.saveHashtags(answer)};
  });
}
auto folvanKind() {
  return kindOf(&api::InitialApi::getFolvans, false, [](InitialDbApi& store, const Json& answer) {
    return InitialRepository::FolvanMap{store.saveFolvans(answer)};
  });
}
auto shelfKind(const InitialRepository::FolvanMap& folvans) {
  return kindOf(&api::InitialApi::getShelves, false, [&folvans](InitialDbApi& store, const Json& answer) {
    return store.saveShelves(answer, folvans.records);
  });
}
auto propertyKind(const InitialRepository::AgentMap& agents, const InitialRepository::ContactMap& contacts,
                  const InitialRepository::HashtagMap& hashtags, const InitialRepository::DistrictMap& districts) {
  return kindOf(&api::InitialApi::getFiles, false,
                [&agents, &contacts, &hashtags, &districts](InitialDbApi& store, const Json& answer) {
                  return store.saveFiles(answer, agents, contacts.records, hashtags.records, districts.records);
                });
}
auto unseenKind() {
  return kindOf(&api::InitialApi::getUnseen, false,
                [](InitialDbApi& store, const Json& answer) { return store.saveUnseen(answer); });
}
auto fileNoteKind() {
  return kindOf(&api::InitialApi::getFileNotes, true,
                [](InitialDbApi& store, const Json& answer) { return store.saveFileNotes(answer); });
}

QCoro::Task<PageOutcome> agentPage(api::FolvanApi& api, FolvanDatabase& db, int page) {
  return fetchPage(api, db, agentKind(), page);
}
QCoro::Task<PageOutcome> notePage(api::FolvanApi& api, FolvanDatabase& db, int page) {
  return fetchPage(api, db, noteKind(), page);
}
QCoro::Task<PageOutcome> taskPage(api::FolvanApi& api, FolvanDatabase& db, int page) {
  return fetchPage(api, db, taskKind(), page);
}
QCoro::Task<PageOutcome> contactPage(api::FolvanApi& api, FolvanDatabase& db, int page) {
  return fetchPage(api, db, contactKind(), page);
}
QCoro::Task<PageOutcome> districtPage(api::FolvanApi& api, FolvanDatabase& db, int page) {
  return fetchPage(api, db, districtKind(), page);
}
QCoro::Task<PageOutcome> hashtagPage(api::FolvanApi& api, FolvanDatabase& db, int page) {
  return fetchPage(api, db, hashtagKind(), page);
}
QCoro::Task<PageOutcome> folvanPage(api::FolvanApi& api, FolvanDatabase& db, int page) {
  return fetchPage(api, db, folvanKind(), page);
}
QCoro::Task<PageOutcome> shelfPage(api::FolvanApi& api, FolvanDatabase& db, int page,
                                   const InitialRepository::FolvanMap& folvans) {
  return fetchPage(api, db, shelfKind(folvans), page);
}
QCoro::Task<PageOutcome> propertyPage(api::FolvanApi& api, FolvanDatabase& db, int page,
                                      const InitialRepository::AgentMap& agents,
                                      const InitialRepository::ContactMap& contacts,
                                      const InitialRepository::HashtagMap& hashtags,
                                      const InitialRepository::DistrictMap& districts) {
  return fetchPage(api, db, propertyKind(agents, contacts, hashtags, districts), page);
}
QCoro::Task<PageOutcome> unseenPage(api::FolvanApi& api, FolvanDatabase& db, int page) {
  return fetchPage(api, db, unseenKind(), page);
}
QCoro::Task<PageOutcome> fileNotePage(api::FolvanApi& api, FolvanDatabase& db, int page) {
  return fetchPage(api, db, fileNoteKind(), page);
}

// The public page operations hold their own copies of the maps.
QCoro::Task<Generic> resultOf(QCoro::Task<PageOutcome> page) {
  PageOutcome outcome = co_await std::move(page);
  co_return std::move(outcome.result);
}

// The maps live in these frames while the page is fetched and stored.
QCoro::Task<Generic> shelvesResult(api::FolvanApi& api, FolvanDatabase& db, int page,
                                   InitialRepository::FolvanMap folvans) {
  QCoro::Task<PageOutcome> sent = shelfPage(api, db, page, folvans);
  PageOutcome outcome = co_await std::move(sent);
  co_return std::move(outcome.result);
}

QCoro::Task<Generic> propertiesResult(api::FolvanApi& api, FolvanDatabase& db, int page,
                                      InitialRepository::AgentMap agents, InitialRepository::ContactMap contacts,
                                      InitialRepository::HashtagMap hashtags,
                                      InitialRepository::DistrictMap districts) {
  QCoro::Task<PageOutcome> sent = propertyPage(api, db, page, agents, contacts, hashtags, districts);
  PageOutcome outcome = co_await std::move(sent);
  co_return std::move(outcome.result);
}

QCoro::Task<std::int64_t> countOf(api::FolvanApi& api, FolvanDatabase& database) {
  const support::Tokens tokens = support::tokensOf(database);
  const api::InitialApi initial = api.initialApi();
  QCoro::Task<std::int64_t> sent = initial.getInitialCount(tokens.access, tokens.refresh);
  co_return co_await std::move(sent);
}

QCoro::Task<api::InitialCount> countAt(api::FolvanApi& api, FolvanDatabase& database) {
  const support::Tokens tokens = support::tokensOf(database);
  const api::InitialApi initial = api.initialApi();
  QCoro::Task<api::InitialCount> sent = initial.getInitialCountAt(tokens.access, tokens.refresh);
  co_return co_await std::move(sent);
}

Generic removeAll(FolvanDatabase& database) {
  try {
    InitialDbApi(database).removeUserData();
    return Generic::successful();
  } catch (const std::exception& error) {
    support::logFailure("removing the account's records", error);
    return failure(kStoreError);
  }
}

Generic finishAt(FolvanDatabase& database, std::int64_t startTime) {
  try {
    InitialDbApi(database).finish(startTime);
    return Generic::successful();
  } catch (const std::exception& error) {
    support::logFailure("marking the account downloaded", error);
    return failure(kStoreError);
  }
}

// Whether the member `key` of an object's text is the value true.
bool isTrue(const platform::JsonText& map, const char* key) {
  const auto value = map.member(key);
  return value && value->text() == "true";
}

// One synchronisation: the delta since the account's last one. The answer is kept as its text
// and read one record at a time: a delta of tens of thousands of files built whole took about
// twenty times its own size.
QCoro::Task<> syncOnce(api::FolvanApi& api, FolvanDatabase& database, const SyncGate& gate) {
  if (gate.closed) co_return;
  try {
    // The account's time as stored now (a download may just have finished).
    const auto account = database.getDao<localdb::UserDao>().user();
    const std::int64_t since = account ? account->updatedDate : 0;
    const support::Tokens tokens = support::tokensOf(database);
    const api::InitialApi initial = api.initialApi();
    QCoro::Task<std::optional<platform::CheckedJsonText>> sent =
        initial.syncUndecoded(tokens.access, tokens.refresh, since);
    const std::optional<platform::CheckedJsonText> answer = co_await std::move(sent);
    // The answer can arrive after the store and the facade were closed (sign-out, shutdown).
    if (gate.closed) co_return;
    if (!answer) co_return;  // the next join asks again

    // Checked whole as it arrived.
    const platform::JsonText& delta = answer->root();
    const auto data = delta.member("data");
    if (!data || !data->isObject()) {
      support::logFailure("a synchronisation answer without its data");
      co_return;
    }
    const platform::JsonText::Members dataMembers = data->members();
    const auto accountChange = dataMembers.find("account");
    if (accountChange && accountChange->isObject() && isTrue(*accountChange, "login_popup")) {
      api.onAddAccount();
    }
    const auto reset = dataMembers.find("reset");
    if (reset && reset->text() == "true") {
      api.onReset();
      co_return;
    }
    InitialDbApi(database).syncText(delta);
    api.onRefreshUi();
  } catch (const std::exception& error) {
    support::logFailure("synchronising", error);
  } catch (...) {
    support::logFailure("synchronising");
  }
}

// Resumes a caller once the gate has no synchronisation running.
struct GateIdle {
  SyncGate& gate;
  bool await_ready() const noexcept { return !gate.running; }
  void await_suspend(std::coroutine_handle<> caller) const { gate.waiters.push_back(caller); }
  void await_resume() const noexcept {}
};

QCoro::Task<> syncOneAtATime(api::FolvanApi& api, FolvanDatabase& database,
                             std::shared_ptr<SyncGate> gate) {
  if (gate->running) {
    // The one running may have read its time before this was asked: it runs once more.
    gate->again = true;
    co_await GateIdle{*gate};
    co_return;
  }
  gate->running = true;
  do {
    gate->again = false;
    co_await syncOnce(api, database, *gate);
  } while (gate->again && !gate->closed);
  gate->running = false;
  for (std::coroutine_handle<> waiter : std::exchange(gate->waiters, {})) waiter.resume();
}

// Adds each page's records and reports the share of the total.
class Progress {
 public:
  Progress(std::int64_t total, InitialRepository::OnProgress report, InitialRepository::StopRequested stop)
      : total_(total), report_(std::move(report)), stop_(std::move(stop)) {}
  // False when the download is to stop after this page.
  bool add(std::int64_t records) {
    sum_ += records;
    if (report_) report_(total_ > 0 ? static_cast<double>(sum_) / static_cast<double>(total_) * 100.0 : 0.0);
    return !stopped();
  }
  bool stopped() const { return stop_ && stop_(); }
  std::int64_t sum() const { return sum_; }

 private:
  std::int64_t total_;
  std::int64_t sum_ = 0;
  InitialRepository::OnProgress report_;
  InitialRepository::StopRequested stop_;
};

// Resumes once the event loop has handled what is already posted.
QCoro::Task<> nextTurn() {
  QTimer turn;
  turn.setSingleShot(true);
  turn.start(0);
  co_await turn;
}

// Every page of one kind from page 1, until a page shorter than a full one. `merge` takes each
// successful page's Generic. An empty result means the kind is complete. While a full page is
// stored, the next one is already on its way; a page asked for when the kind ends early (a
// failure) is waited for and dropped, so nothing outlives the call. A stop asked for is looked
// at before every request and after every answer: no page is asked for after it, and a page
// answered after it is not stored.
template <class Save, class Merge>
QCoro::Task<std::optional<Generic>> allPages(api::FolvanApi& api, FolvanDatabase& db, Progress& progress,
                                             const InitialRepository::PageStorer& storer, Kind<Save> kind,
                                             Merge merge) {
  if (progress.stopped()) co_return failure(InitialRepository::kStoppedError);
  std::optional<QCoro::Task<api::PageResult>> next = requestPage(api, db, kind.request, 1);
  for (int page = 1;; ++page) {
    QCoro::Task<api::PageResult> sent = std::move(*next);
    next.reset();
    const api::PageResult answered = co_await std::move(sent);
    if (progress.stopped()) co_return failure(InitialRepository::kStoppedError);
    if (recordsIn(answered).value_or(0) >= InitialRepository::kPageSize) {
      next = requestPage(api, db, kind.request, page + 1);
      // The request leaves only once the event loop has turned: let it go before the store
      // work keeps this thread busy.
      QCoro::Task<> turned = nextTurn();
      co_await std::move(turned);
    }
    PageOutcome outcome;
    if (storer) {
      QCoro::Task<> stored = storer([&] { outcome = storePage(db, answered, kind.withTimestamp, kind.save); });
      co_await std::move(stored);
    } else {
      outcome = storePage(db, answered, kind.withTimestamp, kind.save);
    }
    std::optional<Generic> ended;
    if (!outcome.result.succeeded()) {
      ended = std::move(outcome.result);
    } else {
      merge(outcome.result);
      if (!progress.add(outcome.records)) ended = failure(InitialRepository::kStoppedError);
    }
    if (ended) {
      if (next) {
        QCoro::Task<api::PageResult> dropped = std::move(*next);
        co_await std::move(dropped);
      }
      co_return ended;
    }
    if (outcome.records < InitialRepository::kPageSize) co_return std::nullopt;
  }
}

// Folds a page's map into the running one; the first record of a server id wins, as in the
// store's savers.
inline auto mergeInto(InitialRepository::AgentMap& running) {
  return [&running](const Generic& page) {
    if (const auto* ids = page.dataAs<InitialRepository::AgentMap>()) running.insert(ids->begin(), ids->end());
  };
}
template <class T>
auto mergeInto(InitialRepository::RecordMap<T>& running) {
  return [&running](const Generic& page) {
    if (const auto* map = page.dataAs<InitialRepository::RecordMap<T>>())
      running.records.insert(map->records.begin(), map->records.end());
  };
}

constexpr auto kNoMerge = [](const Generic&) {};

QCoro::Task<Generic> firstDownload(api::FolvanApi& api, FolvanDatabase& db,
                                   std::shared_ptr<SyncGate> gate,
                                   InitialRepository::OnProgress onProgress,
                                   InitialRepository::StopRequested stopRequested,
                                   InitialRepository::PageStorer storer) {
  try {
    QCoro::Task<api::InitialCount> counted = countAt(api, db);
    const api::InitialCount count = co_await std::move(counted);
    const std::int64_t total = count.count;
    // The pages hold every change up to the count's answer, so the next delta starts at the
    // server's time of that answer; the computer's clock, running fast, would skip what changed
    // during the download.
    if ((total >= 0 || total == -2) && !count.timestamp) {
      support::logFailure("a first-download count without its timestamp");
      co_return failure(kBadAnswer);
    }
    const std::int64_t startTime = count.timestamp.value_or(0);
    if (total == -2) {
      // Nothing to download: the account is complete as it stands.
      if (Generic finished = finishAt(db, startTime); !finished.succeeded()) co_return finished;
      QCoro::Task<> synced = syncOneAtATime(api, db, gate);
      co_await std::move(synced);
      co_return Generic{.success = true, .data = std::int64_t{0}};
    }
    // Without a count nothing is removed: the store keeps what it had.
    if (total < 0) co_return failure(kBadAnswer);
    if (stopRequested && stopRequested()) co_return failure(InitialRepository::kStoppedError);

    if (Generic removed = removeAll(db); !removed.succeeded()) co_return removed;

    Progress progress(total, std::move(onProgress), std::move(stopRequested));
    InitialRepository::AgentMap agents;
    InitialRepository::ContactMap contacts;
    InitialRepository::DistrictMap districts;
    InitialRepository::HashtagMap hashtags;
    InitialRepository::FolvanMap folvans;
    // The kinds in the order the later ones depend on, each to its last page.
    using Pages = std::function<QCoro::Task<std::optional<Generic>>()>;
    const std::vector<Pages> kinds = {
        [&] { return allPages(api, db, progress, storer, agentKind(), mergeInto(agents)); },
        [&] { return allPages(api, db, progress, storer, noteKind(), kNoMerge); },
        [&] { return allPages(api, db, progress, storer, taskKind(), kNoMerge); },
        [&] { return allPages(api, db, progress, storer, contactKind(), mergeInto(contacts)); },
        [&] { return allPages(api, db, progress, storer, districtKind(), mergeInto(districts)); },
        [&] { return allPages(api, db, progress, storer, hashtagKind(), mergeInto(hashtags)); },
        [&] { return allPages(api, db, progress, storer, folvanKind(), mergeInto(folvans)); },
        [&] { return allPages(api, db, progress, storer, shelfKind(folvans), kNoMerge); },
        [&] {
          return allPages(api, db, progress, storer, propertyKind(agents, contacts, hashtags, districts), kNoMerge);
        },
        [&] { return allPages(api, db, progress, storer, unseenKind(), kNoMerge); },
        [&] { return allPages(api, db, progress, storer, fileNoteKind(), kNoMerge); },
    };
    for (const Pages& kind : kinds) {
      QCoro::Task<std::optional<Generic>> pages = kind();
      std::optional<Generic> failed = co_await std::move(pages);
      if (failed) co_return std::move(*failed);
    }

    if (Generic finished = finishAt(db, startTime); !finished.succeeded()) co_return finished;
    QCoro::Task<> synced = syncOneAtATime(api, db, gate);
    co_await std::move(synced);
    co_return Generic{.success = true, .data = progress.sum()};
  } catch (const std::exception& error) {
    support::logFailure("the first download", error);
  }
  co_return failure(kBadAnswer);
}

}  // namespace

const char* const InitialRepository::kStoppedError = "دریافت اطلاعات متوقف شد";

std::shared_ptr<SyncGate> InitialRepository::newSyncGate() {
  return std::make_shared<SyncGate>();
}

void InitialRepository::closeSyncGate(SyncGate& gate) { gate.closed = true; }

InitialRepository::InitialRepository(api::FolvanApi& api, localdb::FolvanDatabase& database,
                                     std::shared_ptr<SyncGate> gate)
    : api_(api), database_(database), gate_(gate ? std::move(gate) : newSyncGate()) {}

QCoro::Task<Generic> InitialRepository::getAgent(int page) const { return resultOf(agentPage(api_, database_, page)); }
QCoro::Task<Generic> InitialRepository::getNotes(int page) const { return resultOf(notePage(api_, database_, page)); }
QCoro::Task<Generic> InitialRepository::getTasks(int page) const { return resultOf(taskPage(api_, database_, page)); }
QCoro::Task<Generic> InitialRepository::getContacts(int page) const {
  return resultOf(contactPage(api_, database_, page));
}
QCoro::Task<Generic> InitialRepository::getDistricts(int page) const {
  return resultOf(districtPage(api_, database_, page));
}
QCoro::Task<Generic> InitialRepository::getHashtags(int page) const {
  return resultOf(hashtagPage(api_, database_, page));
}
QCoro::Task<Generic> InitialRepository::getFolvans(int page) const {
  return resultOf(folvanPage(api_, database_, page));
}
QCoro::Task<Generic> InitialRepository::getUnseen(int page) const {
  return resultOf(unseenPage(api_, database_, page));
}
QCoro::Task<Generic> InitialRepository::getFileNotes(int page) const {
  return resultOf(fileNotePage(api_, database_, page));
}

QCoro::Task<Generic> InitialRepository::getShelves(int page, FolvanMap folvans) const {
  return shelvesResult(api_, database_, page, std::move(folvans));
}

QCoro::Task<Generic> InitialRepository::getProperties(int page, AgentMap agents, ContactMap contacts,
                                                      HashtagMap hashtags, DistrictMap districts) const {
  return propertiesResult(api_, database_, page, std::move(agents), std::move(contacts), std::move(hashtags),
                          std::move(districts));
}

QCoro::Task<std::int64_t> InitialRepository::getInitialCount() const { return countOf(api_, database_); }

Generic InitialRepository::removeUserData() const { return removeAll(database_); }

Generic InitialRepository::finish(std::int64_t startTime) const { return finishAt(database_, startTime); }

QCoro::Task<> InitialRepository::sync() const { return syncOneAtATime(api_, database_, gate_); }

QCoro::Task<Generic> InitialRepository::runFirstDownload(OnProgress onProgress, StopRequested stopRequested,
                                                        PageStorer storer) const {
  return firstDownload(api_, database_, gate_, std::move(onProgress), std::move(stopRequested), std::move(storer));
}

}  // namespace repository
