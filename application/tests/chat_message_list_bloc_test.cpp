// The conversation state holders over a signed-in world of the server double: the list of
// conversations and one conversation's messages (load, seen, sends, edits in place, deletes,
// refusals by the double, which lets only a conversation's admins write).

#include <QDateTime>
#include <QFile>
#include <QPointer>
#include <QTest>

#include <nlohmann/json.hpp>

#include "app/chat/bloc/chat_list_bloc.h"
#include "app/chat/bloc/message_list_bloc.h"
#include "app/common/util/user_util.h"
#include "main_shelves_test_bed.h"
#include "broadcast/event_bus.h"
#include "repository/chat_repository.h"
#include "repository/common_repository.h"

#include <gtest/gtest.h>

using app::ChatMessage;
using app::ChatMessageKind;
using app::MessageListBloc;
using app::MessageListState;
using repotest::Json;

namespace {

// The manager administers the first and only reads the second.
const std::string kAdminTalk = "5e0000000000000000008001";
// Read by the signed-in manager but not written: sends, edits and deletes here are refused by the
// double.
const std::string kMemberTalk = "5e0000000000000000008002";
const std::string kM1 = "5e0000000000000000008101";
const std::string kM2 = "5e0000000000000000008102";
const std::string kM3 = "5e0000000000000000008103";  // a picture
const std::string kAgent = "5e0000000000000000000004";  // wrote the second and the third

// Fixture that keeps alive each bloc a test opens, so one test can have several at once on the
// same conversation. The helpers report trouble with EXPECT or ADD_FAILURE, which mark the test
// failed but let it run on; a test that indexes or dereferences a result needs its own ASSERT
// first.
class ConversationBlocTest : public mainshelves::SignedInScreen {
 protected:
  void TearDown() override {
    // The weak pointers are taken before the owners are cleared, since afterwards nothing would be
    // left to ask. Each turns null when its bloc is really destroyed, and that is polled for
    // because it may happen a little after the owner lets go. The base teardown comes last: the
    // blocs were made from app and must not outlive it.
    std::vector<QPointer<app::BlocBase>> gone;
    for (auto& bloc : blocs) gone.emplace_back(bloc.get());
    for (auto& bloc : lists) gone.emplace_back(bloc.get());
    blocs.clear();
    lists.clear();
    for (auto& g : gone) EXPECT_TRUE(repotest::waitFor([&] { return g.isNull(); }));
    SignedInScreen::TearDown();
  }

  // Fetches the list through the repository, which itself leaves a GET in the request log. For an
  // unknown id it records a failure and returns a default model, so the caller still runs.
  api::ChatModel chat(const std::string& id) {
    for (const api::ChatModel& c : repotest::await(app->chatRepository().getChatList()).value_or(std::vector<api::ChatModel>()))
      if (c.serverId == id) return c;
    ADD_FAILURE() << "no conversation " << id;
    return {};
  }
  MessageListBloc& open(const std::string& id) {
    // The bloc is given its conversation as JSON text, here the server's own entry. The log is
    // cleared after that fetch and before the bloc starts, so it begins with the bloc's own
    // requests; counts such as the two requests after an opening rely on this.
    const QString query = QString::fromStdString(chat(id).toJson().dump());
    clearRequests();
    return start(query);
  }
  // Opens a bloc on any query text, changed or broken JSON included. Tests that alter the
  // conversation call this directly, because open() would fetch it again and lose the change.
  MessageListBloc& start(const QString& query) {
    blocs.push_back(app::makeBloc<MessageListBloc>(*app));
    MessageListBloc& bloc = *blocs.back();
    bloc.add(app::MessageListInitialEvent{query});
    // Waits for the input controller as well as for idle handlers, so a test may use
    // inputController as soon as this returns. A failed load and an unreadable query must satisfy
    // this too.
    EXPECT_TRUE(repotest::waitFor([&] { return bloc.runningHandlers() == 0 && bloc.state().inputController; }));
    return bloc;
  }
  // Adds one event and waits until the bloc has no handler running, so the state and the request
  // log can be read on the next line. Works for both kinds of bloc.
  template <class B, class Event>
  void run(B& bloc, Event event) {
    bloc.add(std::move(event));
    EXPECT_TRUE(repotest::waitFor([&] { return bloc.runningHandlers() == 0; }));
  }
  // Ids in the order of the state, so one comparison checks which messages are listed and where
  // each stands.
  static std::vector<std::string> ids(const MessageListState& state) {
    std::vector<std::string> out;
    for (const ChatMessage& m : state.messages) out.push_back(m.id);
    return out;
  }
  // Loading and sending share the path conversation/message/<id>; only the method tells them
  // apart, hence the filter on it.
  std::vector<Json> sent(const QString& path, const char* method) const {
    std::vector<Json> out;
    for (const Json& entry : requests(path))
      if (entry.at("method") == method) out.push_back(entry);
    return out;
  }
  // What was asked of the conversations, in order.
  std::vector<Json> conversationRequests() const {
    // Takes the whole log and keeps what has "conversation" in its path, so unrelated requests do
    // not disturb the expected order.
    std::vector<Json> out;
    for (const Json& entry : requests())
      if (entry.at("path").get<std::string>().find("conversation") != std::string::npos) out.push_back(entry);
    return out;
  }
  // A message of ours sent straight to the server, so that four are listed after a reload.
  std::string post(const std::string& text) {
    // Goes through the repository and not through a bloc, with type 1 for text and no links.
    // Returns an empty id, with a failure recorded, when the server gave none.
    const auto m = repotest::await(app->chatRepository().saveMessage(kAdminTalk, std::nullopt, 1, {}, text));
    EXPECT_TRUE(m && m->serverId);
    return m && m->serverId ? *m->serverId : std::string();
  }
  std::string voiceFile() const {
    // The content is filler, as the upload only needs a file that can be read. The QFile closes
    // when the function returns, so the bytes are written before the caller uses the path.
    const QString path = dir.file(QStringLiteral("voice.m4a"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(2048, 'v'));
    return path.toStdString();
  }

  // Owners of the opened blocs. Growing the vector moves the pointers and not the blocs, so
  // references returned by open() and start() stay valid until TearDown.
  std::vector<app::BlocPtr<MessageListBloc>> blocs;
  std::vector<app::BlocPtr<app::ChatListBloc>> lists;
};

TEST_F(ConversationBlocTest, TheListIsReadAgainSoAReadConversationLosesItsCount) {
  lists.push_back(app::makeBloc<app::ChatListBloc>(*app));
  app::ChatListBloc& list = *lists.back();
  run(list, app::ChatListInitialEvent{});
  ASSERT_EQ(list.state().chats.size(), 2u);
  EXPECT_EQ(list.state().chats[0].serverId, kAdminTalk);
  EXPECT_EQ(list.state().chats[0].count, 1);
  ASSERT_TRUE(list.state().chats[0].lastMessage);
  // Type 3 is a picture, which agrees with kM3 being the newest message of this conversation.
  EXPECT_EQ(list.state().chats[0].lastMessage->type, 3);

  // Opened only for its side effect: the seen call that goes with a successful load is what takes
  // the server's count from 1 to 0. The list bloc is then given its initial event a second time,
  // which must read the list anew and not keep the old count.
  open(kAdminTalk);
  run(list, app::ChatListInitialEvent{});
  EXPECT_EQ(list.state().chats[0].count, 0);

  // A failed read is no empty list: the list shown stays, and the state says the read failed.
  fault({{"path", "conversation"}, {"method", "GET"}, {"status", 500}, {"times", 1}});
  // The fault is spent on this one read, so the two conversations still counted below can only be
  // those kept from the read before.
  run(list, app::ChatListInitialEvent{});
  EXPECT_EQ(list.state().status, app::ChatListStatus::failed);
  EXPECT_EQ(list.state().chats.size(), 2u);
}

TEST_F(ConversationBlocTest, LoadsNewestFirstThenTellsTheServerItWasSeen) {
  // Lower bound for the seen time, in milliseconds since the epoch. It is taken before the
  // opening, so that before <= timestamp <= now must hold at the end.
  const std::int64_t before = QDateTime::currentMSecsSinceEpoch();
  MessageListBloc& bloc = open(kAdminTalk);
  const MessageListState& s = bloc.state();
  EXPECT_EQ(ids(s), (std::vector<std::string>{kM3, kM2, kM1}));
  EXPECT_EQ(s.messages[0].kind, ChatMessageKind::image);
  // A picture has its caption in the metadata under "message"; the text member is for text
  // messages.
  EXPECT_EQ(s.messages[0].metadataText("message"), "نمای ساختمان");
  ASSERT_TRUE(s.chatUser);
  EXPECT_EQ(s.chatUser->id, repotest::kManager);
  // Each message is its writer's: ours, and the agent's with the name and picture the agency's
  // store knows for him.
  EXPECT_EQ(s.messages[2].author, *s.chatUser);
  for (const ChatMessage& m : {s.messages[0], s.messages[1]}) {
    EXPECT_EQ(m.author.id, kAgent);
    EXPECT_EQ(m.author.firstName, "مشاور با همه دسترسی ها");
    EXPECT_EQ(m.author.imageUrl, app::UserUtil::defaultAvatar().toStdString());
  }
  EXPECT_TRUE(s.isAdmin());
  ASSERT_TRUE(s.chat);
  EXPECT_EQ(s.chat->serverId, kAdminTalk);

  // The load first, then the seen call with the time of opening.
  const auto log = conversationRequests();
  std::vector<std::string> paths;
  for (const Json& r : log) paths.push_back(r.at("method").get<std::string>() + " " + r.at("path").get<std::string>());
  // The ASSERT also guards the indexes below. Two is the full number: the list request made by
  // chat() was cleared from the log by open(), so anything more would be an extra request of the
  // bloc.
  ASSERT_EQ(paths.size(), 2u);
  // Searched for and not compared whole, so the path may carry something after the id.
  EXPECT_NE(paths[0].find("GET /v1/conversation/message/" + kAdminTalk), std::string::npos) << paths[0];
  EXPECT_NE(paths[1].find("POST /v1/conversation/seen/" + kAdminTalk), std::string::npos) << paths[1];
  const std::int64_t timestamp = log[1].at("body").at("timestamp").get<std::int64_t>();
  EXPECT_GE(timestamp, before);
  EXPECT_LE(timestamp, QDateTime::currentMSecsSinceEpoch());

  // The user is the same as above, so the differing isAdmin() comes from the conversation.
  MessageListBloc& member = open(kMemberTalk);
  EXPECT_FALSE(member.state().isAdmin());
  EXPECT_EQ(member.state().messages.size(), 1u);
}

// The main screen's badge counts the conversations with unread messages: once the server has the
// seen time of an opened conversation the bus tells it to count again, and the server's count is
// one less; a seen time the server refused tells nothing.
TEST_F(ConversationBlocTest, AConversationReadTellsTheMainScreenToCountAgain) {
  // The handler writes here by reference. Being declared before receiver, it is still alive when
  // receiver is destroyed at the end of the test.
  std::vector<std::string> told;
  QObject receiver;
  app->bus().registerHandler("conversation_seen", "test", [&told](const Json& m) { told.push_back(m.value("id", "")); },
                             &receiver);
  // Asks the server each time. -1 stands for a failed request or a missing count, and the
  // ASSERT_GE below stops the test on it as well as on 0, from which nothing could be taken away.
  const auto unread = [&] {
    const auto counts = repotest::await(app->commonRepository().getCounts());
    return counts ? counts->conversation.value_or(-1) : -1;
  };
  const std::int64_t before = unread();
  ASSERT_GE(before, 1);

  // Refuses one seen call only: the first opening loads its messages but leaves the conversation
  // unread, and the second gets through.
  fault({{"path", "conversation/seen/" + kAdminTalk}, {"method", "POST"}, {"status", 500}, {"times", 1}});
  open(kAdminTalk);
  // There is nothing to wait for when no notice is expected, so the event loop runs for 50 ms to
  // let a wrong one arrive.
  QTest::qWait(50);
  EXPECT_TRUE(told.empty());
  EXPECT_EQ(unread(), before);

  open(kAdminTalk);
  ASSERT_TRUE(repotest::waitFor([&] { return !told.empty(); }));
  // The whole list is compared, so a second notice fails the test too; the first bloc is still
  // alive here and must stay silent.
  EXPECT_EQ(told, std::vector<std::string>{kAdminTalk});
  EXPECT_EQ(unread(), before - 1);
}

// The same conversation from the agent's side: the agent's messages are its own, the manager's
// his, named as the agent's store knows its manager; a writer nobody stores is the other member
// of a conversation of two, named and pictured as the conversation is.
class ConversationAgentTest : public ConversationBlocTest {
 protected:
  // The base signs in with this role, so the inherited helpers run unchanged as kAgent.
  QString role() const override { return QStringLiteral("agent-all-rights"); }
};

TEST_F(ConversationAgentTest, EachMessageIsItsWritersAndAStrangerIsTheConversationsOtherMember) {
  MessageListBloc& bloc = open(kAdminTalk);
  const MessageListState& s = bloc.state();
  ASSERT_EQ(ids(s), (std::vector<std::string>{kM3, kM2, kM1}));
  ASSERT_TRUE(s.chatUser);
  EXPECT_EQ(s.chatUser->id, kAgent);
  EXPECT_EQ(s.messages[0].author, *s.chatUser);
  EXPECT_EQ(s.messages[1].author, *s.chatUser);
  EXPECT_EQ(s.messages[2].author.id, repotest::kManager);
  EXPECT_EQ(s.messages[2].author.firstName, "مدیر نمونه");
  EXPECT_EQ(s.messages[2].author.role, app::ChatRole::admin);

  // A text message as the server sends it. All get the same creation time, so times cannot decide
  // the order in which they are shown.
  const auto m = [](const char* id, const char* writer) {
    return Json{{"_id", id}, {"user_ref", writer}, {"type", 1}, {"message", "x"}, {"create", 1700000000000}};
  };
  // The name and picture are changed only in the JSON handed to the bloc. The double still has the
  // old ones, so finding the new ones on the stranger proves that they come from the query.
  api::ChatModel two = chat(kAdminTalk);
  two.name = "همکار بیرونی";
  two.image = "https://h/p.png";
  answerOnce("GET", "conversation/message/" + kAdminTalk,
             Json::array({m("a", "5e0000000000000000000099"), m("b", kAgent.c_str())}));
  MessageListBloc& stranger = start(QString::fromStdString(two.toJson().dump()));
  // The server's answer is turned round: a then b becomes b, a. The stranger's message is
  // therefore at index 1.
  ASSERT_EQ(ids(stranger.state()), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(stranger.state().messages[1].author,
            (app::ChatAuthor{"همکار بیرونی", "5e0000000000000000000099", "https://h/p.png", "", app::ChatRole::agent}));
  // In a group nobody is named after, the stranger keeps its id and the default avatar.
  two.membersCount = 5;
  // The earlier replaced answer was used up by the load before, so this load needs its own.
  answerOnce("GET", "conversation/message/" + kAdminTalk, Json::array({m("a", "5e0000000000000000000099")}));
  MessageListBloc& group = start(QString::fromStdString(two.toJson().dump()));
  ASSERT_EQ(group.state().messages.size(), 1u);
  EXPECT_EQ(group.state().messages[0].author,
            (app::ChatAuthor{"", "5e0000000000000000000099", app::UserUtil::defaultAvatar().toStdString(), "",
                             app::ChatRole::agent}));
}

TEST_F(ConversationBlocTest, AFailedLoadIsEmptyAndUnreadTillAReloadShowsItAndUnshownKindsAreSkipped) {
  fault({{"path", "conversation/message/" + kAdminTalk}, {"method", "GET"}, {"status", 500}, {"times", 1}});
  MessageListBloc& failed = open(kAdminTalk);
  EXPECT_TRUE(failed.state().messages.empty());
  EXPECT_EQ(failed.state().status, app::MessageListStatus::failed) << "could not come: not said to be empty";
  const QString seen = QString::fromStdString("conversation/seen/" + kAdminTalk);
  // The seen call hangs on the load having succeeded, not on the conversation having been opened.
  EXPECT_TRUE(sent(seen, "POST").empty()) << "nothing was shown: the conversation stays unread";
  // The reload shows the messages: now it is read, once.
  failed.add(app::MessageListReloadEvent{});
  // Waits on the log, as the seen call is the last step of the reload. The messages must already
  // be in the state when it is sent, which the next lines check.
  ASSERT_TRUE(repotest::waitFor([&] { return sent(seen, "POST").size() == 1u; }));
  EXPECT_EQ(failed.state().status, app::MessageListStatus::normal);
  EXPECT_EQ(failed.state().messages.size(), 3u);
  failed.add(app::MessageListReloadEvent{});
  const QString messages = QString::fromStdString("conversation/message/" + kAdminTalk);
  // Three loads by now: the failed one, the reload that worked and this one. The status is awaited
  // too, because the third request is logged before its answer has been taken in.
  ASSERT_TRUE(repotest::waitFor([&] {
    return sent(messages, "GET").size() == 3u && failed.state().status == app::MessageListStatus::normal;
  }));
  EXPECT_EQ(sent(seen, "POST").size(), 1u) << "read once";

  const auto m = [](const char* id, int type) {
    return Json{{"_id", id}, {"type", type}, {"message", "x"}, {"media_links", Json::array({"http://h/a.png"})},
                {"create", 1700000000000}};
  };
  // Type 7 matches no kind the bloc shows, so b is dropped and the other two come out turned
  // round, as c, a.
  answerOnce("GET", "conversation/message/" + kAdminTalk, Json::array({m("a", 1), m("b", 7), m("c", 3)}));
  MessageListBloc& bloc = open(kAdminTalk);
  EXPECT_EQ(ids(bloc.state()), (std::vector<std::string>{"c", "a"}));

  // A query that is no conversation: nothing is asked.
  clearRequests();
  // The JSON lacks its closing brace and cannot be parsed. The bloc still gets its input
  // controller, which start() waits for, but has no conversation to ask about.
  MessageListBloc& none = start(QStringLiteral("{\"name\":1"));
  EXPECT_FALSE(none.state().chat);
  EXPECT_TRUE(none.state().messages.empty());
  EXPECT_TRUE(conversationRequests().empty());
}

TEST_F(ConversationBlocTest, TextsAreSentAndEditsStayWhereTheyStood) {
  // Posted before the bloc is opened, so its first load brings four messages: this one on top of
  // the world's three.
  post("چهارم");
  MessageListBloc& bloc = open(kAdminTalk);
  ASSERT_EQ(bloc.state().messages.size(), 4u);

  run(bloc, app::MessageListTextMessageEvent{"تازه"});
  const auto posts = sent(QString::fromStdString("conversation/message/" + kAdminTalk), "POST");
  ASSERT_EQ(posts.size(), 1u);
  // The whole body is compared: a text must send media_links as an empty array and must not leave
  // the key out.
  EXPECT_EQ(posts[0].at("body"), (Json{{"type", 1}, {"message", "تازه"}, {"media_links", Json::array()}}));
  EXPECT_EQ(bloc.state().messages.front().text, "تازه");
  ASSERT_EQ(bloc.state().messages.size(), 5u);

  // The fourth, then the first: each keeps its place and the selection clears.
  for (const std::size_t at : {std::size_t(3), std::size_t(0)}) {
    SCOPED_TRACE(at);
    // Order and message are copied here, since the state they come from changes with the edit.
    // With five listed, index 3 is kM2 and index 0 is the text just sent.
    const std::vector<std::string> before = ids(bloc.state());
    const ChatMessage chosen = bloc.state().messages[at];
    run(bloc, app::MessageListPrepareEditEvent{chosen});
    EXPECT_EQ(bloc.state().inputController->text.toStdString(), chosen.kind == ChatMessageKind::text
                                                                    ? chosen.text
                                                                    : chosen.metadataText("message"));
    clearRequests();
    // The same event that sent a new text above. With a message selected it becomes a PUT to that
    // message's edit path, and the list must neither grow nor change order.
    run(bloc, app::MessageListTextMessageEvent{"ویرایش شد"});
    const auto puts = sent(QString::fromStdString("conversation/message/edit/" + chosen.id), "PUT");
    ASSERT_EQ(puts.size(), 1u);
    EXPECT_EQ(ids(bloc.state()), before);
    EXPECT_EQ(bloc.state().messages[at].kind == ChatMessageKind::text ? bloc.state().messages[at].text
                                                                      : bloc.state().messages[at].metadataText("message"),
              "ویرایش شد");
    EXPECT_FALSE(bloc.state().selectedMessage);
  }

  // An edit of a message no longer listed puts the answer on top.
  const std::string elsewhere = post("جای دیگر");
  ChatMessage gone;
  gone.id = elsewhere;
  gone.text = "جای دیگر";
  run(bloc, app::MessageListPrepareEditEvent{gone});
  run(bloc, app::MessageListTextMessageEvent{"بالا"});
  EXPECT_EQ(bloc.state().messages.front().id, elsewhere);
  EXPECT_EQ(bloc.state().messages.front().text, "بالا");
  EXPECT_EQ(bloc.state().messages.size(), 6u);

  // Cancelling clears the selection and leaves the input as it is.
  run(bloc, app::MessageListPrepareEditEvent{bloc.state().messages[1]});
  run(bloc, app::MessageListCancelEditEvent{});
  EXPECT_FALSE(bloc.state().selectedMessage);
  EXPECT_FALSE(bloc.state().inputController->text.isEmpty());
}

TEST_F(ConversationBlocTest, WritesTheDoubleRefusesChangeNothingAndKeepTheSelection) {
  MessageListBloc& bloc = open(kMemberTalk);
  // A copy and not a reference, so it still holds the state from before the refused writes.
  const MessageListState before = bloc.state();
  const ChatMessage chosen = before.messages.front();
  // Selecting only changes the state of the bloc and is not refused. With the selection in place
  // both sends below go out as edits.
  run(bloc, app::MessageListPrepareEditEvent{chosen});
  clearRequests();
  run(bloc, app::MessageListTextMessageEvent{"نه"});
  run(bloc, app::MessageListMediaMessageEvent{"https://files.example/a.png", "عکس"});
  run(bloc, app::MessageListRemoveEvent{chosen});
  // Two PUTs show that the selection outlived the first refusal; had it been dropped, the picture
  // would have gone out as a new message by POST.
  EXPECT_EQ(sent(QString::fromStdString("conversation/message/edit/" + chosen.id), "PUT").size(), 2u);
  EXPECT_EQ(sent(QString::fromStdString("conversation/message/delete/" + chosen.id), "DELETE").size(), 1u);
  EXPECT_EQ(ids(bloc.state()), ids(before));
  EXPECT_EQ(bloc.state().messages.front().text, chosen.text);
  ASSERT_TRUE(bloc.state().selectedMessage);
  EXPECT_EQ(bloc.state().selectedMessage->id, chosen.id);
}

TEST_F(ConversationBlocTest, VoicePicturesAndVideosGoUpAsTheirKindAndEditASelectedMessage) {
  MessageListBloc& bloc = open(kAdminTalk);
  run(bloc, app::MessageListAudioRecordedEvent{QString::fromStdString(voiceFile())});
  const auto starts = sent(QStringLiteral("upload/start"), "POST");
  ASSERT_EQ(starts.size(), 1u);
  // Uploads and messages number their types separately: the same voice file is 3 for the upload
  // and 2 for the message, where 3 would be a picture.
  EXPECT_EQ(starts[0].at("body").at("type"), 3);
  auto posts = sent(QString::fromStdString("conversation/message/" + kAdminTalk), "POST");
  ASSERT_EQ(posts.size(), 1u);
  const Json body = posts[0].at("body");
  EXPECT_EQ(body.at("type"), 2);
  EXPECT_EQ(body.at("message"), "");
  ASSERT_EQ(body.at("media_links").size(), 1u);
  const ChatMessage voice = bloc.state().messages.front();
  EXPECT_EQ(voice.kind, ChatMessageKind::audio);
  // The link sent to the server is also the address in the state, which the edit of the played
  // message further down depends on.
  EXPECT_EQ(voice.address, body.at("media_links")[0].get<std::string>());
  EXPECT_EQ(voice.durationMs, -1);

  for (const auto& [link, type, kind] : std::vector<std::tuple<std::string, int, ChatMessageKind>>{
           {"https://files.example/a.webp", 3, ChatMessageKind::image},
           {"https://files.example/a.mp4", 4, ChatMessageKind::video}}) {
    SCOPED_TRACE(link);
    clearRequests();
    // The event has only a link and a caption, so the type must be worked out from the link: .webp
    // gives 3, a picture, and .mp4 gives 4, a video.
    run(bloc, app::MessageListMediaMessageEvent{link, "عنوان"});
    posts = sent(QString::fromStdString("conversation/message/" + kAdminTalk), "POST");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].at("body"), (Json{{"type", type}, {"message", "عنوان"}, {"media_links", Json::array({link})}}));
    EXPECT_EQ(bloc.state().messages.front().kind, kind);
    EXPECT_EQ(bloc.state().messages.front().metadataText("message"), "عنوان");
  }

  // A picture sent while a text is chosen replaces that text where it stood.
  const std::vector<std::string> before = ids(bloc.state());
  // The last entry is the oldest, the text kM1. Its edit changes the kind as well as the content,
  // from text to image, under the same id.
  const ChatMessage text = bloc.state().messages.back();
  ASSERT_EQ(text.kind, ChatMessageKind::text);
  run(bloc, app::MessageListPrepareEditEvent{text});
  clearRequests();
  run(bloc, app::MessageListMediaMessageEvent{"https://files.example/b.jpg", "عکس"});
  EXPECT_EQ(sent(QString::fromStdString("conversation/message/edit/" + text.id), "PUT").size(), 1u);
  EXPECT_EQ(ids(bloc.state()), before);
  EXPECT_EQ(bloc.state().messages.back().kind, ChatMessageKind::image);
  EXPECT_FALSE(bloc.state().selectedMessage);

  // A played voice message shows its downloaded copy; its edit still sends the server's link.
  ChatMessage played = voice;
  played.address = "/tmp/downloaded.m4a";
  // The list is now video, picture, voice and the world's three, so this is 2. The ids gathered
  // before the picture edit still serve, as that edit moved nothing.
  const auto at = std::find(before.begin(), before.end(), voice.id) - before.begin();
  run(bloc, app::MessageListMessageUpdateEvent{int(at), played});
  EXPECT_EQ(bloc.state().messages[at].address, played.address);
  run(bloc, app::MessageListPrepareEditEvent{bloc.state().messages[at]});
  clearRequests();
  // With the voice message selected, this changes only its caption. Type and link must come from
  // the message, and the link must be the uploaded one: sending the address now in the state would
  // give the server a path on this machine.
  run(bloc, app::MessageListTextMessageEvent{""});
  const auto puts = sent(QString::fromStdString("conversation/message/edit/" + voice.id), "PUT");
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(puts[0].at("body").at("type"), 2);
  EXPECT_EQ(puts[0].at("body").at("media_links"), Json::array({voice.address}));

  // An upload that fails sends nothing.
  clearRequests();
  // dir.file() only forms the path; no such file was written, so the upload has nothing to read.
  run(bloc, app::MessageListAudioRecordedEvent{dir.file(QStringLiteral("missing.m4a"))});
  EXPECT_TRUE(sent(QString::fromStdString("conversation/message/" + kAdminTalk), "POST").empty());
}

TEST_F(ConversationBlocTest, DeletesAfterTheServerAgrees) {
  MessageListBloc& bloc = open(kAdminTalk);
  const ChatMessage chosen = bloc.state().messages[1];
  // Selected first, so that the successful delete can be seen to drop the edit in progress as
  // well.
  run(bloc, app::MessageListPrepareEditEvent{chosen});
  fault({{"path", "conversation/message/delete/" + chosen.id}, {"method", "DELETE"}, {"status", 500}, {"times", 1}});
  run(bloc, app::MessageListRemoveEvent{chosen});
  // The refused delete leaves all three: a message goes from the state only once the server has
  // agreed.
  EXPECT_EQ(bloc.state().messages.size(), 3u);
  run(bloc, app::MessageListRemoveEvent{chosen});
  EXPECT_EQ(ids(bloc.state()), (std::vector<std::string>{kM3, kM1}));
  EXPECT_FALSE(bloc.state().selectedMessage) << "the edit of a deleted message is dropped";
  // Both tries reached the server, so the first refusal did not keep the second from being sent.
  EXPECT_EQ(sent(QString::fromStdString("conversation/message/delete/" + chosen.id), "DELETE").size(), 2u);
}

}  // namespace
