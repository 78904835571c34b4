/*
 * Hands task requests to the TaskDao obtained from the database on each call and keeps no state of
 * its own. The done flag splits the tasks for both searching and counting, while single tasks are
 * found by server id or by local id.
 */
#include "local_database/api/task_db_api.h"

#include <nlohmann/json.hpp>

#include "local_database/dao/task_dao.h"
#include "local_database/folvan_database.h"

namespace localdb {

TaskDao& TaskDbApi::tasks() const { return db_.getDao<TaskDao>(); }

Task TaskDbApi::saveTask(const Json& record) { return tasks().saveTask(record); }

std::vector<Task> TaskDbApi::searchTasks(bool isDone, const std::optional<std::string>& keyword) const {
  return tasks().search(isDone, keyword);
}

int64_t TaskDbApi::getTasksCount(bool isDone) const { return tasks().getCount(isDone); }

std::optional<Task> TaskDbApi::findByServerId(const std::string& serverId) const {
  return tasks().findByServerId(serverId);
}

std::optional<Task> TaskDbApi::findByLocalId(int64_t id) const { return tasks().findById<Task>(id); }

bool TaskDbApi::removeTask(const std::string& serverId) { return tasks().removeByServerId(serverId); }

}  // namespace localdb
