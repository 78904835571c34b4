/*
 * Lets the user tick friends and hands the chosen ids to the page's result callback; friends can
 * also be found, added and removed here. The bloc keeps shared pointers to users in two lists,
 * friends for everything and showFriends for what the search lets through, so a tick made in a row
 * or by select-all is seen through both. Rows write the tick straight into the shared user, while
 * the other actions go through events and come back as a state that rebuilds the rows. Submitting
 * delivers the ids, then emits close, and render leaves the page.
 */
#include "app/friend/friend_page.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "app/navigation/router.h"
#include "app/common/dialog/bottom_sheets.h"
#include "app/common/dialog/tag_dialogs.h"
#include "app/common/util/statics.h"
#include "app/common/util/utility.h"
#include "app/common/util/utility_lookups.h"
#include "app/common/values/f_colors.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_check_box.h"
#include "app/common/widget/f_network_image.h"
#include "app/common/widget/f_scaffold.h"
#include "app/common/widget/f_search_bar.h"
#include "app/common/widget/text_label.h"
#include "channel/view/centred_column.h"
#include "common/dialog/frame_parts.h"
#include "common/widget/press_card.h"
#include "repository/account_repository.h"
#include "repository/application_repository.h"
#include "repository/friend_repository.h"

namespace app {

FriendBloc::FriendBloc(repository::ApplicationRepository& repository)
    : Bloc<FriendState>(FriendState{}), repository_(repository) {
  on<FriendInitialEvent>([this](const FriendInitialEvent&) { return onInitial(); });
  on<FriendSearchEvent>([this](const FriendSearchEvent& e) { onSearch(e); });
  on<FriendSelectAllEvent>([this](const FriendSelectAllEvent& e) { onSelectAll(e); });
  on<FriendAddEvent>([this](const FriendAddEvent& e) { return onAdd(e); });
  on<FriendRemoveEvent>([this](const FriendRemoveEvent& e) { return onRemove(e); });
  on<FriendSubmitEvent>([this](const FriendSubmitEvent&) { onSubmit(); });
}

OwnedTask<> FriendBloc::onInitial() {
  auto task = repository_.friendRepository().getFriends();
  std::vector<localdb::User> read = co_await std::move(task);
  // Taken after the wait, so that fields changed during it are carried on rather than reset to
  // older values.
  FriendState next = state();
  next.status = FriendStatus::normal;
  next.friends.clear();
  for (localdb::User& user : read) {
    // The page starts with nobody ticked: whatever value the read user carries is cleared.
    user.checked = false;
    next.friends.push_back(std::make_shared<localdb::User>(std::move(user)));
  }
  next.showFriends = next.friends;
  next.searchController = std::make_shared<TextController>();
  emitState(std::move(next));
}

// Matches the keyword as typed, case included, against name or mobile, whichever is set; "912"
// finds a friend by digits in the middle of the number. An empty keyword matches at position 0, so
// it brings back each friend with a name or a mobile.
void FriendBloc::onSearch(const FriendSearchEvent& event) {
  const std::string keyword = event.keyword.toStdString();
  FriendState next = state();
  next.status = FriendStatus::normal;
  next.showFriends.clear();
  for (const FriendPtr& f : next.friends) {
    const bool byName = f->fullName && f->fullName->find(keyword) != std::string::npos;
    const bool byMobile = f->mobile && f->mobile->find(keyword) != std::string::npos;
    if (byName || byMobile) next.showFriends.push_back(f);
  }
  emitState(std::move(next));
}

void FriendBloc::onSelectAll(const FriendSelectAllEvent& event) {
  FriendState next = state();
  next.status = FriendStatus::normal;
  // Goes over friends, not showFriends, so friends hidden by a search are ticked or cleared too.
  for (const FriendPtr& f : next.friends) f->checked = event.value;
  next.allFriendsSelected = event.value;
  emitState(std::move(next));
}

// The event is taken by value because the coroutine still needs the user after the wait, when a
// reference to the caller's event may be gone. The friend is listed only once the repository
// reports success; otherwise no state is emitted.
OwnedTask<> FriendBloc::onAdd(FriendAddEvent event) {
  auto task = repository_.friendRepository().addFriend(event.user.serverId.value_or(std::string()));
  const bool added = co_await std::move(task);
  if (!added) co_return;
  FriendState next = state();
  next.status = FriendStatus::normal;
  event.user.checked = false;
  next.friends.push_back(std::make_shared<localdb::User>(std::move(event.user)));
  // The filter is dropped; the search box keeps its text.
  next.showFriends = next.friends;
  emitState(std::move(next));
}

// Like onAdd, it changes the list only after the repository has succeeded. The friend is looked up
// by server id after the wait, since the list may have been reloaded or changed by then; if the
// entry is gone already, the full list is shown all the same.
OwnedTask<> FriendBloc::onRemove(FriendRemoveEvent event) {
  const std::string id = event.user.serverId.value_or(std::string());
  auto task = repository_.friendRepository().removeFriend(id);
  const bool removed = co_await std::move(task);
  if (!removed) co_return;
  FriendState next = state();
  next.status = FriendStatus::normal;
  auto gone = std::find_if(next.friends.begin(), next.friends.end(),
                           [&](const FriendPtr& f) { return f->serverId.value_or(std::string()) == id; });
  if (gone != next.friends.end()) next.friends.erase(gone);
  next.showFriends = next.friends;
  emitState(std::move(next));
}

// Reads the whole list, so ticks on friends hidden by the search count as well. The order is that
// of the list, not of ticking.
QStringList FriendBloc::selectedIds() const {
  QStringList ids;
  for (const FriendPtr& f : state().friends)
    if (f->checked) ids << QString::fromStdString(f->serverId.value_or(std::string()));
  return ids;
}

const QString& FriendBloc::noneChosenMessage() {
  static const QString text = QStringLiteral("لطفا حداقل یک نفر را انتخاب کنید");
  return text;
}

void FriendBloc::onSubmit() {
  // "ارسال" with nobody ticked would send nothing and close without a word: the page stays and
  // says whom it needs.
  const QStringList chosen = selectedIds();
  if (chosen.isEmpty()) {
    Utility::showSnack(noneChosenMessage(), true);
    return;
  }
  // The result goes out before the close state, because render pops the page on that state. If no
  // callback is set, nothing is delivered and the page still closes.
  if (pageResultCallback()) pageResultCallback()(QVariant(chosen));
  FriendState next = state();
  next.status = FriendStatus::close;
  emitState(std::move(next));
}

namespace friend_view {

// 75 high: the friend's picture, name and mobile, tinted while ticked; two hairlines below.
class FriendRow : public QWidget {
 public:
  FriendRow(FriendPtr user, std::function<void(const localdb::User&)> onRemove, QWidget* parent = nullptr)
      : QWidget(parent), _user(std::move(user)) {
    setObjectName(QLatin1String(FriendPage::rowName));
    // Of the 75, 5 go above the card, 5 below and 2 to the hairlines, which leaves 63 for the
    // card.
    setFixedHeight(75);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 5, 0, 0);
    column->setSpacing(0);
    // The colour is passed as a function rather than a value, so a later repaint can pick up a
    // changed tick.
    _area = new PressCard([this] { return tint(); }, 5);
    _area->setObjectName(QStringLiteral("friendRowArea"));
    auto* row = new QHBoxLayout(_area);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(15);
    row->addWidget(FNetworkImage::avatar(QString::fromStdString(_user->image.value_or("")), 50, 50));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(5);
    texts->addStretch(1);
    texts->addWidget(textLabel(QString::fromStdString(_user->fullName.value_or("")), 20, FColors::primaryTextColor));
    // Digits alone would align to the left; the number stays under the name.
    QLabel* mobile = textLabel(QString::fromStdString(_user->mobile.value_or("")), 14, FColors::primaryIconColor);
    // In a right-to-left layout Qt mirrors AlignRight to the left; AlignAbsolute prevents that.
    mobile->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    texts->addWidget(mobile);
    texts->addStretch(1);
    row->addLayout(texts, 1);
    column->addWidget(_area, 1);
    column->addSpacing(5);
    for (int alpha : {30, 50}) {
      auto* rule = new frame::Card([alpha] {
        QColor c = FColors::primaryTextColor;
        c.setAlphaF(alpha / 100.0);
        return c;
      }, 0, false);
      rule->setFixedHeight(1);
      column->addWidget(rule);
    }
    _area->onTap = [this] {
      // Written to the user shared with the bloc, so selectedIds sees it at once. No event is sent
      // and no state emitted, so the list is not rebuilt for a tick.
      _user->checked = !_user->checked;
      _area->update();
    };
    const FriendPtr shown = _user;
    _area->onLongPress = [shown, onRemove = std::move(onRemove)] { onRemove(*shown); };
  }

  bool ticked() const { return _user->checked; }
  QWidget* area() const { return _area; }

 private:
  QColor tint() const {
    if (!_user->checked) return Qt::transparent;
    QColor c = FColors::primaryTextColor;
    c.setAlphaF(0.08);
    return c;
  }

  FriendPtr _user;
  PressCard* _area;
};

}  // namespace friend_view

FriendPage::FriendPage(repository::ApplicationRepository& repository, const QString& query, QWidget* parent)
    : QWidget(parent), repository_(repository), bloc_(makeBloc<FriendBloc>(repository)) {
  setObjectName(QStringLiteral("page_friend"));
  setLayoutDirection(Qt::RightToLeft);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);

  // The guarded pointer turns null when the bloc is destroyed, so a late callback does nothing.
  QPointer<FriendBloc> bloc = bloc_.get();
  auto* card = new frame::Card([] { return FColors::cardBg; }, 10, false);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(10, 10, 10, 10);
  column->setSpacing(0);
  auto* add = new FButton(QStringLiteral("افزودن مخاطبین"));
  add->setObjectName(QLatin1String(addName));
  add->setBoxSize(0, 45);
  add->setTapAction([this] { openFindUser(); });
  column->addWidget(add);
  column->addSpacing(15);
  search_ = new FSearchBar(QStringLiteral("جستجو"));
  search_->setObjectName(QLatin1String(searchName));
  search_->setChangeAction([bloc](const QString& text) {
    if (!bloc) return;
    // The text is stored in the shared controller as well; onSearch itself works from the event's
    // keyword.
    if (bloc->state().searchController) bloc->state().searchController->text = text;
    bloc->add(FriendSearchEvent{text});
  });
  column->addWidget(search_);
  column->addSpacing(5);
  selectAll_ = new ListCheckBox(QStringLiteral("انتخاب همه"), false, [bloc](bool value) {
    if (bloc) bloc->add(FriendSelectAllEvent{value});
  });
  selectAll_->setObjectName(QLatin1String(selectAllName));
  column->addWidget(selectAll_);
  column->addSpacing(5);
  auto* rowsHost = new QWidget;
  rows_ = new QVBoxLayout(rowsHost);
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setSpacing(0);
  // This stretch stays the last item for good and pushes the rows to the top; render relies on it.
  rows_->addStretch(1);
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("friendList"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  scroll->setWidget(rowsHost);
  column->addWidget(scroll, 1);
  column->addSpacing(15);
  auto* submit = new FButton(QStringLiteral("ارسال"));
  submit->setObjectName(QLatin1String(submitName));
  submit->setBoxSize(0, 45);
  submit->setTapAction([bloc] {
    if (bloc) bloc->add(FriendSubmitEvent{});
  });
  column->addWidget(submit);

  auto* content = new QWidget;
  auto* contentLayout = new QVBoxLayout(content);
  contentLayout->setContentsMargins(0, 0, 0, 0);
  contentLayout->addWidget(card);

  ScaffoldBody::Options body;
  body.title = QStringLiteral("ارسال به …");
  body.pageIcon = QStringLiteral("account-arrow-left");
  FScaffold::Options frame;
  frame.backgroundColor = FColors::secondaryBackground;
  layout->addWidget(new FScaffold(new ScaffoldBody(body, new CentredColumn(content)), frame));
  bloc_->subscribe(this, [this](const FriendState& s) { render(s); });
  bloc_->add(FriendInitialEvent{query});
}

FriendPage::~FriendPage() = default;

void FriendPage::render(const FriendState& state) {
  if (state.status == FriendStatus::close) {
    // A repeated close state must not pop a second page off the router.
    if (closing_) return;
    closing_ = true;
    if (Router* router = Router::of(this); router && router->canPop()) router->pop();
    return;
  }
  selectAll_->setValue(state.allFriendsSelected);
  // Stops at one item, the stretch. takeAt only detaches an item from the layout, so the widget
  // and the item are both deleted here.
  while (rows_->count() > 1) {
    QLayoutItem* item = rows_->takeAt(0);
    delete item->widget();
    delete item;
  }
  int at = 0;
  for (const FriendPtr& f : state.showFriends)
    rows_->insertWidget(at++, new friend_view::FriendRow(f, [this](const localdb::User& u) { confirmRemove(u); }));
}

void FriendPage::openFindUser() {
  // The dialog refuses a number already among the friends and the user's own.
  std::vector<localdb::User> present;
  // Copies, not the shared pointers, so the dialog cannot change the ticks of the list.
  for (const FriendPtr& f : bloc_->state().friends) present.push_back(*f);
  QPointer<FriendBloc> bloc = bloc_.get();
  FindUserDialog dialog(
      [bloc](const localdb::User& user) {
        if (bloc) bloc->add(FriendAddEvent{user});
      },
      QStringLiteral("افزودن"), true, std::move(present), repository_.accountRepository().getCurrentUserModel());
  dialog.show(this);
}

void FriendPage::confirmRemove(const localdb::User& user) {
  ConfirmBottomSheet sheet;
  sheet.title = QStringLiteral("حذف مخاطب");
  sheet.message = QStringLiteral("آیا از حذف این مخاطب اطمینان دارید؟");
  sheet.animation = Utility::assetsRoot() + QStringLiteral("/lottie/anim_delete.json");
  QPointer<FriendBloc> bloc = bloc_.get();
  // The user is captured by value: the reference may point to a list entry that is gone by the
  // time the deletion is confirmed.
  sheet.onConfirm = [bloc, user] {
    if (bloc) bloc->add(FriendRemoveEvent{user});
  };
  sheet.show(this);
}

}  // namespace app
