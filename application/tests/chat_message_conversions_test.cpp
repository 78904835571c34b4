// The records of the chat view made from stored file notes and from the server's conversation
// messages, and the mapping back when a message is edited.

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "api/models/chat.h"
#include "app/common/chat/message_conversions.h"
#include "app/common/util/user_util.h"
#include "app/file/note/model/visit_note_message.h"
#include "app/file/note/state/file_note_bloc.h"
#include "local_database/entities/file_note.h"
#include "local_database/entities/user.h"
#include "local_database/enums/message_type.h"

#include <gtest/gtest.h>

using app::ChatAuthor;
using app::ChatMessage;
using app::ChatMessageKind;
using app::ChatRole;
using app::MessageConversions;
using Json = nlohmann::ordered_json;

namespace {

// Each user gets the same local id, so the tests tell users apart by server id alone.
localdb::User user(const char* serverId, localdb::UserType type, std::optional<std::string> name,
                   std::optional<std::string> image = std::nullopt) {
  localdb::User u;
  u.id = 1;
  u.serverId = serverId;
  u.userType = type;
  u.fullName = std::move(name);
  u.image = std::move(image);
  return u;
}

// A stored note with a fixed date and an agent as its writer; tests about authors replace the
// writer afterwards. The type goes in as the raw stored number and may be absent, which lets a
// test make notes of unknown or missing type.
localdb::FileNote note(std::string id, std::optional<std::int64_t> type, std::optional<std::string> message,
                       std::optional<std::vector<std::string>> links = std::nullopt,
                       std::optional<std::string> repliedTo = std::nullopt) {
  localdb::FileNote n;
  n.serverId = std::move(id);
  n.setDbMessageType(type);
  n.message = std::move(message);
  n.documents = std::move(links);
  n.repliedTo = std::move(repliedTo);
  n.createdDate = 1717000000000;
  n.user.setTarget(user("5e0000000000000000000004", localdb::UserType::agent, "مشاور"));
  return n;
}

// Stored notes by server id, as the store would find them.
struct Notes {
  std::map<std::string, localdb::FileNote> byId;
  // The note must have a server id, since it is dereferenced as the key. A second note with the
  // same id replaces the first.
  void put(const localdb::FileNote& n) { byId[*n.serverId] = n; }
  // The finder keeps a pointer to this object and looks up at call time, so notes put in later are
  // found too, but it must not outlive the `Notes` it came from. An unknown id gives an empty
  // result.
  MessageConversions::NoteFinder finder() const {
    return [this](const std::string& id) -> std::optional<localdb::FileNote> {
      const auto it = byId.find(id);
      return it == byId.end() ? std::nullopt : std::optional(it->second);
    };
  }
};

// Converts without a finder, so no reply can be resolved, and with the holder's own visit reader,
// so that visit notes are recognised.
std::optional<ChatMessage> convert(const localdb::FileNote& n) {
  return MessageConversions::fromFileNote(n, {}, &app::FileNoteBloc::readVisit);
}

// Stored types 1 to 4 become text, audio, image and video, and a text that holds a readable visit
// becomes a custom message. Each row gives a note and the fields expected from it.
TEST(MessageConversions, FileNotesByTheirType) {
  const app::VisitNoteMessage visit{"12", std::nullopt, app::VisitNoteType::phone, "تماس", 1000};
  // Carries the visit prefix but lacks most of the fields. Such a note must stay visible as plain
  // text, prefix included, instead of being lost.
  const std::string malformed = std::string(app::VisitNoteMessage::kPrefix) + R"({"visit_type":"phone"})";
  struct Case {
    const char* what;
    localdb::FileNote note;
    ChatMessageKind kind;
    std::string text, name, address;
    std::optional<Json> metadata;
    std::int64_t size, duration;
  };
  // The name is the last part of the first link, after a slash or a backslash:
  // `folder\sub\clip.mp4` gives `clip.mp4`, and of two images just `a.jpg` is used. A missing
  // caption is replaced by a label for the kind, as is the empty string in the voice row, while a
  // single space is kept as written. Missing and empty link lists both give an empty name and
  // address. Voice has duration -1, the other kinds 0.
  const std::vector<Case> cases{
      {"text", note("n1", 1, "سلام"), ChatMessageKind::text, "سلام", "", "", std::nullopt, 0, 0},
      {"text without message", note("n1", 1, std::nullopt), ChatMessageKind::text, "", "", "", std::nullopt, 0, 0},
      {"malformed visit", note("n1", 1, malformed), ChatMessageKind::text, malformed, "", "", std::nullopt, 0, 0},
      {"visit", note("n1", 1, visit.encode()), ChatMessageKind::custom, "", "", "", visit.toMetadata(), 0, 0},
      {"voice without text", note("n1", 2, "", std::vector<std::string>{"https://h/v/voice.m4a"}), ChatMessageKind::audio,
       "", "voice.m4a", "https://h/v/voice.m4a", Json{{"message", "یادداشت صوتی"}}, 1, -1},
      {"image with a blank caption", note("n1", 3, " ", std::vector<std::string>{"https://h/a.jpg", "https://h/b.jpg"}),
       ChatMessageKind::image, "", "a.jpg", "https://h/a.jpg", Json{{"message", " "}}, 1, 0},
      {"image without caption", note("n1", 3, std::nullopt, std::vector<std::string>{"a.jpg"}), ChatMessageKind::image,
       "", "a.jpg", "a.jpg", Json{{"message", "تصویر"}}, 1, 0},
      {"video behind backslashes", note("n1", 4, "دیدنی", std::vector<std::string>{"folder\\sub\\clip.mp4"}),
       ChatMessageKind::video, "", "clip.mp4", "folder\\sub\\clip.mp4", Json{{"message", "دیدنی"}}, 1, 0},
      {"video without links", note("n1", 4, std::nullopt), ChatMessageKind::video, "", "", "",
       Json{{"message", "ویدئو"}}, 1, 0},
      {"voice with an empty link list", note("n1", 2, std::nullopt, std::vector<std::string>{}), ChatMessageKind::audio,
       "", "", "", Json{{"message", "یادداشت صوتی"}}, 1, -1},
  };
  for (const Case& c : cases) {
    // Names the row in any failure, since the checks below are shared by the whole table.
    SCOPED_TRACE(c.what);
    const std::optional<ChatMessage> m = convert(c.note);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->kind, c.kind);
    EXPECT_EQ(m->id, "n1");
    EXPECT_EQ(m->created, 1717000000000);
    EXPECT_EQ(m->text, c.text);
    EXPECT_EQ(m->name, c.name);
    EXPECT_EQ(m->address, c.address);
    EXPECT_EQ(m->metadata, c.metadata);
    EXPECT_EQ(m->size, c.size);
    EXPECT_EQ(m->durationMs, c.duration);
    EXPECT_FALSE(m->repliedMessage);
  }

  // An unknown number, zero and no type at all each give no message, so the note is left out of
  // the chat. In a failure text, -1 stands for the missing type.
  for (std::optional<std::int64_t> hidden : {std::optional<std::int64_t>(9), std::optional<std::int64_t>(0),
                                             std::optional<std::int64_t>()}) {
    EXPECT_FALSE(convert(note("n1", hidden, "x")).has_value()) << hidden.value_or(-1);
  }
}

// Covers who is shown as the writer of a stored note and which author a page uses for the
// signed-in user. The fallbacks for a missing name or picture differ between these paths, so they
// are checked side by side.
TEST(MessageConversions, AuthorsOfNotesAndOfThePages) {
  localdb::FileNote byManager = note("n1", 1, "x");
  byManager.user.setTarget(user("5e0000000000000000000001", localdb::UserType::user, "مدیر", "https://h/me.webp"));
  EXPECT_EQ(convert(byManager)->author,
            (ChatAuthor{"مدیر", "5e0000000000000000000001", "https://h/me.webp", "", ChatRole::admin}));

  // A writer who exists but has no name keeps an empty one, and an empty picture address becomes
  // the default avatar.
  localdb::FileNote byNameless = note("n1", 1, "x");
  byNameless.user.setTarget(user("5e0000000000000000000004", localdb::UserType::agent, std::nullopt, ""));
  EXPECT_EQ(convert(byNameless)->author,
            (ChatAuthor{"", "5e0000000000000000000004", app::UserUtil::defaultAvatar().toStdString(), "", ChatRole::agent}));

  // With no writer linked, the note still shows, under the label for a deleted user, with an empty
  // id and no picture.
  localdb::FileNote orphan = note("n1", 1, "x");
  orphan.user = {};
  EXPECT_EQ(convert(orphan)->author, (ChatAuthor{"کاربر حذف شده", "", std::nullopt, "", ChatRole::agent}));

  // Here a missing name does turn into the deleted user label, and a missing picture stays an
  // empty string instead of the default avatar.
  EXPECT_EQ(MessageConversions::fileNoteUser(user("5e01", localdb::UserType::user, std::nullopt)),
            (ChatAuthor{"کاربر حذف شده", "5e01", "", "", ChatRole::admin}));
  EXPECT_EQ(MessageConversions::fileNoteUser(user("5e04", localdb::UserType::agent, "مشاور", "https://h/a.png")),
            (ChatAuthor{"مشاور", "5e04", "https://h/a.png", "", ChatRole::agent}));
  // A conversation's own user carries just the id: name and picture are dropped, and the role is
  // admin even for an agent.
  EXPECT_EQ(MessageConversions::conversationUser(user("5e04", localdb::UserType::agent, "مشاور", "https://h/a.png")),
            (ChatAuthor{"", "5e04", "", "", ChatRole::admin}));
  // With no signed-in user the result is still an author, with an empty id.
  EXPECT_EQ(MessageConversions::conversationUser(std::nullopt).id, "");
}

// Each replied note is converted in turn and nested in the message that answers it, so something
// has to end the recursion: a missing or hidden target, an id already met, or the depth bound.
TEST(MessageConversions, ReplyChainsEndAtCyclesAndDepth) {
  Notes notes;
  notes.put(note("a", 1, "a", std::nullopt, "b"));
  notes.put(note("b", 3, "b", std::vector<std::string>{"b.jpg"}, "c"));
  notes.put(note("c", 1, "c"));
  const auto chain = MessageConversions::fromFileNote(notes.byId.at("a"), notes.finder());
  // The terms are checked from left to right, so each pointer is known to be set before the next
  // one is followed, here and in the lines below.
  ASSERT_TRUE(chain && chain->repliedMessage && chain->repliedMessage->repliedMessage);
  EXPECT_EQ(chain->repliedId(), "b");
  EXPECT_EQ(chain->repliedMessage->kind, ChatMessageKind::image);
  EXPECT_EQ(chain->repliedMessage->repliedId(), "c");
  // `a` answers `b` and `b` answers `c`, which answers nothing, so the chain stops after two
  // replies.
  EXPECT_FALSE(chain->repliedMessage->repliedMessage->repliedMessage);

  // Unknown and hidden targets give no replied message; the note itself still shows.
  notes.put(note("lost", 1, "x", std::nullopt, "nowhere"));
  notes.put(note("hidden", 9, "x"));
  notes.put(note("toHidden", 1, "x", std::nullopt, "hidden"));
  for (const char* id : {"lost", "toHidden"}) {
    const auto m = MessageConversions::fromFileNote(notes.byId.at(id), notes.finder());
    ASSERT_TRUE(m) << id;
    EXPECT_FALSE(m->repliedMessage) << id;
  }

  // A cycle ends where it would come back.
  notes.put(note("self", 1, "x", std::nullopt, "self"));
  // A note that answers itself gets no replied message at all.
  EXPECT_FALSE(MessageConversions::fromFileNote(notes.byId.at("self"), notes.finder())->repliedMessage);
  notes.put(note("x", 1, "x", std::nullopt, "y"));
  notes.put(note("y", 1, "y", std::nullopt, "x"));
  const auto cycle = MessageConversions::fromFileNote(notes.byId.at("x"), notes.finder());
  ASSERT_TRUE(cycle->repliedMessage);
  EXPECT_EQ(cycle->repliedId(), "y");
  // `x` shows `y`, but the answer of `y` would lead back to `x`, so it is left out there.
  EXPECT_FALSE(cycle->repliedMessage->repliedMessage);

  // A chain longer than the bound is cut at the bound.
  for (int i = 0; i < 40; ++i)
    notes.put(note("d" + std::to_string(i), 1, "x", std::nullopt, "d" + std::to_string(i + 1)));
  // The notes run from `d0` to `d39`, and the last one points to a note that does not exist.
  // Without a bound the chain would hold 39 replies, so this proves the cut as long as
  // `kMaxReplyDepth` is smaller than that.
  const auto deep = MessageConversions::fromFileNote(notes.byId.at("d0"), notes.finder());
  int depth = 0;
  // Counts the replies below the first message, not the first message itself.
  for (const ChatMessage* m = &*deep; m->repliedMessage; m = m->repliedMessage.get()) ++depth;
  EXPECT_EQ(depth, MessageConversions::kMaxReplyDepth);
}

// A message as the server sends it, with a seen count of 3 and no writer. The seen count is set on
// each one so that the tests can tell which conversions carry it on and which leave it out.
api::MessageModel serverMessage(const char* id, std::int64_t type, std::optional<std::string> text,
                                std::optional<std::vector<std::string>> links = std::nullopt) {
  api::MessageModel m;
  m.serverId = id;
  m.type = type;
  m.message = std::move(text);
  m.mediaLinks = std::move(links);
  m.seenCount = 3;
  m.create = 1717000000000;
  return m;
}

// Covers a listed conversation, a single message and the answer to a send. The three share the
// kinds but differ in what they put into the metadata.
TEST(MessageConversions, ConversationMessages) {
  const ChatAuthor me{"", "5e01", "", "", ChatRole::admin};
  const ChatAuthor other{"علی", "5e04", "https://h/a.png", "", ChatRole::agent};
  // Each message is its writer's: ours, the other member's, and one that names nobody.
  const MessageConversions::AuthorOf authorOf = [&](const std::string& ref) {
    return ref == me.id ? me : ref == other.id ? other : MessageConversions::unknownMember(ref);
  };
  const auto by = [](api::MessageModel m, std::optional<std::string> writer) {
    m.userRef = std::move(writer);
    return m;
  };
  // Given as m1 to m4 and returned in reverse, so the last one given comes first. `m2` has an
  // unknown type and is dropped, which leaves m4, m3 and m1.
  const std::vector<ChatMessage> listed = MessageConversions::conversationMessages(
      {by(serverMessage("m1", 1, "سلام"), "5e01"), by(serverMessage("m2", 7, "x"), "5e04"),
       by(serverMessage("m3", 3, std::nullopt, std::vector<std::string>{"https://h/p.png"}), "5e04"),
       by(serverMessage("m4", 1, "بی نام"), std::nullopt)},
      authorOf);
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0].id, "m4");
  // A message without a writer is looked up with an empty id and so ends as an unknown member with
  // the default avatar.
  EXPECT_EQ(listed[0].author, (ChatAuthor{"", "", app::UserUtil::defaultAvatar().toStdString(), "", ChatRole::agent}));
  EXPECT_EQ(listed[1].id, "m3");
  EXPECT_EQ(listed[1].kind, ChatMessageKind::image);
  EXPECT_EQ(listed[1].name, "p.png");
  // A missing caption stays null here, unlike in a file note, where a label takes its place. The
  // seen count travels beside it.
  EXPECT_EQ(listed[1].metadata, (Json{{"message", nullptr}, {"seen", 3}}));
  EXPECT_EQ(listed[1].author, other);
  EXPECT_EQ(listed[2].id, "m1");
  EXPECT_EQ(listed[2].text, "سلام");
  // A text message has no metadata, so its seen count is not carried over.
  EXPECT_FALSE(listed[2].metadata);
  EXPECT_EQ(listed[2].author, me);

  // A member the device does not know: named and pictured as given, else the default avatar.
  EXPECT_EQ(MessageConversions::unknownMember("5e09", "لیلا", "https://h/l.png"),
            (ChatAuthor{"لیلا", "5e09", "https://h/l.png", "", ChatRole::agent}));
  // Another member keeps the name, and an empty picture becomes the default avatar, whereas
  // `conversationUser` would drop both.
  EXPECT_EQ(MessageConversions::conversationMember(user("5e04", localdb::UserType::agent, "مشاور", "")),
            (ChatAuthor{"مشاور", "5e04", app::UserUtil::defaultAvatar().toStdString(), "", ChatRole::agent}));

  // A voice message without links is still shown, with an empty address and duration -1. Its text
  // is not kept as a caption: the metadata holds the seen count alone.
  const auto voice = MessageConversions::fromConversationMessage(serverMessage("v", 2, "x"), authorOf);
  ASSERT_TRUE(voice);
  EXPECT_EQ(voice->kind, ChatMessageKind::audio);
  EXPECT_EQ(voice->address, "");
  EXPECT_EQ(voice->durationMs, -1);
  EXPECT_EQ(voice->metadata, (Json{{"seen", 3}}));
  // Without a type the kind cannot be chosen, so there is no message.
  api::MessageModel untyped = serverMessage("u", 1, "x");
  untyped.type.reset();
  EXPECT_FALSE(MessageConversions::fromConversationMessage(untyped, authorOf));

  // What a send answers is drawn as the kind that was sent.
  const auto savedVideo = MessageConversions::fromSavedMessage(
      serverMessage("s", 4, "عنوان", std::vector<std::string>{"https://h/c.mp4"}), ChatMessageKind::video, me);
  // The seen count of 3 is not carried into a saved message; a video keeps just its caption.
  EXPECT_EQ(savedVideo.metadata, (Json{{"message", "عنوان"}}));
  EXPECT_EQ(savedVideo.name, "c.mp4");
  const auto savedVoice = MessageConversions::fromSavedMessage(
      serverMessage("s", 2, std::nullopt, std::vector<std::string>{"https://h/v.ogg"}), ChatMessageKind::audio, me);
  // A saved voice message without text gets no metadata at all, not even a null caption.
  EXPECT_FALSE(savedVoice.metadata);
  EXPECT_EQ(savedVoice.durationMs, -1);
  // A missing text becomes an empty string.
  EXPECT_EQ(MessageConversions::fromSavedMessage(serverMessage("s", 1, std::nullopt), ChatMessageKind::text, me).text, "");
}

// An edit goes back to the server as the stored type number, the link list and the editable text,
// so this mapping has to mirror the one used for reading: 1 text, 2 audio, 3 image, 4 video.
TEST(MessageConversions, EditingAMessageSendsItsTypeAndLink) {
  auto message = [](ChatMessageKind kind) {
    ChatMessage m;
    m.kind = kind;
    m.text = "متن";
    // Set for each kind, text included, so that the empty link list expected for a text shows that
    // the address is really left out.
    m.address = "https://h/file";
    m.metadata = Json{{"message", "عنوان"}};
    return m;
  };
  const std::vector<std::string> link{"https://h/file"};
  EXPECT_EQ(MessageConversions::editMapping(message(ChatMessageKind::text)), (MessageConversions::EditMapping{1, {}}));
  EXPECT_EQ(MessageConversions::editMapping(message(ChatMessageKind::image)), (MessageConversions::EditMapping{3, link}));
  EXPECT_EQ(MessageConversions::editMapping(message(ChatMessageKind::video)), (MessageConversions::EditMapping{4, link}));
  EXPECT_EQ(MessageConversions::editMapping(message(ChatMessageKind::audio)), (MessageConversions::EditMapping{2, link}));

  EXPECT_EQ(MessageConversions::editText(message(ChatMessageKind::text)), "متن");
  // For media the editable text is the caption in the metadata, not the message's own text. A
  // custom message, such as a visit, has none, so the result is empty.
  EXPECT_EQ(MessageConversions::editText(message(ChatMessageKind::audio)), "عنوان");
  EXPECT_EQ(MessageConversions::editText(message(ChatMessageKind::custom)), std::nullopt);

  // The type is chosen from the ending of the address, whatever its case: `A.JPG` is an image,
  // type 3. A name without an ending, such as `clip`, counts as video, type 4.
  for (const auto& [address, type] : std::vector<std::pair<std::string, std::int64_t>>{
           {"https://h/a.webp", 3}, {"A.JPG", 3}, {"https://h/a.mp4", 4}, {"clip", 4}}) {
    EXPECT_EQ(MessageConversions::mediaTypeOf(address), type) << address;
  }
}

}  // namespace
