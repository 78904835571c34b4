/*
 * Checks the server double from the client's side, over Qt's HTTP and WebSocket classes as well as
 * the world's own helpers. Each test starts its own world, so request logs, sockets and expired
 * tokens do not carry over between tests. Replies and socket signals arrive through the event
 * loop, which waitFor() keeps running while it polls a condition.
 */
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QWebSocket>
#include <gtest/gtest.h>

#include "testsupport/dev_server_world.h"

using testsupport::DevServerWorld;

namespace {

// Waits in a local loop until `done` says so or the time is up.
template <typename Done>
bool waitFor(Done done, int ms = 10000) {
  QEventLoop loop;
  QTimer tick;
  // The condition is polled every 10 ms, since it is often a plain variable set by another slot.
  QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  tick.start(10);
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
  // Asked once more after the loop, so a condition met just as the time ran out still counts.
  return done();
}

}  // namespace

TEST(DevServerWorld, QtPostIsSeenInTheRequestLog) {
  DevServerWorld world;
  ASSERT_TRUE(world.ok()) << world.error().toStdString();

  QNetworkAccessManager nam;
  // The query is part of the text given to url(), and the log is expected to list it apart from
  // the path.
  QNetworkRequest req(world.url("v1/auth/request-code?via=qt"));
  req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
  req.setRawHeader("Authorization", "Bearer ");
  QNetworkReply* reply = nam.post(req, R"({"mobile":"09120000001"})");
  ASSERT_TRUE(waitFor([&] { return reply->isFinished(); }));
  EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
  const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
  EXPECT_EQ(answer.value("statusCode").toInt(), 200);
  EXPECT_TRUE(answer.value("data").toBool());
  reply->deleteLater();

  const QJsonArray log = world.requests(0, "auth/request-code");
  // The world is new, so exactly this one request may be logged under the path. The filter leaves
  // out "v1/", while the logged path keeps it.
  ASSERT_EQ(log.size(), 1);
  const QJsonObject entry = log.at(0).toObject();
  EXPECT_EQ(entry.value("method").toString(), "POST");
  EXPECT_EQ(entry.value("path").toString(), "/v1/auth/request-code");
  EXPECT_EQ(entry.value("query").toObject().value("via").toString(), "qt");
  EXPECT_EQ(entry.value("body").toObject().value("mobile").toString(), "09120000001");
  EXPECT_EQ(world.get("sms").toArray().last().toObject().value("code").toString(), world.smsCode());
}

TEST(DevServerWorld, WebSocketWithVersionHeaderGetsAnOpenPacket) {
  DevServerWorld world;
  ASSERT_TRUE(world.ok()) << world.error().toStdString();

  QUrl url = world.url("socket.io/");
  url.setScheme("ws");
  url.setQuery("EIO=4&transport=websocket");
  QNetworkRequest req(url);
  req.setRawHeader("Version", "1");
  QWebSocket socket;
  QString first;
  // Keeps only the first message, so later packets cannot replace the one under test.
  QObject::connect(&socket, &QWebSocket::textMessageReceived, [&](const QString& m) {
    if (first.isEmpty()) first = m;
  });
  socket.open(req);
  ASSERT_TRUE(waitFor([&] { return !first.isEmpty(); })) << "no open packet";
  // Engine.IO puts the packet type in the first character, 0 for open, and the JSON follows it;
  // hence mid(1) below.
  ASSERT_TRUE(first.startsWith('0')) << first.toStdString();
  const QJsonObject open = QJsonDocument::fromJson(first.mid(1).toUtf8()).object();
  EXPECT_FALSE(open.value("sid").toString().isEmpty());
  EXPECT_EQ(world.get("sockets").toArray().size(), 0);  // Engine.IO open only; no Socket.IO connect yet
  socket.close();
}

TEST(DevServerWorld, WebSocketWithoutVersionHeaderIsRefused) {
  DevServerWorld world;
  ASSERT_TRUE(world.ok()) << world.error().toStdString();
  QUrl url = world.url("socket.io/");
  url.setScheme("ws");
  url.setQuery("EIO=4&transport=websocket");
  QWebSocket socket;
  bool connected = false;
  bool failed = false;
  QObject::connect(&socket, &QWebSocket::connected, [&] { connected = true; });
  QObject::connect(&socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), [&] { failed = true; });
  // Either signal counts as a refusal, so the wait ends on whichever outcome comes first instead
  // of running to its limit.
  QObject::connect(&socket, &QWebSocket::disconnected, [&] { failed = true; });
  socket.open(url);
  ASSERT_TRUE(waitFor([&] { return connected || failed; }));
  EXPECT_FALSE(connected);
}

TEST(DevServerWorld, LoginAndTestCommands) {
  DevServerWorld world;
  ASSERT_TRUE(world.ok()) << world.error().toStdString();
  EXPECT_TRUE(world.archivePassword().size() == 10);
  const QJsonObject manager = world.login("manager");
  const QByteArray token = manager.value("access_token").toString().toUtf8();
  ASSERT_FALSE(token.isEmpty());
  EXPECT_EQ(manager.value("account").toObject().value("mobile").toString(), "09120000001");
  // The same call with the same token is made before and after the expiry, so the change from 200
  // to 401 comes from the test command alone.
  EXPECT_EQ(world.call("POST", "v1/auth/web-login", "{}", token).status, 200);
  world.post("expire-tokens");
  EXPECT_EQ(world.call("POST", "v1/auth/web-login", "{}", token).status, 401);
  // Reads the code from the JSON body, not from the HTTP status, so it shows that an unknown path
  // also gets a JSON answer.
  EXPECT_EQ(world.call("GET", "v1/no/such/path").json().toObject().value("statusCode").toInt(), 404);
}
