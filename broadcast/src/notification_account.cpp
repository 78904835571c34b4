// Account and agent notices: agents added, edited, replaced, removed or given a new status,
// the account's profile, image and form settings, sign-in and kick notices, and the server's
// request to show the sign-in page. A notice that withdraws this client's right to stay
// signed in asks for a sign-out.

#include <optional>
#include <utility>

#include "local_database/api/account_db_api.h"
#include "local_database/api/agent_db_api.h"
#include "local_database/dao/user_dao.h"
#include "local_database/enums/agent_access.h"
#include "local_database/folvan_database.h"
#include "local_database/util/get_members.h"
#include "notification_families.h"

namespace broadcast::notification {

namespace {

using GM = localdb::GetMembers;

// This client's side of a notice: who is signed in, and under which manager.
struct Me {
  std::string serverId;
  bool hasManager = false;
  std::string managerServerId;
};

std::optional<Me> signedIn(localdb::FolvanDatabase& db) {
  const auto& current = db.currentUser();
  if (!current) return std::nullopt;
  Me me;
  me.serverId = current->serverId.value_or(std::string());
  if (current->parent.hasTarget()) {
    me.hasManager = true;
    if (const auto manager = current->parent.target()) me.managerServerId = manager->serverId.value_or(std::string());
  }
  return me;
}

// The notice names the signed-in account: the manager's own, or an agent under its manager.
bool concernsMe(const Me& me, const Json& data) {
  const std::string userId = GM::getString(data, "user_id");
  const auto agentId = GM::getStringNullable(data, "agent_id");
  if (me.serverId.empty()) return false;
  if (me.serverId == userId && !me.hasManager) return true;
  return agentId && me.serverId == *agentId && me.hasManager && me.managerServerId == userId;
}

// What the signed-in member's rights rest on: her rights and her type in the agency.
std::pair<std::optional<int64_t>, std::optional<int64_t>> rightsOf(localdb::FolvanDatabase& db) {
  const auto& current = db.currentUser();
  if (!current) return {};
  return {current->access, current->dbAgentType()};
}

Outcome accountPost(const Notice& n, std::string id) {
  Outcome outcome;
  outcome.post = Post{"account_notify", Json{{"type", n.type}, {"id", std::move(id)}}};
  return outcome;
}

Outcome notApplied() {
  Outcome outcome;
  outcome.applied = false;
  return outcome;
}

}  // namespace

Outcome handleAccountEvents(const Notice& n) {
  const std::optional<Me> me = signedIn(n.db);
  localdb::AccountDbApi accounts(n.db);

  if (n.type == "kick" || n.type == "login") {
    if (!me) return notApplied();
    const int64_t platform = GM::getInt(n.data, "platform");
    Outcome outcome = accountPost(n, "");
    // 64: this desktop client.
    outcome.signOut = platform == 64 && concernsMe(*me, n.data);
    return outcome;
  }

  if (n.type == "agent_create" || n.type == "agent_edit") {
    const Json* agent = GM::getMapNullable(n.data, "agent_ref");
    const std::string agentId = agent ? GM::getString(*agent, "_id") : std::string();
    const bool aboutMe = me && me->hasManager && !agentId.empty() && me->serverId == agentId;
    const auto rightsBefore = rightsOf(n.db);
    accounts.saveAgentWithData(n.data);
    Outcome outcome = accountPost(n, agentId);
    // The member signed in here was given other rights or another type: a delta brings what
    // they now open (owners, private files, binders, others' tasks) and takes what they close.
    outcome.fetch = aboutMe && rightsOf(n.db) != rightsBefore;
    if (me) {
      const int64_t access = GM::getInt(n.data, "access");
      // A device lock given to the agent signed in here ends its session on this device.
      outcome.signOut = localdb::hasAccess(localdb::AgentAccess::lockDevice, access) && me->hasManager &&
                        !agentId.empty() && me->serverId == agentId;
    }
    return outcome;
  }

  if (n.type == "agent_replace" || n.type == "agent_remove") {
    const Json& removed = GM::getMap(n.data, "remove");
    const std::string leaving = refId(removed, "agent_ref");
    if (n.type == "agent_replace")
      accounts.agentReplace(GM::getMapNullable(n.data, "append"), removed);
    else
      accounts.removeAgent(leaving);
    Outcome outcome = accountPost(n, GM::getStringNullable(removed, "_id").value_or(std::string()));
    outcome.signOut = me && me->hasManager && me->serverId == leaving;
    // Replaced or removed, the member is no longer of the agency.
    outcome.signOutReason = SignOutReason::removed;
    return outcome;
  }

  if (n.type == "agent_status") {
    Outcome outcome = accountPost(n, "");
    if (!me) return outcome;
    const Json& ref = GM::getMap(n.data, "agent_ref");
    const std::string agentId = refId(ref, "agent_ref");
    const int64_t status = GM::getInt(GM::getMap(ref, "status"), "type");
    localdb::AgentDbApi(n.db).changeAgentStatus(agentId, status);
    // 2: inactive.
    outcome.signOut = status == 2 && !me->serverId.empty() && me->serverId == agentId;
    outcome.signOutReason = SignOutReason::deactivated;
    return outcome;
  }

  if (n.type == "edit") {
    const std::string id = GM::getString(n.data, "_id");
    accounts.editUserWithData(n.data);
    return accountPost(n, id);
  }

  if (n.type == "account") {
    const std::string id = GM::getString(n.data, "_id");
    const auto image = GM::getStringNullable(n.data, "profile_image");
    for (auto& user : accounts.findUsersByServerId(id)) {
      user.image = image;
      accounts.saveUser(user);
    }
    return accountPost(n, id);
  }

  if (n.type == "setting") {
    if (!me) return notApplied();
    if (concernsMe(*me, n.data)) accounts.applySettings(n.data);
    return accountPost(n, "");
  }

  if (n.type == "login_popup") {
    Outcome outcome = accountPost(n, "");
    outcome.loginPopup = true;
    return outcome;
  }

  return accountPost(n, "");
}

}  // namespace broadcast::notification
