/*
 * Drives the channel, chat and friend endpoint classes against the server double and checks both
 * sides of each exchange: the answer the caller gets and the path, method, query or body the
 * double logged. The tests that send requests take a pair from login() and pass it to the calls,
 * and settle() gives nothing when no answer comes. Within a test the steps build on records that
 * earlier steps left in the double, so their order matters. Reported failures gather in errors,
 * and setting joined to false plays the part of a lost live channel.
 */
#include "endpoint_test_support.h"

#include "api/channel_api.h"
#include "api/chat_api.h"
#include "api/friend_api.h"
#include "api/models/channel.h"

namespace {

using api::Json;
using apitest::ApiWorld;

using apitest::sameJson;
using apitest::settle;

constexpr const char* kFile = "5e0000000000000000001001";
constexpr const char* kOtherFile = "5e0000000000000000001004";

class ChannelChatApiTest : public apitest::EndpointWorld {};

// The channel's whole life as the pages drive it, with what each request carries.
TEST_F(ChannelChatApiTest, ChannelLifecycle) {
  const auto [a, r] = login();
  const api::ChannelApi channel = api->channelApi();

  // Having no channel yet is a successful answer whose data is null, not a failure, so the
  // optional and the data are checked apart.
  const auto none = settle(channel.get(a, r));
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->at("data").is_null());
  EXPECT_EQ(requests("/v1/channel/").size(), 1u);

  const auto valid = settle(channel.linkValidator(a, r, "my_channel"));
  ASSERT_TRUE(valid);
  EXPECT_EQ(valid->at("data").at("valid"), true);
  EXPECT_EQ(requests("/v1/channel/link_validator/my_channel").size(), 1u);
  // A link name travels as one segment: a slash cannot reach another route.
  const auto slashed = settle(channel.linkValidator(a, r, "a/b/../c"));
  ASSERT_TRUE(slashed);
  // The odd name still gets an answer, one that calls it invalid. In the logged path each slash
  // has become %2F, which leaves ".." as plain text inside one segment instead of a step up.
  EXPECT_EQ(slashed->at("data").at("valid"), false);
  EXPECT_EQ(world.requests().last().toObject().value("path").toString(), "/v1/channel/link_validator/a%2Fb%2F..%2Fc");
  // Encoding cannot help these three: an empty name would leave the bare route, and "." and ".."
  // are dot segments that URL handling resolves away. The unchanged log size shows that nothing
  // was sent.
  const auto before = world.requests().size();
  for (const char* refused : {"", ".", ".."}) EXPECT_FALSE(settle(channel.linkValidator(a, r, refused)));
  EXPECT_EQ(world.requests().size(), before);
  // Whatever the refusals reported is dropped, so that the check at the end of the test speaks for
  // the remaining calls.
  errors.clear();

  const auto created = settle(channel.create(a, r, "کانال من", "شعار", "", "my_channel"));
  ASSERT_TRUE(created);
  const api::ChannelModel model = api::ChannelModel::fromJson(created->at("data"));
  // The empty image travels as "" and is not left out, unlike the empty text given to
  // sendToChannel below.
  EXPECT_TRUE(
      sameJson(lastBody("channel"),
               Json({{"title", "کانال من"}, {"description", "شعار"}, {"image", ""}, {"link", "my_channel"}}).dump()));

  ASSERT_TRUE(settle(channel.edit(a, r, model.serverId, "نو", "شعار", "", "my_channel")));
  EXPECT_EQ(requests(QString("channel/edit/") + QString::fromStdString(model.serverId)).size(), 1u);
  // The model is built from the answer to this call, because the one above still holds the state
  // at creation.
  const auto set = settle(channel.settings(a, r, model.serverId, 3, {"5e0000000000000000000004"}));
  ASSERT_TRUE(set);
  EXPECT_TRUE(api::ChannelModel::fromJson(set->at("data")).showsToColleagues());

  // With an id alone the body holds just the two ids; the public fields are absent rather than
  // null or empty.
  ASSERT_TRUE(settle(channel.sendToChannel(a, r, model.serverId, kFile)));
  EXPECT_TRUE(sameJson(lastBody("channel/property_add"),
                       Json({{"channel_id", model.serverId}, {"property_id", kFile}}).dump()));
  // The "" after the description has no counterpart in the body: an empty optional text is left
  // out, while the media, the description and the location each get their public_ field.
  ASSERT_TRUE(settle(channel.sendToChannel(a, r, model.serverId, kOtherFile, {"http://x/1.png"}, "نورگیر", "",
                                           api::Location{35.7, 51.4})));
  EXPECT_TRUE(sameJson(lastBody("channel/property_add"), Json({{"channel_id", model.serverId},
                                                               {"property_id", kOtherFile},
                                                               {"public_media", {"http://x/1.png"}},
                                                               {"public_description", "نورگیر"},
                                                               {"public_map", {{"lat", 35.7}, {"lng", 51.4}}}})
                                                             .dump()));
  ASSERT_TRUE(settle(channel.removeFromChannel(a, r, model.serverId, kFile)));
  EXPECT_TRUE(sameJson(lastBody("channel/property_remove"),
                       Json({{"channel_id", model.serverId}, {"property_id", kFile}}).dump()));

  // A private link belongs to the file, not the channel: its requests name the file in the path,
  // with PUT to make the link and DELETE to take it back.
  const auto link = settle(channel.privateLink(a, r, kFile));
  ASSERT_TRUE(link);
  EXPECT_TRUE(link->at("data").at("link").is_string());
  EXPECT_EQ(requests(QString("property/private/generate_link/") + kFile).back().at("method"), "PUT");
  ASSERT_TRUE(settle(channel.removePrivateLink(a, r, kFile)));
  EXPECT_EQ(requests(QString("property/private/remove_link/") + kFile).back().at("method"), "DELETE");

  ASSERT_TRUE(settle(channel.remove(a, r, model.serverId)));
  EXPECT_TRUE(settle(channel.get(a, r))->at("data").is_null());
  EXPECT_TRUE(errors.empty());
}

// The channel answer goes out while the live channel is not joined; its neighbours do not.
TEST_F(ChannelChatApiTest, OnlyTheChannelItselfIsPublic) {
  const auto [a, r] = login();
  joined = false;
  EXPECT_TRUE(settle(api->channelApi().get(a, r)));
  EXPECT_FALSE(settle(api->channelApi().linkValidator(a, r, "my_channel")));
  // Exactly one error means that the channel read reported nothing and the refused validator call
  // reported once.
  EXPECT_EQ(errors, std::vector<std::string>{api::Connection::kOfflineError});
}

// Conversations: lists read into models, what writing a message sends, seen reports; the lists
// are nothing, not empty, when no answer comes.
TEST_F(ChannelChatApiTest, Conversations) {
  const auto [a, r] = login();
  const api::ChatApi chat = api->chatApi();
  // No answer becomes an empty list here, so the size check fails before list[0] is read.
  const std::vector<api::ChatModel> list = settle(chat.getChatList(a, r)).value_or(std::vector<api::ChatModel>());
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].serverId, "5e0000000000000000008001");
  // The count starts at 1; the seen report further down is what brings it to 0.
  EXPECT_EQ(list[0].count, 1);
  ASSERT_TRUE(list[0].lastMessage);
  EXPECT_EQ(list[0].lastMessage->type, 3);

  const std::string conversation = list[0].serverId;
  // An empty media list is sent as [], not left out.
  const auto sent = settle(chat.createMessage(a, r, conversation, 1, "سلام", {}));
  ASSERT_TRUE(sent);
  EXPECT_TRUE(sameJson(lastBody(QString("conversation/message/") + QString::fromStdString(conversation)),
                       R"({"type":1,"message":"سلام","media_links":[]})"));
  // Editing and removing go by this message id alone, without the conversation's.
  const std::string id = sent->at("data").at("_id").get<std::string>();
  ASSERT_TRUE(settle(chat.editMessage(a, r, id, 3, "نما", {"http://x/a.png"})));
  EXPECT_TRUE(sameJson(lastBody(QString("conversation/message/edit/") + QString::fromStdString(id)),
                       R"({"type":3,"message":"نما","media_links":["http://x/a.png"]})"));
  // Read before removeMessage, while the message created and edited above is still in the
  // conversation.
  EXPECT_EQ(settle(chat.getMessageList(a, r, conversation)).value_or(std::vector<api::MessageModel>()).size(), 4u);
  ASSERT_TRUE(settle(chat.removeMessage(a, r, id)));
  // The time has to reach the body as a number and unchanged; 1700000003000 does not fit in 32
  // bits.
  ASSERT_TRUE(settle(chat.seen(a, r, conversation, 1700000003000)));
  EXPECT_TRUE(sameJson(lastBody(QString("conversation/seen/") + QString::fromStdString(conversation)),
                       R"({"timestamp":1700000003000})"));
  EXPECT_EQ(settle(chat.getChatList(a, r)).value_or(std::vector<api::ChatModel>(1)).at(0).count, 0);

  // From here has_value() is asked, because value_or as used above would make a missing answer
  // look like an empty list.
  joined = false;
  EXPECT_FALSE(settle(chat.getChatList(a, r)).has_value());
  EXPECT_FALSE(settle(chat.getMessageList(a, r, conversation)).has_value());
}

// Search, add, remove and list, ending with a list that shows the changes took effect.
TEST_F(ChannelChatApiTest, Friends) {
  const auto [a, r] = login();
  const api::FriendApi friends = api->friendApi();
  const auto found = settle(friends.searchFriend(a, r, "۰۹۱۲۰۰۰۰۰۰۴"));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->at("data").at("_id"), "5e0000000000000000000004");
  // The Persian digits of the number typed in reach the query as ASCII.
  EXPECT_EQ(requests("friend/search").back().at("query").at("mobile"), "09120000004");
  ASSERT_TRUE(settle(friends.addFriend(a, r, "5e0000000000000000000004")));
  EXPECT_TRUE(sameJson(lastBody("friend"), R"({"friend_id":"5e0000000000000000000004"})"));
  ASSERT_TRUE(settle(friends.removeFriend(a, r, "5e0000000000000000000008")));
  // Removing names the friend in the path, while adding names it in the body.
  EXPECT_EQ(requests("friend/5e0000000000000000000008").back().at("method"), "DELETE");
  const auto list = settle(friends.getFriends(a, r));
  ASSERT_TRUE(list);
  // One entry, the id added above, shows that the addition was kept and that the removed id is
  // gone.
  ASSERT_EQ(list->at("data").size(), 1u);
  EXPECT_EQ(list->at("data")[0].at("_id"), "5e0000000000000000000004");
}

}  // namespace
