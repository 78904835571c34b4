// The first full download and the synchronisation against the server double and a real store:
// the order of the requests, the progress, what is kept after a failure, malformed pages, the
// deltas with the server's demands, one synchronisation at a time, and the download on a worker
// thread while the main store is closed.

#include <QDateTime>
#include <QJsonArray>
#include <QPromise>
#include <QThread>

#include <QCoroFuture>

#include <algorithm>
#include <cmath>

#include "api/folvan_api.h"
#include "api/initial_api.h"
#include "local_database/api/file_db_api.h"
#include "local_database/dao/user_dao.h"
#include "local_database/entities/contact.h"
#include "local_database/entities/district.h"
#include "local_database/entities/file.h"
#include "local_database/entities/file_note.h"
#include "local_database/entities/folvan.h"
#include "local_database/entities/hashtag.h"
#include "local_database/entities/note.h"
#include "local_database/entities/shelves.h"
#include "local_database/entities/task.h"
#include "local_database/entities/user.h"
#include "local_database/folvan_database.h"
#include "objectstore/store.h"
#include "repository/application_repository.h"
#include "repository/initial_repository.h"
#include "repository_test_bed.h"

using repository::Generic;
using repository::InitialRepository;
using namespace repotest;

namespace {

// Seeded records of the small fixture's agency.
const std::string kDistrictVanak = "5e000000000000000000a401";
const std::string kDistrictJordan = "5e000000000000000000a402";
const std::string kHashtagUrgent = "5e000000000000000000a501";
const std::string kContactAli = "5e000000000000000000a301";
const std::string kShelfSale = "5e0000000000000000004001";
const std::string kFolvanFlats = "5e0000000000000000003001";
const std::string kFolvanVillas = "5e0000000000000000003002";

// Copies the whole box out of the store. The result is a snapshot, so a test has to call this
// again to see later writes.
template <class T>
std::vector<T> all(localdb::FolvanDatabase& db) {
  return db.obxStore().box<T>().getAll();
}

// Scans the box and copies out the first record with this server id, or gives nullopt. A second
// record under the same id would go unnoticed, which is why tests about duplicates compare box
// sizes instead.
template <class T>
std::optional<T> byServerId(localdb::FolvanDatabase& db, const std::string& serverId) {
  for (T& record : all<T>(db)) {
    if (record.serverId == serverId) return record;
  }
  return std::nullopt;
}

// Gives a query value as text whatever its JSON type: a string comes back without quotes, a number
// through dump(), so "17" and 17 both read as 17. An absent key gives an empty string, the same as
// a key sent with no value.
std::string queryValue(const Json& entry, const char* key) {
  const Json& query = entry.at("query");
  if (!query.contains(key)) return {};
  const Json& value = query.at(key);
  return value.is_string() ? value.get<std::string>() : value.dump();
}

// "agent 1", "count", "sync 1700000000000": the first-download requests in the order sent.
std::vector<std::string> initialRequests(const std::vector<Json>& log) {
  std::vector<std::string> out;
  for (const Json& entry : log) {
    std::string path = entry.at("path").get<std::string>();
    // Requests outside the first download are skipped. The prefix has 8 characters: in a path such
    // as "v1/initial/agent" it is found at 3, and substr(11) leaves "agent".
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

// Gives each test a signed-in app whose account is not yet marked as downloaded and whose request
// log starts empty. Tests act through `repo()`, look at the outcome through `db()`, and ask the
// server double directly through `serverGet()` for what they should expect.
class FirstDownload : public SignedInRepository {
 protected:
  void SetUp() override {
    // A fatal failure in the base set-up returns from that function alone; the wrapper makes this
    // one stop too, before it uses an app that may not be there.
    ASSERT_NO_FATAL_FAILURE(SignedInRepository::SetUp());
    // The join started a synchronisation of its own; one asked for now ends after it.
    await(repo().sync());
    // That synchronisation marked the account downloaded; these tests start before a download.
    db().getDao<localdb::UserDao>().clearSyncData();
    // Cleared last, so that requests and calls made while signing in and synchronising do not mix
    // with those a test compares.
    clearRequests();
    calls.clear();
  }

  // Asks the app anew on every call. Synchronisations started through different calls still wait
  // for one another, as TheRootRepositorysRepositoriesShareOneGate checks.
  InitialRepository repo() const { return app->initialRepository(); }
  localdb::FolvanDatabase& db() const { return app->folvanDatabase(); }

  std::string bearer() const { return db().currentUser()->accessToken.value_or(std::string()); }
  // Goes to the double directly with the account's stored token, past the repository under test. A
  // status other than 200 is reported but does not end the test. Tests that compare the request
  // log make these calls before clearing it, or after copying the log.
  Json serverGet(const QString& path) const {
    const auto reply = world.call("GET", "v1/" + path, {}, QByteArray::fromStdString(bearer()));
    EXPECT_EQ(reply.status, 200) << path.toStdString();
    return toJson(reply.json());
  }
  // Changes the server's data directly. ASSERT leaves only this function on a failure, so a caller
  // that must not go on wraps the call in ASSERT_NO_FATAL_FAILURE.
  void serverCall(const QByteArray& method, const QString& path, const Json& body = Json::object()) const {
    const auto reply =
        world.call(method, "v1/" + path, QByteArray::fromStdString(body.dump()), QByteArray::fromStdString(bearer()));
    ASSERT_EQ(reply.status, 200) << path.toStdString() << " " << reply.body.toStdString();
  }

  // The files the agency's first download holds, counted over its pages.
  std::int64_t serverFileCount() const {
    // Adds up pages until one holds fewer than 500 records. With 1,203 files the pages give 500,
    // 500 and 203, and the third ends the loop; with exactly 1,000, an empty third page does.
    std::int64_t count = 0;
    for (int page = 1;; ++page) {
      const std::size_t n =
          serverGet(QStringLiteral("initial/property?page=%1").arg(page)).at("data").size();
      count += static_cast<std::int64_t>(n);
      if (n < 500) return count;
    }
  }

  // Reads the account afresh on each call, so a test sees flags and times written since. It
  // dereferences the result and so needs a stored account, which the signed-in fixture provides.
  localdb::User account() const { return *db().getDao<localdb::UserDao>().user(); }
  // Agents share the user box with the account, so the box size would count too much. A user
  // linked to a parent counts as an agent; one whose parent id is 0 does not.
  std::size_t agentCount() const {
    const auto users = all<localdb::User>(db());
    return std::count_if(users.begin(), users.end(), [](const localdb::User& u) { return u.parent.targetId() != 0; });
  }
  // Saves a file without a server id, so no downloaded page can contain it. The returned copy
  // carries the local id that `hasFile()` looks up.
  localdb::File storeDraft() const {
    localdb::File draft;
    draft.tradeType = 1;
    draft.propertyType = 50;
    draft.description = "پیش نویس";
    return localdb::FileDbApi(db()).saveDraft(draft);
  }
  bool hasFile(std::int64_t id) const { return db().obxStore().box<localdb::File>().get(id).has_value(); }
};

}  // namespace

// Compares one complete download from three sides: the requests sent, the progress reported and
// the records stored. The expected numbers are read from the double first, so they follow its
// seeded data.
TEST_F(FirstDownload, FillsTheStoreKindByKindThenFinishesAndSynchronises) {
  // 1,200 more files make three pages of files, and one file names everything it can.
  world.post(QStringLiteral("files"), QJsonObject{{QStringLiteral("count"), 1200}});
  // Created before the total is read, so that the count includes it. It links to a seeded
  // district, hashtag, agent and contact, which lets the checks below see whether those links
  // arrive in the store.
  ASSERT_NO_FATAL_FAILURE(serverCall("POST", QStringLiteral("property"),
                                     {{"trade_ref", 1},
                                      {"type", 50},
                                      {"district", {kDistrictVanak}},
                                      {"hashtag", {kHashtagUrgent}},
                                      {"agent_ref", kAgentAll},
                                      {"customer_ref", {{"id", kContactAli}}}}));
  const localdb::File draft = storeDraft();
  const Json counted = serverGet(QStringLiteral("initial/count"));
  const std::int64_t total = counted.at("data").at("count").get<std::int64_t>();
  // The server's time before the download: its own clock, which need not agree with this one.
  const std::int64_t before = counted.at("timestamp").get<std::int64_t>();
  const std::int64_t files = serverFileCount();
  // The questions put to the double above use the same "initial/" paths as the download, so they
  // have to leave the log before it starts.
  clearRequests();

  std::vector<double> progress;
  const Generic result = await(repo().runFirstDownload([&](double percent) { progress.push_back(percent); }));
  ASSERT_TRUE(result.succeeded()) << result.error.value_or("");
  ASSERT_TRUE(result.dataAs<std::int64_t>());
  EXPECT_EQ(*result.dataAs<std::int64_t>(), total);

  const auto sent = initialRequests(requests());
  // The last request is the closing synchronisation. It is compared separately because its
  // timestamp differs from run to run, while the requests before it have a fixed order.
  const std::vector<std::string> pages(sent.begin(), sent.end() - 1);
  EXPECT_EQ(pages, (std::vector<std::string>{"count", "agent 1", "note 1", "task 1", "contact 1", "district 1",
                                             "hashtag 1", "folvan 1", "shelf 1", "property 1", "property 2",
                                             "property 3", "property_seen 1", "property_activity 1"}));
  // The synchronisation follows the finish and asks from the download's start by the server's
  // clock (the time of its count's answer).
  ASSERT_EQ(sent.back().rfind("sync ", 0), 0u) << sent.back();
  // "sync " takes up 5 characters, so "sync 1700000000000" gives 1700000000000. The value must lie
  // strictly between two times read from the double, one before the download and one after it,
  // which ties it to the server's clock.
  const std::int64_t since = std::stoll(sent.back().substr(5));
  EXPECT_GT(since, before);
  EXPECT_LT(since, serverGet(QStringLiteral("initial/count")).at("timestamp").get<std::int64_t>());

  // One report per page, each the share of the total so far; the file pages add 500, 500, rest.
  ASSERT_EQ(progress.size(), pages.size() - 1);
  // `pages` has 14 entries, of which "count" reports nothing, which leaves 13 reports. Here the
  // records of all pages add up to the total exactly, so the last report is 100.
  EXPECT_DOUBLE_EQ(progress.back(), 100.0);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  const double step = 100.0 / static_cast<double>(total);
  // Reports 0 to 7 belong to the kinds from agent to shelf, so 8, 9 and 10 are the three file
  // pages. If the total were 2,000, a step would be 0.05 and a full page would add 25 points.
  EXPECT_NEAR(progress[8] - progress[7], 500 * step, 1e-9);
  EXPECT_NEAR(progress[9] - progress[8], 500 * step, 1e-9);
  // The third page holds what two full ones leave over: with 1,203 files it adds 203 steps. This
  // needs more than 1,000 files and fewer than 1,500, or the list of pages above would differ as
  // well.
  EXPECT_NEAR(progress[10] - progress[9], static_cast<double>(files - 1000) * step, 1e-9);

  EXPECT_TRUE(account().syncData);
  EXPECT_TRUE(hasFile(draft.id)) << "a local draft survives the download";

  std::vector<localdb::File> stored = all<localdb::File>(db());
  // One more than the server holds, because the local draft lies in the same box.
  EXPECT_EQ(static_cast<std::int64_t>(stored.size()), files + 1);
  // The file posted above is recognised by its district list, so the checks that follow hold as
  // long as it is the first stored file that has one.
  const auto named = std::find_if(stored.begin(), stored.end(), [](const localdb::File& f) {
    return f.districts && !f.districts->empty();
  });
  ASSERT_NE(named, stored.end());
  ASSERT_TRUE(named->agent.target());
  EXPECT_EQ(named->agent.target()->serverId, kAgentAll);
  ASSERT_TRUE(named->customer.target());
  EXPECT_EQ(named->customer.target()->serverId, kContactAli);
  EXPECT_EQ(*named->districts, std::vector<std::string>{kDistrictVanak});
  // The titles are kept as text beside the ids. A search within the text is enough here, so the
  // check does not depend on how the names are joined.
  EXPECT_NE(named->districtNames.value_or("").find("ونک"), std::string::npos);
  EXPECT_EQ(named->hashtags, std::vector<std::string>{kHashtagUrgent});
  EXPECT_NE(named->hashtagNames.value_or("").find("فوری"), std::string::npos);

  const auto shelf = byServerId<localdb::Shelves>(db(), kShelfSale);
  ASSERT_TRUE(shelf);
  std::vector<std::string> binders;
  // Collected and sorted because the order in which the shelf returns its linked records is not
  // part of what is checked.
  for (const localdb::Folvan& folvan : shelf->folvans) binders.push_back(folvan.serverId.value_or(""));
  std::sort(binders.begin(), binders.end());
  EXPECT_EQ(binders, (std::vector<std::string>{kFolvanFlats, kFolvanVillas}));
  EXPECT_FALSE(all<localdb::Note>(db()).empty());
  EXPECT_FALSE(all<localdb::Task>(db()).empty());
  EXPECT_FALSE(all<localdb::FileNote>(db()).empty());
}

TEST_F(FirstDownload, AFailedPageEndsItAndKeepsTheKindsBefore) {
  fault({{"path", "initial/task"}, {"status", 500}});
  const Generic result = await(repo().runFirstDownload());
  EXPECT_FALSE(result.succeeded());
  EXPECT_EQ(result.error, std::string(api::InitialApi::kPageError));

  // "task 1" appears once and last: the failed page is not asked for again, no later kind is
  // requested, and the closing synchronisation is not sent either.
  EXPECT_EQ(initialRequests(requests()), (std::vector<std::string>{"count", "agent 1", "note 1", "task 1"}));
  // Agents and notes stay stored although the account is not marked as downloaded. Pages are
  // therefore kept as they arrive, with no rollback over the whole download, and the flag alone
  // tells a finished download from a broken one.
  EXPECT_FALSE(account().syncData);
  EXPECT_GT(agentCount(), 0u);
  EXPECT_FALSE(all<localdb::Note>(db()).empty());
  EXPECT_TRUE(all<localdb::Task>(db()).empty());
  EXPECT_TRUE(calls.empty());
}

// Runs three downloads on one store: a complete one, one that fails at its count, and a complete
// one again. The sizes taken after the first serve as the reference for both others.
TEST_F(FirstDownload, WithoutACountNothingIsRemovedAndARepeatStoresNothingTwice) {
  ASSERT_TRUE(await(repo().runFirstDownload()).succeeded());
  const std::size_t agents = agentCount();
  const std::size_t files = all<localdb::File>(db()).size();
  const std::size_t districts = all<localdb::District>(db()).size();
  ASSERT_GT(agents, 0u);
  const localdb::File draft = storeDraft();

  clearRequests();
  // Limited to one use, so that the third download below gets the double's real count.
  fault({{"path", "initial/count"}, {"status", 500}, {"times", 1}});
  const Generic failed = await(repo().runFirstDownload());
  EXPECT_FALSE(failed.succeeded());
  EXPECT_TRUE(failed.error && !failed.error->empty());
  // The count is asked for before old records are removed. When it fails, the store must still
  // hold everything the earlier download brought, as the sizes below confirm.
  EXPECT_EQ(initialRequests(requests()), std::vector<std::string>{"count"});
  EXPECT_EQ(agentCount(), agents);
  // The draft was saved after `files` was taken, hence the one extra here and again after the
  // repeat.
  EXPECT_EQ(all<localdb::File>(db()).size(), files + 1);
  EXPECT_TRUE(hasFile(draft.id));

  // Downloaded again, the old records go first: nothing is there twice, the draft stays.
  ASSERT_TRUE(await(repo().runFirstDownload()).succeeded());
  EXPECT_EQ(agentCount(), agents);
  EXPECT_EQ(all<localdb::File>(db()).size(), files + 1);
  EXPECT_EQ(all<localdb::District>(db()).size(), districts);
  EXPECT_TRUE(hasFile(draft.id));
}

TEST_F(FirstDownload, NothingToDownloadOnlyFinishesAndSynchronises) {
  ASSERT_FALSE(account().syncData);
  // A negative total skips every page, which leaves the count and the synchronisation as the two
  // requests sent. A total of 0 is treated differently: ATotalOfZeroReportsNoProgress still sees
  // pages reported.
  answerOnce("GET", "initial/count", {{"count", -2}});
  const localdb::File draft = storeDraft();
  const Generic result = await(repo().runFirstDownload());
  EXPECT_TRUE(result.succeeded());
  const auto sent = initialRequests(requests());
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], "count");
  EXPECT_EQ(sent[1].rfind("sync ", 0), 0u);
  // Skipping the pages still counts as a finished download, so the account is marked although no
  // records were fetched.
  EXPECT_TRUE(account().syncData);
  EXPECT_TRUE(hasFile(draft.id));
}

TEST_F(FirstDownload, AKindEndsOnAShortPageCountedFromItsRecords) {
  // A full page naming one district 500 times: a map of one, yet another page follows.
  const Json district = serverGet(QStringLiteral("initial/district?page=1")).at("data").at(0);
  // Building the JSON from a vector gives an array of 500 elements. Were the next page decided by
  // the size of the resulting map, which is 1, the kind would end here; the 500 records received
  // make it ask for page 2.
  answerOnce("GET", "initial/district", Json(std::vector<Json>(500, district)));
  clearRequests();
  std::vector<double> progress;
  const Generic result = await(repo().runFirstDownload([&](double percent) { progress.push_back(percent); }));
  ASSERT_TRUE(result.succeeded()) << result.error.value_or("");
  const auto sent = initialRequests(requests());
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "district 1"), 1);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "district 2"), 1);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "district 3"), 0);
  // Position 6 follows from the order: count, agent, note, task, contact, then district 1 at 5.
  // Page 2 comes from the double itself and is short, so the hashtags come next.
  EXPECT_EQ(sent[6], "district 2");
  EXPECT_EQ(sent[7], "hashtag 1");
  // The repeated records count for the progress as they came.
  EXPECT_GT(progress.back(), 100.0);
}

// With a total of 0 a page's share would be a division by zero. Pages are still fetched and
// reported, each with 0.
TEST_F(FirstDownload, ATotalOfZeroReportsNoProgress) {
  answerOnce("GET", "initial/count", {{"count", 0}});
  std::vector<double> progress;
  ASSERT_TRUE(await(repo().runFirstDownload([&](double percent) { progress.push_back(percent); })).succeeded());
  ASSERT_FALSE(progress.empty());
  EXPECT_TRUE(std::all_of(progress.begin(), progress.end(), [](double p) { return p == 0.0; }));
}

// Fetches single pages without the surrounding download and checks the payload type of each.
// `dataAs` gives null for another type, so the pointer checks cover the type before the content is
// read.
TEST_F(FirstDownload, PagesAnswerTheirMapsCountsAndTimestamp) {
  const InitialRepository initial = repo();
  const Generic agents = await(initial.getAgent(1));
  ASSERT_TRUE(agents.succeeded());
  const auto* agentIds = agents.dataAs<InitialRepository::AgentMap>();
  ASSERT_TRUE(agentIds);
  EXPECT_TRUE(agentIds->count(kAgentAll));

  const Generic districts = await(initial.getDistricts(1));
  ASSERT_TRUE(districts.succeeded());
  const auto* districtMap = districts.dataAs<InitialRepository::DistrictMap>();
  ASSERT_TRUE(districtMap);
  EXPECT_EQ(districtMap->records.at(kDistrictJordan).title, "جردن");

  const Generic notes = await(initial.getFileNotes(1));
  ASSERT_TRUE(notes.succeeded());
  ASSERT_TRUE(notes.dataAs<std::int64_t>());
  // File notes answer with a number of records instead of a map, and they pass on the time of the
  // answer, which the malformed cases below show to be required.
  EXPECT_GT(*notes.dataAs<std::int64_t>(), 0);
  EXPECT_TRUE(notes.timestamp.has_value());

  // An empty page ends its kind with a count of 0.
  const Generic empty = await(initial.getNotes(2));
  // Having no records is a success and not an error; the count of 0 is below a full page and so
  // ends the kind.
  ASSERT_TRUE(empty.succeeded());
  EXPECT_EQ(*empty.dataAs<std::int64_t>(), 0);
}

TEST_F(FirstDownload, MalformedPagesFailAndStoreNothingOfThePage) {
  // One row per malformed answer. `body` is what the double sends, either a JSON value or a string
  // holding raw text, `fetch` asks for the page, and `stored` counts the box which that page would
  // fill.
  struct Case {
    const char* name;
    const char* path;
    Json body;
    std::function<QCoro::Task<Generic>(const InitialRepository&)> fetch;
    std::function<std::size_t()> stored;
  };
  // Wraps the data in an otherwise valid answer, so that the data alone is at fault. A braced list
  // such as {contact, 7} becomes a JSON array here, because its elements are not pairs of a key
  // and a value.
  const auto envelope = [](Json data) { return Json{{"statusCode", 200}, {"data", std::move(data)}, {"timestamp", 7}}; };
  // Real records from the double, placed in front of the bad element in the mixed pages. They
  // would be accepted alone, so an unchanged box shows that a page is checked as a whole before
  // anything is written.
  const Json contact = serverGet(QStringLiteral("initial/contact?page=1")).at("data").at(0);
  const Json agent = serverGet(QStringLiteral("initial/agent?page=1")).at("data").at(0);
  const std::vector<Case> cases = {
      {"a map where the list belongs", "initial/contact", envelope(Json::object()),
       [](const InitialRepository& r) { return r.getContacts(1); },
       [this] { return all<localdb::Contact>(db()).size(); }},
      {"a page holding a non-record", "initial/contact", envelope({contact, 7}),
       [](const InitialRepository& r) { return r.getContacts(1); },
       [this] { return all<localdb::Contact>(db()).size(); }},
      {"agents without their list",
       "initial/agent",
       {{"statusCode", 200}, {"timestamp", 7}},
       [](const InitialRepository& r) { return r.getAgent(1); },
       [this] { return agentCount(); }},
      {"an agent page holding text", "initial/agent", envelope({agent, "x"}),
       [](const InitialRepository& r) { return r.getAgent(1); }, [this] { return agentCount(); }},
      {"file notes without a timestamp",
       "initial/property_activity",
       {{"statusCode", 200}, {"data", Json::array()}},
       [](const InitialRepository& r) { return r.getFileNotes(1); },
       [this] { return all<localdb::FileNote>(db()).size(); }},
      {"file notes with a real-number timestamp",
       "initial/property_activity",
       {{"statusCode", 200}, {"data", Json::array()}, {"timestamp", 1.5}},
       [](const InitialRepository& r) { return r.getFileNotes(1); },
       [this] { return all<localdb::FileNote>(db()).size(); }},
      // Sent as text: a file whose agent is a list 300,000 deep, refused where it arrives.
      {"a file nested past the bound", "initial/property",
       R"({"statusCode":200,"data":[{"_id":"5e00000000000000000019fc","type":50,"trade_ref":1,"agent_ref":)" +
           std::string(300000, '[') + std::string(300000, ']') + "}]}",
       [](const InitialRepository& r) { return r.getProperties(1, {}, {}, {}, {}); },
       [this] { return all<localdb::File>(db()).size(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Counted anew for each row, because the rows look at different boxes and some of these may
    // already hold records.
    const std::size_t before = c.stored();
    fault({{"path", c.path}, {"method", "GET"}, {"status", 200}, {"times", 1}, {"body", c.body}});
    // The temporary from `repo()` lives until the end of this statement, so the reference given to
    // `fetch` stays valid while the task is awaited.
    const Generic result = await(c.fetch(repo()));
    EXPECT_FALSE(result.succeeded());
    EXPECT_TRUE(result.error && !result.error->empty());
    EXPECT_EQ(c.stored(), before);
  }
}

namespace {

// The synchronisation with a facade whose callbacks are only recorded, over the signed-in store.
class Synchronisation : public FirstDownload {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(FirstDownload::SetUp());
    // Builds a callback that appends its name to `seen`, so the vector keeps the order of the
    // calls as well as their number. The callbacks belong to a facade separate from the app's, and
    // the app's own calls do not appear there.
    const auto record = [this](const char* name) { return [this, name] { seen.emplace_back(name); }; };
    facade = std::make_unique<api::FolvanApi>(record("addAccount"), record("logout"), record("refreshUi"),
                                              record("reset"), api::Connection::OnTokens{}, [] { return false; },
                                              api::FolvanApi::OnUpdateUser{}, world.endpoint());
  }
  // Pairs the recording facade with the app's store. Tests that overlap synchronisations hand one
  // gate to every call; those that pass none await each run before starting the next.
  InitialRepository recorded(std::shared_ptr<repository::SyncGate> gate = {}) const {
    return InitialRepository(*facade, db(), std::move(gate));
  }
  // The double's own delta since now, with `change` applied to its data.
  Json deltaWith(const std::function<void(Json&)>& change) const {
    // Asking from the present moment keeps older changes out of the delta. The envelope and its
    // timestamp stay as the double sent them, and tests later compare the stored time with that
    // timestamp.
    Json delta = serverGet(QStringLiteral("initial/sync?timestamp=%1").arg(QDateTime::currentMSecsSinceEpoch()));
    change(delta.at("data"));
    return delta;
  }

  std::unique_ptr<api::FolvanApi> facade;
  std::vector<std::string> seen;
};

}  // namespace

TEST_F(Synchronisation, AsksFromTheFinishTimeAndAppliesTheDeltaOnce) {
  // Fills the district box first, so that the removal in the delta has a record to act on. Without
  // it the check for its absence would pass even if the delta were ignored.
  ASSERT_TRUE(await(recorded().getDistricts(1)).succeeded());
  ASSERT_TRUE(byServerId<localdb::District>(db(), kDistrictJordan));
  const std::int64_t finished = QDateTime::currentMSecsSinceEpoch() - 1000;
  // Marks the download as finished with a time one second in the past. The synchronisation has to
  // send this stored value, so a request built from the current clock would show a different
  // number.
  ASSERT_TRUE(recorded().finish(finished).succeeded());
  EXPECT_EQ(account().updatedDate, finished);
  // Given by the double rather than made over REST: the live channel would apply it first.
  const Json delta = deltaWith([](Json& data) { data["district"].push_back({{"_id", kDistrictJordan}, {"die", true}}); });
  fault({{"path", "initial/sync"}, {"method", "GET"}, {"status", 200}, {"times", 1}, {"body", delta}});
  clearRequests();

  await(recorded().sync());
  EXPECT_EQ(initialRequests(requests()), std::vector<std::string>{"sync " + std::to_string(finished)});
  EXPECT_FALSE(byServerId<localdb::District>(db(), kDistrictJordan)) << "the removal was applied";
  EXPECT_TRUE(byServerId<localdb::District>(db(), kDistrictVanak));
  // A single refresh means that the delta was applied in one go, after which the UI was told once.
  EXPECT_EQ(seen, std::vector<std::string>{"refreshUi"});
  EXPECT_EQ(account().updatedDate, delta.at("timestamp").get<std::int64_t>()) << "the answer's time is the next start";
}

// An answer's time far ahead of the server's clock would become the point the next delta starts
// from and hide every change until then: the delta is stored, its time is not.
TEST_F(Synchronisation, ATimeFarAheadOfTheServersClockIsNotTheNextStart) {
  const std::int64_t finished = QDateTime::currentMSecsSinceEpoch() - 1000;
  // Sets a known starting point. The refused time must leave exactly this value in place.
  ASSERT_TRUE(recorded().finish(finished).succeeded());
  const std::string added = "5e000000000000000000a4fe";
  Json delta = deltaWith([&](Json& data) {
    data["district"].push_back({{"_id", added}, {"title", "تازه"}, {"user_ref", kManager}});
  });
  // Far ahead yet a time (past the end of the date range the envelope itself is refused).
  delta["timestamp"] = 8000000000000000;
  fault({{"path", "initial/sync"}, {"method", "GET"}, {"status", 200}, {"times", 1}, {"body", delta}});
  await(recorded().sync());
  EXPECT_TRUE(byServerId<localdb::District>(db(), added));
  EXPECT_EQ(account().updatedDate, finished);

  // The next one asks again from the kept time, so nothing changed meanwhile is missed.
  clearRequests();
  // The prepared answer was good for one use, so this request reaches the double itself. Its real
  // time is accepted and replaces `finished`.
  await(recorded().sync());
  EXPECT_EQ(initialRequests(requests()), std::vector<std::string>{"sync " + std::to_string(finished)});
  EXPECT_GT(account().updatedDate, finished) << "a plausible time moves it on";
}

// What a hostile delta can hold: a record nested past the bound refuses the whole answer where it
// arrives (nothing stored, the time kept); records under ids no request could carry are left out
// and the rest stored.
TEST_F(Synchronisation, HostileDeltasStoreNothingUnsafe) {
  const std::int64_t finished = QDateTime::currentMSecsSinceEpoch() - 1000;
  ASSERT_TRUE(recorded().finish(finished).succeeded());
  const std::string kept = "5e000000000000000000a4fd";
  // "DEEP" is a marker that is replaced in the dumped text below. The test therefore never has to
  // build or write out a JSON value 300,000 levels deep itself.
  const Json file{{"_id", "5e00000000000000000019fd"},
                  {"type", 50},
                  {"trade_ref", 1},
                  {"user_ref", kManager},
                  {"agent_ref", "DEEP"}};
  std::string deep = deltaWith([&](Json& data) {
                       data["district"].push_back({{"_id", kept}, {"title", "ماند"}, {"user_ref", kManager}});
                       data["properties"].push_back(file);
                     }).dump();
  // The marker with its two quotes is 6 characters long, so the nested list takes the place of the
  // whole string and the text stays well-formed JSON.
  deep.replace(deep.find("\"DEEP\""), 6, std::string(300000, '[') + std::string(300000, ']'));
  fault({{"path", "initial/sync"}, {"method", "GET"}, {"status", 200}, {"times", 1}, {"body", deep}});
  await(recorded().sync());
  // This district is valid and came in the same answer as the nested file. Its absence shows that
  // the answer is refused as a whole and not record by record.
  EXPECT_FALSE(byServerId<localdb::District>(db(), kept));
  EXPECT_FALSE(byServerId<localdb::File>(db(), file.at("_id").get<std::string>()));
  EXPECT_EQ(account().updatedDate, finished);
  EXPECT_TRUE(seen.empty());

  // The second answer mixes one good district with records whose ids contain a slash or are empty,
  // spread over six kinds. The good one reuses the id refused above, which shows that the earlier
  // answer left nothing behind to block it.
  const Json delta = deltaWith([&](Json& data) {
    data["district"].push_back({{"_id", "../../x"}, {"title", "بد"}, {"user_ref", kManager}});
    data["district"].push_back({{"_id", kept}, {"title", "ماند"}, {"user_ref", kManager}});
    data["hashtag"].push_back({{"_id", "a/b"}, {"title", "بد"}});
    data["contact"].push_back({{"_id", ""}, {"name_family", "بد"}, {"type", {18}}});
    data["shelf"].push_back({{"_id", "../s"}, {"name", "بد"}});
    data["note"].push_back({{"_id", "../n"}, {"title", "بد"}, {"user_ref", kManager}});
    // An agent's id sits inside its nested "agent_ref" record and not at the top level, so this
    // row checks that the id is examined there as well.
    data["agent"].push_back({{"agent_ref", {{"_id", "../a"}, {"mobile", "09129999999"}}},
                             {"access", 0},
                             {"type", 0},
                             {"status", {{"type", 1}}}});
  });
  fault({{"path", "initial/sync"}, {"method", "GET"}, {"status", 200}, {"times", 1}, {"body", delta}});
  // Sizes are taken before the run, since these boxes may already hold records. Equal sizes
  // afterwards mean that the bad records were left out and nothing else was added or removed.
  const std::size_t hashtags = all<localdb::Hashtag>(db()).size();
  const std::size_t contacts = all<localdb::Contact>(db()).size();
  const std::size_t shelves = all<localdb::Shelves>(db()).size();
  const std::size_t notes = all<localdb::Note>(db()).size();
  const std::size_t agents = agentCount();
  await(recorded().sync());
  EXPECT_TRUE(byServerId<localdb::District>(db(), kept));
  EXPECT_FALSE(byServerId<localdb::District>(db(), "../../x"));
  EXPECT_EQ(all<localdb::Hashtag>(db()).size(), hashtags);
  EXPECT_EQ(all<localdb::Contact>(db()).size(), contacts);
  EXPECT_EQ(all<localdb::Shelves>(db()).size(), shelves);
  EXPECT_EQ(all<localdb::Note>(db()).size(), notes);
  EXPECT_EQ(agentCount(), agents);
  EXPECT_EQ(account().updatedDate, delta.at("timestamp").get<std::int64_t>()) << "the rest of the delta went through";
}

TEST_F(Synchronisation, TheServersDemandsComeBeforeTheDelta) {
  const std::string added = "5e000000000000000000a4ff";
  // The account as the double returns it at login, so the delta carries a complete record and
  // differs in "login_popup" alone.
  const Json accountRecord = toJson(world.login(QStringLiteral("manager")).value(QStringLiteral("account")));
  // `calls` lists the expected callbacks in order, and `stored` tells whether the delta's district
  // arrives. A pop-up lets the delta go through; a reset ends the run before it, so neither the
  // district nor a refresh follows. With both, the sign-in comes first.
  struct Case {
    const char* name;
    bool popup;
    bool reset;
    std::vector<std::string> calls;
    bool stored;
  };
  const std::vector<Case> cases = {
      {"a sign-in pop-up alone", true, false, {"addAccount", "refreshUi"}, true},
      {"a reset alone", false, true, {"reset"}, false},
      {"both", true, true, {"addAccount", "reset"}, false},
      {"neither", false, false, {"refreshUi"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seen.clear();
    const Json delta = deltaWith([&](Json& data) {
      data["district"].push_back({{"_id", added}, {"title", "تازه"}, {"user_ref", kManager}});
      if (c.popup) {
        data["account"] = accountRecord;
        data["account"]["login_popup"] = true;
      }
      if (c.reset) data["reset"] = true;
    });
    fault({{"path", "initial/sync"}, {"method", "GET"}, {"status", 200}, {"times", 1}, {"body", delta}});
    await(recorded().sync());
    EXPECT_EQ(seen, c.calls);
    EXPECT_EQ(byServerId<localdb::District>(db(), added).has_value(), c.stored);
    // Takes the district out again so that the next row starts without it. The first row stores it
    // and the second expects it to be absent, which would fail on the leftover.
    if (auto stored = byServerId<localdb::District>(db(), added)) {
      db().obxStore().box<localdb::District>().remove(stored->id);
    }
  }
}

TEST_F(Synchronisation, RunsOneAtATimeAndOnceMoreWhenAskedMeanwhile) {
  // The delay holds the first answer back for 300 ms, which leaves time for the other two calls to
  // arrive while it is under way.
  fault({{"path", "initial/sync"}, {"method", "GET"}, {"delay", 300}});
  const auto gate = InitialRepository::newSyncGate();
  // A QCoro task starts running when it is called, so the first is already waiting for its answer
  // when the next two ask. Each repository here is a temporary that is gone after its line; the
  // shared gate is what connects the three.
  auto first = recorded(gate).sync();
  auto second = recorded(gate).sync();
  auto third = recorded(gate).sync();
  // Awaited in reverse order: a caller that asked while a run was under way must be completed
  // without anyone awaiting the first task beforehand.
  await(std::move(third));
  await(std::move(second));
  await(std::move(first));

  const auto log = requests(QStringLiteral("initial/sync"));
  ASSERT_EQ(log.size(), 2u) << "the two asked meanwhile share one more run";
  // If the first request comes in at 1,000 ms, its answer leaves at 1,300 at the earliest, so a
  // second one logged before 1,300 would mean that the two overlapped.
  EXPECT_GE(log[1].at("time").get<std::int64_t>() - log[0].at("time").get<std::int64_t>(), 300)
      << "the second began after the first was answered";
  EXPECT_EQ(seen, (std::vector<std::string>{"refreshUi", "refreshUi"}));
}

// Repeats the check with repositories obtained from the app in two separate calls. No gate is
// passed here, so the spacing of the requests shows that the app supplies a common one.
TEST_F(Synchronisation, TheRootRepositorysRepositoriesShareOneGate) {
  fault({{"path", "initial/sync"}, {"method", "GET"}, {"delay", 300}});
  auto first = app->initialRepository().sync();
  auto second = app->initialRepository().sync();
  await(std::move(second));
  await(std::move(first));
  const auto log = requests(QStringLiteral("initial/sync"));
  ASSERT_EQ(log.size(), 2u);
  EXPECT_GE(log[1].at("time").get<std::int64_t>() - log[0].at("time").get<std::int64_t>(), 300);
}

// Uses the plain fixture with no account. There is no stored time to start from, so the request
// carries 0, and the UI must not be told to refresh since nothing was stored.
TEST_F(RepositoryWorld, SynchronisationWithNobodySignedInAsksFromZeroAndStoresNothing) {
  ASSERT_NO_FATAL_FAILURE(initApp());
  std::vector<std::string> seen;
  api::FolvanApi facade({}, [&] { seen.emplace_back("logout"); }, [&] { seen.emplace_back("refreshUi"); }, {}, {},
                        [] { return false; }, {}, world.endpoint());
  await(InitialRepository(facade, app->folvanDatabase()).sync());
  const auto log = requests(QStringLiteral("initial/sync"));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(queryValue(log[0], "timestamp"), "0");
  // Only the missing refresh is checked. A logout may be recorded too, and the test makes no
  // statement about it.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "refreshUi"), 0);
}

// A record of a page under an id no request could carry is left out; the page and the rest of
// it are stored, and the page still counts whole for the paging.
TEST_F(FirstDownload, APageLeavesOutRecordsUnderUnusableIds) {
  Json page = serverGet(QStringLiteral("initial/district?page=1"));
  const std::size_t served = page.at("data").size();
  ASSERT_GT(served, 0u);
  // The page now holds `served` + 1 records in an otherwise unchanged envelope. The box must end
  // up with `served`, so the extra record is dropped without failing the page, unlike a
  // non-record, which fails it.
  page["data"].push_back({{"_id", "../../x"}, {"title", "بد"}});
  fault({{"path", "initial/district"}, {"method", "GET"}, {"status", 200}, {"times", 1}, {"body", page}});
  const Generic result = await(repo().getDistricts(1));
  ASSERT_TRUE(result.succeeded());
  EXPECT_EQ(all<localdb::District>(db()).size(), served);
  EXPECT_FALSE(byServerId<localdb::District>(db(), "../../x"));
}

TEST_F(FirstDownload, RunsOnAWorkerThreadWhileTheMainStoreIsClosed) {
  // Counted first, because `serverGet()` takes its token through `db()`, whose store is closed on
  // the next line.
  const std::int64_t files = serverFileCount();
  // The worker opens a database of its own on the same directory. The main store stays closed for
  // that time and is opened again after the worker has finished.
  db().openCloseStore(false);

  const QString dataDir = dir.path();
  const QUrl endpoint = world.endpoint();
  Generic result;
  std::vector<double> progress;
  std::unique_ptr<QThread> worker(QThread::create([&] {
    // The worker's own database and facade; its callbacks do nothing, its channel never joins.
    localdb::FolvanDatabase database(dataDir);
    database.init(false);
    api::FolvanApi facade({}, {}, {}, {}, {}, [] { return false; }, {}, endpoint);
    // Blocks the worker thread until the download is complete, so the database and the facade,
    // both local to this function, outlive the task that uses them.
    result = QCoro::waitFor(
        InitialRepository(facade, database).runFirstDownload([&](double p) { progress.push_back(p); }));
  }));
  worker->start();
  // The worker writes `result` and `progress` without a lock, so this thread reads them only after
  // the worker is known to have finished.
  ASSERT_TRUE(waitFor([&] { return worker->isFinished(); }, 60000));
  ASSERT_TRUE(result.succeeded()) << result.error.value_or("");
  EXPECT_DOUBLE_EQ(progress.back(), 100.0);

  db().openCloseStore(true);
  // Read through the reopened main store, so the files and the download mark written by the worker
  // must have reached the shared directory. No draft was saved here, hence no extra file.
  EXPECT_EQ(static_cast<std::int64_t>(all<localdb::File>(db()).size()), files);
  EXPECT_TRUE(account().syncData);
  EXPECT_TRUE(db().currentUser().has_value());
}

TEST_F(FirstDownload, AStopAskedForEndsItAfterThePageUnderWay) {
  int pages = 0;
  // The counter reaches 1 after the agents, which lets the download go on, and 2 after the notes,
  // which ends it before "task 1" is sent. The stop is thus looked at between pages and does not
  // interrupt one.
  const Generic result = await(repo().runFirstDownload([&](double) { ++pages; }, [&] { return pages >= 2; }));
  EXPECT_FALSE(result.succeeded());
  EXPECT_EQ(result.error, std::string(InitialRepository::kStoppedError));
  EXPECT_EQ(initialRequests(requests()), (std::vector<std::string>{"count", "agent 1", "note 1"}));
  EXPECT_FALSE(account().syncData);
  EXPECT_FALSE(all<localdb::Note>(db()).empty()) << "the page under way was stored";
}

TEST_F(FirstDownload, PagesStoredOnAnotherThreadFillTheStoreAlike) {
  world.post(QStringLiteral("files"), QJsonObject{{QStringLiteral("count"), 1200}});
  const std::int64_t files = serverFileCount();
  const Qt::HANDLE caller = QThread::currentThreadId();
  // Ends at 13: eleven kinds are fetched, ten of them with one page and the files with three.
  int stored = 0;
  bool elsewhere = true;
  // Each page on a thread of its own, awaited while the caller's event loop runs on.
  const InitialRepository::PageStorer storer = [&](std::function<void()> store) -> QCoro::Task<> {
    // Awaited through a future: QThread::finished is a private signal, which the coroutine
    // wrapper hands on as a null reference, and it could end before the wait was connected.
    auto done = std::make_shared<QPromise<void>>();
    QFuture<void> finished = done->future();
    done->start();
    // The promise is captured by value, so the thread shares its ownership. The rest is captured
    // by reference, which holds because this coroutine does not go past `wait()` before the thread
    // has ended.
    std::unique_ptr<QThread> lane(QThread::create([&, done] {
      // Combined with &&, so one page stored on the caller's thread is enough to make the final
      // check fail. Pages are awaited one after another, so no two threads write the flag at the
      // same time.
      elsewhere = elsewhere && QThread::currentThreadId() != caller;
      store();
      done->finish();
    }));
    lane->start();
    co_await finished;
    // The future completes inside the thread's function, a moment before the thread itself ends.
    // Destroying a QThread that is still running is a fatal error in Qt, so the thread has to be
    // waited for before `lane` goes out of scope.
    lane->wait();
    ++stored;
  };
  const Generic result = await(repo().runFirstDownload({}, {}, storer));
  ASSERT_TRUE(result.succeeded()) << result.error.value_or("");
  EXPECT_TRUE(elsewhere);
  // Every page went through it: one a kind, and three of files.
  EXPECT_EQ(stored, 13);
  // The same outcome as with pages stored on the calling thread: every file once, and no extra one
  // since no draft was saved.
  EXPECT_EQ(static_cast<std::int64_t>(all<localdb::File>(db()).size()), files);
  EXPECT_TRUE(byServerId<localdb::District>(db(), kDistrictVanak));
  EXPECT_FALSE(all<localdb::FileNote>(db()).empty());
  EXPECT_TRUE(account().syncData);
}
