/*
 * Converts chats, messages and their responses between JSON and structs. One table per model
 * drives both directions, and the type of a member such as lastMessage decides how its value is
 * read and whether it may be missing.
 */
#include "api/models/chat.h"

#include "models/json_fields.h"

namespace api {

using fields::Field;

namespace {

constexpr std::tuple kMessage{
    Field{"_id", &MessageModel::serverId},         Field{"conversation_ref", &MessageModel::conversationRef},
    Field{"user_ref", &MessageModel::userRef},     Field{"type", &MessageModel::type},
    Field{"seen_count", &MessageModel::seenCount}, Field{"media_links", &MessageModel::mediaLinks},
    Field{"message", &MessageModel::message},      Field{"create", &MessageModel::create},
};

constexpr std::tuple kChat{
    Field{"_id", &ChatModel::serverId},
    Field{"members_count", &ChatModel::membersCount},
    Field{"count", &ChatModel::count},
    Field{"server", &ChatModel::server},
    Field{"admins", &ChatModel::admins},
    Field{"description", &ChatModel::description},
    Field{"last_message", &ChatModel::lastMessage},
    Field{"type", &ChatModel::type},
    Field{"image", &ChatModel::image},
    Field{"name", &ChatModel::name},
};

// Both responses are keyed by "data" alone, so the caller's choice of model, not the JSON, decides
// how the content is read.
constexpr std::tuple kChatList{Field{"data", &ChatListResponse::data}};
constexpr std::tuple kMessageList{Field{"data", &MessageListResponse::data}};

}  // namespace

API_JSON_MODEL(MessageModel, kMessage)
API_JSON_MODEL(ChatModel, kChat)
API_JSON_MODEL(ChatListResponse, kChatList)
API_JSON_MODEL(MessageListResponse, kMessageList)

}  // namespace api
