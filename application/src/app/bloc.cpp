/*
 * Keeps a state holder alive until its running handlers have ended. track counts a task in, finish
 * awaits it and passes a thrown exception to the observer and the log, and handlerDone counts it
 * out. dispose closes the holder and deletes it at once when nothing runs; otherwise the last
 * handler to end deletes it.
 */
#include "app/app/bloc.h"

#include <QLoggingCategory>

#include <exception>

namespace app {

Q_LOGGING_CATEGORY(lcBloc, "folvan.bloc")

namespace {
std::shared_ptr<BlocObserver>& observerSlot() {
  static std::shared_ptr<BlocObserver> slot;
  return slot;
}
}  // namespace


BlocBase::~BlocBase() {
  if (running_ > 0) qCWarning(lcBloc) << "state holder deleted with" << running_ << "handlers running";
}

void BlocBase::close() {
  if (closed_) return;
  closed_ = true;
  if (BlocObserver* o = observer()) o->onClose(*this);
  emit closing();
}

void BlocBase::dispose() {
  close();
  disposed_ = true;
  if (running_ == 0) delete this;
}

void BlocBase::setObserver(std::shared_ptr<BlocObserver> observer) { observerSlot() = std::move(observer); }

BlocObserver* BlocBase::observer() { return observerSlot().get(); }

void BlocBase::noteChange() {
  if (BlocObserver* o = observer()) o->onChange(*this);
  emit stateChanged();
}

void BlocBase::track(OwnedTask<> task) {
  // Counted before finish starts, because a task that ends without suspending reaches handlerDone
  // inside this call, and the count must not drop below zero.
  ++running_;
  finish(this, std::move(task));
}

QCoro::Task<> BlocBase::finish(BlocBase* self, OwnedTask<> task) {
  try {
    // Closed while it waited, it ended where it resumed: awaiting it then simply returns.
    co_await std::move(task);
  } catch (const std::exception& e) {
    if (BlocObserver* o = observer()) o->onError(*self, e.what());
    qCWarning(lcBloc) << "handler failed:" << e.what();
  } catch (...) {
    if (BlocObserver* o = observer()) o->onError(*self, "unknown");
    qCWarning(lcBloc) << "handler failed";
  }
  // May delete self, so nothing after this line can touch it.
  self->handlerDone();
}

void BlocBase::handlerDone() {
  if (--running_ == 0 && disposed_) delete this;
}

}  // namespace app
