#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QSettings;

namespace localdb {

// Creates `dir` (and its parents) when missing and leaves it 0700, whatever the
// umask: the data directory holds the store, the preferences and the key file.
// Throws std::runtime_error when it cannot be made.
void makePrivateDirectory(const QString& dir);

// Machine-wide preferences that must be known before the store opens or that
// belong to the installation rather than a user. Kept in an ini file under the
// data directory; per-user settings live in the `Settings` record instead.
//
// A Config starts unloaded: every getter and setter of an unloaded Config
// throws std::logic_error (the first-download worker never loads its own).
class Config {
 public:
  static constexpr qint64 kDbVersion = 4;   // schema version this build writes and expects
  static constexpr qint64 kAppBuild = 233;  // build number of this program

  Config();
  ~Config();
  Config(const Config&) = delete;
  Config& operator=(const Config&) = delete;

  // Opens the preferences file `preferences.ini` in `dataDir` (created when missing,
  // 0600 in a 0700 directory whatever the umask).
  void load(const QString& dataDir);
  bool isLoaded() const { return prefs_ != nullptr; }
  // Writes pending values to disk now; setters otherwise return without waiting.
  void sync();

  qint64 getDbVersion() const;
  void setDbVersion();  // always writes kDbVersion
  qint64 getFormVersion() const;
  void setFormVersion(qint64 version);
  qint64 getAssetsVersion() const;
  void setAssetsVersion(qint64 version);
  qint64 getWallpapersVersion() const;
  void setWallpaperVersion(qint64 version);
  qint64 getAppBuild() const;
  void setAppBuild();  // always writes kAppBuild

  bool nightMode() const;
  void setNightMode(bool on);
  bool multiWindowMode() const;
  void setMultiWindowMode(bool on);
  qint64 taskbarColor() const;
  void setTaskbarColor(qint64 index);

  // The quick searches' shared history, newest first; empty when none is stored.
  QStringList searchHistory() const;
  void setSearchHistory(const QStringList& history);

 private:
  QSettings& prefs() const;
  // The stored integer under `key`, or -1 when absent or unreadable.
  qint64 _getInt(const QString& key) const;
  void write(const QString& key, const QVariant& value);

  std::unique_ptr<QSettings> prefs_;
};

}  // namespace localdb
