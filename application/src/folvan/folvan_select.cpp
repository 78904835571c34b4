/*
 * Builds the page on which the binders of a shelf are picked: tabs, a search box, a scrolling wall
 * of tiles and a submit button floating over it. User input goes to the bloc as events, and the
 * states it emits come back through render, which matches tiles to binders by key and then hands
 * over to layoutWall. Resizing the area reaches layoutWall by way of the event filter. A state
 * with status close ends in leave, which acts once.
 */
#include "app/folvan/folvan_select.h"

#include <QEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/navigation/router.h"
#include "app/navigation/window_manager_taskbar.h"
#include "app/common/util/statics.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_scaffold.h"
#include "app/common/widget/f_search_bar.h"
#include "app/common/widget/f_tab_view.h"
#include "app/folvan/folvan_select_item.h"
#include "app/folvan/folvan_wall.h"

namespace app {

namespace {

// A tile stands for a stored binder by its local id, for a default binder never stored by its
// trade and property type.
QString keyOf(const localdb::Folvan& folvan) {
  // An id of 12 gives "12"; a binder with id 0, trade type 3 and property type 5 gives "t3p5". The
  // leading letter keeps the two kinds of key apart in one hash.
  if (folvan.id != 0) return QString::number(folvan.id);
  return QStringLiteral("t%1p%2").arg(folvan.tradeType).arg(folvan.propertyType);
}

}  // namespace

FolvanSelect::FolvanSelect(repository::ApplicationRepository& repository, const QString& shelvesId, QWidget* parent)
    : QWidget(parent), bloc_(makeBloc<FolvanSelectBloc>(repository)) {
  setObjectName(QStringLiteral("page_folvan_select"));
  setLayoutDirection(Qt::RightToLeft);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);

  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The page has no final width yet; the resize handler gives the tabs the real one through
  // setTabWidth.
  tabs_ = new FTabView(width(), FolvanSelectBloc::kTabs, 0);
  tabs_->setObjectName(QStringLiteral("folvanSelectTabs"));
  tabs_->setChangeAction([this](int tab) { bloc_->add(FolvanSelectTabEvent{tab}); });
  column->addWidget(tabs_);
  search_ = new FSearchBar(QStringLiteral("جستجو"));
  search_->setObjectName(QStringLiteral("folvanSelectSearch"));
  search_->setChangeAction([this](const QString& text) {
    // The text goes into the shared controller before the event is added, because onSearch reads
    // the keyword from there and the event carries none.
    if (const auto& controller = bloc_->state().searchController) controller->text = text;
    bloc_->add(FolvanSelectSearchEvent{});
  });
  auto* searchRow = new QWidget;
  auto* searchLayout = new QVBoxLayout(searchRow);
  searchLayout->setContentsMargins(10, 5, 10, 5);
  searchLayout->addWidget(search_);
  column->addWidget(searchRow);

  area_ = new QWidget;
  area_->setObjectName(QStringLiteral("folvanSelectArea"));
  area_->installEventFilter(this);
  column->addWidget(area_, 1);
  // The list and the button are children of area_ without a layout, since they overlap; layoutWall
  // places both by hand.
  scroll_ = new QScrollArea(area_);
  scroll_->setObjectName(QStringLiteral("folvanSelectGrid"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setWidgetResizable(true);
  wall_ = new FolvanWall;
  wall_->setObjectName(QStringLiteral("folvanSelectWall"));
  wall_->setPictures(Utility::getImage(QStringLiteral("general/img_wall_brick")), Utility::getShelfColorDrawable(0));
  scroll_->setWidget(wall_);
  submit_ = new FButton(QStringLiteral("ثبت فولوان ها در کمد"), area_);
  submit_->setObjectName(QStringLiteral("folvanSelectSubmit"));
  submit_->setCornerRadius(25);
  submit_->setTapAction([this] { bloc_->add(FolvanSelectSubmitEvent{}); });

  ScaffoldBody::Options body;
  body.title = QStringLiteral("انتخاب فولوان های کمد");
  body.pageIcon = QStringLiteral("wardrobe");
  FScaffold::Options options;
  options.backgroundColor = FColors::primaryBackground;
  layout->addWidget(new FScaffold(new ScaffoldBody(body, content), options));

  // Subscribed before the first event goes in, so that render receives the loaded list.
  bloc_->subscribe(this, [this](const FolvanSelectState& state) { render(state); });
  bloc_->add(FolvanSelectInitialEvent{shelvesId});
}

FolvanSelect::~FolvanSelect() = default;

void FolvanSelect::render(const FolvanSelectState& state) {
  if (state.status == FolvanSelectStatus::close) {
    leave();
    return;
  }
  if (state.status == FolvanSelectStatus::open) return;
  if (tabs_->selectedIndex() != state.selectedTab) tabs_->setInitialIndex(state.selectedTab);
  QHash<QString, folvan_select::FolvanItem*> old;
  for (folvan_select::FolvanItem* tile : tiles_) old.insert(keyOf(tile->model().folvan), tile);
  QList<folvan_select::FolvanItem*> next;
  for (const repository::FolvanModel& model : state.folvans) {
    // take() removes each binder still shown from the hash, so what is left in old after the loop
    // are the tiles to drop.
    folvan_select::FolvanItem* tile = old.take(keyOf(model.folvan));
    if (tile) {
      tile->setModel(model);
    } else {
      tile = new folvan_select::FolvanItem(bloc_.get(), model, wall_);
      // A child added to a parent that is already visible stays hidden until it is shown
      // explicitly.
      tile->show();
    }
    next << tile;
  }
  for (folvan_select::FolvanItem* gone : old) gone->deleteLater();
  tiles_ = next;
  submit_->setEnabled(!state.saving);
  layoutWall();
}

void FolvanSelect::layoutWall() {
  const QSize size = area_->size();
  scroll_->setGeometry(area_->rect());
  const FolvanGrid grid = FolvanGrid::forList(size.width(), size.height(), 0, int(tiles_.size()));
  wall_->setGrid(grid);
  // Cells may have fractional sides; toAlignedRect rounds outwards, so neighbouring tiles may
  // overlap by a pixel but leave no gap.
  for (int i = 0; i < tiles_.size(); ++i) tiles_[i]->setGeometry(grid.cellRect(i, size.width()).toAlignedRect());
  const int margin = submitMargin(size.width());
  // With an area 600 high the button spans 535 to 585, which leaves 15 below it.
  submit_->setGeometry(margin, size.height() - 15 - 50, size.width() - 2 * margin, 50);
  submit_->raise();
}

bool FolvanSelect::eventFilter(QObject* watched, QEvent* event) {
  if (watched == area_ && event->type() == QEvent::Resize) {
    tabs_->setInitialIndex(bloc_->state().selectedTab);
    tabs_->setTabWidth(area_->width());
    layoutWall();
  }
  return QWidget::eventFilter(watched, event);
}

void FolvanSelect::leave() {
  if (left_) return;
  left_ = true;
  leavePage(this);
}

void FolvanSelect::leavePage(QWidget* page) { Utility::leavePage(page); }

}  // namespace app
