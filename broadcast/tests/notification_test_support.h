#pragma once

// Live notifications end to end: a store in a temporary directory with a fixture user of the
// server double signed in, the live channel joined to the user's agency, notifications sent by
// the double's test route, and every topic, callback and synchronisation request recorded in
// the order it happened.

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>
#include <zlib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "broadcast/event_bus.h"
#include "broadcast/folvan_broadcast.h"
#include "broadcast/socket_connection.h"
#include "local_database/api/account_db_api.h"
#include "local_database/folvan_database.h"
#include "testsupport/dev_server_world.h"
#include "testsupport/temp_dir.h"

namespace notifytest {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// The fixture's ids (devserver/README.md).
inline const std::string kManager = "5e0000000000000000000001";
inline const std::string kAgentAll = "5e0000000000000000000004";
inline const std::string kAgentNone = "5e0000000000000000000005";
inline const std::string kOtherManager = "5e0000000000000000000008";
inline std::string membershipOf(const std::string& accountId) {
  return accountId.substr(0, 21) + "1" + accountId.substr(22);
}

inline const std::vector<std::string> kTopics = {
    "folvan_notify", "shelf_notify", "property_notify", "district_notify", "hashtag_notify",
    "account_notify", "note_notify", "task_notify", "activity_notify", "message_notify", "channel_notify"};

inline QByteArray gzip(const std::string& text) {
  z_stream stream{};
  deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  QByteArray out(static_cast<qsizetype>(deflateBound(&stream, text.size()) + 32), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(static_cast<qsizetype>(stream.total_out));
  deflateEnd(&stream);
  return out;
}

class Notifications : public ::testing::Test {
 protected:
  struct Posted {
    std::string topic;
    Json payload;
  };

  void SetUp() override {
    ASSERT_TRUE(world.ok()) << world.error().toStdString();
    qputenv("FOLVAN_SECURE_STORE", "file");
    db = std::make_unique<localdb::FolvanDatabase>(dir.path());
    db->init();
    for (const std::string& topic : kTopics) {
      bus.registerHandler(topic, "test", [this, topic](const Json& payload) {
        posts.push_back({topic, payload});
        calls.push_back("post " + topic);
      });
    }
    broadcast::SocketConnection::Options options;
    options.url = world.endpoint();
    options.reconnectionDelay = 50ms;
    options.reconnectionDelayMax = 200ms;
    live = std::make_unique<broadcast::FolvanBroadcast>(bus, options);
  }

  void TearDown() override {
    live.reset();
    qunsetenv("FOLVAN_SECURE_STORE");
  }

  // Signs a fixture user in as sign-in does, starts the live channel and waits for its join.
  void signInAndJoin(const QString& role = QStringLiteral("manager")) {
    const QJsonObject data = world.login(role, QJsonObject{{"platform", 64}});
    ASSERT_FALSE(data.isEmpty());
    const QByteArray text = QJsonDocument(data).toJson(QJsonDocument::Compact);
    localdb::AccountDbApi(*db).login(Json{{"data", Json::parse(text.toStdString())}});
    ASSERT_TRUE(db->currentUser());
    live->init(
        Json{{"platform", 64}, {"deviceId", "test-device"}}, [this] { calls.push_back("sync"); },
        [this] { calls.push_back("login popup"); }, [this](broadcast::SignOutReason reason) {
          calls.push_back("logout");
          signOutReasons.push_back(reason);
        },
        []() -> QCoro::Task<bool> { co_return false; }, *db);
    ASSERT_TRUE(QTest::qWaitFor([this] { return live->joined(); }, 10000));
  }

  // Sends {"content": {type, data}, "timestamp"} gzipped on `event` to the agency's sockets.
  void notify(const std::string& event, const std::string& type, const Json& data,
              std::optional<int64_t> timestamp = std::nullopt) {
    Json body{{"event", event}, {"type", type}, {"data", data}};
    if (timestamp) body["timestamp"] = *timestamp;
    send(body);
  }

  // Sends the text, gzipped, exactly as given.
  void notifyRaw(const std::string& event, const std::string& text) {
    send(Json{{"event", event}, {"raw", gzip(text).toBase64().toStdString()}});
  }

  // A notice without a timestamp that writes nothing and is posted once everything sent
  // before it has been handled.
  void drain() {
    const std::string id = "marker-" + std::to_string(++markers_);
    notifyRaw("note_notify", Json{{"content", {{"type", "marker"}, {"data", {{"_id", id}}}}}}.dump());
    ASSERT_TRUE(waitFor([&] { return !posts.empty() && posts.back().payload["id"] == id; }))
        << "the marker was not posted";
    posts.pop_back();
    calls.pop_back();
  }

  bool waitFor(const std::function<bool()>& condition, int ms = 10000) {
    return QTest::qWaitFor(condition, ms);
  }

  std::vector<Posted> postsOf(const std::string& topic) const {
    std::vector<Posted> out;
    for (const auto& post : posts)
      if (post.topic == topic) out.push_back(post);
    return out;
  }

  int count(const std::string& call) const {
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
  }

  int64_t watermark() {
    const auto owner = localdb::AccountDbApi(*db).getCurrentManager();
    return owner ? owner->updatedDate : -1;
  }

  testsupport::DevServerWorld world;
  testsupport::TempDir dir;
  std::unique_ptr<localdb::FolvanDatabase> db;
  broadcast::EventBus bus;
  std::unique_ptr<broadcast::FolvanBroadcast> live;
  std::vector<Posted> posts;
  // Posts, sign-outs, add-account requests and synchronisation requests, in order.
  std::vector<std::string> calls;
  // Why each sign-out came, in order.
  std::vector<broadcast::SignOutReason> signOutReasons;

 private:
  void send(const Json& body) {
    const auto reply = world.call("POST", QStringLiteral("__test/notify"), QByteArray::fromStdString(body.dump()));
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    ASSERT_EQ(Json::parse(reply.body.toStdString()).value("sent", 0), 1) << "no joined socket received it";
  }

  int markers_ = 0;
};

}  // namespace notifytest
