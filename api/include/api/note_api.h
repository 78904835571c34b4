#pragma once

#include <QCoroTask>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "api/connection.h"

namespace api {

// The server operations on notes. Raw answers (their "data" is the note), or nothing after the
// connection showed the failure; an id that is no server id sends nothing.
class NoteApi {
 public:
  explicit NoteApi(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {}

  using Answer = QCoro::Task<std::optional<Json>>;

  // `color` as a hexadecimal colour text without alpha; `alarm` the reminder, milliseconds
  // since the epoch.
  [[nodiscard]] Answer createNote(std::string accessToken, std::string refreshToken, std::string title,
                                  std::string body, std::string color, std::int64_t alarm) const;
  [[nodiscard]] Answer editNote(std::string accessToken, std::string refreshToken, std::string id,
                                std::string title, std::string body, std::string color, std::int64_t alarm) const;
  [[nodiscard]] Answer removeNote(std::string accessToken, std::string refreshToken, std::string id) const;

 private:
  std::shared_ptr<Connection> connection_;
};

}  // namespace api
