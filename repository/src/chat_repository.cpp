/*
 * Relays chat requests to the server: listing conversations and their messages, writing or editing
 * a message, marking as seen and removing. The local store serves only to supply the tokens; no
 * conversation or message is kept here, so callers hold and update what they show. Lists arrive
 * already typed, a saved message is parsed from the raw answer, and the remaining calls come down
 * to accepted or not.
 */
#include "repository/chat_repository.h"

#include "api/chat_api.h"
#include "api/folvan_api.h"
#include "record_requests.h"

namespace repository {

using api::MessageModel;
using support::Answer;
using support::Json;

namespace {

// Serves both creating and editing, which is why failures of either are reported under the one
// name "saveMessage". The reporter is copied into the first step because the two later ones use it
// too.
QCoro::Task<std::optional<MessageModel>> messageOf(support::Reporter reporter, Answer request) {
  auto awaited = support::awaitAnswer(reporter, "saveMessage", std::move(request));
  const std::optional<Json> answer = co_await std::move(awaited);
  const Json* record = support::requireRecord(reporter, "saveMessage", answer);
  if (!record) co_return std::nullopt;
  // The record is parsed while the answer it came from is still held by this coroutine; the
  // message returned is a value of its own.
  co_return support::usingAnswer(reporter, "saveMessage", std::optional<MessageModel>(),
                                 [&] { return std::optional<MessageModel>(MessageModel::fromJson(*record)); });
}

}  // namespace

// The empty optional is the fallback for a failed request, so a caller can tell that apart from a
// member who has no chats, for whom the list is there but empty.
QCoro::Task<std::optional<std::vector<api::ChatModel>>> ChatRepository::getChatList() const {
  const auto tokens = support::tokensOf(database_);
  return support::awaitOr(api_.connection(), "getChatList", api_.chatApi().getChatList(tokens.access, tokens.refresh),
                          std::optional<std::vector<api::ChatModel>>());
}

QCoro::Task<std::optional<std::vector<MessageModel>>> ChatRepository::getMessageList(std::string conversationId) const {
  const auto tokens = support::tokensOf(database_);
  return support::awaitOr(api_.connection(), "getMessageList",
                          api_.chatApi().getMessageList(tokens.access, tokens.refresh, std::move(conversationId)),
                          std::optional<std::vector<MessageModel>>());
}

QCoro::Task<std::optional<MessageModel>> ChatRepository::saveMessage(std::string conversationId,
                                                                     std::optional<std::string> messageId,
                                                                     std::int64_t type, std::vector<std::string> media,
                                                                     std::string message) const {
  const auto tokens = support::tokensOf(database_);
  // Any messageId that is present means an edit, even an empty string. An edit is addressed by the
  // message alone, so conversationId is not sent then and matters only for a new message.
  auto request = messageId ? api_.chatApi().editMessage(tokens.access, tokens.refresh, *messageId, type,
                                                        std::move(message), std::move(media))
                           : api_.chatApi().createMessage(tokens.access, tokens.refresh, std::move(conversationId),
                                                          type, std::move(message), std::move(media));
  return messageOf(api_.connection(), std::move(request));
}

// The timestamp goes to the server unchanged, so the caller must supply it in the form the server
// expects.
QCoro::Task<bool> ChatRepository::seen(std::string conversationId, std::int64_t timestamp) const {
  const auto tokens = support::tokensOf(database_);
  return support::accepted(api_.connection(), "seen",
                           api_.chatApi().seen(tokens.access, tokens.refresh, std::move(conversationId), timestamp));
}

QCoro::Task<bool> ChatRepository::remove(std::string messageId) const {
  const auto tokens = support::tokensOf(database_);
  return support::accepted(api_.connection(), "removeMessage",
                           api_.chatApi().removeMessage(tokens.access, tokens.refresh, std::move(messageId)));
}

}  // namespace repository
