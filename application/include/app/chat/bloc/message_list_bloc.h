#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "api/models/chat.h"
#include "app/app/bloc.h"
#include "app/common/chat/chat_message.h"
#include "app/common/common_export.h"
#include "app/common/util/text_controller.h"

namespace repository {
class ApplicationRepository;
}

namespace app {

// loading: the messages are asked for; failed: they could not be had (the page offers to ask again).
enum class MessageListStatus { loading, normal, failed };

// One conversation's messages. Every emission is a new state that the view draws.
struct MessageListState {
  MessageListStatus status = MessageListStatus::loading;
  std::optional<api::ChatModel> chat;
  std::vector<ChatMessage> messages;  // newest first
  std::optional<ChatAuthor> chatUser;  // the signed-in user
  std::optional<ChatMessage> selectedMessage;  // being edited
  std::shared_ptr<ChatScrollController> scrollController;
  std::shared_ptr<TextController> inputController;  // the chat view's input text

  // Only the conversation's admins write, edit and delete.
  bool isAdmin() const;
};

// The route's query text: the conversation's JSON.
struct MessageListInitialEvent {
  QString query;
};
// The view changed a listed message (link preview data added to a text).
struct MessageListMessageUpdateEvent {
  int index = 0;
  ChatMessage message;
};
struct MessageListTextMessageEvent {
  std::string text;
};
// An image or video the media dialog has already uploaded.
struct MessageListMediaMessageEvent {
  std::string address;
  std::string caption;
};
// Sent after the user confirmed.
struct MessageListRemoveEvent {
  ChatMessage message;
};
struct MessageListPrepareEditEvent {
  ChatMessage message;
};
struct MessageListCancelEditEvent {};
// Asks for the messages again after they could not be had; what was typed stays.
struct MessageListReloadEvent {};
struct MessageListAudioRecordedEvent {
  QString path;
};

// The state holder of one conversation: loads its messages from the server and then tells the
// server they were seen; an admin sends text, voice, image and video messages, edits any of
// them (a send while a message is selected edits that message, which the answer replaces in
// place) and deletes them. A write the server refuses changes nothing and keeps the selection.
//
// Messages are found by their server id after every wait, never by a position remembered
// across it: handlers interleave.
class FOLVAN_APP_EXPORT MessageListBloc : public Bloc<MessageListState> {
 public:
  explicit MessageListBloc(repository::ApplicationRepository& repository);

 private:
  OwnedTask<> onInitial(MessageListInitialEvent event);
  OwnedTask<> onReload();
  // The messages of the answer into `next`, or the failure when none came.
  void takeMessages(MessageListState& next, const std::optional<std::vector<api::MessageModel>>& answer) const;
  void onMessageUpdate(const MessageListMessageUpdateEvent& event);
  OwnedTask<> onTextMessage(MessageListTextMessageEvent event);
  OwnedTask<> onMediaMessage(MessageListMediaMessageEvent event);
  OwnedTask<> onRemove(MessageListRemoveEvent event);
  void onPrepareEdit(const MessageListPrepareEditEvent& event);
  void onCancelEdit();
  OwnedTask<> onAudioRecorded(MessageListAudioRecordedEvent event);

  // Sends a new message, or an edit of the selected one; lists the answer as `kind` and
  // clears the selection. Nothing changes when no answer comes.
  OwnedTask<> send(std::int64_t type, std::vector<std::string> media, std::string message, ChatMessageKind kind);
  // Tells the server the conversation was read, once its messages were shown: a load that failed
  // showed nothing, and leaves it unread until a reload shows them.
  OwnedTask<> markSeen();
  std::string conversationId() const;

  repository::ApplicationRepository& repository_;
  // The server's link of a message whose shown address became a local copy, by message id.
  std::unordered_map<std::string, std::string> remoteAddress_;
  bool seenSent_ = false;
};

}  // namespace app
