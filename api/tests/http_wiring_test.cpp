/*
 * Checks that an awaited network request completes while a tiny server in the same thread answers
 * it, both served by the event loop that waitFor runs.
 */
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QCoroNetworkReply>
#include <QCoroTask>

#include <gtest/gtest.h>

namespace {

// The url is copied into the coroutine, but nam is only referenced and must outlive the wait.
QCoro::Task<QByteArray> fetch(QNetworkAccessManager& nam, QUrl url) {
  QNetworkReply* reply = co_await nam.get(QNetworkRequest(url));
  const QByteArray body = reply->readAll();
  reply->deleteLater();
  co_return body;
}

}  // namespace

// A real HTTP exchange on loopback, awaited as a coroutine.
TEST(HttpWiring, CoroutineGetOverLoopback) {
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
  QObject::connect(&server, &QTcpServer::newConnection, [&server] {
    QTcpSocket* socket = server.nextPendingConnection();
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
      socket->readAll();
      // Content-Length must match the body: {"ok":true} is 11 bytes.
      socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 11\r\n"
                    "Connection: close\r\n\r\n{\"ok\":true}");
      socket->disconnectFromHost();
    });
  });

  QNetworkAccessManager nam;
  const QUrl url(QStringLiteral("http://127.0.0.1:%1/ping").arg(server.serverPort()));
  const QByteArray body = QCoro::waitFor(fetch(nam, url));
  EXPECT_EQ(body, QByteArray("{\"ok\":true}"));
}
