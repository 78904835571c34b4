// The file item's colours and sizes from night mode, the item template and the label colouring.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <vector>

#include "app/common/util/statics.h"
#include "app/common/util/utility_lookups.h"
#include "app/common/values/f_colors.h"
#include "app/file/list/widget/file_item_style.h"
#include "local_database/entities/file_item_template.h"

#include <gtest/gtest.h>

namespace {

using localdb::MatchTagType;
namespace fi = app::fileitem;

// Colours and sizes are read from static state, the settings record and the night flag, so each
// test sets what it needs and the fixture puts both back.
class FileItemStyle : public ::testing::Test {
 protected:
  void SetUp() override { saved = app::Statics::currentSettings; }
  void TearDown() override {
    app::Statics::currentSettings = saved;
    setNight(false);
  }
  // The flag alone is not enough: setColors() has to run after it so that the shared colours match
  // the new mode.
  static void setNight(bool on) {
    app::FColors::nightMode = on;
    app::FColors::setColors();
  }
  // A settings record with the default template, or with `itemTemplate`.
  static void useSettings(bool fileColor, localdb::FileItemTemplate itemTemplate = {}) {
    // The whole record is replaced, so nothing set by an earlier call survives. Without a second
    // argument the template holds its default shades.
    localdb::Settings settings;
    settings.fileColor = fileColor;
    settings.fileItemTemplate.setTarget(itemTemplate);
    app::Statics::currentSettings = settings;
  }
  // Optional because there may be no settings record at all, a state that one of the tests creates
  // on purpose.
  std::optional<localdb::Settings> saved;
};

// QColor::rgb() fills the top byte with 0xFF. Masking it off allows plain 0xRRGGBB literals, but
// it also hides transparency, so the tests check alpha() separately where it matters.
QRgb rgb(const QColor& c) { return c.rgb() & 0xFFFFFF; }

TEST_F(FileItemStyle, CardBackgroundFollowsTagSelectionRecyclingAndLabel) {
  useSettings(true);
  struct Case {
    const char* what;
    bool night, recycled, selected;
    std::optional<MatchTagType> tag;
    int label;
    QRgb expected;
  };
  const QRgb label3Back = rgb(app::UtilityLookups::getBackColorRelativeLabel(3));
  // The cases fix the order of precedence: the not suitable tag beats selection, selection beats
  // recycling, and the label counts when none of these applies by day. The default shade50 is
  // E3F2FD; times 0.8 its channels 227, 242 and 253 become 182, 194 and 202, which is B6C2CA. The
  // plain night card keeps its one colour although it has label 3.
  const Case cases[] = {
      {"selected by day: shade50 x 0.8", false, false, true, std::nullopt, 2, 0xB6C2CA},
      {"not suitable, not selected", false, false, false, MatchTagType::notSuitable, 1, 0xF5F5F5},
      {"not suitable wins over selection", false, false, true, MatchTagType::notSuitable, 1, 0xF5F5F5},
      {"recycled by day", false, true, false, std::nullopt, 4, 0xF5F5F5},
      {"recycled at night", true, true, false, std::nullopt, 4, 0x37474F},
      {"selected wins over recycling", false, true, true, std::nullopt, 4, 0xB6C2CA},
      {"selected at night", true, false, true, std::nullopt, 0, rgb(app::UtilityLookups::manipulateColor("#222e3a", 0.2))},
      {"by label", false, false, false, MatchTagType::visited, 3, label3Back},
      {"night card", true, false, false, std::nullopt, 3, 0x222E3A},
  };
  for (const Case& c : cases) {
    // Set for each case, since day and night cases are mixed and the mode would otherwise leak
    // into the next one.
    setNight(c.night);
    EXPECT_EQ(rgb(fi::itemBackColor(c.recycled, c.selected, c.tag, c.label)), c.expected) << c.what;
  }
}

TEST_F(FileItemStyle, WithoutLabelColouringEveryLabelSharesTheTemplate) {
  useSettings(false);
  // Labels 0 to 6 must give one colour while fileColor is off. The divider is half transparent, so
  // its alpha of 0x80 is checked apart from its rgb value.
  for (int label = 0; label <= 6; ++label) {
    EXPECT_EQ(rgb(fi::itemBackColor(false, false, std::nullopt, label)), 0xE3F2FDu) << label;
    const QColor divider = fi::itemDividerColor(false, false, label);
    EXPECT_EQ(rgb(divider), 0xBBDEFBu) << label;
    EXPECT_EQ(divider.alpha(), 0x80) << label;
    EXPECT_EQ(rgb(fi::itemRowBackColorDark(false, false, label)), 0xE3F2FDu) << label;
  }
  // With it, labels differ.
  useSettings(true);
  EXPECT_NE(fi::itemBackColor(false, false, std::nullopt, 1), fi::itemBackColor(false, false, std::nullopt, 2));
}

TEST_F(FileItemStyle, DividersAndRowShades) {
  useSettings(true);
  // Selection takes the template's divider shade, darkened to 0.8, even though label colouring is
  // on and a label is given.
  EXPECT_EQ(rgb(fi::itemDividerColor(false, true, 5)), rgb(app::UtilityLookups::manipulateColor("#bbdefb", 0.8)));
  EXPECT_EQ(rgb(fi::itemDividerColor(true, false, 5)), 0xEEEEEEu);
  EXPECT_EQ(rgb(fi::itemDividerColor(false, false, 5)), rgb(app::UtilityLookups::getDividerColorRelativeLabel(5)));
  // A selected row alternates blue grey 200 and 100 by day, whatever the label.
  for (int label : {0, 1, 6}) {
    EXPECT_EQ(rgb(fi::itemRowBackColorDark(false, true, label)), 0xB0BEC5u);
    EXPECT_EQ(rgb(fi::itemRowBackColorLight(false, true, label)), 0xCFD8DCu);
  }
  EXPECT_EQ(rgb(fi::itemRowBackColorLight(true, false, 1)), 0xECEFF1u);
  EXPECT_EQ(rgb(fi::itemRowBackColorDark(true, false, 1)), 0xCFD8DCu);
  // At night the recycled shades change, and the label divider becomes half transparent. A plain
  // row is derived from the night card colour, lightened by 1.2.
  setNight(true);
  EXPECT_EQ(rgb(fi::itemDividerColor(true, false, 5)), 0x263238u);
  EXPECT_EQ(fi::itemDividerColor(false, false, 5).alpha(), 0x80);
  EXPECT_EQ(rgb(fi::itemRowBackColorLight(false, false, 1)), rgb(app::UtilityLookups::manipulateColor("#222e3a", 1.2)));
  EXPECT_EQ(rgb(fi::itemRowBackColorDark(true, false, 1)), 0x37474Fu);
}

TEST_F(FileItemStyle, SizesAndTextColoursFromTheTemplateOrFallbacks) {
  // With no record at all the functions must fall back to built-in sizes and colours instead of
  // reading an empty optional.
  app::Statics::currentSettings.reset();
  EXPECT_EQ(fi::itemRadius(), 10);
  EXPECT_EQ(fi::itemTitleSize(), 18);
  EXPECT_EQ(fi::itemValueSize(), 20);
  EXPECT_EQ(rgb(fi::itemBackColor(false, false, std::nullopt, 0)), rgb(app::UtilityLookups::getBackColorRelativeLabel(0)))
      << "no settings record colours by label";
  EXPECT_EQ(rgb(fi::itemTitleColor()), 0x626365u);

  localdb::FileItemTemplate custom;
  custom.cornerRadius = 4;
  custom.titleTextSize = 12;
  custom.valueTextSize = 15;
  custom.titleColor = "#123456";
  custom.textColor = "not a colour";
  // White makes the derivation easy to see: by day the secret text is shade100 darkened to 0.9.
  custom.shade100 = "#ffffff";
  useSettings(true, custom);
  EXPECT_EQ(fi::itemRadius(), 4);
  EXPECT_EQ(fi::itemTitleSize(), 12);
  EXPECT_EQ(fi::itemValueSize(), 15);
  EXPECT_EQ(rgb(fi::itemTitleColor()), 0x123456u);
  EXPECT_EQ(rgb(fi::itemValueColor()), 0x000000u) << "an unreadable colour takes the default";
  EXPECT_EQ(rgb(fi::itemSecretTextColor()), rgb(app::UtilityLookups::manipulateColor("#ffffff", 0.9)));
  // Night mode sets its own text colours, so the custom title colour #123456 no longer shows.
  setNight(true);
  EXPECT_EQ(rgb(fi::itemTitleColor()), 0xB0BEC5u);
  EXPECT_EQ(rgb(fi::itemValueColor()), 0xFFFFFFu);
  EXPECT_EQ(rgb(fi::itemSecretTextColor()), rgb(app::UtilityLookups::manipulateColor("#e1e1e1", 0.4)));
}

// The card's fill draws exactly what the antialiased rounded path draws: over a striped
// ground (so a corner blended twice or left out shows), at whole and half radii, at sizes where
// the corners nearly meet or do meet, and in an opaque and a see-through colour.
TEST(FileItemRoundedFill, SamePixelsAsTheRoundedPath) {
  struct Case {
    QRect rect;
    double radius;
    QColor color;
  };
  // The 20 x 20 case has corners of radius 10 that meet exactly and form a circle. At 21 x 30 one
  // column is left between them, and at 41 x 23 three rows are. Radius 0 is a plain rectangle.
  const std::vector<Case> cases{
      {QRect(3, 5, 206, 451), 10, QColor(0xFF, 0xF8, 0xE1)},
      {QRect(0, 0, 214, 460), 12.5, QColor(0x22, 0x2E, 0x3A)},
      {QRect(7, 2, 41, 23), 10, QColor(0x21, 0x96, 0xF3, 0x80)},
      {QRect(1, 1, 20, 20), 10, QColor(0xF4, 0x43, 0x36)},
      {QRect(2, 3, 21, 30), 10, QColor(0x4C, 0xAF, 0x50)},
      {QRect(4, 4, 60, 40), 0, QColor(0x67, 0x3A, 0xB7)},
      {QRect(4, 4, 60, 40), 3.3, QColor(0x67, 0x3A, 0xB7, 0x40)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1x%2 radius %3").arg(c.rect.width()).arg(c.rect.height()).arg(c.radius).toStdString());
    // QRect::right() is the last column inside the rectangle, so adding 8 leaves seven columns
    // beyond it, and likewise seven rows below. Paint that spills over the edge lands there and is
    // counted.
    QImage ground(c.rect.right() + 8, c.rect.bottom() + 8, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < ground.height(); ++y)
      for (int x = 0; x < ground.width(); ++x) ground.setPixel(x, y, (x + y) % 7 < 3 ? 0xFF102030 : 0xFFE0D0C0);
    QImage expected = ground;
    {
      // The painter lives in its own block so that it has finished with the image before the
      // pixels are compared.
      QPainter p(&expected);
      p.setRenderHint(QPainter::Antialiasing);
      QPainterPath path;
      path.addRoundedRect(QRectF(c.rect), c.radius, c.radius);
      // A painter's default pen would add an outline around the path, which the fill under test
      // does not have.
      p.setPen(Qt::NoPen);
      p.setBrush(c.color);
      p.drawPath(path);
    }
    QImage drawn = ground;
    {
      QPainter p(&drawn);
      p.setRenderHint(QPainter::Antialiasing);
      fi::fillRoundedRect(p, c.rect, c.radius, c.color);
    }
    // Counts unequal pixels. Both images must have the same size, which holds because they are
    // copies of one ground.
    const auto differing = [](const QImage& a, const QImage& b) {
      int count = 0;
      for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) count += a.pixel(x, y) != b.pixel(x, y);
      return count;
    };
    EXPECT_EQ(differing(drawn, expected), 0);

    // On a ground: the whole rectangle painted, as the ground and the path over it.
    const QColor groundColour(0xEC, 0xEF, 0xF1);
    QImage onGround = ground;
    {
      QPainter p(&onGround);
      // The ground is laid first over the full rectangle, so a see-through colour blends with it
      // and not with the stripes.
      p.fillRect(c.rect, groundColour);
      p.setRenderHint(QPainter::Antialiasing);
      QPainterPath path;
      path.addRoundedRect(QRectF(c.rect), c.radius, c.radius);
      p.setPen(Qt::NoPen);
      p.setBrush(c.color);
      p.drawPath(path);
    }
    QImage whole = ground;
    {
      QPainter p(&whole);
      p.setRenderHint(QPainter::Antialiasing);
      // With a ground colour given, this single call must cover the corners as well and leave no
      // stripe visible inside the rectangle.
      fi::fillRoundedRect(p, c.rect, c.radius, c.color, groundColour);
    }
    EXPECT_EQ(differing(whole, onGround), 0);
  }
}

}  // namespace
