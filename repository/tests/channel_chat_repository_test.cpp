// The channel and chat repositories against the server double: the channel cached in the root
// repository from each answer, the publication mark of stored files following the server, the
// private links, and the conversations read and written on the server only.

#include "local_database/api/file_db_api.h"
#include "repository/channel_repository.h"
#include "repository/chat_repository.h"
#include "repository/initial_repository.h"
#include "server_repository_fixture.h"

using namespace repotest;

namespace {

using localdb::AdStatus;

// The manager's own files in the small fixture.
const std::string kChatFileId = "5e0000000000000000001001";
const std::string kF5 = "5e0000000000000000001005";
const std::string kTalkWithAgent = "5e0000000000000000008001";
const std::string kManagerMessage = "5e0000000000000000008101";
const std::string kAgentMessage = "5e0000000000000000008102";
// The manager only reads this one: the vice-manager administers it.
const std::string kTalkWithVice = "5e0000000000000000008002";

// Each test compares three records of the same step: the requests the double logged, the channel
// cached in app, and the adStatus of the files in the local database. The two helpers build the
// starting state, one by writing a file record straight into the database, the other by creating a
// channel through the repository under test.
class ChannelRepositoryTest : public ServerRepositoryTest {
 protected:
  void SetUp() override {
    // A fatal assertion inside a called function returns from that function alone. The wrapper
    // stops this set-up too, so that nothing below runs on a half-built world.
    ASSERT_NO_FATAL_FAILURE(ServerRepositoryTest::SetUp());
    // What is stored here comes from these repositories alone, not from the double's notices.
    world.post(QStringLiteral("sockets/*/mute"));
    // Drops what set-up itself sent, because a test may call only(...) before it clears the log.
    clearRequests();
  }

  // The file as the first download would store it, marked published when `published`.
  void storeFile(const std::string& serverId, bool published) const {
    // Goes round the file repository: the record is read from the double with the signed-in user's
    // own token and saved through FileDbApi. This needs a current user in the database, since
    // currentUser() is dereferenced on the next line without a check.
    ASSERT_TRUE(await(repository::InitialRepository(app->folvanApi(), db()).getAgent(1)).succeeded());
    const std::string bearer = db().currentUser()->accessToken.value_or(std::string());
    const auto reply =
        world.call("GET", QStringLiteral("v1/initial/property?page=1"), {}, QByteArray::fromStdString(bearer));
    const Json page = toJson(reply.json());
    // Copies each record, because page is const and the status is rewritten before saving. One
    // page is searched, so an id further on ends in the FAIL below.
    for (Json record : page.at("data")) {
      if (record.value("_id", std::string()) != serverId) continue;
      // Overwrites whatever mark the double sent, so the test starts from a state it chose itself.
      record["status"]["ad"] = published ? 1 : 0;
      localdb::FileDbApi(db()).saveFile(record);
      return;
    }
    // FAIL needs a function returning void and leaves this one alone, which is why callers wrap
    // storeFile in ASSERT_NO_FATAL_FAILURE.
    FAIL() << "no file " << serverId;
  }
  // A file that is not stored and a file without a mark both give nullopt. Comparing with
  // AdStatus::unpublished therefore fails for a missing file instead of passing by accident.
  std::optional<AdStatus> ad(const std::string& serverId) const {
    const auto file = localdb::FileDbApi(db()).findByServerId(serverId);
    return file ? file->adStatus : std::nullopt;
  }
  // A channel of the manager's, made on the server; its id.
  std::string makeChannel() const {
    // The arguments run description, channel id, image, link, title. Without an id the channel is
    // created, with one it is edited. EXPECT is used because this function returns a value; on
    // failure the id comes back empty and the caller has to check it.
    EXPECT_TRUE(await(app->channelRepository().saveChannel("", std::nullopt, "", "my_agency", "املاک من")));
    return app->channelModel() ? app->channelModel()->serverId : std::string();
  }
};

// Walks one channel through its life in order: none, created, fetched, edited, shared, refused,
// unreadable. Each step relies on the cache left by the one before, so steps cannot be moved
// freely.
TEST_F(ChannelRepositoryTest, TheChannelIsCachedFromEachAnswerAndKeptWhenTheServerHasNone) {
  const auto channels = app->channelRepository();
  EXPECT_FALSE(await(channels.get())) << "the manager has no channel yet";
  EXPECT_EQ(only("GET", QStringLiteral("/v1/channel/")).at("path"), "/v1/channel/");
  EXPECT_FALSE(app->channelModel());

  clearRequests();
  ASSERT_TRUE(await(channels.saveChannel("فایل های ما", std::nullopt, "", "my_agency", "املاک من")));
  const Json created = only("POST", QStringLiteral("channel")).at("body");
  // Pins the argument order: the first argument arrives as description and the last as title.
  EXPECT_EQ(created,
            (Json{{"title", "املاک من"}, {"description", "فایل های ما"}, {"image", ""}, {"link", "my_agency"}}));
  ASSERT_TRUE(app->channelModel());
  const std::string id = app->channelModel()->serverId;
  EXPECT_EQ(app->channelModel()->userRef, kManager);

  // Empties the cache first, so that the equality below can hold only if get() filled it again.
  app->setChannelModel(std::nullopt);
  const auto fetched = await(channels.get());
  ASSERT_TRUE(fetched);
  EXPECT_EQ(fetched->title, "املاک من");
  EXPECT_EQ(app->channelModel(), fetched);

  // The first get() ran with an empty cache and could not tell keeping from clearing. Here a
  // channel is cached, so the difference shows.
  answerOnce("GET", "channel/", nullptr);
  EXPECT_FALSE(await(channels.get()));
  EXPECT_EQ(app->channelModel(), fetched) << "an answer without a channel keeps the cached one";

  clearRequests();
  // The same method with an id becomes a PUT to channel/edit/<id>, and the cached title changes
  // without another get().
  ASSERT_TRUE(await(channels.saveChannel("", id, "", "my_agency2", "املاک ما")));
  EXPECT_EQ(only("PUT", QString::fromStdString("channel/edit/" + id)).at("body").at("title"), "املاک ما");
  EXPECT_EQ(app->channelModel()->title, "املاک ما");

  // kColleaguesNearby travels as permission 2, next to the list of agents the channel is shared
  // with.
  ASSERT_TRUE(await(channels.settings({kAgentAll}, id, api::ChannelModel::kColleaguesNearby)));
  EXPECT_EQ(only("PUT", QString::fromStdString("channel/setting/" + id)).at("body"),
            (Json{{"permission", 2}, {"agents", {kAgentAll}}}));
  EXPECT_TRUE(app->channelModel()->showsToColleagues());
  EXPECT_EQ(app->channelModel()->agents, std::vector<std::string>{kAgentAll});

  // Refused: false, and the cache stays.
  EXPECT_FALSE(await(channels.saveChannel("", id, "", "bad/link", "دیگر")));
  // This refused call differs from the cached channel in both agent and permission (0 against 2),
  // so writing the cache before the answer is known would alter what was accepted above.
  EXPECT_FALSE(await(channels.settings({"5e00000000000000000000ff"}, id, 0)));
  EXPECT_EQ(app->channelModel()->title, "املاک ما");
  EXPECT_TRUE(app->channelModel()->showsToColleagues());

  // Accepted with an answer that cannot be read: true, and the cache is dropped to be fetched again.
  answerOnce("PUT", "channel/edit/" + id, {{"title", 5}});
  // The title 5 is a number where text is expected. The edit did happen on the server, hence true,
  // but the old cached channel may no longer match it, and an empty cache makes that plain.
  EXPECT_TRUE(await(channels.saveChannel("", id, "", "my_agency2", "املاک ما")));
  EXPECT_FALSE(app->channelModel());
}

TEST_F(ChannelRepositoryTest, LinkNamesAreAskedAsOneSegmentAndASlashIsRefusedHere) {
  const auto channels = app->channelRepository();
  EXPECT_TRUE(await(channels.linkValidator("free_name")));
  EXPECT_EQ(requests(QStringLiteral("channel/link_validator/free_name")).size(), 1u);

  // Taken by the neighbouring agency.
  EXPECT_FALSE(await(channels.linkValidator("neighbour_estate")));

  clearRequests();
  // Left unescaped, the question mark would start a query and the server would be asked about the
  // name "a". As %3F it stays part of the last path segment.
  EXPECT_FALSE(await(channels.linkValidator("a?b")));
  EXPECT_EQ(only("GET", QStringLiteral("channel/link_validator/a%3Fb")).at("path"), "/v1/channel/link_validator/a%3Fb");

  clearRequests();
  // A slash would split the name into two segments, an empty name leaves no segment, and "." and
  // ".." are path steps that URL handling may resolve away. Each would ask a different route than
  // the one meant.
  for (const char* name : {"a/b", "../channel", "", ".", ".."})
    EXPECT_FALSE(await(channels.linkValidator(name))) << name;
  EXPECT_TRUE(requests().empty());
  EXPECT_TRUE(errors.empty()) << "refused quietly";

  // The text "yes" must not pass as true through a loose conversion.
  answerOnce("GET", "channel/link_validator/other_name", {{"valid", "yes"}});
  EXPECT_FALSE(await(channels.linkValidator("other_name"))) << "only a boolean true says valid";
  // A name that could not be checked counts as not available, although the same name was free at
  // the start of this test.
  fault({{"path", "channel/link_validator/free_name"}, {"status", 500}, {"times", 1}});
  EXPECT_FALSE(await(channels.linkValidator("free_name")));
}

// The local mark changes after the server accepts and stays put when it refuses. The two files
// cover both origins of a mark: one is published here through sendToChannel, the other is stored
// as published and never sent by this test.
TEST_F(ChannelRepositoryTest, PublishingFollowsTheServerAndRemovingTheChannelUnpublishesEveryStoredFile) {
  ASSERT_NO_FATAL_FAILURE(storeFile(kChatFileId, false));
  ASSERT_NO_FATAL_FAILURE(storeFile(kF5, true));  // published before this run
  const std::string id = makeChannel();
  // The id becomes part of the request paths and bodies below, which would mean something else if
  // it were empty.
  ASSERT_FALSE(id.empty());
  const auto channels = app->channelRepository();

  clearRequests();
  ASSERT_TRUE(await(channels.sendToChannel(id, kChatFileId, "desc", "", std::nullopt, {"m1", "m2"})));
  // No map was given, so public_map is missing from the body instead of being sent as null.
  EXPECT_EQ(
      only("PUT", QStringLiteral("channel/property_add")).at("body"),
      (Json{{"channel_id", id}, {"property_id", kChatFileId}, {"public_media", {"m1", "m2"}}, {"public_description", "desc"}}));
  EXPECT_EQ(ad(kChatFileId), AdStatus::published);

  ASSERT_TRUE(await(channels.removeFromChannel(id, kChatFileId)));
  EXPECT_EQ(ad(kChatFileId), AdStatus::unpublished);

  clearRequests();
  // Now the map is the one thing given: an empty description and an empty media list leave their
  // keys out, just as a missing map did above.
  const api::Location map{.lat = 35.7, .lng = 51.4};
  ASSERT_TRUE(await(channels.sendToChannel(id, kChatFileId, "", "", map, {})));
  EXPECT_EQ(only("PUT", QStringLiteral("channel/property_add")).at("body"),
            (Json{{"channel_id", id}, {"property_id", kChatFileId}, {"public_map", {{"lat", 35.7}, {"lng", 51.4}}}}));

  clearRequests();
  // Sends the file again without removing it first. Nothing optional is given, so the two ids are
  // the whole body, and the file is published when the refusals below begin.
  ASSERT_TRUE(await(channels.sendToChannel(id, kChatFileId, "", "", std::nullopt, {})));
  EXPECT_EQ(only("PUT", QStringLiteral("channel/property_add")).at("body"),
            (Json{{"channel_id", id}, {"property_id", kChatFileId}}));

  // Refused: the mark stays as it was.
  fault({{"path", "channel/property_remove"}, {"status", 500}, {"times", 1}});
  EXPECT_FALSE(await(channels.removeFromChannel(id, kChatFileId)));
  EXPECT_EQ(ad(kChatFileId), AdStatus::published);
  fault({{"path", "channel/remove/" + id}, {"status", 500}, {"times", 1}});
  // A refused removal must leave both the cached channel and the marks of the stored files.
  // Clearing either early would hide a channel that still exists on the server.
  EXPECT_FALSE(await(channels.remove(id)));
  EXPECT_TRUE(app->channelModel());
  EXPECT_EQ(ad(kF5), AdStatus::published);

  clearRequests();
  // The fault was good for one request, so the same call now goes through.
  ASSERT_TRUE(await(channels.remove(id)));
  EXPECT_EQ(only("DELETE", QString::fromStdString("channel/remove/" + id)).at("method"), "DELETE");
  EXPECT_FALSE(app->channelModel());
  EXPECT_EQ(ad(kChatFileId), AdStatus::unpublished);
  EXPECT_EQ(ad(kF5), AdStatus::unpublished) << "also a file published before this run";
}

TEST_F(ChannelRepositoryTest, PrivateLinksOfAFile) {
  const auto channels = app->channelRepository();
  // The check looks for the "/p/" part and leaves the rest of the link open.
  const auto link = await(channels.privateLink(kChatFileId));
  ASSERT_TRUE(link);
  EXPECT_NE(link->find("/p/"), std::string::npos);
  EXPECT_EQ(only("PUT", QString::fromStdString("property/private/generate_link/" + kChatFileId)).at("method"), "PUT");
  EXPECT_TRUE(await(channels.removePrivateLink(kChatFileId)));
  EXPECT_EQ(only("DELETE", QString::fromStdString("property/private/remove_link/" + kChatFileId)).at("method"), "DELETE");

  // An accepted answer holding an empty object still gives nothing, so a caller never receives an
  // empty link.
  answerOnce("PUT", "property/private/generate_link/" + kChatFileId, Json::object());
  EXPECT_FALSE(await(channels.privateLink(kChatFileId))) << "an answer without a link";
  const std::string unknown = "5e00000000000000000010ff";
  EXPECT_FALSE(await(channels.privateLink(unknown)));
  EXPECT_FALSE(await(channels.removePrivateLink(unknown)));
}

// Adds nothing to the base fixture; it gives the chat tests a suite name of their own.
class ChatRepositoryTest : public ServerRepositoryTest {};

TEST_F(ChatRepositoryTest, ConversationsAndTheirMessagesWithNothingOnFailure) {
  const auto chats = app->chatRepository();
  const auto list = await(chats.getChatList());
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].serverId, kTalkWithAgent);

  const auto messages = await(chats.getMessageList(kTalkWithAgent));
  ASSERT_TRUE(messages);
  // Fatal, because the next line indexes the third message.
  ASSERT_EQ(messages->size(), 3u);
  EXPECT_EQ((*messages)[2].type, 3);

  // A list that could not be had is nothing, not an empty list.
  fault({{"path", "conversation"}, {"status", 500}, {"times", 1}});
  EXPECT_FALSE(await(chats.getChatList()));
  // The id is a number where text is expected. Json::array keeps the outer level a list, so the
  // reading fails on the entry and not on the shape of the answer.
  answerOnce("GET", "conversation", Json::array({Json{{"_id", 5}}}));
  EXPECT_FALSE(await(chats.getChatList())) << "an unreadable list throws nothing";
  EXPECT_FALSE(await(chats.getMessageList("5e00000000000000000080ff")));
}

TEST_F(ChatRepositoryTest, MessagesAreSentEditedSeenAndRemoved) {
  const auto chats = app->chatRepository();
  clearRequests();
  const auto sent = await(chats.saveMessage(kTalkWithAgent, std::nullopt, 1, {}, "سلام"));
  // Fatal, because the new message's id is dereferenced at the end of the test to remove it.
  ASSERT_TRUE(sent && sent->serverId);
  // An empty media list is sent as an empty array here, unlike the channel requests, which leave
  // empty fields out.
  EXPECT_EQ(only("POST", QString::fromStdString("conversation/message/" + kTalkWithAgent)).at("body"),
            (Json{{"type", 1}, {"message", "سلام"}, {"media_links", Json::array()}}));
  EXPECT_EQ(sent->message, "سلام");

  clearRequests();
  const auto edited = await(chats.saveMessage(kTalkWithAgent, kManagerMessage, 1, {}, "hi"));
  ASSERT_TRUE(edited);
  // With a message id the call becomes a PUT whose path names the message alone; the conversation
  // id does not appear in it.
  EXPECT_EQ(only("PUT", QString::fromStdString("conversation/message/edit/" + kManagerMessage)).at("body"),
            (Json{{"type", 1}, {"message", "hi"}, {"media_links", Json::array()}}));
  EXPECT_EQ(edited->serverId, kManagerMessage);
  // The role in the conversation decides, not who wrote the message: the manager administers this
  // talk, but is a plain member of the one below.
  EXPECT_TRUE(await(chats.saveMessage(kTalkWithAgent, kAgentMessage, 1, {}, "hi"))) << "an admin edits anybody's";
  EXPECT_FALSE(await(chats.saveMessage(kTalkWithVice, std::nullopt, 1, {}, "hi"))) << "a plain member only reads";

  clearRequests();
  // The timestamp is far above the 32-bit limit of about 2.1 billion, so it must stay a 64-bit
  // number all the way into the body.
  EXPECT_TRUE(await(chats.seen(kTalkWithAgent, 1700000003000)));
  EXPECT_EQ(only("POST", QString::fromStdString("conversation/seen/" + kTalkWithAgent)).at("body"),
            (Json{{"timestamp", 1700000003000}}));
  EXPECT_FALSE(await(chats.seen("5e00000000000000000080ff", 1)));

  EXPECT_TRUE(await(chats.remove(*sent->serverId)));
  EXPECT_FALSE(await(chats.remove(*sent->serverId))) << "already gone";
  // Back to the three messages of the fixture: one was sent and removed again, the edits added
  // none and the refused message was not stored. A failed read counts as 0 and fails the
  // comparison instead of being dereferenced.
  EXPECT_EQ(await(chats.getMessageList(kTalkWithAgent)).value_or(std::vector<api::MessageModel>()).size(), 3u);
}

}  // namespace
