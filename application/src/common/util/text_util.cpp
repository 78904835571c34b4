/*
 * Builds labels and link-aware text, and holds the three widget classes behind them. For
 * AutoLinkText, linkSpans splits a string into plain and link parts, the constructor pours these
 * into a QTextDocument, and sizing, painting and hit testing first lay that document out through
 * layoutAt, which caches the last width. A click runs from mousePressEvent to mouseReleaseEvent
 * and ends in onLink, which is Utility::openLink by default. MarqueeText elides a single line, and
 * AutoSizeText picks a new font size on each resize through autoSizeFontSize.
 */
#include "app/common/util/text_util.h"

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QtMath>

#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/live_color.h"
#include "local_database/util/util.h"

namespace app {

namespace {

QFont styledFont(const QString& family, int size, bool bold) {
  QFont font = appFont(size, bold ? QFont::Bold : QFont::Normal);
  if (!family.isEmpty()) font.setFamily(family);
  return font;
}

// Labels draw with WindowText, while a text document falls back to Text where a run has no colour
// of its own, so both roles get the same colour.
void setTextColor(QWidget* widget, const QColor& color) {
  setLiveColor(widget, QPalette::WindowText, color);
  setLiveColor(widget, QPalette::Text, color);
}

const QRegularExpression& linkPattern() {
  // A web address with its scheme, a telephone number (a "+" or "0" and then digits and dashes,
  // ending in a digit, not the tail of a longer number such as a price), or an e-mail address.
  static const QRegularExpression re(QStringLiteral(
      R"((https?://([\w-]+\.)+[\w-]+(/[\w\-./?%&@$=~#+]*)?)|((?<!\d)[+0]\d+[\d-]+\d)|([^@\s]+@([^@\s]+\.)+[^@\W]+))"));
  // linkSpans depends on the group numbers: 1 is a whole web address, 4 a telephone number, and
  // anything else an e-mail address. A new pair of brackets in the pattern would shift them.
  return re;
}

QString ellipsis() { return QStringLiteral("…"); }

}  // namespace

// ---- AutoLinkText ----

AutoLinkText::AutoLinkText(QList<TextSpan> spans, const QFont& font, const QColor& color, int maxLines,
                           std::optional<Qt::Alignment> align, std::optional<qreal> lineSpacing, QWidget* parent)
    : QWidget(parent), spans_(std::move(spans)), maxLines_(std::max(1, maxLines)) {
  setFont(font);
  setTextColor(this, color);
  // Without tracking, move events come only while a button is held, and the hand cursor would not
  // show on hover.
  setMouseTracking(true);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  doc_.setDocumentMargin(0);
  doc_.setDefaultFont(font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setAlignment(align.value_or(Qt::AlignLeading));
  doc_.setDefaultTextOption(option);
  QTextCursor cursor(&doc_);
  QTextBlockFormat block;
  // The height is a percentage, so a lineSpacing of 1.5 becomes 150. The format is set before any
  // text goes in, so that blocks begun by line breaks in the text inherit it.
  if (lineSpacing) block.setLineHeight(*lineSpacing * 100, QTextBlockFormat::ProportionalHeight);
  cursor.setBlockFormat(block);
  QTextCharFormat plain;
  plain.setForeground(color);
  plain.setFont(font);
  QTextCharFormat link = plain;
  link.setForeground(TextUtil::linkColor());
  link.setAnchor(true);
  // Reads the member because the parameter has been moved from. The one link format is reused,
  // with its target overwritten for each link.
  for (const TextSpan& span : spans_) {
    if (span.isLink) {
      link.setAnchorHref(span.target);
      // Addresses and numbers read left to right inside right-to-left text.
      cursor.insertText(QChar(0x202A) + span.text + QChar(0x202C), link);
    } else {
      cursor.insertText(span.text, plain);
    }
  }
  onLink = [](const QString& target) { Utility::openLink(target); };
}

// Every reader of line positions has to come through here first, since heightForWidth may have
// left the document laid out for a width other than the widget's own. The width is at least 1
// because a negative text width would turn wrapping off.
void AutoLinkText::layoutAt(int width) const {
  if (width == laidOutWidth_) return;
  laidOutWidth_ = width;
  QTextOption option = doc_.defaultTextOption();
  option.setTextDirection(layoutDirection());
  doc_.setDefaultTextOption(option);
  doc_.setTextWidth(std::max(1, width));
}

// Counts lines from 1 across all blocks and returns the bottom of the given one in document
// coordinates. When there are fewer lines it gives the bottom of the last, and for an empty layout
// 0. The caller must have laid the document out.
qreal AutoLinkText::bottomOfLine(int lines) const {
  int seen = 0;
  qreal bottom = 0;
  for (QTextBlock b = doc_.begin(); b.isValid(); b = b.next()) {
    const QTextLayout* layout = b.layout();
    // A line's rectangle is relative to its own block, so the block's position is added.
    const QPointF at = doc_.documentLayout()->blockBoundingRect(b).topLeft();
    for (int i = 0; i < layout->lineCount(); ++i) {
      bottom = at.y() + layout->lineAt(i).rect().bottom();
      if (++seen == lines) return bottom;
    }
  }
  return bottom;
}

int AutoLinkText::lineCount() const {
  layoutAt(width());
  int lines = 0;
  for (QTextBlock b = doc_.begin(); b.isValid(); b = b.next()) lines += b.layout()->lineCount();
  return lines;
}

int AutoLinkText::heightForWidth(int width) const {
  layoutAt(width);
  int lines = 0;
  // Counts here rather than through lineCount(), which would lay the document out again at the
  // widget's current width instead of the width asked about.
  for (QTextBlock b = doc_.begin(); b.isValid(); b = b.next()) lines += b.layout()->lineCount();
  return qCeil(bottomOfLine(std::min(lines, maxLines_)));
}

// Measures the unwrapped width on a copy, because doc_ is already wrapped to some width. The extra
// pixel keeps rounding from wrapping the last word.
QSize AutoLinkText::sizeHint() const {
  QTextDocument probe;
  probe.setDocumentMargin(0);
  probe.setDefaultFont(doc_.defaultFont());
  probe.setHtml(doc_.toHtml());
  const int ideal = qCeil(probe.idealWidth()) + 1;
  return {ideal, heightForWidth(ideal)};
}

QSize AutoLinkText::minimumSizeHint() const { return {fontMetrics().averageCharWidth() * 4, fontMetrics().height()}; }

QString AutoLinkText::linkAt(const QPoint& point) const {
  layoutAt(width());
  // Lines past the limit are still in the document, so a link in them has to be ruled out here.
  if (point.y() > bottomOfLine(shownLines())) return {};
  return doc_.documentLayout()->anchorAt(point);
}

void AutoLinkText::paintEvent(QPaintEvent*) {
  layoutAt(width());
  QPainter p(this);
  const int all = lineCount();
  const qreal bottom = bottomOfLine(shownLines());
  QPainterPath clip;
  clip.addRect(QRectF(0, 0, width(), bottom));
  // The last line shown ends in an ellipsis when lines follow it.
  QRectF mark;
  // Finds the last line shown and places the ellipsis over its end, which is the left side in
  // right-to-left text. With a width of 200, a line ending at 190 and a mark 12 wide, the mark
  // starts at min(188, 184) = 184.
  if (all > maxLines_) {
    int seen = 0;
    for (QTextBlock b = doc_.begin(); b.isValid() && mark.isNull(); b = b.next()) {
      const QTextLayout* layout = b.layout();
      const QPointF at = doc_.documentLayout()->blockBoundingRect(b).topLeft();
      for (int i = 0; i < layout->lineCount(); ++i) {
        if (++seen < maxLines_) continue;
        const QTextLine line = layout->lineAt(i);
        const qreal w = fontMetrics().horizontalAdvance(ellipsis()) + 2;
        const QRectF r = line.naturalTextRect().translated(at);
        const bool rtl = b.textDirection() == Qt::RightToLeft;
        mark = rtl ? QRectF(std::max<qreal>(0, r.left() - w / 2), r.top(), w, r.height())
                   : QRectF(std::min<qreal>(width() - w, r.right() - w / 2), r.top(), w, r.height());
        break;
      }
    }
    QPainterPath cut;
    cut.addRect(mark);
    // Leaves the text under the mark undrawn, so the ellipsis does not overprint letters and no
    // background colour has to be known.
    clip = clip.subtracted(cut);
  }
  p.setClipPath(clip);
  QAbstractTextDocumentLayout::PaintContext context;
  context.palette = palette();
  doc_.documentLayout()->draw(&p, context);
  if (!mark.isNull()) {
    // The clip leaves out the very area the ellipsis goes into, so it must be off before drawing
    // it.
    p.setClipping(false);
    p.setPen(palette().color(QPalette::WindowText));
    p.setFont(font());
    p.drawText(mark, Qt::AlignCenter, ellipsis());
  }
}

void AutoLinkText::mouseMoveEvent(QMouseEvent* event) {
  setCursor(linkAt(event->position().toPoint()).isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
  QWidget::mouseMoveEvent(event);
}

void AutoLinkText::mousePressEvent(QMouseEvent* event) {
  // Remembers the link under the press; a press elsewhere is ignored so that the parent widget can
  // handle it.
  pressed_ = event->button() == Qt::LeftButton ? linkAt(event->position().toPoint()) : QString();
  if (pressed_.isEmpty()) {
    event->ignore();
    return;
  }
  event->accept();
}

void AutoLinkText::mouseReleaseEvent(QMouseEvent* event) {
  const QString target = linkAt(event->position().toPoint());
  // Counts as a click only when press and release meet the same target, so dragging off a link
  // cancels it.
  const bool hit = !pressed_.isEmpty() && target == pressed_;
  pressed_.clear();
  if (!hit) {
    event->ignore();
    return;
  }
  event->accept();
  emit linkActivated(target);
  if (onLink) onLink(target);
}

void AutoLinkText::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutAt(width());
}

void AutoLinkText::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LayoutDirectionChange) {
    // No widget has a width of -1, so the next layoutAt runs in full and picks up the new
    // direction even though the width is unchanged.
    laidOutWidth_ = -1;
    updateGeometry();
  }
  QWidget::changeEvent(event);
}

// ---- MarqueeText ----

MarqueeText::MarqueeText(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setWordWrap(false);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// A minimum width of 0 lets a layout squeeze the label below its text, which shownText then
// elides.
QSize MarqueeText::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

QString MarqueeText::shownText() const {
  return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

void MarqueeText::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(palette().color(QPalette::WindowText));
  // Turns leading alignment into the real side for the layout direction, so a default label starts
  // at the right in a right-to-left window.
  p.drawText(contentsRect(), int(QStyle::visualAlignment(layoutDirection(), alignment())) | Qt::TextSingleLine,
             shownText());
}

// ---- AutoSizeText ----

AutoSizeText::AutoSizeText(const QString& text, const QFont& font, int maxLines, QWidget* parent)
    : QLabel(text, parent), start_(font), maxLines_(std::max(1, maxLines)) {
  setWordWrap(true);
  setFont(font);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void AutoSizeText::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  fit();
}

void AutoSizeText::fit() {
  // Starts from the original font each time, not the current one, so text that shrank can grow
  // back when the widget widens.
  QFont f = start_;
  f.setPixelSize(
      TextUtil::autoSizeFontSize(text(), start_, start_.pixelSize(), maxLines_, contentsRect().width()));
  // Setting an unchanged font would ask for another layout pass for nothing.
  if (f != font()) setFont(f);
}

// ---- TextUtil ----

QLabel* TextUtil::buildText(const std::optional<QString>& text, const Style& style, QWidget* parent) {
  auto* label = new QLabel(text.value_or(QString()), parent);
  // Keeps markup in the text from being interpreted; it is shown as typed.
  label->setTextFormat(Qt::PlainText);
  if (!style.key.isEmpty()) label->setObjectName(style.key);
  QFont font = styledFont(style.fontFamily, style.fontSize.value_or(defaultFontSize), style.isBold);
  if (style.letterSpacing) font.setLetterSpacing(QFont::AbsoluteSpacing, *style.letterSpacing);
  label->setFont(font);
  setTextColor(label, style.color.value_or(FColors::primaryTextColor));
  if (style.textAlign) label->setAlignment(*style.textAlign);
  // Without maxLines the label wraps freely; 1 or less turns wrapping off.
  const bool oneLine = style.maxLines && *style.maxLines <= 1;
  label->setWordWrap(!oneLine);
  if (style.padding) label->setContentsMargins(*style.padding);
  if (style.maxLines && *style.maxLines > 1) {
    const QMargins m = label->contentsMargins();
    // QLabel has no line limit, so the height is capped instead: 3 lines of 20 pixels with margins
    // of 4 and 4 give 68. The margins must be set before this.
    label->setMaximumHeight(QFontMetrics(font).lineSpacing() * *style.maxLines + m.top() + m.bottom());
  }
  return label;
}

QLabel* TextUtil::buildCenterText(const QColor& color, const QString& text, Style style, QWidget* parent) {
  style.color = color;
  style.textAlign = Qt::AlignCenter;
  // The key and padding passed in the style are dropped, so setting them has no effect here.
  style.key.clear();
  style.padding.reset();
  return buildText(text, style, parent);
}

MarqueeText* TextUtil::buildMarquee(const QColor& color, const QString& text, int fontSize, QWidget* parent) {
  auto* label = new MarqueeText(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setFont(appFont(fontSize));
  setTextColor(label, color);
  return label;
}

MarqueeText* TextUtil::buildCenterMarquee(const QColor& color, const QString& text, int fontSize, QWidget* parent) {
  auto* label = buildMarquee(color, text, fontSize, parent);
  label->setAlignment(Qt::AlignCenter);
  return label;
}

// Tries each pixel size from start downwards and returns the first at which the wrapped text fits
// both limits. minAutoSize is returned unmeasured, so text at that size may still overflow.
int TextUtil::autoSizeFontSize(const QString& text, const QFont& font, int start, int maxLines, int width) {
  // Before the first layout there is no width to fit, so the size stays as it is.
  if (width <= 0) return start;
  QFont f = font;
  for (int size = start; size > minAutoSize; --size) {
    f.setPixelSize(size);
    const QFontMetrics fm(f);
    const QRect r = fm.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, text);
    // The measured height has no leading after the last line, so it is added back before dividing:
    // two lines at spacing 20 and leading 2 measure 38, and (38 + 2) / 20 = 2.
    const int lines = (r.height() + fm.leading()) / std::max(1, fm.lineSpacing());
    // A single word too long to wrap makes the rectangle wider than asked, which also rejects the
    // size.
    if (r.width() <= width && lines <= maxLines) return size;
  }
  return minAutoSize;
}

AutoSizeText* TextUtil::buildAutoSizeText(const QColor& color, int maxLines, const QString& text,
                                          const AutoSizeOptions& options, QWidget* parent) {
  auto* label = new AutoSizeText(text, styledFont(options.fontFamily, options.fontSize, false), maxLines, parent);
  label->setTextFormat(Qt::PlainText);
  setTextColor(label, color);
  if (options.textAlign) label->setAlignment(*options.textAlign);
  return label;
}

AutoSizeText* TextUtil::buildCenterAutoSizeText(const QColor& color, const QString& text, int maxLines,
                                                AutoSizeOptions options, QWidget* parent) {
  options.textAlign = Qt::AlignCenter;
  return buildAutoSizeText(color, maxLines, text, options, parent);
}

// Cuts the text into alternating plain and link spans. "call 021-555 now" gives "call ", a link
// shown as "021-555" with target "tel:021555", and " now".
QList<TextSpan> TextUtil::linkSpans(const QString& text) {
  // Offsets below refer to the converted text, not to the one passed in.
  const QString fixed = QString::fromStdString(localdb::Util::fixNumbers(text.toStdString()));
  QList<TextSpan> spans;
  qsizetype at = 0;
  auto it = linkPattern().globalMatch(fixed);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    if (m.capturedStart() > at) spans.append({fixed.mid(at, m.capturedStart() - at), false, {}});
    const QString found = m.captured(0);
    QString target;
    if (!m.captured(1).isEmpty()) {
      target = found;
    } else if (!m.captured(4).isEmpty()) {
      // Utility::openLink accepts only digits after an optional plus, so the dashes go from the
      // target while the shown text keeps them.
      target = QStringLiteral("tel:") + QString(found).remove(QLatin1Char('-'));
    } else {
      target = QStringLiteral("mailto:") + found;
    }
    spans.append({found, true, target});
    at = m.capturedEnd();
  }
  // Adds the text after the last match. Empty input still yields one empty span, so the list is
  // never empty.
  if (at < fixed.size() || spans.isEmpty()) spans.append({fixed.mid(at), false, {}});
  return spans;
}

QWidget* TextUtil::buildAutoLinkText(const QColor& color, int maxLines, const QString& text, int fontSize,
                                     const LinkOptions& options, QWidget* parent) {
  // Empty text gets a plain label, so callers cannot count on the returned widget being an
  // AutoLinkText.
  if (text.isEmpty()) {
    Style style;
    style.color = color;
    style.fontSize = fontSize;
    style.padding = options.padding;
    return buildText(text, style, parent);
  }
  auto* body = new AutoLinkText(linkSpans(text), styledFont({}, fontSize, options.isBold), color, maxLines,
                                options.textAlign, options.lineSpacing, parent);
  body->setObjectName(QStringLiteral("autoLinkText"));
  if (!options.padding) return body;
  // With padding the returned widget is the box; the object name stays on the text inside it,
  // which the layout makes a child of the box.
  auto* box = new QWidget(parent);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(*options.padding);
  layout->addWidget(body);
  return box;
}

qreal TextUtil::textWidth(const QColor& color, const QString& text) {
  Q_UNUSED(color)
  QTextLayout layout(text, appFont(22, QFont::Bold));
  QTextOption option;
  option.setTextDirection(Qt::RightToLeft);
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  // Wide enough that the text stays on one line, so its natural width is the full width.
  line.setLineWidth(1e6);
  layout.endLayout();
  return line.naturalTextWidth();
}

}  // namespace app
