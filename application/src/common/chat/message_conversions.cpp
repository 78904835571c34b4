/*
 * Turns stored file notes and messages from the server into the ChatMessage records the bubbles
 * draw, and gives the type codes and text needed to edit one. A note goes through fromFileNote,
 * which follows its replies recursively, while server messages go through conversationMessages one
 * at a time and carry no quote. Both paths choose the kind with kindOf, drop a record whose kind
 * is unknown, and fill links through putMedia. Captions of media live in metadata under "message",
 * not in text, so readers go through metadataText or editText.
 */
#include "app/common/chat/message_conversions.h"

#include <algorithm>
#include <unordered_set>

#include "api/models/chat.h"
#include "app/common/util/file_util.h"
#include "app/common/util/user_util.h"
#include "local_database/entities/file_note.h"
#include "local_database/entities/user.h"
#include "local_database/enums/message_type.h"

namespace app {

using Json = ChatMessage::Json;

// --- the records ---

std::string ChatMessage::metadataText(const char* key) const {
  // A missing key and a value that is not a string both give an empty text. That covers the JSON
  // null which fromConversationMessage stores when a picture has no caption.
  if (!metadata || !metadata->is_object()) return {};
  const auto it = metadata->find(key);
  return it != metadata->end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool ChatMessage::operator==(const ChatMessage& other) const {
  // Replies are equal when they share a pointer, both are null, or their contents match. The last
  // case recurses down the quote chain, so two separately converted copies of one note still
  // compare equal.
  const bool sameReply = repliedMessage == other.repliedMessage ||
                         (repliedMessage && other.repliedMessage && *repliedMessage == *other.repliedMessage);
  return sameReply && kind == other.kind && author == other.author && created == other.created && id == other.id &&
         metadata == other.metadata && text == other.text && name == other.name && size == other.size &&
         address == other.address && durationMs == other.durationMs;
}

void ChatScrollController::scrollTo(const std::string& messageId) {
  // Stored before the callback runs and even when none is set, so the last request is known either
  // way.
  lastRequest_ = messageId;
  if (onScroll) onScroll(messageId);
}

// --- conversions ---

namespace {

std::optional<ChatMessageKind> kindOf(localdb::MessageType type) {
  switch (type) {
    case localdb::MessageType::text:
      return ChatMessageKind::text;
    case localdb::MessageType::voice:
      return ChatMessageKind::audio;
    case localdb::MessageType::image:
      return ChatMessageKind::image;
    case localdb::MessageType::video:
      return ChatMessageKind::video;
    case localdb::MessageType::unknown:
      break;
  }
  // Reached for unknown and for a value outside the enumerators; callers skip the record on
  // nullopt. Custom is not produced here, as convertNote derives it from a text note.
  return std::nullopt;
}

// The stored type `user` becomes admin; other types and a null pointer become agent.
ChatRole roleOf(const localdb::User* user) {
  return user && user->userType == localdb::UserType::user ? ChatRole::admin : ChatRole::agent;
}

// The first link and its file name; empty texts without one.
void putMedia(ChatMessage& message, const std::optional<std::vector<std::string>>& links) {
  // Set before the early return, so media without links still has size 1.
  message.size = 1;
  if (!links || links->empty()) return;
  message.address = links->front();
  message.name = FileUtil::getFileName(QString::fromStdString(message.address)).toStdString();
}

// `onChain` holds the ids from the first note down to this one and `depth` counts the replies
// followed. If A answers B and B answers A, A quotes B, and B's quote is left out because A is
// already on the chain.
std::optional<ChatMessage> convertNote(const localdb::FileNote& note, const MessageConversions::NoteFinder& findNote,
                                       const MessageConversions::CustomNoteReader& readCustom,
                                       std::unordered_set<std::string>& onChain, int depth) {
  const std::optional<ChatMessageKind> kind = kindOf(note.messageType.value_or(localdb::MessageType::unknown));
  if (!kind) return std::nullopt;

  ChatMessage message;
  message.kind = *kind;
  message.author = MessageConversions::noteAuthor(note);
  message.id = note.serverId.value_or(std::string());
  message.created = note.createdDate;
  // Must come before the reply lookup, or a note that answers itself would be converted again
  // until the depth limit.
  if (!message.id.empty()) onChain.insert(message.id);

  const std::string repliedTo = note.repliedTo.value_or(std::string());
  // A note at depth kMaxReplyDepth is still converted but looks up no further reply. The
  // `findNote` test guards the call below, since calling an empty std::function throws.
  if (!repliedTo.empty() && depth < MessageConversions::kMaxReplyDepth && !onChain.count(repliedTo) && findNote) {
    if (std::optional<localdb::FileNote> replied = findNote(repliedTo)) {
      // A replied note that is not found or has an unknown type costs only the quote; the
      // answering note is still returned.
      if (auto answered = convertNote(*replied, findNote, readCustom, onChain, depth + 1))
        message.repliedMessage = std::make_shared<const ChatMessage>(std::move(*answered));
    }
  }

  const std::string text = note.message.value_or(std::string());
  if (*kind == ChatMessageKind::text) {
    // Only text notes are offered to the reader, and it gets the optional itself, so it can tell a
    // missing message from an empty one. On a match the text field stays empty and the content is
    // in metadata.
    if (std::optional<Json> custom = readCustom ? readCustom(note.message) : std::nullopt) {
      message.kind = ChatMessageKind::custom;
      message.metadata = std::move(*custom);
    } else {
      message.text = text;
    }
    return message;
  }
  putMedia(message, note.documents);
  if (*kind == ChatMessageKind::audio) message.durationMs = -1;
  // An empty caption is replaced by the kind's default one, so a quote of this note has a line to
  // show.
  message.metadata = Json{{"message", text.empty() ? MessageConversions::defaultCaption(*kind) : text}};
  return message;
}

}  // namespace

const std::string& MessageConversions::removedUserName() {
  static const std::string name = "کاربر حذف شده";
  return name;
}

std::string MessageConversions::defaultCaption(ChatMessageKind kind) {
  switch (kind) {
    case ChatMessageKind::audio:
      return "یادداشت صوتی";
    case ChatMessageKind::image:
      return "تصویر";
    case ChatMessageKind::video:
      return "ویدئو";
    case ChatMessageKind::text:
    case ChatMessageKind::custom:
      break;
  }
  return {};
}

// A note whose user is gone gets the removed user's name with an empty id. A user who exists
// without a full name gets an empty name instead, unlike in fileNoteUser.
ChatAuthor MessageConversions::noteAuthor(const localdb::FileNote& note) {
  ChatAuthor author;
  const std::shared_ptr<localdb::User> user = note.user.target();
  if (!user) {
    author.firstName = removedUserName();
    return author;
  }
  author.firstName = user->fullName.value_or(std::string());
  author.id = user->serverId.value_or(std::string());
  author.imageUrl = UserUtil::imagePreview(*user).toStdString();
  author.role = roleOf(user.get());
  return author;
}

ChatAuthor MessageConversions::fileNoteUser(const localdb::User& user) {
  ChatAuthor author;
  author.firstName = user.fullName.value_or(removedUserName());
  author.id = user.serverId.value_or(std::string());
  author.imageUrl = user.image.value_or(std::string());
  author.role = roleOf(&user);
  return author;
}

// The name is left unset and the role is admin whatever the user's type, even without a user.
ChatAuthor MessageConversions::conversationUser(const std::optional<localdb::User>& user) {
  ChatAuthor author;
  author.id = user ? user->serverId.value_or(std::string()) : std::string();
  author.imageUrl = std::string();
  author.role = ChatRole::admin;
  return author;
}

ChatAuthor MessageConversions::conversationMember(const localdb::User& user) {
  ChatAuthor author;
  author.firstName = user.fullName.value_or(std::string());
  author.id = user.serverId.value_or(std::string());
  author.imageUrl = UserUtil::imagePreview(user).toStdString();
  author.role = roleOf(&user);
  return author;
}

ChatAuthor MessageConversions::unknownMember(const std::string& id, const std::string& name,
                                             const std::string& image) {
  ChatAuthor author;
  author.firstName = name;
  author.id = id;
  author.imageUrl = image.empty() ? UserUtil::defaultAvatar().toStdString() : image;
  return author;
}

std::optional<ChatMessage> MessageConversions::fromFileNote(const localdb::FileNote& note,
                                                            const NoteFinder& findNote,
                                                            const CustomNoteReader& readCustom) {
  // A fresh set for each call, so notes converted earlier cannot suppress a quote here.
  std::unordered_set<std::string> onChain;
  return convertNote(note, findNote, readCustom, onChain, 0);
}

std::optional<ChatMessage> MessageConversions::fromConversationMessage(const api::MessageModel& source,
                                                                       const AuthorOf& authorOf) {
  // A missing type is read as code 0 before it is mapped.
  const std::optional<ChatMessageKind> kind = kindOf(localdb::messageTypeFromCode(source.type.value_or(0)));
  if (!kind) return std::nullopt;
  ChatMessage message;
  message.kind = *kind;
  const std::string writer = source.userRef.value_or(std::string());
  message.author = authorOf ? authorOf(writer) : unknownMember(writer);
  message.id = source.serverId.value_or(std::string());
  message.created = source.create.value_or(0);
  // Absent values become JSON null, so the keys are present in metadata even when the server sent
  // nothing.
  const Json seen = source.seenCount ? Json(*source.seenCount) : Json();
  const Json caption = source.message ? Json(*source.message) : Json();
  switch (*kind) {
    case ChatMessageKind::text:
      message.text = source.message.value_or(std::string());
      break;
    case ChatMessageKind::audio:
      putMedia(message, source.mediaLinks);
      message.durationMs = -1;
      message.metadata = Json{{"seen", seen}};
      break;
    default:
      putMedia(message, source.mediaLinks);
      message.metadata = Json{{"message", caption}, {"seen", seen}};
      break;
  }
  return message;
}

std::vector<ChatMessage> MessageConversions::conversationMessages(const std::vector<api::MessageModel>& answer,
                                                                  const AuthorOf& authorOf) {
  std::vector<ChatMessage> out;
  // Walks the answer backwards: m3, m2, m1 comes out as m1, m2, m3. Messages of unknown kind are
  // left out, so the result can be shorter than the answer.
  for (auto it = answer.rbegin(); it != answer.rend(); ++it) {
    if (std::optional<ChatMessage> message = fromConversationMessage(*it, authorOf)) out.push_back(std::move(*message));
  }
  return out;
}

ChatMessage MessageConversions::fromSavedMessage(const api::MessageModel& saved, ChatMessageKind sent,
                                                 const ChatAuthor& author) {
  ChatMessage message;
  // The kind comes from what was sent, not from the saved record's type. A custom message comes
  // back as text, with its content in the text field.
  message.kind = sent == ChatMessageKind::custom ? ChatMessageKind::text : sent;
  message.author = author;
  message.id = saved.serverId.value_or(std::string());
  message.created = saved.create.value_or(0);
  switch (message.kind) {
    case ChatMessageKind::audio:
      putMedia(message, saved.mediaLinks);
      message.durationMs = -1;
      break;
    case ChatMessageKind::image:
    case ChatMessageKind::video:
      putMedia(message, saved.mediaLinks);
      message.metadata = Json{{"message", saved.message ? Json(*saved.message) : Json()}};
      break;
    default:
      message.text = saved.message.value_or(std::string());
      break;
  }
  return message;
}

// Gives the type code and links to send with an edit: an image at address a gives {3, {a}}, and a
// text gives {1, {}}. Codes 3 and 4 must stay in step with mediaTypeOf.
MessageConversions::EditMapping MessageConversions::editMapping(const ChatMessage& selected) {
  switch (selected.kind) {
    case ChatMessageKind::image:
      return {3, {selected.address}};
    case ChatMessageKind::video:
      return {4, {selected.address}};
    case ChatMessageKind::audio:
      return {2, {selected.address}};
    case ChatMessageKind::text:
    case ChatMessageKind::custom:  // a visit is a text note
      break;
  }
  return {1, {}};
}

std::int64_t MessageConversions::mediaTypeOf(const std::string& address) {
  return FileUtil::isImage(QString::fromStdString(address)) ? 3 : 4;
}

// Nullopt means the kind has no editable text, while an empty string is an editable text that
// happens to be empty.
std::optional<std::string> MessageConversions::editText(const ChatMessage& message) {
  switch (message.kind) {
    case ChatMessageKind::text:
      return message.text;
    case ChatMessageKind::audio:
    case ChatMessageKind::image:
    case ChatMessageKind::video:
      return message.metadataText("message");
    case ChatMessageKind::custom:
      break;
  }
  return std::nullopt;
}

}  // namespace app
