#include "endpoint_test_support.h"

#include "api/login_api.h"

namespace {

using api::Json;
using apitest::ApiWorld;

using apitest::sameJson;
using apitest::settle;

class LoginApiTest : public ApiWorld {
 protected:
  api::LoginApi loginApi() { return api->loginApi(); }
  std::string smsCodeFor(const QString& mobile) {
    const QJsonArray sent = world.get(QStringLiteral("sms?mobile=") + mobile).toArray();
    return sent.isEmpty() ? std::string() : sent.last().toObject().value("code").toString().toStdString();
  }
};

// The whole sign-in: a code is sent, the right code answers the account and its agencies, the
// login answers the tokens; the requests carry exactly what the server reads.
TEST_F(LoginApiTest, CodeVerificationAndLogin) {
  joined = false;  // sign-in happens before the live channel exists
  const api::BaseBooleanModel asked = settle(loginApi().requestCode("09120000001"));
  EXPECT_EQ(asked.data, true);
  const std::string code = smsCodeFor("09120000001");
  ASSERT_EQ(code, world.smsCode().toStdString());

  const std::string wrong = code == "111111" ? "222222" : "111111";
  EXPECT_FALSE(settle(loginApi().verifyCode("09120000001", wrong)));
  // The server's own refusal is shown.
  EXPECT_EQ(errors, std::vector<std::string>{"کد وارد شده صحیح نمی باشد."});

  const auto verified = settle(loginApi().verifyCode("09120000001", code));
  ASSERT_TRUE(verified && verified->data && verified->data->account);
  EXPECT_EQ(verified->data->account->id, "5e0000000000000000000001");
  EXPECT_EQ(verified->data->account->businessName, "املاک نمونه");
  ASSERT_TRUE(verified->data->agents);
  EXPECT_TRUE(verified->data->agents->empty());

  // A member's number answers its memberships, each with the agency and the dates of its record.
  ASSERT_TRUE(settle(loginApi().requestCode("09120000002")).data);
  const auto member = settle(loginApi().verifyCode("09120000002", code));
  ASSERT_TRUE(member && member->data && member->data->agents);
  ASSERT_EQ(member->data->agents->size(), 1u);
  const api::Agent& membership = member->data->agents->front();
  ASSERT_TRUE(membership.user && membership.date);
  EXPECT_EQ(membership.user->id, "5e0000000000000000000001");
  EXPECT_TRUE(membership.date->create.has_value());

  const Json body{{"user_id", "5e0000000000000000000001"},
                  {"mobile", "09120000001"},
                  {"device", {{"app", "Folvan Linux"}, {"platform", 64}, {"deviceId", "d-1"}}},
                  {"agent_id", ""},
                  {"code", code}};
  const auto login = settle(loginApi().login("", "", body));
  ASSERT_TRUE(login);
  EXPECT_TRUE(login->at("data").at("access_token").is_string());
  EXPECT_EQ(login->at("data").at("account").at("_id"), "5e0000000000000000000001");

  const auto sent = requests("auth/login");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sameJson(sent[0].at("body"), body.dump()));
  EXPECT_TRUE(sameJson(requests("auth/request-code")[0].at("body"), R"({"mobile":"09120000001"})"));
  EXPECT_TRUE(
      sameJson(requests("auth/verify-code")[1].at("body"), Json({{"mobile", "09120000001"}, {"code", code}}).dump()));
  EXPECT_EQ(errors.size(), 1u);
}

// A refused code request reads as a refusal, the server's message shown; one that never
// reached the server too, silently (the path is public).
TEST_F(LoginApiTest, FailedCodeRequestIsARefusal) {
  joined = false;
  EXPECT_FALSE(settle(loginApi().requestCode("0912")).data.has_value());
  EXPECT_EQ(errors.size(), 1u);
  errors.clear();

  api::FolvanApi unreachable(
      {}, {}, {}, {}, {}, [] { return false; }, {}, QUrl("http://127.0.0.1:1/"));
  unreachable.setOnError([this](const std::string& m) { errors.push_back(m); });
  const api::BaseBooleanModel none = settle(unreachable.loginApi().requestCode("09120000002"));
  EXPECT_FALSE(none.data.has_value());
  EXPECT_TRUE(errors.empty());
}

// The web sign-in and the renewal: the web address comes back raw; a renewal answers a new pair
// and sends the old one as its body.
TEST_F(LoginApiTest, WebLoginAndRenewal) {
  const auto [access, refresh] = login();
  const auto web = settle(loginApi().loginToWeb(access, refresh));
  ASSERT_TRUE(web);
  EXPECT_NE(web->at("data").at("url").get<std::string>().find("/web/login?session="), std::string::npos);

  const auto renewed = settle(loginApi().refreshToken(access, refresh));
  ASSERT_TRUE(renewed);
  EXPECT_NE(renewed->at("data").at("access_token"), access);
  EXPECT_TRUE(sameJson(requests("auth/refresh")[0].at("body"),
                       Json({{"access_token", access}, {"refresh_token", refresh}}).dump()));
}

}  // namespace
