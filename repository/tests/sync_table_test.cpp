// Changes reach a member's device and are never skipped or undone: the program of the agent with
// all rights against one world, the manager changing what she sees over REST as the manager's
// program would. Only a finished delta moves her last-update time, taken from the server's clock,
// and a record is never replaced by an older version of itself.

#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

#include "local_database/api/file_db_api.h"
#include "local_database/api/file_note_db_api.h"
#include "local_database/entities/entities.h"
#include "repository/initial_repository.h"
#include "repository_test_bed.h"

using namespace repotest;

namespace {

const std::string kSyncManagersFile = "5e0000000000000000001001";  // code 1001, public, seen by nobody yet
const std::string kSyncAgentNonesFile = "5e0000000000000000001002";
constexpr int kSyncTenMinutesMs = 10 * 60 * 1000;

class SyncTable;

struct SyncCase {
  const char* name;
  // The world's clock behind the machine's: the computer's clock that far ahead.
  int clockBehindMs;
  // The agent's program has finished its first download when the case starts.
  bool downloaded;
  void (SyncTable::*run)();
};

void PrintTo(const SyncCase& c, std::ostream* out) { *out << c.name; }

class SyncTable : public RepositoryWorld, public ::testing::WithParamInterface<SyncCase> {
 protected:
  SyncTable()
      : RepositoryWorld(GetParam().clockBehindMs ? QJsonObject{{"clockOffsetMs", -GetParam().clockBehindMs}}
                                                 : QJsonObject{}) {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(RepositoryWorld::SetUp());
    ASSERT_NO_FATAL_FAILURE(initApp());
    ASSERT_NO_FATAL_FAILURE(signIn(QStringLiteral("agent-all-rights")));
    if (GetParam().downloaded) ASSERT_TRUE(await(app->initialRepository().runFirstDownload()).succeeded());
  }

  QByteArray bearer(const QString& role) const {
    return world.login(role)[QStringLiteral("access_token")].toString().toUtf8();
  }

  // A colleague's request; the answer's data.
  Json rest(const QByteArray& method, const QString& path, const Json& body, const QString& role = QStringLiteral("manager")) const {
    const auto reply = world.call(method, path, QByteArray::fromStdString(body.dump()), bearer(role));
    EXPECT_EQ(reply.status, 200) << method.toStdString() << ' ' << path.toStdString() << ": " << reply.body.toStdString();
    const Json answer = Json::parse(reply.body.toStdString(), nullptr, false);
    return answer.is_object() && answer.contains("data") ? answer.at("data") : Json();
  }

  // The manager changes a file's whole price, as the editor sends it.
  void setPrice(const std::string& fileId, std::int64_t price) const {
    rest("PUT", QString::fromStdString("v1/property/edit/" + fileId),
         {{"trade_ref", 1}, {"type", 50}, {"price", {{"price_2", price}}}});
  }

  std::optional<localdb::File> file(const std::string& id) const {
    return localdb::FileDbApi(app->folvanDatabase()).findByServerId(id);
  }
  std::int64_t priceOf(const std::string& id) const {
    const auto f = file(id);
    return f ? f->price2.value_or(-1) : -2;
  }
  bool priceIs(const std::string& id, std::int64_t price) const { return priceOf(id) == price; }

 public:
  // A delta on its way (built before the change) while the colleague's price change arrives
  // live: the delta's older copy of the file does not replace the newer one.
  void newerNoticeThenOlderDelta() {
    setPrice(kSyncManagersFile, 111);
    ASSERT_TRUE(waitFor([&] { return priceIs(kSyncManagersFile, 111); })) << "the first change's notice";
    fault({{"path", "initial/sync"}, {"method", "GET"}, {"holdAnswer", true}, {"times", 1}});
    QCoro::Task<> syncing = app->initialRepository().sync();
    ASSERT_TRUE(waitFor([&] { return world.heldRequests() == 1; })) << "the delta, built and held";
    setPrice(kSyncManagersFile, 222);
    ASSERT_TRUE(waitFor([&] { return priceIs(kSyncManagersFile, 222); })) << "the second change's notice";
    world.post(QStringLiteral("faults/release"));
    await(std::move(syncing));
    EXPECT_EQ(priceOf(kSyncManagersFile), 222) << "the older delta wrote over the newer change";
    await(app->initialRepository().sync());
    EXPECT_EQ(priceOf(kSyncManagersFile), 222);
  }

  // Another member's "seen" reaches her by no notice; a later notice about something else does
  // not make the next delta skip it.
  void changeWithoutNoticeThenUnrelatedNotice() {
    const auto notSeenBy = [&](const std::string& member) {
      const auto f = file(kSyncManagersFile);
      return f && f->notSeen && std::count(f->notSeen->begin(), f->notSeen->end(), member) > 0;
    };
    ASSERT_TRUE(notSeenBy(kAgentNone)) << "the first download says she has not seen it";
    rest("POST", QStringLiteral("v1/property/seen"), {{"property_code", 1001}}, QStringLiteral("agent-no-rights"));
    setPrice(kSyncAgentNonesFile, 333);
    ASSERT_TRUE(waitFor([&] { return priceIs(kSyncAgentNonesFile, 333); })) << "the unrelated notice";
    await(app->initialRepository().sync());
    EXPECT_FALSE(notSeenBy(kAgentNone)) << "the seen report never arrived";
  }

  // The manager makes her file private: the agent, neither manager level nor its agent, loses it,
  // live and when her program was closed meanwhile.
  void fileMadePrivateLive() {
    ASSERT_TRUE(file(kSyncManagersFile));
    rest("PUT", QString::fromStdString("v1/property/edit/" + kSyncManagersFile),
         {{"trade_ref", 1}, {"type", 50}, {"status", {{"is_private", true}}}});
    EXPECT_TRUE(waitFor([&] { return !file(kSyncManagersFile); })) << "still on her device";
  }
  void fileMadePrivateWhileClosed() {
    ASSERT_TRUE(file(kSyncManagersFile));
    app.reset();
    rest("PUT", QString::fromStdString("v1/property/edit/" + kSyncManagersFile),
         {{"trade_ref", 1}, {"type", 50}, {"status", {{"is_private", true}}}});
    makeApp();
    ASSERT_NO_FATAL_FAILURE(initApp());
    EXPECT_TRUE(waitFor([&] { return !file(kSyncManagersFile); })) << "still on her device after a restart";
  }

  // The computer's clock runs ten minutes ahead of the server's; a file note added while the
  // first download is on its way, after its kind's pages, arrives with the delta that ends it.
  // Her live notices wait, so that only the delta can bring it.
  void fastClockDuringFirstDownload() {
    world.post(QStringLiteral("sockets/*/hold"));
    // The file notes' page, the last of the download, is built before the note and held.
    fault({{"path", "initial/property_activity"}, {"method", "GET"}, {"holdAnswer", true}, {"times", 1}});
    QCoro::Task<repository::Generic> downloading = app->initialRepository().runFirstDownload();
    ASSERT_TRUE(waitFor([&] { return world.heldRequests() == 1; })) << "the download, half way";
    const Json note = rest("POST", QStringLiteral("v1/propertyNote"),
                           {{"property_id", kSyncManagersFile}, {"type", 1}, {"message", "یادداشت در میانه دریافت"}});
    ASSERT_TRUE(note.contains("_id"));
    world.post(QStringLiteral("faults/release"));
    ASSERT_TRUE(await(std::move(downloading)).succeeded());
    EXPECT_TRUE(localdb::FileNoteDbApi(app->folvanDatabase()).findByServerId(note.at("_id").get<std::string>()))
        << "the note added during the download never arrived";
  }
};

TEST_P(SyncTable, TheChangeArrivesAndStays) { (this->*GetParam().run)(); }

const SyncCase kSyncCases[] = {
    {"aNewerNoticeThenAnOlderDelta", 0, true, &SyncTable::newerNoticeThenOlderDelta},
    {"aChangeWithNoNoticeThenAnUnrelatedNotice", 0, true, &SyncTable::changeWithoutNoticeThenUnrelatedNotice},
    {"aFileMadePrivateLeavesTheStoreLive", 0, true, &SyncTable::fileMadePrivateLive},
    {"aFileMadePrivateLeavesTheStoreWhileClosed", 0, true, &SyncTable::fileMadePrivateWhileClosed},
    {"aFastClockDuringTheFirstDownload", kSyncTenMinutesMs, false, &SyncTable::fastClockDuringFirstDownload},
};

INSTANTIATE_TEST_SUITE_P(Sync, SyncTable, ::testing::ValuesIn(kSyncCases),
                         [](const ::testing::TestParamInfo<SyncCase>& info) { return std::string(info.param.name); });

}  // namespace
