#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "local_database/entities/task.h"

namespace localdb {

class FolvanDatabase;
class TaskDao;

// The store's entry for the account's tasks; an agent sees only those assigned to it.
//
// Made anew wherever needed; holds only the database object. Operations complete before
// they return. Nothing is caught: a malformed record ends the call with JsonTypeError.
class TaskDbApi {
 public:
  using Json = nlohmann::ordered_json;

  explicit TaskDbApi(FolvanDatabase& db) : db_(db) {}

  Task saveTask(const Json& record);
  // At most 100, newest first.
  std::vector<Task> searchTasks(bool isDone, const std::optional<std::string>& keyword = std::nullopt) const;
  int64_t getTasksCount(bool isDone) const;
  std::optional<Task> findByServerId(const std::string& serverId) const;
  std::optional<Task> findByLocalId(int64_t id) const;
  // True when a record was removed.
  bool removeTask(const std::string& serverId);

 private:
  TaskDao& tasks() const;

  FolvanDatabase& db_;
};

}  // namespace localdb
