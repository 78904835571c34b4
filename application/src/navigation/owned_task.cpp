#include "app/navigation/owned_task.h"

#include <QLoggingCategory>

namespace app {

// The state holders' category: a coroutine is a state holder's or a page's work.
Q_LOGGING_CATEGORY(lcOwnedTask, "folvan.bloc")

namespace detail {

OwnerWatch::OwnerWatch(const QObject* owner)
    : object_(const_cast<QObject*>(owner)), closable_(dynamic_cast<const ClosableOwner*>(owner)) {}

bool OwnerWatch::gone() const { return object_.isNull() || (closable_ && closable_->isClosed()); }

int& ownedFrames() {
  static int frames = 0;
  return frames;
}

void reportDroppedFailure(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const OwnerGone&) {
  } catch (const std::exception& e) {
    qCWarning(lcOwnedTask) << "coroutine failed:" << e.what();
  } catch (...) {
    qCWarning(lcOwnedTask) << "coroutine failed";
  }
}

}  // namespace detail

int ownedCoroutinesRunning() { return detail::ownedFrames(); }

}  // namespace app
