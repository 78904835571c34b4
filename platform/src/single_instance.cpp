/*
 * Lets one process at a time hold a data directory. A lock file decides who holds it, and a local
 * socket named after the directory lets a later start ask the holder to raise itself. acquire()
 * alternates between trying the lock and asking, until one succeeds or the wait runs out.
 * Listening begins after the lock is won, because listen() removes whatever socket already bears
 * the name.
 */
#include "platform/single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QLoggingCategory>

#include <algorithm>

namespace platform {

Q_LOGGING_CATEGORY(lcInstance, "folvan.instance")

namespace {

constexpr QByteArrayView kRaise = "raise\n";
constexpr QByteArrayView kRaised = "raised\n";

}  // namespace

SingleInstance::SingleInstance(const QString& dataDir, QObject* parent)
    : QObject(parent), dataDir_(QDir(dataDir).absolutePath()) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::serverName(const QString& dataDir) {
  // Both sides must compute the same name, so the path is made absolute before hashing. 24 hex
  // digits keep the name short however long the path is.
  const QByteArray hash =
      QCryptographicHash::hash(QDir(dataDir).absolutePath().toUtf8(), QCryptographicHash::Sha256).toHex();
  return QStringLiteral("folvan-") + QString::fromLatin1(hash.left(24));
}

SingleInstance::Start SingleInstance::acquire(std::chrono::milliseconds wait) {
  lock_ = std::make_unique<QLockFile>(dataDir_ + QStringLiteral("/folvan.lock"));
  lock_->setStaleLockTime(0);  // only a dead holder makes it stale
  const QDeadlineTimer deadline(wait);
  bool waited = false;
  for (;;) {
    if (lock_->tryLock(waited ? 200 : 100)) {
      if (waited) qCDebug(lcInstance) << "the previous holder has closed";
      listen();
      return Start::acquired;
    }
    // A holder that listens answers at once; one that is closing listens no more.
    const auto left = std::chrono::milliseconds(std::max<qint64>(deadline.remainingTime(), 0));
    // One ask takes at most a second of the wait, so a silent holder still leaves time to try the
    // lock again.
    if (askHolderToRaise(std::min(left, std::chrono::milliseconds(1000)))) {
      lock_.reset();
      return Start::raised;
    }
    if (deadline.hasExpired()) break;
    if (!waited) qCDebug(lcInstance) << "data directory held by a program that is closing; waiting";
    waited = true;
  }
  qCDebug(lcInstance) << "data directory still held after the wait";
  lock_.reset();
  return Start::stillClosing;
}

bool SingleInstance::askHolderToRaise(std::chrono::milliseconds wait) const {
  const QDeadlineTimer deadline(wait);
  QLocalSocket socket;
  socket.connectToServer(serverName(dataDir_));
  // The floor of 1 ms still gives a spent deadline one brief try.
  if (!socket.waitForConnected(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1)))) return false;
  socket.write(kRaise.data(), kRaise.size());
  socket.flush();
  QByteArray answer;
  // The answer is one short line; whatever else comes is not read.
  while (!answer.contains('\n') && answer.size() < 64 && !deadline.hasExpired()) {
    if (!socket.waitForReadyRead(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1)))) break;
    answer += socket.read(64);
  }
  socket.abort();
  return answer.startsWith(kRaised);
}

bool SingleInstance::listen() {
  // Ours now: a socket left by a holder that died is ours to remove.
  QLocalServer::removeServer(serverName(dataDir_));
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(serverName(dataDir_))) {
    qCDebug(lcInstance) << "cannot listen:" << server_->errorString();
    return false;
  }
  connect(server_, &QLocalServer::newConnection, this, [this] {
    // The connection alone counts as the request; the peer's bytes are not read here.
    while (QLocalSocket* peer = server_->nextPendingConnection()) {
      connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
      emit raiseRequested();
      peer->write(kRaised.data(), kRaised.size());
      peer->flush();
    }
  });
  return true;
}

// The lock stays held, so a later start gets no answer and keeps waiting in acquire() until the
// lock is released.
void SingleInstance::stopListening() {
  if (!server_) return;
  server_->close();
  QLocalServer::removeServer(serverName(dataDir_));
}

}  // namespace platform
