#include "app/file/print/print_sheet.h"

#include <QBuffer>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QRawFont>
#include <QTextLayout>
#include <QTextOption>

#include <unicode/uchar.h>

#include <algorithm>
#include <optional>

#include "app/common/util/db_file_util.h"
#include "app/common/values/f_fonts.h"
#include "app/file/details/file_details_form.h"
#include "app/file/print/print_bloc.h"
#include "file/print/pdf_text_map.h"
#include "local_database/entities/contact.h"
#include "local_database/entities/file.h"
#include "local_database/entities/personal_info.h"
#include "local_database/entities/user.h"
#include "local_database/util/date_utils.h"
#include "local_database/util/util.h"

namespace app {

namespace {

constexpr qreal kMargin = 10;
constexpr qreal kRow = 25;
constexpr qreal kLine = 17;
const QString kEllipsis = QStringLiteral("…");

bool sheetIsRequest(std::int64_t trade) { return (trade >= 5 && trade <= 8) || (trade >= 13 && trade <= 16); }

QFont sheetFont(qreal size) {
  QFont font = appFont(int(size));
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

// Whether the code point belongs to an emoji that the sheet leaves out: a picture character the
// text font has no glyph for, or a part of an emoji sequence (skin tone, flag letter, tag,
// presentation selector, keycap).
bool emojiPart(char32_t c, const QRawFont& font) {
  if (c == 0xFE0E || c == 0xFE0F || c == 0x20E3 || (c >= 0xE0020 && c <= 0xE007F)) return true;
  if (u_hasBinaryProperty(UChar32(c), UCHAR_EMOJI_MODIFIER) || u_hasBinaryProperty(UChar32(c), UCHAR_REGIONAL_INDICATOR)) return true;
  return u_hasBinaryProperty(UChar32(c), UCHAR_EXTENDED_PICTOGRAPHIC) && !font.supportsCharacter(c);
}

// The text as the sheet prints it: emoji left out. The PDF embeds the text font, and a colour
// emoji font is bitmaps, which the PDF writer cannot embed: an emoji would print as a gap or a
// box. Its joiners go with it, and the blank it stood between keeps one of its two sides, so
// the words around it read as before.
QString sheetText(const QString& text) {
  const QList<uint> points = text.toUcs4();
  static const QRawFont font = QRawFont::fromFont(sheetFont(8));
  QList<uint> kept;
  kept.reserve(points.size());
  bool dropped = false;  // the last code point was left out
  for (const uint c : points) {
    if (emojiPart(c, font) || (dropped && c == 0x200D)) {
      dropped = true;
      continue;
    }
    // A zero-width joiner kept before an emoji joins nothing now.
    if (dropped && !kept.isEmpty() && kept.back() == 0x200D) kept.pop_back();
    if (dropped && c == ' ' && (kept.isEmpty() || kept.back() == ' ')) continue;
    dropped = false;
    kept.push_back(c);
  }
  if (dropped) {
    while (!kept.isEmpty() && (kept.back() == 0x200D || kept.back() == ' ')) kept.pop_back();
  }
  return kept.size() == points.size() ? text : QString::fromUcs4(reinterpret_cast<const char32_t*>(kept.constData()), kept.size());
}
QString sheetText(const std::string& text) { return sheetText(QString::fromStdString(text)); }
QString sheetText(const std::optional<std::string>& text) { return sheetText(text.value_or(std::string())); }

qreal lineHeight(qreal size) { return QFontMetricsF(sheetFont(size)).height(); }

QTextOption centred(bool wrap = false) {
  QTextOption option(Qt::AlignCenter);
  option.setTextDirection(Qt::RightToLeft);
  option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
  return option;
}

// Line breaks of a value as the one-line cells show them.
QString withoutBreaks(QString value) {
  value.replace(QLatin1String("\r\n"), QLatin1String(" "));
  for (QChar& c : value)
    if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
      c = QLatin1Char(' ');
  return value;
}

// The value on one line of the width, ending with an ellipsis where it does not fit. Only the
// start of a very long value is laid out: a line holds a few hundred characters at most.
QString oneLine(const QString& value, qreal size, qreal width) {
  constexpr qsizetype kLaidOut = 2000;
  const QString start = withoutBreaks(value.left(kLaidOut));
  const QFontMetricsF metrics(sheetFont(size));
  const QString line = metrics.elidedText(start, Qt::ElideRight, std::max<qreal>(0, width));
  if (value.size() > kLaidOut && line == start) return metrics.elidedText(start + kEllipsis, Qt::ElideRight, width);
  return line;
}

// A one-line text centred in its box; a pre-wrapped text (`lines`) keeps its line breaks. A blank
// stands at each end in the text layer: a reader that copies or searches the sheet would
// otherwise run a cell's words into its neighbour's ("امکاناتلابی").
void text(QPainter& p, const QRectF& box, const QString& value, qreal size, const QColor& color, bool lines = false) {
  if (value.isEmpty()) return;
  p.setFont(sheetFont(size));
  p.setPen(color);
  const QString blank(QLatin1Char(' '));
  const qreal blanks = 2 * QFontMetricsF(sheetFont(size)).horizontalAdvance(blank);
  p.drawText(box, blank + (lines ? value : oneLine(value, size, box.width() - blanks)) + blank, centred(lines));
}

// The text's wrapped lines at the width, right to left, its own line breaks kept; at most
// `most` lines, the last of them ending with an ellipsis when the text goes on.
QStringList wrapped(const QString& value, qreal size, qreal width, int most) {
  QString laid = value;
  laid.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
  for (QChar& c : laid)
    if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator) c = QChar::LineSeparator;
  QStringList lines;
  bool more = false;
  QTextLayout layout(laid, sheetFont(size));
  layout.setTextOption(centred(true));
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    if (lines.size() == most) {
      more = true;
      break;
    }
    line.setLineWidth(width);
    lines << laid.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator);
  }
  layout.endLayout();
  if (more && !lines.isEmpty()) lines.last() = QFontMetricsF(sheetFont(size)).elidedText(lines.last().trimmed() + kEllipsis, Qt::ElideRight, width);
  return lines;
}

// A line of items: the title cell at the right, the items in the rest, the last item next to
// the title. `bottom` draws the lower side; `titleTop` the title cell's top.
struct ItemLine {
  QString title;
  QStringList items;
  qreal height = kLine;
  bool titleTop = true;
  bool bottom = false;
  bool lines = false;  // the one item is pre-wrapped lines
};

void drawItemLine(QPainter& p, const QRectF& r, const ItemLine& line, const PrintColors& c) {
  const qreal titleWidth = r.width() * 2 / 8;
  const QRectF title(r.right() - titleWidth, r.top(), titleWidth, r.height());
  p.fillRect(title, c.fillColor);
  text(p, title, line.title, 7, c.lineColor);
  const QRectF area(r.left(), r.top(), r.width() - titleWidth, r.height());
  const int n = std::max<int>(1, int(line.items.size()));
  const qreal w = area.width() / n;
  p.setPen(QPen(c.lineColor, 1));
  for (int i = 0; i < line.items.size(); ++i) {
    const QRectF cell(area.left() + i * w, r.top(), w, r.height());
    text(p, cell.adjusted(2, 0, -2, 0), line.items[i], 7, c.textColor, line.lines);
    p.setPen(QPen(c.lineColor, 1));
    p.drawLine(cell.topLeft(), cell.topRight());
    p.drawLine(cell.topLeft(), cell.bottomLeft());
    p.drawLine(cell.topRight(), cell.bottomRight());
  }
  if (line.titleTop) p.drawLine(title.topLeft(), title.topRight());
  p.drawLine(title.topLeft(), title.bottomLeft());
  p.drawLine(r.topLeft(), r.bottomLeft());
  p.drawLine(r.topRight(), r.bottomRight());
  if (line.bottom) p.drawLine(r.bottomLeft(), r.bottomRight());
}

// A cell of the inputs table: a title band over the value, bordered.
void drawInputCell(QPainter& p, const QRectF& r, const QString& title, const QString& value, const PrintColors& c) {
  const QRectF inner = r.adjusted(1, 1, -1, -1);
  // The title band as high as its text's line, so that nothing of a letter falls outside it.
  const QRectF band(inner.left(), inner.top(), inner.width(), std::min(inner.height() / 2, std::max(inner.height() / 4, lineHeight(7))));
  p.fillRect(band, c.fillColor);
  text(p, band, title, 7, c.lineColor);
  text(p, QRectF(inner.left(), band.bottom(), inner.width(), inner.height() - band.height()), value, 8, c.textColor);
  p.setPen(QPen(c.lineColor, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(r);
}

qreal pairHeight() { return lineHeight(6) + 2 + lineHeight(7); }

// A box of title-over-value cells, first at the right.
void drawPairs(QPainter& p, const QRectF& r, const QList<QPair<QString, QString>>& pairs, const PrintColors& c) {
  const qreal w = r.width() / pairs.size();
  p.setPen(QPen(c.lineColor, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(r);
  for (int i = 0; i < pairs.size(); ++i) {
    const QRectF cell(r.right() - (i + 1) * w, r.top(), w, r.height());
    const qreal top = cell.top() + (cell.height() - pairHeight()) / 2;
    text(p, QRectF(cell.left(), top, w, lineHeight(6)), pairs[i].first, 6, c.lineColor);
    text(p, QRectF(cell.left(), top + lineHeight(6) + 2, w, lineHeight(7)), pairs[i].second, 7, c.textColor);
    p.setPen(QPen(c.lineColor, 1));
    p.drawLine(cell.topLeft(), cell.bottomLeft());
    p.drawLine(cell.topRight(), cell.bottomRight());
  }
}

QString inputValue(const localdb::FileModel& file, const localdb::FormInput& input) {
  const std::string value = file.get(&input);
  if (value.empty()) return {};
  return sheetText(input.currency ? localdb::Util::putComma(std::nullopt, value) : value);
}

}  // namespace

QPageSize printPageSize() { return QPageSize(QSizeF(419.53, 595.28), QPageSize::Point, QStringLiteral("A5"), QPageSize::ExactMatch); }

void paintPrintSheet(QPainter& p, const QSizeF& page, const PrintState& s, const PrintColors& c) {
  if (!s.file) return;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setLayoutDirection(Qt::RightToLeft);
  const localdb::FileModel& file = *s.file;
  const localdb::File& f = *file.file();
  const std::int64_t trade = file.tradeType();
  const bool request = sheetIsRequest(f.tradeType);
  // The owner's contacts and the street address print where the user may see them.
  const bool sensitive = s.user && s.user->canSeeFileAddress(f);
  const QRectF content(kMargin, kMargin, page.width() - 2 * kMargin, page.height() - 2 * kMargin);
  const qreal W = content.width();

  // Blocks whose height does not give way, measured first.
  const qreal headerHeight = lineHeight(8) + 2;
  const qreal tableHeight = s.inputs.empty() ? 0 : kRow * (1 + s.rowCount);
  // The address lines wrap, three lines at most; the agency's address two. The address is the
  // details' own text, so paper shows no more and no less than the screen under the same rights.
  const qreal areaWidth = W * 6 / 8 - 4;
  const QStringList addressLines =
      s.address ? wrapped(sheetText(detailsform::addressText(file, s.user ? &*s.user : nullptr)), 7, areaWidth, 3) : QStringList();
  const qreal addressHeight = s.address ? std::max(kLine, addressLines.size() * lineHeight(7) + 4) : 0;
  const bool contact = s.contactInfo && sensitive;
  const qreal boxHeight = pairHeight() + 4;
  const qreal contactHeight = contact ? boxHeight + 5 : 0;
  const auto owner = f.user.target();
  const auto ownerInfo = owner ? owner->info.target() : nullptr;
  const QStringList userAddressLines =
      s.businessInfo && ownerInfo ? wrapped(sheetText(ownerInfo->address), 7, W - 4, 2) : QStringList();
  const qreal userAddressHeight = std::max<qsizetype>(1, userAddressLines.size()) * lineHeight(7) + 4;
  const qreal businessHeight = s.businessInfo ? boxHeight + 5 + userAddressHeight + 5 : 0;
  const qreal logoHeight = 11 + 5;
  const qreal fixed = headerHeight + 5 + tableHeight + 5 + addressHeight + 10 + contactHeight + businessHeight + logoHeight;
  qreal room = std::max<qreal>(0, content.height() - fixed);

  // The item lines of the cards, five items a line.
  std::vector<ItemLine> lines;
  for (std::size_t k = 0; k < s.cards.size(); ++k) {
    const localdb::FormCard& card = s.cards[k];
    const int count = int(card.values.size());
    const int lineCount = (count + 4) / 5;
    const int titled = lineCount <= 1 ? 0 : count / 10;
    for (int l = 0; l < lineCount; ++l) {
      ItemLine line;
      if (l == titled) line.title = sheetText(card.title);
      for (int i = 5 * l; i < std::min(count, 5 * l + 5); ++i) line.items << sheetText(card.values[std::size_t(i)]);
      line.titleTop = l == 0;
      line.bottom = k + 1 == s.cards.size();
      lines.push_back(line);
    }
  }

  // The description takes the lines its text needs, at least 25 high; when the page cannot
  // hold everything, it is cut first, then the last item lines go.
  ItemLine description{QStringLiteral("توضیحات"), {}, kRow, true, true, true};
  if (s.description) {
    const qreal perLine = lineHeight(7);
    const qreal itemsHeight = lines.size() * kLine;
    const int fits = std::max(1, int((std::max(kRow, room - itemsHeight) - 4) / perLine));
    const QStringList wrappedLines = wrapped(sheetText(file.getDescription()), 7, areaWidth, fits);
    description.items << wrappedLines.join(QLatin1Char('\n'));
    description.height = std::max(kRow, wrappedLines.size() * perLine + 4);
    room -= description.height;
  }
  const int keep = std::clamp(int(room / kLine), 0, int(lines.size()));
  if (keep < int(lines.size())) {
    lines.resize(std::size_t(keep));
    if (!lines.empty()) {
      lines.back().bottom = true;
      if (!lines.back().items.isEmpty()) lines.back().items.last() += kEllipsis;
    }
  }

  qreal y = content.top();
  // Header: the file's identifier, the automatic code and the date, first at the right. The
  // identifier is the manual code, else what the details' header names the file by.
  {
    const QRectF box(content.left(), y, W, headerHeight);
    p.fillRect(box, c.fillColor);
    p.setPen(QPen(c.lineColor, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(box);
    const QString manual = QString::fromStdString(file.getCode()).trimmed();
    const QString identifier = manual.isEmpty() ? DbFileUtil::codeText(file) : manual;
    const QStringList cells = {QStringLiteral("شناسه فایل: ") + sheetText(identifier),
                               QStringLiteral("کد فایل: ") + sheetText(file.getAutoFileCode()),
                               QStringLiteral("تاریخ ثبت: ") + sheetText(localdb::DateUtils::getDate(f.date))};
    for (int i = 0; i < 3; ++i)
      text(p, QRectF(box.right() - (i + 1) * W / 3, box.top() + 1, W / 3, box.height() - 2), cells[i], 8, c.textColor);
    y += headerHeight + 5;
  }

  // The inputs table: trade and property first, then rows of at most four.
  if (!s.inputs.empty()) {
    struct Cell {
      QString title, value;
    };
    std::vector<std::vector<Cell>> rows;
    const auto cellOf = [&](int n) {
      const localdb::FormInput& input = s.inputs[std::size_t(n)];
      return Cell{sheetText(input.getTitle(trade)), inputValue(file, input)};
    };
    std::vector<Cell> first = {{QStringLiteral("نوع معامله"), sheetText(localdb::Util::getTradeName(trade))},
                               {QStringLiteral("نوع ملک"), sheetText(localdb::Util::getPropertyName(f.propertyType))},
                               cellOf(0)};
    if (s.inputs.size() >= 2) first.push_back(cellOf(1));
    rows.push_back(first);
    for (const std::vector<int>& numbers : printInputRows(s.inputCount)) {
      std::vector<Cell> row;
      for (std::size_t i = 0; i < numbers.size(); ++i) {
        const Cell cell = cellOf(numbers[i]);
        if (i >= 2 && cell.title.isEmpty()) continue;
        row.push_back(cell);
      }
      while (row.size() < 2) row.push_back({});
      rows.push_back(row);
    }
    for (const auto& row : rows) {
      const qreal w = W / row.size();
      for (std::size_t i = 0; i < row.size(); ++i)
        drawInputCell(p, QRectF(content.right() - (i + 1) * w, y, w, kRow), row[i].title, row[i].value, c);
      y += kRow;
    }
  }
  y += 5;

  for (const ItemLine& line : lines) {
    drawItemLine(p, QRectF(content.left(), y, W, line.height), line, c);
    y += line.height;
  }
  if (s.description) {
    drawItemLine(p, QRectF(content.left(), y, W, description.height), description, c);
    y += description.height;
  }
  if (s.address) {
    ItemLine address{QStringLiteral("آدرس"), {addressLines.join(QLatin1Char('\n'))}, addressHeight, true, true, true};
    drawItemLine(p, QRectF(content.left(), y, W, addressHeight), address, c);
    y += addressHeight;
  }
  y += 10;

  if (contact) {
    const auto customer = f.customer.target();
    y += 2.5;
    drawPairs(p, QRectF(content.left(), y, W, boxHeight),
              {{request ? QStringLiteral("متقاضی") : QStringLiteral("مالک"), sheetText(f.customerName)},
               {QStringLiteral("همراه 1"), customer ? sheetText(customer->mobile) : QString()},
               {QStringLiteral("همراه 2"), customer ? sheetText(customer->mobile2) : QString()},
               {QStringLiteral("تلفن ثابت"), customer ? sheetText(customer->phone) : QString()}},
              c);
    y += boxHeight + 2.5;
  }
  if (s.businessInfo) {
    const auto agent = f.agent.hasTarget() ? f.agent.target() : owner;
    const auto agentInfo = agent ? agent->info.target() : nullptr;
    y += 2.5;
    drawPairs(p, QRectF(content.left(), y, W, boxHeight),
              {{QStringLiteral("تلفن کارشناس"), agentInfo ? sheetText(agentInfo->mobile1) : QString()},
               {QStringLiteral("کارشناس"), agent ? sheetText(agent->fullName) : QString()},
               {QStringLiteral("نام بنگاه"), owner ? sheetText(owner->businessName) : QString()}},
              c);
    y += boxHeight + 2.5 + 2.5;
    const QRectF box(content.left(), y, W, userAddressHeight);
    p.setPen(QPen(c.lineColor, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(box);
    text(p, box.adjusted(2, 2, -2, -2), userAddressLines.join(QLatin1Char('\n')), 7, c.textColor, true);
    y += userAddressHeight + 2.5;
  }

  // The logo at the foot, whatever is left above it.
  const QRectF logoBox(content.center().x() - 25, content.bottom() - 5 - 11, 50, 11);
  QImage logo;
  if (!s.logo.isEmpty() && logo.loadFromData(s.logo)) {
    const QSizeF fitted = QSizeF(logo.size()).scaled(logoBox.size(), Qt::KeepAspectRatio);
    p.drawImage(QRectF(logoBox.center().x() - fitted.width() / 2, logoBox.center().y() - fitted.height() / 2,
                       fitted.width(), fitted.height()),
                logo);
  }
  p.restore();
}

QByteArray generatePrintInfo(const QPageSize& format, const PrintState& state) {
  const QSizeF page = format.size(QPageSize::Point);
  const auto paint = [&](QPainter& painter) { paintPrintSheet(painter, page, state); };
  const PdfTextMap textMap(sheetFont(8), paint);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    writer.setPageLayout(QPageLayout(format, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
    writer.setResolution(720);
    writer.setCreator(QStringLiteral("Folvan"));
    writer.setTitle(QStringLiteral("Document"));
    QPainter painter(&writer);
    painter.scale(10, 10);  // points
    textMap.prime(painter);
    paint(painter);
  }
  return textMap.apply(bytes);
}

bool printSheet(QPrinter& printer, const PrintState& state) {
  printer.setDocName(QStringLiteral("Document"));
  printer.setFullPage(true);
  const QRectF paper = printer.pageLayout().fullRect(QPageLayout::Point);
  const auto paint = [&](QPainter& painter) { paintPrintSheet(painter, paper.size(), state); };
  // Printed to a PDF file, the file gets the same readable text as the saved sheet.
  const bool toPdf = printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty();
  std::optional<PdfTextMap> textMap;
  if (toPdf) textMap.emplace(sheetFont(8), paint);
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  const qreal scale = printer.resolution() / 72.0;
  painter.scale(scale, scale);
  if (textMap) textMap->prime(painter);
  paint(painter);
  if (!painter.end()) return false;
  if (textMap) {
    QFile file(printer.outputFileName());
    if (!file.open(QIODevice::ReadWrite)) return true;
    const QByteArray bytes = textMap->apply(file.readAll());
    file.resize(0);
    file.seek(0);
    file.write(bytes);
  }
  return true;
}

}  // namespace app
