/*
 * Holds the logic of the editor for one shelf, new or existing; its handlers copy the state,
 * change the copy and emit it. The initial event loads the shelf and the agents and keeps the
 * loaded name and colours as base values. These show what the user has changed when the shelf
 * changes elsewhere, and go along with an edit as the old values. Agents stand in two lists, all
 * of them and those the search shows, and a tick must be set in both. A submit marks the state as
 * loading, awaits the repository and closes the editor only on success.
 */
#include "app/shelves/shelves_bloc.h"

#include <QVariant>

#include <string>

#include "app/common/util/statics.h"
#include "broadcast/event_bus.h"
#include "app/common/util/utility.h"
#include "app/shelves/shelves_open_model.h"
#include "repository/account_repository.h"
#include "repository/application_repository.h"
#include "repository/over_server.h"
#include "repository/shelves_repository.h"

namespace app {

const QString ShelvesBloc::kEmptyName = QStringLiteral("لطفا نام کمد را انتخاب نمایید!");
const QString ShelvesBloc::kChangedElsewhere =
    QStringLiteral("این کمد همین حالا جای دیگری تغییر کرد؛ تغییرات شما روی آن ثبت می‌شود.");

namespace {

// Sets the tick of the agent with that local id (or of every agent) in `agents`.
void tick(std::vector<localdb::User>& agents, std::optional<std::int64_t> userId, bool ticked) {
  for (localdb::User& agent : agents) {
    // The tick is set, not flipped, so the same event arriving twice does no harm.
    if (!userId || agent.id == *userId) agent.checked = ticked;
  }
}

}  // namespace

ShelvesBloc::ShelvesBloc(repository::ApplicationRepository& repository)
    : Bloc<ShelvesState>(ShelvesState{}), repository_(repository) {
  on<ShelvesInitialEvent>([this](const ShelvesInitialEvent& e) { onInitial(e); });
  on<ShelvesColorEvent>([this](const ShelvesColorEvent& e) {
    ShelvesState next = state();
    next.color = e.index;
    emitState(std::move(next));
  });
  on<ShelvesBannerColorEvent>([this](const ShelvesBannerColorEvent& e) {
    ShelvesState next = state();
    next.bannerColor = e.index;
    emitState(std::move(next));
  });
  // onSubmit is a coroutine that waits for the save, so its task is returned to the bloc.
  on<ShelvesSubmitEvent>([this](ShelvesSubmitEvent) { return onSubmit(); });
  on<ShelvesAccessCheckedEvent>([this](const ShelvesAccessCheckedEvent& e) { onAccessChanged(e); });
  on<ShelvesAccessSelectAllEvent>([this](const ShelvesAccessSelectAllEvent& e) { onAccessSelectAll(e); });
  on<ShelvesAccessSearchEvent>([this](const ShelvesAccessSearchEvent& e) { onAccessSearch(e); });
  on<ShelvesChangedElsewhereEvent>([this](ShelvesChangedElsewhereEvent) { onChangedElsewhere(); });
}

void ShelvesBloc::onInitial(const ShelvesInitialEvent& event) {
  const repository::AccountRepository accounts = repository_.accountRepository();
  const localdb::UserModel user = accounts.getCurrentUserModel();
  const ShelvesOpenModel open = ShelvesOpenModel::fromJson(event.query);
  std::optional<localdb::Shelves> shelf;
  // If no shelf has this local id, the editor goes on as for a new one: empty name, default
  // colours and no shelvesId.
  if (open.shelvesId) shelf = repository_.shelvesRepository().findByLocalId(*open.shelvesId);
  const bool hasAgent = user.hasAgent();
  std::vector<localdb::User> agents;
  if (hasAgent) agents = accounts.getUserAgents(user.manager());

  ShelvesState next = state();
  next.status = ShelvesStatus::normal;
  // Copies of the state share this controller through the pointer, so text typed later is seen by
  // whichever copy is read.
  next.nameController = std::make_shared<TextController>();
  if (shelf) {
    next.nameController->text = QString::fromStdString(shelf->title.value_or(std::string()));
    next.shelvesId = shelf->id;
  } else {
    next.shelvesId.reset();
  }
  // A new shelf, or one stored without a colour, starts with index 3; the banner colour does the
  // same.
  next.color = shelf && shelf->type ? static_cast<int>(*shelf->type) : 3;
  next.bannerColor = shelf && shelf->bannerColor ? static_cast<int>(*shelf->bannerColor) : 3;
  // The base values are taken after the defaults, so an untouched editor always equals its base at
  // the start.
  next.baseName = next.nameController->text;
  next.baseColor = next.color;
  next.baseBannerColor = next.bannerColor;
  // Access is chosen only while creating a shelf; onSubmit likewise collects agents only when
  // there is no shelvesId.
  next.checkAccess = hasAgent && !shelf;
  // Must stay before the move in the next line, which empties the local list.
  next.showAgents = agents;
  next.agents = std::move(agents);
  next.firstShelves = open.firstShelves;
  emitState(std::move(next));
  // Notices are matched by server id, so a shelf without one has nothing to listen for.
  if (shelf && shelf->serverId) {
    const std::string serverId = *shelf->serverId;
    // The bloc's address in the name keeps the registrations of two open editors apart.
    repository_.bus().registerHandler(
        "shelf_notify", "shelves-editor-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)),
        [this, serverId](const broadcast::EventBus::Json& notice) {
          // Notices without a text id, or about another shelf, are dropped.
          const auto id = notice.find("id");
          if (id != notice.end() && id->is_string() && id->get<std::string>() == serverId)
            add(ShelvesChangedElsewhereEvent{});
        },
        this);
  }
}

void ShelvesBloc::onChangedElsewhere() {
  const ShelvesState& now = state();
  // The editor's own save is answered by the same notice.
  if (now.loading || now.status != ShelvesStatus::normal || !now.shelvesId) return;
  // The new values come from the local store; the notice only said that something changed.
  const std::optional<localdb::Shelves> shelf = repository_.shelvesRepository().findByLocalId(*now.shelvesId);
  if (!shelf) return;
  const QString name = QString::fromStdString(shelf->title.value_or(std::string()));
  // A colour missing in the store counts as unchanged.
  const int color = shelf->type ? static_cast<int>(*shelf->type) : now.baseColor;
  const int bannerColor = shelf->bannerColor ? static_cast<int>(*shelf->bannerColor) : now.baseBannerColor;
  // Stops here without a message when the store still matches the base.
  if (name == now.baseName && color == now.baseColor && bannerColor == now.baseBannerColor) return;
  ShelvesState next = now;
  // What this user has not touched follows the other's change; what he changed stays his.
  if (next.nameController) next.nameController->text = repository::overServer(now.baseName, next.nameController->text, name);
  // With base 3 and a stored 5, a user still on 3 moves to 5, while one who picked 7 keeps 7.
  next.color = repository::overServer(now.baseColor, next.color, color);
  next.bannerColor = repository::overServer(now.baseBannerColor, next.bannerColor, bannerColor);
  // The base moves on to the stored values, so the next notice or save is compared with them and
  // not with the older ones.
  next.baseName = name;
  next.baseColor = color;
  next.baseBannerColor = bannerColor;
  next.changedElsewhere = true;
  emitState(std::move(next));
  Utility::showSnack(kChangedElsewhere);
}

void ShelvesBloc::onAccessChanged(const ShelvesAccessCheckedEvent& event) {
  ShelvesState next = state();
  // onSubmit reads agents and the search result is showAgents; ticking just one would let them
  // drift apart.
  tick(next.agents, event.userId, event.ticked);
  tick(next.showAgents, event.userId, event.ticked);
  emitState(std::move(next));
}

void ShelvesBloc::onAccessSelectAll(const ShelvesAccessSelectAllEvent& event) {
  // Hidden agents too: "all" means the whole agency, not only what the search shows.
  ShelvesState next = state();
  tick(next.showAgents, std::nullopt, event.ticked);
  tick(next.agents, std::nullopt, event.ticked);
  next.allAgentsSelected = event.ticked;
  emitState(std::move(next));
}

void ShelvesBloc::onAccessSearch(const ShelvesAccessSearchEvent& event) {
  ShelvesState next = state();
  next.showAgents.clear();
  const std::string text = event.text.toStdString();
  // Filters the full list, ticks included, so an agent ticked and then hidden comes back ticked.
  // The match is a case-sensitive part of the name.
  for (const localdb::User& agent : next.agents) {
    // An empty search shows everybody, also agents without a name.
    if (text.empty() || (agent.fullName && agent.fullName->find(text) != std::string::npos))
      next.showAgents.push_back(agent);
  }
  emitState(std::move(next));
}

OwnedTask<> ShelvesBloc::onSubmit() {
  const ShelvesState start = state();
  // A second tap during a save, or after the editor has closed, does nothing.
  if (start.loading || start.status == ShelvesStatus::close) co_return;
  const QString name = start.nameController ? start.nameController->text.trimmed() : QString();
  if (name.isEmpty()) {
    Utility::showSnack(kEmptyName, true);
    co_return;
  }
  ShelvesState busy = start;
  busy.loading = true;
  emitState(std::move(busy));

  std::vector<std::string> access;
  if (!start.shelvesId) {
    // Goes through all agents, so a ticked one hidden by the search is still granted access.
    for (const localdb::User& agent : start.agents) {
      // An agent the server never named cannot be granted anything.
      if (agent.checked && agent.serverId && !agent.serverId->empty()) access.push_back(*agent.serverId);
    }
  }
  const repository::ShelvesRepository shelves = repository_.shelvesRepository();
  // An edit sends old and new values, each as name, banner colour, colour. The banner colour comes
  // before the colour in saveShelves too, and swapping two numbers would go unnoticed.
  auto request =
      start.shelvesId
          ? shelves.editShelves(*start.shelvesId, {start.baseName.trimmed().toStdString(), start.baseBannerColor, start.baseColor},
                                {name.toStdString(), start.bannerColor, start.color})
          : shelves.saveShelves(std::move(access), start.bannerColor, start.color, std::nullopt, name.toStdString());
  const std::optional<repository::ShelvesModel> saved = co_await std::move(request);

  // Read afresh, because other events may have changed the state during the wait; emitting start
  // again would undo them.
  ShelvesState done = state();
  done.loading = false;
  if (saved) {
    // A copy: the opener's callback empties the slot while it runs.
    if (const auto callback = pageResultCallback()) callback(QVariant::fromValue(*saved));
    done.status = ShelvesStatus::close;
  }
  // After a failed save only loading is cleared, so the editor stays open with its input and can
  // submit again.
  emitState(std::move(done));
}

}  // namespace app
