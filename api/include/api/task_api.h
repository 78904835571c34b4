#pragma once

#include <QCoroTask>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/connection.h"

namespace api {

// The server operations on tasks. Raw answers (their "data" is the task), or nothing after the
// connection showed the failure; an id that is no server id sends nothing.
class TaskApi {
 public:
  explicit TaskApi(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {}

  using Answer = QCoro::Task<std::optional<Json>>;
  using Ids = std::vector<std::string>;

  // `assignedTo`: the server ids of the agents who must do it.
  [[nodiscard]] Answer createTask(std::string accessToken, std::string refreshToken, std::string title,
                                  std::string body, std::string color, Ids assignedTo) const;
  [[nodiscard]] Answer editTask(std::string accessToken, std::string refreshToken, std::string id,
                                std::string title, std::string body, std::string color, Ids assignedTo) const;
  // Marks the task done with a closing remark.
  [[nodiscard]] Answer doneTask(std::string accessToken, std::string refreshToken, std::string description,
                                std::string id) const;
  [[nodiscard]] Answer removeTask(std::string accessToken, std::string refreshToken, std::string id) const;

 private:
  std::shared_ptr<Connection> connection_;
};

}  // namespace api
