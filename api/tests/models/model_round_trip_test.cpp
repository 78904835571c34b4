// Every model: the smallest valid object reads, writes back every key of its table in order
// with nulls, and reads back equal; dropping any required key fails the read.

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

// What a round trip leaves once the model's type is gone, so that models of different types can be
// checked by the same loops.
struct RoundTrip {
  Json written;
  bool equal = false;  // the model read from the written text equals the first one
};

// One row per model. Both tests below loop over the rows, so a model is covered by adding one.
struct ModelCase {
  const char* model;
  // Throws when the object cannot be read; the test of the required keys depends on that.
  std::function<RoundTrip(const Json&)> run;
  const char* minimal;            // the smallest valid object
  std::vector<std::string> keys;  // the table, in order
  // Top-level keys of minimal that the model refuses to do without. Each is expected as the whole
  // error path, so a nested key does not belong here.
  std::vector<std::string> required;
};

// M needs fromJson, toJson and ==. The object is read, written, dumped, parsed and read once more;
// comparing the two models catches a value that is written in a form the reader takes differently.
// A bad object throws at the first read, before anything is written.
template <class M>
RoundTrip roundTrip(const Json& json) {
  const M first = M::fromJson(json);
  const Json written = first.toJson();
  // Through text, as a model travels between pages.
  const M second = M::fromJson(Json::parse(written.dump()));
  return {written, second == first};
}

// Shared by the answers whose table is the one key data. It stands before kCases because that
// table copies it during start-up, and these objects are initialised in the order of their
// definition.
const std::vector<std::string> kData{"data"};

// The minimal objects hold just the required keys, with nested objects as small as their own model
// allows: AddressModel needs an address, but {} is enough as no Address key is required, while
// each part of VersionResponse needs its update. Answers that wrap data accept {}, except
// SmsProviderListModel, whose list has to be there. The keys column must follow the order in which
// the model writes, not the order of minimal.
const ModelCase kCases[] = {
    {"BaseBooleanModel", roundTrip<BaseBooleanModel>, "{}", kData, {}},
    {"Location", roundTrip<Location>, "{}", {"lat", "lng"}, {}},
    {"PersonalInfo",
     roundTrip<PersonalInfo>,
     "{}",
     {"email", "site", "address", "mobile_1", "mobile_2", "phone_1", "phone_2", "telegram", "instagram", "whatsapp"},
     {}},
    {"Device",
     roundTrip<Device>,
     "{}",
     {"_id", "app", "model", "os", "ip", "token", "current_version", "last_seen", "notification_token", "platform"},
     {}},
    {"AccountStatus", roundTrip<AccountStatus>, "{}", {"type", "text"}, {}},
    {"AccountSetting", roundTrip<AccountSetting>, "{}", {"form", "rent_rate"}, {}},
    {"Account",
     roundTrip<Account>,
     R"({"_id":"a","mobile":"09120000001"})",
     {"_id",         "localId",       "profile_image", "mobile",      "city_ref",      "province_ref",
      "name_family", "business_name", "union_code",    "map",         "info",          "desc",
      "device",      "type",          "user_ref",      "status",      "country_code",  "setting",
      "access",      "offline",       "reset",         "login_popup", "national_code", "email_verified"},
     {"_id", "mobile"}},
    {"AgentDate", roundTrip<AgentDate>, "{}", {"create", "edit", "colleague"}, {}},
    {"Agent",
     roundTrip<Agent>,
     "{}",
     {"type", "access", "status", "date", "checked", "agent_ref", "user_ref", "device", "reset"},
     {}},
    {"AccountList", roundTrip<AccountList>, "{}", {"account", "agent"}, {}},
    {"AccountList2", roundTrip<AccountList2>, "{}", {"account", "agent"}, {}},
    {"VerifiedResponse", roundTrip<VerifiedResponse>, "{}", kData, {}},
    {"AccountListResponse", roundTrip<AccountListResponse>, "{}", kData, {}},
    {"MessageModel",
     roundTrip<MessageModel>,
     "{}",
     {"_id", "conversation_ref", "user_ref", "type", "seen_count", "media_links", "message", "create"},
     {}},
    {"ChatModel",
     roundTrip<ChatModel>,
     R"({"_id":"c"})",
     {"_id", "members_count", "count", "server", "admins", "description", "last_message", "type", "image", "name"},
     {"_id"}},
    {"ChatListResponse", roundTrip<ChatListResponse>, "{}", kData, {}},
    {"MessageListResponse", roundTrip<MessageListResponse>, "{}", kData, {}},
    {"ColleagueChannel",
     roundTrip<ColleagueChannel>,
     R"({"_id":"ch","user_ref":"u"})",
     {"_id", "user_ref", "title", "image", "link", "description"},
     {"_id", "user_ref"}},
    {"ColleagueModel",
     roundTrip<ColleagueModel>,
     R"({"_id":"u"})",
     {"_id", "name_family", "business_name", "profile_image", "address", "distance", "channel"},
     {"_id"}},
    {"ColleagueListResponse", roundTrip<ColleagueListResponse>, "{}", kData, {}},
    {"Walls", roundTrip<Walls>, R"({"active":false})", {"name", "type", "width", "height", "active"}, {"active"}},
    {"VersionModel", roundTrip<VersionModel>, R"({"_id":"v"})", {"_id", "url", "version", "walls"}, {"_id"}},
    {"VersionInfo", roundTrip<VersionInfo>, R"({"update":true})", {"update", "data"}, {"update"}},
    {"VersionResponse",
     roundTrip<VersionResponse>,
     R"({"structure_version":{"update":false},"assets_version":{"update":false},
         "wallpapers_version":{"update":false},"app_version":{"update":false}})",
     {"structure_version", "assets_version", "wallpapers_version", "app_version"},
     {"structure_version", "assets_version", "wallpapers_version", "app_version"}},
    {"AnnouncementModel",
     roundTrip<AnnouncementModel>,
     "{}",
     {"_id", "url", "image", "lottie", "unseen", "type", "force", "version", "platform"},
     {}},
    {"AnnouncementListResponse", roundTrip<AnnouncementListResponse>, "{}", kData, {}},
    {"CountModel", roundTrip<CountModel>, "{}", {"task", "conversation"}, {}},
    {"Providers", roundTrip<Providers>, "{}", {"id", "type", "name"}, {}},
    {"SmsProviderListModel", roundTrip<SmsProviderListModel>, R"({"data":[]})", kData, {"data"}},
    {"Config", roundTrip<Config>, "{}", {"provider", "token", "username", "password", "sender", "updatedAt"}, {}},
    {"Template", roundTrip<Template>, "{}", {"id", "subject", "content", "type"}, {}},
    {"SmsProviderModel",
     roundTrip<SmsProviderModel>,
     R"({"_id":"p"})",
     {"_id", "user_ref", "config", "template"},
     {"_id"}},
    {"SmsProviderResponse", roundTrip<SmsProviderResponse>, "{}", kData, {}},
    {"FileLogModel",
     roundTrip<FileLogModel>,
     R"({"_id":"l"})",
     {"_id", "file_ref", "user_ref", "type", "platform", "desc"},
     {"_id"}},
    {"FileLogListResponse", roundTrip<FileLogListResponse>, "{}", kData, {}},
    {"PublicInfo",
     roundTrip<PublicInfo>,
     "{}",
     {"public_description", "public_map", "public_district", "public_media"},
     {}},
    {"PublicDistrict",
     roundTrip<PublicDistrict>,
     R"({"_id":"d","city_ref":"c","title":"t","status":1,"created_at":5,"updated_at":6})",
     {"_id", "city_ref", "title", "status", "created_at", "updated_at"},
     {"_id", "city_ref", "title", "status", "created_at", "updated_at"}},
    {"PublicDistrictListResponse", roundTrip<PublicDistrictListResponse>, "{}", kData, {}},
    {"ChannelModel",
     roundTrip<ChannelModel>,
     R"({"user_ref":"u","_id":"c","title":"","image":"","link":"","description":"","permission":0})",
     {"user_ref", "_id", "title", "image", "link", "description", "permission", "agents"},
     {"user_ref", "_id", "title", "image", "link", "description", "permission"}},
    {"Address",
     roundTrip<Address>,
     "{}",
     {"hamlet", "village", "road", "neighbourhood", "quarter", "suburb", "city", "district", "county", "state",
      "country", "country_code"},
     {}},
    {"AddressModel",
     roundTrip<AddressModel>,
     R"({"lat":"35.7","lon":"51.4","display_name":"x","address":{}})",
     {"lat", "lon", "display_name", "address"},
     {"lat", "lon", "display_name", "address"}},
};

// An optional key may be missing on the way in but is written as null on the way out. For Account
// the two keys given come back with 22 nulls, 24 keys in all.
TEST(ModelRoundTrip, TheSmallestObjectWritesEveryKeyInOrderAndReadsBackEqual) {
  for (const ModelCase& c : kCases) {
    SCOPED_TRACE(c.model);
    const Json minimal = Json::parse(c.minimal);
    const RoundTrip result = c.run(minimal);
    std::vector<std::string> keys;
    // items() walks the object in its written order, so the list built here can show a key out of
    // place as well as a missing or extra one.
    for (const auto& item : result.written.items()) {
      keys.push_back(item.key());
      // What the object held comes back as it was (nested objects as their own full form);
      // everything else is null.
      if (!minimal.contains(item.key())) {
        EXPECT_TRUE(item.value().is_null()) << item.key();
      } else if (!minimal.at(item.key()).is_object()) {
        // Objects are left out of this comparison because they can grow when written: the address
        // {} comes back with 12 null keys. Their own rows check them.
        EXPECT_EQ(item.value(), minimal.at(item.key())) << item.key();
      }
    }
    EXPECT_EQ(keys, c.keys);
    // Equality is checked apart from the keys, since a value could be written under the right key
    // and still be read back differently.
    EXPECT_TRUE(result.equal);
  }
}

// Missing and null count as the same failure for a required key, and the error has to name that
// key. Rows with an empty required list pass through without a check.
TEST(ModelRoundTrip, EveryRequiredKeyIsRequired) {
  for (const ModelCase& c : kCases) {
    for (const std::string& key : c.required) {
      SCOPED_TRACE(std::string(c.model) + "." + key);
      // minimal is parsed anew for both variants, so one key is wrong at a time and the rest of
      // the object stays valid; the error can then come from that key alone.
      Json absent = Json::parse(c.minimal);
      absent.erase(key);
      expectReadError([&] { (void)c.run(absent); }, key);
      Json null = Json::parse(c.minimal);
      null[key] = nullptr;
      expectReadError([&] { (void)c.run(null); }, key);
    }
  }
}

}  // namespace
}  // namespace api::test
