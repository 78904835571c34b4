#pragma once

#include <QString>
#include <QThread>
#include <QUrl>

#include <atomic>

#include "app/common/common_export.h"

namespace app {

// The thread that fills the local store after a new sign-in. It opens its own database object
// over the data directory (the interface's must be closed first: one store environment at a
// time), its own connection and server facade (no error toasts: failures come back as
// messages), and a live client that never connects, and runs the first full download.
//
// It talks to the interface only through `message`, queued JSON texts in the order sent:
//   {"type":"progress","progress":p}   0.0 at the start, then after every page (p not capped)
//   {"type":"finish"}                  after a complete download, the worker's last act
//   {"type":"error","error":text}      after a failure or an exception, the worker's last act
// Both closing messages are sent after the worker has closed its store.
//
// requestStop() ends the download at once: the request under way is cut off, no further page is
// asked for and nothing more is sent; the worker closes its store and ends. The owner then waits
// for the thread before the interface's store opens again.
class FOLVAN_APP_EXPORT FirstDownloadWorker : public QThread {
  Q_OBJECT

 public:
  FirstDownloadWorker(QString dataDir, QUrl endpoint, QObject* parent = nullptr);
  ~FirstDownloadWorker() override;

  // From any thread.
  void requestStop();
  bool stopRequested() const { return stop_; }

  // The shown text of a failure that has no text of its own.
  static const char* const kFailedText;

 signals:
  void message(const QString& json);
  // Carries a stop to the worker's own thread, where its transfers run.
  void stopAsked();

 protected:
  void run() override;

 private:
  void download();

  const QString dataDir_;
  const QUrl endpoint_;
  std::atomic<bool> stop_ = false;
};

}  // namespace app
