/*
 * Shows a scrolling wall of tiles and keeps it in step with the state held by bloc_. User actions
 * are added to bloc_ as events, and each state it publishes goes through render(), which updates
 * the bar, swaps the wall for the colour list when needed, matches tiles to models and lays them
 * out. In reorder mode the event filter on the wall turns a held press into a drag that ends as an
 * order change event. The scroll area, colour list, confirm button and menu overlap, so
 * placeOverlays() sets their geometry by hand.
 */
#include "app/folvan/folvan_page.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include "app/advanced_search/advanced_search_dialog.h"
#include "app/app/app.h"
#include "app/navigation/router.h"
#include "app/app/taskbar.h"
#include "app/navigation/window_manager_taskbar.h"
#include "app/common/util/statics.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/widget/f_action_bar.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_scaffold.h"
#include "app/common/widget/fab_menu.h"
#include "app/file/create/file_open_model.h"
#include "app/folvan/folvan_color_list.h"
#include "app/folvan/folvan_item.h"
#include "app/folvan/folvan_overlay.h"

namespace app {

// When false, fadeIn() does nothing and the wall and colour list swap without a transition.
bool FolvanPage::animate = true;

namespace {

using Json = nlohmann::ordered_json;

// The tile that stands for a list entry: a stored binder by its local id, a virtual one by its
// colour code.
std::int64_t keyOf(const repository::FolvanModel& model) {
  return model.folvan.color < 0 ? model.folvan.color : model.folvan.id;
}

}  // namespace

FolvanPage::FolvanPage(repository::ApplicationRepository& repository, std::optional<std::int64_t> shelvesId,
                       QWidget* parent)
    : QWidget(parent), bloc_(makeBloc<FolvanBloc>(FolvanBloc::pageState(shelvesId), repository)) {
  setObjectName(QStringLiteral("page_folvan"));
  setLayoutDirection(Qt::RightToLeft);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  frame_ = new QWidget;
  auto* column = new QVBoxLayout(frame_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  FScaffold::Options options;
  options.backgroundColor = FColors::primaryBackground;
  scaffold_ = new FScaffold(frame_, options);
  layout->addWidget(scaffold_);

  content_ = new QWidget;
  content_->setObjectName(QStringLiteral("folvanContent"));
  // Its resizes are watched as well as the page's, since content_ can change size alone, for
  // example when a bar of another height is put in.
  content_->installEventFilter(this);
  column->addWidget(content_, 1);

  scroll_ = new QScrollArea(content_);
  scroll_->setObjectName(QStringLiteral("folvanGrid"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setWidgetResizable(true);
  wall_ = new FolvanWall;
  wall_->setObjectName(QStringLiteral("folvanWall"));
  // The wall's mouse events are read in eventFilter(), which acts on them only in reorder mode.
  wall_->installEventFilter(this);
  scroll_->setWidget(wall_);

  confirm_ = new FButton(QStringLiteral("تایید"), content_);
  confirm_->setObjectName(QStringLiteral("folvanConfirm"));
  confirm_->setCornerRadius(22.5);
  // Only leaves the mode: a drop on another cell has already sent its own FolvanChangeOrderEvent.
  confirm_->setTapAction([this] { bloc_->add(FolvanViewCancelEvent{}); });
  confirm_->hide();

  if (!Statics::multiWindowsMode) {
    fab_ = new FabMenu(
        {MenuItem{QStringLiteral("ملک"), QStringLiteral("note-plus"), [this] { newFile(0); }},
         MenuItem{QStringLiteral("متقاضی"), QStringLiteral("account-plus"), [this] { newFile(1); }},
         MenuItem{QStringLiteral("جستجو"), QStringLiteral("magnify"),
                  [this, &repository] { AdvancedSearchDialog(&repository).show(this); }},
         MenuItem{QStringLiteral("نقشه"), QStringLiteral("map"),
                  [this] { Utility::pushPage(this, QStringLiteral("map"), {{QStringLiteral("query"), QStringLiteral("{}")}}); }}},
        [this](const QString& text) { quickSearch(text); }, content_);
  }

  dragTimer_ = new QTimer(this);
  dragTimer_->setSingleShot(true);
  dragTimer_->setInterval(kDragDelayMs);
  connect(dragTimer_, &QTimer::timeout, this, [this] {
    // A render() since the press resets dragIndex_ to -1 without stopping the timer, so a late
    // timeout must end here.
    if (dragIndex_ < 0 || dragIndex_ >= tiles_.size()) return;
    dragging_ = true;
    FolvanItem* tile = tiles_[dragIndex_];
    const QRect cell = tile->geometry();
    // The tile grows by a tenth about its centre: a cell of 100 by 120 becomes 110 by 132. The
    // centre stays put, so dragGrab_ remains valid.
    const QSize lifted(qRound(cell.width() * 1.1), qRound(cell.height() * 1.1));
    tile->setGeometry(QRect(cell.center() - QPoint(lifted.width() / 2, lifted.height() / 2), lifted));
    tile->raise();
  });

  // systemBack() returns true when it has used up the back press.
  setBackGuard(this, [this] { return systemBack(); });
  connect(&GlobalRefreshNotifier::instance(), &GlobalRefreshNotifier::refresh, this,
          [this] { bloc_->add(FolvanRefreshEvent{}); });
  // Subscribed before FolvanInitialEvent is added, so the states that event leads to reach
  // render().
  bloc_->subscribe(this, [this](const FolvanState& state) { render(state); });
  renderBar(bloc_->state());
  bloc_->add(FolvanInitialEvent{});
}

FolvanPage::~FolvanPage() = default;

// The two modes have fixed titles; in any other status the state's own title is shown.
QString FolvanPage::titleOf(const FolvanState& state) {
  if (state.status == FolvanStatus::reorder) return QStringLiteral("جابجایی فولوان ها");
  if (state.status == FolvanStatus::color) return QStringLiteral("انتخاب رنگ فولوان");
  return state.title;
}

QList<FolvanItem*> FolvanPage::tiles() const { return tiles_; }

// Builds a new bar only when the mode or the colour changes, as icon, back action and colour are
// passed in at construction. Going from color to reorder with the same colour keeps the bar and
// changes just its title.
void FolvanPage::renderBar(const FolvanState& state) {
  const bool mode = state.status == FolvanStatus::color || state.status == FolvanStatus::reorder;
  const QString title = titleOf(state);
  const bool modeBefore =
      barStatus_ && (*barStatus_ == FolvanStatus::color || *barStatus_ == FolvanStatus::reorder);
  if (bar_ && modeBefore == mode && bar_->barColor() == state.actionBarColor) {
    if (title != barTitle_) bar_->setTitle(title);
    barTitle_ = title;
    barStatus_ = state.status;
    return;
  }
  FActionBar::Options options;
  options.title = title;
  options.pageIcon = QStringLiteral("dots-grid");
  options.barColor = state.actionBarColor;
  options.foregroundColor = Qt::white;
  options.pageAction = [this] {
    const int size = bloc_->state().itemSize;
    // Steps through the sizes 0, 1, 2 and back to 0.
    bloc_->add(FolvanSizeEvent{size == 0 ? 1 : size == 1 ? 2 : 0});
  };
  options.backIcon = mode ? QStringLiteral("check") : QStringLiteral("wardrobe");
  if (mode) options.backAction = [this] { bloc_->add(FolvanViewCancelEvent{}); };
  auto* bar = new FActionBar(options);
  bar->setObjectName(QStringLiteral("folvanBar"));
  // Relies on the constructor having given frame_ a QVBoxLayout, with the bar at index 0 above
  // content_.
  auto* column = static_cast<QVBoxLayout*>(frame_->layout());
  if (bar_) {
    column->replaceWidget(bar_, bar);
    // Deferred deletion lets a handler of the old bar that is still on the stack finish first.
    bar_->deleteLater();
  } else {
    column->insertWidget(0, bar);
  }
  bar_ = bar;
  barTitle_ = title;
  barStatus_ = state.status;
  scaffold_->setStatusBar(state.actionBarColor, true);
}

// Brings the widgets in line with a state. Tiles are kept where their key is still in the list, so
// a reload does not rebuild the whole wall. The order matters: tiles_ must hold the new list
// before layoutTiles() runs, and placeOverlays() comes last to put the button and menu back on
// top.
void FolvanPage::render(const FolvanState& state) {
  renderBar(state);
  // In the open status only the bar follows the state; wall, tiles and any drag are left alone.
  if (state.status == FolvanStatus::open) return;
  // Read before the tiles change, as the new layout may move the scroll position.
  const int offset = scroll_->verticalScrollBar()->value();

  // The colour list takes the wall's place while a colour is chosen.
  if (state.status == FolvanStatus::color) {
    // Made once on entering the mode; further states with the color status keep the same list.
    if (!colors_) {
      colors_ = new FolvanColorList([this](int code) { bloc_->add(FolvanColorEvent{code}); }, content_);
      colors_->setGeometry(content_->rect());
      colors_->show();
      colors_->raise();
      fadeIn(colors_);
    }
  } else if (colors_) {
    colors_->deleteLater();
    colors_ = nullptr;
    fadeIn(scroll_);
  }
  scroll_->setVisible(!colors_);

  wall_->setPictures(Utility::getBackColorDrawable(state.background), Utility::getShelfColorDrawable(state.background));
  const bool reorder = state.status == FolvanStatus::reorder;
  QHash<std::int64_t, FolvanItem*> old;
  for (FolvanItem* tile : tiles_) old.insert(keyOf(tile->model()), tile);
  QList<FolvanItem*> next;
  for (const repository::FolvanModel& model : state.folvans) {
    // take() also removes the tile from the hash, so whatever is left after the loop has no model
    // any more and is deleted.
    FolvanItem* tile = old.take(keyOf(model));
    if (tile) {
      tile->setInput(model, state, reorder);
    } else {
      tile = new FolvanItem(bloc_.get(), model, state, reorder, wall_);
      // A child added to a parent that is already visible stays hidden until it is shown.
      tile->show();
    }
    next << tile;
  }
  for (FolvanItem* gone : old) gone->deleteLater();
  tiles_ = next;
  // Any drag ends here, because its index refers to the previous list.
  dragging_ = false;
  dragIndex_ = -1;
  confirm_->setVisible(reorder);
  layoutTiles();
  placeOverlays();

  if (Statics::multiWindowsMode) {
    QPointer<FolvanPage> self = this;
    // Title and icon are copied because the lambda runs later, when the state reference may no
    // longer be valid.
    const QString title = state.title;
    const QString icon = QString::number(state.background);
    QTimer::singleShot(0, this, [self, title, icon] {
      if (!self) return;
      // A reload under a page pushed over this one (a binder, a file) leaves that page's name.
      const Router* router = Router::of(self);
      const QWidget* shown = router ? router->currentPage() : nullptr;
      if (shown && shown != self && !shown->isAncestorOf(self)) return;
      if (WindowEntry* window = WindowScope::of(self)) {
        WindowManagerTaskbar::instance().updateWindowTitle(window->id, title, icon, QStringLiteral("shelf"));
      }
    });
  }
  // A reload keeps the user's place.
  QTimer::singleShot(0, this, [this, offset] { scroll_->verticalScrollBar()->setValue(offset); });
}

// Fades a widget in through an opacity effect. The widget owns both effect and animation, so
// deleting it in mid-fade, as can happen to the colour list, takes them along.
void FolvanPage::fadeIn(QWidget* widget) {
  if (!animate) return;
  auto* effect = new QGraphicsOpacityEffect(widget);
  effect->setOpacity(0);
  widget->setGraphicsEffect(effect);
  auto* fade = new QPropertyAnimation(effect, "opacity", widget);
  fade->setDuration(kSwitchMs);
  fade->setStartValue(0.0);
  fade->setEndValue(1.0);
  // The effect goes once the fade is over: it would only slow the drawing down.
  connect(fade, &QPropertyAnimation::finished, widget, [widget] { widget->setGraphicsEffect(nullptr); });
  fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// Cells are computed for the width of content_, while eventFilter() and endDrag() look them up
// with the wall's width. The two agree because the scroll area fills content_ and has no frame or
// scroll bars.
void FolvanPage::layoutTiles() {
  const QSize area = content_->size();
  const FolvanState& state = bloc_->state();
  const FolvanGrid grid = FolvanGrid::forList(area.width(), area.height(), state.itemSize, int(state.folvans.size()));
  wall_->setGrid(grid);
  for (int i = 0; i < tiles_.size(); ++i) {
    tiles_[i]->setGeometry(grid.cellRect(i, area.width()).toAlignedRect());
  }
}

void FolvanPage::placeOverlays() {
  const QRect area = content_->rect();
  scroll_->setGeometry(area);
  if (colors_) colors_->setGeometry(area);
  const int w = area.width();
  // Above 700 pixels the button stays 700 wide and centred: a width of 900 gives margins of 100.
  // At 700 or less the margins are 40, so a width of 400 gives a button of 320.
  const int margin = w > 700 ? (w - 700) / 2 : 40;
  confirm_->setGeometry(margin, area.height() - 15 - 45, w - 2 * margin, 45);
  confirm_->raise();
  if (fab_) {
    fab_->setGeometry(area);
    // Raised after the button, so the menu lies on top of it; both end up above the colour list.
    fab_->raise();
  }
}

void FolvanPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeOverlays();
  layoutTiles();
}

bool FolvanPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == content_ && event->type() == QEvent::Resize) {
    placeOverlays();
    layoutTiles();
  }
  // Paint and other events reach the wall too: only mouse events are read as such.
  auto* mouse = dynamic_cast<QMouseEvent*>(event);
  if (mouse && watched == wall_ && bloc_->state().status == FolvanStatus::reorder) {
    switch (event->type()) {
      case QEvent::MouseButtonPress: {
        if (mouse->button() != Qt::LeftButton) break;
        const int index = wall_->grid().indexAt(mouse->position(), wall_->width());
        // Only the first storedCount() tiles can be picked up; a press on a later one goes on to
        // the wall.
        if (index < 0 || index >= bloc_->state().storedCount()) break;
        dragIndex_ = index;
        // Remembers where the tile was held. A press at (130, 90) on a tile centred at (100, 100)
        // gives (30, -10), so with the pointer at (200, 150) the centre goes to (170, 160) and the
        // tile does not jump.
        dragGrab_ = mouse->position() - tiles_[index]->geometry().center();
        dragTimer_->start();
        return true;
      }
      case QEvent::MouseMove:
        // Moves before the timer has fired are not a drag and pass through; they do not stop the
        // timer either.
        if (dragging_ && dragIndex_ >= 0 && dragIndex_ < tiles_.size()) {
          FolvanItem* tile = tiles_[dragIndex_];
          QRect g = tile->geometry();
          g.moveCenter((mouse->position() - dragGrab_).toPoint());
          tile->setGeometry(g);
          return true;
        }
        break;
      case QEvent::MouseButtonRelease:
        // A release before the delay is over must stop the timer, or a tile would be lifted with
        // no button down.
        dragTimer_->stop();
        if (dragging_) {
          endDrag(mouse->position());
          return true;
        }
        dragIndex_ = -1;
        break;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Turns a drop into an order change. The target is the cell under the pointer, not under the
// tile's centre: tile 2 let go over cell 5 sends {2, 5}. A drop outside the cells or on its own
// cell sends nothing.
void FolvanPage::endDrag(QPointF at) {
  const int from = dragIndex_;
  // The drag fields are cleared before the event is added, so a render that follows finds no drag
  // under way.
  dragging_ = false;
  dragIndex_ = -1;
  const int to = wall_->grid().indexAt(at, wall_->width());
  if (from >= 0 && to >= 0 && from != to) bloc_->add(FolvanChangeOrderEvent{from, to});
  // Whatever the holder decided, every tile goes back to its cell.
  layoutTiles();
}

// Undoes one layer per press: first an open overlay, then the color or reorder mode. False means
// there was nothing to undo here and leaves the press to the caller.
bool FolvanPage::systemBack() {
  if (FolvanOverlay::closeCurrent()) return true;
  const FolvanStatus status = bloc_->state().status;
  if (status == FolvanStatus::color || status == FolvanStatus::reorder) {
    bloc_->add(FolvanViewCancelEvent{});
    return true;
  }
  return false;
}

void FolvanPage::newFile(int pageType) {
  const FolvanState& state = bloc_->state();
  if (state.user) {
    // canAddFile() yields a text only when adding is refused; the text is shown and no page opens.
    // Without a user in the state the check is skipped.
    if (const auto refusal = state.user->canAddFile()) {
      Utility::showSnack(QString::fromStdString(*refusal));
      return;
    }
  }
  Utility::pushPage(this, QStringLiteral("file"),
                    {{QStringLiteral("query"), FileOpenModel::newFile(pageType == 1).toJson()}});
}

void FolvanPage::quickSearch(const QString& text) {
  // Blank input opens nothing; other text is passed on untrimmed.
  if (text.trimmed().isEmpty()) return;
  Utility::pushPage(this, QStringLiteral("file_list"), {{QStringLiteral("query"), quick::searchResultsModel(text)}});
}

}  // namespace app
