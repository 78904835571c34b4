/*
 * Turns the server's task objects into Task records and answers the task queries of the signed-in
 * account. Saving and initial reading share one builder: the save path starts from the stored task
 * with the same server id, the initial path from an empty one, and only saveTask writes the
 * result. The JSON names people by server id while the links use local ids, so agents have to be
 * stored before the tasks that name them.
 */
#include "local_database/dao/task_dao.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "local_database/dao/user_dao.h"
#include "local_database/folvan_database.h"
#include "local_database/model/query_handles.h"
#include "local_database/util/get_members.h"
#include "local_database/util/util.h"

namespace localdb {

namespace {
using GM = GetMembers;
using TaskCondition = objectstore::Condition<Task>;

// The server ids of "assignedTo": a required list of texts.
std::vector<std::string> readAssignees(const nlohmann::ordered_json& json) {
  std::vector<std::string> ids;
  for (const auto& item : GM::getList(json, "assignedTo")) {
    if (!item.is_string()) throw JsonTypeError("task \"assignedTo\" holds a value that is not a text");
    ids.push_back(item.get<std::string>());
  }
  return ids;
}
}  // namespace

TaskDao::TaskDao(FolvanDatabase& db, UserDao& userDao) : CollectionDao(db, userDao) {}

std::optional<Task> TaskDao::findByServerId(const std::string& serverId) const {
  return getQuery<Task>(Task_.serverId.equals(serverId)).build().findFirst();
}

// An existing task is moved in with its links, so it is updated rather than rebuilt. Its optional
// fields follow the JSON alone: an absent "title" or "endDate" clears the stored one.
Task TaskDao::build(const Json& json, std::optional<Task> existing, bool createRequired) const {
  // Everything is read first, so that a type error leaves no half-built task.
  auto serverId = GM::getServerId(json);
  auto title = GM::getStringNullable(json, "title");
  auto body = GM::getStringNullable(json, "body");
  auto color = GM::getStringNullable(json, "color");
  auto description = GM::getStringNullable(json, "description");
  // An initial read may lack "create" and takes 0, which search, newest first, lists last.
  const int64_t create = createRequired ? GM::getInt(json, "create") : GM::getIntNullable(json, "create").value_or(0);
  auto endDate = GM::getIntNullable(json, "endDate");
  auto doneBy = GM::getStringNullable(json, "doneBy");
  const auto assignees = readAssignees(json);

  Task task = existing ? std::move(*existing) : Task{};
  task.serverId = std::move(serverId);
  const auto account = userDao().user();
  task.user.setTargetId(account ? account->id : 0);
  task.title = std::move(title);
  task.body = std::move(body);
  task.color = std::move(color);
  task.description = std::move(description);
  task.create = create;
  task.endDate = endDate;

  // Done follows the presence of "doneBy", not the lookup below: a task done by an agent who is
  // not stored has isDone true and completedBy 0. The link is reset first so that no earlier
  // completer remains.
  task.isDone = doneBy.has_value();
  task.completedBy.setTargetId(0);
  if (doneBy) {
    // The account is compared directly, because the lookup after it searches agents only.
    if (account && account->serverId == *doneBy) {
      task.completedBy.setTargetId(account->id);
    } else if (auto agent = userDao().findByServerId(*doneBy, UserType::agent)) {
      task.completedBy.setTargetId(agent->id);
    }
  }

  // The server always sends the whole assignee list, so the links follow it exactly.
  // Links that stay are left untouched: unlinking and relinking one agent in the same
  // put would drop the link.
  std::vector<User> wanted;
  // Agents not stored are skipped and repeats dropped by local id: "a", "b", "a" gives at most two
  // users.
  for (const auto& id : assignees) {
    auto agent = userDao().findByServerId(id, UserType::agent);
    if (!agent) continue;
    const bool seen = std::any_of(wanted.begin(), wanted.end(), [&](const User& u) { return u.id == agent->id; });
    if (!seen) wanted.push_back(std::move(*agent));
  }
  // Runs from the end so that removeAt shifts no entry still to be visited: with three links i
  // takes 2, 1, 0.
  for (std::size_t i = task.assignedTo.size(); i-- > 0;) {
    const int64_t linked = task.assignedTo[i].id;
    if (std::none_of(wanted.begin(), wanted.end(), [&](const User& u) { return u.id == linked; }))
      task.assignedTo.removeAt(i);
  }
  for (const auto& agent : wanted)
    if (task.assignedTo.indexOfId(agent.id) < 0) task.assignedTo.add(agent);
  return task;
}

Task TaskDao::saveTask(const Json& json) {
  Task task = saveTaskSync(json);
  save(task);
  return task;
}

Task TaskDao::saveTaskSync(const Json& json) const {
  return build(json, findByServerId(GM::getString(json, "_id")), true);
}

Task TaskDao::initialSave(const Json& json) const { return build(json, std::nullopt, false); }

int64_t TaskDao::getCount(bool done) const {
  const auto account = userDao().user();
  // With no account the filter asks for user 0, the value build stores in that case.
  auto builder = getQuery<Task>(Task_.isDone.equals(done) & Task_.user.equals(account ? account->id : 0));
  const auto& current = database().currentUser();
  if (current && current->userType == UserType::agent)
    builder.link(Task_.assignedTo, User_.id.equals(current->id));
  return static_cast<int64_t>(builder.build().count());
}

std::vector<Task> TaskDao::search(bool done, const std::optional<std::string>& text) const {
  const auto account = userDao().user();
  TaskCondition condition = Task_.isDone.equals(done) & Task_.user.equals(account ? account->id : 0);
  if (text) {
    const std::string fixed = Util::fixNumbers(*text);
    // The assignment binds last, so the title-or-body test joins the other filters as one group.
    condition &= Task_.title.contains(fixed) | Task_.body.contains(fixed);
  }
  auto builder = getQuery<Task>(condition);
  const auto& current = database().currentUser();
  if (current && current->userType == UserType::agent && current->agentType != AgentType::viceManager)
    builder.link(Task_.assignedTo, User_.id.equals(current->id));
  // Sorted before the limit, so the oldest tasks are the ones cut.
  return builder.order(Task_.create, objectstore::Order::Descending).build().limit(kSearchLimit).find();
}

bool TaskDao::removeByServerId(const std::string& serverId) {
  return getQuery<Task>(Task_.serverId.equals(serverId)).build().remove() > 0;
}

void TaskDao::removeByUser(int64_t userId) { getQuery<Task>(Task_.user.equals(userId)).build().remove(); }

}  // namespace localdb
