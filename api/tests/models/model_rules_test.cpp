// The reading and writing rules shared by every server model.

#include "model_test_support.h"

#include "api/models/account.h"
#include "api/models/chat.h"
#include "api/models/public_info.h"
#include "api/models/sms_provider.h"

#include <optional>

namespace api::test {
namespace {

// One input and what it must lead to. For a case that is read, key is a top-level key of the
// written object; for one that fails, it is the full error path and may carry an index, as in
// reset[1].
struct KindCase {
  const char* label;
  std::function<Json(const Json&)> read;  // reads and writes back
  const char* input;
  const char* key;
  const char* written;  // the JSON text written under `key`; nullptr: the reading fails at `key`
};

TEST(ModelRules, EachKindAcceptsWhatItShouldAndNothingElse) {
  // Integers are cut toward zero, so 2.9 gives 2 and -1.5 gives -1. The limit is that of a signed
  // 64-bit number, 9223372036854775807: 18446744073709551615 and 1e19 both lie above it and are
  // refused instead of wrapping. Text and booleans are not converted to numbers, nor 0 and 1 to
  // booleans.
  const KindCase cases[] = {
      {"integer truncates a fraction", readWrite<Agent>, R"({"type":2.9})", "type", "2"},
      {"integer truncates toward zero", readWrite<Agent>, R"({"type":-1.5})", "type", "-1"},
      {"integer from a whole real", readWrite<Agent>, R"({"type":1.0})", "type", "1"},
      {"integer refuses text", readWrite<Agent>, R"({"type":"2"})", "type", nullptr},
      {"integer refuses a boolean", readWrite<Agent>, R"({"access":true})", "access", nullptr},
      {"integer keeps milliseconds", readWrite<Device>, R"({"last_seen":1700000000123})", "last_seen", "1700000000123"},
      {"integer refuses beyond 64 bits", readWrite<Device>, R"({"last_seen":18446744073709551615})", "last_seen",
       nullptr},
      {"integer refuses a real beyond 64 bits", readWrite<Device>, R"({"last_seen":1e19})", "last_seen", nullptr},
      {"real from an integer", readWrite<Location>, R"({"lat":35})", "lat", "35.0"},
      {"real refuses text", readWrite<Location>, R"({"lng":"51.4"})", "lng", nullptr},
      {"text refuses a number", readWrite<Device>, R"({"app":5})", "app", nullptr},
      {"boolean refuses 1", readWrite<ChatModel>, R"({"_id":"c","server":1})", "server", nullptr},
      {"boolean refuses 0", readWrite<Agent>, R"({"checked":0})", "checked", nullptr},
      {"null optional stays null", readWrite<Agent>, R"({"type":null})", "type", "null"},
      {"absent optional stays null", readWrite<Agent>, R"({})", "reset", "null"},
      {"integer list truncates", readWrite<Agent>, R"({"reset":[64,128.5]})", "reset", "[64,128]"},
      {"integer list refuses null elements", readWrite<Agent>, R"({"reset":[64,null]})", "reset[1]", nullptr},
      {"text list refuses null elements", readWrite<ChatModel>, R"({"_id":"c","admins":["a",null]})", "admins[1]",
       nullptr},
      {"text list refuses numbers", readWrite<MessageModel>, R"({"media_links":["a",2]})", "media_links[1]", nullptr},
      {"empty list stays a list", readWrite<MessageModel>, R"({"media_links":[]})", "media_links", "[]"},
      {"list refuses an object", readWrite<AccountList2>, R"({"account":{}})", "account", nullptr},
      {"object refuses a bare id", readWrite<Agent>, R"({"user_ref":"5f00aa"})", "user_ref", nullptr},
      {"nested account refuses a bare id", readWrite<Account>, R"({"_id":"a","mobile":"1","user_ref":"b"})", "user_ref",
       nullptr},
      {"object refuses a list", readWrite<PublicInfo>, R"({"public_map":[35,51]})", "public_map", nullptr},
      {"JSON object kept as it came", readWrite<SmsProviderResponse>, R"({"data":{"b":[1,2.5],"a":null}})", "data",
       R"({"b":[1,2.5],"a":null})"},
      {"JSON object refuses a list", readWrite<SmsProviderResponse>, R"({"data":[1]})", "data", nullptr},
      {"required text refuses null", readWrite<Account>, R"({"_id":null,"mobile":"1"})", "_id", nullptr},
      {"required text refuses absence", readWrite<Account>, R"({"_id":"a"})", "mobile", nullptr},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.label);
    const Json input = Json::parse(c.input);
    if (!c.written) {
      expectReadError([&] { (void)c.read(input); }, c.key);
      continue;
    }
    const Json out = c.read(input);
    ASSERT_TRUE(out.contains(c.key));
    // The dumped text is compared and not the value, because 35 and 35.0 are equal as JSON numbers
    // while a real has to be written as 35.0.
    EXPECT_EQ(out.at(c.key).dump(), c.written);
  }
}

TEST(ModelRules, AFailureDeepInsideFailsTheWholeAnswerAndNamesItsPath) {
  // The account list is complete and so is the membership's user_ref, but agent_ref has no mobile,
  // and that is enough to lose the whole answer.
  const Json missingMobile = Json::parse(R"({"data":{
      "account":[{"_id":"a1","mobile":"09120000001"}],
      "agent":[{"type":0,"agent_ref":{"_id":"a2","name_family":"x"},"user_ref":{"_id":"m","mobile":"0912"}}]}})");
  expectReadError([&] { (void)AccountListResponse::fromJson(missingMobile); }, "data.agent[0].agent_ref.mobile");

  // The first chat is valid and the media list starts with a valid link, so the path shows both
  // indexes counting from 0: chat 1, link 1.
  const Json badMedia = Json::parse(R"({"data":[{"_id":"c1"},{"_id":"c2","last_message":{"media_links":["u",7]}}]})");
  expectReadError([&] { (void)ChatListResponse::fromJson(badMedia); }, "data[1].last_message.media_links[1]");

  // A nested read names its place in the answer it was taken from.
  const Json answer = Json::parse(R"({"data":{"public_district":{"_id":"d","title":"t"}}})");
  // The part under data is read on its own here, so the caller passes the path it was taken from;
  // without it the error would begin at public_district.
  expectReadError([&] { (void)PublicInfo::fromJson(answer.at("data"), JsonPath(JsonPath(), "data")); },
                  "data.public_district.city_ref");

  // The answer itself must be an object.
  EXPECT_THROW((void)Account::fromJson(Json::array()), localdb::JsonTypeError);
  // Null is refused like a list, although an object without data is accepted by the same model.
  EXPECT_THROW((void)VerifiedResponse::fromJson(Json()), localdb::JsonTypeError);
}

TEST(ModelRules, UnknownKeysAreDroppedAndKnownOnesWrittenInTableOrder) {
  // Three known keys out of order and two unknown ones go in; the model's eight keys come out, the
  // five that were not given included.
  const Json in = Json::parse(R"({"zz":1,"seen_count":2,"_id":"m","extra":{"a":1},"type":1})");
  const Json out = MessageModel::fromJson(in).toJson();
  std::vector<std::string> keys;
  for (const auto& item : out.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"_id", "conversation_ref", "user_ref", "type", "seen_count", "media_links",
                                            "message", "create"}));
}

TEST(ModelRules, AnAccountNestsItsOwnerToAnyDepth) {
  const Json in = Json::parse(R"({"_id":"a","mobile":"1","user_ref":{"_id":"b","mobile":"2",
      "user_ref":{"_id":"c","mobile":"3","user_ref":{"_id":"d","mobile":"4","type":2}}}})");
  const Account account = Account::fromJson(in);
  // Each parent is an optional link of its own, so the chain is checked from the outside in before
  // it is followed.
  ASSERT_TRUE(account.parent && account.parent->parent && account.parent->parent->parent);
  EXPECT_EQ(account.parent->parent->parent->id, "d");
  EXPECT_EQ(account.parent->parent->parent->type, 2);
  // The account d has no user_ref, which ends the chain.
  EXPECT_FALSE(account.parent->parent->parent->parent);

  // Copies are deep and compare by value.
  Account copy = account;
  EXPECT_EQ(copy, account);
  // The change is made two levels down, where a copy that shared its parents with the original
  // would alter both; the original must still read 3 there.
  copy.parent->parent->mobile = "changed";
  EXPECT_NE(copy, account);
  EXPECT_EQ(account.parent->parent->mobile, "3");
  EXPECT_EQ(Account::fromJson(account.toJson()), account);

  // A missing key three levels down fails the outermost read.
  Json broken = in;
  // The innermost account keeps its mobile, so the missing _id is the sole reason for the failure.
  broken["user_ref"]["user_ref"]["user_ref"].erase("_id");
  expectReadError([&] { (void)Account::fromJson(broken); }, "user_ref.user_ref.user_ref._id");
}

}  // namespace
}  // namespace api::test
