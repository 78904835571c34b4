#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUrl>

namespace testsupport {

// One fresh world of the server double (devserver/) for a test: its own server on a loopback
// port, seeded from a fixture ("small" for tests, "demo" for runs), with its REST endpoint,
// Socket.IO at <endpoint>socket.io/, geocoder, relay and served files.
//
// The world is asked of the world manager that the CTest fixture "devserver" started (its
// address is in <build>/devserver/manager.json, or FOLVAN_DEVSERVER_MANAGER); when none answers,
// as when a test binary runs on its own, a manager is started for this process. Needs a
// QCoreApplication; the calls wait in a local event loop. The world stops with this object.
class DevServerWorld {
 public:
  explicit DevServerWorld(const QString& fixture = QStringLiteral("small"),
                          const QJsonObject& options = {});
  ~DevServerWorld();
  DevServerWorld(const DevServerWorld&) = delete;
  DevServerWorld& operator=(const DevServerWorld&) = delete;

  bool ok() const { return !info_.isEmpty(); }
  QString error() const { return error_; }

  // The whole description: id, port, endpoint, socket, geocoder, relay, relayToken, files,
  // test, archivePassword, smsCode.
  const QJsonObject& info() const { return info_; }
  QUrl endpoint() const;           // http://127.0.0.1:<port>/ (REST paths go under v1/)
  QString baseUrl() const;         // the same, as text
  QUrl url(const QString& path) const;  // endpoint + path, e.g. url("v1/friend")
  QUrl geocoder() const;           // base of search.php
  QUrl relay() const;              // base of channel_api.php, the relay token as last segment
  QUrl files() const;              // base of served files, e.g. files() + "archives/assets.zip"
  QString archivePassword() const;
  QString smsCode() const;
  quint16 port() const;

  // The world's request log: every request since `sinceMs` (0: all), optionally of one path
  // ("v1/friend" or "friend"). Entries: time, method, path, query, headers, body.
  QJsonArray requests(qint64 sinceMs = 0, const QString& path = {}) const;

  // Signs a fixture user in without a code and answers the login data (account, agent,
  // access_token, refresh_token). role: "manager", "vice-manager", "secretary",
  // "agent-all-rights", "agent-no-rights", "other-manager" (see GET /__test/logins).
  QJsonObject login(const QString& role, const QJsonObject& device = {}) const;

  // Test commands: GET/POST/DELETE <endpoint>__test/<path>; answer the decoded JSON (null on
  // failure). E.g. post("expire-tokens"), post("faults", {{"path","friend"},{"status",500}}).
  QJsonValue get(const QString& testPath) const;
  QJsonValue post(const QString& testPath, const QJsonValue& body = QJsonObject()) const;
  QJsonValue del(const QString& testPath) const;
  // How many requests a fault with "hold" keeps waiting now (GET faults/held); post
  // "faults/release" lets them go.
  int heldRequests() const;

  // A plain HTTP call to the world, for tests that only need a look: answers status and body.
  struct Reply {
    int status = 0;
    QByteArray body;
    QJsonValue json() const;
  };
  Reply call(const QByteArray& method, const QString& path, const QByteArray& body = {},
             const QByteArray& bearer = {}) const;

 private:
  QJsonObject info_;
  QString error_;
  QString manager_;
};

}  // namespace testsupport
