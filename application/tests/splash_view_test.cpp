// The splash screen's view: which layers each state shows, the progress panel's measures and
// texts, and the pictures of the look in day and night mode
// (<build>/application/widget-shots/splash_<shot>_<day|night>.png).

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTest>

#include "app/common/util/utility_lookups.h"
#include "app/common/values/f_colors.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/lottie_view.h"
#include "app/splash/splash_view.h"

#include <gtest/gtest.h>

namespace {

using app::SplashProgressPanel;
using app::SplashState;
using app::SplashStatus;
using app::SplashView;

QString assetsDir() {
  return QDir::cleanPath(QFileInfo(QStringLiteral(__FILE__)).absolutePath() +
                         QStringLiteral("/../../devserver/fixtures/archives/assets"));
}

class SplashViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = app::UtilityLookups::assetsRoot();
    app::UtilityLookups::setAssetsRoot(assetsDir());
  }
  void TearDown() override {
    app::UtilityLookups::setAssetsRoot(saved_);
    app::FColors::nightMode = false;
    app::FColors::setColors();
  }
  QString saved_;
};

TEST_F(SplashViewTest, ThePanelIsCentredAtMost700WideAndAbove50FromTheBottom) {
  SplashView view;
  view.setState(SplashState{}.copyWith({}, {}, {}, {}, true, 100, 40));
  for (auto [width, panelWidth] : {std::pair{600, 580}, std::pair{700, 680}, std::pair{900, 700}, std::pair{1500, 700}}) {
    view.resize(width, 700);
    view.show();
    const QRect r = view.panel()->geometry();
    EXPECT_EQ(r.width(), panelWidth) << width;
    EXPECT_EQ(r.left(), width - 1 - r.right()) << width;
    EXPECT_EQ(r.height(), 120);
    EXPECT_EQ(r.bottom() + 1, 700 - 50);
  }
}

TEST_F(SplashViewTest, TheLayersFollowTheState) {
  SplashView view;
  view.resize(900, 700);
  view.show();
  view.setState(SplashState{});
  EXPECT_FALSE(view.panel()->isVisible());
  EXPECT_FALSE(view.roll()->isVisible());

  view.setState(SplashState{}.copyWith({}, true, true, false));
  EXPECT_TRUE(view.roll()->isVisible());
  EXPECT_TRUE(view.rollDown()->isVisible());
  EXPECT_TRUE(view.roll()->isLoaded());
  EXPECT_TRUE(view.roll()->isPlaying());
  EXPECT_EQ(view.roll()->mode(), app::LottieView::Mode::once);
  EXPECT_EQ(view.roll()->geometry().center(), view.rect().center());

  view.setState(SplashState{}.copyWith({}, false, false, true));
  EXPECT_FALSE(view.roll()->isVisible());

  // The error and the offline panels show with their button even without a transfer.
  for (SplashStatus s : {SplashStatus::error, SplashStatus::offline}) {
    view.setState(SplashState{}.copyWith(s));
    EXPECT_TRUE(view.panel()->isVisible());
    auto* retry = view.panel()->findChild<app::FButton*>(QStringLiteral("splashRetry"));
    ASSERT_NE(retry, nullptr);
    EXPECT_TRUE(retry->isVisible());
  }
  view.setState(SplashState{}.copyWith(SplashStatus::open, {}, {}, {}, true, 10, 0));
  EXPECT_FALSE(view.panel()->findChild<app::FButton*>(QStringLiteral("splashRetry"))->isVisible());
}

TEST_F(SplashViewTest, TheBarsTextTurnsWhiteOnlyPastHalf) {
  app::FColors::setColors();
  EXPECT_EQ(SplashProgressPanel::percentText(1, 2), "50 %");
  EXPECT_EQ(SplashProgressPanel::percentText(2, 3), "67 %");
  EXPECT_EQ(SplashProgressPanel::percentText(5, 0), "0 %");
  EXPECT_EQ(SplashProgressPanel::percentText(9, 4), "100 %");
  EXPECT_EQ(SplashProgressPanel::percentColor(0.5), app::FColors::secondaryTextColor);
  EXPECT_EQ(SplashProgressPanel::percentColor(0.501), QColor(Qt::white));
}

TEST_F(SplashViewTest, Shots) {
  QDir().mkpath(QCoreApplication::applicationDirPath() + QStringLiteral("/widget-shots"));
  struct Shot {
    const char* name;
    SplashState state;
    int frame;  // of the roll animations, -1 when not shown
  };
  const SplashState base;
  const auto failing = [](SplashState state, app::SplashFailure failure) {
    state.failure = failure;
    return state;
  };
  const std::vector<Shot> shots = {
      {"logo", base.copyWith({}, {}, {}, true), -1},
      {"roll", base.copyWith({}, true, true, false), 45},
      {"progress", base.copyWith({}, {}, {}, {}, true, 2000000, 1240000), -1},
      {"progress_start", base.copyWith({}, {}, {}, {}, true, 2000000, 0), -1},
      {"error", failing(base.copyWith(SplashStatus::error, {}, {}, {}, true, 120, 45), app::SplashFailure::archive), -1},
      {"error_server", failing(base.copyWith(SplashStatus::error), app::SplashFailure::server), -1},
      {"offline", failing(base.copyWith(SplashStatus::offline), app::SplashFailure::network), -1},
  };
  for (bool night : {false, true}) {
    app::FColors::nightMode = night;
    app::FColors::setColors();
    for (const Shot& shot : shots) {
      SplashView view;
      view.resize(900, 640);
      view.setState(shot.state);
      view.show();
      if (shot.frame >= 0) {
        view.roll()->showFrame(shot.frame);
        view.rollDown()->showFrame(shot.frame);
      }
      QTest::qWait(20);
      const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/widget-shots/splash_") +
                           QLatin1String(shot.name) + (night ? QStringLiteral("_night.png") : QStringLiteral("_day.png"));
      EXPECT_TRUE(view.grab().save(path)) << path.toStdString();
    }
  }
}

}  // namespace
