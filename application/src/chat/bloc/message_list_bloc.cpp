/*
 * Runs one open conversation: loads its messages, sends, edits and removes them, and reports them
 * as seen. Each handler copies the current state, changes the copy and emits it; those that wait
 * for a repository read the state again afterwards, so changes made meanwhile are not lost. Text,
 * media and voice messages all end in send, which treats a selected message as the one being
 * edited. The initial event must come first, since it sets the conversation and the user that the
 * other handlers rely on.
 */
#include "app/chat/bloc/message_list_bloc.h"

#include <QDateTime>
#include <QLoggingCategory>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <exception>
#include <memory>
#include <unordered_map>

#include "app/common/chat/message_conversions.h"
#include "broadcast/event_bus.h"
#include "platform/json_input.h"
#include "repository/account_repository.h"
#include "repository/application_repository.h"
#include "repository/chat_repository.h"
#include "repository/upload_repository.h"

namespace app {

Q_LOGGING_CATEGORY(lcMessageList, "folvan.message_list")

namespace {

// Passed to the upload repository only. The message that carries the recording is saved with type
// 2, so the two numbers must not be swapped.
constexpr int kVoiceUpload = 3;

// Gives nothing for text that is not JSON, for JSON that is not an object, and for an object the
// model cannot be read from. onInitial then shows the failed status instead of letting an
// exception out.
std::optional<api::ChatModel> readChat(const QString& query) {
  const nlohmann::ordered_json json = platform::parseJsonInput(query.toStdString());
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  try {
    return api::ChatModel::fromJson(json);
  } catch (const std::exception& e) {
    qCDebug(lcMessageList) << "unreadable conversation:" << e.what();
    return std::nullopt;
  }
}

std::vector<ChatMessage>::iterator findById(std::vector<ChatMessage>& messages, const std::string& id) {
  // Messages without an id cannot be told apart, so an empty id matches none of them rather than
  // the first one lacking an id.
  if (id.empty()) return messages.end();
  return std::find_if(messages.begin(), messages.end(), [&](const ChatMessage& m) { return m.id == id; });
}

// Who wrote each message: the signed-in user itself, a colleague this device stores (the agency's
// manager or one of its members), or, in a conversation of two, the other member, whom the
// conversation is named after. Each writer is looked up once.
MessageConversions::AuthorOf authorsOf(const repository::AccountRepository& accounts, const ChatAuthor& me,
                                       const std::optional<api::ChatModel>& chat) {
  // The returned function may be copied, and its copies share this cache through the pointer. The
  // pointer also lets the function, whose captures are const, add to the map.
  auto known = std::make_shared<std::unordered_map<std::string, ChatAuthor>>();
  // Seeding the cache with the signed-in user means that its own messages need no lookup among the
  // stored accounts.
  if (!me.id.empty()) known->emplace(me.id, me);
  const bool twoOfUs = chat && chat->membersCount == 2;
  // In a larger group the chat's name belongs to the group and not to one writer, so both
  // fallbacks stay empty there.
  const std::string otherName = twoOfUs ? chat->name.value_or(std::string()) : std::string();
  const std::string otherImage = twoOfUs ? chat->image.value_or(std::string()) : std::string();
  return [accounts, known, otherName, otherImage](const std::string& ref) {
    if (const auto it = known->find(ref); it != known->end()) return it->second;
    std::optional<localdb::User> user;
    if (!ref.empty()) {
      user = accounts.findByServerId(ref);
      if (!user) {
        std::optional<localdb::User> manager = accounts.getCurrentManager();
        if (manager && manager->serverId == ref) user = std::move(manager);
      }
    }
    const ChatAuthor author = user ? MessageConversions::conversationMember(*user)
                                   : MessageConversions::unknownMember(ref, otherName, otherImage);
    // Unknown writers are cached too, so a stranger with twenty messages costs one failed lookup,
    // not twenty.
    known->emplace(ref, author);
    return author;
  };
}

}  // namespace

// Without a conversation, or when it carries no list of admins, the answer is no.
bool MessageListState::isAdmin() const {
  if (!chat || !chat->admins) return false;
  const std::string id = chatUser ? chatUser->id : std::string();
  return std::find(chat->admins->begin(), chat->admins->end(), id) != chat->admins->end();
}

MessageListBloc::MessageListBloc(repository::ApplicationRepository& repository)
    : Bloc<MessageListState>(MessageListState{}), repository_(repository) {
  on<MessageListInitialEvent>([this](MessageListInitialEvent e) { return onInitial(std::move(e)); });
  on<MessageListMessageUpdateEvent>([this](const MessageListMessageUpdateEvent& e) { onMessageUpdate(e); });
  on<MessageListTextMessageEvent>([this](MessageListTextMessageEvent e) { return onTextMessage(std::move(e)); });
  on<MessageListMediaMessageEvent>([this](MessageListMediaMessageEvent e) { return onMediaMessage(std::move(e)); });
  on<MessageListRemoveEvent>([this](MessageListRemoveEvent e) { return onRemove(std::move(e)); });
  on<MessageListPrepareEditEvent>([this](const MessageListPrepareEditEvent& e) { onPrepareEdit(e); });
  on<MessageListCancelEditEvent>([this](const MessageListCancelEditEvent&) { onCancelEdit(); });
  on<MessageListAudioRecordedEvent>([this](MessageListAudioRecordedEvent e) { return onAudioRecorded(std::move(e)); });
  on<MessageListReloadEvent>([this](MessageListReloadEvent) { return onReload(); });
}

std::string MessageListBloc::conversationId() const {
  return state().chat ? state().chat->serverId : std::string();
}

// The event is taken by value so that it lives in the coroutine across the waits. An unreadable
// query sends no request: the answer stays empty and takeMessages turns that into the failed
// status.
OwnedTask<> MessageListBloc::onInitial(MessageListInitialEvent event) {
  const std::optional<api::ChatModel> chat = readChat(event.query);
  const localdb::UserModel user = repository_.accountRepository().getCurrentUserModel();
  const ChatAuthor author = MessageConversions::conversationUser(user.user);
  std::optional<std::vector<api::MessageModel>> answer;
  if (chat) answer = co_await repository_.chatRepository().getMessageList(chat->serverId);

  MessageListState next = state();
  // The chat and the user have to be in place before takeMessages, which reads both from this
  // state to work out the authors.
  next.chat = chat;
  next.chatUser = author;
  takeMessages(next, answer);
  next.scrollController = std::make_shared<ChatScrollController>();
  next.inputController = std::make_shared<TextController>();
  emitState(std::move(next));

  // Seen is reported only after the messages were received and emitted; a failed load reports
  // nothing.
  if (answer) co_await markSeen();
}

OwnedTask<> MessageListBloc::markSeen() {
  if (!state().chat || seenSent_) co_return;
  // Set before the wait, so a reload that finishes while the report is on its way does not send a
  // second one. Once a report succeeds it stays set, and later calls return at once.
  seenSent_ = true;
  const std::string id = conversationId();
  const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
  const bool seen = co_await repository_.chatRepository().seen(id, now);
  if (!seen) {
    qCDebug(lcMessageList) << "seen not recorded";
    seenSent_ = false;  // a reload that shows the messages tells it again
    co_return;
  }
  // The main screen's badge counts the conversations still unread: it asks again.
  repository_.bus().post("conversation_seen", broadcast::EventBus::Json{{"id", id}});
}

void MessageListBloc::takeMessages(MessageListState& next,
                                   const std::optional<std::vector<api::MessageModel>>& answer) const {
  // No answer empties the list and marks it failed, whereas an answer with no messages is a
  // normal, empty conversation.
  if (!answer) {
    next.status = MessageListStatus::failed;
    next.messages.clear();
    return;
  }
  next.status = MessageListStatus::normal;
  const ChatAuthor author = next.chatUser.value_or(ChatAuthor{});
  next.messages = MessageConversions::conversationMessages(
      *answer, authorsOf(repository_.accountRepository(), author, next.chat));
}

OwnedTask<> MessageListBloc::onReload() {
  // The loading status emitted below doubles as a lock: a second reload during the request returns
  // here.
  if (!state().chat || state().status == MessageListStatus::loading) co_return;
  MessageListState asking = state();
  asking.status = MessageListStatus::loading;
  emitState(std::move(asking));
  const std::optional<std::vector<api::MessageModel>> answer =
      co_await repository_.chatRepository().getMessageList(conversationId());
  MessageListState next = state();
  takeMessages(next, answer);
  emitState(std::move(next));
  if (answer) co_await markSeen();
}

void MessageListBloc::onMessageUpdate(const MessageListMessageUpdateEvent& event) {
  MessageListState next = state();
  auto& list = next.messages;
  // The index names the message as the view saw it; the list may have moved since.
  auto it = event.index >= 0 && event.index < int(list.size()) && list[event.index].id == event.message.id
                ? list.begin() + event.index
                : findById(list, event.message.id);
  // A message removed before its update arrived is not brought back.
  if (it == list.end()) return;
  // A played voice message now points at its downloaded copy; an edit still sends the link.
  if (!it->address.empty() && it->address != event.message.address && !remoteAddress_.contains(it->id))
    remoteAddress_[it->id] = it->address;
  *it = event.message;
  emitState(std::move(next));
}

// Saves a new message or an edit, depending on whether a message is selected. The repository's
// answer, not the text typed, is what gets shown.
OwnedTask<> MessageListBloc::send(std::int64_t type, std::vector<std::string> media, std::string message,
                                    ChatMessageKind kind) {
  // Copied before the wait, because the user may choose another message while the save is running.
  // The id taken here decides later which entry is replaced.
  const std::optional<ChatMessage> selected = state().selectedMessage;
  std::optional<std::string> editedId;
  if (selected && !selected->id.empty()) editedId = selected->id;
  const std::optional<api::MessageModel> saved = co_await repository_.chatRepository().saveMessage(
      conversationId(), editedId, type, std::move(media), std::move(message));
  // Refused or failed: nothing changes and the selection stays.
  if (!saved) co_return;

  // Taken after the wait, so the result goes into the list as it is now.
  MessageListState next = state();
  const ChatAuthor author = next.chatUser.value_or(ChatAuthor{});
  ChatMessage shown = MessageConversions::fromSavedMessage(*saved, kind, author);
  auto it = editedId ? findById(next.messages, *editedId) : next.messages.end();
  // An edit stays where it stood; a new message, or an edit of one no longer listed, goes on top.
  if (it != next.messages.end()) *it = std::move(shown);
  else next.messages.insert(next.messages.begin(), std::move(shown));
  // Another message chosen while this one was on its way stays chosen.
  const std::string nowSelected = next.selectedMessage ? next.selectedMessage->id : std::string();
  // If "a" was being edited and "b" was chosen meanwhile, "b" differs from "a" and stays selected.
  // For a new message the id compared is empty, so a selection made during the save stays as well.
  if (nowSelected == (editedId ? *editedId : std::string())) next.selectedMessage.reset();
  emitState(std::move(next));
}

OwnedTask<> MessageListBloc::onTextMessage(MessageListTextMessageEvent event) {
  // An edit keeps the kind of the chosen message: the text becomes a medium's caption.
  const std::optional<ChatMessage>& selected = state().selectedMessage;
  const MessageConversions::EditMapping mapping =
      selected ? MessageConversions::editMapping(*selected) : MessageConversions::EditMapping{};
  const ChatMessageKind kind = selected ? selected->kind : ChatMessageKind::text;
  std::vector<std::string> media = mapping.media;
  // A played voice message has a local copy as its address, which means nothing to other devices.
  // The link that onMessageUpdate put aside is sent in its place.
  if (selected && !media.empty()) {
    if (const auto it = remoteAddress_.find(selected->id); it != remoteAddress_.end()) media = {it->second};
  }
  co_await send(mapping.type, std::move(media), std::move(event.text), kind);
}

OwnedTask<> MessageListBloc::onMediaMessage(MessageListMediaMessageEvent event) {
  // The type has to be worked out before the address is moved into the media list below. Type 3 is
  // shown as an image and any other type as a video.
  const std::int64_t type = MessageConversions::mediaTypeOf(event.address);
  const ChatMessageKind kind = type == 3 ? ChatMessageKind::image : ChatMessageKind::video;
  std::vector<std::string> media{std::move(event.address)};
  co_await send(type, std::move(media), std::move(event.caption), kind);
}

OwnedTask<> MessageListBloc::onAudioRecorded(MessageListAudioRecordedEvent event) {
  // The recording is uploaded first, because the message carries the address the upload returns.
  // If the upload fails, no message is sent.
  repository::UploadRepository::Source recording{event.path, std::nullopt};
  const std::optional<std::string> address =
      co_await repository_.uploadRepository().upload(kVoiceUpload, std::move(recording));
  if (!address) co_return;
  std::vector<std::string> media{*address};
  co_await send(2, std::move(media), std::string(), ChatMessageKind::audio);
}

// The message leaves the list only once the repository confirms the removal; until then, and after
// a refusal, it stays visible. One without an id cannot be named to the repository and is ignored.
OwnedTask<> MessageListBloc::onRemove(MessageListRemoveEvent event) {
  const std::string id = event.message.id;
  if (id.empty()) co_return;
  const bool removed = co_await repository_.chatRepository().remove(id);
  if (!removed) co_return;
  MessageListState next = state();
  std::erase_if(next.messages, [&](const ChatMessage& m) { return m.id == id; });
  // Editing a message that is gone would only be refused.
  if (next.selectedMessage && next.selectedMessage->id == id) next.selectedMessage.reset();
  emitState(std::move(next));
}

void MessageListBloc::onPrepareEdit(const MessageListPrepareEditEvent& event) {
  // A message that yields no text to edit is ignored, and the earlier selection and input stay as
  // they were.
  const std::optional<std::string> text = MessageConversions::editText(event.message);
  if (!text) return;
  MessageListState next = state();
  // Before onInitial has finished there may be no controller yet, so one is made here to hold the
  // text.
  if (!next.inputController) next.inputController = std::make_shared<TextController>();
  next.inputController->text = QString::fromStdString(*text);
  next.selectedMessage = event.message;
  emitState(std::move(next));
}

// With the selection gone, the next text is saved as a new message. The input controller's text is
// not touched here.
void MessageListBloc::onCancelEdit() {
  MessageListState next = state();
  next.selectedMessage.reset();
  emitState(std::move(next));
}

}  // namespace app
