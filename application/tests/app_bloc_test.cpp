#include <QTimer>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include "app/app/bloc.h"
#include "app/navigation/owned_task.h"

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
// A wait the test ends when it chooses: open() sends `opened` from the event loop. A signal of
// its own, not a timer's timeout: that one carries a private tag that an awaited signal passes on
// as a null reference.
class Gate : public QObject {
  Q_OBJECT
 public:
  void open() { QMetaObject::invokeMethod(this, [this] { emit opened(); }, Qt::QueuedConnection); }
 signals:
  void opened();
};
struct SlowAppend {
  QString tag;
  Gate* gate;
};

class CounterBloc : public app::Bloc<CounterState> {
 public:
  explicit CounterBloc(QStringList& reached) : Bloc(CounterState{}), reached(reached) {
    on<Set>([this](Set e) {
      CounterState next = state();
      next.value = e.value;
      emitState(next);
    });
    on<SlowAppend>([this](SlowAppend e) { return slowAppend(std::move(e)); });
  }

  // What ran after a wait, also past a close (emitState alone would hide it). Kept by the test:
  // the holder may be deleted before it is read.
  QStringList& reached;

  app::OwnedTask<> slowAppend(SlowAppend e) {
    CounterState started = state();
    started.log << e.tag + QStringLiteral(":start");
    emitState(started);
    co_await wait(*e.gate);
    reached << e.tag + QStringLiteral(":after");
    CounterState done = state();
    done.log << e.tag + QStringLiteral(":end");
    emitState(done);
  }

  // A coroutine of the holder awaited by its handler: it ends there too.
  app::OwnedTask<int> wait(Gate& gate) {
    co_await qCoro(&gate, &Gate::opened);
    reached << QStringLiteral("waited");
    co_return 0;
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
  QStringList reached;
  auto bloc = app::makeBloc<CounterBloc>(reached);
  QObject view;
  QList<int> seen;
  bloc->subscribe(&view, [&](const CounterState& s) { seen << s.value; });
  bloc->add(Set{3});
  bloc->add(Set{3});
  EXPECT_EQ(seen, (QList<int>{3, 3}));
}

TEST(Bloc, HandlersStartAtOnceAndInterleaveAtTheirWaits) {
  QStringList reached;
  auto bloc = app::makeBloc<CounterBloc>(reached);
  Gate a, b;
  bloc->add(SlowAppend{QStringLiteral("a"), &a});
  bloc->add(SlowAppend{QStringLiteral("b"), &b});
  EXPECT_EQ(bloc->state().log, (QStringList{"a:start", "b:start"}));
  EXPECT_EQ(bloc->runningHandlers(), 2);
  b.open();
  waitUntil([&] { return bloc->runningHandlers() == 1; });
  a.open();
  waitUntil([&] { return bloc->runningHandlers() == 0; });
  EXPECT_EQ(bloc->state().log, (QStringList{"a:start", "b:start", "b:end", "a:end"}));
}

TEST(Bloc, NothingIsEmittedOrHandledAfterClose) {
  QStringList reached;
  auto bloc = app::makeBloc<CounterBloc>(reached);
  QObject view;
  int renders = 0;
  bloc->subscribe(&view, [&](const CounterState&) { ++renders; });
  Gate a;
  bloc->add(SlowAppend{QStringLiteral("a"), &a});
  EXPECT_EQ(renders, 1);
  bloc->close();
  bloc->add(Set{7});
  a.open();
  waitUntil([&] { return bloc->runningHandlers() == 0; });
  EXPECT_EQ(renders, 1);
  EXPECT_EQ(bloc->state().value, 0);
}

TEST(Bloc, ReleasedWhileAHandlerWaitsItIsDeletedWhenTheHandlerEnds) {
  QStringList reached;
  auto bloc = app::makeBloc<CounterBloc>(reached);
  QPointer<CounterBloc> watch(bloc.get());
  Gate a;
  bloc->add(SlowAppend{QStringLiteral("a"), &a});
  bloc.reset();
  EXPECT_FALSE(watch.isNull());
  a.open();
  waitUntil([&] { return watch.isNull(); });
  EXPECT_TRUE(watch.isNull());
}

// Closed while it waited, a handler ends where it resumes: nothing after the wait runs, neither in
// the handler nor in the coroutine of the holder it awaited, and the holder goes once it ended.
TEST(Bloc, AHandlerClosedWhileItWaitsRunsNothingAfterTheWait) {
  QStringList reached;
  auto bloc = app::makeBloc<CounterBloc>(reached);
  QPointer<CounterBloc> watch(bloc.get());
  Gate a, b;
  bloc->add(SlowAppend{QStringLiteral("a"), &a});
  bloc->add(SlowAppend{QStringLiteral("b"), &b});
  b.open();
  waitUntil([&] { return reached.size() == 2; });
  EXPECT_EQ(reached, (QStringList{"waited", "b:after"}));
  const int before = app::ownedCoroutinesRunning();
  bloc.reset();
  // a's wait ends only now, after the close.
  a.open();
  waitUntil([&] { return watch.isNull(); });
  EXPECT_TRUE(watch.isNull());
  EXPECT_EQ(reached, (QStringList{"waited", "b:after"})) << "a's wait and handler went on after the close";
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
  app::OwnedTask<> failAtOnce() {
    throw std::runtime_error("refused at once");
    co_return;
  }
};

// The warnings of the state holders' log, while a test looks.
QStringList* warnings = nullptr;
void keepWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (warnings && type == QtWarningMsg && QLatin1String(context.category) == QLatin1String("folvan.bloc"))
    warnings->append(message);
}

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
    page.load(1).detach();
    waitUntil([&] { return reached.size() == 2; });
    EXPECT_EQ(reached, (QStringList{"twice", "loaded 42"}));
  }
  {
    // Deleted while it waits: nothing after the wait runs, and its frames are freed.
    const int before = app::ownedCoroutinesRunning();
    QStringList reached;
    auto* page = new Page(reached);
    page->load(5).detach();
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

// Let go, a task's failure goes to the log, also when it failed before its first wait (it has
// ended before anyone could let it go); one that was awaited is not logged again at its end.
TEST(OwnedTask, ALetGoFailureIsLoggedOnceWhenItComesAndAnAwaitedOneIsNot) {
  QStringList seen;
  warnings = &seen;
  const QtMessageHandler previous = qInstallMessageHandler(keepWarnings);
  QStringList reached;
  Page page(reached);
  page.failAtOnce().detach();
  page.fail().detach();
  waitUntil([&] { return seen.size() >= 2; });
  EXPECT_EQ(seen, (QStringList{"coroutine failed: refused at once", "coroutine failed: refused"}));
  seen.clear();
  EXPECT_EQ(QCoro::waitFor(outcomeOf(page.failAtOnce())), QStringLiteral("refused at once"));
  EXPECT_EQ(QCoro::waitFor(outcomeOf(page.fail())), QStringLiteral("refused"));
  QCoreApplication::processEvents();
  EXPECT_TRUE(seen.isEmpty()) << seen.join(QLatin1Char('\n')).toStdString();
  qInstallMessageHandler(previous);
  warnings = nullptr;
}

#include "app_bloc_test.moc"
