// The first-download screen: what each status shows, the percentage, the start button's fade
// and where it leads; and every status rendered day and night into
// <build>/application/widget-shots/initial_<status>_<day|night>.png.

#include <QApplication>
#include <QDir>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QTest>

#include "app/app/routes.h"
#include "app/navigation/window_manager_taskbar.h"
#include "app/common/util/statics.h"
#include "app/common/util/utility_lookups.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/widget/door.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/lottie_view.h"
#include "app/initial/initial.h"
#include "platform/deployment.h"
#include "repository/application_repository.h"
#include "testsupport/temp_dir.h"
#include "animation_clock.h"

#include <gtest/gtest.h>
#include "testsupport/paths.h"
#include "widget_shots.h"

namespace {

using app::InitialStatus;

// A state holder whose states the test sets; it never starts a download.
class ShownBloc : public app::InitialBloc {
 public:
  using InitialBloc::InitialBloc;
  // Publishes a whole new state. An argument left out is empty in it rather than kept from the
  // call before, so show(finishRain) without a progress also drops the percentage that an earlier
  // loading state carried.
  void show(InitialStatus status, std::optional<double> progress = std::nullopt,
            std::optional<QString> error = std::nullopt) {
    emitState(app::InitialState{status, progress, error});
  }
};

// Fixture for the screen over a state holder driven by hand. Tests build a view with makeView,
// push states through bloc->show and read the result back from the view's named children; no event
// has to be sent to the state holder.
class InitialScreen : public ::testing::Test {
 protected:
  // The palette is derived by setColors, so the night flag is set before that call. Both come
  // before any view is built, as do the fonts and the assets root that the pictures and animations
  // are read from.
  void SetUp() override {
    app::loadFonts();
    app::UtilityLookups::setAssetsRoot(
        QString::fromStdString(testsupport::standInAssetsDir()));
    app::FColors::nightMode = false;
    app::FColors::setColors();
    // The repository keeps its data in the fixture's own temporary directory, and each test gets a
    // new fixture, so nothing stored by one test is found by the next.
    platform::Deployment deployment;
    deployment.dataDir = dir.path();
    root = std::make_unique<repository::ApplicationRepository>(repository::ApplicationRepository::Callbacks{},
                                                               deployment);
    bloc = app::makeBloc<ShownBloc>(*root);
  }
  // The assets root and the colours are static and outlive the fixture. Without this reset, a test
  // run after Shots in the same process would start with the night palette.
  void TearDown() override {
    app::UtilityLookups::setAssetsRoot({});
    app::FColors::nightMode = false;
    app::FColors::setColors();
  }

  // Without a parent the caller owns the view, and the tests hold it in a unique_ptr; with a
  // parent, Qt deletes it along with that parent.
  app::InitialView* makeView(QWidget* parent = nullptr) {
    auto* view = new app::InitialView(*bloc, parent);
    view->resize(1280, 800);
    return view;
  }
  // Searches the view's descendants at all depths. Both the object name and the type T must match,
  // otherwise the result is null.
  template <class T = QWidget>
  static T* part(QWidget* view, const char* name) {
    return view->findChild<T*>(QString::fromLatin1(name));
  }
  // A widget without an opacity effect counts as fully opaque, so a finished fade reads 1.0
  // whether the effect stays at full opacity or has been taken off.
  static qreal opacityOf(QWidget* widget) {
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
  }

  // The order of these members matters on destruction, which runs backwards: the state holder goes
  // first, then the repository it was built on, then the directory holding that repository's data.
  testsupport::TempDir dir;
  std::unique_ptr<repository::ApplicationRepository> root;
  app::BlocPtr<ShownBloc> bloc;
};

using testshots::shotsDir;

}  // namespace

// The halves tell this rounding from rounding to the even neighbour, which would turn 0.5 into 0%
// and 12.5 into 12%. Values past the end are cut, so 103.2 reads 100%, and a missing progress
// reads 0%.
TEST(InitialPercent, RoundsHalfAwayFromZeroAndStopsAtAHundred) {
  const std::vector<std::pair<std::optional<double>, QString>> cases = {
      {std::nullopt, "0%"}, {0.0, "0%"},   {0.5, "1%"},     {12.5, "13%"},   {37.5, "38%"},
      {99.4, "99%"},        {100.0, "100%"}, {103.2, "100%"}, {104.8, "100%"},
  };
  for (const auto& [progress, text] : cases)
    EXPECT_EQ(app::InitialView::percentText(progress), text) << progress.value_or(-1);
}

TEST_F(InitialScreen, EachStatusShowsItsLayers) {
  // One view passes through all the cases in turn, so a row also proves that what the previous
  // status showed is hidden again. The view must be shown, since isVisible is false for the
  // children of a hidden window.
  std::unique_ptr<app::InitialView> view(makeView());
  view->show();
  struct Case {
    InitialStatus status;
    bool door, rain, afterRain, retry;
  };
  const std::vector<Case> cases = {
      {InitialStatus::opened, true, true, false, false},    {InitialStatus::openDoor, true, true, false, false},
      {InitialStatus::loading, false, true, false, false},  {InitialStatus::failed, false, true, false, true},
      {InitialStatus::finishRain, false, false, true, false}, {InitialStatus::end, false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.status));
    bloc->show(c.status, 37.5, c.status == InitialStatus::failed ? std::optional<QString>(QStringLiteral("خطا"))
                                                                 : std::nullopt);
    // The error text shares the retry flag because both belong to the failed status alone. Failed
    // keeps the rain but drops the waiting text, and the door layer covers two statuses, of which
    // only opened has the door closed.
    EXPECT_EQ(part(view.get(), "initialDoorLayer")->isVisible(), c.door);
    EXPECT_EQ(part(view.get(), "initialRain")->isVisible(), c.rain);
    EXPECT_EQ(part(view.get(), "initialAfterRain")->isVisible(), c.afterRain);
    EXPECT_EQ(part(view.get(), "initialRetry")->isVisible(), c.retry);
    EXPECT_EQ(part(view.get(), "initialError")->isVisible(), c.retry);
    EXPECT_EQ(part(view.get(), "initialWaitText")->isVisible(), c.rain && !c.retry);
    if (c.rain) EXPECT_EQ(part<QLabel>(view.get(), "initialPercent")->text(), QStringLiteral("38%"));
    if (c.door) EXPECT_EQ(part<app::Door>(view.get(), "initialDoor")->isClosed(), c.status == InitialStatus::opened);
    EXPECT_EQ(part<app::LottieView>(view.get(), "initialRainAnimation")->isPlaying(), c.rain);
  }
}

TEST_F(InitialScreen, TheAnimationsAreTheRainInALoopAndTheAfterRainOnce) {
  std::unique_ptr<app::InitialView> view(makeView());
  auto* rain = part<app::LottieView>(view.get(), "initialRainAnimation");
  auto* after = part<app::LottieView>(view.get(), "initialAfterRainAnimation");
  EXPECT_TRUE(rain->source().endsWith(QStringLiteral("/lottie/anim_cloud.json")));
  EXPECT_TRUE(rain->isLoaded());
  EXPECT_EQ(rain->mode(), app::LottieView::Mode::loop);
  EXPECT_TRUE(after->source().endsWith(QStringLiteral("/lottie/anim_after_rain.json")));
  EXPECT_EQ(after->mode(), app::LottieView::Mode::once);
  EXPECT_FALSE(after->isPlaying()) << "not before it shows";
  // The view is not shown in this test, so the after-rain animation starts from the change of
  // state and not from becoming visible on screen. No events are processed in between, hence frame
  // 0.
  bloc->show(InitialStatus::finishRain);
  EXPECT_TRUE(after->isPlaying());
  EXPECT_EQ(after->currentFrame(), 0);
}

TEST_F(InitialScreen, TheStartButtonFadesInOverASecondAfterTheRain) {
  std::unique_ptr<app::InitialView> view(makeView());
  view->show();
  QWidget* start = part(view.get(), "initialStart");
  // The rain's end sets the button to zero opacity, and the end status then starts the fade from
  // there. The clock is created in between, so that the fade begins under it and advances by fixed
  // steps instead of real waiting.
  bloc->show(InitialStatus::finishRain);
  EXPECT_EQ(opacityOf(start), 0.0);
  frametest::AnimationClock clock;
  bloc->show(InitialStatus::end);
  clock.advanceBy(app::InitialView::kFadeMs / 2);
  EXPECT_GT(opacityOf(start), 0.0);
  EXPECT_LT(opacityOf(start), 1.0);
  // The extra millisecond makes up for integer division: an odd length of 999 would give 499 and
  // then 500, exactly the whole fade, where two plain halves would stop one short.
  clock.advanceBy(app::InitialView::kFadeMs / 2 + 1);
  EXPECT_EQ(opacityOf(start), 1.0) << "faded in within a second";
}

TEST_F(InitialScreen, StartOpensTheMainScreenWithoutItsDoorAndTheTaskbarOnlyWithWindows) {
  for (const bool windows : {false, true}) {
    SCOPED_TRACE(windows);
    app::Statics::multiWindowsMode = windows;
    // Hidden before each round, so a taskbar seen after the click was brought up by the click.
    app::WindowManagerTaskbar::instance().hideTaskbar();
    app::Router router(app::routeTable(false), QStringLiteral("/"), QStringLiteral("test"));
    app::Router::animate = false;
    router.resize(1280, 800);
    // The page stands in the splash page's place, as the splash and sign-in pages show it.
    app::InitialView* view = makeView(router.currentPage());
    bloc->show(InitialStatus::end);
    QTest::mouseClick(part(view, "initialStart"), Qt::LeftButton);
    EXPECT_EQ(router.location(), QStringLiteral("/main?openDoor=false"));
    EXPECT_EQ(app::WindowManagerTaskbar::instance().isTaskbarVisible(), windows);
  }
  // These statics outlive the test, so multi-window mode is left on and the taskbar hidden
  // whichever round ran last.
  app::Statics::multiWindowsMode = true;
  app::WindowManagerTaskbar::instance().hideTaskbar();
}

TEST_F(InitialScreen, Shots) {
  QDir().mkpath(shotsDir());
  struct Shot {
    const char* name;
    InitialStatus status;
    std::optional<double> progress;
    std::optional<QString> error;
    int waitMs;
  };
  const std::vector<Shot> shots = {
      {"opened", InitialStatus::opened, std::nullopt, std::nullopt, 0},
      {"open_door", InitialStatus::openDoor, std::nullopt, std::nullopt, 300},
      {"loading", InitialStatus::loading, 12.5, std::nullopt, 0},
      {"failed", InitialStatus::failed, 41.0, QStringLiteral("دریافت اطلاعات از سرور با خطا مواجه شد"), 0},
      {"finish_rain", InitialStatus::finishRain, 100.0, std::nullopt, 0},
      {"end", InitialStatus::end, 100.0, std::nullopt, app::InitialView::kFadeMs + 100},
  };
  // The palette is switched before the views of a round are built, and each shot gets a new view,
  // so no picture carries colours or a half-finished animation from another.
  for (const bool night : {false, true}) {
    app::FColors::nightMode = night;
    app::FColors::setColors();
    for (const Shot& shot : shots) {
      std::unique_ptr<app::InitialView> view(makeView());
      view->show();
      // The end status is reached through finishRain, as in the fade test, so that the button
      // starts transparent and the fade really runs.
      if (shot.status == InitialStatus::end) bloc->show(InitialStatus::finishRain, shot.progress);
      bloc->show(shot.status, shot.progress, shot.error);
      // A real wait: 300 ms into the door's opening, and 100 ms past the whole fade for the end
      // status, so the start button is opaque in its picture.
      if (shot.waitMs) QTest::qWait(shot.waitMs);
      QApplication::processEvents();
      const QString file = shotsDir() + QStringLiteral("/initial_%1_%2.png")
                                            .arg(QString::fromLatin1(shot.name), night ? QStringLiteral("night")
                                                                                       : QStringLiteral("day"));
      EXPECT_TRUE(view->grab().save(file)) << file.toStdString();
    }
  }
}
