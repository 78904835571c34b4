#include "platform/single_instance.h"

#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>

#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>

using platform::SingleInstance;
using namespace std::chrono_literals;

namespace {

// The first program on a directory, with an event loop of its own in another thread, as it is
// in another process: a start here blocks while the holder answers there.
class Holder {
 public:
  explicit Holder(const QString& dir) {
    thread_.start();
    context_ = new QObject;
    context_->moveToThread(&thread_);
    run([this, dir] {
      instance_ = new SingleInstance(dir, context_);
      acquired = instance_->acquire() == SingleInstance::Start::acquired;
      QObject::connect(instance_, &SingleInstance::raiseRequested, context_, [this] { ++raises; });
    });
  }
  ~Holder() {
    run([this] { delete instance_; });
    thread_.quit();
    thread_.wait();
    delete context_;
  }

  // Runs `f` in the holder's thread and waits for it.
  void run(const std::function<void()>& f) { QMetaObject::invokeMethod(context_, f, Qt::BlockingQueuedConnection); }

  // The holder starts closing: it stops listening, and drops the lock after `ms` (never when
  // negative), as a program does once its store is closed.
  void startClosing(int ms) {
    run([this, ms] {
      instance_->stopListening();
      if (ms >= 0) QTimer::singleShot(ms, context_, [this] {
          delete instance_;
          instance_ = nullptr;
        });
    });
  }

  bool acquired = false;
  std::atomic<int> raises = 0;

 private:
  QThread thread_;
  QObject* context_ = nullptr;
  SingleInstance* instance_ = nullptr;
};

}  // namespace

TEST(SingleInstance, ASecondStartAsksTheHolderToRaiseItsWindowAndGivesUp) {
  testsupport::TempDir dir;
  Holder first(dir.path());
  ASSERT_TRUE(first.acquired);

  SingleInstance second(dir.path());
  EXPECT_EQ(second.acquire(), SingleInstance::Start::raised);
  EXPECT_EQ(first.raises.load(), 1);

  testsupport::TempDir other;
  SingleInstance elsewhere(other.path());
  EXPECT_EQ(elsewhere.acquire(), SingleInstance::Start::acquired);
}

TEST(SingleInstance, ASecondStartWaitsForAHolderThatIsClosingAndThenHoldsTheDirectory) {
  testsupport::TempDir dir;
  Holder first(dir.path());
  ASSERT_TRUE(first.acquired);
  first.startClosing(300);

  SingleInstance second(dir.path());
  EXPECT_EQ(second.acquire(), SingleInstance::Start::acquired);
  EXPECT_EQ(first.raises.load(), 0);
}

TEST(SingleInstance, AHolderStillClosingAfterTheWaitIsReported) {
  testsupport::TempDir dir;
  Holder first(dir.path());
  ASSERT_TRUE(first.acquired);
  first.startClosing(-1);

  SingleInstance second(dir.path());
  EXPECT_EQ(second.acquire(600ms), SingleInstance::Start::stillClosing);
}
