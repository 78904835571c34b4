/*
 * Moves the places where the program keeps files into one temporary directory for as long as an
 * object lives. The constructor notes the environment and the current deployment and then
 * redirects both; the destructor puts them back. Both are process-wide, so the object must exist
 * before the code that looks up a folder, and two of them may overlap only when nested.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <optional>

#include "app/common/widget/network_image_cache.h"
#include "platform/deployment.h"

namespace app::testing {

// Gives a test its own folders: the user's cache folder (picture and video caches), Downloads
// and Documents through the user-dirs file, and the data directory; puts everything back after.
class MediaFolders {
 public:
  MediaFolders() : _savedDeployment(platform::Deployment::current()) {
    // A variable that is unset stays an empty optional, distinct from one set to an empty value,
    // so restore() can unset it again.
    if (qEnvironmentVariableIsSet("XDG_CACHE_HOME")) _savedCache = qgetenv("XDG_CACHE_HOME");
    if (qEnvironmentVariableIsSet("XDG_CONFIG_HOME")) _savedConfig = qgetenv("XDG_CONFIG_HOME");
    QDir root(_dir.path());
    for (const char* sub : {"cache", "config", "Downloads", "Documents", "data"}) root.mkpath(QString::fromLatin1(sub));
    QFile dirs(root.filePath(QStringLiteral("config/user-dirs.dirs")));
    if (dirs.open(QIODevice::WriteOnly)) {
      dirs.write("XDG_DOWNLOAD_DIR=\"" + root.filePath(QStringLiteral("Downloads")).toUtf8() + "\"\n");
      dirs.write("XDG_DOCUMENTS_DIR=\"" + root.filePath(QStringLiteral("Documents")).toUtf8() + "\"\n");
    }
    dirs.close();
    qputenv("XDG_CACHE_HOME", root.filePath(QStringLiteral("cache")).toUtf8());
    qputenv("XDG_CONFIG_HOME", root.filePath(QStringLiteral("config")).toUtf8());
    // Starts from the saved deployment, so all settings but the data directory stay as they were.
    platform::Deployment d = _savedDeployment;
    d.dataDir = root.filePath(QStringLiteral("data"));
    platform::Deployment::setCurrent(d);
    // Pictures held in memory by an earlier test would otherwise be served without touching the
    // new folders.
    NetworkImageCache::instance().clearMemory();
  }
  ~MediaFolders() {
    restore("XDG_CACHE_HOME", _savedCache);
    restore("XDG_CONFIG_HOME", _savedConfig);
    platform::Deployment::setCurrent(_savedDeployment);
    NetworkImageCache::instance().clearMemory();
  }
  MediaFolders(const MediaFolders&) = delete;
  MediaFolders& operator=(const MediaFolders&) = delete;

  QString path(const QString& sub = {}) const { return sub.isEmpty() ? _dir.path() : _dir.filePath(sub); }

  // Sets where the default avatar comes from.
  void setFileHost(const QUrl& host) {
    // Changes the host alone and keeps the data directory; the destructor undoes this too.
    platform::Deployment d = platform::Deployment::current();
    d.fileHost = host;
    platform::Deployment::setCurrent(d);
  }

 private:
  static void restore(const char* name, const std::optional<QByteArray>& value) {
    if (value) {
      qputenv(name, *value);
    } else {
      qunsetenv(name);
    }
  }

  QTemporaryDir _dir;
  platform::Deployment _savedDeployment;
  std::optional<QByteArray> _savedCache;
  std::optional<QByteArray> _savedConfig;
};

}  // namespace app::testing
