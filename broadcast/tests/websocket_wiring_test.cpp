/*
 * Starts a websocket server on loopback, connects a client to it and checks that a text comes back
 * with an exclamation mark added.
 */
#include <QCoreApplication>
#include <QSignalSpy>
#include <QWebSocket>
#include <QWebSocketServer>

#include <gtest/gtest.h>

// A real websocket round trip on loopback.
TEST(WebSocketWiring, EchoOverLoopback) {
  QWebSocketServer server(QStringLiteral("echo"), QWebSocketServer::NonSecureMode);
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
  QObject::connect(&server, &QWebSocketServer::newConnection, [&server] {
    QWebSocket* peer = server.nextPendingConnection();
    peer->setParent(&server);  // the server hands it over unowned
    QObject::connect(peer, &QWebSocket::textMessageReceived, peer,
                     [peer](const QString& text) { peer->sendTextMessage(text + "!"); });
  });

  QWebSocket client;
  QSignalSpy connected(&client, &QWebSocket::connected);
  QSignalSpy received(&client, &QWebSocket::textMessageReceived);
  // listen() was called without a port, so the system picks a free one, which serverPort()
  // reports.
  client.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(server.serverPort())));
  // wait() runs the event loop that both ends need, as they share this thread.
  ASSERT_TRUE(connected.wait(5000));
  client.sendTextMessage(QStringLiteral("40"));
  ASSERT_TRUE(received.wait(5000));
  EXPECT_EQ(received.first().first().toString(), QStringLiteral("40!"));
}
