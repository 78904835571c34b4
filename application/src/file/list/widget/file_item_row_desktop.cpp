#include "app/file/list/widget/item_text.h"
#include "app/file/list/widget/file_item_row_desktop.h"

#include <QPainter>

#include "app/common/util/utility_lookups.h"
#include "app/common/values/f_fonts.h"
#include "app/file/list/widget/file_item_style.h"
#include "calendar/date_util.h"
#include "local_database/util/util.h"

namespace app {

namespace {

constexpr double kStripe = 10;

}  // namespace

std::vector<FileItemRowDesktop::Cell> FileItemRowDesktop::cells() const {
  const localdb::File& file = *model().file();
  std::vector<Cell> out{{QStringLiteral("code"), 2}, {QStringLiteral("date"), 2}, {QStringLiteral("customer"), 2}};
  if (file.tradeType != 7) out.push_back({QStringLiteral("length"), 1});
  if (model().hasFloor()) out.push_back({QStringLiteral("floor"), 1});
  if (showsRooms(file.propertyType)) out.push_back({QStringLiteral("rooms"), 1});
  for (const Cell& cell : {Cell{QStringLiteral("partPrice"), 2}, Cell{QStringLiteral("wholePrice"), 2},
                           Cell{QStringLiteral("address"), 4}, Cell{QStringLiteral("registrar"), 2},
                           Cell{QStringLiteral("icons"), 3}, Cell{QStringLiteral("notes"), 3}})
    out.push_back(cell);
  return out;
}

QRectF FileItemRowDesktop::cellRect(const QString& name) const {
  const auto all = cells();
  int total = 0;
  for (const Cell& c : all) total += c.weight;
  // Right to left: the stripe at the right edge, then the cells leftwards.
  const double unit = (width() - kStripe) / total;
  double right = width() - kStripe;
  const double top = (height() - kRowHeight) / 2;
  for (const Cell& c : all) {
    const double w = unit * c.weight;
    if (c.name == name) return QRectF(right - w, top, w, kRowHeight);
    right -= w;
  }
  return {};
}

void FileItemRowDesktop::paintContent(QPainter& p, const QRectF& area) {
  const localdb::File& file = *model().file();
  const bool isRecycled = recycled();
  const bool selected = model().isSelected();
  p.fillRect(QRectF(area.right() - kStripe, area.top() + 1, kStripe, area.height() - 2),
             UtilityLookups::getLabelColor(int(file.label)));

  const int valueSize = fileitem::itemValueSize();
  const QColor valueColor = fileitem::itemValueColor();
  const auto& user = listState().user;
  const auto text = [&](const QRectF& cell, const QString& value) {
    // Long values (prices, dates) shrink a little before they are cut.
    const QRectF box = cell.adjusted(3, 0, -3, 0);
    int size = valueSize;
    while (size > 11 && itemtext::width(appFont(size), value) > box.width()) --size;
    p.setFont(appFont(size));
    p.setPen(valueColor);
    itemtext::draw(p, box, Qt::AlignCenter | Qt::TextSingleLine,
               itemtext::elided(p.font(), value, int(box.width())));
  };

  bool dark = true;  // the first cell dark, then alternating
  for (const Cell& c : cells()) {
    const QRectF cell = cellRect(c.name);
    p.fillRect(cell, dark ? fileitem::itemRowBackColorDark(isRecycled, selected, int(file.label))
                          : fileitem::itemRowBackColorLight(isRecycled, selected, int(file.label)));
    dark = !dark;
    if (c.name == QLatin1String("code")) {
      text(cell, QString::fromStdString(model().getAutoFileCode()));
      if (model().notSeen(user ? &user->user : nullptr))
        paintNotSeenDot(p, QPointF(cell.right() - 10 - 6, cell.center().y()));
    } else if (c.name == QLatin1String("date")) {
      text(cell, dateText(file.date));
    } else if (c.name == QLatin1String("customer")) {
      paintCustomer(p, cell.adjusted(4, 0, -4, 0), valueSize);
    } else if (c.name == QLatin1String("length")) {
      text(cell, QString::fromStdString(model().getLength()));
    } else if (c.name == QLatin1String("floor")) {
      text(cell, QString::fromStdString(model().getFloor()));
    } else if (c.name == QLatin1String("rooms")) {
      text(cell, QString::fromStdString(model().getRoom()));
    } else if (c.name == QLatin1String("partPrice")) {
      text(cell, withCommas(model().getPartPrice()));
    } else if (c.name == QLatin1String("wholePrice")) {
      text(cell, withCommas(model().getWholePrice()));
    } else if (c.name == QLatin1String("address")) {
      // The address itself only for users who may see it; else the district names.
      text(cell, QString::fromStdString(canSeeAddress() ? model().getAddress() : model().getAddressDetailed(false)));
    } else if (c.name == QLatin1String("registrar")) {
      text(cell, registrarName());
    } else if (c.name == QLatin1String("icons")) {
      const auto elements = statusElements(listState(), model(), true);
      constexpr double radius = 15;
      if (elements.size() > 10) {
        // Two lines, 3 apart: the first half above.
        const std::size_t half = elements.size() / 2;
        const std::vector<StatusElement> first(elements.begin(), elements.begin() + long(half));
        const std::vector<StatusElement> second(elements.begin() + long(half), elements.end());
        const double lineHeight = 2 * radius;
        const double top = cell.center().y() - lineHeight - 1.5;
        paintStatusElements(p, first, QPointF(cell.center().x() - statusWidth(first, radius) / 2, top + radius), radius, 18);
        paintStatusElements(p, second, QPointF(cell.center().x() - statusWidth(second, radius) / 2, top + lineHeight + 3 + radius),
                            radius, 18);
      } else {
        paintStatusElements(p, elements, QPointF(cell.center().x() - statusWidth(elements, radius) / 2, cell.center().y()),
                            radius, 18);
      }
    } else if (c.name == QLatin1String("notes")) {
      paintNotes(p, cell.adjusted(5, 0, -5, 0), true);
    }
  }
}

}  // namespace app
