/*
 * Draws a file's card in two stacked parts: a picture with status marks and a code ribbon on top,
 * and a panel of text rows below. paintContent splits the card's area and hands each part to its
 * painter, which reads the model and the list state afresh on each call. Drawing is limited to
 * what exposed() reports, so a card cut by the edge costs less. Row heights are shared between the
 * panel's painter and notesArea, and the two must agree. A static initializer also registers a
 * maker of such cards for chat pages.
 */
#include "app/file/list/widget/item_text.h"
#include "app/file/list/widget/file_item_normal.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include "app/common/chat/chat_note_actions.h"
#include "app/common/util/db_file_util.h"
#include "app/common/util/utility_lookups.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/f_icons.h"
#include "app/file/list/state/file_list_state.h"
#include "app/file/list/widget/file_item_style.h"
#include "calendar/date_util.h"
#include "local_database/entities/user.h"
#include "local_database/util/util.h"
#include "repository/account_repository.h"
#include "repository/application_repository.h"
#include "repository/file_repository.h"

namespace app {

namespace {
// A "#<code>#" tag in a chat shows the file's card as the list draws it, in the chat's mode.
[[maybe_unused]] const bool chatFileCardInstalled = [] {
  // The constant is never read; its initializer runs for the side effect of setting this hook
  // while static data is set up. The hook gives back null for an unknown code, so its caller must
  // check. A card it does make belongs to the parent passed in.
  ChatPageHooks::fileCard() = [](repository::ApplicationRepository& repo, const std::string& code,
                                 QWidget* parent) -> QWidget* {
    const std::optional<localdb::File> file = repo.fileRepository().findByCode(code);
    if (!file) return nullptr;
    // Each chat card gets a state of its own, holding just this one file, so it shares nothing
    // with an open list. The index 0 passed below is the model's place in that one-element list.
    auto state = std::make_shared<FileListState>();
    state->status = FileListStatus::chatMode;
    state->pageType = FileListPageType::unknown;
    state->multiSelectMode = false;
    state->user = repo.accountRepository().getCurrentUserModel();
    const localdb::FileModel model = repository::FileRepository::getFileModel(file);
    state->files = {model};
    state->page = 1;
    return new FileItemNormal(repo, nullptr, state, model, 0, parent);
  };
  return true;
}();
}  // namespace

namespace {

// The bottom panel's rows from the top: bar, facts, part price, whole price, address,
// registrar; each but the first follows a divider. The notes strip comes last.
constexpr double kRow = 32;
constexpr double kShortRow = 30;
constexpr double kBottomTop = FileItemNormal::kTopHeight + 2;

// Loads each path once and keeps it for the life of the program. A picture that fails to load is
// kept too, as a null image, so it isn't tried again and callers must test isNull(). The table has
// no lock, so calls must stay on one thread.
QImage asset(const QString& path) {
  static QHash<QString, QImage> loaded;
  auto found = loaded.find(path);
  if (found == loaded.end()) found = loaded.insert(path, QImage(path));
  return *found;
}

}  // namespace

// Repeats the sums of paintBottom without painting: five rows of 32, one of 30 and five dividers
// of 1 put the strip 195 below the panel's top. A row added or resized there must be changed here
// too, or this area no longer matches the strip drawn.
QRectF FileItemNormal::notesArea() const {
  const double top = kBottomTop + 5 * kRow + kShortRow + 5;
  return QRectF(3, top, width() - 6, kShortRow);
}

void FileItemNormal::paintContent(QPainter& p, const QRectF& area) {
  const QRectF top(area.left(), area.top(), area.width(), kTopHeight);
  // The picture part is tested as a whole here, while paintBottom is always entered and tests its
  // rows one by one.
  if (top.intersects(exposed())) paintTop(p, top);
  paintBottom(p, QRectF(area.left() + 3, area.top() + kBottomTop, area.width() - 6, area.height() - kBottomTop));
}

// Steps down from 22 until the code fits between the ribbon's notches. It stops at 12 even if the
// text is still too wide, so a very long code can run past that room.
QFont FileItemNormal::codeFont(const QString& code) {
  const double room = kRibbonWidth - 2 * kRibbonNotch;
  int size = 22;
  while (size > 12 && itemtext::width(appFont(size), code) > room) --size;
  return appFont(size);
}

void FileItemNormal::paintTop(QPainter& p, const QRectF& box) {
  const localdb::File& file = *model().file();
  const QImage thumbnail = picture(QString::fromStdString(model().getThumbnail()), box.size().toSize());
  if (thumbnail.isNull()) {
    const QRectF glyph(box.center().x() - 40, box.center().y() - 40, 80, 80);
    FIcons::paint(p, glyph, QStringLiteral("image"),
                  fileitem::itemDividerColor(file.recycleBin, model().isSelected(), int(file.label)));
  } else {
    // Covers the area, centred, inside the card's rounded corners.
    p.save();
    QPainterPath clip;
    clip.addRect(box);
    p.setClipPath(cardOutline().intersected(clip), Qt::IntersectClip);
    // Expanding fills the box and leaves the excess to the clip. A 100 by 100 picture in a 200 by
    // 100 box becomes 200 by 200, and 50 is cut off at the top and at the bottom.
    const QSizeF scaled = QSizeF(thumbnail.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    p.drawImage(QRectF(box.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled), thumbnail);
    p.restore();
  }

  const auto elements = statusElements(listState(), model(), false);
  paintStatusElements(p, elements, QPointF(box.left(), box.bottom() - 5 - 14), 14, 18);

  const QRectF ribbon(box.center().x() - kRibbonWidth / 2, box.top(), kRibbonWidth, 40);
  const QImage label = asset(UtilityLookups::getFileLabelDrawable(int(file.label)));
  // Without a label picture the code is still written, straight onto the thumbnail.
  if (!label.isNull()) p.drawImage(ribbon, label);
  const QString code = DbFileUtil::codeText(model());
  p.setFont(codeFont(code));
  p.setPen(Qt::white);
  itemtext::draw(p, ribbon, Qt::AlignCenter, code);

  const auto& user = listState().user;
  if (model().notSeen(user ? &user->user : nullptr)) paintNotSeenDot(p, QPointF(box.right() - 5 - 6, box.top() + 5 + 6));
}

void FileItemNormal::paintBottom(QPainter& p, const QRectF& box) {
  const localdb::File& file = *model().file();
  const bool isRecycled = recycled();
  const bool selected = model().isSelected();
  const QColor divider = fileitem::itemDividerColor(isRecycled, selected, int(file.label));
  const QColor titleColor = fileitem::itemTitleColor();
  const QColor valueColor = fileitem::itemValueColor();
  const int titleSize = fileitem::itemTitleSize();
  const int valueSize = fileitem::itemValueSize();
  const QFont titleFont = appFont(titleSize);
  const QFont valueFont = appFont(valueSize, QFont::Bold);
  double y = box.top();
  // Hands out the next strip and moves y down. It must be called for a hidden row as well, before
  // the visibility test, or the rows after it would slide up into its place.
  const auto nextRow = [&](double height) {
    const QRectF row(box.left(), y, box.width(), height);
    y += height;
    return row;
  };
  const auto drawDivider = [&] { p.fillRect(nextRow(1), divider); };
  // A row out of view (a card cut by the list's edge) is passed over.
  const auto hidden = [&](const QRectF& row) { return !row.intersects(exposed()); };

  // Customer bar: lower corners rounded.
  const QRectF bar = nextRow(kRow);
  if (!hidden(bar)) {
    QPainterPath path;
    path.moveTo(bar.topLeft());
    path.lineTo(bar.topRight());
    path.lineTo(bar.right(), bar.bottom() - 8);
    // The control point is the square corner itself, so the curve starts and ends 8 away from it
    // along each side.
    path.quadTo(bar.bottomRight(), QPointF(bar.right() - 8, bar.bottom()));
    path.lineTo(bar.left() + 8, bar.bottom());
    path.quadTo(bar.bottomLeft(), QPointF(bar.left(), bar.bottom() - 8));
    path.closeSubpath();
    p.fillPath(path, FColors::primaryBackground);
    paintCustomer(p, bar.adjusted(6, 0, -6, 0), 18);
  }

  // Base facts, spaced evenly; right to left.
  const QRectF facts = nextRow(kRow);
  // The facts aren't worked out for a hidden row. The empty list also skips the block below, which
  // divides by the number of facts.
  const auto baseFactList = hidden(facts) ? std::vector<Fact>() : baseFacts(model());
  if (!baseFactList.empty()) {
    const double share = facts.width() / baseFactList.size();
    for (std::size_t i = 0; i < baseFactList.size(); ++i) {
      const Fact& fact = baseFactList[i];
      // Cells are counted from the right: with three facts in a width of 300, the first takes 200
      // to 300 and the last 0 to 100.
      const QRectF cell(facts.right() - share * (i + 1), facts.top(), share, facts.height());
      const QFont firstFont = fact.firstIsValue ? valueFont : titleFont;
      const QFont secondFont = fact.firstIsValue ? titleFont : valueFont;
      const double w1 = itemtext::width(firstFont, fact.first);
      const double w2 = itemtext::width(secondFont, fact.second);
      // Centres the pair, with a gap of 2, in its cell. For widths 30 and 20 the pair takes 52, so
      // start is 26 right of the centre; the first text spans start - 30 to start and the second
      // ends at start - 32. The extra 1 in each box is slack against rounding.
      const double start = cell.center().x() + (w1 + 2 + w2) / 2;  // the first text at the right
      p.setFont(firstFont);
      p.setPen(fact.firstIsValue ? valueColor : titleColor);
      itemtext::draw(p, QRectF(start - w1, cell.top(), w1 + 1, cell.height()), Qt::AlignCenter, fact.first);
      p.setFont(secondFont);
      p.setPen(fact.firstIsValue ? titleColor : valueColor);
      itemtext::draw(p, QRectF(start - w1 - 2 - w2 - 1, cell.top(), w2 + 1, cell.height()), Qt::AlignCenter, fact.second);
    }
  }
  drawDivider();

  // Prices: the title in a quarter at the right, the value in the rest, aligned to the left.
  const auto titles = priceTitles(file.tradeType);
  // AlignAbsolute keeps left and right as written, since Qt otherwise swaps them under a
  // right-to-left layout.
  const auto priceRow = [&](const QString& title, const std::string& value) {
    const QRectF row = nextRow(kRow);
    if (hidden(row)) return;
    const QRectF titleBox(row.right() - row.width() / 4, row.top(), row.width() / 4, row.height());
    p.setFont(titleFont);
    p.setPen(titleColor);
    itemtext::draw(p, titleBox, Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter, title);
    p.setFont(valueFont);
    p.setPen(valueColor);
    itemtext::draw(p, QRectF(row.left() + 4, row.top(), row.width() * 3 / 4 - 4, row.height()),
               Qt::AlignAbsolute | Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, withCommas(value));
  };
  priceRow(titles.first, model().getPartPrice());
  drawDivider();
  priceRow(titles.second, model().getWholePrice());
  drawDivider();

  // Address, centred on one line, cut with an ellipsis.
  const QRectF address = nextRow(kRow);
  if (!hidden(address)) {
    p.setFont(appFont(valueSize));
    p.setPen(valueColor);
    // The text is measured with the painter's current font, so setFont has to come before this
    // call.
    itemtext::draw(p, address, Qt::AlignCenter | Qt::TextSingleLine,
                   itemtext::elided(p.font(), QString::fromStdString(model().getAddressDetailed(canSeeAddress())),
                                    int(address.width())));
  }
  drawDivider();

  // Registrar and date.
  const QRectF registrar = nextRow(kShortRow);
  if (!hidden(registrar)) paintRegistrar(p, registrar);
  drawDivider();

  // This strip has to fall exactly where notesArea says it is.
  const QRectF notes = nextRow(kShortRow);
  if (!hidden(notes)) paintNotes(p, notes, false);
}

void FileItemNormal::paintRegistrar(QPainter& p, const QRectF& registrar) {
  const localdb::File& file = *model().file();
  const QColor titleColor = fileitem::itemTitleColor();
  const QFont smallFont = appFont(12);
  p.setFont(smallFont);
  p.setPen(titleColor);
  const auto& user = listState().user;
  if (model().showRegisterImage(listState().userHasAgent, user ? &user->user : nullptr)) {
    const QRectF face(registrar.right() - 25, registrar.center().y() - 12.5, 25, 25);
    paintAvatar(p, face, QString::fromStdString(model().getRegisterImage()));
    // Pen and font are set again so that the name doesn't depend on what paintAvatar leaves in the
    // painter. The name stops 30 from the right edge: 25 for the face and 5 of gap.
    p.setPen(titleColor);
    p.setFont(smallFont);
    itemtext::draw(p, QRectF(registrar.left(), registrar.top(), registrar.width() - 30, registrar.height()),
               Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, registrarName());
  }
  p.setPen(titleColor);
  itemtext::draw(p, registrar, Qt::AlignAbsolute | Qt::AlignLeft | Qt::AlignVCenter, dateText(file.date));
}

}  // namespace app
