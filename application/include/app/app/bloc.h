#pragma once

#include <QObject>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <type_traits>
#include <typeindex>
#include <unordered_map>

#include "app/navigation/owned_task.h"
#include "app/common/common_export.h"

namespace app {

class BlocBase;

// Sees every state holder's events, states and failures (one for the process; start-up
// installs AppBlocObserver, which adds nothing).
class FOLVAN_APP_EXPORT BlocObserver {
 public:
  virtual ~BlocObserver() = default;
  virtual void onEvent(BlocBase& bloc, const char* eventType) {}
  virtual void onChange(BlocBase& bloc) {}
  virtual void onError(BlocBase& bloc, const char* what) {}
  virtual void onClose(BlocBase& bloc) {}
};

// The part of a state holder that does not depend on its state type.
//
// Handlers start as soon as their event is added and may interleave with each other at every
// co_await; nothing is queued or locked. Once closed, a holder emits nothing and takes no more
// events. Handlers and the coroutines they await are OwnedTasks of the holder: a handler still
// suspended when its holder closes ends at its next resumption, before it can touch a repository
// (the root one may be gone by then: a sign-out or reset), a page, the router or a process-wide
// callback. A callback of a timer or reply started by a holder checks isClosed() first.
//
// Ownership: hold a state holder in a BlocPtr (makeBloc). Releasing it closes the holder and
// deletes it once its last running handler has finished, so a handler may use `this` after
// any co_await.
class FOLVAN_APP_EXPORT BlocBase : public QObject, public ClosableOwner {
  Q_OBJECT

 public:
  ~BlocBase() override;

  bool isClosed() const override { return closed_; }
  void close();
  // Closes, then deletes itself now or when the last running handler ends.
  void dispose();
  int runningHandlers() const { return running_; }

  static void setObserver(std::shared_ptr<BlocObserver> observer);
  static BlocObserver* observer();

  struct Disposer {
    void operator()(BlocBase* bloc) const {
      if (bloc) bloc->dispose();
    }
  };

 signals:
  // After every emission, also when the new state equals the old one.
  void stateChanged();
  // Once, as the holder closes: for what it started and must close with it.
  void closing();

 protected:
  BlocBase() = default;
  void noteChange();
  // Runs one handler's task to its end, counting it as running.
  void track(OwnedTask<> task);

  std::unordered_map<std::type_index, std::function<void(const void*)>> handlers_;

 private:
  static QCoro::Task<> finish(BlocBase* self, OwnedTask<> task);
  void handlerDone();

  bool closed_ = false;
  bool disposed_ = false;
  int running_ = 0;
};

template <class B>
using BlocPtr = std::unique_ptr<B, BlocBase::Disposer>;

template <class B, class... Args>
BlocPtr<B> makeBloc(Args&&... args) {
  return BlocPtr<B>(new B(std::forward<Args>(args)...));
}

// A state holder: an immutable state replaced by whole new values, and one handler per event
// type. Views subscribe and render each state.
template <class State>
class Bloc : public BlocBase {
 public:
  const State& state() const { return state_; }

  // Calls `render` with every state emitted from now on, while `receiver` lives.
  QMetaObject::Connection subscribe(QObject* receiver, std::function<void(const State&)> render) {
    return QObject::connect(this, &BlocBase::stateChanged, receiver,
                            [this, render = std::move(render)] { render(state_); });
  }

  // Hands the event to its handler at once; nothing after close, nothing without a handler.
  template <class Event>
  void add(Event event) {
    if (isClosed()) return;
    auto it = handlers_.find(std::type_index(typeid(Event)));
    if (it == handlers_.end()) return;
    if (BlocObserver* o = observer()) o->onEvent(*this, typeid(Event).name());
    it->second(&event);
  }

 protected:
  explicit Bloc(State initial) : state_(std::move(initial)) {}

  // Replaces the state and tells every subscriber, even when nothing changed; nothing once
  // closed.
  void emitState(State next) {
    if (isClosed()) return;
    state_ = std::move(next);
    noteChange();
  }

  // The current state, changed in place without an emission: for what the view already shows
  // (a count it reported itself), where a redraw would only cost.
  State& stateInPlace() { return state_; }

  // Registers the handler of one event type: a coroutine of this holder (OwnedTask<>) or a plain
  // function. The event is passed by value, so it outlives the handler's waits.
  template <class Event, class Handler>
  void on(Handler handler) {
    using Result = std::invoke_result_t<Handler&, Event>;
    static_assert(std::is_void_v<Result> || std::is_same_v<Result, OwnedTask<>>,
                  "a handler returns nothing, or is an OwnedTask<> of its holder when it waits, so that it ends "
                  "once the holder closes");
    handlers_[std::type_index(typeid(Event))] = [this, handler = std::move(handler)](const void* e) {
      const Event& event = *static_cast<const Event*>(e);
      if constexpr (std::is_same_v<Result, OwnedTask<>>) {
        track(handler(event));
      } else {
        handler(event);
      }
    };
  }

 private:
  State state_;
};

}  // namespace app
