/*
 * Checks how TextUtil turns plain strings into text widgets: it cuts links and telephone numbers
 * out of a text, limits the lines shown, elides a one-line text and picks a font size that fits.
 * The link cutting is compared as plain data, span by span. The other tests load the app's fonts
 * first, because they compare heights, widths and sizes measured with them. Two of them show their
 * widget and wait until it is exposed before they click on it or read its settled size.
 */
#include <QApplication>
#include <QTest>

#include "app/common/util/text_util.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"

#include <gtest/gtest.h>

namespace {

using app::TextSpan;
using app::TextUtil;

// A span carries the shown text and the target apart: ۰۹۱۲۳۴۵۶۷۸۹ is shown as 09123456789 and
// opens tel:09123456789, while +98-912-345-6789 keeps its dashes on screen and loses them in the
// target. A full stop right after an address stays part of the link, and an empty text gives one
// empty plain span, not an empty list.
TEST(TextUtil, LinksAreCutOutOfTheTextLeftToRight) {
  const struct {
    const char* text;
    QList<TextSpan> spans;
  } cases[] = {
      {"ببین https://example.org/a لطفا",
       {{"ببین ", false, {}}, {"https://example.org/a", true, "https://example.org/a"}, {" لطفا", false, {}}}},
      {"تماس ۰۹۱۲۳۴۵۶۷۸۹", {{"تماس ", false, {}}, {"09123456789", true, "tel:09123456789"}}},
      {"a@b.org", {{"a@b.org", true, "mailto:a@b.org"}}},
      {"+98-912-345-6789 یا 021-555", {{"+98-912-345-6789", true, "tel:+989123456789"}, {" یا ", false, {}},
                                       {"021-555", true, "tel:021555"}}},
      {"http://x.org/p?q=1&r=2#top.", {{"http://x.org/p?q=1&r=2#top.", true, "http://x.org/p?q=1&r=2#top."}}},
      // The zeros at the end of a price are no telephone number.
      {"قیمت 1000000 تومان", {{"قیمت 1000000 تومان", false, {}}}},
      {"بدون پیوند", {{"بدون پیوند", false, {}}}},
      {"ftp://x.org", {{"ftp://x.org", false, {}}}},
      {"", {{"", false, {}}}},
  };
  for (const auto& c : cases) {
    const QList<TextSpan> got = TextUtil::linkSpans(QString::fromUtf8(c.text));
    // Fatal, since the loop below reads both lists by the same index.
    ASSERT_EQ(got.size(), c.spans.size()) << c.text;
    for (qsizetype i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].text, c.spans[i].text) << c.text << " #" << i;
      EXPECT_EQ(got[i].isLink, c.spans[i].isLink) << c.text << " #" << i;
      EXPECT_EQ(got[i].target, c.spans[i].target) << c.text << " #" << i;
    }
  }
}

// Finds a point on a link of the text by scanning it.
std::optional<QPoint> pointOnLink(const app::AutoLinkText& text) {
  // Goes row by row from the top, so the point found is the leftmost hit of the first row that
  // touches a link.
  for (int y = 2; y < text.height(); y += 4)
    for (int x = 1; x < text.width(); x += 3)
      if (!text.linkAt({x, y}).isEmpty()) return QPoint(x, y);
  return std::nullopt;
}

TEST(TextUtil, AClickOnANumberTypedInPersianDigitsOpensItInAsciiDigits) {
  app::loadFonts();
  QWidget* built = TextUtil::buildAutoLinkText(Qt::black, 3, QStringLiteral("تماس ۰۹۱۲۳۴۵۶۷۸۹ لطفا"), 18);
  // Takes ownership before the cast, so the widget is freed even when the assertion on its type
  // ends the test.
  std::unique_ptr<QWidget> owner(built);
  auto* text = qobject_cast<app::AutoLinkText*>(built);
  ASSERT_TRUE(text);
  QStringList opened;
  text->onLink = [&](const QString& target) { opened << target; };
  text->setLayoutDirection(Qt::RightToLeft);
  text->resize(400, text->heightForWidth(400));
  text->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(text));
  const auto at = pointOnLink(*text);
  ASSERT_TRUE(at);
  QTest::mouseClick(text, Qt::LeftButton, {}, *at);
  EXPECT_EQ(opened, QStringList{QStringLiteral("tel:09123456789")});
  // Beside the link a click opens nothing.
  QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(text->width() - 2, 4));
  EXPECT_EQ(opened.size(), 1);
}

TEST(TextUtil, LinkedTextShowsAtMostItsLinesAndTheEmptyTextIsPlain) {
  app::loadFonts();
  QStringList lines;
  for (int i = 1; i <= 30; ++i) lines << QStringLiteral("خط %1").arg(i);
  std::unique_ptr<QWidget> built(TextUtil::buildAutoLinkText(Qt::black, 20, lines.join('\n'), 18));
  auto* text = qobject_cast<app::AutoLinkText*>(built.get());
  ASSERT_TRUE(text);
  text->resize(300, text->heightForWidth(300));
  EXPECT_EQ(text->lineCount(), 30);
  EXPECT_EQ(text->shownLines(), 20);
  const int twenty = text->heightForWidth(300);
  std::unique_ptr<QWidget> all(TextUtil::buildAutoLinkText(Qt::black, 30, lines.join('\n'), 18));
  // Thirty lines against twenty are ten more; asking for over nine line heights leaves room for
  // rounding.
  EXPECT_GT(all->heightForWidth(300), twenty + 9 * QFontMetrics(text->font()).height());

  std::unique_ptr<QWidget> empty(TextUtil::buildAutoLinkText(Qt::red, 2, QString(), 14));
  EXPECT_TRUE(qobject_cast<QLabel*>(empty.get()));
}

TEST(TextUtil, PlainTextDefaultsAndOneLineMarquee) {
  app::loadFonts();
  app::FColors::setColors();
  std::unique_ptr<QLabel> nothing(TextUtil::buildText(std::nullopt));
  EXPECT_EQ(nothing->text(), QString());
  EXPECT_EQ(nothing->font().pixelSize(), 18);
  EXPECT_EQ(nothing->palette().color(QPalette::WindowText), app::FColors::primaryTextColor);
  TextUtil::Style bold;
  bold.isBold = true;
  bold.padding = QMargins(4, 4, 4, 4);
  std::unique_ptr<QLabel> strong(TextUtil::buildText(QStringLiteral("پررنگ"), bold));
  EXPECT_EQ(strong->font().weight(), QFont::Bold);
  EXPECT_EQ(strong->contentsMargins(), QMargins(4, 4, 4, 4));

  const QString longText = QStringLiteral("یک متن بسیار بلند که هرگز در یک خط کوتاه جا نمی‌شود و باید کوتاه شود");
  std::unique_ptr<app::MarqueeText> marquee(TextUtil::buildMarquee(Qt::black, longText, 16));
  marquee->resize(120, marquee->sizeHint().height());
  EXPECT_TRUE(marquee->shownText().endsWith(QStringLiteral("…")));
  EXPECT_LT(marquee->shownText().size(), longText.size());
  EXPECT_LE(marquee->sizeHint().height(), QFontMetrics(marquee->font()).height() + 2);
}

TEST(TextUtil, AutoSizeShrinksByOneFromEighteenUntilItFitsNeverBelowFive) {
  app::loadFonts();
  const QFont font = app::appFont(18);
  const auto fits = [&](const QString& text, int size, int lines, int width) {
    QFont f = font;
    f.setPixelSize(size);
    const QFontMetrics fm(f);
    const QRect r = fm.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, text);
    // A text of n lines measures n heights and n-1 leadings, so one leading more makes a whole
    // number of line spacings: with height 20 and leading 2, two lines are 42 high and (42 + 2) /
    // 22 gives 2. The width is checked too, because a single word wider than the box cannot wrap.
    return r.width() <= width && (r.height() + fm.leading()) / fm.lineSpacing() <= lines;
  };
  const QString shortText = QStringLiteral("کوتاه");
  const QString middle = QStringLiteral("متنی که در یک خط صد پیکسلی با اندازه هجده جا نمی‌شود");
  const QString huge = QString(QStringLiteral("بسیار بلند ")).repeated(200);
  EXPECT_EQ(TextUtil::autoSizeFontSize(shortText, font, 18, 1, 400), 18);
  const int size = TextUtil::autoSizeFontSize(middle, font, 18, 2, 160);
  EXPECT_LT(size, 18);
  EXPECT_GE(size, 5);
  EXPECT_TRUE(fits(middle, size, 2, 160));
  // One size up no longer fits, so the shrinking stopped at the first size that did.
  EXPECT_FALSE(fits(middle, size + 1, 2, 160));
  // Two hundred repeats do not fit one line of 100 pixels, so the lower bound is returned although
  // the text overflows.
  EXPECT_EQ(TextUtil::autoSizeFontSize(huge, font, 18, 1, 100), 5);

  std::unique_ptr<app::AutoSizeText> label(TextUtil::buildAutoSizeText(Qt::black, 2, middle));
  label->resize(160, 200);
  label->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(label.get()));
  EXPECT_EQ(label->shownSize(), size);
}

TEST(TextUtil, TextWidthGrowsWithTheText) {
  app::loadFonts();
  const qreal one = TextUtil::textWidth(Qt::black, QStringLiteral("متن"));
  EXPECT_GT(one, 0);
  EXPECT_GT(TextUtil::textWidth(Qt::black, QStringLiteral("متن متن")), one * 1.5);
}

}  // namespace
