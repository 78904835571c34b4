#include "app/file/list/widget/item_text.h"

#include <QCache>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QPainter>
#include <QTextLayout>

namespace app::itemtext {

namespace {

// A line laid out as QPainter::drawText lays out one: left aligned in a line too wide to wrap,
// so that the placement in the box is done here, with the same sums.
struct ShapedLine {
  QTextLayout layout;
  double advance = 0;   // the line's advance, which the alignment uses
  double natural = 0;   // its natural width, which the clip test uses
  double height = 0;    // ascent and descent, unrounded
  int lineCount = 0;
  // The line's glyphs, placed: drawn as they are, without the text item built again for every
  // draw.
  QList<QGlyphRun> runs;
};

// What a text is kept by: the font's attributes that change shaping (QFont::key() writes them
// all out as text, which costs as much as a short text's drawing), the direction, a width for
// an elision, and the text.
struct TextKey {
  QString family;
  double size = 0;
  int weight = 0;
  int style = 0;
  int rendering = 0;
  double spacing = 0;
  int direction = 0;
  int width = -1;
  QString text;
  bool operator==(const TextKey&) const = default;
};

size_t qHash(const TextKey& key, size_t seed = 0) {
  return qHashMulti(seed, key.family, key.size, key.weight, key.style, key.rendering, key.spacing, key.direction,
                    key.width, key.text);
}

TextKey shapedKey(const QFont& font, Qt::LayoutDirection direction, const QString& text, int width = -1) {
  const double size = font.pixelSize() > 0 ? font.pixelSize() : -font.pointSizeF();
  const int rendering = int(font.styleStrategy()) | font.stretch() << 16 | int(font.capitalization()) << 26 |
                        int(font.hintingPreference()) << 29;
  const double spacing = font.letterSpacing() * 4096 + font.wordSpacing() + int(font.letterSpacingType()) * 0.5;
  return {font.family(), size, int(font.weight()), int(font.style()), rendering, spacing, int(direction), width, text};
}

struct KeptTexts {
  QCache<TextKey, ShapedLine> lines{kMaxKept};
  QCache<TextKey, double> widths{kMaxKept};
  QCache<TextKey, QString> elisions{kMaxKept};
};

KeptTexts& keptTexts() {
  static KeptTexts* kept = [] {
    auto* made = new KeptTexts;
    // A font added (the application's own, registered at start) may change what a family
    // stands for: what was shaped before it is shaped again.
    if (qGuiApp)
      QObject::connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, qGuiApp, [made] {
        made->lines.clear();
        made->widths.clear();
        made->elisions.clear();
      });
    return made;
  }();
  return *kept;
}

QCache<TextKey, ShapedLine>& shapedLines() { return keptTexts().lines; }
QCache<TextKey, double>& widths() { return keptTexts().widths; }
QCache<TextKey, QString>& elisions() { return keptTexts().elisions; }

ShapedLine* laidOut(const QFont& font, Qt::LayoutDirection direction, const QString& text) {
  auto* line = new ShapedLine;
  line->layout.setText(text);
  line->layout.setFont(font);
  QTextOption option;
  option.setTextDirection(direction);
  option.setAlignment(Qt::AlignLeft);
  line->layout.setTextOption(option);
  line->layout.setCacheEnabled(true);
  line->layout.beginLayout();
  QTextLine only = line->layout.createLine();
  if (only.isValid()) {
    only.setLineWidth(0x01000000);
    only.setPosition(QPointF(0, 0));
  }
  line->layout.endLayout();
  line->lineCount = line->layout.lineCount();
  if (only.isValid()) {
    line->advance = only.horizontalAdvance();
    line->natural = only.naturalTextWidth();
    line->height = only.ascent() + only.descent();
    line->runs = only.glyphRuns();
  }
  return line;
}

// The block of a digit (ASCII, Arabic-Indic, extended Arabic-Indic), or -1.
int digitBlock(QChar c) {
  const char16_t u = c.unicode();
  if (u >= u'0' && u <= u'9') return 0;
  if (u >= 0x0660 && u <= 0x0669) return 1;
  if (u >= 0x06F0 && u <= 0x06F9) return 2;
  return -1;
}

bool isNumberSeparator(QChar c) {
  const char16_t u = c.unicode();
  return u == u',' || u == u'.' || u == u'/' || u == 0x066B || u == 0x066C;
}

// A number as the items write them (a code, a price grouped by commas, an area, a date with
// slashes): digits of one block with single separators between them. The bidirectional rules
// make such a text one left-to-right run in either direction, and the item font places its
// digits and separators without kerning or contextual forms, so its glyphs are those of its
// characters set side by side: it is put together from characters shaped once instead of being
// shaped whole (each price and code is new, and shaping is most of a new text's cost).
bool isPlainNumber(const QString& text) {
  if (text.size() < 2 || digitBlock(text.front()) < 0 || digitBlock(text.back()) < 0) return false;
  const int block = digitBlock(text.front());
  bool afterSeparator = false;
  for (const QChar c : text) {
    const int of = digitBlock(c);
    if (of >= 0 && of != block) return false;
    if (of < 0) {
      // Only a separator alone between two digits joins them; two in a row are neutral and,
      // in right-to-left text, turn the digits around them.
      if (!isNumberSeparator(c) || afterSeparator) return false;
    }
    afterSeparator = of < 0;
  }
  return true;
}

const ShapedLine& shaped(const QFont& font, Qt::LayoutDirection direction, const QString& text);

// The number's line from its characters' own lines, or nullptr when a character does not shape
// to one glyph of one font (then the number is shaped whole).
ShapedLine* numberLine(const QFont& font, Qt::LayoutDirection direction, const QString& text) {
  QGlyphRun first;
  QList<quint32> glyphs;
  QList<QPointF> positions;
  glyphs.reserve(text.size());
  positions.reserve(text.size());
  double x = 0;
  double y = 0;
  double height = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const ShapedLine& one = shaped(font, direction, QString(text[i]));
    if (one.lineCount != 1 || one.runs.size() != 1 || one.runs.front().glyphIndexes().size() != 1) return nullptr;
    const QGlyphRun& run = one.runs.front();
    if (i == 0) {
      first = run;
      y = run.positions().front().y();
      height = one.height;
    } else if (!(run.rawFont() == first.rawFont()) || run.flags() != first.flags() ||
               run.positions().front().y() != y || one.height != height) {
      return nullptr;
    }
    if (run.positions().front().x() != 0) return nullptr;
    glyphs.push_back(run.glyphIndexes().front());
    positions.push_back(QPointF(x, y));
    // Advances are whole 64ths of a pixel: their sums are exact, as the layout's own are.
    x += one.advance;
  }
  auto* line = new ShapedLine;
  line->lineCount = 1;
  line->advance = x;
  line->natural = x;
  line->height = height;
  QGlyphRun run;
  run.setFlags(first.flags());
  run.setRawFont(first.rawFont());
  run.setGlyphIndexes(glyphs);
  run.setPositions(positions);
  line->runs = {run};
  return line;
}

const ShapedLine& shaped(const QFont& font, Qt::LayoutDirection direction, const QString& text) {
  const TextKey key = shapedKey(font, direction, text);
  if (const ShapedLine* found = shapedLines().object(key)) return *found;
  ShapedLine* line = isPlainNumber(text) ? numberLine(font, direction, text) : nullptr;
  if (!line) line = laidOut(font, direction, text);
  const ShapedLine& kept = *line;
  shapedLines().insert(key, line);
  return kept;
}

// The alignment as placed on screen: left and right swap in a right-to-left painter unless
// absolute.
int visualFlags(Qt::LayoutDirection direction, int flags) {
  if (!(flags & Qt::AlignHorizontal_Mask)) flags |= Qt::AlignLeft;
  if (!(flags & Qt::AlignAbsolute) && (flags & (Qt::AlignLeft | Qt::AlignRight))) {
    if (direction == Qt::RightToLeft) flags ^= (Qt::AlignLeft | Qt::AlignRight);
    flags |= Qt::AlignAbsolute;
  }
  return flags;
}

}  // namespace

void draw(QPainter& painter, const QRectF& box, int flags, const QString& text) {
  // What one kept line cannot stand for goes the ordinary way: several lines, a space at an
  // end (placed by rules of its own in right-to-left text), a justified or forced direction.
  const bool plain = !text.isEmpty() && !text.contains(QLatin1Char('\n')) && !text.back().isSpace() &&
                     !text.front().isSpace() &&
                     !(flags & (Qt::AlignJustify | Qt::TextForceLeftToRight | Qt::TextForceRightToLeft |
                                Qt::TextShowMnemonic | Qt::TextExpandTabs | Qt::TextIncludeTrailingSpaces)) &&
                     !text.contains(QLatin1Char('\t')) && !text.contains(QLatin1Char('&'));
  if (!plain) {
    painter.drawText(box, flags, text);
    return;
  }
  const Qt::LayoutDirection direction = painter.layoutDirection();
  const ShapedLine& line = shaped(painter.font(), direction, text);
  if (line.lineCount != 1) {
    painter.drawText(box, flags, text);
    return;
  }
  const int visual = visualFlags(direction, flags);
  double dy = 0;
  if (visual & Qt::AlignBottom) dy = box.height() - line.height;
  else if (visual & Qt::AlignVCenter) dy = (box.height() - line.height) / 2;
  double dx = 0;
  if (visual & Qt::AlignRight) dx = box.width() - line.advance;
  else if (visual & Qt::AlignHCenter) dx = (box.width() - line.advance) / 2;
  const QRectF bounds(box.x() + (visual & Qt::AlignRight   ? box.width() - line.natural
                                 : visual & Qt::AlignHCenter ? (box.width() - line.natural) / 2
                                                             : 0),
                      box.y() + dy, line.natural, line.height);
  const bool clip = !(flags & Qt::TextDontClip) && !box.contains(bounds);
  if (clip) {
    painter.save();
    painter.setClipRect(box, Qt::IntersectClip);
  }
  const QPointF at(box.x() + dx, box.y() + dy);
  for (const QGlyphRun& run : line.runs) painter.drawGlyphRun(at, run);
  if (clip) painter.restore();
}

double width(const QFont& font, const QString& text) {
  const TextKey key = shapedKey(font, Qt::LeftToRight, text);
  if (const double* found = widths().object(key)) return *found;
  const double measured = QFontMetricsF(font).horizontalAdvance(text);
  widths().insert(key, new double(measured));
  return measured;
}

QString elided(const QFont& font, const QString& text, int width) {
  const TextKey key = shapedKey(font, Qt::LeftToRight, text, width);
  if (const QString* found = elisions().object(key)) return *found;
  const QString cut = QFontMetrics(font).elidedText(text, Qt::ElideRight, width);
  elisions().insert(key, new QString(cut));
  return cut;
}

int keptCount() { return int(shapedLines().size()); }

}  // namespace app::itemtext
