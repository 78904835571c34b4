#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// A home folder of the test's own while it lives (HOME and XDG_CONFIG_HOME point into it), so
// that what the program saves for the user (workbooks, sheets, pictures) lands there and not in
// the real home; both are as they were after it. With `makeDocuments` its Documents folder is
// made, else left for the program (or the test) to make.
class ScopedHome {
 public:
  explicit ScopedHome(bool makeDocuments = true) : _oldHome(qgetenv("HOME")), _oldConfig(qgetenv("XDG_CONFIG_HOME")) {
    qputenv("HOME", _home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", _home.filePath(QStringLiteral(".config")).toUtf8());
    if (makeDocuments) QDir(_home.path()).mkpath(QStringLiteral("Documents"));
  }
  ~ScopedHome() {
    qputenv("HOME", _oldHome);
    if (_oldConfig.isEmpty()) qunsetenv("XDG_CONFIG_HOME");
    else qputenv("XDG_CONFIG_HOME", _oldConfig);
  }
  ScopedHome(const ScopedHome&) = delete;
  ScopedHome& operator=(const ScopedHome&) = delete;

  bool isValid() const { return _home.isValid(); }
  QString path() const { return _home.path(); }
  QString filePath(const QString& name) const { return _home.filePath(name); }
  QString documents() const { return _home.filePath(QStringLiteral("Documents")); }

 private:
  QTemporaryDir _home;
  QByteArray _oldHome;
  QByteArray _oldConfig;
};

}  // namespace testsupport
