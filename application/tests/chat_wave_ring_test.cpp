/*
 * Checks the wave rings, the play and pause icon and the circular progress bar by their numbers,
 * by the pixels they paint and by how they move over time. The timed tests create an
 * AnimationClock first, start an animation through a constructor or setter, then step time with
 * advanceBy, so the expected values follow from the milliseconds advanced. The night flag is
 * static and shared between tests, so it is put back to day after use.
 */
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QVariantAnimation>

#include "animation_clock.h"
#include "app/common/values/f_colors.h"
#include "app/common/widget/simple_circular_progress_bar.h"
#include "app/common/widget/wave_equalizer.h"

#include <gtest/gtest.h>

namespace {

using app::SimpleCircularProgressBar;
using app::WaveEqualizer;
using app::WavePainter;

TEST(WaveEqualizer, RingRadiiFollowTheSineWithinTenPixels) {
  const qreal w = 60;
  const struct {
    qreal progress;
    std::array<qreal, 3> radii;
  } cases[] = {
      {0.25, {w / 2 + 5, w / 2 + 9, w / 2 + 10}},
      {0.75, {w / 2, w / 2, w / 2 + 3}},
      {0.0, {w / 2, w / 2 + 4, w / 2 + 8}},
  };
  for (const auto& c : cases) {
    const auto r = WavePainter::radii(c.progress, w);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(r[i], c.radii[i], 1e-9) << c.progress << " ring " << i;
  }
}

// Scans for the first pixel with alpha above zero, which works because the image starts fully
// transparent. The painter is ended before the pixels are read.
bool paintsAnything(const WavePainter& painter) {
  QImage image(100, 100, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  painter.paint(p, QSizeF(60, 60));
  p.end();
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y))) return true;
  return false;
}

TEST(WaveEqualizer, RingsAndAnimationOnlyWhilePlaying) {
  frametest::AnimationClock clock;
  EXPECT_FALSE(paintsAnything(WavePainter{0.25, false, Qt::red}));
  EXPECT_TRUE(paintsAnything(WavePainter{0.25, true, Qt::red}));

  WaveEqualizer idle(false, Qt::red);
  EXPECT_EQ(idle.iconName(), QStringLiteral("play"));
  EXPECT_FALSE(idle.animationRunning());

  // Keeps the hand-moved clock's timer running while the rings are stopped, as real time runs on.
  QVariantAnimation elsewhere;
  elsewhere.setStartValue(0.0);
  elsewhere.setEndValue(1.0);
  elsewhere.setDuration(1000);
  elsewhere.setLoopCount(-1);
  elsewhere.start();
  WaveEqualizer wave(true, Qt::red);
  EXPECT_EQ(wave.iconName(), QStringLiteral("pause"));
  EXPECT_TRUE(wave.animationRunning());
  clock.advanceBy(300);
  const qreal at = wave.progress();
  EXPECT_GT(at, 0.2);
  EXPECT_LT(at, 0.4);
  // Paused: frozen where it stood.
  wave.setInputs(false, Qt::red);
  EXPECT_FALSE(wave.animationRunning());
  EXPECT_EQ(wave.iconName(), QStringLiteral("play"));
  clock.advanceBy(300);
  EXPECT_EQ(wave.progress(), at);
  // Playing again: on from there.
  wave.setInputs(true, Qt::red);
  // The earlier 300 ms gave a progress of about 0.3, so 100 ms more adds about 0.1. A jump by the
  // paused time would show as 0.4 more instead.
  clock.advanceBy(100);
  EXPECT_NEAR(wave.progress(), at + 0.1, 0.02);
}

TEST(WaveEqualizer, IconIsWhiteByDayAndTheDarkenedColourAtNight) {
  WaveEqualizer wave(false, QColor(0x4080C0));
  app::FColors::nightMode = false;
  EXPECT_EQ(wave.iconColor(), QColor(Qt::white));
  app::FColors::nightMode = true;
  EXPECT_NE(wave.iconColor(), QColor(Qt::white));
  app::FColors::nightMode = false;
}

SimpleCircularProgressBar::Options ring(qreal max) {
  SimpleCircularProgressBar::Options o;
  o.maxValue = max;
  return o;
}

TEST(SimpleCircularProgressBar, AMaximumOfZeroCountsAsAHundredAndAnglesAreThoseOfTheHundredPixelRing) {
  SimpleCircularProgressBar zero(ring(0));
  EXPECT_EQ(zero.maxValue(), 100);
  SimpleCircularProgressBar negative(ring(-5));
  EXPECT_EQ(negative.maxValue(), 100);
  EXPECT_NEAR(zero.circleLength(), M_PI * 100, 1e-9);
  EXPECT_NEAR(zero.correctAngle(), 0.04, 1e-9);
  EXPECT_NEAR(zero.startAngle(), 0.02, 1e-9);
  EXPECT_EQ(zero.sweepAngle(), 0);
}

TEST(SimpleCircularProgressBar, TheWholeRangeTakesSixSecondsAndHalfOfItThree) {
  frametest::AnimationClock clock;
  SimpleCircularProgressBar bar(ring(1000));
  // The time is the share of the range covered, times 6000 ms: 1000 of 1000 takes 6000, and 500 of
  // 1000 takes 3000.
  bar.setValue(1000);
  EXPECT_EQ(bar.runningDurationMs(), 6000);
  clock.advanceBy(5900);
  EXPECT_LT(bar.animatedValue(), 1000);
  clock.advanceBy(100);
  EXPECT_EQ(bar.animatedValue(), 1000);

  SimpleCircularProgressBar half(ring(1000));
  half.setValue(500);
  clock.advanceBy(3000);
  ASSERT_EQ(half.animatedValue(), 500);
  half.setValue(1000);
  EXPECT_EQ(half.runningDurationMs(), 3000);
  clock.advanceBy(3000);
  EXPECT_EQ(half.animatedValue(), 1000);
}

TEST(SimpleCircularProgressBar, ValuesAreClampedAndAFallingValueCompletesTheCircleFirst) {
  frametest::AnimationClock clock;
  SimpleCircularProgressBar bar(ring(100));
  bar.setValue(250);
  EXPECT_EQ(bar.value(), 100);
  clock.advanceBy(6000);
  EXPECT_EQ(bar.animatedValue(), 100);
  EXPECT_NEAR(bar.sweepAngle(), 2 * M_PI - 0.04, 1e-9);

  SimpleCircularProgressBar falling(ring(100));
  falling.setValue(50);
  clock.advanceBy(3000);
  ASSERT_EQ(falling.animatedValue(), 50);
  // From 50 to the full 100 is half the range, so 3000 ms, checked midway. The second leg runs
  // from 0 to 20, a fifth of the range, so 1200 ms. The single millisecond between them steps into
  // the second leg, where the value is still below 20.
  falling.setValue(20);
  // Up to the full circle first...
  clock.advanceBy(1500);
  EXPECT_GT(falling.animatedValue(), 50);
  clock.advanceBy(1500);
  // ...then from the top again to the new value.
  clock.advanceBy(1);
  EXPECT_LT(falling.animatedValue(), 20);
  clock.advanceBy(1200);
  EXPECT_EQ(falling.animatedValue(), 20);

  SimpleCircularProgressBar negative(ring(100));
  negative.setValue(-3);
  EXPECT_EQ(negative.value(), 0);
  EXPECT_EQ(negative.sweepAngle(), 0);
}

TEST(SimpleCircularProgressBar, AtZeroOnlyTheBackCircleIsDrawn) {
  SimpleCircularProgressBar bar(ring(100));
  bar.resize(100, 100);
  const QImage image = bar.grab().toImage();
  // The start point at the top, just inside the back stroke: only the back colour there.
  const QColor back(0x16262D);
  // A tolerance of 8 per channel leaves room for a blended stroke edge.
  const QColor top = image.pixelColor(50, 1);
  EXPECT_NEAR(top.red(), back.red(), 8);
  EXPECT_NEAR(top.green(), back.green(), 8);
  EXPECT_NEAR(top.blue(), back.blue(), 8);
}

}  // namespace
