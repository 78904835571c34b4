/*
 * Shows notes and tasks as cards in four lists, picked by two numbers in the bloc's state:
 * pageType for notes or tasks, pageType2 for the list within them. A state passes through render,
 * which updates the controls, rebuilds the cards and then places the widgets by hand, with a side
 * panel on wide pages and tab bars inside the scrolling column on narrow ones. Taps become bloc
 * events or open an editor page, sheet, dialog or menu. An editor hands its record back through
 * the shared pageResultCallback slot, which the page sets before opening it, and the record goes
 * to the bloc as a save event.
 */
#include "app/note/note_page.h"

#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QResizeEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>

#include <algorithm>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include "app/common/dialog/bottom_sheets.h"
#include "app/common/dialog/common_dialogs.h"
#include "app/common/util/statics.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/material_colors.h"
#include "app/common/values/live_color.h"
#include "app/common/values/f_icons.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_network_image.h"
#include "app/common/widget/f_scaffold.h"
#include "app/common/widget/f_search_bar.h"
#include "app/common/widget/f_tab_view.h"
#include "app/common/widget/staggered_grid.h"
#include "app/common/widget/text_label.h"
#include "app/note/dialog/task_assign_dialog.h"
#include "app/note/model/note_open_models.h"
#include "app/note/util/note_util.h"
#include "calendar/date_util.h"
#include "repository/application_repository.h"
#include "repository/note_repository.h"
#include "repository/task_repository.h"

namespace app {

namespace {

const QColor kNoteBlue(0x0D, 0x47, 0xA1);
// Red 700 under white digits (red 400 gave them 3:1).
const QColor kNoteRed(0xD3, 0x2F, 0x2F);
const QColor kNoteGreen(0x17, 0xA8, 0x1A);
const QColor kNotePurple(0x51, 0x2D, 0xA8);
// Tabs and selection mark use the same two values and must stay in step: tab i starts at 80 + 80 *
// i, so the third one lies at 240.
constexpr int kNoteTabHeight = 80;
constexpr int kNoteTabTop = 80;

// A card: rounded, in its colour; a click, a long press and a secondary click run their actions.
class NoteCardFrame : public QWidget {
 public:
  NoteCardFrame(QColor color, QWidget* parent) : QWidget(parent), color_(std::move(color)) {
    // Holding for half a second counts as a long press. The timeout clears pressed_, so the
    // release that follows is not taken for a tap as well.
    longPress_.setSingleShot(true);
    longPress_.setInterval(500);
    QObject::connect(&longPress_, &QTimer::timeout, this, [this] {
      pressed_ = false;
      if (onLong) onLong();
    });
  }
  // Both actions are optional; a card without one ignores that gesture.
  std::function<void()> onTap;
  std::function<void()> onLong;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color_);
    p.drawRoundedRect(QRectF(rect()), 8, 8);
  }
  void mousePressEvent(QMouseEvent* e) override {
    // The secondary button is left to contextMenuEvent, which runs the same action as a long
    // press.
    if (e->button() != Qt::LeftButton) return;
    pressed_ = true;
    longPress_.start();
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // A release without a matching press, or one after the long press has fired, ends here.
    if (e->button() != Qt::LeftButton || !pressed_) return;
    pressed_ = false;
    longPress_.stop();
    // Letting go outside the card cancels the tap. The action comes last because it may open
    // another page.
    if (onTap && rect().contains(e->position().toPoint())) onTap();
  }
  void contextMenuEvent(QContextMenuEvent*) override {
    if (onLong) onLong();
  }

 private:
  QColor color_;
  QTimer longPress_;
  bool pressed_ = false;
};

// A small box in the title colour with a date written left to right in the card colour.
QWidget* noteChip(const QString& icon, const QString& text, const QColor& box, const QColor& ink, QWidget* parent) {
  auto* chip = new QWidget(parent);
  chip->setLayoutDirection(Qt::LeftToRight);
  chip->setAttribute(Qt::WA_StyledBackground);
  chip->setObjectName(QStringLiteral("noteChip"));
  // Selected by object name, so the label and icon inside do not get a box of their own.
  chip->setStyleSheet(QStringLiteral("#noteChip{background:%1;border-radius:5px}").arg(box.name()));
  auto* row = new QHBoxLayout(chip);
  row->setContentsMargins(6, 2, 6, 2);
  row->setSpacing(4);
  // An empty name leaves out the icon and its space altogether.
  if (!icon.isEmpty()) {
    auto* glyph = new QLabel(chip);
    glyph->setPixmap(FIcons::pixmap(icon, ink, 14));
    row->addWidget(glyph);
  }
  row->addWidget(textLabel(text, 13, ink, chip));
  // Keeps the box at its usual height even when the text is empty, as for a note without a
  // reminder.
  chip->setMinimumHeight(22);
  return chip;
}

// The text and its file links on the card's ground: the usual grey and blue, made lighter or
// darker where a note colour would leave them hard to read.
QLabel* noteBodyLabel(const QString& body, const QColor& ground, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::RichText);
  label->setWordWrap(true);
  label->setObjectName(QStringLiteral("noteBody"));
  // From the start of the line: the right in this right-to-left page (a plain right would be
  // mirrored to the left).
  label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
  // The plain text is first given its links and then turned into rich text with two inks, each
  // adjusted to the card's ground.
  label->setText(linkHtml(linkText(body), Utility::readableOn(FColors::secondaryTextColor, ground),
                          Utility::readableOn(QColor(0x21, 0x96, 0xF3), ground)));
  // Links can be clicked, but the text cannot be selected.
  label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  label->setCursor(Qt::ArrowCursor);
  label->setAttribute(Qt::WA_TransparentForMouseEvents, false);
  return label;
}

// The completing user's picture with a green check at its lower corner.
class DoneByBadge : public QWidget {
 public:
  DoneByBadge(const QString& url, std::function<void()> tap, QWidget* parent) : QWidget(parent), tap_(std::move(tap)) {
    setFixedSize(34, 34);
    auto* picture = FNetworkImage::avatar(url, 30, 30, {}, this);
    picture->setGeometry(2, 0, 30, 30);
    // Clicks pass through the picture to the badge, which runs the action.
    picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF badge(0, 20, 14, 14);
    p.setPen(QPen(Qt::white, 1.5));
    p.setBrush(kNoteGreen);
    p.drawEllipse(badge);
    FIcons::paint(p, badge.adjusted(2, 2, -2, -2), QStringLiteral("check"), Qt::white);
  }
  // Accepting the left press brings the release here and keeps it from the card below, which would
  // otherwise start its long-press timer.
  void mousePressEvent(QMouseEvent* event) override { event->setAccepted(event->button() == Qt::LeftButton); }
  void mouseReleaseEvent(QMouseEvent*) override {
    if (tap_) tap_();
  }

 private:
  std::function<void()> tap_;
};

// Up to four overlapping assignee pictures, the first at the start edge. In a narrow card they
// overlap more and leave the date chip beside them its whole width.
class AssigneeFaces : public QWidget {
 public:
  AssigneeFaces(const std::vector<localdb::User>& users, std::function<void()> tap, QWidget* parent)
      : QWidget(parent), tap_(std::move(tap)) {
    // Expects at least one user; the task card leaves the faces out when nobody is assigned.
    const int shown = std::min<int>(4, int(users.size()));
    setMinimumSize(30, 30);
    // The first face takes 30 px and each further one shows 20 more: three users need 70 px.
    setMaximumSize(30 + 20 * (shown - 1), 30);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Made from last to first, because later siblings are stacked on top and the first assignee
    // should lie uppermost. The list is turned round afterwards, so index 0 is the first assignee
    // again.
    for (int i = shown - 1; i >= 0; --i) {
      auto* face = FNetworkImage::avatar(QString::fromStdString(users[i].image.value_or("")), 30, 30,
                                         ImageBorder{Qt::white, 1}, this);
      face->setObjectName(QStringLiteral("assigneeFace"));
      face->setAttribute(Qt::WA_TransparentForMouseEvents);
      faces_.push_back(face);
    }
    std::reverse(faces_.begin(), faces_.end());
    setCursor(Qt::PointingHandCursor);
  }
  // Asks for the widest form; the Preferred policy lets the layout press it down to the minimum of
  // 30.
  QSize sizeHint() const override { return maximumSize(); }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    const int n = int(faces_.size());
    // Faces move closer when the width is short. Four faces in 90 px are 20 apart, in 60 px just
    // 10. A single face needs no step, which also avoids dividing by zero.
    const int step = n > 1 ? std::min(20, (width() - 30) / (n - 1)) : 0;
    // Counted from the right edge, the start in this right-to-left page: at 90 px wide the first
    // face lies at x 60 and the fourth at 0.
    for (int i = 0; i < n; ++i) faces_[std::size_t(i)]->setGeometry(width() - 30 - step * i, 0, 30, 30);
  }
  void mousePressEvent(QMouseEvent* event) override { event->setAccepted(event->button() == Qt::LeftButton); }
  void mouseReleaseEvent(QMouseEvent*) override {
    if (tap_) tap_();
  }

 private:
  std::function<void()> tap_;
  std::vector<QWidget*> faces_;  // the first assignee's first
};

QString noteDate(std::optional<std::int64_t> at) { return calendar::DateUtil::getDate(at, true); }

}  // namespace

// One side tab: icon, title and a count badge.
class NoteSideTab : public QWidget {
 public:
  NoteSideTab(QString title, QString icon, bool alerting, std::function<void()> tap, QWidget* parent)
      : QWidget(parent), title_(std::move(title)), icon_(std::move(icon)), alerting_(alerting), tap_(std::move(tap)) {
    setCursor(Qt::PointingHandCursor);
  }
  // Takes what render read from the state and repaints; the tab keeps no link to the bloc.
  void set(std::int64_t count, bool selected) {
    count_ = count;
    selected_ = selected;
    update();
  }
  const QString& title() const { return title_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // By night the dark blue hardly stands out from the panel: the chosen tab reads in a light blue.
    const QColor night = materialColor(MaterialSwatch::blue, 300);
    const QColor ink = !selected_ ? FColors::secondaryTextColor : FColors::nightMode ? night : kNoteBlue;
    // The parts are placed by hand from both edges: the badge from x 14 to 42, the title from 50,
    // and the icon in the 24 px that end 20 px before the right edge.
    const qreal mid = height() / 2.0;
    // Right to left: icon at the right, then the title, the badge at the left end.
    FIcons::paint(p, QRectF(width() - 44, mid - 12, 24, 24), icon_, ink);
    QFont font = p.font();
    font.setPixelSize(17);
    font.setBold(selected_);
    p.setFont(font);
    p.setPen(ink);
    p.drawText(QRectF(50, 0, width() - 104, height()), Qt::AlignRight | Qt::AlignVCenter, title_);
    const QRectF badge(14, mid - 14, 28, 28);
    // An alerting tab with something to count turns red even when it is selected; red wins over
    // the blue of the selection. With a count of 0 it looks like the others.
    const bool red = alerting_ && count_ > 0;
    p.setPen(Qt::NoPen);
    // Neither red nor selected: no disc is seen and the number stands on the panel in the usual
    // grey.
    p.setBrush(red ? kNoteRed : selected_ ? kNoteBlue : QColor(Qt::transparent));
    p.drawEllipse(badge);
    font.setPixelSize(13);
    font.setBold(false);
    p.setFont(font);
    p.setPen(red || selected_ ? QColor(Qt::white) : FColors::secondaryTextColor);
    p.drawText(badge, Qt::AlignCenter, QString::number(count_));
  }
  void mousePressEvent(QMouseEvent* event) override { event->setAccepted(event->button() == Qt::LeftButton); }
  void mouseReleaseEvent(QMouseEvent*) override {
    if (tap_) tap_();
  }

 private:
  QString title_;
  QString icon_;
  bool alerting_;
  std::function<void()> tap_;
  std::int64_t count_ = 0;
  bool selected_ = false;
};

// Turning this off makes renderCards show a new list at once, without the fade.
bool NotePage::animate = true;

NotePage::NotePage(repository::ApplicationRepository& repository, QWidget* parent)
    : QWidget(parent), repository_(repository), bloc_(makeBloc<NoteBloc>(repository)) {
  setObjectName(QStringLiteral("page_notes"));
  setLayoutDirection(Qt::RightToLeft);
  // Has no layout: relayout sets the geometry of its children by hand.
  area_ = new QWidget;
  area_->setAutoFillBackground(false);
  ScaffoldBody::Options options;
  options.title = QStringLiteral("یادداشت ها");
  options.pageIcon = QStringLiteral("note-text");
  auto* body = new ScaffoldBody(options, area_);
  FScaffold::Options frame;
  frame.backgroundColor = FColors::secondaryBackground;
  scaffold_ = new FScaffold(body, frame, this);

  // Panel and mark are made first so that they lie under the siblings that follow.
  panel_ = new QWidget(area_);
  panel_->setObjectName(QStringLiteral("notePanel"));
  panel_->setAttribute(Qt::WA_StyledBackground);
  mark_ = new QWidget(area_);
  mark_->setObjectName(QStringLiteral("noteMark"));
  mark_->setAttribute(Qt::WA_StyledBackground);

  NoteBloc* bloc = bloc_.get();
  // The order is fixed: an entry's index must equal pageType * 2 + pageType2. The render and
  // relayout methods find the selected tab and its count by that sum.
  const struct {
    const char* title;
    const char* icon;
    int pageType;
    int pageType2;
    bool alerting;
  } tabs[] = {
      {"یادداشت های امروز", "calendar-text-outline", 0, 0, true},
      {"همه یادداشت ها", "calendar-text-outline", 0, 1, false},
      {"وظایف انجام نشده", "calendar-blank-outline", 1, 0, true},
      {"وظایف انجام شده", "calendar-check-outline", 1, 1, false},
  };
  for (const auto& tab : tabs) {
    // Copied for the lambda, since the table is gone once the constructor ends.
    const int a = tab.pageType, b = tab.pageType2;
    auto* view = new NoteSideTab(QString::fromUtf8(tab.title), QLatin1String(tab.icon), tab.alerting,
                                 [bloc, a, b] { bloc->add(NotePageTypeEvent{a, b}); }, area_);
    view->setObjectName(QStringLiteral("noteTab%1%2").arg(a).arg(b));
    tabs_.append(view);
  }

  search_ = new FSearchBar(QStringLiteral("جستجو"), area_);
  search_->setObjectName(QStringLiteral("noteSearch"));
  search_->setChangeAction([bloc](const QString& text) {
    // The event carries no text, so the controller must be updated before it is sent.
    if (const auto& controller = bloc->state().searchController) controller->text = text;
    bloc->add(NoteSearchEvent{});
  });
  viewSwitch_ = new CircleIcon(QStringLiteral("format-list-bulleted"), 27.5, area_);
  viewSwitch_->setObjectName(QLatin1String(viewSwitchName));
  viewSwitch_->setColor(kNoteBlue);
  viewSwitch_->setIconColor(Qt::white);
  viewSwitch_->setTapAction([bloc] { bloc->add(NoteViewTypeEvent{}); });

  // Sits inside the scrolling column, so on a narrow page the tabs and the search field scroll
  // away with the list.
  narrowHeader_ = new QWidget;
  narrowHeader_->setAutoFillBackground(false);
  auto* header = new QVBoxLayout(narrowHeader_);
  header->setContentsMargins(0, 5, 0, 0);
  header->setSpacing(5);
  kindTabs_ = new FTabView(300, {QStringLiteral("یادداشت ها"), QStringLiteral("وظایف")}, 0, narrowHeader_);
  kindTabs_->setObjectName(QStringLiteral("noteKindTabs"));
  kindTabs_->setHighlightColor(kNotePurple);
  // Each tab bar changes one of the two numbers and passes the other on as it stands at the time
  // of the tap.
  kindTabs_->setChangeAction([bloc](int i) { bloc->add(NotePageTypeEvent{i, bloc->state().pageType2}); });
  // Starts without titles: they depend on the kind of list, and render fills them in.
  listTabs_ = new FTabView(300, {}, 0, narrowHeader_);
  listTabs_->setObjectName(QStringLiteral("noteListTabs"));
  listTabs_->setHighlightColor(kNotePurple);
  listTabs_->setChangeAction([bloc](int i) { bloc->add(NotePageTypeEvent{bloc->state().pageType, i}); });
  header->addWidget(kindTabs_);
  header->addWidget(listTabs_);

  scroll_ = new QScrollArea(area_);
  scroll_->setObjectName(QStringLiteral("noteList"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->viewport()->setAutoFillBackground(false);
  listHolder_ = new QWidget;
  listHolder_->setAutoFillBackground(false);
  listColumn_ = new QVBoxLayout(listHolder_);
  // The round add button floats over the list and covers its lowest 76 px, 56 high and 20 from the
  // edge. The margin of 80 lets the last card scroll clear of it.
  listColumn_->setContentsMargins(0, 0, 0, 80);
  listColumn_->setSpacing(5);
  listColumn_->addWidget(narrowHeader_);
  // Besides its message, this label marks the place in the column: renderCards puts the cards
  // right after it, even while it is hidden.
  empty_ = emptyListLabel(QString(), listHolder_);
  empty_->setObjectName(QStringLiteral("noteListEmpty"));
  empty_->setContentsMargins(20, 60, 20, 20);
  empty_->hide();
  listColumn_->addWidget(empty_);
  scroll_->setWidget(listHolder_);
  // The scroll area makes its widget paint a background; the page's colour shows through.
  listHolder_->setAutoFillBackground(false);

  newNote_ = new FButton(QStringLiteral("یادداشت جدید"), area_);
  newNote_->setObjectName(QLatin1String(newNoteName));
  newNote_->setBoxSize(0, 55);
  newNote_->setTapAction([this] { openNewNote(); });
  newTask_ = new FButton(QStringLiteral("وظیفه جدید"), area_);
  newTask_->setObjectName(QLatin1String(newTaskName));
  newTask_->setBoxSize(0, 55);
  newTask_->setTapAction([this] { openNewTask(); });
  fab_ = new CircleIcon(QStringLiteral("plus"), 28, area_);
  fab_->setObjectName(QLatin1String(fabName));
  fab_->setColor(kNoteBlue);
  fab_->setIconColor(Qt::white);
  // What to add is decided at the tap, from the kind of list then shown.
  fab_->setTapAction([this] {
    if (bloc_->state().pageType == 0)
      openNewNote();
    else
      openNewTask();
  });

  // The scaffold can resize the area apart from the page's own resize event, and the hand-placed
  // children must follow that too.
  area_->installEventFilter(this);
  // Comes after the widgets are made, since render touches nearly all of them, and before the
  // initial event, so that its states are not missed.
  bloc_->subscribe(this, [this](const NoteState& state) { render(state); });
  bloc_->add(NoteInitialEvent{});
}

NotePage::~NotePage() = default;

QList<QWidget*> NotePage::cards() const {
  QList<QWidget*> out;
  // Before the first render there is no card holder yet.
  if (!cards_) return out;
  // Looks at direct children alone and picks those with a recordId, the property that noteCard and
  // taskCard set.
  for (QWidget* child : cards_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (child->property("recordId").isValid()) out.append(child);
  return out;
}

void NotePage::resizeEvent(QResizeEvent*) {
  scaffold_->setGeometry(rect());
  // Crossing between wide and narrow moves the search field and can swap the grid for a column,
  // which takes a full render. Within one form, new geometry is enough.
  if (isWide() != shownWide_ && bloc_->state().status == NoteStatus::normal) render(bloc_->state());
  relayout();
}

bool NotePage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == area_ && event->type() == QEvent::Resize) relayout();
  return QWidget::eventFilter(watched, event);
}

void NotePage::render(const NoteState& state) {
  const bool wide = isWide();
  // Remembered so that resizeEvent can tell when the page has crossed over since the last render.
  shownWide_ = wide;
  setLiveStyleSheet(panel_, [] { return QStringLiteral("#notePanel{background:%1}").arg(FColors::primaryBackground.name()); });
  setLiveStyleSheet(mark_, [] {
    return QStringLiteral("#noteMark{background:%1;border-top-right-radius:12px;border-bottom-right-radius:12px}")
        .arg(FColors::primaryBackground.name());
  });
  // Same order as the tabs: entry i belongs to pageType i / 2 and pageType2 i % 2, so entry 2 is
  // pageType 1 with pageType2 0, the undone tasks.
  const std::int64_t counts[] = {state.todayNoteCount, state.allNoteCount, state.undoneTaskCount,
                                 state.doneTaskCount};
  for (int i = 0; i < tabs_.size(); ++i)
    tabs_[i]->set(counts[i], state.pageType == i / 2 && state.pageType2 == i % 2);
  // The icon shows the view a tap would switch to: the list icon while the grid is on, and the
  // other way round.
  viewSwitch_->setIcon(state.viewType == 1 ? QStringLiteral("format-list-bulleted") : QStringLiteral("view-grid"));
  // Runs on states caused by the user's own typing too, so a field that already shows this text is
  // left untouched.
  if (search_->text() != (state.searchController ? state.searchController->text : QString())) {
    const QSignalBlocker block(search_);
    search_->setText(state.searchController ? state.searchController->text : QString());
  }
  if (kindTabs_->selectedIndex() != state.pageType) kindTabs_->setInitialIndex(state.pageType);
  const QStringList second = state.pageType == 0
                                 ? QStringList{QStringLiteral("یادداشت های امروز"), QStringLiteral("همه یادداشت ها")}
                                 : QStringList{QStringLiteral("وظایف انجام نشده"), QStringLiteral("وظایف انجام شده")};
  // Titles go in before the index, as the two kinds of list have different ones.
  listTabs_->setTitles(second);
  listTabs_->setInitialIndex(state.pageType2);
  newTask_->setVisible(wide && state.isManagerLevel());
  newNote_->setVisible(wide);
  // On a task list the button would open a new task, so there it is shown to managers alone; on a
  // note list anyone gets it.
  fab_->setVisible(!wide && (state.isManagerLevel() || state.pageType == 0));
  for (NoteSideTab* tab : tabs_) tab->setVisible(wide);
  panel_->setVisible(wide);
  mark_->setVisible(wide);
  viewSwitch_->setVisible(wide);
  narrowHeader_->setVisible(!wide);
  if (wide) {
    search_->setParent(area_);
  } else {
    auto* header = static_cast<QVBoxLayout*>(narrowHeader_->layout());
    // Adding it to the header's layout makes the header its parent; the check avoids doing that
    // again on the next state. Setting the area as parent on a wide page takes it out of that
    // layout.
    if (search_->parentWidget() != narrowHeader_) header->addWidget(search_);
  }
  // Changing a widget's parent hides it, so it has to be shown again.
  search_->show();
  renderCards(state);
  // Has to follow the visibility calls above, because relayout gives the note button the room of a
  // hidden task button.
  relayout();
  // The selection mark slides to the selected tab.
  const int selected = state.pageType * 2 + state.pageType2;
  const QPoint target(mark_->x(), kNoteTabTop + kNoteTabHeight * selected);
  if (shownPageType_ >= 0 && mark_->pos() != target && mark_->isVisible()) {
    auto* slide = new QPropertyAnimation(mark_, "pos", mark_);
    slide->setDuration(100);
    slide->setEasingCurve(QEasingCurve::InOutQuad);
    slide->setEndValue(target);
    slide->start(QAbstractAnimation::DeleteWhenStopped);
  }
  // Updated after renderCards has run, which compares the old values with the new state to decide
  // on the fade.
  shownPageType_ = state.pageType;
  shownPageType2_ = state.pageType2;
}

// Replaces the whole card holder rather than patching it, so no card outlives the state it was
// made from by more than its pending deletion.
void NotePage::renderCards(const NoteState& state) {
  if (cards_) {
    // Hidden at once because the deletion waits for the event loop, and till then old and new
    // cards would stand in the column together. A handler of an old card may still be running,
    // which rules out deleting it directly.
    cards_->hide();
    cards_->deleteLater();
  }
  cards_ = new QWidget;
  cards_->setObjectName(QStringLiteral("noteCards"));
  cards_->setAutoFillBackground(false);
  // A narrow page shows a single column whatever view was chosen; the choice itself stays in the
  // state.
  const bool grid = isWide() && state.viewType == 1;
  QLayout* layout = nullptr;
  if (grid) {
    layout = new StaggeredGridLayout(gridColumns(width()), 10, cards_);
  } else {
    auto* column = new QVBoxLayout(cards_);
    column->setSpacing(5);
    layout = column;
  }
  layout->setContentsMargins(0, 0, 0, 0);
  if (state.pageType != 0) {
    for (const auto& task : state.tasks) layout->addWidget(taskCard(task, cards_));
  } else {
    for (const auto& note : state.notes) layout->addWidget(noteCard(note, cards_));
  }
  // The stretch takes up the free height, so a few cards stay at the top at their own size instead
  // of being spread out. The cast gives null for the grid, which gets none.
  if (auto* column = qobject_cast<QVBoxLayout*>(layout)) column->addStretch();
  // Under the header and what an empty list says.
  listColumn_->insertWidget(listColumn_->indexOf(empty_) + 1, cards_, 1);
  const bool none = state.pageType != 0 ? state.tasks.empty() : state.notes.empty();
  // Blanks alone do not count as a search, so the list's own message is used then.
  const bool searching = state.searchController && !state.searchController->text.trimmed().isEmpty();
  empty_->setText(emptyText(state.pageType, state.pageType2, searching));
  // In another status an empty list may just not be filled yet, so the message waits for normal.
  empty_->setVisible(none && state.status == NoteStatus::normal);
  // A new tab or view fades in; patches of the same list show at once.
  const bool swapped = shownViewType_ >= 0 && (state.pageType != shownPageType_ ||
                                               state.pageType2 != shownPageType2_ || state.viewType != shownViewType_);
  // Set here and not in render, since nothing after this point compares it. It starts below zero,
  // which keeps the first list from fading in.
  shownViewType_ = state.viewType;
  if (swapped && animate) {
    auto* effect = new QGraphicsOpacityEffect(cards_);
    cards_->setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", cards_);
    fade->setDuration(kSwapMs);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    QPointer<QWidget> shown = cards_;
    // Once faded in, the effect is taken off, as a widget with one is painted through an extra
    // pixmap each time. The cards may have been replaced meanwhile, hence the guarded pointer.
    connect(fade, &QPropertyAnimation::finished, cards_, [shown] {
      if (shown) shown->setGraphicsEffect(nullptr);
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
  }
}

// A search without hits has its own message whichever list is open; otherwise the text depends on
// both list numbers.
QString NotePage::emptyText(int pageType, int pageType2, bool searching) {
  if (searching) return QStringLiteral("موردی با این جستجو پیدا نشد.");
  if (pageType == 0)
    return pageType2 == 0 ? QStringLiteral("برای امروز یادداشتی ندارید.") : QStringLiteral("هنوز یادداشتی ننوشته اید.");
  return pageType2 == 0 ? QStringLiteral("وظیفه انجام نشده ای ندارید.") : QStringLiteral("هنوز وظیفه ای انجام نشده است.");
}

// Places the area's children by hand from its present size. It changes no content, so it can run
// on any resize, but it does read the bloc's state for the selected tab and the hidden flag of the
// task button.
void NotePage::relayout() {
  const int w = area_->width();
  const int h = area_->height();
  if (isWide()) {
    // The panel takes 70 percent from the left. At a width of 1200 it ends at 840; mark, tabs and
    // buttons share the strip that ends 20 px before the right edge.
    const int panelWidth = int(w * 0.7);
    panel_->setGeometry(0, 0, panelWidth, h);
    const int selected = bloc_->state().pageType * 2 + bloc_->state().pageType2;
    // Starts 50 px inside the panel, 10 px further than the tabs, so it frames the selected one.
    // At 1200 it runs from 790 to 1180 and the tabs from 800.
    mark_->setGeometry(int(w * 0.7) - 50, kNoteTabTop + kNoteTabHeight * selected, w - 20 - (int(w * 0.7) - 50),
                       kNoteTabHeight);
    for (int i = 0; i < tabs_.size(); ++i)
      tabs_[i]->setGeometry(int(w * 0.7) - 40, kNoteTabTop + kNoteTabHeight * i, w - 20 - (int(w * 0.7) - 40),
                            kNoteTabHeight);
    const int right = panelWidth - 50;  // the tabs reach 40 px into the panel
    viewSwitch_->setGeometry(10, 10, 55, 55);
    // Search field and list both end at this right border, so they do not run under the mark.
    search_->setGeometry(75, 12, right - 75, 50);
    scroll_->setGeometry(10, 75, right - 10, h - 75);
    const int left = int(w * 0.7);
    const int span = w - 20 - left;
    // True from a width of 1600. There the strip is 460 px wide: two buttons of 225 stand side by
    // side with 10 between them. Below that they are stacked.
    if (w / 4 >= 400) {
      const int each = (span - 10) / 2;
      newNote_->setGeometry(left + span - each, h - 20 - 55, each, 55);
      newTask_->setGeometry(left, h - 20 - 55, each, 55);
      // isHidden, not isVisible: before the page's first showing every child reads as not visible.
      if (newTask_->isHidden()) newNote_->setGeometry(left, h - 20 - 55, span, 55);
    } else {
      newTask_->setGeometry(left, h - 20 - 55, span, 55);
      // Stacked, the note button lies 65 px higher, one button of 55 and a gap of 10. Without a
      // task button it drops to the bottom place.
      newNote_->setGeometry(left, h - 20 - 55 - (newTask_->isHidden() ? 0 : 65), span, 55);
    }
    // Keeps the tabs above the mark, which covers the same strip.
    for (NoteSideTab* tab : tabs_) tab->raise();
    newNote_->raise();
    newTask_->raise();
  } else {
    // Measured on the window rather than the area: at 1000 px wide the column gets a margin of 150
    // on both sides. Up to 700 there is none.
    const int margin = window() && window()->width() > 700 ? (window()->width() - 700) / 2 : 0;
    scroll_->setGeometry(margin, 0, w - 2 * margin, h);
    // The two tab bars span the column.
    const int span = std::max(200, w - 2 * margin - 4);
    // The bars get a new width just when it differs, as this runs on each resize and each state.
    if (kindTabs_->sizeHint().width() != span) {
      kindTabs_->setTabWidth(span);
      listTabs_->setTabWidth(span);
    }
    fab_->setGeometry(20, h - 20 - 56, 56, 56);
    // Lifted above the list, which fills the full height behind it.
    fab_->raise();
  }
}

// Opens the editor for a new note and waits for the record through pageResultCallback, a single
// slot the open methods here share. The slot is set before the page is pushed, so a result finds
// its receiver.
void NotePage::openNewNote() {
  QPointer<NoteBloc> bloc = bloc_.get();
  pageResultCallback() = [bloc](const QVariant& result) {
    // A result of another type, such as an empty one, changes nothing. The last field stays empty
    // to mark a new record; openNote fills it with an id.
    if (bloc && result.metaType() == QMetaType::fromType<localdb::Note>())
      bloc->add(NoteSaveEvent{result.value<localdb::Note>(), std::nullopt, std::nullopt});
    // Stands last because it drops the function that is running, and its captures may go with it.
    pageResultCallback() = nullptr;
  };
  // Clears the slot as well when pushPage calls back, so a page left without a record does not
  // leave its handler for the next one.
  Utility::pushPage(this, QStringLiteral("note_create"), {{QStringLiteral("query"), NoteCreateOpenModel{}.toJsonText()}},
                    [](const QVariant&) { pageResultCallback() = nullptr; });
}

// Works like openNewNote with the task's page and type; the record sits in the second field of the
// save event.
void NotePage::openNewTask() {
  QPointer<NoteBloc> bloc = bloc_.get();
  pageResultCallback() = [bloc](const QVariant& result) {
    if (bloc && result.metaType() == QMetaType::fromType<localdb::Task>())
      bloc->add(NoteSaveEvent{std::nullopt, result.value<localdb::Task>(), std::nullopt});
    pageResultCallback() = nullptr;
  };
  Utility::pushPage(this, QStringLiteral("task_create"), {{QStringLiteral("query"), TaskCreateOpenModel{}.toJsonText()}},
                    [](const QVariant&) { pageResultCallback() = nullptr; });
}

void NotePage::openNote(std::int64_t id) {
  // A negative index means the note has left the list since the card was made, and the tap is
  // dropped.
  const int at = bloc_->state().noteIndex(id);
  if (at < 0) return;
  const localdb::Note& note = bloc_->state().notes[at];
  // The editor receives the note's own values with the id; fields the note lacks stay unset in the
  // model. The reference into the state is read out completely before the page is pushed.
  NoteCreateOpenModel model;
  model.noteId = note.id;
  if (note.color) model.color = QString::fromStdString(*note.color);
  model.date = note.alarmDate;
  if (note.title) model.title = QString::fromStdString(*note.title);
  if (note.body) model.body = QString::fromStdString(*note.body);
  QPointer<NoteBloc> bloc = bloc_.get();
  // The id goes along with the saved note to tell the bloc which record it replaces.
  pageResultCallback() = [bloc, id](const QVariant& result) {
    if (bloc && result.metaType() == QMetaType::fromType<localdb::Note>())
      bloc->add(NoteSaveEvent{result.value<localdb::Note>(), std::nullopt, id});
    pageResultCallback() = nullptr;
  };
  Utility::pushPage(this, QStringLiteral("note_create"), {{QStringLiteral("query"), model.toJsonText()}},
                    [](const QVariant&) { pageResultCallback() = nullptr; });
}

void NotePage::openTask(std::int64_t id) {
  // The task page is given just the id, so here it is enough to know that the task is still in the
  // list.
  if (bloc_->state().taskIndex(id) < 0) return;
  QPointer<NoteBloc> bloc = bloc_.get();
  pageResultCallback() = [bloc, id](const QVariant& result) {
    if (bloc && result.metaType() == QMetaType::fromType<localdb::Task>())
      bloc->add(NoteSaveEvent{std::nullopt, result.value<localdb::Task>(), id});
    pageResultCallback() = nullptr;
  };
  Utility::pushPage(this, QStringLiteral("task_create"),
                    {{QStringLiteral("query"), TaskCreateOpenModel{id}.toJsonText()}},
                    [](const QVariant&) { pageResultCallback() = nullptr; });
}

// Asks before removing; the event is sent from the confirm action alone. The flag picks the
// wording and tells the bloc whether the id is that of a note or a task.
void NotePage::askRemoval(std::int64_t id, bool isNote) {
  ConfirmBottomSheet sheet;
  sheet.message = isNote ? QStringLiteral("بعد از حذف یادداشت ،قادر به برگرداندن آن نخواهید بود!")
                         : QStringLiteral("بعد از حذف وظیفه ،قادر به برگرداندن آن نخواهید بود!");
  sheet.animation = Utility::assetsRoot() + QStringLiteral("/lottie/anim_delete.json");
  QPointer<NoteBloc> bloc = bloc_.get();
  sheet.onConfirm = [bloc, id, isNote] {
    if (bloc) bloc->add(NoteRemoveEvent{id, isNote});
  };
  sheet.show(this);
}

void NotePage::askDone(std::int64_t id) {
  const int at = bloc_->state().taskIndex(id);
  if (at < 0) return;
  // Copied now, because the list may change while the dialog is open. A task without a server id
  // passes an empty text.
  const std::string serverId = bloc_->state().tasks[at].serverId.value_or("");
  QPointer<NoteBloc> bloc = bloc_.get();
  InputDialog dialog(
      QStringLiteral("توضیحات"),
      [bloc, id, serverId](const QString& text) {
        if (bloc) bloc->add(TaskDoneEvent{id, serverId, text});
      },
      QStringLiteral("تایید اتمام وظیفه"));
  dialog.titleLeading = QStringLiteral("check-circle");
  dialog.maxLines = 5;
  dialog.keyboardType = KeyboardType::multiline;
  dialog.show(this);
}

void NotePage::openTaskMenu(std::int64_t id, QWidget* anchor) {
  // One menu at a time: an earlier one is closed before the new one is made.
  if (menu_) menu_->close();
  // Belongs to the page and not to the card, as the card can be rebuilt while the menu is open.
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("noteTaskMenu"));
  // popup returns at once, so the menu has to outlive this method and delete itself when it
  // closes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->setLayoutDirection(Qt::RightToLeft);
  menu->setStyleSheet(QStringLiteral("QMenu{background:%1;color:%2;font-size:16px}"
                                     "QMenu::item{padding:14px 24px}"
                                     "QMenu::item:selected{background:%3}")
                          .arg(FColors::cardBg.name(), FColors::primaryTextColor.name(),
                               FColors::secondaryBackground.name()));
  // The entry acts only on a card still shown.
  const auto stillShown = [this, id] { return bloc_->state().taskIndex(id) >= 0; };
  // Editing and deleting are offered to managers; marking as done is open to anyone who sees the
  // menu.
  if (bloc_->state().isManagerLevel()) {
    menu->addAction(QStringLiteral("ویرایش"), this, [this, id, stillShown] {
      if (stillShown()) openTask(id);
    });
    menu->addAction(QStringLiteral("حذف"), this, [this, id, stillShown] {
      if (stillShown()) askRemoval(id, false);
    });
  }
  menu->addAction(QStringLiteral("تایید اتمام"), this, [this, id, stillShown] {
    if (stillShown()) askDone(id);
  });
  menu_ = menu;
  // Opens 10 px below the button. Worked out in screen coordinates, as the menu is a window of its
  // own.
  const QPoint at = anchor->mapToGlobal(QPoint(15, anchor->height() + 10));
  menu->popup(at);
}

QWidget* NotePage::noteCard(const localdb::Note& note, QWidget* parent) {
  // Ground and title ink both come from this one colour text, and the date chip uses them the
  // other way round: title ink as box, ground as text.
  const QString color = getColor(note.color);
  const QColor back = getBackColor(color);
  const QColor title = getTitleColor(color);
  auto* card = new NoteCardFrame(back, parent);
  card->setObjectName(QStringLiteral("noteCard"));
  // Lets cards() tell record cards from other children, and gives the id a card stands for.
  card->setProperty("recordId", QVariant::fromValue<qint64>(note.id));
  // The lambdas keep the id and not the note, which belongs to a state that may be replaced before
  // a tap.
  const std::int64_t id = note.id;
  card->onTap = [this, id] { openNote(id); };
  card->onLong = [this, id] { askRemoval(id, true); };
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(12, 10, 12, 10);
  column->setSpacing(6);
  auto* heading = textLabel(QString::fromStdString(note.title.value_or("")), 18, title, card, QFont::Bold);
  heading->setWordWrap(true);
  column->addWidget(heading);
  auto* body = noteBodyLabel(QString::fromStdString(note.body.value_or("")), back, card);
  connect(body, &QLabel::linkActivated, this, [this](const QString& link) { showFileByLink(this, repository_, link); });
  column->addWidget(body);
  auto* last = new QHBoxLayout;
  last->addStretch();
  // A note without a reminder still gets its chip, with no text in it.
  last->addWidget(noteChip({}, note.alarmDate ? noteDate(note.alarmDate) : QString(), title, back, card));
  column->addLayout(last);
  return card;
}

// Built like a note card, but a tap on the card does nothing: an undone task is handled through
// its menu button, a done one through the badge of whoever completed it.
QWidget* NotePage::taskCard(const localdb::Task& task, QWidget* parent) {
  const QString color = getColor(task.color);
  const QColor back = getBackColor(color);
  const QColor title = getTitleColor(color);
  auto* card = new NoteCardFrame(back, parent);
  card->setObjectName(QStringLiteral("taskCard"));
  card->setProperty("recordId", QVariant::fromValue<qint64>(task.id));
  const std::int64_t id = task.id;
  // Deleting a done task is for those the server lets delete it.
  if (task.isDone && bloc_->state().isManagerLevel()) card->onLong = [this, id] { askRemoval(id, false); };
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(12, 10, 12, 10);
  column->setSpacing(6);

  auto* header = new QHBoxLayout;
  auto* heading = textLabel(QString::fromStdString(task.title.value_or("")), 18, title, card, QFont::Bold);
  heading->setWordWrap(true);
  header->addWidget(heading, 1);
  // The menu is for open tasks alone, so a done one offers neither editing nor a second
  // completion.
  if (!task.isDone) {
    auto* dots = new CircleIcon(QStringLiteral("dots-vertical"), 15, card);
    dots->setObjectName(QStringLiteral("taskMenuButton"));
    dots->setColor(Qt::transparent);
    dots->setIconColor(title);
    dots->setElevation(0);
    // The button passes itself as the anchor, which puts the menu right under it.
    dots->setTapAction([this, id, dots] { openTaskMenu(id, dots); });
    header->addWidget(dots, 0, Qt::AlignTop);
  } else {
    const auto doneBy = task.completedBy.target();
    const QString url = doneBy ? QString::fromStdString(doneBy->image.value_or("")) : QString();
    std::vector<localdb::User> users;
    if (doneBy) {
      users.push_back(*doneBy);
    } else {
      localdb::User gone;
      gone.fullName = "کاربر حذف شده";
      users.push_back(gone);
    }
    const auto description = QString::fromStdString(task.description.value_or(""));
    // Kept apart from the text so that the dialog can tell a missing description from an empty
    // one.
    const bool hasDescription = task.description.has_value();
    auto* badge = new DoneByBadge(
        url,
        [this, users, description, hasDescription] {
          TaskAssignDialog(QStringLiteral("انجام شده توسط"), users,
                           hasDescription ? std::optional<QString>(description) : std::nullopt)
              .show(this);
        },
        card);
    badge->setObjectName(QStringLiteral("taskDoneBy"));
    header->addWidget(badge, 0, Qt::AlignTop);
  }
  column->addLayout(header);

  auto* body = noteBodyLabel(QString::fromStdString(task.body.value_or("")), back, card);
  connect(body, &QLabel::linkActivated, this, [this](const QString& link) { showFileByLink(this, repository_, link); });
  column->addWidget(body);

  auto* footer = new QHBoxLayout;
  // Copied into a vector of its own, as the tap handler needs the people after the task reference
  // is gone.
  const std::vector<localdb::User> assignees = task.assignedTo.toVector();
  if (!assignees.empty()) {
    auto* faces = new AssigneeFaces(
        assignees,
        [this, assignees] { TaskAssignDialog(QStringLiteral("اختصاص داده شده به"), assignees).show(this); }, card);
    faces->setObjectName(QStringLiteral("taskAssignees"));
    footer->addWidget(faces);
  }
  footer->addStretch();
  // The creation date keeps its place at the end of the row whether or not faces stand before it.
  footer->addWidget(noteChip(QStringLiteral("clock-outline"), noteDate(task.create), title, back, card));
  column->addLayout(footer);
  // A done task gets a further row with its end date under the creation date.
  if (task.isDone) {
    auto* last = new QHBoxLayout;
    last->addStretch();
    last->addWidget(noteChip(QStringLiteral("check-all"), noteDate(task.endDate), title, back, card));
    column->addLayout(last);
  }
  return card;
}

}  // namespace app
