#pragma once

#include <QCoroTask>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "local_database/api/task_db_api.h"
#include "local_database/entities/task.h"

namespace api {
class FolvanApi;
}
namespace localdb {
class FolvanDatabase;
}

namespace repository {

class SyncGate;

// What the task editor sends of a task. `assignees`: the server ids of the agents who must do it.
struct TaskFields {
  std::string title;
  std::string body;
  std::string color;
  std::vector<std::string> assignees;
  bool operator==(const TaskFields&) const = default;
};

// The agency's tasks (an agent sees those assigned to him): reads from the store at once;
// creating, editing, completing and removing go to the server first and reach the store when it
// accepted them. Holds references only; made anew by the root repository for each use, and a
// task it started runs on after it is gone.
//
// Failures: a failed request or a store error gives nothing, false, an empty list or 0, and the
// store is as it was; nothing is thrown.
class TaskRepository {
 public:
  // `gate`: the root repository's, so that a catching-up synchronisation waits for one that
  // runs; without one the repository has its own.
  TaskRepository(api::FolvanApi& api, localdb::FolvanDatabase& database, std::shared_ptr<SyncGate> gate = {})
      : api_(api), database_(database), taskDbApi_(database), gate_(std::move(gate)) {}

  // Without a local id a new task; with one, the stored task of that id is edited under its
  // server id. A local id whose task is gone (or has no server id) sends nothing and gives
  // nothing. `assignees`: the server ids of the agents who must do it.
  [[nodiscard]] QCoro::Task<std::optional<localdb::Task>> saveTask(std::vector<std::string> assignees,
                                                                   std::string body, std::string color,
                                                                   std::optional<std::int64_t> localId,
                                                                   std::string title) const;
  // Edits the stored task of that local id: the user's changes (`edited` against `opened`, the
  // values the editor opened with) laid over the task as the server holds it now, asked for
  // first; the assignees merge as a set. Nothing when the task is gone or the server refused
  // (shown).
  [[nodiscard]] QCoro::Task<std::optional<localdb::Task>> editTask(std::int64_t localId, TaskFields opened,
                                                                   TaskFields edited) const;
  // Marks the task done with a closing remark. True once the server accepted; an answer the
  // store cannot take is caught up by a synchronisation before the answer.
  [[nodiscard]] QCoro::Task<bool> doneTask(std::string description, std::string serverId) const;
  // True when the server accepted and the task is no longer stored.
  [[nodiscard]] QCoro::Task<bool> removeTask(std::string serverId) const;

  std::int64_t getTasksCount(bool done) const;
  // At most 100, newest first.
  std::vector<localdb::Task> searchTasks(bool done, const std::optional<std::string>& keyword = std::nullopt) const;
  std::optional<localdb::Task> findByServerId(const std::string& serverId) const;
  std::optional<localdb::Task> findByLocalId(std::int64_t id) const;

 private:
  api::FolvanApi& api_;
  localdb::FolvanDatabase& database_;
  mutable localdb::TaskDbApi taskDbApi_;
  std::shared_ptr<SyncGate> gate_;
};

}  // namespace repository
