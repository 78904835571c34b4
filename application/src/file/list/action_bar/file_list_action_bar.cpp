/*
 * Draws the tool strip of the file list as four layers stacked in one place: label colours, tool
 * icons, quick search and the batch selection bar. setState is the single way in: it refreshes the
 * tools, the label marks, the search text and the selection bar, then works out which layer
 * belongs in view and slides it to the top while the others drop out of sight. Taps do not change
 * the strip directly; they send events to the bloc, at once or after a menu or dialog, and the
 * strip follows with the next state. The search controller is shared with the state, so typed text
 * reaches it without an event.
 */
#include "app/file/list/action_bar/file_list_action_bar.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTimer>

#include <nlohmann/json.hpp>

#include "app/common/dialog/common_dialogs.h"
#include "app/common/util/search_history.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/widget/badged_view.h"
#include "app/common/widget/color_circle.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_input_view.h"
#include "app/file/filter/model/filter_open_model.h"
#include "app/file/list/action_bar/file_list_selection_bar.h"
#include "app/file/list/dialog/file_sort_dialog.h"
#include "app/file/list/state/file_list_bloc.h"
#include "local_database/entities/user.h"
#include "repository/account_repository.h"
#include "repository/application_repository.h"

namespace app {

namespace {

constexpr int kToolRadius = 22;
constexpr int kBinRadius = 18;
const QColor kRed = QColor(0xF4, 0x43, 0x36);

// Also sets the glyph size to 24, so a caller that wants another size has to set it after this
// call.
void styleTool(CircleIcon* icon, bool red) {
  icon->setColor(FColors::cardBg);
  icon->setElevation(0);
  icon->setIconSize(24);
  icon->setIconColor(red ? kRed : FColors::primaryIconColor);
}

// A row whose children are spread evenly: equal space before, between and after them.
QHBoxLayout* spreadRow(QWidget* parent) {
  auto* row = new QHBoxLayout(parent);
  row->setContentsMargins(8, 0, 8, 0);
  // No spacing of its own: the callers put equal stretches before, between and after the children.
  row->setSpacing(0);
  return row;
}

}  // namespace

FileListActionBar::FileListActionBar(FileListBloc& bloc, repository::ApplicationRepository& repository,
                                     int durationMs, QWidget* parent)
    : QWidget(parent), bloc_(&bloc), repository_(repository), duration_(durationMs) {
  setObjectName(QStringLiteral("fileListTools"));
  setLayoutDirection(Qt::RightToLeft);
  setFixedHeight(kHeight);

  layers_[int(Layer::label)] = makeLabelLayer();
  auto* icons = new QWidget(this);
  icons->setObjectName(QStringLiteral("fileListToolsIcons"));
  toolRow_ = icons;
  toolLayout_ = spreadRow(icons);
  layers_[int(Layer::icons)] = icons;
  layers_[int(Layer::search)] = makeSearchLayer();
  selectionBar_ = new FileListSelectionBar(bloc, repository, this);
  layers_[int(Layer::multiSelect)] = selectionBar_;

  // The slides animate the position of each layer, so all four layers must exist by now. Each
  // starts at the hidden offset, and the first setState puts the right one in view.
  for (int i = 0; i < 4; ++i) {
    slides_[i] = new QPropertyAnimation(layers_[i], "pos", this);
    slides_[i]->setEasingCurve(QEasingCurve::InOutExpo);
    layers_[i]->move(0, kHiddenDrop);
  }
  circlesGone_ = new QTimer(this);
  circlesGone_->setSingleShot(true);
  circlesGone_->setInterval(kCirclesGoneMs);
  connect(circlesGone_, &QTimer::timeout, this, [this] {
    // Checked again when the timer fires, since the label layer may be the wanted one once more
    // and its circles must then stay.
    if (shown_ != Layer::label) circles_->hide();
  });
}

std::optional<FileListActionBar::Layer> FileListActionBar::layerInView(const FileListState& state) {
  // Batch selection wins over the other modes, whatever their flags say.
  if (state.multiSelectMode) return Layer::multiSelect;
  if (state.isLabelMode && !state.isSearchMode) return Layer::label;
  if (state.isSearchMode && !state.isLabelMode) return Layer::search;
  if (!state.isSearchMode && !state.isLabelMode) return Layer::icons;
  // Search and label mode both set: no layer is in view, and place sends all four to the hidden
  // offset.
  return std::nullopt;
}

// Lists the tools in display order, the third value telling whether the tool's mode is on and its
// icon red. Four are unconditional; a user with agents gets a fifth for private files, and a
// manager-level user gets the bin.
std::vector<FileListActionBar::Tool> FileListActionBar::tools(const FileListState& state) {
  std::vector<Tool> out{{QStringLiteral("search"), QStringLiteral("magnify"), false},
                        {QStringLiteral("pin"), QStringLiteral("pin"), state.status == FileListStatus::pinMode},
                        {QStringLiteral("filter"), QStringLiteral("filter"), false},
                        {QStringLiteral("sort"), QStringLiteral("sort"), false}};
  if (state.userHasAgent)
    out.push_back({QStringLiteral("private"), QStringLiteral("file-lock"), state.status == FileListStatus::isPrivateMode});
  if (state.user && state.user->isManagerLevel())
    out.push_back({QStringLiteral("bin"), QStringLiteral("recycle"), state.status == FileListStatus::binMode});
  return out;
}

QStringList FileListActionBar::privateSelectorEntries(const std::vector<localdb::User>& agents) {
  QStringList out{QStringLiteral("همه فایلها"), QStringLiteral("مدیر")};
  // An agent without a name still gets a row, as selectorPrivateFile turns the row index back into
  // an agent by position.
  for (const localdb::User& agent : agents) out << QString::fromStdString(agent.fullName.value_or(std::string()));
  return out;
}

QString FileListActionBar::filterQuery(const FileListState& state) {
  FilterOpenModel model;
  for (const localdb::FilterModel& filter : state.filters) {
    // The binder's own conditions are fixed in the editor.
    model.filters.emplace_back(filter.key(), filter.value(), filter.title(), true, filter.enabled());
  }
  // Only a type above 0 is handed on; a missing, zero or negative one leaves the model's own
  // default in place.
  if (state.tradeType && *state.tradeType > 0) model.tradeType = state.tradeType;
  if (state.propertyType && *state.propertyType > 0) model.propertyType = state.propertyType;
  model.canChangeTrade = false;
  model.returnResults = false;
  return model.toJsonText();
}

// --- layers ---

QWidget* FileListActionBar::makeLabelLayer() {
  auto* layer = new QWidget(this);
  layer->setObjectName(QStringLiteral("fileListToolsLabels"));
  auto* holder = new QHBoxLayout(layer);
  holder->setContentsMargins(0, 0, 0, 0);
  // The circles sit in a widget of their own so that they can be hidden separately, while the
  // layer around them keeps its place and size for the slide.
  circles_ = new QWidget(layer);
  circles_->setObjectName(QStringLiteral("fileListLabelCircles"));
  holder->addWidget(circles_);
  auto* row = spreadRow(circles_);
  row->addStretch(1);
  // From the start of the row: 6 down to 1.
  for (int label = 6; label >= 1; --label) {
    auto* circle = new ColorCircle(circles_);
    circle->setObjectName(QStringLiteral("fileListLabel_%1").arg(label));
    circle->setDiameter(34);
    circle->setRingWidth(2);
    circle->setRingColor(QColor(Qt::white));
    circle->setCheckSize(22);
    circle->setColorBuilder([](int n) { return std::optional<QColor>(UtilityLookups::getLabelColor(n)); });
    circle->setLabel(label);
    circle->setTapAction([this, label] {
      if (bloc_) bloc_->add(FileListLabelChangedEvent{label});
    });
    // Labels count from 1 and slots from 0, so label 6 lies in slot 5. updateLabels and
    // labelCircle rely on the same shift.
    circle_[std::size_t(label - 1)] = circle;
    row->addWidget(circle);
    row->addStretch(1);
  }
  circles_->hide();
  return layer;
}

QWidget* FileListActionBar::makeSearchLayer() {
  auto* layer = new QWidget(this);
  layer->setObjectName(QStringLiteral("fileListToolsSearch"));
  auto* row = new QHBoxLayout(layer);
  row->setContentsMargins(10, 0, 10, 0);
  row->setSpacing(10);
  auto* close = new CircleIcon(QStringLiteral("close"), kToolRadius, layer);
  close->setObjectName(QLatin1String(cancelSearchName));
  styleTool(close, false);
  close->setTapAction([this] { cancelSearch(); });
  row->addWidget(close);

  searchField_ = new FInputView2(QStringLiteral("جستجوی سریع بر اساس نام،موبایل،آدرس،توضیحات , ..."));
  searchField_->setObjectName(QLatin1String(searchFieldName));
  searchField_->setKeyboard(KeyboardType::text);
  // Right-aligned on the screen, whatever the direction of the page.
  searchField_->setTextAlignment(Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter);
  searchField_->setCornerRadius(22);
  searchField_->setFontSize(16);
  searchField_->setFixedHeight(46);
  searchField_->setChangeAction([this](const QString& text) {
    // Typing only updates the shared controller; a search runs on submit or on a choice from the
    // history.
    if (searchController_) searchController_->text = text;
  });
  searchField_->setSubmitAction([this](const QString&) { search(); });
  auto* history = new CircleIcon(QStringLiteral("history"), 16);
  history->setObjectName(QLatin1String(historyName));
  history->setColor(Qt::transparent);
  history->setElevation(0);
  history->setIconSize(22);
  history->setIconColor(FColors::inputTextHint);
  history->setTapAction([this] { showHistory(); });
  searchField_->setTrailing(history);
  row->addWidget(searchField_, 1);
  return layer;
}

// True only once the layer has arrived: during its slide it is already the wanted one, but its y
// is not yet 0.
bool FileListActionBar::layerShown(Layer which) const { return shown_ == which && layer(which)->y() == 0; }

QWidget* FileListActionBar::tool(const QString& key) const {
  // Tools are found by object name, so the names given in updateTools must keep this prefix
  // followed by the key.
  return toolRow_->findChild<QWidget*>(QLatin1String(toolPrefix) + key);
}

ColorCircle* FileListActionBar::labelCircle(int label) const {
  return label >= 1 && label <= 6 ? circle_[std::size_t(label - 1)] : nullptr;
}

// Asks for the hidden flag and not for visibility, so the answer does not depend on whether the
// window itself is on screen.
bool FileListActionBar::circlesShown() const { return !circles_->isHidden(); }

void FileListActionBar::setState(const FileListState& state) {
  const bool first = !state_;
  state_ = state;
  updateTools(state);
  updateLabels(state);
  // The field is refilled only when the controller object changes; doing it for every state could
  // overwrite what the user is typing.
  if (state.searchController != searchController_) {
    // A new field controller comes with every switch of search or label mode.
    searchController_ = state.searchController;
    const QString text = searchController_ ? searchController_->text : QString();
    if (searchField_->text() != text) searchField_->setText(text);
  }
  selectionBar_->setState(state);
  const std::optional<Layer> wanted = layerInView(state);
  // The first state has to place the layers even if the wanted one equals the initial value.
  if (wanted != shown_ || first) {
    // Worked out before shown_ is overwritten, since it compares the old layer with the new.
    const bool labelLeaves = shown_ == Layer::label && wanted != Layer::label;
    shown_ = wanted;
    if (shown_ == Layer::label) {
      // Coming back to the labels before the delay has run out must cancel the pending hide.
      circlesGone_->stop();
      circles_->show();
    } else if (labelLeaves) {
      // The circles are hidden after a delay so that they stay visible while their layer slides
      // out.
      circlesGone_->start();
    }
    // The first placing jumps straight to its target; later changes slide.
    place(!first);
  }
  update();
}

void FileListActionBar::updateTools(const FileListState& state) {
  const std::vector<Tool> wanted = tools(state);
  // Compares keys only. If the same tools are wanted in the same order, the widgets stay and just
  // their colour and count are refreshed further down.
  bool same = wanted.size() == tools_.size();
  for (std::size_t i = 0; same && i < wanted.size(); ++i) same = wanted[i].key == tools_[i].key;
  if (!same) {
    // takeAt hands over the layout item, so both the item and its widget are deleted here. For a
    // stretch the widget is null, which delete accepts.
    while (QLayoutItem* item = toolLayout_->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    // The badge has just been deleted with the other tools, and the list may no longer hold a bin,
    // so the pointer must not survive.
    binBadge_ = nullptr;
    // One stretch before the first tool and one after each: four tools get five equal gaps.
    toolLayout_->addStretch(1);
    for (const Tool& t : wanted) {
      const QString key = t.key;
      std::function<void()> tap;
      if (key == QLatin1String("search")) tap = [this] { startSearch(); };
      else if (key == QLatin1String("pin")) tap = [this] { changePin(); };
      else if (key == QLatin1String("filter")) tap = [this] { selectFilters(); };
      else if (key == QLatin1String("sort")) tap = [this] { selectSort(); };
      else if (key == QLatin1String("private")) tap = [this] {
        // Decided at the tap from the current state: a manager chooses whose private files to see,
        // while anyone else switches their own on or off.
        if (bloc_ && bloc_->state().user && bloc_->state().user->isManager()) selectorPrivateFile();
        else changeIsPrivate();
      };
      else tap = [this] { changeBin(); };
      if (key == QLatin1String("bin")) {
        auto* icon = new CircleIcon(t.glyph, kBinRadius);
        styleTool(icon, t.red);
        icon->setIconSize(22);
        binBadge_ = new BadgedView(tap, state.recycleBinCount, icon, std::nullopt, std::nullopt, toolRow_);
        binBadge_->setObjectName(QLatin1String(toolPrefix) + key);
        // 2 * 22 + 16 makes it 60 wide, wider than the 36 of the icon itself, which leaves room
        // for the badge.
        binBadge_->setFixedSize(2 * kToolRadius + 16, kHeight);
        toolLayout_->addWidget(binBadge_);
      } else {
        auto* icon = new CircleIcon(t.glyph, kToolRadius, toolRow_);
        icon->setObjectName(QLatin1String(toolPrefix) + key);
        styleTool(icon, t.red);
        icon->setTapAction(tap);
        toolLayout_->addWidget(icon);
      }
      toolLayout_->addStretch(1);
    }
  }
  for (const Tool& t : wanted) {
    if (t.key == QLatin1String("bin")) {
      if (!binBadge_) continue;
      binBadge_->setCount(state.recycleBinCount);
      // styleTool has just set the size back to 24, so the smaller glyph of the bin is restored
      // each time.
      if (auto* icon = qobject_cast<CircleIcon*>(binBadge_->child())) styleTool(icon, t.red), icon->setIconSize(22);
    } else if (auto* icon = qobject_cast<CircleIcon*>(tool(t.key))) {
      styleTool(icon, t.red);
    }
  }
  tools_ = wanted;
}

void FileListActionBar::updateLabels(const FileListState& state) {
  // At most one circle is marked; a state whose label is none of 1 to 6 clears them all.
  for (int label = 1; label <= 6; ++label) circle_[std::size_t(label - 1)]->setSelected(state.label == label);
}

void FileListActionBar::place(bool animate) {
  for (int i = 0; i < 4; ++i) {
    QWidget* l = layers_[i];
    l->resize(width(), kHeight);
    const QPoint target(0, shown_ && int(*shown_) == i ? 0 : kHiddenDrop);
    QPropertyAnimation* slide = slides_[i];
    // Stopped before the position is read, so a slide interrupted halfway continues from where the
    // layer stands instead of jumping.
    slide->stop();
    // With a duration of 0, or a layer already at its target, there is nothing to animate and the
    // layer is simply put there.
    if (animate && duration_ > 0 && l->pos() != target) {
      slide->setDuration(duration_);
      slide->setStartValue(l->pos());
      slide->setEndValue(target);
      slide->start();
    } else {
      l->move(target);
    }
  }
}

void FileListActionBar::resizeEvent(QResizeEvent*) {
  // Only the size follows; positions are left alone so that a running slide is not disturbed.
  for (QWidget* l : layers_) l->resize(width(), kHeight);
}

void FileListActionBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Before the first state, or when the state names no colour, the default dark one is used.
  p.fillRect(rect(), state_ && state_->actionBarColor ? *state_->actionBarColor : FColors::colorPrimaryDark);
}

// --- the tools ---

void FileListActionBar::startSearch() {
  if (bloc_) bloc_->add(FileListSearchModeChangedEvent{true});
}

void FileListActionBar::changePin() {
  // Sends the opposite of the current mode: false while pin mode is on, true from any other
  // status.
  if (bloc_) bloc_->add(FileListPinChangedEvent{bloc_->state().status != FileListStatus::pinMode});
}

void FileListActionBar::selectFilters() {
  if (!bloc_) return;
  Utility::pushPage(this, QStringLiteral("filter"), {{QStringLiteral("query"), filterQuery(bloc_->state())}});
}

void FileListActionBar::selectSort() {
  if (!bloc_) return;
  const FileListState& state = bloc_->state();
  // The dialog's callback holds a guarded pointer, so a choice made after the bloc is gone does
  // nothing.
  QPointer<FileListBloc> bloc = bloc_;
  FileSortDialog dialog(state.orderType, state.orderField, state.tradeType && *state.tradeType > 0 ? *state.tradeType : 0,
                        state.propertyType && *state.propertyType > 0 ? *state.propertyType : 0,
                        [bloc](const std::string& field, const std::string& type) {
                          if (bloc) bloc->add(FileListSortChangedEvent{field, type});
                        });
  dialog.show(this);
}

void FileListActionBar::changeIsPrivate() {
  if (!bloc_) return;
  if (bloc_->state().status == FileListStatus::isPrivateMode) {
    // Switching off names no user, hence the id 0.
    bloc_->add(FileListIsPrivateChangedEvent{false, 0});
    return;
  }
  // The signed-in user read afresh: the one whose private files these are.
  const localdb::UserModel me = repository_.accountRepository().getCurrentUserModel();
  bloc_->add(FileListIsPrivateChangedEvent{true, me.user.id});
}

void FileListActionBar::selectorPrivateFile() {
  if (!bloc_ || !bloc_->state().user) return;
  const std::vector<localdb::User> agents =
      repository_.accountRepository().getUserAgents(bloc_->state().user->manager());
  MenuDialog menu;
  menu.title = QStringLiteral("فایل های شخصی شده");
  menu.icon = QStringLiteral("file-lock");
  const QStringList entries = privateSelectorEntries(agents);
  for (int i = 0; i < entries.size(); ++i) menu.items.append(MenuModel(entries[i], i));
  std::vector<std::int64_t> ids;
  // Ids are gathered in the order of the agents' rows and copied into the callback, so a choice
  // does not depend on this function's locals.
  for (const localdb::User& agent : agents) ids.push_back(agent.id);
  QPointer<FileListBloc> bloc = bloc_;
  menu.onSelected = [bloc, ids](int index) {
    if (!bloc || index < 0) return;
    // Row 0 shows all files and row 1 the manager's, sent as id 0. Agents start at row 2: with two
    // agents, row 3 leads to ids[1]. An index past the last agent is ignored.
    if (index == 0) bloc->add(FileListIsPrivateChangedEvent{false, 0});
    else if (index == 1) bloc->add(FileListIsPrivateChangedEvent{true, 0});
    else if (std::size_t(index - 2) < ids.size()) bloc->add(FileListIsPrivateChangedEvent{true, ids[std::size_t(index - 2)]});
  };
  menu.show(this);
}

void FileListActionBar::changeBin() {
  if (bloc_) bloc_->add(FileListBinChangedEvent{bloc_->state().status != FileListStatus::binMode});
}

// --- the search layer ---

void FileListActionBar::search() {
  const QString text = searchField_->text().trimmed();
  // Blanks are neither searched nor remembered.
  if (text.isEmpty() || !bloc_) return;
  SearchHistory::addQuery(text);
  if (QWidget* focused = searchField_->editor()) focused->clearFocus();
  // The search event carries no text, so the controller is brought up to date first. It gets the
  // text as typed, while the history keeps the trimmed form.
  if (searchController_) searchController_->text = searchField_->text();
  bloc_->add(FileListSearchEvent{});
}

void FileListActionBar::showHistory() {
  // The callback needs the sheet, which is known only when showHistorySheet returns, so both share
  // a holder that is filled afterwards. The inner guarded pointer turns null if the sheet is
  // destroyed.
  auto sheet = std::make_shared<QPointer<QWidget>>();
  QPointer<FileListActionBar> self = this;
  *sheet = SearchHistory::showHistorySheet(this, [self, sheet](const QString& entry) {
    // The sheet is closed before the check on the bar, so it goes away even if the bar no longer
    // exists.
    SearchHistory::closeHistorySheet(*sheet);
    if (!self) return;
    self->searchField_->setText(entry);
    if (QLineEdit* line = self->searchField_->lineEdit()) line->setCursorPosition(int(entry.size()));
    if (self->searchController_) self->searchController_->text = entry;
    self->search();
  });
}

void FileListActionBar::cancelSearch() {
  // The text is not cleared here: setState refills the field when the controller changes.
  if (QWidget* focused = searchField_->editor()) focused->clearFocus();
  if (bloc_) bloc_->add(FileListSearchModeChangedEvent{false});
}

}  // namespace app
