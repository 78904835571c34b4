#pragma once

#include <QCoroTask>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/connection.h"

namespace api {

// The server operations on the notes and messages kept on a file. Raw answers (their "data" is
// the note), or nothing after the connection showed the failure; an id that is no server id
// sends nothing.
class FileNoteApi {
 public:
  explicit FileNoteApi(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {}

  using Answer = QCoro::Task<std::optional<Json>>;

  // `propertyType`: the file's property type code; `type`: the message type code; `repliedTo`:
  // the note answered, or none (sent as null).
  [[nodiscard]] Answer create(std::string accessToken, std::string refreshToken, std::int64_t propertyType,
                              std::string propertyId, std::int64_t type, std::string message,
                              std::vector<std::string> mediaLinks, std::optional<std::string> repliedTo) const;
  // Always sends "replied_to": null; the server keeps the note's reply link.
  [[nodiscard]] Answer edit(std::string accessToken, std::string refreshToken, std::string id,
                            std::int64_t propertyType, std::string propertyId, std::int64_t type,
                            std::string message, std::vector<std::string> mediaLinks) const;
  [[nodiscard]] Answer remove(std::string accessToken, std::string refreshToken, std::string id) const;

 private:
  std::shared_ptr<Connection> connection_;
};

}  // namespace api
