#include "platform/quit_signals.h"

#include <QPointer>
#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>

namespace platform {

namespace {

constexpr std::array<int, 3> kSignals{SIGTERM, SIGINT, SIGHUP};

// The handler's end and the event loop's end of the pair; the previous dispositions.
int pair[2] = {-1, -1};
struct sigaction previous[kSignals.size()];

void onSignal(int signal) {
  // Only async-signal-safe calls here: one byte naming the signal. The interrupted code may be
  // about to read errno, which write() can change.
  const int savedErrno = errno;
  const char byte = static_cast<char>(signal);
  [[maybe_unused]] const auto written = ::write(pair[0], &byte, 1);
  errno = savedErrno;
}

}  // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
  if (pair[0] >= 0) return;  // another one is in place
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pair) != 0) {
    pair[0] = pair[1] = -1;
    return;
  }
  notifier_ = new QSocketNotifier(pair[1], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] {
    // A receiver may end this object: each byte is read and told while it still stands.
    const QPointer<QuitSignals> self(this);
    char byte = 0;
    while (self && ::read(pair[1], &byte, 1) == 1) emit received(static_cast<unsigned char>(byte));
  });
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &action, &previous[i]);
}

QuitSignals::~QuitSignals() {
  if (!notifier_) return;
  for (std::size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &previous[i], nullptr);
  delete notifier_;
  ::close(pair[0]);
  ::close(pair[1]);
  pair[0] = pair[1] = -1;
}

}  // namespace platform
