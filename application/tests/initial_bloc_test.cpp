// The first-download state holder and its worker against the server double and a real store:
// the screen's statuses and their timing, the store closed while the worker holds its own, what
// the double is asked in which order, a failed page with its retry, the program closing
// mid-download, and the worker's messages.

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QTest>

#include <algorithm>
#include <set>

#include "api/initial_api.h"
#include "broadcast/folvan_broadcast.h"
#include "broadcast/socket_connection.h"
#include "app/common/util/statics.h"
#include "app/initial/first_download_worker.h"
#include "app/initial/initial_bloc.h"
#include "local_database/dao/user_dao.h"
#include "local_database/entities/contact.h"
#include "local_database/entities/district.h"
#include "local_database/entities/file.h"
#include "local_database/entities/folvan.h"
#include "local_database/entities/hashtag.h"
#include "local_database/entities/shelves.h"
#include "local_database/entities/user.h"
#include "local_database/folvan_database.h"
#include "objectstore/store.h"
#include "repository/initial_repository.h"
#include "platform/deployment.h"
#include "repository_test_bed.h"
#include "testsupport/temp_dir.h"

using app::InitialBloc;
using app::InitialStatus;
using namespace repotest;

namespace {

// The district, hashtag and contact ids go into a posted property and are looked for again in the
// stored file; the shelf and the two folvan ids are looked for without being posted.
const std::string kDistrictVanak = "5e000000000000000000a401";
const std::string kHashtagUrgent = "5e000000000000000000a501";
const std::string kContactAli = "5e000000000000000000a301";
const std::string kShelfSale = "5e0000000000000000004001";
const std::string kFolvanFlats = "5e0000000000000000003001";
const std::string kFolvanVillas = "5e0000000000000000003002";

// Reads through the interface's own store, so it can be called only while that store is open, here
// after the end status.
template <class T>
std::vector<T> all(localdb::FolvanDatabase& db) {
  return db.obxStore().box<T>().getAll();
}

// A missing key gives an empty string. A string comes back without its JSON quotes and other
// values as their JSON text, so a page logged as "2" or as the number 2 reads the same in the
// expected lists.
std::string queryValue(const Json& entry, const char* key) {
  const Json& query = entry.at("query");
  if (!query.contains(key)) return {};
  const Json& value = query.at(key);
  return value.is_string() ? value.get<std::string>() : value.dump();
}

// "count", "agent 1", ..., "sync <ms>": the first-download requests in the order sent.
std::vector<std::string> initialRequests(const std::vector<Json>& log) {
  std::vector<std::string> out;
  for (const Json& entry : log) {
    std::string path = entry.at("path").get<std::string>();
    // Requests outside the first-download routes are skipped. "initial/" is 8 characters long, so
    // "v1/initial/agent" with page 1 becomes "agent 1".
    const auto at = path.find("initial/");
    if (at == std::string::npos) continue;
    path = path.substr(at + 8);
    if (path == "count") {
      out.push_back(path);
    } else if (path == "sync") {
      out.push_back(path + " " + queryValue(entry, "timestamp"));
    } else {
      out.push_back(path + " " + queryValue(entry, "page"));
    }
  }
  return out;
}

// What the screen went through: each state with the moment it came and whether the
// interface's store was open then.
struct Seen {
  InitialStatus status;
  std::optional<double> progress;
  std::optional<QString> error;
  bool storeOpen;
  qint64 atMs;
};

// Starts each test as a signed-in account that has downloaded nothing, and records every state the
// bloc publishes. The bloc is a local of the test body, so it is gone before the members its
// subscriber writes to.
class FirstDownloadScreen : public SignedInRepository {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SignedInRepository::SetUp());
    // The join's own synchronisation marked the account downloaded: undo it, as before a
    // first download.
    await(app->initialRepository().sync());
    db().getDao<localdb::UserDao>().clearSyncData();
    db().setCurrentUser();
    // Drops what the sign-in and the sync above asked for, so that the log starts with the test's
    // own requests.
    clearRequests();
    // Emptied so that a value found here after the download shows that the settings were read
    // again.
    app::Statics::currentSettings.reset();
    clock.start();
  }

  localdb::FolvanDatabase& db() const { return app->folvanDatabase(); }
  // Dereferences the stored user, so it needs a signed-in account; the tests ask once the store is
  // open again.
  bool syncData() const { return db().getDao<localdb::UserDao>().user()->syncData; }

  app::BlocPtr<InitialBloc> startBloc() {
    auto bloc = app::makeBloc<InitialBloc>(*app);
    // Subscribed before the opening event is added, so the states which that event brings are all
    // recorded. Whether the store is open is read at the moment of the state, since it can change
    // before the test looks.
    bloc->subscribe(&watcher, [this](const app::InitialState& s) {
      seen.push_back({s.status, s.progress, s.error, db().isOpen(), clock.elapsed()});
    });
    bloc->add(app::InitialOpened{});
    return bloc;
  }

  // Looks at the latest state alone, so a status that is quickly followed by another can be
  // missed. The tests wait here for end and failed, where the bloc rests.
  bool reached(InitialStatus status, int ms = 60000) {
    return waitFor([&] { return !seen.empty() && seen.back().status == status; }, ms);
  }

  // Gives null if the status never came. The pointer goes into `seen`, so a state added later may
  // leave it dangling; use it at once.
  const Seen* first(InitialStatus status) const {
    for (const Seen& s : seen)
      if (s.status == status) return &s;
    return nullptr;
  }

  // Folds neighbouring repeats into one: openDoor, loading, loading, finishRain gives openDoor,
  // loading, finishRain. Progress reports therefore do not lengthen the list, while a return to an
  // earlier status still shows.
  std::vector<InitialStatus> statuses() const {
    std::vector<InitialStatus> out;
    for (const Seen& s : seen)
      if (out.empty() || out.back() != s.status) out.push_back(s.status);
    return out;
  }

  QObject watcher;
  // Started once in SetUp and not restarted, so differences between two moments have meaning
  // rather than the moments themselves.
  QElapsedTimer clock;
  std::vector<Seen> seen;
};

}  // namespace

TEST_F(FirstDownloadScreen, DownloadsEverythingWithTheStoreClosedThenShowsTheStart) {
  // One file that names everything it can.
  const std::string bearer = db().currentUser()->accessToken.value_or("");
  const Json file{{"trade_ref", 1},
                  {"type", 50},
                  {"district", {kDistrictVanak}},
                  {"hashtag", {kHashtagUrgent}},
                  {"agent_ref", kAgentAll},
                  {"customer_ref", {{"id", kContactAli}}}};
  // Posted straight to the double, past the app's repositories, so the row checked at the end has
  // to come from the server.
  ASSERT_EQ(world.call("POST", "v1/property", QByteArray::fromStdString(file.dump()), QByteArray::fromStdString(bearer))
                .status,
            200);
  // The server's time, by its own clock, before and after the download.
  const auto serverTime = [&] {
    // Both bounds come from the server's clock, so a difference from this machine's clock cannot
    // upset the comparison. The call is itself an initial/count request, hence the log is cleared
    // after the first reading.
    const auto reply = world.call("GET", QStringLiteral("v1/initial/count"), {}, QByteArray::fromStdString(bearer));
    return static_cast<qint64>(reply.json()[QStringLiteral("timestamp")].toDouble());
  };
  const qint64 before = serverTime();
  clearRequests();

  auto bloc = startBloc();
  ASSERT_TRUE(reached(InitialStatus::end)) << "status " << static_cast<int>(seen.back().status);

  EXPECT_EQ(statuses(), (std::vector<InitialStatus>{InitialStatus::openDoor, InitialStatus::loading,
                                                    InitialStatus::finishRain, InitialStatus::end}));
  // The door opens for 2,200 ms; the after-rain picture shows 2,500 ms before the button.
  EXPECT_GE(first(InitialStatus::loading)->atMs - first(InitialStatus::openDoor)->atMs, InitialBloc::kOpenDoorMs - 5);
  // The 5 ms are slack for timer and rounding differences: with a picture time of 2,500 ms, 2,495
  // ms still passes.
  EXPECT_GE(first(InitialStatus::end)->atMs - first(InitialStatus::finishRain)->atMs, InitialBloc::kFinishRainMs - 5);

  // The interface's store is closed while the worker reports, until the finish message.
  std::vector<double> progress;
  for (const Seen& s : seen) {
    // Loading states without a progress value are left out; the store is expected to be closed for
    // those that carry a report.
    if (s.status == InitialStatus::loading && s.progress) {
      EXPECT_FALSE(s.storeOpen);
      progress.push_back(*s.progress);
    }
  }
  EXPECT_TRUE(first(InitialStatus::finishRain)->storeOpen);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.front(), 0.0);
  EXPECT_DOUBLE_EQ(progress.back(), 100.0);
  // Equal neighbours are allowed, so a step that adds nothing may repeat the value, but progress
  // must not go back.
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_EQ(bloc->worker(), nullptr);

  const auto sent = initialRequests(requests());
  ASSERT_FALSE(sent.empty());
  // The last request is split off because its timestamp differs from run to run. The rest must
  // match exactly, in order, with one page of each kind; the check above keeps `end() - 1` valid.
  EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.end() - 1),
            (std::vector<std::string>{"count", "agent 1", "note 1", "task 1", "contact 1", "district 1", "hashtag 1",
                                      "folvan 1", "shelf 1", "property 1", "property_seen 1",
                                      "property_activity 1"}));
  // Searching backwards from position 0 can match only at the start, so this asks whether the text
  // begins with "sync ". Those five characters are then cut off to leave the milliseconds.
  ASSERT_EQ(sent.back().rfind("sync ", 0), 0u) << sent.back();
  const qint64 since = std::stoll(sent.back().substr(5));
  // The sync must ask from a server moment that lies within the download, so 0 or a time taken
  // before it fails. The second reading adds a count request to the log, but `sent` was taken
  // earlier.
  EXPECT_GT(since, before);
  EXPECT_LT(since, serverTime());

  // Reopened, with the account downloaded and the settings read again.
  ASSERT_TRUE(db().isOpen());
  EXPECT_TRUE(syncData());
  EXPECT_TRUE(app::Statics::currentSettings.has_value());

  const auto shelves = all<localdb::Shelves>(db());
  const auto sale = std::find_if(shelves.begin(), shelves.end(), [](const localdb::Shelves& s) { return s.serverId == kShelfSale; });
  ASSERT_NE(sale, shelves.end());
  std::set<std::string> binders;
  // A set, as the order of the linked folvans does not matter. One without a server id would add
  // an empty string and fail the comparison.
  for (const localdb::Folvan& folvan : sale->folvans) binders.insert(folvan.serverId.value_or(""));
  EXPECT_EQ(binders, (std::set<std::string>{kFolvanFlats, kFolvanVillas}));

  const auto files = all<localdb::File>(db());
  // The posted property is recognised by having both a district and a hashtag. Both lists are
  // optional, so each is tested for presence before it is looked into.
  const auto named = std::find_if(files.begin(), files.end(), [](const localdb::File& f) {
    return f.districts && !f.districts->empty() && f.hashtags && !f.hashtags->empty();
  });
  ASSERT_NE(named, files.end());
  // The target of a relation may be null, so it is asserted before its id is read; the same holds
  // for the customer below.
  ASSERT_TRUE(named->agent.target());
  EXPECT_EQ(named->agent.target()->serverId, kAgentAll);
  ASSERT_TRUE(named->customer.target());
  EXPECT_EQ(named->customer.target()->serverId, kContactAli);
  EXPECT_EQ(*named->districts, std::vector<std::string>{kDistrictVanak});
  EXPECT_EQ(named->hashtags, std::vector<std::string>{kHashtagUrgent});
}

TEST_F(FirstDownloadScreen, AFailedPageStopsThereReopensTheStoreAndARetryCompletes) {
  // A full first page of contacts asks for a second, which the double refuses once.
  const std::string bearer = db().currentUser()->accessToken.value_or("");
  // Fetched before the prepared answer is set, because this request goes to the same route and
  // would use that answer up. The one real contact is then repeated 500 times to fill the page.
  const Json contact =
      toJson(world.call("GET", "v1/initial/contact?page=1", {}, QByteArray::fromStdString(bearer)).json())
          .at("data")
          .at(0);
  answerOnce("GET", "initial/contact", Json(std::vector<Json>(500, contact)));
  world.post(QStringLiteral("initial/page-faults"),
             QJsonObject{{QStringLiteral("kind"), QStringLiteral("contact")},
                         {QStringLiteral("page"), 2},
                         {QStringLiteral("status"), 503},
                         {QStringLiteral("message"), QStringLiteral("سرور در دسترس نیست")},
                         {QStringLiteral("times"), 1}});
  clearRequests();

  auto bloc = startBloc();
  ASSERT_TRUE(reached(InitialStatus::failed));
  // A reference into `seen`, used before the event loop runs again, since another state could move
  // the vector's contents.
  const Seen& failed = seen.back();
  // The expected text is the constant of InitialApi, not the message posted with the 503.
  EXPECT_EQ(failed.error, QString::fromUtf8(api::InitialApi::kPageError));
  EXPECT_TRUE(failed.storeOpen) << "the store is back before the failure shows";
  // The list ends at the refused page: no district page and no sync follow, which is why the
  // account stays not downloaded.
  EXPECT_EQ(initialRequests(requests()),
            (std::vector<std::string>{"count", "agent 1", "note 1", "task 1", "contact 1", "contact 2"}));
  EXPECT_FALSE(syncData());
  EXPECT_EQ(bloc->worker(), nullptr);
  // Stays failed: nothing else arrives.
  QTest::qWait(300);
  EXPECT_EQ(seen.back().status, InitialStatus::failed);

  clearRequests();
  bloc->add(app::InitialRetry{});
  ASSERT_TRUE(reached(InitialStatus::end));
  EXPECT_TRUE(syncData());
  const auto sent = initialRequests(requests());
  ASSERT_FALSE(sent.empty());
  // The retry begins again at the count instead of going on from contact page 2.
  EXPECT_EQ(sent.front(), "count");
  EXPECT_EQ(sent.back().rfind("sync ", 0), 0u);
  // The retry cleared the failure and started from no progress.
  const auto retried = std::find_if(seen.begin(), seen.end(), [](const Seen& s) { return s.status == InitialStatus::loading && !s.storeOpen; });
  ASSERT_NE(retried, seen.end());
  EXPECT_FALSE(std::prev(seen.end())->error.has_value());
}

TEST_F(FirstDownloadScreen, GoingAwayMidDownloadStopsAfterThePageAndLeavesTheAccountNotDownloaded) {
  // Six pages of files, each answered slowly.
  world.post(QStringLiteral("files"), QJsonObject{{QStringLiteral("count"), 2600}});
  // Pages 2 to 6 at 400 ms each take at least two seconds, so the download is still running when
  // the test closes the bloc on seeing page 2 asked for.
  fault({{"path", "initial/property"}, {"method", "GET"}, {"delay", 400}});

  // A synchronisation before the download (the live channel's, at sign-in) marked the account
  // downloaded; the download it did not complete must not count.
  await(app->initialRepository().sync());
  ASSERT_TRUE(syncData());
  // A live channel that joins again (after a missed ping on a slow machine) asks for a sync of
  // its own; without it every sync below would come from the download.
  if (auto* live = app->folvanBroadcast().connection()) live->disconnect();
  // Also drops the sync asked for by hand above, which would otherwise be counted in the last
  // check.
  clearRequests();
  auto bloc = startBloc();
  ASSERT_TRUE(waitFor(
      [&] {
        const auto sent = initialRequests(requests());
        return std::find(sent.begin(), sent.end(), "property 2") != sent.end();
      },
      60000));
  bloc.reset();  // waits for the worker

  ASSERT_TRUE(db().isOpen()) << "the store is open again once the worker is gone";
  EXPECT_FALSE(syncData());
  // Longer than the 400 ms a page takes, so a download that went on would show further requests by
  // now.
  QTest::qWait(1000);
  const auto sent = initialRequests(requests());
  // The space after "property" keeps property_seen and property_activity out of the count.
  const auto pages = std::count_if(sent.begin(), sent.end(), [](const std::string& s) { return s.rfind("property ", 0) == 0; });
  EXPECT_LE(pages, 3) << "at most the page under way and the one asked as it ended";
  EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](const std::string& s) { return s.rfind("sync", 0) == 0; }), 0);
}

TEST_F(FirstDownloadScreen, AStopCutsOffThePageUnderWayAndAsksForNoOther) {
  // The delay of 60 seconds is far above the 20 seconds allowed for the worker to finish below, so
  // finishing in time means that the answer was not waited for.
  fault({{"path", "initial/note"}, {"method", "GET"}, {"delay", 60000}});
  // No bloc runs here, so the test itself closes the interface's store before the worker opens the
  // same directory, and reopens it once the worker has finished.
  db().openCloseStore(false);
  std::vector<std::string> types;
  app::FirstDownloadWorker worker(db().dataDirectory(), world.endpoint());
  // The worker reports from its own thread and `watcher` lives in the test's, so Qt queues the
  // messages and the lambda runs in the test's thread. `types` therefore needs no lock.
  QObject::connect(&worker, &app::FirstDownloadWorker::message, &watcher,
                   [&](const QString& m) { types.push_back(Json::parse(m.toStdString()).at("type").get<std::string>()); });
  worker.start();
  ASSERT_TRUE(waitFor([&] { return !requests(QStringLiteral("initial/note")).empty(); }, 30000));

  worker.requestStop();
  ASSERT_TRUE(waitFor([&] { return worker.isFinished(); }, 20000)) << "the slow page was waited for";
  // Delivers messages still queued when the worker finished; without it a late one would escape
  // the check on `types`.
  QCoreApplication::processEvents();
  db().openCloseStore(true);
  EXPECT_EQ(initialRequests(requests()), (std::vector<std::string>{"count", "agent 1", "note 1"}));
  // Two reports fit the two requests that were answered, count and agent 1; the note page that was
  // cut off gives none.
  EXPECT_EQ(types, (std::vector<std::string>{"progress", "progress"})) << "nothing after the stop";
  EXPECT_FALSE(syncData());
}

TEST_F(FirstDownloadScreen, TheWorkerReportsInOrderAndFailsWhenTheStoreIsNotItsAlone) {
  struct Case {
    const char* name;
    bool closeStore;
    bool nothingToDownload;
    std::vector<std::string> types;
  };
  // In the second case the interface keeps its store open, so the worker cannot have it alone and
  // its single message is the error, with no progress before it.
  const std::vector<Case> cases = {
      {"nothing to download: count, then finish", true, true, {"progress", "finish"}},
      {"the interface's store still open", false, false, {"error"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearRequests();
    // With this count the worker asks for no page: count and sync are its two requests, and the
    // account still ends up marked as downloaded.
    if (c.nothingToDownload) answerOnce("GET", "initial/count", {{"count", -2}});
    if (c.closeStore) db().openCloseStore(false);
    std::vector<Json> messages;
    app::FirstDownloadWorker worker(db().dataDirectory(), world.endpoint());
    QObject::connect(&worker, &app::FirstDownloadWorker::message, &watcher,
                     [&](const QString& m) { messages.push_back(Json::parse(m.toStdString())); });
    worker.start();
    ASSERT_TRUE(waitFor([&] { return worker.isFinished(); }, 30000));
    QCoreApplication::processEvents();
    db().openCloseStore(true);

    std::vector<std::string> types;
    for (const Json& m : messages) types.push_back(m.at("type").get<std::string>());
    EXPECT_EQ(types, c.types);
    ASSERT_FALSE(messages.empty());
    // This can hold only because Json keeps keys in the order they were read; a type that sorts
    // them would put "error" and "progress" before "type".
    EXPECT_EQ(messages.front().begin().key(), "type") << "the type comes first";
    if (c.types.back() == "error") {
      EXPECT_FALSE(messages.back().at("error").get<std::string>().empty());
    }
    if (c.nothingToDownload) {
      // Compared as text, so the order of the keys and the form 0.0 instead of 0 are both fixed.
      EXPECT_EQ(messages.front().dump(), R"({"type":"progress","progress":0.0})");
      const auto sent = initialRequests(requests());
      ASSERT_EQ(sent.size(), 2u);
      EXPECT_EQ(sent[1].rfind("sync ", 0), 0u);
      EXPECT_TRUE(syncData());
    }
  }
}

TEST(InitialMessages, OnlyWellFormedMessagesChangeTheState) {
  // Declared first and so destroyed last, after the bloc and the root repository that use the
  // directory.
  testsupport::TempDir dir;
  platform::Deployment deployment;
  deployment.dataDir = dir.path();
  repository::ApplicationRepository root({}, deployment);
  // No opening event is added, so no download starts and the status must stay opened while
  // messages are handed in directly.
  auto bloc = app::makeBloc<InitialBloc>(root);
  struct Case {
    const char* message;
    std::optional<double> progress;
  };
  // One bloc takes all the rows, so their order matters: a refused message must leave the 103.2
  // set by the second row. That value is kept above 100, a number written as a string is refused,
  // and the whole number 0 is accepted.
  const std::vector<Case> cases = {
      {R"({"type":"progress","progress":37.5})", 37.5},
      {R"({"type":"progress","progress":103.2})", 103.2},
      {R"({"type":"progress","progress":"12"})", 103.2},
      {R"({"type":"progress"})", 103.2},
      {R"({"type":"unknown","progress":1})", 103.2},
      {R"({"progress":2})", 103.2},
      {R"([1,2])", 103.2},
      {"not json", 103.2},
      {R"({"type":"progress","progress":0})", 0.0},
  };
  for (const Case& c : cases) {
    bloc->onMessage(QString::fromUtf8(c.message));
    EXPECT_EQ(bloc->state().progress, c.progress) << c.message;
    EXPECT_EQ(bloc->state().status, InitialStatus::opened) << c.message;
  }
}
