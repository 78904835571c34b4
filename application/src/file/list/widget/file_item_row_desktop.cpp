/*
 * Lays out and paints one file as a table row of weighted cells running right to left. The list's
 * trade and property filter picks the cells, and cellRect() turns their weights into rectangles
 * for the current width. paintContent() walks the same cells by name, fills each background and
 * draws the file's value over it. A cell that does not apply to the file stays blank but keeps its
 * place. Cell names are the link between these steps, so a new column needs both an entry in
 * columns() and a branch in paintContent().
 */
#include "app/file/list/widget/item_text.h"
#include "app/file/list/widget/file_item_row_desktop.h"

#include <QPainter>

#include <algorithm>
#include <tuple>

#include "app/common/util/db_file_util.h"
#include "app/common/util/utility_lookups.h"
#include "app/common/values/f_fonts.h"
#include "app/file/list/widget/file_item_style.h"
#include "calendar/date_util.h"
#include "local_database/util/util.h"

namespace app {

// An absent, zero or negative type means no filter on it. Optional columns then stay in, since the
// list may mix files that need them with files that do not.
std::vector<FileItemRowDesktop::Cell> FileItemRowDesktop::columns(std::optional<std::int64_t> tradeType,
                                                                   std::optional<std::int64_t> propertyType) {
  const bool anyTrade = !tradeType || *tradeType <= 0;
  const bool anyProperty = !propertyType || *propertyType <= 0;
  const std::int64_t trade = anyTrade ? 0 : *tradeType;
  // Types above 8 fold onto the lower ones: 13 becomes 5 and gets the applicant title, 10 becomes
  // 2 and gets the owner title. With no trade filter the result is 0, which passes the floor test
  // below.
  const std::int64_t folded = trade > 8 ? trade - 8 : trade;
  const std::int64_t property = anyProperty ? 0 : *propertyType;
  std::vector<Cell> out{{QStringLiteral("code"), 2, QStringLiteral("کد فایل")},
                        {QStringLiteral("date"), 2, QStringLiteral("تاریخ")}};
  // Offers and requests side by side: their customers are owners and applicants.
  out.push_back({QStringLiteral("customer"), 2,
                 anyTrade      ? QStringLiteral("مالک / متقاضی")
                 : folded > 4 ? QStringLiteral("متقاضی")
                              : QStringLiteral("مالک")});
  if (trade != 7) out.push_back({QStringLiteral("length"), 1, QStringLiteral("متراژ")});
  if (folded <= 4 && (anyProperty || property == 50 || property == 54))
    out.push_back({QStringLiteral("floor"), 1, QStringLiteral("طبقه")});
  if (anyProperty || showsRooms(property)) out.push_back({QStringLiteral("rooms"), 1, QStringLiteral("اتاق")});
  QString part;
  QString whole;
  // Without a trade filter both titles stay empty, which lets priceCaption() name the prices row
  // by row.
  if (!anyTrade) std::tie(part, whole) = priceTitles(trade);
  out.push_back({QStringLiteral("partPrice"), 2, part});
  out.push_back({QStringLiteral("wholePrice"), 2, whole});
  out.push_back({QStringLiteral("address"), 4, QStringLiteral("آدرس")});
  out.push_back({QStringLiteral("registrar"), 2, QStringLiteral("ثبت کننده")});
  out.push_back({QStringLiteral("icons"), 3, QStringLiteral("سایر جزئیات")});
  out.push_back({QStringLiteral("notes"), 3, QString()});
  return out;
}

// The cells follow the list's filter, not this row's file, so rows sharing a filter and a width
// line up even when their files differ in type.
std::vector<FileItemRowDesktop::Cell> FileItemRowDesktop::cells() const {
  return columns(listState().tradeType, listState().propertyType);
}

// Empty means the cell needs no caption: it is not a price cell, it is not shown, or its column
// title already equals the file's own. Under an empty column title, any title the file has is
// returned.
QString FileItemRowDesktop::priceCaption(const QString& name) const {
  const bool part = name == QLatin1String("partPrice");
  if (!part && name != QLatin1String("wholePrice")) return {};
  const auto own = priceTitles(model().file()->tradeType);
  const QString& title = part ? own.first : own.second;
  for (const Cell& c : cells())
    if (c.name == name) return c.title == title ? QString() : title;
  return {};
}

// With no filter the weights add up to 25. If 1000 remains beside the stripe, one unit is 40, so
// "code" spans 920 to 1000 and "date" 840 to 920. A name that is not among the cells gives an
// empty rectangle.
QRectF FileItemRowDesktop::cellRect(const QString& name) const {
  const auto all = cells();
  int total = 0;
  for (const Cell& c : all) total += c.weight;
  // Right to left: the stripe at the right edge, then the cells leftwards.
  const double unit = double(width() - kStripe) / total;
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
    // The size drops one step at a time and stops at 11, even if the text is still too wide;
    // eliding then cuts the rest.
    int size = valueSize;
    while (size > 11 && itemtext::width(appFont(size), value) > box.width()) --size;
    p.setFont(appFont(size));
    p.setPen(valueColor);
    itemtext::draw(p, box, Qt::AlignCenter | Qt::TextSingleLine,
               itemtext::elided(p.font(), value, int(box.width())));
  };

  // Shading goes by position among the cells shown, so leaving out a column flips the shade of
  // those after it.
  bool dark = true;  // the first cell dark, then alternating
  for (const Cell& c : cells()) {
    const QRectF cell = cellRect(c.name);
    p.fillRect(cell, dark ? fileitem::itemRowBackColorDark(isRecycled, selected, int(file.label))
                          : fileitem::itemRowBackColorLight(isRecycled, selected, int(file.label)));
    dark = !dark;
    if (c.name == QLatin1String("code")) {
      text(cell, DbFileUtil::codeText(model()));
      // The dot's radius is 6, so a centre 16 in from the right edge leaves 10 clear.
      if (model().notSeen(user ? &user->user : nullptr))
        paintNotSeenDot(p, QPointF(cell.right() - 10 - 6, cell.center().y()));
    } else if (c.name == QLatin1String("date")) {
      text(cell, dateText(file.date));
    } else if (c.name == QLatin1String("customer")) {
      // The name is readable only where canSeeAddress() holds; otherwise paintCustomer() blurs a
      // fixed text in its place.
      paintCustomer(p, cell.adjusted(4, 0, -4, 0), valueSize);
    } else if (c.name == QLatin1String("length")) {
      // A partnership request has no length of its own.
      if (file.tradeType != 7) text(cell, QString::fromStdString(model().getLength()));
    } else if (c.name == QLatin1String("floor")) {
      if (model().hasFloor()) text(cell, QString::fromStdString(model().getFloor()));
    } else if (c.name == QLatin1String("rooms")) {
      if (showsRooms(file.propertyType)) text(cell, QString::fromStdString(model().getRoom()));
    } else if (c.name == QLatin1String("partPrice") || c.name == QLatin1String("wholePrice")) {
      const QString value =
          withCommas(c.name == QLatin1String("partPrice") ? model().getPartPrice() : model().getWholePrice());
      const QString caption = priceCaption(c.name);
      // A caption without a value would label nothing, so the empty value takes the plain path.
      if (caption.isEmpty() || value.isEmpty()) {
        text(cell, value);
      } else {
        // The file's own title above its value, where the header's does not name it.
        const double half = cell.height() / 2;
        p.setFont(appFont(std::min(fileitem::itemTitleSize(), 13)));
        p.setPen(fileitem::itemTitleColor());
        itemtext::draw(p, QRectF(cell.left() + 3, cell.top() + 4, cell.width() - 6, half - 4),
                       Qt::AlignHCenter | Qt::AlignBottom | Qt::TextSingleLine,
                       itemtext::elided(p.font(), caption, int(cell.width() - 6)));
        // The value gets the lower half, less 4 at the bottom to mirror the caption's 4 at the
        // top. text() sets its own font and pen, so the caption's do not carry over.
        text(QRectF(cell.left(), cell.top() + half, cell.width(), half - 4), value);
      }
    } else if (c.name == QLatin1String("address")) {
      // The address itself only for users who may see it; else the district names.
      text(cell, QString::fromStdString(canSeeAddress() ? model().getAddress() : model().getAddressDetailed(false)));
    } else if (c.name == QLatin1String("registrar")) {
      text(cell, registrarName());
    } else if (c.name == QLatin1String("icons")) {
      const auto elements = statusElements(listState(), model(), true);
      constexpr double radius = 15;
      // Gaps count as elements too. The age with its two gaps and four icons with one gap each
      // make 11, which splits into 5 (69 wide) and 6 (99 wide), each line centred by its own
      // width.
      if (elements.size() > 10) {
        // Two lines, 3 apart: the first half above.
        const std::size_t half = elements.size() / 2;
        const std::vector<StatusElement> first(elements.begin(), elements.begin() + long(half));
        const std::vector<StatusElement> second(elements.begin() + long(half), elements.end());
        const double lineHeight = 2 * radius;
        // The line centres end up 16.5 above and below the cell's centre: a radius of 15 plus half
        // the space of 3.
        const double top = cell.center().y() - lineHeight - 1.5;
        paintStatusElements(p, first, QPointF(cell.center().x() - statusWidth(first, radius) / 2, top + radius), radius, 18);
        paintStatusElements(p, second, QPointF(cell.center().x() - statusWidth(second, radius) / 2, top + lineHeight + 3 + radius),
                            radius, 18);
      } else {
        paintStatusElements(p, elements, QPointF(cell.center().x() - statusWidth(elements, radius) / 2, cell.center().y()),
                            radius, 18);
      }
    } else if (c.name == QLatin1String("notes")) {
      // Writers' pictures may still be loading at this point; picture() repaints the row when one
      // arrives, and an icon stands in until then.
      paintNotes(p, cell.adjusted(5, 0, -5, 0), true);
    }
  }
}

}  // namespace app
