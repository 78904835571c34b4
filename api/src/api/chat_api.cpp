/*
 * Reads conversations and their messages, and creates, edits, deletes and marks messages as seen.
 * The two list reads go through listOf, which awaits the answer and parses it into models; the
 * other operations return what the connection's send gives, unread. For a list, none means that no
 * answer came, while an empty vector means that the answer held no entries or no list.
 */
#include "api/chat_api.h"

#include "api/api_request.h"

namespace api {

using detail::request;

namespace {

// A list answer read by its wrapper model; nothing when nothing came back.
template <typename Response>
auto listOf(std::shared_ptr<Connection> connection, Path path, Request request)
    -> QCoro::Task<std::optional<typename decltype(Response::data)::value_type>> {
  // The connection is a by-value parameter, so the coroutine's frame keeps it alive across this
  // wait even if the ChatApi that started it is gone. The parameter named request hides the helper
  // function of that name in here.
  const std::optional<Json> answer = co_await connection->send(std::move(path), std::move(request));
  if (!answer) co_return std::nullopt;
  // An answer without a list becomes an empty vector, so callers can tell it from the none
  // returned above. An exception thrown while parsing is not caught here and reaches whoever
  // awaits the task.
  co_return Response::fromJson(*answer).data.value_or(typename decltype(Response::data)::value_type{});
}

// Shared by createMessage and editMessage, so a changed key affects both. A message without media
// still sends "media_links" as [].
Json messageBody(std::int64_t type, std::string message, std::vector<std::string> mediaLinks) {
  return {{"type", type}, {"message", std::move(message)}, {"media_links", std::move(mediaLinks)}};
}

}  // namespace

QCoro::Task<std::optional<std::vector<ChatModel>>> ChatApi::getChatList(std::string accessToken,
                                                                        std::string refreshToken) const {
  return listOf<ChatListResponse>(connection_, "conversation",
                                  request(std::move(accessToken), std::move(refreshToken), Method::Get));
}

// Reads from the same path that createMessage posts to; only the method tells the two apart. The
// finished path is moved into listOf's own parameter, so it does not depend on the temporary built
// here.
QCoro::Task<std::optional<std::vector<MessageModel>>> ChatApi::getMessageList(std::string accessToken,
                                                                              std::string refreshToken,
                                                                              std::string conversationId) const {
  return listOf<MessageListResponse>(connection_, std::move(Path("conversation/message/").id(conversationId)),
                                     request(std::move(accessToken), std::move(refreshToken), Method::Get));
}

ChatApi::Answer ChatApi::createMessage(std::string accessToken, std::string refreshToken, std::string conversationId,
                                       std::int64_t type, std::string message,
                                       std::vector<std::string> mediaLinks) const {
  return connection_->send(Path("conversation/message/").id(conversationId),
                           request(std::move(accessToken), std::move(refreshToken), Method::Post,
                                   messageBody(type, std::move(message), std::move(mediaLinks))));
}

// Addresses the message by its own id, without the conversation's, and sends type, text and media
// links together even if only one of them changed.
ChatApi::Answer ChatApi::editMessage(std::string accessToken, std::string refreshToken, std::string messageId,
                                     std::int64_t type, std::string message,
                                     std::vector<std::string> mediaLinks) const {
  return connection_->send(Path("conversation/message/edit/").id(messageId),
                           request(std::move(accessToken), std::move(refreshToken), Method::Put,
                                   messageBody(type, std::move(message), std::move(mediaLinks))));
}

ChatApi::Answer ChatApi::removeMessage(std::string accessToken, std::string refreshToken, std::string messageId) const {
  return connection_->send(Path("conversation/message/delete/").id(messageId),
                           request(std::move(accessToken), std::move(refreshToken), Method::Delete));
}

// The timestamp goes out as the caller gives it, with no conversion of its unit and no check of
// its range.
ChatApi::Answer ChatApi::seen(std::string accessToken, std::string refreshToken, std::string conversationId,
                              std::int64_t timestamp) const {
  return connection_->send(
      Path("conversation/seen/").id(conversationId),
      request(std::move(accessToken), std::move(refreshToken), Method::Post, {{"timestamp", timestamp}}));
}

}  // namespace api
