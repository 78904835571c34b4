#pragma once

#include <QObject>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <concepts>
#include <coroutine>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include "app/common/common_export.h"

namespace app {

// An owner that is closed before it is deleted (a state holder): its coroutines end once it is
// closed, as they do once it is deleted.
class FOLVAN_APP_EXPORT ClosableOwner {
 public:
  virtual bool isClosed() const = 0;

 protected:
  ~ClosableOwner() = default;
};

// Thrown where an owned coroutine resumes after its owner went: it ends that coroutine and every
// owned coroutine awaiting it, and is caught quietly where the chain was started. Not a
// std::exception, so that no handler's `catch (const std::exception&)` takes it for a failure.
struct OwnerGone {};

// How many owned coroutines have started and not yet ended: for tests that wait until what a
// closed page started has settled.
FOLVAN_APP_EXPORT int ownedCoroutinesRunning();

namespace detail {

// Whether the owner of a coroutine is still there: a QObject not yet deleted and, when it is a
// state holder, not closed.
class FOLVAN_APP_EXPORT OwnerWatch {
 public:
  explicit OwnerWatch(const QObject* owner);
  bool gone() const;

 private:
  QPointer<QObject> object_;
  const ClosableOwner* closable_ = nullptr;  // the same object, when it closes before it goes
};

// The awaiter of whatever an owned coroutine awaits, as Qt's coroutine library would await it.
template <class A>
decltype(auto) innerAwaiter(A&& awaitable) {
  using Plain = std::remove_cvref_t<A>;
  if constexpr (requires { std::forward<A>(awaitable).operator co_await(); }) {
    return std::forward<A>(awaitable).operator co_await();
  } else if constexpr (requires { operator co_await(std::forward<A>(awaitable)); }) {
    return operator co_await(std::forward<A>(awaitable));
  } else if constexpr (requires { typename QCoro::detail::awaiter_type_t<Plain>; }) {
    return QCoro::detail::awaiter_type_t<Plain>{awaitable};
  } else {
    // Already an awaiter: it lives in the awaiting expression until it resumes.
    return static_cast<A&&>(awaitable);
  }
}

// Awaits the inner awaiter, then ends the coroutine if its owner went while it waited.
template <class Inner>
class Guarded {
 public:
  Guarded(Inner&& inner, const OwnerWatch& watch) : inner_(std::forward<Inner>(inner)), watch_(watch) {}
  bool await_ready() { return inner_.await_ready(); }
  template <class Handle>
  auto await_suspend(Handle handle) {
    return inner_.await_suspend(handle);
  }
  decltype(auto) await_resume() {
    if (watch_.gone()) throw OwnerGone{};
    return inner_.await_resume();
  }

 private:
  Inner inner_;  // a value, or a reference to an awaiter that outlives the suspension
  const OwnerWatch& watch_;
};

template <class T>
class OwnedPromise;

}  // namespace detail

// A coroutine owned by a state holder or a widget: the object whose member it is (or, for a
// static or free coroutine, the QObject passed as its first argument). Every co_await inside it
// ends the coroutine when its owner was closed or deleted meanwhile, so that nothing after the
// wait touches a repository, a page, the router or a process-wide callback of a page that is gone.
// A coroutine with no owner does not compile: write it as a member.
//
// Starts at once, like QCoro::Task; may be awaited once (also from a QCoro::Task) or let go with
// detach(), after which it runs to its end on its own and a failure of it goes to the log.
// Awaiting one whose owner went returns at once for OwnedTask<void> and throws OwnerGone for a
// value, which the awaiting owned coroutine ends with.
//
// [[nodiscard]]: a task dropped without a word is more often a forgotten co_await than a choice,
// so letting one go is written out with detach().
template <class T = void>
class [[nodiscard]] OwnedTask {
 public:
  using promise_type = detail::OwnedPromise<T>;
  using Handle = std::coroutine_handle<promise_type>;
  using value_type = T;

  OwnedTask() = default;
  explicit OwnedTask(Handle handle) : handle_(handle) {}
  OwnedTask(OwnedTask&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  OwnedTask& operator=(OwnedTask&& other) noexcept {
    if (this != &other) {
      release();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  OwnedTask(const OwnedTask&) = delete;
  OwnedTask& operator=(const OwnedTask&) = delete;
  ~OwnedTask() { release(); }

  bool isReady() const { return !handle_ || handle_.done(); }

  // Nobody waits for it: it goes on to its end on its own (it started at the call).
  void detach() && { release(); }

  auto operator co_await() const noexcept {
    struct Awaiter {
      Handle handle;
      bool await_ready() const noexcept { return !handle || handle.done(); }
      void await_suspend(std::coroutine_handle<> awaiting) noexcept { handle.promise().continuation = awaiting; }
      decltype(auto) await_resume() { return handle.promise().result(); }
    };
    return Awaiter{handle_};
  }

 private:
  void release() {
    if (!handle_) return;
    if (handle_.done()) {
      // Ended before anyone could wait for it (it failed before its first wait, say): what it
      // left has no one else to go to.
      handle_.promise().dropFailure();
      handle_.destroy();
    } else {
      handle_.promise().detached = true;  // the frame frees itself when it ends
    }
    handle_ = {};
  }

  Handle handle_;
};

namespace detail {

FOLVAN_APP_EXPORT void reportDroppedFailure(std::exception_ptr failure);
FOLVAN_APP_EXPORT int& ownedFrames();

template <class T>
class OwnedPromiseBase {
 public:
  // A member coroutine: its object is the owner.
  template <class Self, class... Args>
    requires std::derived_from<Self, QObject>
  explicit OwnedPromiseBase(const Self& self, const Args&...) : watch_(&self) {
    ++ownedFrames();
  }
  // A static or free coroutine that names its owner first.
  template <class Self, class... Args>
    requires std::derived_from<Self, QObject>
  explicit OwnedPromiseBase(const Self* self, const Args&...) : watch_(self) {
    ++ownedFrames();
  }
  template <class Self, class... Args>
    requires std::derived_from<Self, QObject>
  explicit OwnedPromiseBase(Self* self, const Args&...) : watch_(self) {
    ++ownedFrames();
  }
  ~OwnedPromiseBase() { --ownedFrames(); }
  OwnedPromiseBase(const OwnedPromiseBase&) = delete;
  OwnedPromiseBase& operator=(const OwnedPromiseBase&) = delete;

  std::suspend_never initial_suspend() const noexcept { return {}; }

  auto final_suspend() noexcept {
    struct Final {
      bool await_ready() const noexcept { return false; }
      std::coroutine_handle<> await_suspend(std::coroutine_handle<OwnedPromise<T>> handle) noexcept {
        auto& promise = handle.promise();
        if (promise.continuation) return promise.continuation;
        if (promise.detached) {
          promise.dropFailure();
          handle.destroy();
        }
        return std::noop_coroutine();
      }
      void await_resume() const noexcept {}
    };
    return Final{};
  }

  void unhandled_exception() noexcept { failure_ = std::current_exception(); }

  template <class A>
  auto await_transform(A&& awaitable) {
    using Inner = decltype(innerAwaiter(std::forward<A>(awaitable)));
    return Guarded<Inner>(innerAwaiter(std::forward<A>(awaitable)), watch_);
  }

  std::coroutine_handle<> continuation;
  bool detached = false;

  // A dropped coroutine's failure has no one to go to but the log; its owner going is no failure.
  void dropFailure() noexcept {
    if (failure_) reportDroppedFailure(std::exchange(failure_, nullptr));
  }

 protected:
  // Taken by the one who awaited it, so that the task's end does not report it again.
  void rethrowFailure() {
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  }

 private:
  OwnerWatch watch_;
  std::exception_ptr failure_;
};

template <class T>
class OwnedPromise : public OwnedPromiseBase<T> {
 public:
  // The coroutine's arguments (a member's object first): the base finds the owner among them.
  template <class... Args>
  explicit OwnedPromise(Args&... args) : OwnedPromiseBase<T>(args...) {}
  OwnedTask<T> get_return_object() { return OwnedTask<T>(std::coroutine_handle<OwnedPromise>::from_promise(*this)); }
  template <class V>
  void return_value(V&& value) {
    value_.emplace(std::forward<V>(value));
  }
  T result() {
    this->rethrowFailure();
    return std::move(*value_);
  }

 private:
  std::optional<T> value_;
};

template <>
class OwnedPromise<void> : public OwnedPromiseBase<void> {
 public:
  template <class... Args>
  explicit OwnedPromise(Args&... args) : OwnedPromiseBase<void>(args...) {}
  OwnedTask<void> get_return_object() {
    return OwnedTask<void>(std::coroutine_handle<OwnedPromise>::from_promise(*this));
  }
  void return_void() {}
  // Awaited where its owner went, it has simply ended: there is no value to miss.
  void result() {
    try {
      rethrowFailure();
    } catch (const OwnerGone&) {
    }
  }
};

}  // namespace detail

}  // namespace app
