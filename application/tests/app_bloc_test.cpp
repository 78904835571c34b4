#include <QTimer>
#include <qcoro/qcorotimer.h>

#include "app/app/bloc.h"
#include "app/app/owned_task.h"

#include <stdexcept>

#include <gtest/gtest.h>

namespace {

struct CounterState {
  int value = 0;
  QStringList log;
};
struct Set {
  int value;
};
struct SlowAppend {
  QString tag;
  int delayMs;
};

class CounterBloc : public app::Bloc<CounterState> {
 public:
  CounterBloc() : Bloc(CounterState{}) {
    on<Set>([this](Set e) {
      CounterState next = state();
      next.value = e.value;
      emitState(next);
    });
    on<SlowAppend>([this](SlowAppend e) { return slowAppend(std::move(e)); });
  }

  // What ran after a wait, also past a close: emitState alone would hide it.
  QStringList reached;

  app::OwnedTask<> slowAppend(SlowAppend e) {
    CounterState started = state();
    started.log << e.tag + QStringLiteral(":start");
    emitState(started);
    const int waited = co_await wait(e.delayMs);
    reached << e.tag + QStringLiteral(":after ") + QString::number(waited);
    CounterState done = state();
    done.log << e.tag + QStringLiteral(":end");
    emitState(done);
  }

  // A coroutine of the holder awaited by its handler: it ends there too.
  app::OwnedTask<int> wait(int ms) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
    reached << QStringLiteral("waited");
    co_return ms;
  }
};

void waitUntil(const std::function<bool()>& done, int ms = 2000) {
  QEventLoop loop;
  QTimer deadline;
  deadline.setSingleShot(true);
  deadline.start(ms);
  while (!done() && deadline.isActive()) loop.processEvents(QEventLoop::AllEvents, 10);
}

}  // namespace

TEST(Bloc, EveryEmissionReachesTheViewEvenWithoutAChange) {
  auto bloc = app::makeBloc<CounterBloc>();
  QObject view;
  QList<int> seen;
  bloc->subscribe(&view, [&](const CounterState& s) { seen << s.value; });
  bloc->add(Set{3});
  bloc->add(Set{3});
  EXPECT_EQ(seen, (QList<int>{3, 3}));
}

TEST(Bloc, HandlersStartAtOnceAndInterleaveAtTheirWaits) {
  auto bloc = app::makeBloc<CounterBloc>();
  bloc->add(SlowAppend{QStringLiteral("a"), 80});
  bloc->add(SlowAppend{QStringLiteral("b"), 10});
  EXPECT_EQ(bloc->state().log, (QStringList{"a:start", "b:start"}));
  EXPECT_EQ(bloc->runningHandlers(), 2);
  waitUntil([&] { return bloc->runningHandlers() == 0; });
  EXPECT_EQ(bloc->state().log, (QStringList{"a:start", "b:start", "b:end", "a:end"}));
}

TEST(Bloc, NothingIsEmittedOrHandledAfterClose) {
  auto bloc = app::makeBloc<CounterBloc>();
  QObject view;
  int renders = 0;
  bloc->subscribe(&view, [&](const CounterState&) { ++renders; });
  bloc->add(SlowAppend{QStringLiteral("a"), 20});
  EXPECT_EQ(renders, 1);
  bloc->close();
  bloc->add(Set{7});
  waitUntil([&] { return bloc->runningHandlers() == 0; });
  EXPECT_EQ(renders, 1);
  EXPECT_EQ(bloc->state().value, 0);
}

TEST(Bloc, ReleasedWhileAHandlerWaitsItIsDeletedWhenTheHandlerEnds) {
  auto bloc = app::makeBloc<CounterBloc>();
  QPointer<CounterBloc> watch(bloc.get());
  bloc->add(SlowAppend{QStringLiteral("a"), 20});
  bloc.reset();
  EXPECT_FALSE(watch.isNull());
  waitUntil([&] { return watch.isNull(); });
  EXPECT_TRUE(watch.isNull());
}

// Closed while it waited, a handler ends where it resumes: nothing after the wait runs, neither in
// the handler nor in the coroutine of the holder it awaited, and the holder goes once it ended.
TEST(Bloc, AHandlerClosedWhileItWaitsRunsNothingAfterTheWait) {
  auto bloc = app::makeBloc<CounterBloc>();
  QPointer<CounterBloc> watch(bloc.get());
  bloc->add(SlowAppend{QStringLiteral("a"), 20});
  bloc->add(SlowAppend{QStringLiteral("b"), 5});
  waitUntil([&] { return watch->reached.size() == 2; });
  EXPECT_EQ(watch->reached, (QStringList{"waited", "b:after 5"}));
  const int before = app::ownedCoroutinesRunning();
  bloc.reset();
  waitUntil([&] { return watch.isNull(); });
  EXPECT_TRUE(watch.isNull());
  EXPECT_EQ(app::ownedCoroutinesRunning(), before - 2) << "the handler and its wait both ended";
}

namespace {

// A widget's own coroutines: they end with the widget, and hand back values and failures.
class Page : public QObject {
 public:
  explicit Page(QStringList& reached) : reached(reached) {}
  QStringList& reached;
  app::OwnedTask<int> twice(int value, int ms) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
    reached << QStringLiteral("twice");
    co_return value * 2;
  }
  app::OwnedTask<> load(int ms) {
    const int value = co_await twice(21, ms);
    reached << QStringLiteral("loaded ") + QString::number(value);
  }
  app::OwnedTask<> fail() {
    co_await twice(1, 1);
    throw std::runtime_error("refused");
  }
};

// Started from outside any owner, as a test or a plain callback does.
QCoro::Task<QString> outcomeOf(app::OwnedTask<> task) {
  try {
    co_await std::move(task);
    co_return QStringLiteral("done");
  } catch (const app::OwnerGone&) {
    co_return QStringLiteral("owner gone");
  } catch (const std::exception& e) {
    co_return QString::fromUtf8(e.what());
  }
}

QCoro::Task<QString> valueOf(app::OwnedTask<int> task) {
  try {
    co_return QString::number(co_await std::move(task));
  } catch (const app::OwnerGone&) {
    co_return QStringLiteral("owner gone");
  }
}

}  // namespace

TEST(OwnedTask, EndsWithItsOwnerAndOtherwiseHandsBackValuesAndFailures) {
  {
    QStringList reached;
    Page page(reached);
    EXPECT_EQ(QCoro::waitFor(outcomeOf(page.load(1))), QStringLiteral("done"));
    EXPECT_EQ(reached, (QStringList{"twice", "loaded 42"}));
    EXPECT_EQ(QCoro::waitFor(outcomeOf(page.fail())), QStringLiteral("refused"));
  }
  {
    // Dropped, it runs to its end on its own.
    QStringList reached;
    Page page(reached);
    static_cast<void>(page.load(1));
    waitUntil([&] { return reached.size() == 2; });
    EXPECT_EQ(reached, (QStringList{"twice", "loaded 42"}));
  }
  {
    // Deleted while it waits: nothing after the wait runs, and its frames are freed.
    const int before = app::ownedCoroutinesRunning();
    QStringList reached;
    auto* page = new Page(reached);
    static_cast<void>(page->load(5));
    EXPECT_EQ(app::ownedCoroutinesRunning(), before + 2);
    {
      auto loading = outcomeOf(page->load(5));
      auto value = valueOf(page->twice(1, 5));
      delete page;
      // What waits from outside for one that ended so: a plain wait ends, a value is missing.
      EXPECT_EQ(QCoro::waitFor(std::move(loading)), QStringLiteral("done"));
      EXPECT_EQ(QCoro::waitFor(std::move(value)), QStringLiteral("owner gone"));
    }
    waitUntil([&] { return app::ownedCoroutinesRunning() == before; });
    EXPECT_EQ(app::ownedCoroutinesRunning(), before);
    EXPECT_TRUE(reached.isEmpty());
  }
}
