// The live channel against the server double: joining the signed-in user's room, online state,
// refused joins and token renewal, rejoining after a change of user, data events to the sink.

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "broadcast/event_bus.h"
#include "broadcast/folvan_broadcast.h"
#include "broadcast/socket_connection.h"
#include "local_database/api/account_db_api.h"
#include "local_database/folvan_database.h"
#include "platform/socket_io_client.h"
#include "testsupport/dev_server_world.h"
#include "testsupport/temp_dir.h"

using broadcast::BroadcastEvent;
using broadcast::EventBus;
using broadcast::FolvanBroadcast;
using broadcast::SocketConnection;
using testsupport::DevServerWorld;
using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {

// A value that is not an array goes through toObject(), so null or a scalar comes back as an empty
// object instead of failing.
Json toJson(const QJsonValue& value) {
  const QJsonDocument document = value.isArray() ? QJsonDocument(value.toArray())
                                                 : QJsonDocument(value.toObject());
  return Json::parse(document.toJson(QJsonDocument::Compact).toStdString());
}

// The top level has to be an object: an array or a scalar yields an empty QJsonObject.
QJsonObject toQt(const Json& json) {
  return QJsonDocument::fromJson(QByteArray::fromStdString(json.dump())).object();
}

// Equal whatever the order of keys (Qt's JSON objects sort them).
bool sameJson(const Json& a, const Json& b) {
  // ordered_json compares members in sequence, so both sides are parsed again into the default
  // json type, which sorts its keys. {"a":1,"b":2} then equals {"b":2,"a":1}, while the order
  // inside arrays still counts.
  return nlohmann::json::parse(a.dump()) == nlohmann::json::parse(b.dump());
}

// Runs the Qt event loop while polling, which lets socket events and timers be handled in the
// meantime. Returns false on timeout, so callers wrap it in ASSERT_TRUE.
bool waitFor(const std::function<bool()>& condition, int ms = 5000) {
  return QTest::qWaitFor(condition, ms);
}

// Each test gets its own server double, temporary store, bus and channel. The channel's callbacks
// only append to vectors or raise counters, and a test reads these after waiting for the state it
// expects.
class LiveChannel : public ::testing::Test {
 protected:
  explicit LiveChannel(QJsonObject worldOptions = {})
      : world(QStringLiteral("small"), worldOptions) {}

  void SetUp() override {
    ASSERT_TRUE(world.ok()) << world.error().toStdString();
    qputenv("FOLVAN_SECURE_STORE", "file");
    db = std::make_unique<localdb::FolvanDatabase>(dir.path());
    db->init();
    // Registered before the channel exists so that the first report is caught. The whole history
    // is kept, not just the latest state: comparing with {true} also shows that the channel never
    // went offline in between.
    bus.registerHandler("online_changed", "test",
                        [this](const Json& payload) { online.push_back(payload.get<bool>()); });
    SocketConnection::Options options;
    options.url = world.endpoint();
    // Short delays keep the tests quick, but the waits in the tests are chosen to match them:
    // rejoinDelay is the 100 ms from which the renewal test counts its pauses, and 400 ms covers
    // reconnectionDelayMax twice.
    options.reconnectionDelay = 50ms;
    options.reconnectionDelayMax = 200ms;
    options.rejoinDelay = 100ms;
    live = std::make_unique<FolvanBroadcast>(bus, options);
    live->setNotificationSink([this](std::string text, BroadcastEvent event) {
      received.emplace_back(std::move(text), event);
    });
  }

  void TearDown() override {
    // Members declared after live, such as the counters and refresh, would be destroyed before it
    // although its callbacks use them. Ending the channel here comes before all of that.
    live.reset();
    qunsetenv("FOLVAN_SECURE_STORE");
  }

  // Signs a fixture user in the way sign-in does: the login answer stored through the account facade.
  void signIn(const QString& role) {
    const QJsonObject data = world.login(role, toQt(device));
    // A fatal assertion in a helper leaves only the helper; the test itself goes on with its next
    // line.
    ASSERT_FALSE(data.isEmpty());
    localdb::AccountDbApi(*db).login(Json{{"data", toJson(data)}});
    ASSERT_TRUE(db->currentUser());
  }

  // Without a value for manager the parent's mark stays as it is. With one, the signed-in user
  // must have a parent, as an agent does, and both accounts are saved, so the two marks can be set
  // to differ.
  void setSyncData(bool self, std::optional<bool> manager = std::nullopt) {
    localdb::AccountDbApi accounts(*db);
    auto user = accounts.getCurrentUser(false);
    ASSERT_TRUE(user);
    if (manager) {
      auto owner = user->parent.target();
      ASSERT_TRUE(owner);
      owner->syncData = *manager;
      accounts.saveUser(*owner);
    }
    user->syncData = self;
    accounts.saveUser(*user);
  }

  void start() {
    live->init(
        device, [this] { ++syncs; }, [this] { ++loginPopups; }, [this](broadcast::SignOutReason) { ++logouts; },
        [this]() -> QCoro::Task<bool> {
          // The time is noted before the outcome is known, so failed renewals count too. The
          // values mean something only in a test that started clock; the others look just at the
          // number of entries.
          refreshTimes.push_back(clock.elapsed());
          // A test that sets no refresh gets a failed renewal.
          co_return refresh ? refresh() : false;
        },
        *db);
  }

  // Renews the stored tokens at the server, as the repositories do.
  bool renewTokens() {
    // Reads the user afresh, sends both stored tokens and saves the new pair, where the next join
    // can find it. With no user, no refresh token or a status other than 200 it returns false and
    // leaves the stored tokens alone.
    localdb::AccountDbApi accounts(*db);
    auto user = accounts.getCurrentUser(false);
    if (!user || !user->refreshToken) return false;
    const Json body{{"access_token", user->accessToken.value_or("")},
                    {"refresh_token", *user->refreshToken}};
    const auto reply = world.call("POST", QStringLiteral("v1/auth/refresh"),
                                  QByteArray::fromStdString(body.dump()));
    if (reply.status != 200) return false;
    const Json data = toJson(reply.json())["data"];
    user->accessToken = data["access_token"].get<std::string>();
    user->refreshToken = data["refresh_token"].get<std::string>();
    return accounts.saveUser(*user);
  }

  QJsonArray sockets() const { return world.get(QStringLiteral("sockets")).toArray(); }
  // Asks the server at each call. With no socket or several the result is empty and "joined" reads
  // as false, so a true value also proves there is a single socket, while a false one does not.
  QJsonObject onlySocket() const {
    const QJsonArray list = sockets();
    return list.size() == 1 ? list[0].toObject() : QJsonObject();
  }
  // Valid only after start(), since the pointer is null until init has run.
  SocketConnection& connection() const { return *live->connection(); }

  DevServerWorld world;
  testsupport::TempDir dir;
  std::unique_ptr<localdb::FolvanDatabase> db;
  EventBus bus;
  std::unique_ptr<FolvanBroadcast> live;
  // Sent at sign-in and again by the channel, and compared with what the server recorded for the
  // socket.
  Json device{{"app", "Folvan Linux 7.2.9"}, {"model", "test"}, {"os", "12"},
              {"version", 233}, {"platform", 64}, {"deviceId", "device-1"}};

  std::vector<bool> online;
  std::vector<std::pair<std::string, BroadcastEvent>> received;
  int syncs = 0;
  int loginPopups = 0;
  int logouts = 0;
  std::function<bool()> refresh;
  QElapsedTimer clock;
  std::vector<qint64> refreshTimes;
};

}  // namespace

TEST_F(LiveChannel, SignedInUserJoinsWithTokenAndDeviceAndSyncsOnAcceptedJoin) {
  signIn(QStringLiteral("manager"));
  setSyncData(true);
  EXPECT_FALSE(live->joined()) << "before init";
  start();
  ASSERT_TRUE(waitFor([&] { return live->joined(); }));
  EXPECT_TRUE(live->connected());
  EXPECT_EQ(online, std::vector<bool>{true});

  const QJsonObject socket = onlySocket();
  EXPECT_TRUE(socket[QStringLiteral("joined")].toBool()) << "the server took the stored access token";
  EXPECT_EQ(socket[QStringLiteral("headers")].toObject()[QStringLiteral("version")].toString(), "1");
  EXPECT_TRUE(sameJson(toJson(socket[QStringLiteral("device")]), device));
  EXPECT_EQ(syncs, 1);

  // A second accepted join (the user changed its mind about syncing) runs onSync only with the flag.
  setSyncData(false);
  live->join();
  // No events are processed between join() and this check, so the false comes from join() itself
  // and not from an answer of the server.
  EXPECT_FALSE(live->joined()) << "leaving ends the joined state at once";
  ASSERT_TRUE(waitFor([&] { return live->joined(); }));
  // A sync that must not happen cannot be waited for; the pause gives a wrong one time to show up.
  QTest::qWait(100);
  EXPECT_EQ(syncs, 1);
  EXPECT_EQ(online, std::vector<bool>{true}) << "a rejoin while connected keeps the connection";
}

TEST_F(LiveChannel, AnAgentSynchronisesOnlyItsOwnDownload) {
  // The manager's data in the store is not the agent's: it waits for the agent's own download.
  signIn(QStringLiteral("agent-all-rights"));
  // The two halves mirror each other: own mark off and manager's on gives no sync, own mark on and
  // manager's off gives one.
  setSyncData(false, true);
  start();
  ASSERT_TRUE(waitFor([&] { return live->joined(); }));
  QTest::qWait(100);
  EXPECT_EQ(syncs, 0) << "the manager's mark does not count";

  setSyncData(true, false);
  live->join();
  ASSERT_TRUE(waitFor([&] { return live->joined() && onlySocket()[QStringLiteral("joined")].toBool(); }));
  ASSERT_TRUE(waitFor([&] { return syncs == 1; }));
}

TEST_F(LiveChannel, WithoutSignedInUserConnectsButNeverJoins) {
  start();
  ASSERT_TRUE(waitFor([&] { return live->connected(); }));
  ASSERT_TRUE(waitFor([&] { return online == std::vector<bool>{true}; }));
  QTest::qWait(300);
  EXPECT_FALSE(live->joined());
  EXPECT_FALSE(onlySocket()[QStringLiteral("joined")].toBool());
  // A refused join would have asked for a renewal and left an entry here.
  EXPECT_EQ(refreshTimes.size(), 0u) << "no join, so no refusal";
}

TEST_F(LiveChannel, RefusedJoinRenewsTheTokenAndRejoins) {
  signIn(QStringLiteral("manager"));
  // The tokens expire after sign-in and before start(), so the first join presents a stored token
  // the server no longer accepts.
  ASSERT_FALSE(world.post(QStringLiteral("expire-tokens")).isNull());
  refresh = [this] { return renewTokens(); };
  start();
  ASSERT_TRUE(waitFor([&] { return live->joined(); }));
  EXPECT_EQ(refreshTimes.size(), 1u);
  EXPECT_TRUE(onlySocket()[QStringLiteral("joined")].toBool());
}

TEST_F(LiveChannel, RefusedJoinStaysNotJoinedWhenRenewalFails) {
  signIn(QStringLiteral("manager"));
  ASSERT_FALSE(world.post(QStringLiteral("expire-tokens")).isNull());
  refresh = [] { return false; };
  start();
  ASSERT_TRUE(waitFor([&] { return refreshTimes.size() == 1; }));
  // Five times rejoinDelay, so a rejoin would have been refused and counted by now.
  QTest::qWait(500);
  EXPECT_EQ(refreshTimes.size(), 1u) << "no new join after a failed renewal";
  EXPECT_TRUE(live->connected());
  EXPECT_FALSE(live->joined());
  EXPECT_EQ(online, std::vector<bool>{true});
}

TEST_F(LiveChannel, RenewalThatFixesNothingStopsAfterThreeSpacedCycles) {
  signIn(QStringLiteral("manager"));
  ASSERT_FALSE(world.post(QStringLiteral("expire-tokens")).isNull());
  // Claims success without touching the stored tokens, so each rejoin is refused again.
  refresh = [] { return true; };
  clock.start();
  start();
  // Pauses of 100, 200 and 400 ms before the rejoins.
  ASSERT_TRUE(waitFor([&] { return refreshTimes.size() == 3; }));
  // The third pause is 400 ms, so a fourth renewal would fall well within this wait.
  QTest::qWait(1200);
  EXPECT_EQ(refreshTimes.size(), 3u);
  // Lower bounds only, because the round trip to the server adds to each pause. The third pause
  // cannot be measured this way, as no renewal follows it.
  EXPECT_GE(refreshTimes[1] - refreshTimes[0], 100);
  EXPECT_GE(refreshTimes[2] - refreshTimes[1], 200);
  EXPECT_FALSE(live->joined());
  EXPECT_TRUE(live->connected());

  // An outside rejoin starts a fresh count of cycles.
  live->join();
  // Three more on top of the first three: the outside join got a full set of cycles again.
  ASSERT_TRUE(waitFor([&] { return refreshTimes.size() == 6; }));
  QTest::qWait(1200);
  EXPECT_EQ(refreshTimes.size(), 6u);
}

// Signed out, the channel leaves its room and stays connected, as it is before anyone signs in:
// the server still answers, so no page is told it is offline.
TEST_F(LiveChannel, RejoinAfterSignOutLeavesAndStaysConnected) {
  signIn(QStringLiteral("manager"));
  start();
  ASSERT_TRUE(waitFor([&] { return live->joined(); }));

  // What the sign-out callback does: forget the user, sign out locally, rejoin.
  connection().clearUser();
  localdb::AccountDbApi(*db).logout();
  live->join();
  EXPECT_FALSE(live->joined()) << "leaving ends the joined state at once";
  // Answered after "leave_result" on the same connection: by then the leave has been handled.
  bool echoed = false;
  ASSERT_TRUE(connection().socket().emitEvent("__echo", 1, [&](const Json&) { echoed = true; }));
  ASSERT_TRUE(waitFor([&] { return echoed; }));
  EXPECT_TRUE(live->connected());
  EXPECT_FALSE(live->joined());
  EXPECT_EQ(online, std::vector<bool>{true});
  // Checked first, because onlySocket() would also report "not joined" if the socket were gone.
  ASSERT_EQ(sockets().size(), 1);
  EXPECT_FALSE(onlySocket()[QStringLiteral("joined")].toBool());

  // Signing in again and rejoining joins on the same connection.
  signIn(QStringLiteral("manager"));
  live->join();
  ASSERT_TRUE(waitFor([&] { return live->joined(); }));
  EXPECT_EQ(online, std::vector<bool>{true});
}

TEST_F(LiveChannel, LostConnectionReportsOfflineThenRejoins) {
  signIn(QStringLiteral("manager"));
  setSyncData(true);
  start();
  ASSERT_TRUE(waitFor([&] { return live->joined(); }));
  ASSERT_FALSE(world.post(QStringLiteral("sockets/*/drop")).isNull());
  // At least two, not exactly two: the reconnection may add its own report before the condition is
  // looked at again.
  ASSERT_TRUE(waitFor([&] { return online.size() >= 2; }));
  EXPECT_EQ(online[1], false);
  ASSERT_TRUE(waitFor([&] { return live->joined(); }));
  EXPECT_EQ(online, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(syncs, 2) << "each accepted join brings the store up to date";

  // The server's own disconnect is final.
  ASSERT_FALSE(world.post(QStringLiteral("sockets/*/disconnect")).isNull());
  ASSERT_TRUE(waitFor([&] { return online.size() == 4; }));
  // Twice the longest reconnection delay, enough for an attempt to reconnect to show.
  QTest::qWait(400);
  EXPECT_FALSE(live->connected());
  EXPECT_FALSE(live->joined());
}

TEST_F(LiveChannel, DataEventsReachTheSinkOnceAsGunzippedText) {
  signIn(QStringLiteral("manager"));
  start();
  ASSERT_TRUE(waitFor([&] { return live->joined(); }));

  // Two outside rejoins in a row leave one listener per event name.
  live->join();
  live->join();
  ASSERT_TRUE(waitFor([&] { return live->joined() && onlySocket()[QStringLiteral("joined")].toBool(); }));
  platform::SocketIoClient& socket = connection().socket();
  for (const BroadcastEvent event : broadcast::kBroadcastEvents)
    EXPECT_EQ(socket.listenerCount(std::string(broadcast::wireName(event))), 1);
  EXPECT_EQ(socket.listenerCount("join_result"), 1);

  const Json note{{"_id", "n-1"}, {"title", "یادداشت"}, {"body", "بازدید ساعت ۵"}};
  const QJsonValue sent = world.post(
      QStringLiteral("notify"),
      QJsonObject{{"event", "note_notify"}, {"type", 1}, {"data", toQt(Json{{"note", note}})}});
  ASSERT_EQ(sent.toObject()[QStringLiteral("sent")].toInt(), 1);
  ASSERT_TRUE(waitFor([&] { return !received.empty(); }));
  // Leaves time for a duplicate delivery before the count is checked.
  QTest::qWait(200);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].second, BroadcastEvent::note);
  const Json text = Json::parse(received[0].first);
  EXPECT_EQ(text["content"]["type"], 1);
  EXPECT_TRUE(sameJson(text["content"]["data"]["note"], note)) << received[0].first;

  // A raw text payload and bytes that are not gzip reach no sink; the connection stays.
  world.post(QStringLiteral("notify"), QJsonObject{{"event", "note_notify"}, {"value", "plain"}});
  world.post(QStringLiteral("notify"),
             QJsonObject{{"event", "task_notify"}, {"raw", QString::fromLatin1(QByteArray("not gzip").toBase64())}});
  // A gzip member whose text is not valid UTF-8 arrives with replacement characters.
  world.post(QStringLiteral("notify"),
             QJsonObject{{"event", "folvan_notify"},
                         {"raw", QStringLiteral("H4sIAAAAAAACA6tWKlGyUkr8n6RUCwCGEkUVCwAAAA==")}});
  // The valid member was sent last, so it doubles as a marker: the second entry being the folvan
  // event shows that the two payloads before it were dropped.
  ASSERT_TRUE(waitFor([&] { return received.size() == 2; }));
  QTest::qWait(200);
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[1].second, BroadcastEvent::folvan);
  EXPECT_EQ(received[1].first, "{\"t\":\"a\uFFFDb\"}");
  EXPECT_TRUE(live->joined());
}

TEST_F(LiveChannel, SecondInitClosesFirstAndKeepsTheFirstCallbacks) {
  live->join();  // before init: nothing
  EXPECT_EQ(live->connection(), nullptr);
  EXPECT_FALSE(live->joined());

  signIn(QStringLiteral("manager"));
  setSyncData(true);
  start();
  ASSERT_TRUE(waitFor([&] { return live->joined(); }));
  SocketConnection* first = live->connection();

  int otherSyncs = 0;
  // Passes a different device and sync callback, so the checks below can tell which set is in use.
  live->init(Json{{"deviceId", "other"}}, [&] { ++otherSyncs; }, {}, {}, {}, *db);
  EXPECT_EQ(live->connection(), first);
  ASSERT_TRUE(waitFor([&] { return live->joined(); }));
  // The false in the middle shows that the first connection was closed and a new one opened,
  // although the connection object is the same.
  EXPECT_EQ(online, (std::vector<bool>{true, false, true}));
  // The second accepted join ran the first callback again.
  EXPECT_EQ(syncs, 2);
  EXPECT_EQ(otherSyncs, 0);
  EXPECT_TRUE(sameJson(toJson(onlySocket()[QStringLiteral("device")]), device));
}
