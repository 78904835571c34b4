#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace platform {

// The platform's secure credential store for small secrets (such as the key that encrypts the
// store's secret slots). It uses the Secret Service through QtKeychain; where no keyring runs
// (tests, headless machines) it keeps each secret in a file of mode 0600 in the data directory.
// The keyring is only tried when a session bus is announced, and every keyring call gives up
// after a short time, so a missing or locked keyring never blocks the caller for long.
class SecureStore {
 public:
  enum class Backend { Keyring, KeyFile };

  // `dataDir` receives the key files; `service` names this program's items in the keyring.
  explicit SecureStore(QString dataDir, QString service = QStringLiteral("folvan"));
  SecureStore(QString dataDir, QString service, Backend backend);

  // Where the secrets go now; a keyring that fails switches this store to key files.
  Backend backend() const { return backend_; }

  std::optional<QByteArray> read(const QString& name);
  bool write(const QString& name, const QByteArray& value);
  bool remove(const QString& name);

  // Path of the key file that holds `name` in the fallback.
  QString keyFilePath(const QString& name) const;

  // Whether a keyring may run here: an application object exists, a session bus is announced
  // and FOLVAN_SECURE_STORE is not "file". Cheap: it does not contact the keyring.
  static bool keyringMayRun();

 private:
  enum class KeyringResult { Ok, NotFound, Failed };
  KeyringResult keyringRead(const QString& name, QByteArray& out) const;
  bool keyringWrite(const QString& name, const QByteArray& value) const;
  bool keyringRemove(const QString& name) const;
  std::optional<QByteArray> fileRead(const QString& name) const;
  bool fileWrite(const QString& name, const QByteArray& value) const;
  bool fileRemove(const QString& name) const;

  QString dataDir_;
  QString service_;
  Backend backend_;
};

}  // namespace platform
