/*
 * Checks the decorative widgets by driving real ones and reading back their pixels, geometry and
 * timing. The fixture puts the static palette and settings back around each test, because the
 * widgets read both from there. The circle tests cover the choice of fill, the ring and the fading
 * check; the icon tests cover growth, shrinking and taps. The door tests go from the length of the
 * move, through covering and uncovering the parent, to the picture paths and the painted panel.
 */
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include "app/common/util/statics.h"
#include "app/common/util/utility_lookups.h"
#include "app/common/values/f_colors.h"
#include "app/common/widget/color_circle.h"
#include "app/common/widget/door.h"
#include "app/common/widget/f_animated_icon.h"
#include "testsupport/temp_dir.h"

#include "animation_clock.h"

#include <gtest/gtest.h>

namespace {

using app::FColors;

class Decorations : public ::testing::Test {
 protected:
  // The flag is set before setColors() so that the palette is filled for day, whatever mode an
  // earlier test left behind.
  void SetUp() override {
    FColors::nightMode = false;
    FColors::setColors();
  }
  void TearDown() override {
    FColors::nightMode = false;
    FColors::setColors();
    // The settings are static too: without the reset, a quick door chosen in one test would carry
    // over into the next.
    app::Statics::currentSettings.reset();
  }
};

// A builder's colour comes first, then the set colour, then blue. The forms differ when the
// builder returns nothing: at ring 0 the set colour or blue steps in, while at ring 3 the empty
// answer is kept, so fillColor() itself may be empty.
TEST_F(Decorations, ColorCircleFillFollowsBuilderThenColourThenBlue) {
  const QColor blue(0x21, 0x96, 0xF3);
  const QColor red(Qt::red), green(Qt::green);
  const auto givesGreen = [green](int) -> std::optional<QColor> { return green; };
  const auto givesNone = [](int) -> std::optional<QColor> { return std::nullopt; };
  const struct {
    const char* name;
    qreal ring;
    app::ColorCircle::ColorBuilder builder;
    std::optional<QColor> colour;
    std::optional<QColor> expected;
  } cases[] = {
      {"nothing given", 0, {}, std::nullopt, blue},
      {"colour only", 0, {}, red, red},
      {"builder wins over colour", 0, givesGreen, red, green},
      {"plain form: builder without answer falls back", 0, givesNone, red, red},
      {"plain form: nothing at all", 0, givesNone, std::nullopt, blue},
      {"ringed form: builder's none stands", 3, givesNone, red, std::nullopt},
      {"ringed form: no builder", 3, {}, std::nullopt, blue},
  };
  for (const auto& c : cases) {
    app::ColorCircle circle;
    circle.setRingWidth(c.ring);
    circle.setColorBuilder(c.builder);
    circle.setColor(c.colour);
    EXPECT_EQ(circle.fillColor(), c.expected) << c.name;
  }
}

TEST_F(Decorations, ColorCircleDrawsBlueWithoutRingAndRingAroundTheFill) {
  app::ColorCircle plain;
  plain.setDiameter(40);
  QImage image = plain.grab().toImage();
  EXPECT_EQ(image.pixelColor(20, 20), QColor(0x21, 0x96, 0xF3));

  app::ColorCircle ringed;
  ringed.setDiameter(40);
  ringed.setRingWidth(6);
  ringed.setColor(QColor(Qt::red));
  image = ringed.grab().toImage();
  // Two pixels below the top edge lies within the 6 pixel ring. No ring colour was set, so the
  // page's background colour shows.
  EXPECT_EQ(image.pixelColor(20, 2), FColors::primaryBackground);  // in the ring
  EXPECT_EQ(image.pixelColor(20, 20), QColor(Qt::red));
  // Without a ring colour the check is white; once one is set, the check takes it as well.
  EXPECT_EQ(ringed.checkColor(), QColor(Qt::white));
  ringed.setRingColor(QColor(Qt::black));
  EXPECT_EQ(ringed.checkColor(), QColor(Qt::black));
  EXPECT_EQ(ringed.ringColor(), QColor(Qt::black));
}

TEST_F(Decorations, ColorCircleCheckFadesInAndOutAndTapRuns) {
  app::ColorCircle circle;
  int taps = 0;
  circle.setTapAction([&] { ++taps; });
  circle.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&circle));
  QElapsedTimer fade;
  // Started before the selection, so the measured time cannot come out shorter than the fade
  // itself.
  fade.start();
  circle.setSelected(true);
  // Read before the event loop runs again: a check that jumped straight to full opacity would fail
  // here.
  EXPECT_LT(circle.checkOpacity(), 1.0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return circle.checkOpacity() == 1.0; }, 3000));
  EXPECT_GE(fade.elapsed(), 300);
  circle.setSelected(false);
  EXPECT_TRUE(QTest::qWaitFor([&] { return circle.checkOpacity() == 0.0; }, 1000));
  QTest::mouseClick(&circle, Qt::LeftButton);
  EXPECT_EQ(taps, 1);
}

TEST_F(Decorations, AnimatedIconGrowsAndShrinksAndIgnoresClicksWhenHidden) {
  QWidget host;
  app::FAnimatedIcon icon(QStringLiteral("check"), QColor(Qt::red), true, &host);
  int taps = 0;
  icon.setTapAction([&] { ++taps; });
  host.resize(100, 40);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  EXPECT_EQ(icon.width(), 25);
  EXPECT_EQ(icon.height(), 25);
  QTest::mouseClick(&icon, Qt::LeftButton, {}, QPoint(12, 12));
  EXPECT_EQ(taps, 1);

  QElapsedTimer shrink;
  shrink.start();
  icon.setShown(false);
  EXPECT_TRUE(QTest::qWaitFor([&] { return icon.width() == 0; }, 3000));
  // The lower bound proves the icon shrank over time; the wait above only proves that it reached
  // zero width.
  EXPECT_GE(shrink.elapsed(), 120);
  // A click where it stood, and one sent to it directly, do nothing.
  QTest::mouseClick(&icon, Qt::LeftButton, {}, QPoint(0, 12));
  EXPECT_EQ(taps, 1);

  icon.setShown(true);
  EXPECT_TRUE(QTest::qWaitFor([&] { return icon.width() == 25; }, 400));
  QTest::mouseClick(&icon, Qt::LeftButton, {}, QPoint(12, 12));
  EXPECT_EQ(taps, 2);
}

TEST_F(Decorations, DoorDurationFollowsTheOpeningDoorOption) {
  // Missing settings count as the door being wanted: only an explicit false cuts the move from
  // 2000 to 10.
  app::Statics::currentSettings.reset();
  EXPECT_EQ(app::Door::moveDuration(), 2000);
  localdb::Settings settings;
  settings.openStartingDoor = true;
  app::Statics::currentSettings = settings;
  EXPECT_EQ(app::Door::moveDuration(), 2000);
  settings.openStartingDoor = false;
  app::Statics::currentSettings = settings;
  EXPECT_EQ(app::Door::moveDuration(), 10);
}

TEST_F(Decorations, DoorCoversItsParentAndSlidesUpOutOfSight) {
  localdb::Settings settings;
  settings.openStartingDoor = false;
  app::Statics::currentSettings = settings;
  QWidget page;
  page.resize(300, 200);
  app::Door door(&page);
  page.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
  EXPECT_EQ(door.geometry(), QRect(0, 0, 300, 200));
  page.resize(400, 250);
  // Lets any pending resize handling run before the door's new geometry is read.
  QCoreApplication::processEvents();
  EXPECT_EQ(door.geometry(), QRect(0, 0, 400, 250));
  // Content the page adds afterwards stays behind it.
  auto* late = new QLabel(QStringLiteral("محتوا"), &page);
  late->setGeometry(10, 10, 100, 30);
  late->show();
  // The point lies inside both the label and the door, and childAt() returns the topmost child, so
  // the door must be stacked above a sibling added later.
  EXPECT_EQ(page.childAt(20, 20), &door);

  {
    // The clock lives only in this block, so it is gone before the real wait of 300 ms further
    // down. Advancing by 20 passes the quick move's 10 but stays far short of 2000.
    frametest::AnimationClock clock;
    door.setClosed(false);
    clock.advanceBy(20);
    EXPECT_EQ(door.openness(), 1.0) << "the quick door, not the slide of two seconds";
  }
  // Fully open means moved up by the parent's current height, 250, not the 200 it had when the
  // door was made.
  EXPECT_EQ(door.y(), -250);
  EXPECT_FALSE(door.isVisible());

  // With no settings loaded the move takes its two seconds.
  app::Statics::currentSettings.reset();
  door.setClosed(true);
  // 300 of 2000 ms leaves the door partway, with ample room on a slow machine before the move
  // ends.
  QTest::qWait(300);
  EXPECT_TRUE(door.isVisible());
  EXPECT_GT(door.openness(), 0.0);
  EXPECT_LT(door.openness(), 1.0);
}

TEST_F(Decorations, DoorPicturesTakeTheNightLinePatternButNeverANightLogo) {
  testsupport::TempDir dir;
  app::UtilityLookups::setAssetsRoot(dir.path());
  EXPECT_EQ(app::Door::logoPath(), dir.path() + "/image/general/img_logo.webp");
  EXPECT_EQ(app::Door::linePath(), dir.path() + "/image/general/img_line.webp");
  FColors::nightMode = true;
  FColors::setColors();
  EXPECT_EQ(app::Door::logoPath(), dir.path() + "/image/general/img_logo.webp");
  EXPECT_EQ(app::Door::linePath(), dir.path() + "/image/general/img_line_night.webp");

  // The pictures are missing here: the panel is its plain secondary background.
  QWidget page;
  page.resize(120, 80);
  app::Door door(&page);
  const QImage image = door.grab().toImage();
  // The centre is where the logo would be and the corner is clear of it; both must show the night
  // palette's colour, since night is still on.
  EXPECT_EQ(image.pixelColor(60, 40), FColors::secondaryBackground);
  EXPECT_EQ(image.pixelColor(2, 2), FColors::secondaryBackground);
}

TEST_F(Decorations, DoorDrawsTheLogoCentredUnderTheRepeatedLinePattern) {
  testsupport::TempDir dir;
  app::UtilityLookups::setAssetsRoot(dir.path());
  ASSERT_TRUE(QDir().mkpath(dir.path() + "/image/general"));
  QImage logo(20, 20, QImage::Format_ARGB32);
  logo.fill(Qt::red);
  // Asserted, because without a working WebP writer the door would have no picture to load and the
  // pixel checks below would mislead.
  ASSERT_TRUE(logo.save(dir.path() + "/image/general/img_logo.webp", "WEBP", 100));
  QImage line(10, 10, QImage::Format_ARGB32);
  line.fill(Qt::transparent);
  // A single blue pixel marks each tile's top left corner, which makes the pattern's offset
  // readable from the grab.
  line.setPixelColor(0, 0, Qt::blue);
  ASSERT_TRUE(line.save(dir.path() + "/image/general/img_line.webp", "WEBP", 100));

  QWidget page;
  page.resize(100, 60);
  app::Door door(&page);
  const QImage image = door.grab().toImage();
  // Allows each channel to differ by less than 30, so small changes from encoding or blending do
  // not matter.
  const auto near = [](const QColor& a, const QColor& b) {
    return qAbs(a.red() - b.red()) < 30 && qAbs(a.green() - b.green()) < 30 && qAbs(a.blue() - b.blue()) < 30;
  };
  // The 20 pixel logo centred on 100 × 60 spans x 40 to 59 and y 20 to 39. This point is inside it
  // and the next one outside; both avoid the blue pixels.
  EXPECT_TRUE(near(image.pixelColor(52, 32), Qt::red));
  EXPECT_TRUE(near(image.pixelColor(30, 32), FColors::secondaryBackground));
  // The pattern repeats from a tile centred on the panel: its corners fall at 5, 15, 25...
  EXPECT_TRUE(near(image.pixelColor(5, 5), Qt::blue));
  // The centred tile starts at x (100 - 10) / 2 = 45 and y (60 - 10) / 2 = 25; steps of 10 from
  // there reach 95 and 55.
  EXPECT_TRUE(near(image.pixelColor(95, 55), Qt::blue));
}

}  // namespace
