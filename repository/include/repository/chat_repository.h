#pragma once

#include <QCoroTask>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/models/chat.h"

namespace api {
class FolvanApi;
}
namespace localdb {
class FolvanDatabase;
}

namespace repository {

// Conversations between users, read from and written to the server only. Holds references
// only; made anew by the root repository for each use, and a task it started runs on after it
// is gone.
//
// Failures give an empty list, nothing or false; nothing is thrown.
class ChatRepository {
 public:
  ChatRepository(api::FolvanApi& api, localdb::FolvanDatabase& database) : api_(api), database_(database) {}

  // Nothing when the list could not be had (no answer, or one that does not read).
  [[nodiscard]] QCoro::Task<std::optional<std::vector<api::ChatModel>>> getChatList() const;
  [[nodiscard]] QCoro::Task<std::optional<std::vector<api::MessageModel>>> getMessageList(
      std::string conversationId) const;
  // Sends a new message without `messageId`, edits that message with one. `type` is the
  // message's kind (1 text, 2 voice, 3 image, 4 video); `media` the uploaded addresses.
  [[nodiscard]] QCoro::Task<std::optional<api::MessageModel>> saveMessage(std::string conversationId,
                                                                          std::optional<std::string> messageId,
                                                                          std::int64_t type,
                                                                          std::vector<std::string> media = {},
                                                                          std::string message = {}) const;
  // Everything of the conversation up to `timestamp` (milliseconds) has been seen.
  [[nodiscard]] QCoro::Task<bool> seen(std::string conversationId, std::int64_t timestamp) const;
  [[nodiscard]] QCoro::Task<bool> remove(std::string messageId) const;

 private:
  api::FolvanApi& api_;
  localdb::FolvanDatabase& database_;
};

}  // namespace repository
