#include "local_database/config.h"

#include <QDir>
#include <QSettings>

#include <stdexcept>

namespace localdb {

namespace {
const QString kDbVersionKey = QStringLiteral("db_version");
const QString kFormVersionKey = QStringLiteral("form_version");
const QString kAssetsVersionKey = QStringLiteral("assets_version");
const QString kWallpapersVersionKey = QStringLiteral("wallpapers_version");
const QString kAppBuildKey = QStringLiteral("app_build");
const QString kNightModeKey = QStringLiteral("night_mode");
const QString kMultiWindowModeKey = QStringLiteral("multiWindowMode");
const QString kTaskbarColorKey = QStringLiteral("taskbarColor");
}  // namespace

Config::Config() = default;
Config::~Config() = default;

void Config::load(const QString& dataDir) {
  QDir().mkpath(dataDir);
  prefs_ = std::make_unique<QSettings>(QDir(dataDir).filePath(QStringLiteral("preferences.ini")),
                                       QSettings::IniFormat);
}

void Config::sync() { prefs().sync(); }

QSettings& Config::prefs() const {
  if (!prefs_) throw std::logic_error("preferences read before they were loaded");
  return *prefs_;
}

qint64 Config::_getInt(const QString& key) const {
  const QVariant value = prefs().value(key);
  if (!value.isValid()) return -1;
  bool ok = false;
  const qint64 number = value.toLongLong(&ok);
  return ok ? number : -1;
}

void Config::write(const QString& key, const QVariant& value) { prefs().setValue(key, value); }

qint64 Config::getDbVersion() const { return _getInt(kDbVersionKey); }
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

qint64 Config::taskbarColor() const {
  const QVariant value = prefs().value(kTaskbarColorKey);
  bool ok = false;
  const qint64 index = value.toLongLong(&ok);
  return value.isValid() && ok ? index : 0;
}
void Config::setTaskbarColor(qint64 index) { write(kTaskbarColorKey, index); }

}  // namespace localdb
