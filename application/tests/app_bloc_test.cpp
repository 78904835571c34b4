#include <QTimer>
#include <qcoro/qcorotimer.h>

#include "app/app/bloc.h"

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
    on<SlowAppend>([this](SlowAppend e) -> QCoro::Task<> {
      CounterState started = state();
      started.log << e.tag + QStringLiteral(":start");
      emitState(started);
      QTimer timer;
      timer.setSingleShot(true);
      timer.start(e.delayMs);
      co_await timer;
      CounterState done = state();
      done.log << e.tag + QStringLiteral(":end");
      emitState(done);
    });
  }
};

void waitUntil(const std::function<bool()>& done, int ms = 2000) {
  QEventLoop loop;
  QTimer deadline;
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
