#pragma once

#include <QObject>

class QSocketNotifier;

namespace platform {

// SIGTERM, SIGINT and SIGHUP (the session ends, Ctrl+C in a terminal) turned into a signal on
// the event loop, so that the program ends the way it chooses rather than where the signal
// found it. The handler only writes a byte to a socket pair; the event loop reads it.
//
// One at a time in a process; the dispositions it replaced come back when it goes.
class QuitSignals : public QObject {
  Q_OBJECT

 public:
  explicit QuitSignals(QObject* parent = nullptr);
  ~QuitSignals() override;

  // Whether the handlers are in place (a socket pair could be made).
  bool installed() const { return notifier_ != nullptr; }

 signals:
  // On the event loop, once per signal received.
  void received(int signal);

 private:
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace platform
