/*
 * Keeps the app's preferences and stored version numbers in an INI file inside a directory that
 * only the owner can open. load() must run first, since every getter and setter goes through
 * prefs(), which throws until the settings object exists. Setters change the QSettings object, and
 * sync() has it write pending changes to disk.
 */
#include "local_database/config.h"

#include <QDir>
#include <QFile>
#include <QSettings>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace localdb {

namespace {
// These are the names under which values lie in the file; after renaming one, the value saved
// under the old name is no longer found and its getter answers the default.
const QString kDbVersionKey = QStringLiteral("db_version");
const QString kFormVersionKey = QStringLiteral("form_version");
const QString kAssetsVersionKey = QStringLiteral("assets_version");
const QString kWallpapersVersionKey = QStringLiteral("wallpapers_version");
const QString kAppBuildKey = QStringLiteral("app_build");
const QString kNightModeKey = QStringLiteral("night_mode");
const QString kMultiWindowModeKey = QStringLiteral("multiWindowMode");
const QString kTaskbarColorKey = QStringLiteral("taskbarColor");
const QString kSearchHistoryKey = QStringLiteral("fab_menu_search_history");
}  // namespace

Config::Config() = default;
Config::~Config() = default;

void makePrivateDirectory(const QString& dir) {
  if (!QDir().mkpath(dir)) throw std::runtime_error("cannot create the directory " + dir.toStdString());
  // mkpath follows the umask; the mode is set afterwards so that none is granted to others.
  if (::chmod(QFile::encodeName(dir).constData(), S_IRWXU) != 0) {
    throw std::runtime_error("cannot protect the directory " + dir.toStdString() + ": " +
                             std::strerror(errno));
  }
}

void Config::load(const QString& dataDir) {
  makePrivateDirectory(dataDir);
  const QString path = QDir(dataDir).filePath(QStringLiteral("preferences.ini"));
  // The file is made 0600 before QSettings first writes it; its atomic saves keep
  // the mode of the file they replace.
  const QByteArray encoded = QFile::encodeName(path);
  // There is no O_TRUNC, so preferences that already exist keep their content. The mode given here
  // counts only when the file is created, which is why fchmod follows for a file that was there
  // before.
  const int fd = ::open(encoded.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd >= 0) {
    ::fchmod(fd, S_IRUSR | S_IWUSR);
    ::close(fd);
  }
  prefs_ = std::make_unique<QSettings>(path, QSettings::IniFormat);
}

void Config::sync() { prefs().sync(); }

QSettings& Config::prefs() const {
  if (!prefs_) throw std::logic_error("preferences read before they were loaded");
  return *prefs_;
}

// Answers -1 both for a missing key and for a value that is no integer, so a fresh install reads
// as version -1. An INI file holds text: "12" converts to 12, while "abc" clears ok and gives -1.
qint64 Config::_getInt(const QString& key) const {
  const QVariant value = prefs().value(key);
  if (!value.isValid()) return -1;
  bool ok = false;
  const qint64 number = value.toLongLong(&ok);
  return ok ? number : -1;
}

void Config::write(const QString& key, const QVariant& value) { prefs().setValue(key, value); }

qint64 Config::getDbVersion() const { return _getInt(kDbVersionKey); }
// Takes no argument: it stamps the version this build was compiled with, so call it once the
// stored data matches that version.
void Config::setDbVersion() { write(kDbVersionKey, kDbVersion); }
qint64 Config::getFormVersion() const { return _getInt(kFormVersionKey); }
void Config::setFormVersion(qint64 version) { write(kFormVersionKey, version); }
qint64 Config::getAssetsVersion() const { return _getInt(kAssetsVersionKey); }
void Config::setAssetsVersion(qint64 version) { write(kAssetsVersionKey, version); }
qint64 Config::getWallpapersVersion() const { return _getInt(kWallpapersVersionKey); }
void Config::setWallpaperVersion(qint64 version) { write(kWallpapersVersionKey, version); }
qint64 Config::getAppBuild() const { return _getInt(kAppBuildKey); }
void Config::setAppBuild() { write(kAppBuildKey, kAppBuild); }

bool Config::nightMode() const { return prefs().value(kNightModeKey, false).toBool(); }
void Config::setNightMode(bool on) { write(kNightModeKey, on); }
bool Config::multiWindowMode() const { return prefs().value(kMultiWindowModeKey, true).toBool(); }
void Config::setMultiWindowMode(bool on) { write(kMultiWindowModeKey, on); }

// Falls back to 0 rather than the -1 of _getInt, so callers get index 0 when nothing usable is
// stored.
qint64 Config::taskbarColor() const {
  const QVariant value = prefs().value(kTaskbarColorKey);
  bool ok = false;
  const qint64 index = value.toLongLong(&ok);
  return value.isValid() && ok ? index : 0;
}
void Config::setTaskbarColor(qint64 index) { write(kTaskbarColorKey, index); }

QStringList Config::searchHistory() const { return prefs().value(kSearchHistoryKey).toStringList(); }
void Config::setSearchHistory(const QStringList& history) { write(kSearchHistoryKey, history); }

}  // namespace localdb
