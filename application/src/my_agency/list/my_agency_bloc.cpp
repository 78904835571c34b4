/*
 * Keeps the state behind the agency's member list and carries out what the page asks of it.
 * Handlers that change what is shown copy the current state, alter the copy and emit it; its
 * status tells the view whether to draw the list, open a dialog or hide. The initial event must
 * come first, because it decides allowed_, loads the user and creates the search text the later
 * handlers read. Status, removal and access changes are coroutines that act on the selected member
 * and wait for the repository's answer.
 */
#include "app/my_agency/list/my_agency_bloc.h"

#include <QLoggingCategory>

#include <algorithm>

#include "app/common/util/utility.h"
#include "broadcast/event_bus.h"
#include "repository/account_repository.h"
#include "repository/agent_repository.h"
#include "repository/application_repository.h"

Q_LOGGING_CATEGORY(lcMyAgency, "folvan.my_agency")

namespace app {

using localdb::User;

// Cycles one column through ascending, descending and unsorted. With ascending 5, successive calls
// give 5, 6, -1 and 5 again. An order belonging to another column falls through to the last line,
// so a newly clicked column starts ascending. This needs each column to own two adjacent codes
// that no other column uses.
std::int64_t MyAgencyState::nextOrder(std::int64_t current, std::int64_t ascending) {
  if (current == ascending) return ascending + 1;
  if (current == ascending + 1) return -1;
  return ascending;
}

// Built on the first call and kept until the program ends, so callers may hold the reference.
const QString& MyAgencyBloc::deniedMessage() {
  static const QString text = QStringLiteral("دسترسی شما به این بخش توسط مدیریت محدود شده است.");
  return text;
}

const QString& MyAgencyBloc::folvanAccessSavedMessage() {
  static const QString text = QStringLiteral("دسترسی فولوان ها ثبت شد.");
  return text;
}

const QString& MyAgencyBloc::shelvesAccessSavedMessage() {
  static const QString text = QStringLiteral("دسترسی کمدها ثبت شد.");
  return text;
}

MyAgencyBloc::MyAgencyBloc(repository::ApplicationRepository& repository)
    : Bloc<MyAgencyState>(MyAgencyState{}), repository_(repository) {
  on<MyAgencyInitialEvent>([this](const MyAgencyInitialEvent&) { onInitial(); });
  on<MyAgencyNewUserEvent>([this](const MyAgencyNewUserEvent&) { onNewUser(); });
  on<MyAgencyContextMenuEvent>([this](const MyAgencyContextMenuEvent& e) { onContextMenu(e); });
  on<MyAgencyAgentRemoveEvent>([this](const MyAgencyAgentRemoveEvent&) { return onAgentRemove(); });
  on<MyAgencyChangeStatusEvent>([this](const MyAgencyChangeStatusEvent&) { return onStatusChange(); });
  on<MyAgencyAgentSaveEvent>([this](const MyAgencyAgentSaveEvent&) { onSave(); });
  // The access events are taken by value and moved into the coroutine, whose frame then owns the
  // id lists; a reference could dangle once the handler is suspended.
  on<MyAgencyFolvanAccessEvent>([this](MyAgencyFolvanAccessEvent e) { return onFolvanAccess(std::move(e)); });
  on<MyAgencyShelvesAccessEvent>([this](MyAgencyShelvesAccessEvent e) { return onShelvesAccess(std::move(e)); });
  on<MyAgencySearchEvent>([this](const MyAgencySearchEvent& e) { onSearch(e); });
  on<MyAgencyRefreshEvent>([this](const MyAgencyRefreshEvent&) { onRefresh(); });
  on<MyAgencyOrderEvent>([this](const MyAgencyOrderEvent& e) { onOrderChanged(e); });
}

// The bus drops the registrations bound to this holder (their context). A handler still running
// may end it after the interface and its repository are gone, so nothing here reaches them.
MyAgencyBloc::~MyAgencyBloc() = default;

// Queries from the state already emitted, not from a copy a handler is still preparing. A new
// order must therefore be passed in, while without one the current order applies. Before a user is
// loaded the result is empty.
std::vector<User> MyAgencyBloc::reload(std::optional<std::int64_t> order) const {
  const MyAgencyState& s = state();
  if (!s.user) return {};
  std::optional<std::string> keyword;
  if (s.searchController) keyword = s.searchController->text.toStdString();
  return repository_.accountRepository().searchUserAgents(s.user->manager(), keyword, order.value_or(s.order));
}

// Clears the selection along with the reload, so a later action needs a fresh pick from the list.
void MyAgencyBloc::emitReloaded() {
  MyAgencyState out = state();
  out.agents = reload();
  out.status = MyAgencyStatus::normal;
  out.selectedAgent.reset();
  emitState(std::move(out));
}

// Gives an empty string both when nobody is selected and when the selected member has no server
// id.
std::string MyAgencyBloc::selectedServerId() const {
  const auto& selected = state().selectedAgent;
  return selected ? selected->serverId.value_or(std::string()) : std::string();
}

void MyAgencyBloc::onInitial() {
  if (state().status != MyAgencyStatus::open) return;  // loaded once
  const repository::AccountRepository accounts = repository_.accountRepository();
  std::optional<localdb::UserModel> model;
  try {
    model = accounts.getCurrentUserModel();
    // An id of 0 counts as nobody signed in. The result is kept in allowed_, which the other
    // handlers test before doing anything.
    allowed_ = model->user.id != 0 && model->isManagerLevel();
  } catch (const std::exception& error) {
    qCWarning(lcMyAgency) << "no signed-in user:" << error.what();
    allowed_ = false;
  }
  MyAgencyState out = state();
  if (!allowed_) {
    out.status = MyAgencyStatus::denied;
    emitState(std::move(out));
    return;
  }
  out.agents = accounts.getUserAgents(model->manager());
  repository_.bus().registerHandler(
      "account_notify", kBusTag, [this](const broadcast::EventBus::Json&) { add(MyAgencyRefreshEvent{}); }, this);
  out.status = MyAgencyStatus::normal;
  // The model is moved only now because the query above still needed its manager.
  out.user = std::move(model);
  out.searchController = std::make_shared<TextController>();
  emitState(std::move(out));
}

void MyAgencyBloc::onRefresh() {
  if (!allowed_) return;
  MyAgencyState out = state();
  out.user = repository_.accountRepository().getCurrentUserModel(false);
  out.status = MyAgencyStatus::normal;
  // The ordering and the search text stay in force: the list keeps following what the header
  // and the field show.
  out.agents = reload();
  // A member removed meanwhile is no longer selected.
  if (out.selectedAgent) {
    // Matched by id and replaced with the fresh copy, so a status toggle after a refresh starts
    // from the member's current status.
    const std::int64_t id = out.selectedAgent->id;
    auto found = std::find_if(out.agents.begin(), out.agents.end(), [id](const User& u) { return u.id == id; });
    if (found == out.agents.end()) out.selectedAgent.reset();
    else out.selectedAgent = *found;
  }
  emitState(std::move(out));
}

void MyAgencyBloc::onSearch(const MyAgencySearchEvent& event) {
  if (!allowed_) return;
  MyAgencyState out = state();
  // The controller is shared between the copy and the current state, so reload() below already
  // sees the new text.
  if (out.searchController) out.searchController->text = event.text;
  out.agents = reload();
  out.status = MyAgencyStatus::normal;
  emitState(std::move(out));
}

void MyAgencyBloc::onOrderChanged(const MyAgencyOrderEvent& event) {
  if (!allowed_) return;
  MyAgencyState out = state();
  // The order is handed over because state() still holds the old one until the emit.
  out.agents = reload(event.order);
  out.order = event.order;
  out.status = MyAgencyStatus::normal;
  emitState(std::move(out));
}

void MyAgencyBloc::onNewUser() {
  if (!allowed_) return;
  MyAgencyState out = state();
  out.status = MyAgencyStatus::newAgent;
  emitState(std::move(out));
}

// Stores the tapped member as the target of the status, removal and access events, which carry no
// id of their own.
void MyAgencyBloc::onContextMenu(const MyAgencyContextMenuEvent& event) {
  if (!allowed_) return;
  MyAgencyState out = state();
  out.status = MyAgencyStatus::contextMenu;
  out.selectedAgent = event.agent;
  emitState(std::move(out));
}

void MyAgencyBloc::onSave() {
  if (!allowed_) return;
  emitReloaded();
}

OwnedTask<> MyAgencyBloc::onStatusChange() {
  if (!allowed_) co_return;
  const auto& selected = state().selectedAgent;
  // Status 1 becomes 2; any other status, or no selection, becomes 1.
  const std::int64_t status = selected && selected->status == 1 ? 2 : 1;
  // The target id is read before the wait, so a selection that changes meanwhile does not redirect
  // the request. If the answer is false nothing is emitted, and the list and selection stay as
  // they were.
  auto request = repository_.agentRepository().changeAgentStatus(selectedServerId(), status);
  const bool changed = co_await std::move(request);
  if (changed) emitReloaded();
}

OwnedTask<> MyAgencyBloc::onAgentRemove() {
  if (!allowed_) co_return;
  auto request = repository_.agentRepository().removeAgent(selectedServerId());
  const bool removed = co_await std::move(request);
  if (removed) emitReloaded();
}

OwnedTask<> MyAgencyBloc::onFolvanAccess(MyAgencyFolvanAccessEvent event) {
  if (!allowed_) co_return;
  // The list shows no access: the store holds an accepted change, the page shows nothing new.
  auto request = repository_.agentRepository().changeFolvanAccess(std::move(event.add), selectedServerId(),
                                                                   std::move(event.remove));
  // Said in words: nothing on the page changes with it. A refusal has had its error toast.
  if (co_await std::move(request)) Utility::showSnack(folvanAccessSavedMessage());
}

OwnedTask<> MyAgencyBloc::onShelvesAccess(MyAgencyShelvesAccessEvent event) {
  if (!allowed_) co_return;
  auto request = repository_.agentRepository().changeShelvesAccess(std::move(event.add), selectedServerId(),
                                                                    std::move(event.remove));
  if (co_await std::move(request)) Utility::showSnack(shelvesAccessSavedMessage());
}

}  // namespace app
