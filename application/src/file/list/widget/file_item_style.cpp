#include "app/file/list/widget/file_item_style.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QString>

#include <array>

#include "app/common/util/hex_color.h"
#include "app/common/util/statics.h"
#include "app/common/util/utility_lookups.h"
#include "app/common/values/f_colors.h"
#include "local_database/entities/file_item_template.h"

namespace app::fileitem {

namespace {

const QColor kGrey100(0xF5, 0xF5, 0xF5);
const QColor kGrey200(0xEE, 0xEE, 0xEE);
const QColor kBlueGrey50(0xEC, 0xEF, 0xF1);
const QColor kBlueGrey100(0xCF, 0xD8, 0xDC);
const QColor kBlueGrey200(0xB0, 0xBE, 0xC5);
const QColor kBlueGrey800(0x37, 0x47, 0x4F);
const QColor kBlueGrey900(0x26, 0x32, 0x38);
const QColor kNightCard(0x22, 0x2E, 0x3A);
const QColor kNightDividerHalf(0x0E, 0x16, 0x23, 0x80);

std::shared_ptr<localdb::FileItemTemplate> currentTemplate() {
  if (!Statics::currentSettings) return nullptr;
  return Statics::currentSettings->fileItemTemplate.target();
}

// A missing settings record counts as a new one, whose flag is set.
bool fileColor() { return !Statics::currentSettings || Statics::currentSettings->fileColor; }

// The template's colour text for one field, or the default template's when it is missing or
// cannot be read.
QString templateText(std::string localdb::FileItemTemplate::*field) {
  static const localdb::FileItemTemplate defaults;
  const QString fallback = QString::fromStdString(defaults.*field);
  const auto chosen = currentTemplate();
  if (!chosen) return fallback;
  const QString text = QString::fromStdString((*chosen).*field);
  const auto parsed = HexColor::fromHex(text);
  return parsed && (text.size() == 6 || text.size() == 7) ? text : fallback;
}

QColor templateColor(std::string localdb::FileItemTemplate::*field) {
  return HexColor::fromHex(templateText(field)).value_or(QColor(Qt::black));
}

QColor scaled(const QString& text, double factor) { return UtilityLookups::manipulateColor(text, factor); }

bool night() { return FColors::nightMode; }

}  // namespace

double itemRadius() {
  const auto chosen = currentTemplate();
  return chosen ? double(chosen->cornerRadius) : 10.0;
}

int itemTitleSize() {
  const auto chosen = currentTemplate();
  return chosen ? int(chosen->titleTextSize) : 18;
}

int itemValueSize() {
  const auto chosen = currentTemplate();
  return chosen ? int(chosen->valueTextSize) : 20;
}

QColor itemTitleColor() { return night() ? kBlueGrey200 : templateColor(&localdb::FileItemTemplate::titleColor); }

QColor itemValueColor() { return night() ? QColor(Qt::white) : templateColor(&localdb::FileItemTemplate::textColor); }

QColor itemSecretTextColor() {
  return night() ? scaled(QStringLiteral("#e1e1e1"), 0.4)
                 : scaled(templateText(&localdb::FileItemTemplate::shade100), 0.9);
}

QColor itemBackColor(bool recycled, bool selected, std::optional<localdb::MatchTagType> tag, int label) {
  if (tag == localdb::MatchTagType::notSuitable) return night() ? kBlueGrey800 : kGrey100;
  if (selected)
    return night() ? scaled(QStringLiteral("#222e3a"), 0.2) : scaled(templateText(&localdb::FileItemTemplate::shade50), 0.8);
  if (recycled) return night() ? kBlueGrey800 : kGrey100;
  if (night()) return kNightCard;
  return fileColor() ? UtilityLookups::getBackColorRelativeLabel(label)
                     : templateColor(&localdb::FileItemTemplate::shade50);
}

QColor itemDividerColor(bool recycled, bool selected, int label) {
  if (selected)
    return night() ? scaled(QStringLiteral("#0e1623"), 0.2)
                   : scaled(templateText(&localdb::FileItemTemplate::shade100), 0.8);
  if (recycled) return night() ? kBlueGrey900 : kGrey200;
  if (night()) return kNightDividerHalf;
  if (fileColor()) return UtilityLookups::getDividerColorRelativeLabel(label);
  QColor half = templateColor(&localdb::FileItemTemplate::shade100);
  half.setAlpha(0x80);
  return half;
}

QColor itemRowBackColorLight(bool recycled, bool selected, int label) {
  if (selected) return night() ? scaled(QStringLiteral("#222e3a"), 0.4) : kBlueGrey100;
  if (recycled) return night() ? scaled(QStringLiteral("#37474f"), 1.2) : kBlueGrey50;
  if (night()) return scaled(QStringLiteral("#222e3a"), 1.2);
  return fileColor() ? UtilityLookups::getBackColorRelativeLabel(label)
                     : templateColor(&localdb::FileItemTemplate::shade50);
}

QColor itemRowBackColorDark(bool recycled, bool selected, int label) {
  if (selected) return night() ? scaled(QStringLiteral("#222e3a"), 0.2) : kBlueGrey200;
  if (recycled) return night() ? kBlueGrey800 : kBlueGrey100;
  if (night()) return kNightCard;
  return fileColor() ? UtilityLookups::getDividerColorRelativeLabel(label)
                     : templateColor(&localdb::FileItemTemplate::shade50);
}

void fillRoundedRect(QPainter& p, const QRect& rect, double radius, const QColor& color,
                     const std::optional<QColor>& groundColor) {
  std::optional<QColor> ground = groundColor;
  if (ground && color.alpha() < 255) {
    // A see-through card shows its ground everywhere.
    p.fillRect(rect, *ground);
    ground.reset();
  }
  QPainterPath outline;
  outline.addRoundedRect(QRectF(rect), radius, radius);
  // The outline as QPainterPath builds it: a move, then for each corner a line to its arc and the
  // arc as one cubic (a curve element and its two data elements), top left first, clockwise.
  // The corners take these very curves, so that they are flattened and covered as in the whole
  // outline.
  std::array<int, 4> curves{};
  int found = 0;
  for (int i = 0; i < outline.elementCount() && found < 4; ++i)
    if (outline.elementAt(i).type == QPainterPath::CurveToElement) curves[std::size_t(found++)] = i;
  const auto asAWhole = [&] {
    if (ground) p.fillRect(rect, *ground);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(outline);
    p.restore();
  };
  if (found < 4 || !p.renderHints().testFlag(QPainter::Antialiasing)) {
    // No radius (a plain rectangle), or a painter drawing aliased.
    asAWhole();
    return;
  }
  const auto point = [&outline](int i) { return QPointF(outline.elementAt(i).x, outline.elementAt(i).y); };
  const QRectF whole(rect);
  QRegion rest(rect);
  std::array<QPainterPath, 4> corners;
  // QRegion::contains asks for an overlap only: a square must lie wholly in what is left.
  const auto holds = [&rest](const QRect& square) { return (QRegion(square) - rest).isEmpty(); };
  for (std::size_t c = 0; c < 4; ++c) {
    const int at = curves[c];
    const QPointF start = point(at - 1);
    const QPointF end = point(at + 2);
    // The whole pixels the arc reaches: the corner's square.
    const QRect square = QRectF(start, end).normalized().toAlignedRect();
    if (!holds(square)) {
      // Past the card or over another corner's square.
      rest = QRegion();
      break;
    }
    const QRectF box(square);
    QPainterPath& corner = corners[c];
    corner.moveTo(start);
    corner.cubicTo(point(at), point(at + 1), end);
    // Round the square's inner corner back to the start, along the card's edges.
    switch (c) {
      case 0:  // top left: from the left edge to the top edge
        corner.lineTo(box.right(), whole.top());
        corner.lineTo(box.right(), box.bottom());
        corner.lineTo(whole.left(), box.bottom());
        break;
      case 1:  // top right: from the top edge to the right edge
        corner.lineTo(whole.right(), box.bottom());
        corner.lineTo(box.left(), box.bottom());
        corner.lineTo(box.left(), whole.top());
        break;
      case 2:  // bottom right: from the right edge to the bottom edge
        corner.lineTo(box.left(), whole.bottom());
        corner.lineTo(box.left(), box.top());
        corner.lineTo(whole.right(), box.top());
        break;
      default:  // bottom left: from the bottom edge to the left edge
        corner.lineTo(whole.left(), box.top());
        corner.lineTo(box.right(), box.top());
        corner.lineTo(box.right(), whole.bottom());
        break;
    }
    corner.closeSubpath();
    rest -= QRegion(square);
  }
  if (rest.isEmpty()) {
    // Corners that meet (a card narrower than its two radii).
    asAWhole();
    return;
  }
  for (const QRect& part : rest) p.fillRect(part, color);
  if (ground)
    for (const QRect& square : (QRegion(rect) - rest)) p.fillRect(square, *ground);
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  for (const QPainterPath& corner : corners) p.drawPath(corner);
  p.restore();
}

}  // namespace app::fileitem
