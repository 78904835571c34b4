#pragma once

#include <QAnimationDriver>
#include <QCoreApplication>

namespace frametest {

// Animation time that the test moves by hand. While one is alive, property animations of the
// main thread advance only when told, so a test can look at an animation halfway through
// however loaded the machine is. Timers keep real time.
class AnimationClock : public QAnimationDriver {
 public:
  AnimationClock() { install(); }
  ~AnimationClock() override { uninstall(); }

  qint64 elapsed() const override { return now_; }
  // Moves animation time on by `ms` and lets every running animation catch up.
  void advanceBy(int ms) {
    // An animation started since the last step joins the running ones through a chain of
    // posted calls, and the first step after it only takes its start time.
    for (int i = 0; i < 3; ++i) {
      QCoreApplication::processEvents();
      advance();
    }
    now_ += ms;
    advance();
  }

 private:
  qint64 now_ = 0;
};

}  // namespace frametest
