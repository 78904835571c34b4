#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLockFile;
class QLocalServer;

namespace platform {

// One running program per data directory. The first start holds a lock file in the directory
// and listens on a local socket named after it; a second start finds the lock taken, asks the
// first to raise its window and gives up.
class SingleInstance : public QObject {
  Q_OBJECT

 public:
  // `dataDir` must exist.
  explicit SingleInstance(const QString& dataDir, QObject* parent = nullptr);
  ~SingleInstance() override;

  // True when this process holds the directory; false when another one does (it has then
  // been asked to come to the front) or the lock cannot be taken.
  bool acquire();

  static QString serverName(const QString& dataDir);

 signals:
  // Another start on the same directory asked for the window.
  void raiseRequested();

 private:
  QString dataDir_;
  std::unique_ptr<QLockFile> lock_;
  QLocalServer* server_ = nullptr;
};

}  // namespace platform
