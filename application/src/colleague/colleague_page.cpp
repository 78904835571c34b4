/*
 * Lists colleagues around a point on the map, page by page, and lets the user pick another point.
 * The bloc reads the first page around a stored location, a further page when the list nears its
 * end, and page 1 again after a new point. A counter shared by these reads, point_, goes up with
 * each new point, so that an answer for an older point is recognised after the wait and dropped.
 * The page turns states into cards and reports its scrolling to the controller held in the state,
 * which is what asks for the next page.
 */
#include "app/colleague/colleague_page.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

#include "app/common/util/statics.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_icons.h"
#include "app/common/widget/f_network_image.h"
#include "app/common/widget/f_scaffold.h"
#include "app/common/widget/text_label.h"
#include "app/map/map_open_model.h"
#include "common/dialog/frame_parts.h"
#include "common/widget/press_card.h"
#include "local_database/entities/location.h"
#include "platform/deployment.h"
#include "repository/account_repository.h"
#include "repository/application_repository.h"
#include "repository/common_repository.h"

namespace app {

ColleagueBloc::ColleagueBloc(repository::ApplicationRepository& repository)
    : Bloc<ColleagueState>(ColleagueState{}), repository_(repository) {
  on<ColleagueInitialEvent>([this](const ColleagueInitialEvent&) { return onInitial(); });
  on<ColleagueLoadMoreEvent>([this](const ColleagueLoadMoreEvent&) { return onLoadMore(); });
  on<ColleagueLocationEvent>([this](const ColleagueLocationEvent& e) { return onLocation(e); });
}

ColleagueBloc::~ColleagueBloc() {
  // The listener goes before the holder does.
  if (state().scrollController) state().scrollController->listener = nullptr;
}

// Finds the starting point, reads the first page around it and puts the scroll controller into the
// state. Scrolling can ask for more only from then on.
OwnedTask<> ColleagueBloc::onInitial() {
  const localdb::UserModel user = repository_.accountRepository().getCurrentUserModel();
  const localdb::User manager = user.manager();
  const std::shared_ptr<localdb::Location> own = user.user.location.target();
  const std::shared_ptr<localdb::Location> agency = manager.location.target();
  // Each coordinate falls back on its own: the agency's, else the user's, else 0.
  auto pick = [&](auto field) -> double {
    // The field is a pointer to a member, so one lambda serves both lat and lng; the outer star
    // reads the optional. With an agency that has only lat 35 and a user at 36 and 51, the point
    // becomes 35 and 51.
    if (agency && (*agency).*field) return *((*agency).*field);
    if (own && (*own).*field) return *((*own).*field);
    return 0;
  };
  const LatLng point{pick(&localdb::Location::lat), pick(&localdb::Location::lng)};
  // Noted before the wait: if a point is picked on the map meanwhile, onLocation raises point_ and
  // this answer is dropped below.
  const int epoch = point_;
  QPointer<ColleagueBloc> self(this);
  auto task = repository_.commonRepository().getColleagues(state().page, point.latitude, point.longitude);
  std::vector<api::ColleagueModel> read = co_await std::move(task);
  if (epoch != point_) co_return;
  auto controller = std::make_shared<ColleagueScrollController>();
  controller->listener = [self](double extentAfter) {
    // Scrolling reports many times near the end; loadMore, which onLoadMore clears before it
    // reads, keeps these reports from each starting a read. The controller is shared with copies
    // of the state, so it holds the bloc weakly.
    if (self && extentAfter < kLoadMoreExtent && self->state().loadMore) self->add(ColleagueLoadMoreEvent{});
  };
  // Copied after the wait, not before, so that a state emitted meanwhile is not overwritten with
  // old values.
  ColleagueState next = state();
  next.status = ColleagueStatus::normal;
  next.latLng = point;
  next.user = user;
  next.colleagues = std::move(read);
  next.scrollController = std::move(controller);
  emitState(std::move(next));
}

// Uses loadMore in two ways: as the sign that further pages may exist, and as a lock while a page
// is being read.
OwnedTask<> ColleagueBloc::onLoadMore() {
  if (!state().loadMore) co_return;
  {
    ColleagueState next = state();
    // Cleared and emitted before the wait, so a second event that arrives during the read returns
    // at the test above.
    next.loadMore = false;
    next.status = ColleagueStatus::normal;
    emitState(std::move(next));
  }
  const LatLng point = state().latLng.value_or(LatLng{});
  // Kept in a local until the answer is there: a dropped read leaves the page number in the state
  // as it was.
  const int page = state().page + 1;
  const int epoch = point_;
  auto task = repository_.commonRepository().getColleagues(page, point.latitude, point.longitude);
  std::vector<api::ColleagueModel> read = co_await std::move(task);
  // A page of a point no longer shown is dropped.
  if (epoch != point_) co_return;
  ColleagueState next = state();
  next.status = ColleagueStatus::normal;
  // An empty page ends the list. If pages 1 to 3 had entries and page 4 has none, loadMore stays
  // false and nothing more is read until a new point is picked.
  next.loadMore = !read.empty();
  next.page = page;
  for (api::ColleagueModel& c : read) next.colleagues.push_back(std::move(c));
  emitState(std::move(next));
}

// Takes the event by value, because the coroutine goes on after its caller's reference may have
// ended.
OwnedTask<> ColleagueBloc::onLocation(ColleagueLocationEvent event) {
  // Raising the counter outdates the reads still under way. With two quick picks the first holds 1
  // and the second 2, so only the second passes the test after the wait.
  const int epoch = ++point_;
  auto task = repository_.commonRepository().getColleagues(1, event.point.latitude, event.point.longitude);
  std::vector<api::ColleagueModel> read = co_await std::move(task);
  if (epoch != point_) co_return;
  ColleagueState next = state();
  next.status = ColleagueStatus::normal;
  next.latLng = event.point;
  next.colleagues = std::move(read);
  // The list starts over: page 1 makes the page's render rebuild its cards, and loadMore allows
  // page 2 to be read even if the old point had reached its end.
  next.page = 1;
  next.loadMore = true;
  emitState(std::move(next));
}

// Builds the address of a channel's page from the public site and the link, or gives an empty
// string if the result is not a web address.
QString ColleaguePage::channelAddress(const std::string& link) {
  QString base = platform::Deployment::current().publicSite.toString();
  if (!base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
  // The link is encoded as a single path part: a space becomes %20 and a slash %2F, so it cannot
  // add folders or a query to the address.
  const QString address = base + QString::fromUtf8(QUrl::toPercentEncoding(QString::fromStdString(link)));
  const QString scheme = QUrl(address).scheme().toLower();
  return scheme == QLatin1String("http") || scheme == QLatin1String("https") ? address : QString();
}

QString ColleaguePage::distanceText(std::optional<double> metres) {
  // A missing distance gives no text, and so does an infinite or NaN one, which llround could not
  // turn into a defined number. 1234.6 is shown as 1235 metres.
  if (!metres || !std::isfinite(*metres)) return {};
  return QStringLiteral(" (") + QString::number(std::llround(*metres)) + QStringLiteral(" متر)");
}

namespace colleague_view {

// Makes one card without a parent; it gets its parent when render inserts it into the list's
// layout.
QWidget* card(const api::ColleagueModel& colleague) {
  auto* card = new PressCard([] { return FColors::cardBg; }, 10);
  card->setObjectName(QLatin1String(ColleaguePage::cardName));
  card->setProperty("serverId", QString::fromStdString(colleague.serverId));
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(15, 10, 15, 10);
  row->setSpacing(10);
  row->addWidget(FNetworkImage::avatar(QString::fromStdString(colleague.profileImage.value_or("")), 90, 90));
  auto* texts = new QVBoxLayout;
  texts->setSpacing(5);
  texts->addWidget(textLabel(QString::fromStdString(colleague.businessName.value_or("")), 22, FColors::cardTitle));
  texts->addWidget(textLabel(QString::fromStdString(colleague.nameFamily.value_or("")), 18, FColors::primaryTextColor));
  QLabel* address = textLabel(QString::fromStdString(colleague.address.value_or("")), 16, FColors::secondaryTextColor);
  // The label's wish for width is ignored, so a long address takes the room there is and does not
  // widen the card.
  address->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  texts->addWidget(address);
  texts->addStretch(1);
  row->addLayout(texts, 1);
  auto* end = new QVBoxLayout;
  end->setSpacing(0);
  if (colleague.channel) {
    auto* tv = new frame::IconView(QStringLiteral("television-classic"), 35, [] { return FColors::cardTitle; });
    tv->setObjectName(QStringLiteral("colleagueChannel"));
    end->addWidget(tv, 0, Qt::AlignHCenter);
    end->addSpacing(35);
    // A channel without a link has no page of its own to open.
    const QString address =
        colleague.channel->link ? ColleaguePage::channelAddress(*colleague.channel->link) : QString();
    // The address is captured as its own copy, since the colleague belongs to a state that may be
    // replaced while the card still stands.
    card->onTap = [address] {
      if (!address.isEmpty()) Utility::openLink(address);
    };
    card->setCursor(Qt::PointingHandCursor);
  } else {
    // Stands for the 35 of the icon and the 35 below it, which keeps the distance at the same
    // height with and without a channel.
    end->addSpacing(70);
  }
  QLabel* distance = textLabel(ColleaguePage::distanceText(colleague.distance), 14, FColors::secondaryTextColor);
  distance->setObjectName(QStringLiteral("colleagueDistance"));
  end->addWidget(distance);
  row->addLayout(end);
  return card;
}

// Side margins: (width − 700) / 2 past 700, else 10.
class Margins : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void resizeEvent(QResizeEvent* event) override {
    // At a width of 1000 each side gets 150, which leaves 700 for the cards; at 600 each side gets
    // 10.
    const int side = width() > 700 ? (width() - 700) / 2 : 10;
    if (layout()) layout()->setContentsMargins(side, 5, side, 5);
    QWidget::resizeEvent(event);
  }
};

}  // namespace colleague_view

ColleaguePage::ColleaguePage(repository::ApplicationRepository& repository, QWidget* parent)
    : QWidget(parent), bloc_(makeBloc<ColleagueBloc>(repository)) {
  setObjectName(QStringLiteral("page_colleagues"));
  setLayoutDirection(Qt::RightToLeft);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);

  auto* content = new colleague_view::Margins;
  cards_ = new QVBoxLayout(content);
  cards_->setSpacing(10);
  // This stretch stays the last item of the layout: it holds a short list at the top, and render
  // both inserts cards before it and spares it when clearing.
  cards_->addStretch(1);
  scroll_ = new QScrollArea;
  scroll_->setObjectName(QStringLiteral("colleagueList"));
  // Makes the content follow the width of the view, which Margins needs to work out its sides.
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  scroll_->setWidget(content);
  QPointer<ColleagueBloc> bloc = bloc_.get();
  connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this, bloc](int value) {
    // There is no controller until the first page has been read, so earlier scrolling is not
    // reported.
    if (!bloc || !bloc->state().scrollController) return;
    // Reports what is left below the view: with a maximum of 2000 and a value of 1700 that is 300.
    bloc->state().scrollController->report(scroll_->verticalScrollBar()->maximum() - value);
  });

  auto* host = new QWidget;
  auto* hostLayout = new QVBoxLayout(host);
  hostLayout->setContentsMargins(0, 0, 0, 0);
  hostLayout->addWidget(scroll_);
  // The button is a child of the host but not in its layout, so that it can float over the list.
  auto* map = new PressCard([] { return QColor(0x0D, 0x47, 0xA1); }, 28, host);
  map->setObjectName(QLatin1String(mapName));
  map->setFixedSize(56, 56);
  auto* mapLayout = new QVBoxLayout(map);
  mapLayout->setContentsMargins(0, 0, 0, 0);
  mapLayout->addWidget(new frame::IconView(QStringLiteral("map"), 25, [] { return QColor(Qt::white); }), 0,
                       Qt::AlignCenter);
  map->onTap = [this] { pickPoint(); };
  map->setCursor(Qt::PointingHandCursor);
  // 15 from the left and the bottom, over the list.
  class Corner : public QObject {
   public:
    Corner(QWidget* host, QWidget* button) : QObject(host), _host(host), _button(button) { host->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Resize) {
        // With a host 600 high and the button 56 high, the top edge lies at 600 - 56 - 15 = 529. A
        // plain move is not mirrored by the right to left layout, so x counts from the left.
        _button->move(15, _host->height() - _button->height() - 15);
        _button->raise();
      }
      // Only watches: false lets the host handle the event as usual.
      return false;
    }

   private:
    QWidget* _host;
    QWidget* _button;
  };
  // Owned by the host as its child, and deleted with it.
  new Corner(host, map);

  ScaffoldBody::Options body;
  body.title = QStringLiteral("همکاران اطراف من");
  body.pageIcon = QStringLiteral("map-marker");
  FScaffold::Options frame;
  frame.backgroundColor = FColors::secondaryBackground;
  layout->addWidget(new FScaffold(new ScaffoldBody(body, host), frame));
  bloc_->subscribe(this, [this](const ColleagueState& s) { render(s); });
  bloc_->add(ColleagueInitialEvent{});
}

ColleaguePage::~ColleaguePage() = default;

// Brings the cards in line with the state, where shown_ counts the colleagues that already have
// one. With 20 shown, a state of page 2 with 40 colleagues adds cards 20 to 39 and leaves the
// others as they are.
void ColleaguePage::render(const ColleagueState& state) {
  // A new point replaces the list; a next page adds its cards below the others.
  if (state.page == 1 || state.colleagues.size() < shown_) {
    // Stops at one item, the stretch. takeAt only takes the item out of the layout, so the card
    // and the item are each deleted by hand.
    while (cards_->count() > 1) {
      QLayoutItem* item = cards_->takeAt(0);
      delete item->widget();
      delete item;
    }
    shown_ = 0;
  }
  for (; shown_ < state.colleagues.size(); ++shown_)
    cards_->insertWidget(int(shown_), colleague_view::card(state.colleagues[shown_]));
}

// Opens the map at the current point and hands the picked one to the bloc, which then reads the
// list anew.
void ColleaguePage::pickPoint() {
  MapOpenModel model;
  model.selectable = true;
  model.place = bloc_->state().latLng;
  QPointer<ColleagueBloc> bloc = bloc_.get();
  // The callback is set before the map is pushed, so that it is in place when a result comes. It
  // can run after this page is closed and therefore holds the bloc weakly.
  pageResultCallback() = [bloc](const QVariant& value) {
    if (bloc && value.canConvert<LatLng>()) bloc->add(ColleagueLocationEvent{value.value<LatLng>()});
    // Emptied after use even if the value was no point, so that a later result does not reach this
    // bloc.
    pageResultCallback() = nullptr;
  };
  Utility::pushPage(this, QStringLiteral("map"), {{QStringLiteral("query"), model.toJsonText()}});
}

}  // namespace app
