#pragma once

#include "api/models/json_model.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace api {

// One message of a conversation.
struct MessageModel {
  std::optional<std::string> serverId;  // _id
  std::optional<std::string> conversationRef;
  std::optional<std::string> userRef;
  std::optional<std::int64_t> type;  // 1 text, 2 voice, 3 image, 4 video
  std::optional<std::int64_t> seenCount;
  std::optional<std::vector<std::string>> mediaLinks;
  std::optional<std::string> message;
  std::optional<std::int64_t> create;  // milliseconds since the epoch

  [[nodiscard]] static MessageModel fromJson(const Json& json, const JsonPath& path = {});
  Json toJson() const;
  bool operator==(const MessageModel&) const = default;
};

// One conversation. The conversation list hands it to the conversation page as its JSON text,
// so a write and a read give back an equal model.
struct ChatModel {
  std::string serverId;  // _id
  std::optional<std::int64_t> membersCount;
  std::optional<std::int64_t> count;  // unread messages
  std::optional<bool> server;
  std::optional<std::vector<std::string>> admins;
  std::optional<std::string> description;
  std::optional<MessageModel> lastMessage;
  std::optional<std::int64_t> type;
  std::optional<std::string> image;
  std::optional<std::string> name;

  [[nodiscard]] static ChatModel fromJson(const Json& json, const JsonPath& path = {});
  Json toJson() const;
  bool operator==(const ChatModel&) const = default;
};

struct ChatListResponse {
  std::optional<std::vector<ChatModel>> data;

  [[nodiscard]] static ChatListResponse fromJson(const Json& json, const JsonPath& path = {});
  Json toJson() const;
  bool operator==(const ChatListResponse&) const = default;
};

struct MessageListResponse {
  std::optional<std::vector<MessageModel>> data;

  [[nodiscard]] static MessageListResponse fromJson(const Json& json, const JsonPath& path = {});
  Json toJson() const;
  bool operator==(const MessageListResponse&) const = default;
};

}  // namespace api
