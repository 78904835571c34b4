#include <QSignalSpy>

#include <csignal>

#include "platform/quit_signals.h"

#include <gtest/gtest.h>

namespace {

void (*handlerOf(int signal))(int) {
  struct sigaction current {};
  ::sigaction(signal, nullptr, &current);
  return current.sa_handler;
}

}  // namespace

// Each of the signals a session's end or a terminal sends comes to the event loop as itself, and
// the dispositions that were in place come back when the handlers go.
TEST(QuitSignals, EachSignalReachesTheEventLoopAndTheOldHandlingComesBack) {
  const int signals_[] = {SIGTERM, SIGINT, SIGHUP};
  for (const int signal : signals_) ::signal(signal, SIG_DFL);
  {
    platform::QuitSignals quit;
    ASSERT_TRUE(quit.installed());
    platform::QuitSignals second;
    EXPECT_FALSE(second.installed()) << "one at a time";
    QSignalSpy received(&quit, &platform::QuitSignals::received);
    for (const int signal : signals_) {
      SCOPED_TRACE(signal);
      received.clear();
      ASSERT_EQ(::raise(signal), 0);
      ASSERT_TRUE(received.count() > 0 || received.wait(5000));
      EXPECT_EQ(received.count(), 1);
      EXPECT_EQ(received.first().first().toInt(), signal);
    }
  }
  for (const int signal : signals_) EXPECT_EQ(handlerOf(signal), SIG_DFL) << signal;
}
