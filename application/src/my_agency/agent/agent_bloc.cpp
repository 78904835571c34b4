/*
 * Holds the state of an editor that creates or changes one agency member, and turns events into
 * new states. Handlers copy the current state, alter the copy and emit it, while the checklist
 * items stay shared between the copies. The initial event has to come first: the other handlers do
 * nothing unless the status is normal, and only a manager with a readable query gets that far.
 * Beside the edited access and type the state keeps the base values they started from; a change
 * made elsewhere is merged against that base, and saving an existing member sends both.
 */
#include "app/my_agency/agent/agent_bloc.h"

#include <QLoggingCategory>
#include <QVariant>

#include <algorithm>

#include "app/common/util/statics.h"
#include "app/common/util/utility.h"
#include "broadcast/event_bus.h"
#include "app/my_agency/agent/agent_open_model.h"
#include "repository/account_repository.h"
#include "repository/agent_repository.h"
#include "repository/application_repository.h"
#include "repository/folvan_repository.h"
#include "repository/over_server.h"
#include "repository/shelves_repository.h"

Q_LOGGING_CATEGORY(lcAgentEditor, "folvan.agent_editor")

namespace app {

namespace {

// Collects the data string of the ticked items in list order. The pointer form of any_cast gives
// null instead of throwing when the data has another type; such an item still adds an empty entry,
// so the result has one entry for each tick.
std::vector<std::string> tickedIds(const CheckListItems& items) {
  std::vector<std::string> out;
  for (const auto& item : items) {
    if (!item->isChecked) continue;
    const auto* id = std::any_cast<std::string>(&item->data);
    out.push_back(id ? *id : std::string());
  }
  return out;
}

}  // namespace

const QString& AgentBloc::missingMessage() {
  static const QString text = QStringLiteral("این کاربر در بنگاه شما یافت نشد");
  return text;
}

const QString& AgentBloc::changedElsewhereMessage() {
  static const QString text =
      QStringLiteral("دسترسی های این کاربر همین حالا جای دیگری تغییر کرد؛ تنها تغییرات شما روی آن ثبت می‌شود.");
  return text;
}

AgentBloc::AgentBloc(repository::ApplicationRepository& repository)
    : Bloc<AgentState>(AgentState{}), repository_(repository) {
  on<AgentInitialEvent>([this](const AgentInitialEvent& e) { onInitial(e); });
  on<AgentTypeChangeEvent>([this](const AgentTypeChangeEvent& e) { onTypeChange(e); });
  on<AgentAccessChangeEvent>([this](const AgentAccessChangeEvent& e) { onAccessChanged(e); });
  on<AgentChangePageEvent>([this](const AgentChangePageEvent& e) { onPageChanged(e); });
  on<AgentAccessSearchEvent>([this](const AgentAccessSearchEvent& e) { onSearchAccess(e); });
  on<AgentAccessSelectAllEvent>([this](const AgentAccessSelectAllEvent& e) { onAccessSelectAll(e); });
  // Submitting waits for the repository, so this handler alone hands its coroutine back to the
  // bloc.
  on<AgentSubmitEvent>([this](const AgentSubmitEvent&) { return onSubmit(); });
  on<AgentChangedElsewhereEvent>([this](AgentChangedElsewhereEvent) { onChangedElsewhere(); });
}

// Checks the signed-in user, then the query, then fills the lists, and emits one finished state at
// the end. A user below manager level ends in denied. An unreadable query emits nothing and leaves
// the status at open, so another initial event would still be accepted.
void AgentBloc::onInitial(const AgentInitialEvent& event) {
  if (state().status != AgentStatus::open) return;  // loaded once
  try {
    // A std::exception from this lookup counts as a refusal, and so does a user id of 0.
    const localdb::UserModel model = repository_.accountRepository().getCurrentUserModel();
    allowed_ = model.user.id != 0 && model.isManagerLevel();
  } catch (const std::exception& error) {
    qCWarning(lcAgentEditor) << "no signed-in user:" << error.what();
    allowed_ = false;
  }
  AgentState out = state();
  if (!allowed_) {
    out.status = AgentStatus::denied;
    emitState(std::move(out));
    return;
  }
  const std::optional<AgentOpenModel> open = AgentOpenModel::fromJsonText(event.query);
  if (!open) {
    qCWarning(lcAgentEditor) << "the query is not an open model";
    return;
  }
  // The server id goes into the item as a std::string, because tickedIds casts the data to exactly
  // that type. Every item starts unticked.
  for (const repository::FolvanModel& folvan : repository_.folvanRepository().getUserFolvans())
    out.folvans.append(std::make_shared<CheckListItem>(QString::fromStdString(folvan.getChronologicalTitle()), false,
                                                       folvan.folvan.serverId.value_or(std::string())));
  for (const repository::ShelvesModel& shelf : repository_.shelvesRepository().getShelves())
    out.shelves.append(std::make_shared<CheckListItem>(QString::fromStdString(shelf.shelf.title.value_or("")), false,
                                                       shelf.shelf.serverId.value_or(std::string())));
  out.status = AgentStatus::normal;
  out.agentId = open->agentId;
  out.access = open->access;
  out.type = open->type;
  // Base and edited values start equal, so any later difference between them is this user's own
  // change.
  out.baseAccess = open->access;
  out.baseType = open->type;
  out.isEditing = open->isEditing;
  out.image = QString::fromStdString(open->image);
  out.fullName = QString::fromStdString(open->fullName);
  out.mobile = QString::fromStdString(open->mobile);
  out.currentPage = 0;
  // The shown lists hold the same item pointers as the full ones, so a tick made in a filtered
  // list is also there in the full list.
  out.showFolvans = out.folvans;
  out.showShelves = out.shelves;
  emitState(std::move(out));
  if (!open->isEditing) return;
  const std::string agentId = open->agentId;
  // Only an existing member can change elsewhere while the editor is open. The bloc's address in
  // the key keeps two open editors apart, and the id is captured by copy, so it does not depend on
  // the state. Notices without a type or id are skipped before either is read.
  repository_.bus().registerHandler(
      "account_notify", "agent-editor-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)),
      [this, agentId](const broadcast::EventBus::Json& notice) {
        const auto type = notice.find("type");
        const auto id = notice.find("id");
        if (type != notice.end() && *type == "agent_edit" && id != notice.end() && *id == agentId)
          add(AgentChangedElsewhereEvent{});
      },
      this);
}

// Merges a change saved by someone else into the open editor. The new values are read through the
// account repository, not from the notice; a member that is not found there, or has no access
// value, leaves the editor as it is.
void AgentBloc::onChangedElsewhere() {
  // The editor's own save is answered by the same notice.
  if (state().status != AgentStatus::normal || saving_) return;
  const std::optional<localdb::User> member = repository_.accountRepository().findByServerId(state().agentId);
  if (!member || !member->access) return;
  const std::int64_t access = *member->access;
  const localdb::AgentType type = member->agentType.value_or(state().baseType);
  // A notice that brings nothing new against the base ends here, without a message. A missing type
  // was replaced by the base type above and so counts as unchanged.
  if (access == state().baseAccess && type == state().baseType) return;
  AgentState out = state();
  // The ticks this user has not touched follow the other manager's change; his own stay.
  out.access = repository::bitsOverServer(out.baseAccess, out.access, access);
  out.type = repository::overServer(out.baseType, out.type, type);
  // The base moves only after both merges have used the old one. From here on the next notice is
  // compared with these values, and a save sends them as its starting point.
  out.baseAccess = access;
  out.baseType = type;
  out.changedElsewhere = true;
  emitState(std::move(out));
  Utility::showSnack(changedElsewhereMessage());
}

// Choosing a type replaces the whole mask with that type's default, so rights switched by hand
// before are lost, even when the same type is chosen again.
void AgentBloc::onTypeChange(const AgentTypeChangeEvent& event) {
  if (state().status != AgentStatus::normal) return;
  AgentState out = state();
  out.type = event.type;
  out.access = defaultAccess(event.type);
  emitState(std::move(out));
}

void AgentBloc::onAccessChanged(const AgentAccessChangeEvent& event) {
  if (state().status != AgentStatus::normal || event.access == localdb::AgentAccess::unknown) return;
  AgentState out = state();
  // The code of a right is its bit in the mask. With access 0101, switching on 0010 gives 0111,
  // and switching off 0100 gives 0001; the other bits stay.
  const std::int64_t bit = localdb::code(event.access);
  out.access = event.value ? (out.access | bit) : (out.access & ~bit);
  emitState(std::move(out));
}

void AgentBloc::onPageChanged(const AgentChangePageEvent& event) {
  if (state().status != AgentStatus::normal) return;
  AgentState out = state();
  // Page 0 is the type, 1 the folvans and 2 the shelves; a number outside that range ends at the
  // nearest page.
  out.currentPage = std::clamp(event.page, 0, 2);
  emitState(std::move(out));
}

// Filters the list of the current page into its shown list, always starting from the full list, so
// shortening the text brings items back and an empty text shows them all. The event names no page:
// page 1 means folvans, any other page shelves.
void AgentBloc::onSearchAccess(const AgentAccessSearchEvent& event) {
  if (state().status != AgentStatus::normal) return;
  AgentState out = state();
  const bool folvans = out.currentPage == 1;
  CheckListItems shown;
  for (const auto& item : folvans ? out.folvans : out.shelves)
    if (item->title.contains(event.text)) shown.append(item);
  (folvans ? out.showFolvans : out.showShelves) = shown;
  emitState(std::move(out));
}

// Ticks are set on the shared items themselves, so the shown list changes with the full one. The
// flag records the last choice made here; ticking single rows does not alter it.
void AgentBloc::onAccessSelectAll(const AgentAccessSelectAllEvent& event) {
  if (state().status != AgentStatus::normal) return;
  AgentState out = state();
  const bool folvans = out.currentPage == 1;
  // The hidden items too: select all means the whole list, whatever the search shows.
  for (const auto& item : folvans ? out.folvans : out.shelves) item->setChecked(event.value);
  (folvans ? out.allFolvanSelected : out.allShelvesSelected) = event.value;
  emitState(std::move(out));
}

// Saves the member and closes the editor on success. The saving_ flag stops a second press while
// the request runs, and also stops onChangedElsewhere from merging the notice of this very save.
OwnedTask<> AgentBloc::onSubmit() {
  if (state().status != AgentStatus::normal || saving_) co_return;
  saving_ = true;
  const AgentState& s = state();
  const bool editing = s.isEditing;
  if (editing && !repository_.accountRepository().findByServerId(s.agentId)) {
    // A live update removed the member while the editor was open: nothing to edit.
    saving_ = false;
    AgentState out = state();
    out.status = AgentStatus::missing;
    emitState(std::move(out));
    co_return;
  }
  std::optional<std::vector<std::string>> folvanIds;
  std::optional<std::vector<std::string>> shelfIds;
  if (!editing) {
    // A vice manager opens every binder and shelf without a list of its own.
    const bool vice = s.type == localdb::AgentType::viceManager;
    folvanIds = vice ? std::vector<std::string>{} : tickedIds(s.folvans);
    shelfIds = vice ? std::vector<std::string>{} : tickedIds(s.shelves);
  }
  // An edit sends base and current values in pairs and no id lists; a new member sends the current
  // values with both lists.
  auto request = editing ? repository_.agentRepository().editAgent(s.agentId, s.baseAccess, s.access,
                                                                   localdb::code(s.baseType), localdb::code(s.type))
                         : repository_.agentRepository().saveAgent(s.access, s.agentId, editing, std::move(shelfIds),
                                                                   localdb::code(s.type), std::move(folvanIds));
  const std::optional<localdb::User> saved = co_await std::move(request);
  // Cleared before the result is checked: after a failed save the status is still normal, so the
  // user can press again.
  saving_ = false;
  if (!saved) co_return;
  // A copy: the opener's routine empties the slot while it runs.
  if (const auto slot = pageResultCallback()) slot(QVariant::fromValue(*saved));
  // The opener gets the saved member before the close state goes out, because AgentPage leaves as
  // soon as it sees that state. The state is read afresh, since it may have changed during the
  // wait.
  AgentState out = state();
  out.status = AgentStatus::close;
  emitState(std::move(out));
}

}  // namespace app
