#pragma once

#include <QCoroTask>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/connection.h"
#include "api/models/chat.h"

namespace api {

// Conversations and their messages. The two lists answer an empty list, never nothing, when
// no answer came; an answer that a model cannot read throws localdb::JsonTypeError at the
// awaiting caller.
class ChatApi {
 public:
  using Answer = QCoro::Task<std::optional<Json>>;

  explicit ChatApi(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {}

  // Nothing when no answer came: a list that could not be had is not an empty one.
  [[nodiscard]] QCoro::Task<std::optional<std::vector<ChatModel>>> getChatList(std::string accessToken,
                                                                               std::string refreshToken) const;
  [[nodiscard]] QCoro::Task<std::optional<std::vector<MessageModel>>> getMessageList(
      std::string accessToken, std::string refreshToken, std::string conversationId) const;
  // `type`: 1 text, 2 voice, 3 image, 4 video. "data" of the answer is the message.
  [[nodiscard]] Answer createMessage(std::string accessToken, std::string refreshToken, std::string conversationId,
                                     std::int64_t type, std::string message, std::vector<std::string> mediaLinks) const;
  [[nodiscard]] Answer editMessage(std::string accessToken, std::string refreshToken, std::string messageId,
                                   std::int64_t type, std::string message, std::vector<std::string> mediaLinks) const;
  [[nodiscard]] Answer removeMessage(std::string accessToken, std::string refreshToken, std::string messageId) const;
  // Everything up to `timestamp` (milliseconds since the epoch) has been seen.
  [[nodiscard]] Answer seen(std::string accessToken, std::string refreshToken, std::string conversationId,
                            std::int64_t timestamp) const;

 private:
  std::shared_ptr<Connection> connection_;
};

}  // namespace api
