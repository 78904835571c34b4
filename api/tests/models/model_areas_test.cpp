// What the pages rely on in each area's models.

#include "model_test_support.h"

#include "api/models/account.h"
#include "api/models/announcement.h"
#include "api/models/base_boolean.h"
#include "api/models/channel.h"
#include "api/models/chat.h"
#include "api/models/colleague.h"
#include "api/models/count.h"
#include "api/models/file_log.h"
#include "api/models/map.h"
#include "api/models/public_district.h"
#include "api/models/public_info.h"
#include "api/models/sms_provider.h"
#include "api/models/version.h"

#include <vector>

namespace api::test {
namespace {

// Objects holding every key of their table in order, each with a value of its own: written
// back, they must come out byte for byte, so no key is read into or written from another's member.
TEST(ModelAreas, FullObjectsComeBackExactly) {
  // A model writes null for a key it has no value for, nested models too, so nested objects are
  // spelled out in full: the account's user_ref has an id, a mobile and a business name and lists
  // its other keys as null. A key added to a model's table must be added at its place wherever
  // that model appears here, or the case fails.
  const std::pair<std::function<Json(const Json&)>, const char*> cases[] = {
      {readWrite<Account>, R"({"_id":"a1","localId":7,"profile_image":"p.jpg","mobile":"09120000001",
        "city_ref":"c1","province_ref":"pr1","name_family":"n f","business_name":"b n","union_code":"u1",
        "map":{"lat":35.7,"lng":51.4},
        "info":{"email":"e","site":"s","address":"ad","mobile_1":"m1","mobile_2":"m2","phone_1":"p1",
                "phone_2":"p2","telegram":"t","instagram":"i","whatsapp":"w"},
        "desc":"d",
        "device":[{"_id":"d1","app":"ap","model":"mo","os":"os","ip":"1.2.3.4","token":"tk",
                   "current_version":"1.0","last_seen":1700000000123,"notification_token":"nt","platform":64}],
        "type":1,"user_ref":{"_id":"m1","localId":null,"profile_image":null,"mobile":"0912","city_ref":null,
        "province_ref":null,"name_family":null,"business_name":"agency","union_code":null,"map":null,"info":null,
        "desc":null,"device":null,"type":null,"user_ref":null,"status":null,"country_code":null,"setting":null,
        "access":null,"offline":null,"reset":null,"login_popup":null,"national_code":null,"email_verified":null},
        "status":{"type":1,"text":"active"},"country_code":98,"setting":{"form":"[]","rent_rate":3},
        "access":960,"offline":false,"reset":[64,128],"login_popup":true,"national_code":"001","email_verified":2})"},
      {readWrite<Agent>, R"({"type":2,"access":3070,"status":{"type":2,"text":""},
        "date":{"create":1,"edit":2,"colleague":3},"checked":true,"agent_ref":null,"user_ref":null,
        "device":[],"reset":[64]})"},
      {readWrite<ChatModel>, R"({"_id":"c","members_count":2,"count":3,"server":false,"admins":["u1","u2"],
        "description":"d","last_message":{"_id":"m","conversation_ref":"c","user_ref":"u1","type":3,
        "seen_count":1,"media_links":["a\\b/c.jpg"],"message":"caption","create":1700000000123},
        "type":1,"image":"i","name":"n"})"},
      {readWrite<ColleagueModel>, R"({"_id":"u","name_family":"n","business_name":"b","profile_image":"p",
        "address":"a","distance":1234.6,"channel":{"_id":"ch","user_ref":"u","title":"t","image":"i",
        "link":"l","description":"d"}})"},
      {readWrite<VersionResponse>, R"({"structure_version":{"update":true,"data":{"_id":"s","url":"u",
        "version":5,"walls":null}},"assets_version":{"update":false,"data":null},
        "wallpapers_version":{"update":true,"data":{"_id":"w","url":"wu","version":2,"walls":[{"name":"1.jpg",
        "type":1,"width":1920,"height":1080,"active":true}]}},"app_version":{"update":false,"data":null}})"},
      {readWrite<AnnouncementModel>, R"({"_id":"an","url":"u","image":"i","lottie":"l","unseen":true,"type":2,
        "force":false,"version":233,"platform":64})"},
      {readWrite<CountModel>, R"({"task":4,"conversation":5})"},
      {readWrite<SmsProviderModel>, R"({"_id":"p","user_ref":"u","config":[{"provider":1,"token":"t",
        "username":"n","password":"pw","sender":"300","updatedAt":9}],
        "template":[{"id":"t1","subject":"s","content":"[name]","type":10}]})"},
      {readWrite<SmsProviderListModel>, R"({"data":[{"id":1,"type":"tokenBased","name":"A"}]})"},
      {readWrite<FileLogModel>, R"({"_id":"l","file_ref":"f","user_ref":"u","type":2,"platform":64,
        "desc":"<b>price</b>"})"},
      {readWrite<PublicInfo>, R"({"public_description":"d","public_map":{"lat":35.5,"lng":51.25},
        "public_district":{"_id":"d","city_ref":"c","title":"t","status":1,"created_at":5,"updated_at":6},
        "public_media":["m1","m2"]})"},
      {readWrite<ChannelModel>, R"({"user_ref":"u","_id":"c","title":"t","image":"i","link":"l",
        "description":"d","permission":6,"agents":["a1"]})"},
      {readWrite<AddressModel>, R"({"lat":"35.7","lon":"51.4","display_name":"x","address":{"hamlet":"h",
        "village":"v","road":"r","neighbourhood":"n","quarter":"q","suburb":"s","city":"c","district":"d",
        "county":"co","state":"st","country":"ir","country_code":"ir"}})"},
  };
  for (const auto& [read, text] : cases) {
    const Json input = Json::parse(text);
    // Both sides are dumped from parsed JSON, so the line breaks in the literals drop out while
    // key order and number form still count: an integer written back as a real would print 2.0
    // where the input prints 2.
    EXPECT_EQ(read(input).dump(), input.dump());
  }
}

// An answer without data is not a reading error: null and a missing key both give an empty
// optional, so a page has to test data before it looks for the account.
TEST(ModelAreas, SignInAnswers) {
  for (const char* text : {R"({"data":null})", "{}"}) {
    EXPECT_FALSE(VerifiedResponse::fromJson(Json::parse(text)).data) << text;
  }
  const VerifiedResponse verified = VerifiedResponse::fromJson(Json::parse(R"({"data":{
      "account":{"_id":"a1","mobile":"09120000001"},
      "agent":[{"type":1.0,"agent_ref":{"_id":"a1","mobile":"09120000001"},
                "user_ref":{"_id":"m","mobile":"09120000009","business_name":"agency"}}]}})"));
  // Account and agents are optional inside data, which is optional itself; stopping here keeps the
  // dereferences below off empty values.
  ASSERT_TRUE(verified.data && verified.data->account && verified.data->agents);
  ASSERT_EQ(verified.data->agents->size(), 1u);
  const Agent& membership = verified.data->agents->front();
  EXPECT_EQ(membership.type, 1);
  EXPECT_EQ(membership.agent->mobile, verified.data->account->mobile);
  EXPECT_EQ(membership.user->businessName, "agency");

  // The comparison holds for a value that is present and true. The check after it asks whether
  // there is a value at all, so an answer without data stays distinct from a false one.
  EXPECT_EQ(BaseBooleanModel::fromJson(Json::parse(R"({"data":true})")).data, true);
  EXPECT_FALSE(BaseBooleanModel::fromJson(Json::object()).data);
}

// The input names date before status, so the order seen here comes from the model's table and not
// from the order in which the keys arrived.
TEST(ModelAreas, AMembershipDateIsWrittenRightAfterItsStatus) {
  const Agent agent =
      Agent::fromJson(Json::parse(R"({"date":{"create":1,"edit":2,"colleague":3},"status":{"type":1}})"));
  const Json out = agent.toJson();
  // The walk has no end check; it counts on status being among the written keys, which holds
  // because an agent writes its whole table, with nulls where needed.
  auto it = out.begin();
  while (it.key() != "status") ++it;
  ++it;
  EXPECT_EQ(it.key(), "date");
  EXPECT_EQ(it.value().dump(), R"({"create":1,"edit":2,"colleague":3})");
}

// What the chat holds must survive dump and parse, the unset members too: they are written as null
// and read back as empty, which the equality below relies on.
TEST(ModelAreas, AConversationSurvivesTheHandOverAsText) {
  ChatModel chat;
  chat.serverId = "c";
  chat.lastMessage = MessageModel::fromJson(Json::parse(R"({"create":1700000000123,"message":"سلام"})"));
  const std::string text = chat.toJson().dump();
  const Json decoded = Json::parse(text);
  // Milliseconds such as 1700000000123 do not fit 32 bits, and the stamp has to stay an integer in
  // the text instead of turning into a real.
  EXPECT_TRUE(decoded.at("last_message").at("create").is_number_integer());
  const ChatModel back = ChatModel::fromJson(decoded);
  EXPECT_EQ(back, chat);
  EXPECT_EQ(back.lastMessage->create, 1700000000123);

  // No media_links and an empty list are two different states: the first leaves the optional
  // unset, the second gives a list of size 0.
  const MessageModel noLinks = MessageModel::fromJson(Json::object());
  EXPECT_FALSE(noLinks.mediaLinks);
  const MessageModel emptyLinks = MessageModel::fromJson(Json::parse(R"({"media_links":[]})"));
  ASSERT_TRUE(emptyLinks.mediaLinks);
  EXPECT_TRUE(emptyLinks.mediaLinks->empty());
}

TEST(ModelAreas, VersionParts) {
  // update can be true with no data beside it, so a caller has to check data on its own before
  // using it.
  const VersionInfo noData = VersionInfo::fromJson(Json::parse(R"({"update":true,"data":null})"));
  EXPECT_TRUE(noData.update);
  EXPECT_FALSE(noData.data);

  // The first wall is valid with active alone, the second has a name but no active. That one gap
  // fails the whole answer although the other three parts are complete, and the path counts walls
  // from 0, so it names walls[1].
  Json answer = Json::parse(R"({"structure_version":{"update":false},"assets_version":{"update":false},
      "wallpapers_version":{"update":true,"data":{"_id":"w","walls":[{"active":true},{"name":"x"}]}},
      "app_version":{"update":false}})");
  expectReadError([&] { (void)VersionResponse::fromJson(answer); }, "wallpapers_version.data.walls[1].active");

  // Counts that were not sent stay unset and do not turn into 0.
  const CountModel count = CountModel::fromJson(Json::object());
  EXPECT_FALSE(count.task);
  EXPECT_FALSE(count.conversation);
}

// With the stamps 5, 9, 9 the entries 1 and 2 tie and 2 is active. An entry whose stamp is null or
// missing loses to a stamped one whether it comes first or last, yet is still chosen when no entry
// has a stamp; of two such entries the later wins again.
TEST(ModelAreas, TheActiveSmsConfigurationIsTheNewestLaterOnTies) {
  struct Case {
    const char* config;                 // the panel's "config", or nullptr for none
    std::optional<std::size_t> active;  // index of the active entry
  };
  const Case cases[] = {
      {R"([{"updatedAt":7},{"updatedAt":3}])", 0},
      {R"([{"updatedAt":null},{"updatedAt":2}])", 1},
      {R"([{"updatedAt":2},{"updatedAt":2}])", 1},
      {R"([{"updatedAt":5},{"updatedAt":9},{"updatedAt":9}])", 2},
      {R"([{"updatedAt":null}])", 0},
      {R"([{"updatedAt":4},{}])", 0},
      {R"([{},{}])", 1},
      {"[]", std::nullopt},
      {nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config ? c.config : "absent");
    Json panel = Json::parse(R"({"_id":"p"})");
    if (c.config) panel["config"] = Json::parse(c.config);
    // The provider number tells the entries apart.
    for (std::size_t i = 0; c.config && i < panel["config"].size(); ++i) panel["config"][i]["provider"] = i;
    const std::optional<Config> active = SmsProviderModel::fromJson(panel).activeConfig();
    ASSERT_EQ(active.has_value(), c.active.has_value());
    if (active) {
      // The loop above wrote each entry's index as its provider, so the provider found is the
      // index chosen. The ASSERT before makes sure c.active holds a value here.
      EXPECT_EQ(active->provider, static_cast<std::int64_t>(*c.active));
    }
  }
}

TEST(ModelAreas, TheActiveProviderNameAndForm) {
  const std::vector<Providers> providers =
      SmsProviderListModel::fromJson(Json::parse(R"({"data":[{"id":1,"type":"tokenBased","name":"A"},
          {"id":2,"name":"B"},{"id":3,"type":"tokenBased"}]})"))
          .data;
  EXPECT_TRUE(providers[0].isTokenBased());
  EXPECT_FALSE(providers[1].isTokenBased());  // no type: the user-name form

  // There are three outcomes: a name, an empty string when a configuration is active but leads to
  // no name, and nullopt when there is no configuration at all, so a caller can tell the last two
  // apart.
  const auto nameFor = [&](const char* config) {
    return SmsProviderModel::fromJson(Json::parse(std::string(R"({"_id":"p","config":)") + config + "}"))
        .activeProviderName(providers);
  };
  EXPECT_EQ(nameFor(R"([{"provider":2,"updatedAt":5},{"provider":1,"updatedAt":4}])"), "B");
  EXPECT_EQ(nameFor(R"([{"provider":3}])"), "");  // the provider has no name
  EXPECT_EQ(nameFor(R"([{"provider":9}])"), "");  // no such provider
  EXPECT_EQ(nameFor(R"([{}])"), "");              // a configuration without a provider
  EXPECT_EQ(nameFor("[]"), std::nullopt);

  EXPECT_TRUE(SmsProviderListModel::fromJson(Json::parse(R"({"data":[]})")).data.empty());
  expectReadError([] { (void)SmsProviderListModel::fromJson(Json::parse(R"({"data":{}})")); }, "data");

  // The envelope keeps the panel as it came; the panel is read from it.
  const SmsProviderResponse response =
      SmsProviderResponse::fromJson(Json::parse(R"({"data":{"_id":"p","config":[{"provider":1,"updatedAt":2.7}]}})"));
  // data is still raw JSON at this point; 2.7 is cut to 2 by the second read, when
  // SmsProviderModel takes the stamp into an integer.
  ASSERT_TRUE(response.data);
  EXPECT_EQ(SmsProviderModel::fromJson(*response.data).activeConfig()->updatedAt, 2);
}

TEST(ModelAreas, ChannelsAndPublicData) {
  // The bit of value 2 decides: 6 is 4+2 and 3 is 2+1, so both show the channel, while 4, 1 and 0
  // lack that bit and do not.
  const std::pair<int, bool> bits[] = {{6, true}, {4, false}, {3, true}, {1, false}, {0, false}};
  for (const auto& [permission, shown] : bits) {
    ChannelModel channel;
    channel.permission = permission;
    EXPECT_EQ(channel.showsToColleagues(), shown) << permission;
  }

  // All parts of the public data are optional, so an empty object reads as a default-built
  // PublicInfo and writes its four keys as null.
  const PublicInfo empty = PublicInfo::fromJson(Json::object());
  EXPECT_EQ(empty, PublicInfo{});
  EXPECT_EQ(empty.toJson().dump(),
            R"({"public_description":null,"public_map":null,"public_district":null,"public_media":null})");

  // public_district may be absent, but once it is there its own keys are required. The error path
  // starts with public_district and so points into the nested object.
  for (const char* missing : {"city_ref", "updated_at"}) {
    Json info = Json::parse(R"({"public_district":{"_id":"d","city_ref":"c","title":"t","status":1,
        "created_at":5,"updated_at":6}})");
    info["public_district"].erase(missing);
    expectReadError([&] { (void)PublicInfo::fromJson(info); }, std::string("public_district.") + missing);
  }

  const Json district = Json::parse(R"({"_id":"d","city_ref":"c","title":"t","status":1.0,"created_at":5,
      "updated_at":6})");
  EXPECT_EQ(PublicDistrict::fromJson(district).status, 1);

  const ColleagueModel colleague = ColleagueModel::fromJson(Json::parse(R"({"_id":"u","distance":1234.6})"));
  EXPECT_DOUBLE_EQ(*colleague.distance, 1234.6);
  // The channel is optional for a colleague, yet a channel that is present must have its user_ref,
  // and lacking it fails the colleague.
  expectReadError([] { (void)ColleagueModel::fromJson(Json::parse(R"({"_id":"u","channel":{"_id":"c"}})")); },
                  "channel.user_ref");

  EXPECT_FALSE(FileLogModel::fromJson(Json::parse(R"({"_id":"l","desc":null})")).desc);
}

// The first part is the neighbourhood or, without one, the district; the second is the road, the
// hamlet or the village, with the road before the village. The separator comes with the second
// part, so a road alone gives " - B". Suburb and city play no role, which leaves the label empty
// when there is nothing else.
TEST(ModelAreas, AGeocoderHitIsLabelledByItsNearestParts) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"neighbourhood":"A","road":"R","village":"V"})", "A - R"},
      {R"({"neighbourhood":"A","hamlet":"H"})", "A - H"},
      {R"({"district":"C","village":"D"})", "C - D"},
      {R"({"road":"B"})", " - B"},
      {R"({"suburb":"S","city":"C"})", ""},
      {R"({"neighbourhood":"A","district":"C"})", "A"},
  };
  for (const auto& [address, label] : cases) {
    EXPECT_EQ(Address::fromJson(Json::parse(address)).getDisplayName(), label) << address;
  }
}

}  // namespace
}  // namespace api::test
