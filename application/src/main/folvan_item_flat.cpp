/*
 * Draws a shelf tile as a flat binder spine, handles its menu and opening, and provides the
 * overlay that chooses which binders stand on a shelf. The tile's colour code decides its
 * behaviour: positive codes are ordinary binders, while two special codes mark the add tile and
 * the phone book. The overlay loads all binders into all_, shows a filtered view of them through
 * the indices in shown_, and writes ticks straight into all_. On submit, ShelfChanges turns the
 * ticks into additions and removals, and closing calls back so that the tile's bloc refreshes.
 */
#include "app/main/folvan_item_flat.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <QCoroTask>

#include <algorithm>

#include "app/navigation/window_manager_taskbar.h"
#include "app/common/util/statics.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/f_icons.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_check_box.h"
#include "app/common/widget/f_search_bar.h"
#include "app/file/list/model/file_list_open_model.h"
#include "app/folvan/folvan_overlay.h"
#include "common/widget/kit_paint.h"
#include "repository/application_repository.h"
#include "repository/folvan_repository.h"
#include "repository/shelves_repository.h"

namespace app {

namespace {

QString text(const std::string& s) { return QString::fromStdString(s); }

// A font of `size` made smaller until `value` fits `width` (not below 6).
QFont fitted(double size, const QString& value, double width) {
  // The size is cut to a whole number, so 21.7 starts at 21.
  QFont font = appFont(std::max(6, int(size)));
  // Takes one pixel off per turn and stops at 6 even if the text is still too wide; paintFlatTexts
  // then elides what does not fit.
  while (font.pixelSize() > 6 && QFontMetricsF(font).horizontalAdvance(value) > width)
    font.setPixelSize(font.pixelSize() - 1);
  return font;
}

}  // namespace

// Paints one spine from the back forward: body, label panel with its icon or rules, then the ring
// hole. The sizes shrink with the box when `x` would make them too large for it.
void buildFolvan(QPainter& p, const QRectF& box, const QColor& color, bool isAdd, bool isPhoneBook, double x) {
  // Sizes are in units of `x`, kept inside the box: the label panel above, the ring below.
  const double w = box.width();
  // For a box 100 wide and 300 high with x = 220, the ring is min(26.4, 30) = 26.4 and the lift
  // min(22, 30) = 22.
  const double ring = std::min(0.12 * x, 0.3 * w);
  const double lift = std::min(0.1 * x, 0.1 * box.height());
  // Paired with the restore at the end, so the caller's pen, brush and hints come back unchanged.
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawRoundedRect(box, 0.06 * w, 0.06 * w);
  // The label panel, spread to the top.
  const double panelHeight = std::min(0.65 * x, box.height() - ring - lift - 6);
  const QRectF panel(box.left() + 3, box.top() + 3, w - 6, panelHeight - 6);
  p.setBrush(FColors::primaryBackground);
  p.drawRoundedRect(panel, 0.05 * w, 0.05 * w);
  // The smallest of the three keeps the icon square and inside the panel: min(88, 94, 137) = 88 in
  // the example.
  const double icon = std::min({0.4 * x, panel.width(), panel.height()});
  const QRectF iconBox(panel.center().x() - icon / 2, panel.center().y() - icon / 2, icon, icon);
  if (isAdd) {
    FIcons::paint(p, iconBox, QStringLiteral("plus"), QColor(0x4C, 0xAF, 0x50));
  } else if (isPhoneBook) {
    FIcons::paint(p, iconBox, QStringLiteral("phone"), QColor(0x21, 0x96, 0xF3));
  } else {
    // Five thin rules, each with 8 of space around it, centred in the panel.
    QColor rule = FColors::tertiaryTextColor;
    rule.setAlpha(50);
    // One unit of rule plus 8 above and 8 below makes 17, so five take 85. Starting 42.5 above the
    // centre puts the third rule exactly on the middle.
    const double step = 1 + 16;
    const double top = panel.center().y() - 5 * step / 2;
    for (int i = 0; i < 5; ++i) p.fillRect(QRectF(panel.left() + 8, top + i * step + 8, panel.width() - 16, 1), rule);
  }
  // The ring hole, spread to the bottom and lifted.
  const QPointF centre(box.center().x(), box.bottom() - lift - ring / 2);
  p.setBrush(QColor(0xE0, 0xE0, 0xE0));
  p.drawEllipse(centre, ring / 2, ring / 2);
  p.setBrush(QColor(0x21, 0x21, 0x21));
  // The dark disc is 11/12 of the ring: 24.2 in a ring of 26.4, which leaves a light rim of 1.1
  // all round.
  p.drawEllipse(centre, ring * 0.11 / 0.12 / 2, ring * 0.11 / 0.12 / 2);
  p.restore();
}

// ---- the flat tile ----

FolvanItemFlat::FolvanItemFlat(FolvanBloc* bloc, repository::FolvanModel model, const FolvanState& state, bool reorder,
                               QWidget* row, QWidget* parent)
    : FolvanItem(bloc, std::move(model), state, reorder, parent), row_(row) {
  setObjectName(QStringLiteral("folvanItemFlat"));
}

// The codes offered by the picker, 1 to 20. All are positive, as are the codes for which
// onContextClicked allows a change of colour.
std::vector<int> FolvanItemFlat::colorCodes() {
  std::vector<int> codes;
  for (int code = 1; code <= 20; ++code) codes.push_back(code);
  return codes;
}

void FolvanItemFlat::paintEvent(QPaintEvent* event) {
  // A broken tile is left wholly to the base class; no spine or text is painted over it.
  if (isBroken()) {
    FolvanItem::paintEvent(event);
    return;
  }
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const std::int64_t color = model_.folvan.color;
  // The unit follows the tile's width alone, so tiles of equal width get the same ring whatever
  // their height.
  buildFolvan(p, QRectF(rect()), Utility::getFolvanColor(int(color)), color == FolvanBloc::kAddColor,
              color == FolvanBloc::kPhoneBookColor, 2.2 * width());
  paintFlatTexts(p);
}

// Accepted without opening anything, so the event does not travel on to the parent widget.
void FolvanItemFlat::contextMenuEvent(QContextMenuEvent* event) { event->accept(); }

// Writes either the binder's own name or its trade and property titles, with the filter text below
// them for a tile that is not a default one.
void FolvanItemFlat::paintFlatTexts(QPainter& p) const {
  const double w = width(), h = height();
  // Leaves 5 at each side and the lower 31% free for the ring: a tile of 100 by 300 gets a column
  // of 90 by 207 and a text size of 21.
  const QRectF column(5, 0, w - 10, h - h * 0.31);
  const double size = w * 0.21;
  p.setPen(FColors::secondaryTextColor);
  // Draws one shrunken, elided line and returns its height, which the caller adds to y to place
  // the next one.
  auto line = [&](double y, const QString& value) {
    const QFont font = fitted(size, value, column.width());
    p.setFont(font);
    const double height = QFontMetricsF(font).height();
    p.drawText(QRectF(column.left(), y, column.width(), height), Qt::AlignCenter | Qt::TextSingleLine,
               QFontMetricsF(font).elidedText(value, Qt::ElideRight, column.width()));
    return height;
  };
  // Up to three lines, the last cut short, centred in the space that is left.
  auto lines = [&](const QString& value) {
    QFont font = appFont(std::max(6, int(size)));
    p.setFont(font);
    QTextOption option(Qt::AlignCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Here the font is not shrunk: long names wrap, even inside a word, and the clip cuts whatever
    // passes the third line.
    const double height = std::min(column.height(), 3 * QFontMetricsF(font).height());
    const QRectF area(column.left(), column.center().y() - height / 2, column.width(), height);
    p.save();
    p.setClipRect(area);
    p.drawText(area, value, option);
    p.restore();
  };
  if (model_.hasName()) {
    lines(text(model_.folvan.name.value_or(std::string())));
    return;
  }
  const bool isDefault = model_.isDefaultFolvan();
  double y = column.top();
  // Default binders start 15% of the height lower and get a gap between the two titles: 45 and 7.5
  // on a tile 300 high.
  if (isDefault) y += h * 0.15;
  y += line(y, text(model_.getTradeTitle()));
  if (isDefault) y += h * 0.025;
  y += line(y, text(model_.getPropertyTitle()));
  if (!isDefault && filter_) {
    QTextOption option(Qt::AlignHCenter | Qt::AlignTop);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QFont font = appFont(std::max(6, int(size * 0.8)));
    p.setFont(font);
    // At most three lines, and less when the titles above have used up more of the column.
    const QRectF area(column.left(), y, column.width(),
                      std::min(column.bottom() - y, 3 * QFontMetricsF(font).height()));
    p.save();
    p.setClipRect(area);
    p.drawText(area, *filter_, option);
    p.restore();
  }
}

// Entry 1 depends on the colour code: it changes the colour of an ordinary binder and opens the
// overlay on the add tile. Every other case goes to the base class.
void FolvanItemFlat::onContextClicked(int id) {
  const std::int64_t color = model_.folvan.color;
  if (id == 1 && color > 0) {
    changeColor();
    return;
  }
  if (id == 1 && color == FolvanBloc::kAddColor) {
    showSelectOverlay();
    return;
  }
  FolvanItem::onContextClicked(id);
}

void FolvanItemFlat::changeColor() {
  if (!bloc_ || !isVisible() || width() <= 0) return;
  // The picker can outlive both tile and bloc, so its callback holds a guarded pointer to the bloc
  // and nothing of the tile.
  QPointer<FolvanBloc> bloc = bloc_;
  const std::int64_t id = model_.folvan.id;
  FolvanOverlay::showColorPicker(this, copy(), colorCodes(), [bloc](int code) {
    if (bloc) bloc->add(FolvanColorEvent{code});
  });
  // The choice redraws the shelf, which deletes this tile: nothing of it is used after.
  bloc->add(FolvanColorChooseEvent{id});
}

void FolvanItemFlat::showSelectOverlay() {
  // The overlay is placed over the row, so it needs a row that still sits in a window.
  if (!row_ || !bloc_ || !row_->window()) return;
  QWidget* window = row_->window();
  // Mapped to window coordinates, because the overlay is a child of the window and not of the row.
  const QRect box(row_->mapTo(window, QPoint(0, 0)), row_->size());
  QPointer<FolvanBloc> bloc = bloc_;
  // Closing takes the overlay down and reloads the whole row.
  auto* overlay = new AddFolvanOverlay(window, box, shelvesId_, bloc_->repository(), [bloc] {
    if (bloc) bloc->add(FolvanRefreshEvent{});
  });
  // A child added to a window already on screen stays hidden until shown; raising it puts it above
  // its siblings.
  overlay->show();
  overlay->raise();
}

void FolvanItemFlat::openFiles() {
  const std::int64_t color = model_.folvan.color;
  // The add tile and the phone book have no file list of their own to open here.
  if (color == FolvanBloc::kAddColor || color == FolvanBloc::kPhoneBookColor) {
    FolvanItem::openFiles();
    return;
  }
  const QString title = binderTitle();
  // Only a tile inside a managed window has an entry whose taskbar title can be updated.
  if (WindowEntry* window = WindowScope::of(this)) {
    WindowManagerTaskbar::instance().updateWindowTitle(window->id, title, QString::number(color),
                                                       QStringLiteral("folvan"));
  }
  // The binder's filter travels as JSON in the route's query, so both ways of opening below show
  // the same list.
  const QueryParams query{{QStringLiteral("query"), FileListOpenModel::fromFolvan(model_).toJsonText()}};
  if (Statics::multiWindowsMode) {
    Utility::pushPage2(this, title, QStringLiteral("file_list"), QStringLiteral("image"), QString::number(color), query);
  } else {
    Utility::pushPage(this, QStringLiteral("file_list"), query);
  }
}

// ---- what the ticks change ----

ShelfChanges ShelfChanges::of(const std::vector<repository::FolvanModel>& all) {
  // Compares the tick with the present place. Ticked and on the shelf, or neither, yields nothing,
  // so an untouched list gives empty changes and submit sends no request.
  ShelfChanges changes;
  for (const repository::FolvanModel& model : all) {
    const localdb::Folvan& f = model.folvan;
    if (f.onShelf && !f.checked) changes.removed.push_back(f.serverId.value_or(std::string()));
    if (f.checked && !f.onShelf) {
      // A binder with a server id is added by that id; one without is described by its trade type,
      // property type and colour.
      if (f.serverId && !f.serverId->empty())
        changes.added.push_back(api::FolvanOnShelf::stored(*f.serverId));
      else
        changes.added.push_back(api::FolvanOnShelf::proposed(f.tradeType, f.propertyType, f.color));
    }
  }
  return changes;
}

// ---- the add-to-shelf overlay ----

bool AddFolvanOverlay::animate = true;

// Builds the card's widgets first and loads the binders last, because load filters by the search
// field and fills rows_.
AddFolvanOverlay::AddFolvanOverlay(QWidget* window, QRect box, std::int64_t shelvesId,
                                   repository::ApplicationRepository& repository, std::function<void()> onClose)
    : QWidget(window), box_(box), shelvesId_(shelvesId), repository_(repository), onClose_(std::move(onClose)) {
  setObjectName(QStringLiteral("addFolvanOverlay"));
  setLayoutDirection(Qt::RightToLeft);
  // Fetched before the overlay is shown, so the overlay cannot appear in its own background.
  behind_ = FolvanOverlay::blurredWindow(window);
  // Covers the whole window, so a click beside the card reaches the overlay and closes it.
  setGeometry(window->rect());

  card_ = new QWidget(this);
  card_->setObjectName(QStringLiteral("addFolvanCard"));
  auto* column = new QVBoxLayout(card_);
  column->setContentsMargins(10, 0, 10, 10);
  column->setSpacing(6);
  auto* header = new QWidget;
  header->setFixedHeight(55);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(0, 0, 0, 0);
  auto* title = new QLabel(QStringLiteral("افزودن فولوان به کمد"));
  title->setFont(appFont(20));
  QPalette titlePalette = title->palette();
  titlePalette.setColor(QPalette::WindowText, FColors::secondaryTextColor);
  title->setPalette(titlePalette);
  headerRow->addWidget(title, 1);
  auto* close = new FBackButton(false);
  close->setObjectName(QStringLiteral("addFolvanClose"));
  connect(close, &QAbstractButton::clicked, this, [this] { closeOverlay(); });
  headerRow->addWidget(close);
  column->addWidget(header);

  search_ = new FSearchBar(QStringLiteral("جستجو"));
  search_->setObjectName(QStringLiteral("addFolvanSearch"));
  search_->setChangeAction([this](const QString& value) { setSearch(value); });
  column->addWidget(search_);

  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  // Lets the rows take the viewport's width instead of their own preferred one.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setStyleSheet(QStringLiteral("background: transparent;"));
  kit::styleNeutralScrollBar(scroll->verticalScrollBar());
  rows_ = new QWidget;
  rows_->setObjectName(QStringLiteral("addFolvanRows"));
  new QVBoxLayout(rows_);
  rows_->layout()->setContentsMargins(0, 0, 0, 0);
  rows_->layout()->setSpacing(0);
  scroll->setWidget(rows_);
  list_ = scroll;
  column->addWidget(scroll, 1);

  auto* submitButton = new FButton(QStringLiteral("ثبت فولوان ها در کمد"));
  submitButton->setObjectName(QStringLiteral("addFolvanSubmit"));
  submitButton->setBoxSize(0, 50);
  submitButton->setCornerRadius(25);
  submitButton->setMargin(QMargins(5, 5, 5, 5));
  submitButton->setTapAction([this] { submit(); });
  column->addWidget(submitButton);

  if (animate) {
    // Set before the card's first geometry below, so that the card starts lowered and does not
    // jump when the animation begins.
    slide_ = 1;
    slideIn_ = new QVariantAnimation(this);
    slideIn_->setDuration(kSlideMs);
    slideIn_->setEasingCurve(QEasingCurve::OutCubic);
    slideIn_->setStartValue(1.0);
    slideIn_->setEndValue(0.0);
    connect(slideIn_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      slide_ = v.toDouble();
      card_->setGeometry(cardRect());
    });
    slideIn_->start();
  }
  card_->setGeometry(cardRect());
  load();
}

// The row's box less 100 in height, lowered by a tenth of the card's height at the start of the
// slide. A box 500 high at top 40 gives a card of 400 that moves from 80 up to 40; a box under 100
// gives height 0.
QRect AddFolvanOverlay::cardRect() const {
  const int height = std::max(0, box_.height() - 100);
  return QRect(box_.left(), box_.top() + int(slide_ * height / 10), box_.width(), height);
}

void AddFolvanOverlay::load() {
  try {
    const auto shelf = repository_.shelvesRepository().findByLocalId(shelvesId_);
    all_ = repository_.folvanRepository().getAllFolvans(shelf);
  } catch (const std::exception&) {
    // A failed read leaves an empty list, and the overlay can still be closed.
    all_.clear();
  }
  loading_ = false;
  setSearch(search_->text());
}

// Filters by title; an empty text shows everything. shown_ holds positions in all_, so ticks on
// rows filtered out are kept and still count in submit.
void AddFolvanOverlay::setSearch(const QString& value) {
  shown_.clear();
  for (std::size_t i = 0; i < all_.size(); ++i)
    if (value.isEmpty() || text(all_[i].getChronologicalTitle()).contains(value)) shown_.push_back(i);
  rebuildRows();
}

void AddFolvanOverlay::rebuildRows() {
  QLayout* layout = rows_->layout();
  // takeAt hands over the item, so the widget and its item are deleted separately. The closing
  // stretch has no widget, and deleting null does nothing.
  while (QLayoutItem* item = layout->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  for (int row = 0; row < int(shown_.size()); ++row) {
    repository::FolvanModel& model = all_[shown_[std::size_t(row)]];
    auto* line = new QWidget;
    line->setFixedHeight(kRowHeight);
    line->setObjectName(QStringLiteral("addFolvanRow"));
    line->setAccessibleName(text(model.getChronologicalTitle()));
    line->setCursor(Qt::PointingHandCursor);
    auto* h = new QHBoxLayout(line);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    // The check box writes through this pointer into all_, which must therefore not be resized or
    // replaced while these rows exist; load fills it before the rows are built.
    localdb::Folvan* folvan = &model.folvan;
    auto* box = new FCheckBox(folvan->checked, [folvan](bool value) { folvan->checked = value; });
    h->addWidget(box);
    auto* label = new QLabel(text(model.getChronologicalTitle()));
    label->setFont(appFont(20));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, FColors::secondaryTextColor);
    label->setPalette(palette);
    // Lets clicks on the text fall through to the row, where the event filter waits for them.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    h->addWidget(label, 1);
    // A tap on the row flips the tick.
    line->installEventFilter(this);
    // The position in shown_, which is also the row's index in the layout; toggle relies on both.
    line->setProperty("row", row);
    layout->addWidget(line);
  }
  // Keeps a short list at the top. It comes after the rows, so their layout indices are not
  // shifted.
  static_cast<QVBoxLayout*>(layout)->addStretch(1);
}

void AddFolvanOverlay::toggle(int row) {
  if (row < 0 || row >= int(shown_.size())) return;
  localdb::Folvan& folvan = all_[shown_[std::size_t(row)]].folvan;
  // The model changes first and the box is then set to match it, since submit reads only the
  // model.
  folvan.checked = !folvan.checked;
  if (QLayoutItem* item = rows_->layout()->itemAt(row)) {
    if (auto* box = item->widget() ? item->widget()->findChild<FCheckBox*>() : nullptr) box->setValue(folvan.checked);
  }
}

void AddFolvanOverlay::submit() {
  // A second press while the request is running, or after closing, must not send the changes
  // again.
  if (submitting_ || closed_) return;
  submitting_ = true;
  // Taken from all_ and not from shown_, so the search text has no effect on what is sent.
  const ShelfChanges changes = ShelfChanges::of(all_);
  std::optional<localdb::Shelves> shelf;
  try {
    // Read afresh, as the shelf may have changed since the overlay opened; a failed read counts as
    // no shelf.
    shelf = repository_.shelvesRepository().findByLocalId(shelvesId_);
  } catch (const std::exception&) {
  }
  // The answer may come after the overlay has been closed and deleted; the guarded pointer then
  // makes close do nothing.
  QPointer<AddFolvanOverlay> self = this;
  auto close = [self] {
    if (self) self->closeOverlay();
  };
  // A shelf gone meanwhile is sent nothing.
  if (!shelf || (changes.added.empty() && changes.removed.empty())) {
    close();
    return;
  }
  // The overlay stays open until the request ends and then closes, whatever the result was.
  QCoro::connect(repository_.folvanRepository().manageFolvans(changes.added, changes.removed,
                                                              shelf->serverId.value_or(std::string())),
                 this, [close](bool) { close(); });
}

void AddFolvanOverlay::paintEvent(QPaintEvent*) {
  if (!card_) return;
  QPainter p(this);
  kit::paintLiftedGround(p, rect(), 1, behind_, QRectF(), QPixmap());
  const QRectF card(card_->geometry());
  kit::paintCard(p, card, 10, FColors::cardBg, 0);
  if (loading_) {
    p.setPen(FColors::secondaryTextColor);
    p.drawText(card, Qt::AlignCenter, QStringLiteral("…"));
  }
}

void AddFolvanOverlay::mouseReleaseEvent(QMouseEvent* event) {
  // Releases inside the card arrive here when its children leave them unhandled, so they are told
  // apart by position.
  if (event->button() != Qt::LeftButton || card_->geometry().contains(event->position().toPoint())) return;
  closeOverlay();
}

// Stops presses here, so that they do not pass to the window behind.
void AddFolvanOverlay::mousePressEvent(QMouseEvent* event) { event->accept(); }

bool AddFolvanOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease && watched->objectName() == QLatin1String("addFolvanRow")) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton) toggle(watched->property("row").toInt());
    // The release is used up for every button, though only the left one flips the tick.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void AddFolvanOverlay::closeOverlay() {
  if (closed_) return;
  // Set before anything else, so a second call, such as a late answer after a click outside, does
  // not run onClose_ twice.
  closed_ = true;
  hide();
  // Deferred because the call can come from a click on the overlay's own close button, which must
  // outlive its signal.
  deleteLater();
  if (onClose_) onClose_();
}

void AddFolvanOverlay::resizeEvent(QResizeEvent*) {
  if (card_) card_->setGeometry(cardRect());
}

}  // namespace app
