#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/common/chat/chat_message.h"
#include "app/common/common_export.h"

namespace api {
struct MessageModel;
}
namespace localdb {
struct FileNote;
struct User;
}  // namespace localdb

namespace app {

// Between the stored notes of a file or the server's conversation messages and the records the
// chat view shows. Type codes: 1 text (a visit too), 2 voice, 3 image, 4 video; any other code
// is not shown.
class FOLVAN_APP_EXPORT MessageConversions {
 public:
  // The stored note with that server id, or nothing.
  using NoteFinder = std::function<std::optional<localdb::FileNote>(const std::string& serverId)>;
  // The metadata of a custom message a text note's message encodes (a visit), or nothing: the
  // page that shows the notes knows its formats, the kit does not.
  using CustomNoteReader = std::function<std::optional<ChatMessage::Json>(const std::optional<std::string>& message)>;

  // Replied notes are followed at most this deep; a chain that returns to a note already on it
  // ends there too. Either way the last message keeps no replied message.
  static constexpr int kMaxReplyDepth = 32;

  static const std::string& removedUserName();  // "کاربر حذف شده"
  // The caption shown for a media note without text: voice, image or video.
  static std::string defaultCaption(ChatMessageKind kind);

  // The author of a stored note, from its user relation (a note without one: a removed user).
  static ChatAuthor noteAuthor(const localdb::FileNote& note);
  // The signed-in user on the file notes page.
  static ChatAuthor fileNoteUser(const localdb::User& user);
  // The signed-in user on a conversation page: only its server id counts.
  static ChatAuthor conversationUser(const std::optional<localdb::User>& user);
  // Another member of a conversation as this device knows it (a colleague of the agency): its
  // name and picture (the default avatar when it has none).
  static ChatAuthor conversationMember(const localdb::User& user);
  // A member this device does not know: its id, and the name and picture given (those of a
  // one-to-one conversation, which are the other member's), else none and the default avatar.
  static ChatAuthor unknownMember(const std::string& id, const std::string& name = {},
                                  const std::string& image = {});

  // A stored note as a message, with its chain of replied notes read through `findNote`;
  // nothing for a type that is not shown. A type-1 note that `readCustom` reads (a visit)
  // becomes a custom message with that metadata; any other stays plain text.
  static std::optional<ChatMessage> fromFileNote(const localdb::FileNote& note, const NoteFinder& findNote,
                                                 const CustomNoteReader& readCustom = {});

  // The author of a conversation message, by its writer's server id ("user_ref"; empty when
  // the message names none).
  using AuthorOf = std::function<ChatAuthor(const std::string& userRef)>;

  // A loaded conversation message, written by the member `authorOf` names. Nothing for a type
  // that is not shown.
  static std::optional<ChatMessage> fromConversationMessage(const api::MessageModel& message,
                                                            const AuthorOf& authorOf);
  // A conversation's answer as the page lists it: newest (the server's last) first.
  static std::vector<ChatMessage> conversationMessages(const std::vector<api::MessageModel>& answer,
                                                       const AuthorOf& authorOf);
  // What the server answered to a send of that kind.
  static ChatMessage fromSavedMessage(const api::MessageModel& saved, ChatMessageKind sent,
                                      const ChatAuthor& author);

  // How a message chosen for editing is sent again: its type code and media links.
  struct EditMapping {
    std::int64_t type = 1;
    std::vector<std::string> media;
    bool operator==(const EditMapping&) const = default;
  };
  static EditMapping editMapping(const ChatMessage& selected);
  // The type code of a new media note: 3 for an image address, else 4 (video).
  static std::int64_t mediaTypeOf(const std::string& address);
  // The text put into the input when the message is chosen for editing: a text message's
  // text, a media message's caption; nothing for other kinds.
  static std::optional<std::string> editText(const ChatMessage& message);
};

}  // namespace app
