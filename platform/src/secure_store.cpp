#include "platform/secure_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

Q_LOGGING_CATEGORY(lcSecureStore, "folvan.platform.securestore")

namespace platform {

namespace {

// A keyring that does not answer in this time is treated as absent.
constexpr int kKeyringTimeoutMs = 3000;

// Secret names become file names: keep them to a safe alphabet.
QString safeName(const QString& name) {
  QString out;
  for (QChar c : name) {
    const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                    c == u'-' || c == u'_' || c == u'.';
    out += ok ? c : QChar(u'_');
  }
  if (out.isEmpty() || out.startsWith(u'.')) out.prepend(u'k');
  return out;
}

struct JobOutcome {
  bool done = false;
  QKeychain::Error error = QKeychain::NoError;
  QByteArray data;
};

// Runs a keyring job to its end or to the time limit; the job deletes itself when it finishes.
std::shared_ptr<JobOutcome> runJob(QKeychain::Job* job, bool readsData) {
  auto outcome = std::make_shared<JobOutcome>();
  QEventLoop loop;
  job->setAutoDelete(true);
  QObject::connect(job, &QKeychain::Job::finished, &loop, [outcome, &loop, readsData](QKeychain::Job* finished) {
    outcome->done = true;
    outcome->error = finished->error();
    if (readsData && outcome->error == QKeychain::NoError) {
      outcome->data = static_cast<QKeychain::ReadPasswordJob*>(finished)->binaryData();
    }
    loop.quit();
  });
  QTimer::singleShot(kKeyringTimeoutMs, &loop, &QEventLoop::quit);
  job->start();
  if (!outcome->done) loop.exec();
  if (!outcome->done) {
    // Late answers must not touch the loop that is gone.
    QObject::disconnect(job, nullptr, &loop, nullptr);
    outcome->error = QKeychain::OtherError;
  }
  return outcome;
}

}  // namespace

SecureStore::SecureStore(QString dataDir, QString service)
    : SecureStore(std::move(dataDir), std::move(service), keyringMayRun() ? Backend::Keyring : Backend::KeyFile) {}

SecureStore::SecureStore(QString dataDir, QString service, Backend backend)
    : dataDir_(std::move(dataDir)), service_(std::move(service)), backend_(backend) {}

bool SecureStore::keyringMayRun() {
  if (QCoreApplication::instance() == nullptr) return false;
  if (qEnvironmentVariable("FOLVAN_SECURE_STORE") == QLatin1String("file")) return false;
  return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
}

QString SecureStore::keyFilePath(const QString& name) const {
  return QDir(dataDir_).filePath(QStringLiteral(".") + safeName(name) + QStringLiteral(".key"));
}

std::optional<QByteArray> SecureStore::read(const QString& name) {
  if (backend_ == Backend::Keyring) {
    QByteArray value;
    switch (keyringRead(name, value)) {
      case KeyringResult::Ok:
        return value;
      case KeyringResult::NotFound:
        // A secret kept in a file while no keyring ran is still ours.
        return fileRead(name);
      case KeyringResult::Failed:
        qCDebug(lcSecureStore) << "keyring unavailable, using key files";
        backend_ = Backend::KeyFile;
        break;
    }
  }
  return fileRead(name);
}

bool SecureStore::write(const QString& name, const QByteArray& value) {
  if (backend_ == Backend::Keyring) {
    if (keyringWrite(name, value)) {
      fileRemove(name);
      return true;
    }
    qCDebug(lcSecureStore) << "keyring refused the write, using key files";
    backend_ = Backend::KeyFile;
  }
  return fileWrite(name, value);
}

bool SecureStore::remove(const QString& name) {
  bool removed = false;
  if (backend_ == Backend::Keyring) removed = keyringRemove(name);
  return fileRemove(name) || removed;
}

SecureStore::KeyringResult SecureStore::keyringRead(const QString& name, QByteArray& out) const {
  auto* job = new QKeychain::ReadPasswordJob(service_);
  job->setKey(name);
  auto outcome = runJob(job, true);
  if (outcome->error == QKeychain::NoError) {
    out = outcome->data;
    return KeyringResult::Ok;
  }
  return outcome->error == QKeychain::EntryNotFound ? KeyringResult::NotFound : KeyringResult::Failed;
}

bool SecureStore::keyringWrite(const QString& name, const QByteArray& value) const {
  auto* job = new QKeychain::WritePasswordJob(service_);
  job->setKey(name);
  job->setBinaryData(value);
  return runJob(job, false)->error == QKeychain::NoError;
}

bool SecureStore::keyringRemove(const QString& name) const {
  auto* job = new QKeychain::DeletePasswordJob(service_);
  job->setKey(name);
  return runJob(job, false)->error == QKeychain::NoError;
}

std::optional<QByteArray> SecureStore::fileRead(const QString& name) const {
  QFile file(keyFilePath(name));
  if (!file.exists()) return std::nullopt;
  // Tighten a file that someone widened; the secret is only ours to read.
  ::chmod(QFile::encodeName(file.fileName()).constData(), S_IRUSR | S_IWUSR);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return file.readAll();
}

bool SecureStore::fileWrite(const QString& name, const QByteArray& value) const {
  if (!QDir().mkpath(dataDir_)) return false;
  const QByteArray path = QFile::encodeName(keyFilePath(name));
  // A temporary file of this write alone, made new (never one that is there, nor the target of
  // a link there) and 0600 from the start, so the secret is never readable by others, not even
  // briefly; two writers of one secret each rename a whole file of their own.
  QByteArray temp = path + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
  qsizetype written = 0;
  while (ok && written < value.size()) {
    const ssize_t n = ::write(fd, value.constData() + written, static_cast<size_t>(value.size() - written));
    if (n <= 0) ok = false;
    else written += n;
  }
  ok = ok && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(temp.constData(), path.constData()) == 0;
  if (!ok) ::unlink(temp.constData());
  return ok;
}

bool SecureStore::fileRemove(const QString& name) const { return QFile::remove(keyFilePath(name)); }

}  // namespace platform
