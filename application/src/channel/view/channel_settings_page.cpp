/*
 * Shows a settings form for the user's channel and saves it: a bloc keeps the state, and a page
 * draws it. The page adds the initial event, the bloc answers with a state holding the channel and
 * its permission bits, and render copies one of those bits into the check box. Ticking the box
 * changes only the bloc's state. The submit button sends it to the repository, and a successful
 * save emits the close status, on which render leaves the page.
 */
#include "app/channel/view/channel_settings_page.h"

#include "channel/view/centred_column.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

#include "app/navigation/router.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_check_box.h"
#include "app/common/widget/f_scaffold.h"
#include "common/dialog/frame_parts.h"
#include "repository/account_repository.h"
#include "repository/application_repository.h"
#include "repository/channel_repository.h"

namespace app {

const QString& ChannelSettingsBloc::noChannelMessage() {
  static const QString text = QStringLiteral("اطلاعات کانال شما ناقص است.");
  return text;
}

const QString& ChannelSettingsBloc::changedElsewhereMessage() {
  static const QString text =
      QStringLiteral("تنظیمات کانال جای دیگری تغییر کرده بود؛ تنها تغییر شما روی آن ثبت شد.");
  return text;
}

ChannelSettingsBloc::ChannelSettingsBloc(repository::ApplicationRepository& repository)
    : Bloc<ChannelSettingsState>(ChannelSettingsState{}), repository_(repository) {
  on<ChannelSettingsInitialEvent>([this](const ChannelSettingsInitialEvent&) { return onInitial(); });
  on<ChannelSettingsPermissionEvent>([this](const ChannelSettingsPermissionEvent& e) { onPermissionChanged(e); });
  on<ChannelSettingsSubmitEvent>([this](const ChannelSettingsSubmitEvent&) { return onSubmit(); });
  on<ChannelSettingsAgentSelectedEvent>([](const ChannelSettingsAgentSelectedEvent&) {});
  on<ChannelSettingsAgentRemoveEvent>([](const ChannelSettingsAgentRemoveEvent&) {});
}

// Uses the channel the repository already holds and asks the channel repository for one only when
// there is none. If that gives nothing either, a normal state is still emitted, with no opened
// channel, no selected agents and permission 0.
OwnedTask<> ChannelSettingsBloc::onInitial() {
  std::optional<api::ChannelModel> channel = repository_.channelModel();
  if (!channel) {
    auto task = repository_.channelRepository().get();
    channel = co_await std::move(task);
  }
  ChannelSettingsState next;
  next.status = ChannelSettingsStatus::normal;
  next.agents = repository_.accountRepository().getUserAgents();
  const std::vector<std::string> listed =
      channel ? channel->agents.value_or(std::vector<std::string>{}) : std::vector<std::string>{};
  // Selected agents are stored users whose server id the channel lists. They keep the order of the
  // stored users, and a listed id that has no stored user is left out.
  for (const localdb::User& agent : next.agents)
    if (agent.serverId && std::find(listed.begin(), listed.end(), *agent.serverId) != listed.end())
      next.selectedAgents.push_back(agent);
  next.permission = channel ? channel->permission : 0;
  // Kept as it was when the page opened: onSubmit hands it to changeSettings beside the edited
  // permission, and refuses to save without it.
  next.opened = channel;
  emitState(std::move(next));
}

// Sets or clears just the bits named by the event and keeps the others. With permission 5 and
// event bit 2, true gives 5 | 2 = 7; false on 7 gives 7 & ~2 = 5.
void ChannelSettingsBloc::onPermissionChanged(const ChannelSettingsPermissionEvent& event) {
  ChannelSettingsState next = state();
  next.status = ChannelSettingsStatus::normal;
  next.permission = event.value ? (next.permission | event.permission) : (next.permission & ~event.permission);
  emitState(std::move(next));
}

OwnedTask<> ChannelSettingsBloc::onSubmit() {
  // Without a channel there is nothing to set.
  if (!state().opened) {
    Utility::showSnack(noChannelMessage(), true);
    co_return;
  }
  // A second tap while the first save is still awaited ends here, so one save runs at a time.
  if (saving_) co_return;
  saving_ = true;
  auto task = repository_.channelRepository().changeSettings(*state().opened, state().permission);
  const auto saved = co_await std::move(task);
  saving_ = false;
  // A failed save emits nothing, so the page stays open with the user's choice. The flag is
  // already cleared by then, so the button works again.
  if (!saved) co_return;
  if (saved->changedElsewhere) Utility::showSnack(changedElsewhereMessage());
  // The state is read again after the wait, because the check box may have changed it meanwhile.
  ChannelSettingsState next = state();
  next.changedElsewhere = saved->changedElsewhere;
  next.status = ChannelSettingsStatus::close;
  emitState(std::move(next));
}

ChannelSettingsPage::ChannelSettingsPage(repository::ApplicationRepository& repository, QWidget* parent)
    : QWidget(parent), bloc_(makeBloc<ChannelSettingsBloc>(repository)) {
  setObjectName(QStringLiteral("page_channel_settings"));
  setLayoutDirection(Qt::RightToLeft);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);

  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 20, 0, 20);
  auto* card = new frame::Card([] { return FColors::cardBg; }, 20, false, content);
  auto* cardColumn = new QVBoxLayout(card);
  cardColumn->setContentsMargins(15, 10, 15, 10);
  // The callbacks hold a guarded pointer, so a tap that comes after the bloc is gone does nothing.
  QPointer<ChannelSettingsBloc> bloc = bloc_.get();
  auto* check = new ListCheckBox(QStringLiteral("نمایش کانال در همکاران اطراف من"), false, [bloc](bool value) {
    if (bloc) bloc->add(ChannelSettingsPermissionEvent{value, 2});
  });
  check->setObjectName(QLatin1String(checkName));
  check_ = check;
  cardColumn->addWidget(check);
  column->addWidget(card);
  column->addStretch(1);
  auto* submit = new FButton(QStringLiteral("ثبت"));
  submit->setObjectName(QLatin1String(submitName));
  submit->setBoxSize(0, 65);
  submit->setCornerRadius(22.5);
  submit->setTapAction([bloc] {
    if (bloc) bloc->add(ChannelSettingsSubmitEvent{});
  });
  column->addWidget(submit);

  auto* centre = new CentredColumn(content);

  ScaffoldBody::Options body;
  body.title = QStringLiteral("تنظیمات کانال");
  body.pageIcon = QStringLiteral("cog");
  FScaffold::Options frame;
  frame.backgroundColor = FColors::secondaryBackground;
  layout->addWidget(new FScaffold(new ScaffoldBody(body, centre), frame));
  // Subscribing comes before the initial event, so that the state it leads to reaches render.
  bloc_->subscribe(this, [this](const ChannelSettingsState& s) { render(s); });
  bloc_->add(ChannelSettingsInitialEvent{});
}

ChannelSettingsPage::~ChannelSettingsPage() = default;

void ChannelSettingsPage::render(const ChannelSettingsState& state) {
  if (state.status == ChannelSettingsStatus::close) {
    // With no page to go back to, the close status changes nothing on screen.
    if (Router* router = Router::of(this); router && router->canPop()) router->pop();
    return;
  }
  // Looks at bit 2 alone: permission 6 ticks the box (6 & 2 = 2), permission 5 does not (5 & 2 =
  // 0).
  static_cast<ListCheckBox*>(check_)->setValue((state.permission & 2) == 2);
}

}  // namespace app
