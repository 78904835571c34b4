#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "local_database/dao/collection_dao.h"
#include "local_database/entities/task.h"

namespace localdb {

// The account's tasks: built from the server's task objects (owner the account,
// assignees and completer among its agents), searched and counted. An agent sees
// only the tasks assigned to it; a vice manager's list covers the whole account
// but its count only its own.
class TaskDao : public CollectionDao {
 public:
  using Json = nlohmann::ordered_json;
  // The most tasks one search returns.
  static constexpr uint64_t kSearchLimit = 100;

  TaskDao(FolvanDatabase& db, UserDao& userDao);

  std::optional<Task> findByServerId(const std::string& serverId) const;
  // Builds or updates the task and stores it (with its assignee links).
  Task saveTask(const Json& json);
  // The same without storing.
  Task saveTaskSync(const Json& json) const;
  // Always a new task, not stored; an absent "create" counts as 0.
  Task initialSave(const Json& json) const;

  int64_t getCount(bool done) const;
  std::vector<Task> search(bool done, const std::optional<std::string>& text) const;
  bool removeByServerId(const std::string& serverId);
  void removeByUser(int64_t userId);

 private:
  Task build(const Json& json, std::optional<Task> existing, bool createRequired) const;
};

}  // namespace localdb
