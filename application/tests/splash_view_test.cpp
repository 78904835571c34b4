// The splash screen's view: which layers each state shows, the progress panel's measures and
// texts, and the pictures of the look in day and night mode
// (<build>/application/widget-shots/splash_<shot>_<day|night>.png).

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <algorithm>
#include <cstdlib>

#include "app/common/util/utility_lookups.h"
#include "app/common/values/f_colors.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/lottie_view.h"
#include "app/splash/splash_view.h"

#include <gtest/gtest.h>
#include "testsupport/paths.h"

namespace {

using app::SplashProgressPanel;
using app::SplashState;
using app::SplashStatus;
using app::SplashView;

QString assetsDir() {
  return QString::fromStdString(testsupport::standInAssetsDir());
}

// TearDown runs after a fatal assertion too, so a test that stops half-way cannot leave its assets
// root or night colours to the next one.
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
  // The panel leaves 10 pixels free on either side until it reaches its cap: 600 gives 580 and 700
  // gives 680, while 900 and 1500 both stop at 700.
  for (auto [width, panelWidth] : {std::pair{600, 580}, std::pair{700, 680}, std::pair{900, 700}, std::pair{1500, 700}}) {
    view.resize(width, 700);
    view.show();
    const QRect r = view.panel()->geometry();
    EXPECT_EQ(r.width(), panelWidth) << width;
    // QRect::right() is the last column inside, hence the extra 1. At 900 wide the panel spans 100
    // to 799, and 900 - 1 - 799 is 100 again.
    EXPECT_EQ(r.left(), width - 1 - r.right()) << width;
    EXPECT_EQ(r.height(), 120);
    EXPECT_EQ(r.bottom() + 1, 700 - 50);
  }
}

TEST_F(SplashViewTest, TheLayersFollowTheState) {
  SplashView view;
  view.resize(900, 700);
  // isVisible() is true only when the parents are shown as well, so the view is shown before any
  // layer is checked.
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
    // Found by type and object name, so renaming the object breaks this lookup. The check on it
    // must stay fatal because the pointer is used right after.
    auto* retry = view.panel()->findChild<app::FButton*>(QStringLiteral("splashRetry"));
    ASSERT_NE(retry, nullptr);
    EXPECT_TRUE(retry->isVisible());
  }
  view.setState(SplashState{}.copyWith(SplashStatus::open, {}, {}, {}, true, 10, 0));
  EXPECT_FALSE(view.panel()->findChild<app::FButton*>(QStringLiteral("splashRetry"))->isVisible());
}

TEST_F(SplashViewTest, TheBarsTextReadsLightOverTheFillAndDarkOverTheTrack) {
  // percentText takes the amount done first and the total second, the reverse of copyWith. It
  // rounds (2 of 3 is 66.7, shown as 67), answers 0 for a total of 0, and caps 9 of 4 at 100.
  EXPECT_EQ(SplashProgressPanel::percentText(1, 2), "50 %");
  EXPECT_EQ(SplashProgressPanel::percentText(2, 3), "67 %");
  EXPECT_EQ(SplashProgressPanel::percentText(5, 0), "0 %");
  EXPECT_EQ(SplashProgressPanel::percentText(9, 4), "100 %");
  // Half filled, the text lies across both parts. Over the fill its pixels may only be lighter
  // than the fill in every channel (white blended in), over the track only darker than the track.
  for (const bool night : {false, true}) {
    app::FColors::nightMode = night;
    app::FColors::setColors();
    SplashProgressPanel panel;
    panel.resize(700, 120);
    panel.setState(SplashState{}.copyWith(SplashStatus::open, {}, {}, {}, true, 2, 1));  // 1 of 2
    // grab() paints the panel without showing it. The bar's rectangle then serves directly as
    // image coordinates, which holds at a device pixel ratio of 1.
    const QImage shot = panel.grab().toImage();
    const QRect bar = panel.barRect().toRect().adjusted(14, 4, -14, -4);  // inside the rounded ends
    ASSERT_FALSE(bar.isEmpty());
    const QRgb fill = shot.pixel(bar.left() + 2, bar.top() + 1);
    const QRgb track = shot.pixel(bar.right() - 2, bar.top() + 1);
    // The insets are equal left and right, so this is also the middle of the whole bar, where 1 of
    // 2 ends the fill.
    const int edge = bar.left() + bar.width() / 2;
    int textOverFill = 0, textOverTrack = 0;
    for (int y = bar.top(); y <= bar.bottom(); ++y)
      for (int x = bar.left(); x <= bar.right(); ++x) {
        if (std::abs(x - edge) <= 2) continue;  // the seam itself
        const QRgb c = shot.pixel(x, y);
        const QRgb ground = x < edge ? fill : track;
        // A difference below 40, summed over the three channels, counts as plain ground; anything
        // else is taken for text.
        if (std::abs(qRed(c) - qRed(ground)) + std::abs(qGreen(c) - qGreen(ground)) + std::abs(qBlue(c) - qBlue(ground)) < 40)
          continue;
        if (x < edge) {
          ++textOverFill;
          // A channel may lie at most 8 below the fill: where the fill has 100, 92 passes and 91
          // fails.
          EXPECT_TRUE(qRed(c) >= qRed(fill) - 8 && qGreen(c) >= qGreen(fill) - 8 && qBlue(c) >= qBlue(fill) - 8)
              << (night ? "night" : "day") << " at " << x << "," << y;
        } else {
          ++textOverTrack;
          EXPECT_TRUE(qRed(c) <= qRed(track) + 8 && qGreen(c) <= qGreen(track) + 8 && qBlue(c) <= qBlue(track) + 8)
              << (night ? "night" : "day") << " at " << x << "," << y;
        }
      }
    // Without text pixels on both sides the loop would have compared nothing and passed, so a
    // count of zero is a failure.
    EXPECT_GT(textOverFill, 0);
    EXPECT_GT(textOverTrack, 0);
  }
}

// The roll animation ends on the still logo, at its size and place: when the splash screen
// swaps the one for the other, nothing jumps.
TEST_F(SplashViewTest, TheRollAnimationEndsOnTheStillLogo) {
  SplashView view;
  view.resize(900, 640);
  view.setState(SplashState{}.copyWith({}, true, true, false));
  view.show();
  app::LottieView* roll = view.roll();
  ASSERT_GT(roll->frameCount(), 1);
  const QRect box = roll->geometry();
  const QImage logo(QStringLiteral(":/folvan/image/general/img_logo.png"));
  ASSERT_FALSE(logo.isNull());
  // Where the view paints the still logo, in the animation's own box.
  const QPoint at = QPoint((view.width() - logo.width()) / 2, (view.height() - logo.height()) / 2) - box.topLeft();
  QImage expected(box.size(), QImage::Format_ARGB32_Premultiplied);
  expected.fill(Qt::transparent);
  {
    // The painter has its own block so that it is finished with the image before the comparison
    // reads it.
    QPainter p(&expected);
    p.drawImage(at, logo);
  }
  // Counts the pixels of a rendered frame that are more than 40 off in at least one channel. Both
  // images are premultiplied, so fully transparent pixels match whatever colour lay beneath.
  const auto differing = [&](int frame) {
    const QImage drawn = app::LottieView::renderFile(roll->source(), frame, box.size()).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int n = 0;
    for (int y = 0; y < drawn.height(); ++y)
      for (int x = 0; x < drawn.width(); ++x) {
        const QRgb a = drawn.pixel(x, y), b = expected.pixel(x, y);
        const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                                std::abs(qAlpha(a) - qAlpha(b))});
        n += d > 40 ? 1 : 0;
      }
    return n;
  };
  const int area = box.width() * box.height();
  // Only the anti-aliased edges may differ at the end; on the way the logo is elsewhere.
  EXPECT_LT(differing(roll->frameCount() - 1), area / 100);
  // This shows that the comparison can tell a moved logo at all. In a 300 by 300 box more than
  // 4500 pixels must differ here, against fewer than 900 on the last frame.
  EXPECT_GT(differing(6), area / 20);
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
      {"roll_start", base.copyWith({}, true, true, false), 6},
      {"roll_overshoot", base.copyWith({}, true, true, false), 18},
      {"roll", base.copyWith({}, true, true, false), 45},
      {"roll_end", base.copyWith({}, true, true, false), 89},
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
        // setState starts the rolls playing, so the wanted frame is chosen after it, on both
        // layers alike.
        view.roll()->showFrame(shot.frame);
        view.rollDown()->showFrame(shot.frame);
      }
      QTest::qWait(20);
      const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/widget-shots/splash_") +
                           QLatin1String(shot.name) + (night ? QStringLiteral("_night.png") : QStringLiteral("_day.png"));
      EXPECT_TRUE(view.grab().save(path)) << path.toStdString();
    }
    // The bar half filled, across its text, in windows of 800 by 600 and 1600 by 1000.
    for (const QSize size : {QSize(800, 600), QSize(1600, 1000)}) {
      SplashView view;
      view.resize(size);
      // 980000 of 2000000 is 49 %, so the fill ends just left of the middle and cuts through the
      // text.
      view.setState(base.copyWith({}, {}, {}, {}, true, 2000000, 980000));
      view.show();
      QTest::qWait(20);
      const QString path = QCoreApplication::applicationDirPath() +
                           QStringLiteral("/widget-shots/splash_progress_%1x%2_%3.png")
                               .arg(size.width())
                               .arg(size.height())
                               .arg(night ? "night" : "day");
      EXPECT_TRUE(view.grab().save(path)) << path.toStdString();
    }
  }
}

}  // namespace
