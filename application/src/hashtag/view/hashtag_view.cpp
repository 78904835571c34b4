/*
 * Draws the hashtag page: a search bar, a scrolling list of rows and a round add button over it.
 * The page owns the bloc, and the view subscribes to it before the page asks for the first load. A
 * state is drawn by building the rows anew, except that one asking for an edit opens the rename
 * dialog and leaves the list alone. Rows know nothing of the bloc; they call the actions the list
 * gave them, which become events. The dialog sends its text as a save event together with a reply,
 * through which the bloc accepts or refuses the name.
 */
#include "app/hashtag/view/hashtag_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

#include "app/common/dialog/bottom_sheets.h"
#include "app/common/dialog/common_dialogs.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/f_icons.h"
#include "app/common/values/material_colors.h"
#include "app/common/widget/count_pill.h"
#include "app/common/widget/f_animated_icon.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_scaffold.h"
#include "app/common/widget/f_search_bar.h"
#include "app/file/list/model/file_list_open_model.h"
#include "app/common/values/live_color.h"
#include "local_database/models/filter/filter_model.h"
#include "repository/application_repository.h"
#include "repository/file_repository.h"

namespace app {

namespace {

constexpr int kIconSize = 22;
constexpr int kGap = 10;
// The edit controls' gaps when shown whole: before the pencil, before and after the delete icon.
constexpr int kEditGaps[3] = {10, 20, 20};
constexpr int kSearchTop = 10;
// The search bar starts at 10 and is at least 50 high, so it normally ends at 60 and leaves 20
// free. A bar higher than 70 would run into the list.
constexpr int kListTop = 80;
// The button is 56 across. With 15 below it and 15 above it takes 86 pixels, which the list keeps
// free under its last row.
constexpr int kAddRadius = 28;
constexpr int kAddBottom = 15;

void setTextColor(QLabel* label, const QColor& color) { setLiveColor(label, QPalette::WindowText, color); }

}  // namespace

// ---- HashtagItem ----

HashtagItem::HashtagItem(repository::ApplicationRepository& repository, localdb::Hashtag hashtag, int index,
                         Actions actions, QWidget* parent)
    : QWidget(parent), repository_(repository), hashtag_(std::move(hashtag)), index_(index), actions_(std::move(actions)) {
  setObjectName(QString::fromLatin1(kName));
  // Read from the member: the parameter has been moved from by now.
  const QString title = QString::fromStdString(hashtag_.title.value_or(std::string()));
  setAccessibleName(title);
  setFixedHeight(kHeight);
  setCursor(Qt::PointingHandCursor);
  count_ = hashtag_.fileCount;
  // A stored count of 0 is taken as not counted yet, so the row counts for itself when shown; any
  // other count is used as it is. A hashtag that really has no files is therefore counted again
  // each time its row is built.
  countNeeded_ = count_ == 0;

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 5, 0);
  row->setSpacing(0);
  row->addSpacing(5);
  row->addWidget(new RowIcon(QStringLiteral("pound"), kIconSize, [] { return FColors::secondaryIconColor; }));
  row->addSpacing(5);
  title_ = new QLabel(title);
  title_->setObjectName(QString::fromLatin1(kTitleName));
  title_->setFont(appFont(16));
  // A press on the title has to reach the row, which opens the files.
  title_->setAttribute(Qt::WA_TransparentForMouseEvents);
  // Titles are typed by users; with the default format, one that looks like markup would be drawn
  // as rich text.
  title_->setTextFormat(Qt::PlainText);
  row->addWidget(title_, 1);

  badge_ = new CountPill;
  badge_->setObjectName(QString::fromLatin1(kBadgeName));
  row->addWidget(badge_);
  badgeGap_ = new QWidget;
  badgeGap_->setFixedWidth(kGap);
  row->addWidget(badgeGap_);

  // Spacers as widgets and not as layout spacing, because their widths are animated. They start at
  // 0, so the hidden edit controls leave no hole between the badge and the menu.
  for (QWidget*& gap : gaps_) gap = new QWidget;
  edit_ = new FAnimatedIcon(QStringLiteral("pencil"), materialColor(MaterialSwatch::green, 500), false);
  edit_->setObjectName(QString::fromLatin1(kEditName));
  remove_ = new FAnimatedIcon(QStringLiteral("delete-forever"), materialColor(MaterialSwatch::red, 500), false);
  remove_->setObjectName(QString::fromLatin1(kRemoveName));
  row->addWidget(gaps_[0]);
  row->addWidget(edit_);
  row->addWidget(gaps_[1]);
  row->addWidget(remove_);
  row->addWidget(gaps_[2]);
  for (QWidget* gap : gaps_) gap->setFixedWidth(0);

  menu_ = new CircleIcon(QStringLiteral("dots-vertical"), 20);
  menu_->setObjectName(QString::fromLatin1(kMenuName));
  menu_->setIconSize(kIconSize);
  menu_->setColor(Qt::transparent);
  menu_->setElevation(0);
  menu_->setFixedSize(40, 40);
  row->addWidget(menu_);

  slide_ = new QVariantAnimation(this);
  slide_->setDuration(FAnimatedIcon::kAnimationMs);
  // One value from 0 to 1 drives the three gaps, over the same time as the icons' own animation.
  // At 0.5 they are 5, 10 and 10 wide.
  connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    const double t = v.toDouble();
    for (int i = 0; i < 3; ++i) gaps_[i]->setFixedWidth(int(std::lround(kEditGaps[i] * t)));
  });

  menu_->setTapAction([this] { setEditMode(); });
  // Edit mode is left before the action runs, so the row is already closing behind the dialog or
  // the sheet.
  edit_->setTapAction([this] {
    setEditMode();
    if (actions_.rename) actions_.rename();
  });
  remove_->setTapAction([this] {
    setEditMode();
    confirmRemove();
  });
  refresh();
}

QSize HashtagItem::sizeHint() const { return {QWidget::sizeHint().width(), kHeight}; }

// Without a value it toggles, which is what the menu button and both edit icons use; the list
// passes false to close a row.
void HashtagItem::setEditMode(std::optional<bool> on) {
  const bool next = on.value_or(!editMode_);
  // Closing a row that is closed already must not start the animation again.
  if (next == editMode_) return;
  editMode_ = next;
  edit_->setShown(next);
  remove_->setShown(next);
  slide_->stop();
  // Starts from where the gaps are now, so a change of mind half way does not jump: a first gap of
  // 4 out of 10 starts at 0.4.
  slide_->setStartValue(gaps_[0]->width() / double(kEditGaps[0]));
  slide_->setEndValue(next ? 1.0 : 0.0);
  slide_->start();
  menu_->setIcon(next ? QStringLiteral("close") : QStringLiteral("dots-vertical"));
  // Reported on entering only. The list answers by closing another row, and that close reports
  // nothing back, so the two cannot call each other in a circle.
  if (next && actions_.enteredEditMode) actions_.enteredEditMode(this);
}

void HashtagItem::countIfNeeded() {
  // Several shows may each have queued a count before the first one ran; the later calls end here.
  if (!countNeeded_ || counting_) return;
  counting_ = true;
  refresh();
  // Live files only: what lies in the recycle bin is not counted.
  const std::vector<localdb::FilterModel> filters = {
      localdb::FilterModel("hashtag_ref", localdb::FilterValueModel(hashtag_.serverId.value_or(std::string())))};
  count_ = repository_.fileRepository().getFileCount(filters);
  // The bloc stores this count without emitting a state, so the report does not get the list
  // rebuilt and this row replaced while it is still at work.
  if (actions_.counted) actions_.counted(count_);
  counting_ = false;
  countNeeded_ = false;
  refresh();
}

void HashtagItem::refresh() {
  badge_->setCount(count_);
  badge_->setVisible(count_ >= 1 && !counting_);
  // The gap stays while the count runs, though the badge is hidden. From 0 to 3 files the gap is
  // there first and the badge follows; if the result is 0, both go.
  badgeGap_->setVisible(count_ > 0 || counting_);
  setTextColor(title_, FColors::primaryTextColor);
  menu_->setIconColor(FColors::secondaryTextColor);
  update();
}

void HashtagItem::confirmRemove() {
  ConfirmBottomSheet sheet;
  sheet.message = HashtagView::deleteMessage();
  sheet.animation = Utility::assetsRoot() + QStringLiteral("/lottie/anim_delete_hashtag.json");
  // Copied out, so that the sheet's callback does not depend on this row: a state arriving while
  // the sheet is open replaces the rows.
  auto remove = actions_.remove;
  sheet.onConfirm = [remove] {
    if (remove) remove();
  };
  sheet.show(this);
}

void HashtagItem::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(FColors::cardBg);
  p.drawRoundedRect(QRectF(rect()), 10, 10);
}

void HashtagItem::mouseReleaseEvent(QMouseEvent* event) {
  // A press that is dragged off the row and released outside does not open it.
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  if (actions_.open) actions_.open();
}

void HashtagItem::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Counted once drawn, so that the list shows at once.
  if (countNeeded_ && !counting_) QTimer::singleShot(0, this, [this] { countIfNeeded(); });
}

// ---- HashtagList ----

HashtagList::HashtagList(repository::ApplicationRepository& repository, HashtagBloc& bloc, QWidget* parent)
    : QWidget(parent), repository_(repository), bloc_(bloc) {
  setObjectName(QStringLiteral("hashtagList"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea;
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->viewport()->setAutoFillBackground(false);
  layout->addWidget(scroll_);
}

// Builds a new column of rows for the state, which also means that a row in edit mode comes back
// closed.
void HashtagList::render(const HashtagState& state) {
  // Taken before the column is exchanged, and set again at the end, so that a rename or a live
  // change does not send the user back to the top.
  const int at = scroll_->verticalScrollBar()->value();
  column_ = new QWidget;
  column_->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(column_);
  // Room at the bottom for the add button.
  column->setContentsMargins(0, 0, 0, 2 * kAddRadius + 2 * kAddBottom);
  column->setSpacing(8);
  // The row noted here belongs to the column that is about to go.
  editing_.clear();
  for (int i = 0; i < int(state.showHashtags.size()); ++i) {
    const localdb::Hashtag& hashtag = state.showHashtags[std::size_t(i)];
    HashtagItem::Actions actions;
    actions.enteredEditMode = [this](HashtagItem* item) { enteredEditMode(item); };
    // The three events name the hashtag in different ways: the count by its local id, the rename
    // by its place among those shown, the removal by its server id. The place is good because the
    // rows are built from the very list it counts in.
    const std::int64_t localId = hashtag.id;
    actions.counted = [this, localId](std::int64_t count) { bloc_.add(HashtagCountChangedEvent{count, localId}); };
    actions.rename = [this, i] { bloc_.add(HashtagEditEvent{i}); };
    const std::string serverId = hashtag.serverId.value_or(std::string());
    // Holds the bloc weakly and not this list, because the confirm sheet keeps a copy of the
    // action and may call it after the page has closed.
    actions.remove = [bloc = QPointer<HashtagBloc>(&bloc_), serverId] {
      if (bloc) bloc->add(HashtagRemoveEvent{serverId});
    };
    // The hashtag is captured as a copy; the reference points into a state that will be replaced.
    actions.open = [this, hashtag] { openFiles(hashtag); };
    column->addWidget(new HashtagItem(repository_, hashtag, i, std::move(actions)));
  }
  // Takes up the free height, so that a few rows stay at the top and are not spread out.
  column->addStretch(1);
  scroll_->setWidget(column_);  // the former items go with their column
  column_->setAutoFillBackground(false);  // setWidget turned it on: the page shows through
  scroll_->verticalScrollBar()->setValue(at);
}

QList<HashtagItem*> HashtagList::items() const {
  // There is no column before the first render.
  return column_ ? column_->findChildren<HashtagItem*>(QString(), Qt::FindDirectChildrenOnly) : QList<HashtagItem*>();
}

HashtagItem* HashtagList::itemAt(int index) const {
  for (HashtagItem* item : items())
    if (item->index() == index) return item;
  return nullptr;
}

void HashtagList::enteredEditMode(HashtagItem* item) {
  // Keeps at most one row open. The row noted may have closed itself since; closing it again does
  // nothing.
  if (editing_ && editing_ != item) editing_->setEditMode(false);
  editing_ = item;
}

void HashtagList::openFiles(const localdb::Hashtag& hashtag) {
  // The target page takes its filter as JSON text in the route's query.
  Utility::pushPage(this, QStringLiteral("file_list"),
                    {{QStringLiteral("query"), FileListOpenModel::fromHashtag(hashtag).toJsonText()}});
}

// ---- HashtagView ----

const QString& HashtagView::title() {
  static const QString text = QStringLiteral("برچسب ها");
  return text;
}

const QString& HashtagView::dialogTitle() {
  static const QString text = QStringLiteral("برچسب جدید");
  return text;
}

const QString& HashtagView::deleteMessage() {
  static const QString text = QStringLiteral("بعد از حذف برچسب ،قادر به برگرداندن آن نخواهید بود!");
  return text;
}

HashtagView::HashtagView(repository::ApplicationRepository& repository, HashtagBloc& bloc, QWidget* parent)
    : QWidget(parent), bloc_(bloc) {
  setObjectName(QStringLiteral("hashtagView"));
  content_ = new QWidget(this);
  search_ = new FSearchBar(QStringLiteral("جستجو"), content_);
  search_->setObjectName(QString::fromLatin1(kSearchName));
  search_->setFillColor(FColors::cardBg);
  search_->setChangeAction([this](const QString& text) {
    // Written here as well as in the bloc: the controller is shared between copies of the state,
    // so the text is up to date even before the search event is handled.
    if (const auto& controller = bloc_.state().searchController) controller->text = text;
    bloc_.add(HashtagSearchEvent{text});
  });
  list_ = new HashtagList(repository, bloc, content_);
  // A child of the view and not of the content, so that it can lie over the list and be centred on
  // the full width.
  add_ = new CircleIcon(QStringLiteral("plus"), kAddRadius, this);
  add_->setObjectName(QString::fromLatin1(kAddName));
  add_->setColor(materialColor(MaterialSwatch::blue, 900));
  add_->setIconColor(Qt::white);
  add_->setIconSize(26);
  add_->setFixedSize(2 * kAddRadius, 2 * kAddRadius);
  add_->setTapAction([this] { openDialog(std::nullopt); });
  bloc_.subscribe(this, [this](const HashtagState& state) { render(state); });
  // Draws the state the bloc already has; the subscription is there for those that follow.
  render(bloc_.state());
}

// Null when no dialog was opened or the last one has been deleted.
ModalRoute* HashtagView::dialog() const { return qobject_cast<ModalRoute*>(dialog_.data()); }

// Splits the width beyond kContentWidth between both sides: 200 too many give a margin of 100. An
// odd pixel goes to the content, so 5 too many give margins of 2 and content one pixel wider.
int HashtagView::sideMargin(int width) { return width > kContentWidth ? (width - kContentWidth) / 2 : 0; }

void HashtagView::render(const HashtagState& state) {
  if (state.status == HashtagStatus::edit) {
    // Not drawn: the rename dialog instead, once.
    if (!dialog() || dialog()->isClosing()) {
      if (const localdb::Hashtag* selected = state.selected()) openDialog(*selected);
      else bloc_.add(HashtagEditClosedEvent{});
    }
    return;
  }
  // The controller's text goes into the bar once. After that the bar is the source, and setting it
  // at each state would interfere with typing.
  if (!searchBound_ && state.searchController) {
    searchBound_ = true;
    search_->setText(state.searchController->text);
  }
  search_->setFillColor(FColors::cardBg);
  list_->render(state);
}

// Serves both cases: without a hashtag the name typed makes a new one, with one it renames that
// one.
void HashtagView::openDialog(std::optional<localdb::Hashtag> renamed) {
  std::optional<std::string> id;
  // Even without a server id this gives an id, so a rename is not taken for a new hashtag.
  if (renamed) id = renamed->serverId.value_or(std::string());
  QPointer<HashtagBloc> bloc = &bloc_;
  InputDialog input(QStringLiteral("نام برچسب"), nullptr, dialogTitle());
  // The dialog stays with what was typed until the name is taken.
  input.onChecked = [bloc, id](const QString& text, InputDialog::Reply reply) {
    // The reply travels with the event, and the bloc calls it with a reason or with nothing once
    // the name is accepted.
    if (bloc) bloc->add(HashtagSaveEvent{text, id, std::move(reply)});
  };
  input.titleLeading = QStringLiteral("pound");
  input.initialValue = renamed ? QString::fromStdString(renamed->title.value_or(std::string())) : QString();
  ModalRoute* route = input.show(this);
  dialog_ = route;
  // A new hashtag is not opened through the edit status, so there is none to end. After a
  // successful rename the status has usually changed already, and the bloc ignores the event then.
  if (route && renamed) {
    // Closed, submitted or not: the rename request ends, so later states do not ask again.
    connect(route, &ModalRoute::closed, this, [bloc] {
      if (bloc) bloc->add(HashtagEditClosedEvent{});
    });
  }
}

void HashtagView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

// Children are placed by hand because the button overlaps the list. It runs on a resize, which Qt
// also sends before a widget is first shown.
void HashtagView::relayout() {
  const int margin = sideMargin(width());
  content_->setGeometry(margin, 0, width() - 2 * margin, height());
  // 10 free on each side; below a width of 20 this is negative, hence the limits at 0.
  const int inner = content_->width() - 20;
  search_->setGeometry(10, kSearchTop, std::max(0, inner), std::max(search_->sizeHint().height(), 50));
  list_->setGeometry(10, kListTop, std::max(0, inner), std::max(0, height() - kListTop));
  add_->move((width() - add_->width()) / 2, height() - kAddBottom - add_->height());
  // Without it the content could cover the button.
  add_->raise();
}

// ---- HashtagPage ----

HashtagPage::HashtagPage(repository::ApplicationRepository& repository, QWidget* parent)
    : QWidget(parent), bloc_(makeBloc<HashtagBloc>(repository)) {
  setObjectName(QStringLiteral("page_hashtag"));
  setLayoutDirection(Qt::RightToLeft);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  view_ = new HashtagView(repository, *bloc_);
  ScaffoldBody::Options body;
  body.title = HashtagView::title();
  body.pageIcon = QStringLiteral("pound-box-outline");
  FScaffold::Options options;
  options.backgroundColor = FColors::secondaryBackground;
  layout->addWidget(new FScaffold(new ScaffoldBody(body, view_), options));
  // Added once the view is subscribed, so that the loaded list reaches it.
  bloc_->add(HashtagInitialEvent{});
}

HashtagPage::~HashtagPage() = default;

}  // namespace app
