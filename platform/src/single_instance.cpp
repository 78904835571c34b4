#include "platform/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QLoggingCategory>

namespace platform {

Q_LOGGING_CATEGORY(lcInstance, "folvan.instance")

SingleInstance::SingleInstance(const QString& dataDir, QObject* parent)
    : QObject(parent), dataDir_(QDir(dataDir).absolutePath()) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::serverName(const QString& dataDir) {
  const QByteArray hash =
      QCryptographicHash::hash(QDir(dataDir).absolutePath().toUtf8(), QCryptographicHash::Sha256).toHex();
  return QStringLiteral("folvan-") + QString::fromLatin1(hash.left(24));
}

bool SingleInstance::acquire() {
  lock_ = std::make_unique<QLockFile>(dataDir_ + QStringLiteral("/folvan.lock"));
  lock_->setStaleLockTime(0);  // only a dead holder makes it stale
  if (!lock_->tryLock(100)) {
    qCDebug(lcInstance) << "data directory in use by another process";
    QLocalSocket socket;
    socket.connectToServer(serverName(dataDir_));
    if (socket.waitForConnected(1000)) {
      socket.write("raise\n");
      socket.waitForBytesWritten(500);
      socket.disconnectFromServer();
    }
    lock_.reset();
    return false;
  }
  // Ours now: a socket left by a holder that died is ours to remove.
  QLocalServer::removeServer(serverName(dataDir_));
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(serverName(dataDir_))) {
    qCDebug(lcInstance) << "cannot listen:" << server_->errorString();
    return true;
  }
  connect(server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* peer = server_->nextPendingConnection()) {
      connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
      emit raiseRequested();
    }
  });
  return true;
}

}  // namespace platform
