#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

class QLockFile;
class QLocalServer;

namespace platform {

// One running program per data directory. The first start holds a lock file in the directory
// and listens on a local socket named after it; a second start finds the lock taken and asks
// the first to raise its window, which answers once it has.
//
// A program that is closing stops listening first (stopListening) and keeps the lock until its
// store is closed. A second start that meets it waits for the lock, so that it opens as soon as
// the first is gone; when the lock is still held after the wait, it reports the holder as still
// closing.
class SingleInstance : public QObject {
  Q_OBJECT

 public:
  enum class Start {
    acquired,      // this process holds the directory now
    raised,        // another program holds it and has raised its window
    stillClosing,  // another program holds it and answered nothing for the whole wait
  };

  // How long a start waits for a holder that is closing.
  static constexpr std::chrono::milliseconds kClosingWait{5000};

  // `dataDir` must exist.
  explicit SingleInstance(const QString& dataDir, QObject* parent = nullptr);
  ~SingleInstance() override;

  // Blocks for at most about `wait` (the holder's answer, or the lock once it is dropped).
  Start acquire(std::chrono::milliseconds wait = kClosingWait);

  // The program is closing: later starts no longer get an answer and wait for the lock instead.
  void stopListening();

  static QString serverName(const QString& dataDir);

 signals:
  // Another start on the same directory asked for the window.
  void raiseRequested();

 private:
  bool listen();
  // True when a listening holder answered that it raised its window.
  bool askHolderToRaise(std::chrono::milliseconds wait) const;

  QString dataDir_;
  std::unique_ptr<QLockFile> lock_;
  QLocalServer* server_ = nullptr;
};

}  // namespace platform
