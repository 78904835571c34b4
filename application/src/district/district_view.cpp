/*
 * Draws the districts as a searchable list with an add button and turns what the user does into
 * bloc events. The view subscribes to the bloc and passes each state to the list, which throws its
 * rows away and builds new ones. Rows do not know the bloc: they call the actions the list gave
 * them, and the list adds the events. A state with the edit status is not drawn but opens the
 * rename dialog, and closing that dialog ends the status. The page owns the bloc and sends the
 * first event once the view is in place.
 */
#include "app/district/district_view.h"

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
constexpr int kDistrictGap = 10;
// The action gaps when shown whole: before the pencil, the merge sign and the delete sign, and
// after the delete sign.
constexpr int kActionGaps[4] = {10, 10, 10, 20};
constexpr int kSearchTop = 10;
// Leaves room for the search bar, which starts at 10 and is at least 50 high: it ends at 60 or
// lower, with up to 20 left before the list.
constexpr int kListTop = 80;
// The button is 56 across. The list keeps 2 * 28 + 2 * 15 = 86 free below its last row, so that
// the row can be scrolled clear of it.
constexpr int kAddRadius = 28;
constexpr int kAddBottom = 15;

void setTextColor(QLabel* label, const QColor& color) { setLiveColor(label, QPalette::WindowText, color); }

QString shownTitle(const localdb::District& district) {
  return QString::fromStdString(district.title.value_or(std::string()));
}

}  // namespace

// ---- DistrictItem ----

DistrictItem::DistrictItem(repository::ApplicationRepository& repository, localdb::District district, int index,
                           Actions actions, QWidget* parent)
    : QWidget(parent),
      repository_(repository),
      district_(std::move(district)),
      index_(index),
      actions_(std::move(actions)) {
  setObjectName(QString::fromLatin1(kName));
  const QString title = shownTitle(district_);
  setAccessibleName(title);
  setFixedHeight(kHeight);
  setCursor(Qt::PointingHandCursor);
  count_ = district_.fileCount;
  // A stored count of 0 is treated as not yet known, so such a row counts its files when first
  // shown; any other number is taken as it is.
  countNeeded_ = count_ == 0;

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 5, 0);
  row->setSpacing(0);
  row->addSpacing(5);
  row->addWidget(new RowIcon(QStringLiteral("map-marker"), kIconSize, [] { return FColors::secondaryIconColor; }));
  row->addSpacing(5);
  title_ = new QLabel(title);
  title_->setObjectName(QString::fromLatin1(kTitleName));
  title_->setFont(appFont(16));
  // Lets presses on the title fall through to the row, whose release handler opens the files.
  title_->setAttribute(Qt::WA_TransparentForMouseEvents);
  title_->setTextFormat(Qt::PlainText);
  row->addWidget(title_, 1);

  badge_ = new CountPill;
  badge_->setObjectName(QString::fromLatin1(kBadgeName));
  row->addWidget(badge_);
  badgeGap_ = new QWidget;
  badgeGap_->setFixedWidth(kDistrictGap);
  row->addWidget(badgeGap_);

  // Widgets rather than layout spacings, because their width is animated when the actions slide in
  // and out.
  for (QWidget*& gap : gaps_) gap = new QWidget;
  edit_ = new FAnimatedIcon(QStringLiteral("pencil"), materialColor(MaterialSwatch::green, 500), false);
  edit_->setObjectName(QString::fromLatin1(kEditName));
  merge_ = new FAnimatedIcon(QStringLiteral("source-merge"), materialColor(MaterialSwatch::purple, 500), false);
  merge_->setObjectName(QString::fromLatin1(kMergeName));
  remove_ = new FAnimatedIcon(QStringLiteral("delete-forever"), materialColor(MaterialSwatch::red, 500), false);
  remove_->setObjectName(QString::fromLatin1(kRemoveName));
  row->addWidget(gaps_[0]);
  row->addWidget(edit_);
  row->addWidget(gaps_[1]);
  row->addWidget(merge_);
  row->addWidget(gaps_[2]);
  row->addWidget(remove_);
  row->addWidget(gaps_[3]);
  // A row starts closed: the gaps have no width until setOpen runs the animation.
  for (QWidget* gap : gaps_) gap->setFixedWidth(0);

  toggle_ = new CircleIcon(QStringLiteral("dots-vertical"), 20);
  toggle_->setObjectName(QString::fromLatin1(kToggleName));
  toggle_->setIconSize(kIconSize);
  toggle_->setColor(Qt::transparent);
  toggle_->setElevation(0);
  toggle_->setFixedSize(40, 40);
  row->addWidget(toggle_);

  slide_ = new QVariantAnimation(this);
  slide_->setDuration(FAnimatedIcon::kAnimationMs);
  // One value from 0 to 1 drives the four gaps together. At 0.5 they are 5, 5, 5 and 10 wide, at 1
  // they have the full 10, 10, 10 and 20.
  connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    const double t = v.toDouble();
    for (int i = 0; i < 4; ++i) gaps_[i]->setFixedWidth(int(std::lround(kActionGaps[i] * t)));
  });

  // Called without an argument, setOpen flips the row; the three action buttons pass false, so the
  // row folds up before their dialog appears.
  toggle_->setTapAction([this] { setOpen(); });
  edit_->setTapAction([this] {
    setOpen(false);
    if (actions_.rename) actions_.rename();
  });
  merge_->setTapAction([this] {
    setOpen(false);
    confirmMerge();
  });
  remove_->setTapAction([this] {
    setOpen(false);
    confirmRemove();
  });
  refresh();
}

QSize DistrictItem::sizeHint() const { return {QWidget::sizeHint().width(), kHeight}; }

// Without a value the row changes to the opposite state. Asking for the state it already has does
// nothing, so callers need not check first.
void DistrictItem::setOpen(std::optional<bool> on) {
  const bool next = on.value_or(!open_);
  if (next == open_) return;
  open_ = next;
  edit_->setShown(next);
  merge_->setShown(next);
  remove_->setShown(next);
  slide_->stop();
  // Starts from the width the gaps have now, so a tap in mid-slide turns round without a jump: a
  // first gap of 4 gives 0.4 as the starting point.
  slide_->setStartValue(gaps_[0]->width() / double(kActionGaps[0]));
  slide_->setEndValue(next ? 1.0 : 0.0);
  slide_->start();
  toggle_->setIcon(next ? QStringLiteral("close") : QStringLiteral("dots-vertical"));
  // Reported only on opening. The list answers by closing another row, and since closing reports
  // nothing, the calls cannot go round in circles.
  if (next && actions_.opened) actions_.opened(this);
}

void DistrictItem::countIfNeeded() {
  // Several shows can queue more than one call; the first one does the counting and the rest
  // return here.
  if (!countNeeded_ || counting_) return;
  counting_ = true;
  refresh();
  // Live files only: what lies in the recycle bin is not counted.
  const std::vector<localdb::FilterModel> filters = {
      localdb::FilterModel("district_ref", localdb::FilterValueModel(district_.serverId.value_or(std::string())))};
  count_ = repository_.fileRepository().getFileCount(filters);
  // The bloc stores this number without emitting a state. An emission would rebuild the list and
  // delete this row for each count.
  if (actions_.counted) actions_.counted(count_);
  counting_ = false;
  // Cleared even when the result is 0, so this row does not count again. A row built later for a
  // district with 0 files does.
  countNeeded_ = false;
  refresh();
}

void DistrictItem::refresh() {
  badge_->setCount(count_);
  // The badge is hidden for 0 and during a count, while its gap stays in place during a count.
  badge_->setVisible(count_ >= 1 && !counting_);
  badgeGap_->setVisible(count_ > 0 || counting_);
  setTextColor(title_, FColors::primaryTextColor);
  toggle_->setIconColor(FColors::secondaryTextColor);
  update();
}

void DistrictItem::confirmRemove() {
  ConfirmBottomSheet sheet;
  sheet.message = DistrictView::deleteMessage();
  sheet.animation = Utility::assetsRoot() + QStringLiteral("/lottie/anim_delete_district.json");
  // The action is copied into the sheet's handler because a new state may delete this row while
  // the sheet is still open.
  auto remove = actions_.remove;
  sheet.onConfirm = [remove] {
    if (remove) remove();
  };
  sheet.show(this);
}

void DistrictItem::confirmMerge() {
  ConfirmBottomSheet sheet;
  sheet.message = DistrictView::mergeMessage();
  // Copied for the same reason as in confirmRemove: confirming must not reach back into a row that
  // may be gone.
  auto merge = actions_.merge;
  sheet.onConfirm = [merge] {
    if (merge) merge();
  };
  sheet.show(this);
}

void DistrictItem::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(FColors::cardBg);
  p.drawRoundedRect(QRectF(rect()), 10, 10);
}

void DistrictItem::mouseReleaseEvent(QMouseEvent* event) {
  // The widget that took the press also gets the release, wherever the pointer is. Testing the
  // position lets the user cancel by sliding off the row.
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  if (actions_.open) actions_.open();
}

// The zero timer is bound to this row, so a row deleted before its turn is never counted.
void DistrictItem::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Counted once drawn, so that the list shows at once.
  if (countNeeded_ && !counting_) QTimer::singleShot(0, this, [this] { countIfNeeded(); });
}

// ---- DistrictList ----

DistrictList::DistrictList(repository::ApplicationRepository& repository, DistrictBloc& bloc, QWidget* parent)
    : QWidget(parent), repository_(repository), bloc_(bloc) {
  setObjectName(QStringLiteral("districtList"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea;
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->viewport()->setAutoFillBackground(false);
  layout->addWidget(scroll_);
}

// Replaces the whole column for each state. Only the scroll position is carried over, so an open
// row comes back closed.
void DistrictList::render(const DistrictState& state) {
  // Read before the column is swapped, since the new one would otherwise start wherever the scroll
  // area puts it.
  const int at = scroll_->verticalScrollBar()->value();
  column_ = new QWidget;
  auto* column = new QVBoxLayout(column_);
  // Room at the bottom for the add button.
  column->setContentsMargins(0, 0, 0, 2 * kAddRadius + 2 * kAddBottom);
  column->setSpacing(8);
  // The row it points to is about to be deleted with the old column.
  open_.clear();
  for (int i = 0; i < int(state.showDistricts.size()); ++i) {
    const localdb::District& district = state.showDistricts[std::size_t(i)];
    DistrictItem::Actions actions;
    actions.opened = [this](DistrictItem* item) { opened(item); };
    // Counts are reported by the local id, while removing and merging name a district by its
    // server id.
    const std::int64_t localId = district.id;
    actions.counted = [this, localId](std::int64_t count) { bloc_.add(DistrictCountChangedEvent{count, localId}); };
    // The place within the shown list, which the bloc stores as the selected index.
    actions.rename = [this, i] { bloc_.add(DistrictEditEvent{i}); };
    const std::string serverId = district.serverId.value_or(std::string());
    // This action is copied into a confirmation sheet and may run after the list is gone, so it
    // holds a guarded bloc pointer instead of this.
    actions.remove = [bloc = QPointer<DistrictBloc>(&bloc_), serverId] {
      if (bloc) bloc->add(DistrictRemoveEvent{serverId});
    };
    QPointer<DistrictList> self = this;
    // The district is captured by value, as the state it came from may have been replaced by the
    // time the merge is confirmed.
    actions.merge = [self, district] {
      if (self) self->chooseTarget(district);
    };
    actions.open = [this, district] { openFiles(district); };
    column->addWidget(new DistrictItem(repository_, district, i, std::move(actions)));
  }
  column->addStretch(1);
  scroll_->setWidget(column_);  // the former items go with their column
  column_->setAutoFillBackground(false);  // setWidget turned it on: the page shows through
  // The scroll bar limits the value to its range, so a position beyond the end of a shorter list
  // is cut back.
  scroll_->verticalScrollBar()->setValue(at);
}

// Empty before the first render, when there is no column yet. Only direct children are searched,
// which is where render puts the rows.
QList<DistrictItem*> DistrictList::items() const {
  return column_ ? column_->findChildren<DistrictItem*>(QString(), Qt::FindDirectChildrenOnly)
                 : QList<DistrictItem*>();
}

// Looks for the index the row was built with and gives null when no row has it, for instance after
// a search shortened the list.
DistrictItem* DistrictList::itemAt(int index) const {
  for (DistrictItem* item : items())
    if (item->index() == index) return item;
  return nullptr;
}

QList<localdb::District> DistrictList::mergeTargets(const DistrictState& state, const localdb::District& source) {
  QList<localdb::District> out;
  // Taken from the full list, so a search in progress does not narrow the choice of targets.
  for (const localdb::District& district : state.districts)
    if (!(district == source)) out.push_back(district);
  return out;
}

void DistrictList::opened(DistrictItem* item) {
  // Keeps at most one row open. The remembered row may have closed itself since; then
  // setOpen(false) changes nothing.
  if (open_ && open_ != item) open_->setOpen(false);
  open_ = item;
}

void DistrictList::chooseTarget(const localdb::District& source) {
  // The row's own district is left out: a district cannot take over its own files.
  const QList<localdb::District> targets = mergeTargets(bloc_.state(), source);
  MenuDialog menu;
  menu.title = DistrictView::mergeTitle();
  menu.icon = QStringLiteral("map");
  for (const localdb::District& target : targets) menu.items.push_back(MenuModel(shownTitle(target)));
  const std::string sourceId = source.serverId.value_or(std::string());
  // The targets are captured as they were listed in the menu, so the position still names the
  // right district if the list changes while the menu is open.
  menu.onSelected = [bloc = QPointer<DistrictBloc>(&bloc_), targets, sourceId](int position) {
    if (!bloc || position < 0 || position >= targets.size()) return;
    bloc->add(DistrictMergeEvent{sourceId, targets[position].serverId.value_or(std::string())});
  };
  menu.show(this);
}

void DistrictList::openFiles(const localdb::District& district) {
  // The district travels as JSON text in the page's query, which makes the file list open filtered
  // to it.
  Utility::pushPage(this, QStringLiteral("file_list"),
                    {{QStringLiteral("query"), FileListOpenModel::fromDistrict(district).toJsonText()}});
}

// ---- DistrictView ----

const QString& DistrictView::title() {
  static const QString text = QStringLiteral("محلات");
  return text;
}

const QString& DistrictView::dialogTitle() {
  static const QString text = QStringLiteral("محله جدید");
  return text;
}

const QString& DistrictView::deleteMessage() {
  static const QString text = QStringLiteral("بعد از حذف محله ،قادر به برگرداندن آن نخواهید بود!");
  return text;
}

const QString& DistrictView::mergeMessage() {
  static const QString text =
      QStringLiteral("در صورت ادامه فایل های این محله به محله جدید منتقل شده و این محله حذف خواهد شد.");
  return text;
}

const QString& DistrictView::mergeTitle() {
  static const QString text = QStringLiteral("محله مورد نظر را انتخاب نمایید");
  return text;
}

// Builds the search bar, the list and the add button, then follows the bloc. The children are
// placed by relayout, not by a layout, because the button lies over the list.
DistrictView::DistrictView(repository::ApplicationRepository& repository, DistrictBloc& bloc, QWidget* parent)
    : QWidget(parent), bloc_(bloc) {
  setObjectName(QStringLiteral("districtView"));
  content_ = new QWidget(this);
  search_ = new FSearchBar(QStringLiteral("جستجو"), content_);
  search_->setObjectName(QString::fromLatin1(kSearchName));
  search_->setFillColor(FColors::cardBg);
  search_->setChangeAction([this](const QString& text) {
    // Written at once, ahead of the event, so the shared text is already current for a handler
    // that runs before the search does. There is no controller until the first event has been
    // handled.
    if (const auto& controller = bloc_.state().searchController) controller->text = text;
    bloc_.add(DistrictSearchEvent{text});
  });
  list_ = new DistrictList(repository, bloc, content_);
  // A child of the view, not of the content, so it is centred on the full width and can be raised
  // above the list.
  add_ = new CircleIcon(QStringLiteral("plus"), kAddRadius, this);
  add_->setObjectName(QString::fromLatin1(kAddName));
  add_->setColor(materialColor(MaterialSwatch::blue, 900));
  add_->setIconColor(Qt::white);
  add_->setIconSize(26);
  add_->setFixedSize(2 * kAddRadius, 2 * kAddRadius);
  add_->setTapAction([this] { openDialog(std::nullopt); });
  bloc_.subscribe(this, [this](const DistrictState& state) { render(state); });
  // Draws the state the bloc already has instead of waiting for the next emission.
  render(bloc_.state());
}

// Null when no dialog was opened or the last one has been destroyed, so callers must test the
// result.
ModalRoute* DistrictView::dialog() const { return qobject_cast<ModalRoute*>(dialog_.data()); }

// Centres the content on wide windows: 100 more than kContentWidth gives a margin of 50 on each
// side, and at that width or below there is none.
int DistrictView::sideMargin(int width) { return width > kContentWidth ? (width - kContentWidth) / 2 : 0; }

void DistrictView::render(const DistrictState& state) {
  if (state.status == DistrictStatus::edit) {
    // Not drawn: the rename dialog instead, once.
    if (!dialog() || dialog()->isClosing()) {
      // An index that no longer names a district opens no dialog, so the edit status is ended from
      // here; otherwise nothing would end it and the list would stay undrawn.
      if (const localdb::District* selected = state.selected()) openDialog(*selected);
      else bloc_.add(DistrictEditClosedEvent{});
    }
    // The rows stay as they were last drawn while the dialog is open, also when further states
    // arrive with the edit status.
    return;
  }
  // The box takes its text from the state once, at the first state with a controller. After that
  // the text flows the other way, from typing to the controller.
  if (!searchBound_ && state.searchController) {
    searchBound_ = true;
    search_->setText(state.searchController->text);
  }
  search_->setFillColor(FColors::cardBg);
  list_->render(state);
}

// Serves both uses: without a district the save event carries no id and creates one, with a
// district it carries that server id and renames it.
void DistrictView::openDialog(std::optional<localdb::District> renamed) {
  std::optional<std::string> id;
  if (renamed) id = renamed->serverId.value_or(std::string());
  // The dialog's handlers can run after the page's bloc is gone, hence the guarded pointer tested
  // in each of them.
  QPointer<DistrictBloc> bloc = &bloc_;
  InputDialog input(
      QStringLiteral("نام محله"),
      [bloc, id](const QString& text) {
        if (bloc) bloc->add(DistrictSaveEvent{text, id});
      },
      dialogTitle());
  input.titleLeading = QStringLiteral("map-marker-plus");
  input.initialValue = renamed ? shownTitle(*renamed) : QString();
  ModalRoute* route = input.show(this);
  // Remembered so that render can tell whether a dialog is already open and does not open a second
  // one for the same request.
  dialog_ = route;
  // Only a rename put the bloc into the edit status, so a dialog for a new district has nothing to
  // end when it closes.
  if (route && renamed) {
    // Closed, submitted or not: the rename request ends, so later states do not ask again.
    connect(route, &ModalRoute::closed, this, [bloc] {
      if (bloc) bloc->add(DistrictEditClosedEvent{});
    });
  }
}

void DistrictView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

void DistrictView::relayout() {
  const int margin = sideMargin(width());
  content_->setGeometry(margin, 0, width() - 2 * margin, height());
  // Leaves 10 on each side. In a very narrow window this becomes negative, which is why the sizes
  // below are held at 0 or more.
  const int inner = content_->width() - 20;
  search_->setGeometry(10, kSearchTop, std::max(0, inner), std::max(search_->sizeHint().height(), 50));
  list_->setGeometry(10, kListTop, std::max(0, inner), std::max(0, height() - kListTop));
  // Measured from the view itself: the top edge lies 15 + 56 = 71 above the bottom.
  add_->move((width() - add_->width()) / 2, height() - kAddBottom - add_->height());
  // Raised each time so that the content, which fills the view's height, does not cover the
  // button.
  add_->raise();
}

// ---- DistrictPage ----

DistrictPage::DistrictPage(repository::ApplicationRepository& repository, QWidget* parent)
    : QWidget(parent), bloc_(makeBloc<DistrictBloc>(repository)) {
  setObjectName(QStringLiteral("page_district"));
  setLayoutDirection(Qt::RightToLeft);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The view is built on the bloc's starting state, which has no districts or search controller
  // yet.
  view_ = new DistrictView(repository, *bloc_);
  ScaffoldBody::Options body;
  body.title = DistrictView::title();
  body.pageIcon = QStringLiteral("map");
  FScaffold::Options options;
  options.backgroundColor = FColors::secondaryBackground;
  layout->addWidget(new FScaffold(new ScaffoldBody(body, view_), options));
  // Added last, when the view has subscribed, so that the loaded list is drawn as soon as it is
  // emitted.
  bloc_->add(DistrictInitialEvent{});
}

DistrictPage::~DistrictPage() = default;

}  // namespace app
