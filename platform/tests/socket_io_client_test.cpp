// The Socket.IO client against the server double's socket.io 4 server.

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "platform/socket_io_client.h"
#include "testsupport/dev_server_world.h"

using platform::SocketIoClient;
using platform::SocketIoOptions;
using testsupport::DevServerWorld;
using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {

// The short delays let several reconnections fit into the waits of the tests. Without the Version
// header the world refuses the handshake, which one test relies on.
SocketIoOptions optionsFor(const DevServerWorld& world, bool withVersion = true) {
  SocketIoOptions options;
  options.endpoint = world.endpoint();
  if (withVersion) options.headers = {{"Version", "1"}};
  options.reconnectionDelay = 50ms;
  options.reconnectionDelayMax = 200ms;
  return options;
}

QJsonArray sockets(const DevServerWorld& world) { return world.get(QStringLiteral("sockets")).toArray(); }

// The client with spies on its three signals.
struct Client {
  // io is declared before the spies because their initialisers take its address; members are built
  // in the order of declaration and destroyed in reverse, so the spies go first.
  explicit Client(SocketIoOptions options) : io(std::move(options)) {}
  SocketIoClient io;
  QSignalSpy connected{&io, &SocketIoClient::connected};
  QSignalSpy disconnected{&io, &SocketIoClient::disconnected};
  QSignalSpy errors{&io, &SocketIoClient::connectError};

  // The world's calls run a local event loop, so a signal may come before a spy's wait starts.
  static bool reach(const QSignalSpy& spy, int count, int ms = 5000) {
    // Counts from the creation of the client and not from this call: a second connection is
    // awaited with count 2, and a signal that has already come satisfies it at once.
    return QTest::qWaitFor([&] { return spy.count() >= count; }, ms);
  }

  SocketIoClient::DisconnectReason lastReason() const {
    // Needs at least one disconnected signal, since last() must not be called on an empty spy.
    // Callers wait for the count first.
    return disconnected.last().first().value<SocketIoClient::DisconnectReason>();
  }
};

}  // namespace

TEST(SocketIoClient, HandshakeHeaderEchoAndBinaryEvents) {
  DevServerWorld world;
  ASSERT_TRUE(world.ok()) << world.error().toStdString();
  Client client(optionsFor(world));
  client.io.open();
  // A spy's own wait sees only signals that come after it starts. It fits here because it follows
  // open directly, with no call to the world between them.
  ASSERT_TRUE(client.connected.wait(10000));
  EXPECT_TRUE(client.io.isConnected());

  const QJsonArray seen = sockets(world);
  ASSERT_EQ(seen.size(), 1);
  // The world lists header names in lower case, although the client sent Version.
  EXPECT_EQ(seen[0].toObject()[QStringLiteral("headers")].toObject()[QStringLiteral("version")].toString(),
            QStringLiteral("1"));

  std::optional<Json> echoed;
  ASSERT_TRUE(client.io.emitEvent("__echo", Json{{"a", 1}}, [&](const Json& args) { echoed = args; }));
  ASSERT_TRUE(QTest::qWaitFor([&] { return echoed.has_value(); }, 5000));
  // An acknowledgement hands over its arguments as an array, so a single object comes back as an
  // array of one.
  EXPECT_EQ(*echoed, Json::array({Json{{"a", 1}}}));

  // Persian text both ways, and an acknowledgement per emit.
  std::vector<Json> acks;
  client.io.emitEvent("__echo", Json{{"t", "دفتر ۱"}}, [&](const Json& args) { acks.push_back(args); });
  client.io.emitEvent("__echo", Json(7), [&](const Json& args) { acks.push_back(args); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return acks.size() == 2; }, 5000));
  EXPECT_EQ(acks[0], Json::array({Json{{"t", "دفتر ۱"}}}));
  EXPECT_EQ(acks[1], Json::array({7}));

  std::vector<uint8_t> bytes(300);
  Json list = Json::array();
  for (size_t i = 0; i < bytes.size(); ++i) {
    // 37 is odd, so the sequence passes through all 256 byte values before it repeats, and 300
    // entries cover each of them, zero included. It starts with 11, 48, 85, and wraps at i = 7,
    // where 270 becomes 14.
    bytes[i] = static_cast<uint8_t>((i * 37 + 11) & 0xff);
    list.push_back(bytes[i]);
  }
  std::optional<Json> received;
  // The bytes return as an event of the same name and not as an acknowledgement, so the listener
  // is set before the request goes out.
  client.io.on("__binary", [&](const Json& args) { received = args; });
  client.io.emitEvent("__binary", list);
  ASSERT_TRUE(QTest::qWaitFor([&] { return received.has_value(); }, 5000));
  ASSERT_EQ(received->size(), 1u);
  ASSERT_TRUE((*received)[0].is_binary());
  EXPECT_EQ(std::vector<uint8_t>((*received)[0].get_binary()), bytes);
}

TEST(SocketIoClient, ListenersAreKeptPerEventNameUntilRemoved) {
  DevServerWorld world;
  ASSERT_TRUE(world.ok()) << world.error().toStdString();
  Client client(optionsFor(world));
  int first = 0;
  int second = 0;
  client.io.on("__binary", [&](const Json&) { ++first; });
  client.io.on("__binary", [&](const Json&) { ++second; });
  EXPECT_EQ(client.io.listenerCount("__binary"), 2);
  client.io.open();
  ASSERT_TRUE(client.connected.wait(10000));
  client.io.emitEvent("__binary", Json::array({1, 2}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return first == 1 && second == 1; }, 5000));

  client.io.off("__binary");
  EXPECT_EQ(client.io.listenerCount("__binary"), 0);
  std::optional<Json> echoed;
  client.io.emitEvent("__binary", Json::array({3}));
  // The echo is sent after the binary event and its answer is awaited, so the counts are read
  // after a full round trip. Read at once they would be unchanged whether or not off had worked.
  client.io.emitEvent("__echo", 1, [&](const Json& args) { echoed = args; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return echoed.has_value(); }, 5000));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
}

TEST(SocketIoClient, StaysUpOnPingsAndReconnectsWhenTheServerFallsSilent) {
  // A generous time-out keeps a busy test machine from looking like a silent server.
  DevServerWorld world(QStringLiteral("small"), {{"pingIntervalMs", 300}, {"pingTimeoutMs", 1000}});
  ASSERT_TRUE(world.ok()) << world.error().toStdString();
  Client client(optionsFor(world));
  client.io.open();
  ASSERT_TRUE(client.connected.wait(10000));

  // The wait is also longer than the 300 + 1000 ms after which silence counts as a time-out, so a
  // client that did not let pings renew its watchdog would be disconnected by now.
  QTest::qWait(3000);  // ten ping rounds
  EXPECT_TRUE(client.io.isConnected());
  EXPECT_EQ(client.disconnected.count(), 0);
  ASSERT_EQ(sockets(world).size(), 1);

  // The connection stays open and only the traffic stops, so no close tells the client; its own
  // watchdog has to notice.
  ASSERT_FALSE(world.post(QStringLiteral("sockets/*/mute")).isNull());
  ASSERT_TRUE(Client::reach(client.disconnected, 1, 5000));
  EXPECT_EQ(client.lastReason(), SocketIoClient::DisconnectReason::pingTimeout);
  EXPECT_FALSE(client.io.isConnected());
  // Active but not connected is the state between a lost connection and the next one: the client
  // is still trying.
  EXPECT_TRUE(client.io.isActive());
  ASSERT_TRUE(Client::reach(client.connected, 2));
}

TEST(SocketIoClient, ReconnectsAfterRefusedHandshakesAndDroppedTransport) {
  DevServerWorld world;
  ASSERT_TRUE(world.ok()) << world.error().toStdString();
  // Set before open, so that the first two attempts are the refused ones and the third gets
  // through.
  ASSERT_FALSE(world.post(QStringLiteral("refuse-connections"), QJsonObject{{"count", 2}}).isNull());
  Client client(optionsFor(world));
  client.io.open();
  ASSERT_TRUE(client.connected.wait(10000));
  EXPECT_EQ(client.errors.count(), 2);
  EXPECT_EQ(client.connected.count(), 1);

  ASSERT_FALSE(world.post(QStringLiteral("sockets/*/drop")).isNull());
  ASSERT_TRUE(Client::reach(client.disconnected, 1));
  EXPECT_EQ(client.lastReason(), SocketIoClient::DisconnectReason::transportClose);
  ASSERT_TRUE(Client::reach(client.connected, 2));
  // A dropped connection is reported by disconnected alone. The error count would grow only if a
  // new attempt failed.
  EXPECT_EQ(client.errors.count(), 2);
}

TEST(SocketIoClient, HandshakeWithoutVersionHeaderNeverConnects) {
  DevServerWorld world;
  ASSERT_TRUE(world.ok()) << world.error().toStdString();
  Client client(optionsFor(world, false));
  client.io.open();
  // Three errors show that a refusal does not stop the attempts: each one is followed by another
  // after a short delay.
  ASSERT_TRUE(QTest::qWaitFor([&] { return client.errors.count() >= 3; }, 5000));
  EXPECT_EQ(client.connected.count(), 0);
  // Closes while no connection exists, so this has to end the pending attempts and must not report
  // a disconnection.
  client.io.close();
  EXPECT_FALSE(client.io.isActive());
  EXPECT_EQ(client.disconnected.count(), 0) << "never connected, so never disconnected";
}

TEST(SocketIoClient, NoReconnectionAfterEitherSidesDisconnect) {
  DevServerWorld world;
  ASSERT_TRUE(world.ok()) << world.error().toStdString();
  Client client(optionsFor(world));
  client.io.open();
  ASSERT_TRUE(client.connected.wait(10000));

  ASSERT_FALSE(world.post(QStringLiteral("sockets/*/disconnect")).isNull());
  ASSERT_TRUE(Client::reach(client.disconnected, 1));
  EXPECT_EQ(client.lastReason(), SocketIoClient::DisconnectReason::server);
  // A disconnect sent by the server is final, unlike a drop or a time-out: the client goes
  // inactive and waits for another open.
  EXPECT_FALSE(client.io.isActive());
  EXPECT_FALSE(client.io.emitEvent("__echo", 1)) << "nothing is sent while disconnected";
  // Three times the longest delay of 200 ms set in optionsFor, so a reconnection wrongly planned
  // would show in the count.
  QTest::qWait(600);  // several reconnection delays
  EXPECT_EQ(client.connected.count(), 1);

  // Opening again works, and our own close ends it the same way.
  client.io.open();
  ASSERT_TRUE(Client::reach(client.connected, 2, 10000));
  client.io.close();
  // There is no wait before this check: the signal has to be emitted inside close itself.
  ASSERT_EQ(client.disconnected.count(), 2);
  EXPECT_EQ(client.lastReason(), SocketIoClient::DisconnectReason::client);
  // The server learns of the close a little later, so its list is asked for until it is empty.
  ASSERT_TRUE(QTest::qWaitFor([&] { return sockets(world).isEmpty(); }, 5000));
  QTest::qWait(600);
  EXPECT_EQ(client.connected.count(), 2);
  EXPECT_TRUE(sockets(world).isEmpty());
}

TEST(SocketIoClient, ConnectTimeOutCountsAsAFailedAttempt) {
  // A listening port that never answers the WebSocket handshake.
  QTcpServer silent;
  // No port is given, so the system picks a free one, which the endpoint then reads from
  // serverPort.
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  SocketIoOptions options;
  options.endpoint = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort()));
  options.connectTimeout = 300ms;
  options.reconnectionDelay = 50ms;
  options.reconnectionDelayMax = 50ms;
  Client client(std::move(options));
  client.io.open();
  ASSERT_TRUE(client.errors.wait(3000));
  EXPECT_EQ(client.errors.first().first().toString(), QStringLiteral("timeout"));
  // The second error can only come from a new attempt, so a time-out leads to a retry just as a
  // refusal does.
  ASSERT_TRUE(client.errors.wait(3000)) << "and tries again";
  client.io.close();
}

namespace {

// Raw WebSocket frames from the server to every socket of the world, past both protocols.
bool sendFrames(const DevServerWorld& world, const QJsonArray& frames) {
  // The frames carry the digits of both layers: in 42["after",7] the 4 is an engine message and
  // the 2 an event. A null answer from post means that the request failed.
  return !world.post(QStringLiteral("sockets/*/frames"), QJsonObject{{"frames", frames}}).isNull();
}

// Waits until the echo of a fresh event comes back: the server has read everything the client
// sent before it.
bool roundTrip(SocketIoClient& io) {
  bool echoed = false;
  // An emit is refused while disconnected, so the result is false at once instead of after the 5
  // seconds.
  if (!io.emitEvent("__echo", 1, [&](const Json&) { echoed = true; })) return false;
  return QTest::qWaitFor([&] { return echoed; }, 5000);
}

}  // namespace

TEST(SocketIoClient, MalformedPacketsAreDroppedAloneAndTheConnectionLivesOn) {
  DevServerWorld world;
  ASSERT_TRUE(world.ok()) << world.error().toStdString();
  Client client(optionsFor(world));
  std::vector<std::string> heard;
  for (const char* name : {"deep", "deepBinary", "lost", "after"}) {
    // The name is captured by value because the loop variable changes; it points to a literal,
    // which lives as long as the program.
    client.io.on(name, [&heard, name](const Json&) { heard.emplace_back(name); });
  }
  std::optional<Json> after;
  // This is a second listener for the same event. Both are called: one records the order of names,
  // the other keeps the arguments.
  client.io.on("after", [&](const Json& args) { after = args; });
  client.io.open();
  ASSERT_TRUE(client.connected.wait(10000));

  const QString deep = QString(300000, QLatin1Char('[')) + QString(300000, QLatin1Char(']'));
  ASSERT_TRUE(sendFrames(world, {
                                    // Nested far past any bound: refused, never walked.
                                    QStringLiteral("42[\"deep\",") + deep + QStringLiteral("]"),
                                    QStringLiteral("450-[\"deepBinary\",") + deep + QStringLiteral("]"),
                                    // Announces an attachment that never comes.
                                    QStringLiteral("451-[\"lost\",{\"_placeholder\":true,\"num\":0}]"),
                                    QStringLiteral("42[\"after\",7]"),
                                }));
  // The frames are read in order and this event is the last of them, so once it is here the three
  // before it have been dealt with and the list of names is complete.
  ASSERT_TRUE(QTest::qWaitFor([&] { return after.has_value(); }, 5000)) << "the event after them was lost";
  EXPECT_EQ(*after, Json::array({7}));
  EXPECT_EQ(heard, std::vector<std::string>{"after"});
  EXPECT_TRUE(client.io.isConnected());
  // Being connected is not enough: the round trip shows that packets still go both ways after the
  // refused ones.
  EXPECT_TRUE(roundTrip(client.io));
}

TEST(SocketIoClient, ARepeatedOpenPacketIsIgnored) {
  DevServerWorld world;
  ASSERT_TRUE(world.ok()) << world.error().toStdString();
  Client client(optionsFor(world));
  bool marked = false;
  client.io.on("marker", [&](const Json&) { marked = true; });
  client.io.open();
  ASSERT_TRUE(client.connected.wait(10000));

  // Taken again, it would connect the namespace a second time and set a watchdog of 2 ms.
  ASSERT_TRUE(sendFrames(world, {QStringLiteral(R"(0{"sid":"again","upgrades":[],"pingInterval":1,)"
                                                R"("pingTimeout":1,"maxPayload":1000000})"),
                                 QStringLiteral(R"(42["marker"])")}));
  // The marker follows the repeated open packet, so when it is heard that packet has been read.
  // The round trip after it gives a watchdog of 2 ms time to fire.
  ASSERT_TRUE(QTest::qWaitFor([&] { return marked; }, 5000));
  ASSERT_TRUE(roundTrip(client.io)) << "the connection did not survive the packet";
  EXPECT_EQ(sockets(world).size(), 1) << "the namespace was connected twice";
  EXPECT_EQ(client.disconnected.count(), 0);
  EXPECT_EQ(client.connected.count(), 1);
}
