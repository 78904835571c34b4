// The file items' kept texts draw what QPainter::drawText draws, pixel for pixel, in both
// directions, every alignment the items use, and a text too long for its box; widths and
// elisions equal the font metrics'. The icons kept per size and colour stay apart by colour.

#include <QFontMetrics>
#include <QImage>
#include <QLocale>
#include <QPainter>

#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/f_icons.h"
#include "app/file/list/widget/item_text.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Both sides of each comparison go through here with the same canvas, hints, font and pen, so the
// paint callback is the one thing that can make two images differ.
QImage drawn(const std::function<void(QPainter&)>& paint, Qt::LayoutDirection direction, const QFont& font) {
  // Larger than the boxes the tests use: the widest ends at x 210.5 and the lowest at y 40, so
  // text that spills out of its box still lands on the image and is compared.
  QImage image(240, 60, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised pixels; without the fill two equal drawings could compare
  // unequal.
  image.fill(Qt::white);
  QPainter p(&image);
  // Decides which side a plain AlignLeft or AlignRight means, and the base direction in which
  // mixed text is ordered.
  p.setLayoutDirection(direction);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setFont(font);
  p.setPen(QColor(0x21, 0x96, 0xF3));
  paint(p);
  return image;
}

TEST(ItemText, DrawsAsDrawTextDoesInEveryAlignmentAndDirection) {
  app::loadFonts();
  struct Case {
    const char* name;
    // A plain int, as drawText takes it, because the rows mix alignments with text flags such as
    // TextSingleLine and TextDontClip.
    int flags;
    QString text;
    QRectF box;
    bool bold = false;
  };
  // The half pixel in x puts the left edge at 10.5, the centre at 110.5 and the right edge at
  // 210.5, so a different rounding of the text's position shows up in the pixels.
  const QRectF box(10.5, 8, 200, 32);
  // Rows with AlignAbsolute keep their side in both directions, while a plain AlignLeft moves to
  // the right under RightToLeft. The 10 by 10 box carries TextDontClip, so its digits may run past
  // the edges; the long address has no such flag and must be cut where drawText cuts it.
  const std::vector<Case> cases{
      {"centred Persian", Qt::AlignCenter, QStringLiteral("یادداشت جدید"), box},
      {"centred digits, bold", Qt::AlignCenter, QStringLiteral("6,000,000,000"), box, true},
      {"absolute right", Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("متری"), box},
      {"absolute left", Qt::AlignAbsolute | Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("1402/08/23"), box},
      {"left that follows the direction", Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("3 یادداشت"), box},
      {"top", Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine, QStringLiteral("2 یادداشت"), box},
      {"bottom", Qt::AlignHCenter | Qt::AlignBottom, QStringLiteral("طبقه 4"), box},
      {"longer than its box, clipped", Qt::AlignCenter,
       QStringLiteral("تهران، خیابان ولیعصر، کوچه بهار، پلاک ۱۲۰، طبقه سوم، واحد ۹"), QRectF(30, 8, 120, 20)},
      {"narrow box, not clipped", Qt::AlignCenter | Qt::TextDontClip, QStringLiteral("1007"), QRectF(60, 8, 10, 10)},
      {"ends in a space: the ordinary way", Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("مدیر "), box},
  };
  // The same texts and fonts come back in the second direction, so a line kept from the first must
  // not be reused where direction changes the result.
  for (const Qt::LayoutDirection direction : {Qt::RightToLeft, Qt::LeftToRight}) {
    for (const Case& c : cases) {
      const QFont font = app::appFont(16, c.bold ? QFont::Bold : QFont::Normal);
      // Twice: the second draw comes from the kept line.
      for (int round = 0; round < 2; ++round) {
        const QImage expected =
            drawn([&](QPainter& p) { p.drawText(c.box, c.flags, c.text); }, direction, font);
        const QImage kept =
            drawn([&](QPainter& p) { app::itemtext::draw(p, c.box, c.flags, c.text); }, direction, font);
        // QImage equality has no tolerance: one antialiased pixel of another shade fails. A
        // failure in round 1 alone points at what was kept, one in round 0 at the first drawing.
        EXPECT_EQ(kept, expected) << c.name << (direction == Qt::RightToLeft ? " rtl" : " ltr") << " round " << round;
      }
    }
  }
}

// Numbers are put together from their characters' glyphs rather than shaped whole: they must
// draw as drawText draws them, whatever their digits, separators, size, weight and direction,
// and texts that only look like numbers (a sign, a separator at an end or two in a row, mixed
// digit blocks, letters) still draw as drawText does.
TEST(ItemText, NumbersDrawAsDrawTextDoes) {
  app::loadFonts();
  // Digits come from three blocks, Latin, Persian and Arabic, some with separators of their own.
  // In "12۳4" a Persian digit stands among Latin ones, and "1,/2" has two different separators
  // side by side.
  const std::vector<QString> texts{
      QStringLiteral("1007"),          QStringLiteral("6,000,000,000"),   QStringLiteral("120,000,000"),
      QStringLiteral("1404/09/25"),    QStringLiteral("1402/08/23"),      QStringLiteral("0.75"),
      QStringLiteral("۱۴۰۴/۰۹/۲۵"),    QStringLiteral("۲۳۴٬۵۶۷"),         QStringLiteral("٣٤٫٥"),
      QStringLiteral("10"),            QStringLiteral("99"),              QStringLiteral("1234567890"),
      QStringLiteral("-120"),          QStringLiteral("120,"),            QStringLiteral("/12"),
      QStringLiteral("12۳4"),          QStringLiteral("12a4"),            QStringLiteral("1 2"),
      QStringLiteral("1,,200"),        QStringLiteral("۱۴//۲"),           QStringLiteral("1,/2"),
  };
  const QRectF box(10.5, 8, 200, 32);
  const std::vector<int> alignments{Qt::AlignCenter, Qt::AlignAbsolute | Qt::AlignLeft | Qt::AlignVCenter,
                                    Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter};
  for (const Qt::LayoutDirection direction : {Qt::RightToLeft, Qt::LeftToRight}) {
    // With 21 texts, three alignments and two directions, the five fonts give 630 comparisons.
    for (const auto& [size, weight] : std::vector<std::pair<int, QFont::Weight>>{
             {12, QFont::Normal}, {14, QFont::Normal}, {16, QFont::Bold}, {18, QFont::Normal}, {22, QFont::Normal}}) {
      const QFont font = app::appFont(size, weight);
      for (const QString& text : texts) {
        for (const int flags : alignments) {
          const QImage expected = drawn([&](QPainter& p) { p.drawText(box, flags, text); }, direction, font);
          const QImage kept = drawn([&](QPainter& p) { app::itemtext::draw(p, box, flags, text); }, direction, font);
          EXPECT_EQ(kept, expected) << text.toStdString() << " size " << size << " flags " << flags
                                    << (direction == Qt::RightToLeft ? " rtl" : " ltr");
        }
      }
    }
  }
  // Many numbers, as a page of prices and codes brings them.
  std::mt19937 rng(58);
  const QFont bold = app::appFont(16, QFont::Bold);
  for (int i = 0; i < 300; ++i) {
    // The remainder is 0 to 1,999,999,999, so the numbers run from 10 to 2,000,000,009 and have at
    // least two digits. The generator's fixed seed yields the same numbers on every run, so a
    // failure can be repeated.
    const QString text = QString::fromStdString(std::to_string(rng() % 2'000'000'000 + 10));
    // Naming the locale keeps the commas whatever the machine's settings: 1234567 becomes
    // 1,234,567. Below 1000 both texts are the same.
    const QString grouped = QLocale(QLocale::English).toString(text.toLongLong());
    for (const QString& one : {text, grouped}) {
      const QImage expected =
          drawn([&](QPainter& p) { p.drawText(box, Qt::AlignCenter, one); }, Qt::RightToLeft, bold);
      const QImage kept =
          drawn([&](QPainter& p) { app::itemtext::draw(p, box, Qt::AlignCenter, one); }, Qt::RightToLeft, bold);
      EXPECT_EQ(kept, expected) << one.toStdString();
    }
  }
}

TEST(ItemText, WidthsAndElisionsAreTheFontMetricsOwn) {
  app::loadFonts();
  const QString address = QStringLiteral("تهران، خیابان ولیعصر، کوچه بهار، پلاک ۱۲۰");
  for (const QFont& font : {app::appFont(14), app::appFont(18, QFont::Bold)}) {
    for (const QString& text : {QStringLiteral("متری"), QStringLiteral("120"), address}) {
      EXPECT_DOUBLE_EQ(app::itemtext::width(font, text), QFontMetricsF(font).horizontalAdvance(text));
      // The same call again, so that a kept width is checked as well as a freshly measured one.
      EXPECT_DOUBLE_EQ(app::itemtext::width(font, text), QFontMetricsF(font).horizontalAdvance(text)) << "kept";
    }
    // One address at three widths under the same font: an elision kept for 60 must not be returned
    // for 150 or 1000.
    for (const int width : {60, 150, 1000}) {
      EXPECT_EQ(app::itemtext::elided(font, address, width), QFontMetrics(font).elidedText(address, Qt::ElideRight, width));
      EXPECT_EQ(app::itemtext::elided(font, address, width), QFontMetrics(font).elidedText(address, Qt::ElideRight, width))
          << "kept";
    }
  }
  // Sizes and weights are kept apart.
  EXPECT_NE(app::itemtext::width(app::appFont(14), address), app::itemtext::width(app::appFont(18), address));
  // Size and text are equal here, so only the weight can tell the two widths apart.
  EXPECT_NE(app::itemtext::width(app::appFont(14), address),
            app::itemtext::width(app::appFont(14, QFont::Bold), address));
}

TEST(ItemText, KeptIconsStayApartBySizeAndColour) {
  const QImage red = app::FIcons::pixmap(QStringLiteral("eye"), Qt::red, 18).toImage();
  const QImage blue = app::FIcons::pixmap(QStringLiteral("eye"), Qt::blue, 18).toImage();
  const QImage big = app::FIcons::pixmap(QStringLiteral("eye"), Qt::red, 24).toImage();
  EXPECT_NE(red, blue);
  EXPECT_EQ(big.size(), QSize(24, 24));
  // Asked for again after the blue and the larger icon, so neither may have taken the place of the
  // first.
  EXPECT_EQ(app::FIcons::pixmap(QStringLiteral("eye"), Qt::red, 18).toImage(), red);
  // Where the icon is solid, each has its own colour.
  int solid = 0;
  for (int y = 0; y < red.height(); ++y)
    for (int x = 0; x < red.width(); ++x)
      if (red.pixelColor(x, y).alpha() == 255) {
        // Partly transparent edge pixels are left out, since premultiplied storage can round their
        // colour. Blue is read at the same coordinates, which relies on both icons having the same
        // size and shape.
        ++solid;
        EXPECT_EQ(red.pixelColor(x, y), QColor(Qt::red));
        EXPECT_EQ(blue.pixelColor(x, y), QColor(Qt::blue));
      }
  // Without a fully opaque pixel the loop would have compared nothing and the test would pass on a
  // blank icon.
  EXPECT_GT(solid, 0);
}

}  // namespace
