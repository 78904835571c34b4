/*
 * Reads tasks from the local store and sends changes to them to the server, storing the record
 * that comes back. Local reads run inside guarded and answer an empty result or 0 on failure. Two
 * paths also synchronise: editing does so before it sends, to work from fresh data, and marking a
 * task done does so afterwards, only if the answer could not be stored. Both pass on the
 * repository's shared gate for that.
 */
#include "repository/task_repository.h"

#include "api/folvan_api.h"
#include "api/task_api.h"
#include "local_database/util/util.h"
#include "record_merge.h"
#include "record_requests.h"
#include "repository/initial_repository.h"

namespace repository {

using localdb::FolvanDatabase;
using localdb::Task;
using localdb::TaskDbApi;
using support::guarded;

namespace {

QCoro::Task<bool> sendTaskRemoval(api::FolvanApi& api, FolvanDatabase& database, std::string serverId) {
  const auto tokens = support::tokensOf(database);
  // serverId is passed without a move because the lambda below copies it. This function is not a
  // coroutine, so its parameters are gone once it returns; the lambda runs later and must own its
  // id, whereas the database is referenced and has to outlive the task.
  auto request = api.taskApi().removeTask(tokens.access, tokens.refresh, serverId);
  // Gone is the outcome asked for, also when the server's notification removed it first.
  return support::removeAccepted(api.connection(), "removeTask", std::move(request), [&database, serverId] {
    TaskDbApi records(database);
    records.removeTask(serverId);
    // Success is judged by looking the task up afterwards, not by what removeTask did, so a task
    // that was already gone counts as removed.
    return !records.findByServerId(serverId);
  });
}

QCoro::Task<bool> sendDone(api::FolvanApi& api, FolvanDatabase& database, std::shared_ptr<SyncGate> gate,
                           std::string description, std::string serverId) {
  const auto tokens = support::tokensOf(database);
  auto awaited = support::awaitAnswer(
      api.connection(), "doneTask",
      api.taskApi().doneTask(tokens.access, tokens.refresh, std::move(description), std::move(serverId)));
  const auto answer = co_await std::move(awaited);
  // This is the only place that answers false. Once the server has accepted, the result is true
  // whatever happens to the local store.
  if (!answer) co_return false;
  // The outcome is kept in a flag because co_await is not allowed inside a catch handler. An
  // answer without a record and a store that throws both give false and lead to the
  // synchronisation.
  const bool stored = guarded("doneTask", false, [&] {
    const support::Json* record = support::answerRecord(answer);
    if (!record) return false;
    TaskDbApi(database).saveTask(*record);
    return true;
  });
  // The server has marked it done: a store that could not take the answer catches up from the
  // server's delta.
  if (!stored) {
    // A failed synchronisation is only logged: the task is done on the server, and answering false
    // would invite the user to do it again.
    try {
      co_await InitialRepository(api, database, std::move(gate)).sync();
    } catch (const std::exception& error) {
      support::logFailure("doneTask: synchronising", error);
    }
  }
  co_return true;
}

// Gives saveTask, which is not a coroutine, a finished empty result for when there is nothing to
// send.
QCoro::Task<std::optional<Task>> noTask() { co_return std::nullopt; }

QCoro::Task<std::optional<Task>> sendTaskEdit(api::FolvanApi& api, FolvanDatabase& database,
                                              std::shared_ptr<SyncGate> gate, std::int64_t localId, TaskFields opened,
                                              TaskFields edited) {
  // The task as the server holds it now: the delta brings another member's change.
  co_await InitialRepository(api, database, std::move(gate)).sync();
  // Read only after the synchronisation above; a copy fetched earlier would miss the changes it
  // brought in.
  const auto stored = guarded("editTask", std::optional<Task>(), [&] { return TaskDbApi(database).findByLocalId(localId); });
  // Removed meanwhile (the delta took it away): nothing to edit.
  if (!stored || !stored->serverId || stored->serverId->empty()) co_return std::nullopt;
  // Assignees are compared by server id, so users without one are left out of the stored side.
  std::vector<std::string> assigned;
  for (const localdb::User& user : stored->assignedTo.toVector())
    if (user.serverId && !user.serverId->empty()) assigned.push_back(*user.serverId);
  // Each field is worked out from three values: as the form opened, as the user left it, and as
  // stored after the synchronisation. A missing title or body counts as empty text, but a missing
  // colour takes the opened one: opened with "red" and none stored, the stored side reads "red",
  // as if nobody else had changed it. The order must match the fields of TaskFields.
  TaskFields out{support::laidOver(opened.title, edited.title, stored->title.value_or("")),
                 support::laidOver(opened.body, edited.body, stored->body.value_or("")),
                 support::laidOver(opened.color, edited.color, stored->color.value_or(opened.color)),
                 support::laidOverSet(opened.assignees, edited.assignees, assigned)};
  const auto tokens = support::tokensOf(database);
  auto request = api.taskApi().editTask(tokens.access, tokens.refresh, *stored->serverId, std::move(out.title),
                                        std::move(out.body), std::move(out.color), std::move(out.assignees));
  co_return co_await support::storeRecord<Task>(
      api.connection(), "editTask", std::move(request),
      [&database](const support::Json& record) { return TaskDbApi(database).saveTask(record); });
}

}  // namespace

QCoro::Task<std::optional<Task>> TaskRepository::saveTask(std::vector<std::string> assignees, std::string body,
                                                          std::string color, std::optional<std::int64_t> localId,
                                                          std::string title) const {
  // Stays empty for a new task; whether it is set decides below between editTask and createTask.
  std::optional<std::string> serverId;
  if (localId) {
    // Edited under the server id of the stored task; one that is gone has nothing to edit.
    const auto stored = guarded("saveTask", std::optional<Task>(), [&] { return taskDbApi_.findByLocalId(*localId); });
    if (!stored || !stored->serverId || stored->serverId->empty()) return noTask();
    serverId = stored->serverId;
  }
  const auto tokens = support::tokensOf(database_);
  // Only the chosen branch is evaluated, so the texts and assignees are moved once although both
  // branches name them.
  auto request = serverId ? api_.taskApi().editTask(tokens.access, tokens.refresh, *serverId, std::move(title),
                                                    std::move(body), std::move(color), std::move(assignees))
                          : api_.taskApi().createTask(tokens.access, tokens.refresh, std::move(title), std::move(body),
                                                      std::move(color), std::move(assignees));
  // The local reference lets the lambda capture the database itself. Naming database_ inside it
  // would capture this, and the repository may be gone by the time the answer arrives.
  FolvanDatabase& database = database_;
  return support::storeRecord<Task>(
      api_.connection(), "saveTask", std::move(request),
      [&database](const support::Json& record) { return TaskDbApi(database).saveTask(record); });
}

QCoro::Task<std::optional<Task>> TaskRepository::editTask(std::int64_t localId, TaskFields opened,
                                                          TaskFields edited) const {
  // Merges with what the server holds, unlike saveTask, which sends the given fields over whatever
  // is there.
  return sendTaskEdit(api_, database_, gate_, localId, std::move(opened), std::move(edited));
}

QCoro::Task<bool> TaskRepository::doneTask(std::string description, std::string serverId) const {
  return sendDone(api_, database_, gate_, std::move(description), std::move(serverId));
}

QCoro::Task<bool> TaskRepository::removeTask(std::string serverId) const {
  return sendTaskRemoval(api_, database_, std::move(serverId));
}

std::int64_t TaskRepository::getTasksCount(bool done) const {
  // A failed count also reads as 0, so 0 does not prove that there are no tasks.
  return guarded("getTasksCount", std::int64_t{0}, [&] { return taskDbApi_.getTasksCount(done); });
}

std::vector<Task> TaskRepository::searchTasks(bool done, const std::optional<std::string>& keyword) const {
  return guarded("searchTasks", std::vector<Task>(), [&] {
    // A missing keyword is passed on as nullopt and not turned into an empty text; only a given
    // one goes through fixNumbers before the search.
    const auto text = keyword ? std::optional<std::string>(localdb::Util::fixNumbers(*keyword)) : std::nullopt;
    return taskDbApi_.searchTasks(done, text);
  });
}

std::optional<Task> TaskRepository::findByServerId(const std::string& serverId) const {
  // Nullopt stands for both "not found" and "the lookup threw"; only the second leaves a log
  // entry.
  return guarded("findByServerId", std::optional<Task>(), [&] { return taskDbApi_.findByServerId(serverId); });
}

std::optional<Task> TaskRepository::findByLocalId(std::int64_t id) const {
  return guarded("findByLocalId", std::optional<Task>(), [&] { return taskDbApi_.findByLocalId(id); });
}

}  // namespace repository
