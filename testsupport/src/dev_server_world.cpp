/*
 * Gives test code a private world on the server double through blocking HTTP calls. The
 * constructor finds a manager process, asks it for a world and keeps the answered JSON in info_,
 * from which the address getters and later calls read. Test commands, logins and plain calls all
 * go through request(), and parse() turns unusable bodies into null, so a failed call shows as an
 * empty value or status 0. A manager of the process's own is started only when no shared one
 * answers, and the destructor deletes the world again.
 */
#include "testsupport/dev_server_world.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QThreadStorage>
#include <QUrlQuery>

#include "testsupport/paths.h"

namespace testsupport {
namespace {

// Bounds both a silent transfer and the wait for the own manager's first output line.
constexpr int kTimeoutMs = 15000;

struct Answer {
  int status = 0;
  QByteArray body;
};

// One manager per thread, kept: a manager runs its HTTP on a thread of its own, so a manager per
// call started hundreds of threads in a test program (and, under the sanitizers, cleared each
// one's stack shadow when it ended: a sixth of a test program's CPU time).
QNetworkAccessManager& manager() {
  // A QNetworkAccessManager may be used only from the thread it lives in; the storage owns each
  // pointer and deletes it when its thread ends.
  static QThreadStorage<QNetworkAccessManager*> managers;
  if (!managers.hasLocalData()) managers.setLocalData(new QNetworkAccessManager);
  return *managers.localData();
}

// One blocking request in a local event loop; status 0 when nothing answered in time.
Answer request(const QByteArray& method, const QUrl& url, const QByteArray& body = {},
               const QByteArray& bearer = {}) {
  QNetworkAccessManager& nam = manager();
  QNetworkRequest req(url);
  req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
  // A fresh connection each time: a kept one may be closed by the server as idle just as the
  // next call goes out on it.
  req.setRawHeader("Connection", "close");
  // Null and empty differ here: the default argument sends no header, while an empty but non-null
  // token still sends a blank "Bearer ".
  if (!bearer.isNull()) req.setRawHeader("Authorization", "Bearer " + bearer);
  req.setTransferTimeout(kTimeoutMs);
  QNetworkReply* reply = nam.sendCustomRequest(req, method, body);
  QEventLoop loop;
  // The reply reports its end through the event loop, so connecting after the send misses nothing;
  // a timeout aborts the reply, which also emits finished and ends the loop.
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  loop.exec();
  Answer a;
  a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  a.body = reply->readAll();
  reply->deleteLater();
  return a;
}

// Empty or malformed text gives null, whose toObject() and toArray() are empty, so callers can
// chain lookups without checking each step.
QJsonValue parse(const QByteArray& body) {
  QJsonParseError err;
  const QJsonDocument doc = QJsonDocument::fromJson(body, &err);
  if (err.error != QJsonParseError::NoError) return QJsonValue();
  if (doc.isArray()) return doc.array();
  if (doc.isObject()) return doc.object();
  return QJsonValue();
}

// Only arrays and objects are sent as they are; null, numbers and strings become an empty object.
QByteArray json(const QJsonValue& v) {
  if (v.isArray()) return QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact);
  if (v.isObject()) return QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
  return QByteArrayLiteral("{}");
}

bool answers(const QString& managerUrl) {
  return !managerUrl.isEmpty() && request("GET", QUrl(managerUrl + "__test/ping")).status == 200;
}

// A manager started by this process when no shared one answers; stopped when the process ends.
QProcess* ownManager = nullptr;
QString ownManagerUrl;

// Asks the process to end, and kills it if it is still running after 3 seconds. The pointer is
// reset, so a second call does nothing and a new manager can be started.
void stopOwnManager() {
  if (!ownManager) return;
  ownManager->terminate();
  if (!ownManager->waitForFinished(3000)) ownManager->kill();
  ownManager->waitForFinished(1000);
  delete ownManager;
  ownManager = nullptr;
}

QString startOwnManager() {
  if (ownManager && answers(ownManagerUrl)) return ownManagerUrl;
  // A manager that no longer answers is removed first, so this process keeps at most one child.
  stopOwnManager();
  ownManager = new QProcess();
  ownManager->setProgram(QStringLiteral(FOLVAN_NODE_EXECUTABLE));
  ownManager->setArguments({QString::fromStdString(sourceDir() + "/devserver/src/main.js"), QStringLiteral("manager"),
                            QStringLiteral("--idle-exit-ms"), QStringLiteral("600000")});
  // Errors go to the test's own output, while standard output stays piped for the address line
  // read below.
  ownManager->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  ownManager->start();
  if (!ownManager->waitForStarted(5000)) return {};
  // The first line is {"url": ..., "pid": ...}.
  QByteArray line;
  QElapsedTimer waited;
  waited.start();
  // The line may arrive in pieces, so output is gathered until a newline shows, in waits of up to
  // 200 ms.
  while (!line.contains('\n') && waited.elapsed() < kTimeoutMs) {
    if (!ownManager->waitForReadyRead(200)) continue;
    line += ownManager->readAllStandardOutput();
  }
  // Text that does not parse leaves the address empty, which the constructor reports as a missing
  // manager.
  ownManagerUrl = parse(line.left(line.indexOf('\n'))).toObject().value("url").toString();
  // Post routines run when the application object is destroyed, so the child is stopped then.
  qAddPostRoutine(stopOwnManager);
  return ownManagerUrl;
}

QString findManager() {
  // Held through the probing and the start, so that two threads building worlds at once do not
  // each start a manager.
  static QMutex mutex;
  QMutexLocker lock(&mutex);
  const QString fromEnv = qEnvironmentVariable("FOLVAN_DEVSERVER_MANAGER");
  if (!fromEnv.isEmpty()) {
    // Paths are appended directly to this address, so it has to end with a slash.
    const QString url = fromEnv.endsWith('/') ? fromEnv : fromEnv + '/';
    if (answers(url)) return url;
  }
  // Where the CTest fixture's manager wrote its address.
  QFile state(QString::fromStdString(buildDir() + "/devserver/manager.json"));
  if (state.open(QIODevice::ReadOnly)) {
    const QString url = parse(state.readAll()).toObject().value("url").toString();
    // The file can outlive the manager that wrote it, so its address counts only if the ping
    // succeeds.
    if (answers(url)) return url;
  }
  return startOwnManager();
}

}  // namespace

QJsonValue DevServerWorld::Reply::json() const { return parse(body); }

DevServerWorld::DevServerWorld(const QString& fixture, const QJsonObject& options) {
  manager_ = findManager();
  if (manager_.isEmpty()) {
    error_ = QStringLiteral("no world manager: is node installed and devserver/node_modules in place?");
    return;
  }
  QJsonObject body = options;
  // Inserted after the options are copied, so the fixture argument wins over a "fixture" key among
  // them.
  body.insert("fixture", fixture);
  const Answer a = request("POST", QUrl(manager_ + "__test/worlds"), json(body));
  if (a.status != 200) {
    error_ = QStringLiteral("world not started: %1 %2").arg(a.status).arg(QString::fromUtf8(a.body));
    return;
  }
  info_ = parse(a.body).toObject();
}

DevServerWorld::~DevServerWorld() {
  // A world that never started has no id to delete.
  if (ok()) request("DELETE", QUrl(manager_ + "__test/worlds/" + info_.value("id").toString()));
}

QUrl DevServerWorld::endpoint() const { return QUrl(baseUrl()); }
QString DevServerWorld::baseUrl() const { return info_.value("endpoint").toString(); }
QUrl DevServerWorld::url(const QString& path) const {
  // The base already ends with a slash, so "/v1/friend" and "v1/friend" give the same URL.
  return QUrl(baseUrl() + (path.startsWith('/') ? path.mid(1) : path));
}
QUrl DevServerWorld::geocoder() const { return QUrl(info_.value("geocoder").toString()); }
QUrl DevServerWorld::relay() const { return QUrl(info_.value("relay").toString()); }
QUrl DevServerWorld::files() const { return QUrl(info_.value("files").toString()); }
QString DevServerWorld::archivePassword() const { return info_.value("archivePassword").toString(); }
QString DevServerWorld::smsCode() const { return info_.value("smsCode").toString(); }
quint16 DevServerWorld::port() const { return static_cast<quint16>(info_.value("port").toInt()); }

QJsonArray DevServerWorld::requests(qint64 sinceMs, const QString& path) const {
  QUrl u = url("__test/requests");
  QUrlQuery q;
  q.addQueryItem("since", QString::number(sinceMs));
  if (!path.isEmpty()) q.addQueryItem("path", path);
  u.setQuery(q);
  return parse(request("GET", u).body).toArray();
}

QJsonObject DevServerWorld::login(const QString& role, const QJsonObject& device) const {
  for (const QJsonValue& v : get("logins").toArray()) {
    const QJsonObject entry = v.toObject();
    // The first entry with the role is used; an unknown role falls out of the loop and gives an
    // empty object.
    if (entry.value("role").toString() != role) continue;
    QJsonObject body{{"user_id", entry.value("user_id")}};
    if (entry.contains("agent_id")) body.insert("agent_id", entry.value("agent_id"));
    body.insert("device", device.isEmpty()
                              ? QJsonObject{{"app", "Folvan Linux 7.2.9"}, {"model", "test"}, {"os", "test"},
                                            {"version", 233}, {"platform", 64}, {"deviceId", "test-device"}}
                              : device);
    return post("login", body).toObject().value("data").toObject();
  }
  return {};
}

QJsonValue DevServerWorld::get(const QString& testPath) const {
  return parse(request("GET", url("__test/" + testPath)).body);
}

QJsonValue DevServerWorld::post(const QString& testPath, const QJsonValue& body) const {
  return parse(request("POST", url("__test/" + testPath), json(body)).body);
}

int DevServerWorld::heldRequests() const {
  // A failed call also reads as 0.
  return get(QStringLiteral("faults/held")).toObject().value(QStringLiteral("held")).toInt();
}

QJsonValue DevServerWorld::del(const QString& testPath) const {
  return parse(request("DELETE", url("__test/" + testPath)).body);
}

DevServerWorld::Reply DevServerWorld::call(const QByteArray& method, const QString& path, const QByteArray& body,
                                           const QByteArray& bearer) const {
  const Answer a = request(method, url(path), body, bearer);
  return Reply{a.status, a.body};
}

}  // namespace testsupport
