/*
 * Draws the contact page: a search box over six columns of contacts, with dialogs and menus to
 * add, edit and remove them. The page makes the bloc and the view, then sends the initial event,
 * and the view hands every emitted state to its columns. A column builds row widgets only for the
 * contacts in sight and reuses them as it scrolls, reporting its position to the controller the
 * bloc listens to. Clicks travel from the row through its actions to the view, which opens a page
 * or dialog or adds an event. Because rows are reused, menus and dialogs work on copies of the
 * contact.
 */
#include "app/contact/contact_list_view.h"

#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "app/navigation/router.h"
#include "app/common/dialog/bottom_sheets.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/live_color.h"
#include "app/common/widget/f_action_bar.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_scaffold.h"
#include "app/common/widget/f_search_bar.h"
#include "app/contact/contact_create_dialog.h"
#include "app/file/list/model/file_list_open_model.h"
#include "app/file/list/widget/file_item_overlay.h"
#include "repository/application_repository.h"

namespace app {

namespace {

constexpr int kPadX = 8;
constexpr int kPadY = 4;
constexpr int kLineGap = 8;
constexpr int kCopySize = 25;
constexpr int kHeaderHeight = 65;
constexpr int kSearchWidth = 550;
constexpr int kSearchHeight = 55;

QString contactText(const std::optional<std::string>& value) { return QString::fromStdString(value.value_or(std::string())); }

// Used both to fix a label's height and to compute a row's, so the two agree whatever the font
// measures.
int lineHeight(int pixelSize) { return QFontMetrics(appFont(pixelSize)).height(); }

QLabel* line(int size, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setFont(appFont(size));
  // Contact data is shown as typed; a name with tags in it is not read as rich text.
  label->setTextFormat(Qt::PlainText);
  // Lets presses reach the ContactItem underneath, which handles clicks for the whole row.
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  // The text's own width is ignored, so a long name is cut and does not push its column wider.
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  label->setFixedHeight(lineHeight(size));
  // At the reading start whatever the text's own direction (a mobile reads left to right).
  label->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
  return label;
}

void setColor(QLabel* label, const QColor& color) {
  // A style sheet: the page's own style would otherwise win over the palette.
  setLiveStyleSheet(label, [live = LiveColor(color)] {
    return QStringLiteral("color: %1; background: transparent;").arg(live.value().name());
  });
}

// One line, cut with an ellipsis when it does not fit.
void setElided(QLabel* label, const QString& full) {
  // Keeps the uncut text, as the label's own text may be shortened. The width is zero until the
  // layout has run; ContactItem cuts again after each resize.
  label->setProperty("fullText", full);
  label->setText(label->fontMetrics().elidedText(full, Qt::ElideRight, std::max(0, label->width())));
}

// A column's title on its colour, top corners curved; the misc one carries the add button.
class ColumnHeader : public QWidget {
 public:
  ColumnHeader(QString title, QColor color, QWidget* parent = nullptr)
      : QWidget(parent), title_(std::move(title)), color_(color) {
    setFixedHeight(kHeaderHeight);
    setObjectName(QStringLiteral("contactColumnHeader"));
    setAccessibleName(title_);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    QPainterPath path;
    const qreal radius = 15;
    path.moveTo(r.left(), r.bottom() + 1);
    path.lineTo(r.left(), r.top() + radius);
    // The corner itself is the control point: with a radius of 15 the curve goes from (0, 15) to
    // (15, 0).
    path.quadTo(r.left(), r.top(), r.left() + radius, r.top());
    path.lineTo(r.right() + 1 - radius, r.top());
    path.quadTo(r.right() + 1, r.top(), r.right() + 1, r.top() + radius);
    path.lineTo(r.right() + 1, r.bottom() + 1);
    path.closeSubpath();
    p.fillPath(path, color_);
    p.setPen(Qt::white);
    p.setFont(appFont(18, QFont::Medium));
    p.drawText(rect(), Qt::AlignCenter, title_);
  }

 private:
  QString title_;
  QColor color_;
};

}  // namespace

// ---- ContactItem ----

int ContactItem::heightFor(std::int64_t type) {
  // Two padded lines of text with a gap between them. If a line of size 18 measured 27 pixels,
  // this would be 8 + 54 + 8 = 70.
  int h = 2 * kPadY + 2 * lineHeight(18) + kLineGap;
  // Types above 16, which are 17 and 18 among the columns, have an address line as well. The
  // constructor asks showsAddress() for the same choice, and the two must agree or the third line
  // will not fit.
  if (type > 16) h += kLineGap + lineHeight(16);
  // Never less than the copy button with its padding, 25 + 8 = 33.
  return std::max(h, kCopySize + 2 * kPadY);
}

// Builds the lines and the copy button once; setInput later gives the same widgets another
// contact. The type is fixed here, since it decides the height and whether there is an address
// line.
ContactItem::ContactItem(localdb::Contact contact, int index, std::int64_t type, Actions actions, QWidget* parent)
    : QWidget(parent), model_(std::move(contact)), index_(index), type_(type), actions_(std::move(actions)) {
  setObjectName(QString::fromLatin1(kName));
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
  setFixedHeight(heightFor(type_));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(kPadX, kPadY, kPadX, kPadY);
  row->setSpacing(4);
  auto* texts = new QVBoxLayout;
  texts->setContentsMargins(0, 0, 0, 0);
  texts->setSpacing(kLineGap);
  name_ = line(18, this);
  name_->setObjectName(QStringLiteral("contactItemName"));
  mobile_ = line(18, this);
  mobile_->setObjectName(QStringLiteral("contactItemMobile"));
  texts->addWidget(name_);
  texts->addWidget(mobile_);
  if (showsAddress()) {
    address_ = line(16, this);
    address_->setObjectName(QStringLiteral("contactItemAddress"));
    texts->addWidget(address_);
  }
  row->addLayout(texts, 1);
  copy_ = new CircleIcon(QStringLiteral("content-copy"), kCopySize / 2.0, this);
  copy_->setObjectName(QString::fromLatin1(kCopyName));
  copy_->setColor(QColor(0xE8F5E9));
  copy_->setIconColor(QColor(0x2E7D32));
  copy_->setIconSize(15);
  copy_->setElevation(0);
  copy_->setFixedSize(kCopySize, kCopySize);
  QSizePolicy keep = copy_->sizePolicy();
  // The hidden button keeps its place, so the text lines do not change width and get cut anew each
  // time the mouse comes and goes.
  keep.setRetainSizeWhenHidden(true);
  copy_->setSizePolicy(keep);
  // Reads model_ when tapped, so a reused row copies the mobile of the contact it shows now.
  copy_->setTapAction([this] { Utility::copyToClipboard(contactText(model_.mobile), this); });
  row->addWidget(copy_, 0, Qt::AlignVCenter);
  copy_->hide();
  press_ = new QTimer(this);
  press_->setSingleShot(true);
  press_->setInterval(kLongPressMs);
  connect(press_, &QTimer::timeout, this, [this] {
    // Set before the action runs, so the release that follows is not taken for a tap.
    longPressed_ = true;
    if (actions_.longPress) actions_.longPress(*this, pressedAt_);
  });
  // Needs the labels made above, so it comes last.
  refresh();
}

void ContactItem::setInput(localdb::Contact contact, int index) {
  // Compared before the contact is moved in, while model_ and index_ still describe the old row.
  const bool other = contact.id != model_.id || index != index_;
  model_ = std::move(contact);
  index_ = index;
  // A reused row gets no enter or leave event when only its contact changes, so the hover state is
  // asked from the mouse position.
  if (other) setHover(underMouse());
  refresh();
}

void ContactItem::refresh() {
  setAccessibleName(contactText(model_.fullName));
  setColor(name_, FColors::primaryTextColor);
  setColor(mobile_, FColors::cardTitle);
  setElided(name_, contactText(model_.fullName));
  setElided(mobile_, contactText(model_.mobile));
  // Null for the types without an address line.
  if (address_) {
    setColor(address_, FColors::secondaryTextColor);
    setElided(address_, contactText(model_.address));
  }
  update();
}

void ContactItem::setHover(bool hover) {
  hover_ = hover;
  copy_->setVisible(hover);
}

void ContactItem::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The lines got their widths: cut them again.
  QTimer::singleShot(0, this, [this] { refresh(); });
}

void ContactItem::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(FColors::cardBg);
  p.drawRoundedRect(QRectF(rect()), 5, 5);
}

void ContactItem::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  setHover(true);
}

void ContactItem::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  setHover(false);
}

void ContactItem::mousePressEvent(QMouseEvent* event) {
  // Clears what an earlier press may have left, so this one is judged by itself.
  longPressed_ = false;
  // The timer's callback has no mouse event at hand, so the long press is given this point.
  pressedAt_ = event->globalPosition().toPoint();
  if (event->button() == Qt::LeftButton) press_->start();
}

void ContactItem::mouseReleaseEvent(QMouseEvent* event) {
  // A release before the interval is over cancels the long press.
  press_->stop();
  // The long press has already run its action; its release only clears the mark.
  if (longPressed_) {
    longPressed_ = false;
    return;
  }
  // Dragging off the row before letting go calls the click off.
  if (!rect().contains(event->position().toPoint())) return;
  if (event->button() == Qt::RightButton) {
    // The right button does the same as a long press, at the point of release.
    if (actions_.longPress) actions_.longPress(*this, event->globalPosition().toPoint());
  } else if (event->button() == Qt::LeftButton) {
    if (actions_.tap) actions_.tap(model_, index_);
  }
}

void ContactItem::contextMenuEvent(QContextMenuEvent* event) {
  // The mouse's right button is handled on its release, as a file's row does.
  if (event->reason() != QContextMenuEvent::Keyboard) return event->ignore();
  event->accept();
  if (actions_.longPress) actions_.longPress(*this, FileItemOverlay::menuKeyAnchor(this));
}

// ---- ContactColumnList ----

ContactColumnList::ContactColumnList(std::int64_t type, ContactItem::Actions actions, QWidget* parent)
    : QAbstractScrollArea(parent), type_(type), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("contactColumn_%1").arg(type));
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Six bars side by side would crowd the columns: the wheel and the keys scroll.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setAutoFillBackground(false);
  setAutoFillBackground(false);
  verticalScrollBar()->setSingleStep(rowHeight() / 2);
}

// The distance from one row to the next, gap included. The scroll range, the visible rows and
// their positions are all computed from it, so every row of a column must have this height.
int ContactColumnList::rowHeight() const { return ContactItem::heightFor(type_) + kGap; }

// Takes a copy of the contacts, so the column does not depend on how long the caller's state
// lives. The controller is shared with that state and may be null before the initial load.
void ContactColumnList::setContacts(const std::vector<localdb::Contact>& contacts,
                                    std::shared_ptr<ContactScrollController> controller) {
  contacts_ = contacts;
  controller_ = std::move(controller);
  relayout();
}

std::vector<ContactItem*> ContactColumnList::shownItems() const {
  std::vector<ContactItem*> out;
  for (ContactItem* item : pool_)
    if (item->isVisible()) out.push_back(item);
  // Callers get the rows from top to bottom, by contact index.
  std::sort(out.begin(), out.end(), [](ContactItem* a, ContactItem* b) { return a->index() < b->index(); });
  return out;
}

// Row 3 is brought to the top at three row heights; near the end of the list the bar stops at its
// maximum, and the row stands lower.
void ContactColumnList::scrollToIndex(int index) { verticalScrollBar()->setValue(index * rowHeight()); }

void ContactColumnList::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  relayout();
}

// Called when the bar's value changes; no pixels are moved, the rows are simply placed again for
// the new offset.
void ContactColumnList::scrollContentsBy(int, int) {
  relayout();
  // Reported once this scroll is done: the next page then lands on a list at rest.
  QPointer<ContactColumnList> self(this);
  QTimer::singleShot(0, this, [self] {
    if (self && self->controller_) self->controller_->jumpTo(self->verticalScrollBar()->value());
  });
}

// Fits the scroll range to the list and places widgets for the rows in sight only. With rows of
// 80, a viewport of 400 and 100 contacts, the range ends at 7600; at offset 200 the rows are 2 to
// 7, so six widgets serve the list, and row 2 starts at 160 - 200 = -40, partly above the edge.
void ContactColumnList::relayout() {
  const int row = rowHeight();
  const int total = int(contacts_.size()) * row;
  const int viewportHeight = viewport()->height();
  QScrollBar* bar = verticalScrollBar();
  // Zero when everything fits, so a short column does not scroll.
  const int max = std::max(0, total - viewportHeight);
  if (controller_) controller_->setMaxScrollExtent(max);
  {
    const QSignalBlocker quiet(bar);  // a range change is no scroll of the user
    bar->setRange(0, max);
    bar->setPageStep(viewportHeight);
  }
  // Read after the range is set: when the list got shorter, the bar has already pulled its value
  // back inside.
  const int offset = bar->value();
  const int first = contacts_.empty() ? 0 : std::clamp(offset / row, 0, int(contacts_.size()) - 1);
  // An empty list gives -1 here and 0 for the first row, so no widgets are needed and the loops
  // below index nothing.
  const int last = contacts_.empty() ? -1 : std::min(int(contacts_.size()) - 1, (offset + viewportHeight) / row);
  const int needed = std::max(0, last - first + 1);
  while (int(pool_.size()) < needed) {
    // In range, because the pool is still smaller than the number of visible rows. The loop
    // further down gives every widget its contact anyway.
    const std::size_t at = std::size_t(first + int(pool_.size()));
    auto* item = new ContactItem(contacts_[at], int(at), type_, actions_, viewport());
    pool_.push_back(item);
  }
  while (int(pool_.size()) > needed) {
    delete pool_.back();
    pool_.pop_back();
  }
  const int width = viewport()->width();
  for (int i = 0; i < needed; ++i) {
    const int at = first + i;
    ContactItem* item = pool_[std::size_t(i)];
    // The index goes in with the contact: a tap or menu on a reused widget then names the row it
    // stands for now.
    item->setInput(contacts_[std::size_t(at)], at);
    // The gap is left out of the height, which makes the space between cards. A changed width
    // triggers the row's resizeEvent, which cuts the texts again.
    item->setGeometry(0, at * row - offset, width, row - kGap);
    // A child made after its parent is on screen stays hidden until it is shown.
    item->show();
  }
}

// ---- ContactListDesktopView ----

const QString& ContactListDesktopView::title() {
  static const QString text = QStringLiteral("لیست مخاطبین");
  return text;
}

const std::array<ContactListDesktopView::Column, ContactListState::kColumns>& ContactListDesktopView::columns() {
  // The order is that of ContactListState::column(), since list i shows column i; type 6 therefore
  // stands before type 5. Each type also has to match the bloc's own type for that index, because
  // edit and remove events find their column by type.
  static const std::array<Column, ContactListState::kColumns> table = {{
      {1, "فروشندگان", 0x5E35B1},
      {2, "موجرین", 0xF4511E},
      {6, "مستاجران", 0x1E88E5},
      {5, "خریداران", 0xD81B60},
      {17, "نگهبانان", 0x546E7A},
      {18, "متفرقه", 0x00897B},
  }};
  return table;
}

ContactListDesktopView::ContactListDesktopView(repository::ApplicationRepository& repository, ContactListBloc& bloc,
                                               QWidget* parent)
    : QWidget(parent), repository_(repository), bloc_(bloc) {
  setObjectName(QStringLiteral("contactListView"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 10, 0, 10);
  layout->setSpacing(0);
  search_ = new FSearchBar(QStringLiteral("جستجو"));
  search_->setObjectName(QString::fromLatin1(kSearchName));
  search_->setFixedSize(kSearchWidth, kSearchHeight);
  // Every change of the text starts a search at once; there is no delay between typing and the
  // event.
  search_->setChangeAction([this](const QString& typed) { bloc_.add(ContactListSearchEvent{typed}); });
  layout->addWidget(search_, 0, Qt::AlignHCenter);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  for (int i = 0; i < ContactListState::kColumns; ++i) {
    const Column& c = columns()[std::size_t(i)];
    const std::int64_t type = c.type;
    auto* column = new QWidget;
    // Equal widths whatever each column holds.
    column->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->setMinimumWidth(0);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(2, 10, 2, 10);
    stack->setSpacing(0);
    auto* header = new ColumnHeader(QString::fromUtf8(c.title), QColor(c.color));
    if (type == ContactListState::kMisc) {
      // A child of the header outside any layout, so it is placed by hand: (65 - 30) / 2 puts it
      // 17 pixels from the top.
      auto* add = new CircleIcon(QStringLiteral("plus"), 15, header);
      add->setObjectName(QString::fromLatin1(kAddName));
      add->setColor(Qt::white);
      add->setIconColor(FColors::colorPrimaryDark);
      add->setIconSize(20);
      add->setFixedSize(30, 30);
      add->move(10, (kHeaderHeight - 30) / 2);
      add->setTapAction([this] { create(); });
    }
    stack->addWidget(header);
    ContactItem::Actions actions;
    // A misc contact opens for editing, any other leads to its files.
    actions.tap = [this, type](const localdb::Contact& contact, int index) {
      if (type == ContactListState::kMisc) edit(contact, index, type);
      else openFiles(contact, type);
    };
    // A misc contact goes straight to the delete question, as a tap already edits it; the other
    // columns offer both in a menu.
    actions.longPress = [this, type](ContactItem& item, QPoint at) {
      if (type == ContactListState::kMisc) confirmRemove(item.model(), item.index(), type);
      else showMenu(item, at);
    };
    auto* list = new ContactColumnList(type, std::move(actions));
    lists_[std::size_t(i)] = list;
    stack->addWidget(list, 1);
    row->addWidget(column, 1);
  }
  layout->addLayout(row, 1);
  bloc_.subscribe(this, [this](const ContactListState& state) { render(state); });
  // The state at hand is drawn here, and the subscription takes care of those that follow. In
  // ContactListPage this comes before the initial event, so the first drawing has no controllers
  // yet.
  render(bloc_.state());
}

void ContactListDesktopView::render(const ContactListState& state) {
  // The controller exists only after a permitted initial load, and its text is copied to the box a
  // single time. From then on the box leads; copying on each state could overwrite what is being
  // typed.
  if (!searchBound_ && state.searchController) {
    searchBound_ = true;
    search_->setText(state.searchController->text);
  }
  search_->setFillColor(FColors::primaryBackground);
  for (int i = 0; i < ContactListState::kColumns; ++i) {
    std::shared_ptr<ContactScrollController> controller;
    // The list of controllers may still be empty; the column then gets null and reports its
    // scrolling to nobody.
    if (std::size_t(i) < state.scrollControllers.size()) controller = state.scrollControllers[std::size_t(i)];
    lists_[std::size_t(i)]->setContacts(state.column(i), controller);
  }
}

void ContactListDesktopView::openFiles(const localdb::Contact& contact, std::int64_t type) {
  Utility::pushPage(this, QStringLiteral("file_list"),
                    {{QStringLiteral("query"), FileListOpenModel::fromContact(contact, type).toJsonText()}});
}

QPointer<ModalRoute> ContactListDesktopView::edit(const localdb::Contact& contact, int index, std::int64_t type) {
  // The dialog's callback can come after the page has closed, so the bloc is held by a pointer
  // that turns null with it.
  QPointer<ContactListBloc> bloc = &bloc_;
  ContactCreateDialog dialog(
      repository_, contact,
      [bloc, index, type](const localdb::Contact& saved) {
        if (bloc) bloc->add(ContactListEditedEvent{saved, index, type});
      },
      type == ContactListState::kMisc);
  return dialog.show(this);
}

FileItemOverlay* ContactListDesktopView::showMenu(ContactItem& item, QPoint at) {
  MenuModel editRow(QStringLiteral("ویرایش"), std::nullopt, QStringLiteral("edit"));
  editRow.icon = QStringLiteral("pencil");
  editRow.iconColor = FColors::primaryIconColor;
  MenuModel removeRow(QStringLiteral("حذف"), std::nullopt, QStringLiteral("remove"));
  removeRow.icon = QStringLiteral("delete");
  removeRow.iconColor = FColors::primaryIconColor;
  // The entry may show another contact by the time one is chosen (its column scrolled): the
  // choice goes to the contact it was asked for.
  const localdb::Contact contact = item.model();
  const int index = item.index();
  const std::int64_t type = item.type();
  // The menu may still be open when the view goes; a choice made then does nothing.
  QPointer<ContactListDesktopView> self(this);
  return FileItemOverlay::show(
      &item, item.grab(), {editRow, removeRow}, false, -1,
      [self, contact, index, type](const QString& key) {
        if (!self) return;
        if (key == QLatin1String("edit")) self->edit(contact, index, type);
        else if (key == QLatin1String("remove")) self->confirmRemove(contact, index, type);
      },
      {}, at);
}

QPointer<ModalRoute> ContactListDesktopView::confirmRemove(const localdb::Contact& contact, int index,
                                                           std::int64_t type) {
  ConfirmBottomSheet sheet;
  sheet.title = QStringLiteral("آیا مطمئن هستید؟");
  sheet.message = QStringLiteral("بعد از حذف مخاطب قادر به بازگردانی آن نخواهید بود!");
  sheet.confirmText = QStringLiteral("آره، مطمئنم");
  sheet.cancelText = QStringLiteral("منصـــرف شدم");
  sheet.animation = Utility::assetsRoot() + QStringLiteral("/lottie/anim_delete.json");
  sheet.confirmIcon = QStringLiteral("check-circle");
  sheet.cancelIcon = QStringLiteral("close-circle");
  QPointer<ContactListBloc> bloc = &bloc_;
  // Runs on confirmation only. The bloc can still refuse, for instance when a contact outside the
  // misc type has files, so the row stays until its new state arrives.
  sheet.onConfirm = [bloc, contact, index, type] {
    if (bloc) bloc->add(ContactListRemoveEvent{contact, index, type});
  };
  return sheet.show(this);
}

QPointer<ModalRoute> ContactListDesktopView::create() {
  QPointer<ContactListBloc> bloc = &bloc_;
  ContactCreateDialog dialog(
      repository_, std::nullopt,
      [bloc](const localdb::Contact& saved) {
        if (bloc) bloc->add(ContactListCreatedEvent{saved});
      },
      true);
  return dialog.show(this);
}

// ---- ContactListPage ----

ContactListPage::ContactListPage(repository::ApplicationRepository& repository, QWidget* parent)
    : QWidget(parent), bloc_(makeBloc<ContactListBloc>(repository)) {
  setObjectName(QStringLiteral("page_contact_list"));
  setLayoutDirection(Qt::RightToLeft);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // Made before the initial event is added, so the view is already subscribed when the first
  // contacts are emitted.
  view_ = new ContactListDesktopView(repository, *bloc_);
  ScaffoldBody::Options body;
  body.title = ContactListDesktopView::title();
  body.pageIcon = QStringLiteral("contacts");
  FScaffold::Options options;
  options.backgroundColor = FColors::secondaryBackground;
  layout->addWidget(new FScaffold(new ScaffoldBody(body, view_), options));
  bloc_->add(ContactListInitialEvent{});
  // Relies on the initial event having been handled within add, as the status is read right after
  // it.
  if (bloc_->state().status == ContactListStatus::denied) {
    // Once the page stands in its window, which is where the refusal shows and what closes.
    QTimer::singleShot(0, this, [this] { close(); });
  }
}

ContactListPage::~ContactListPage() = default;

void ContactListPage::close() {
  // Later calls do nothing, so the message shows once and no second page is popped.
  if (closing_) return;
  closing_ = true;
  Utility::showSnack(ContactListBloc::deniedMessage(), true);
  // Goes back to the page beneath when there is one; a page standing alone takes its window with
  // it.
  if (Router* router = Router::of(this); router && router->canPop()) router->pop();
  else FActionBar::closeWindowOf(this);
}

}  // namespace app
