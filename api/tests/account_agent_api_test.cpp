/*
 * Runs the account and agency calls against the server double and checks both sides of them: the
 * answer the caller gets and the request the double recorded. Tests sign in first, take the access
 * and refresh tokens as `a` and `r`, and pass them to the calls that need them. Refused calls are
 * checked through `errors`, which gathers over a whole test unless it is cleared, so the expected
 * counts depend on the order of the steps.
 */
#include "endpoint_test_support.h"

#include "api/account_api.h"
#include "api/agent_api.h"

namespace {

using api::Json;
using apitest::ApiWorld;

using apitest::sameJson;
using apitest::settle;

// Adds a sign-in with a chosen device id, since the account and device lists depend on which
// device signed in.
class AccountApiTest : public apitest::EndpointWorld {
 protected:
  // Signs a role in from a device of its own, the way the program does.
  std::pair<std::string, std::string> loginFrom(const QString& role, const QString& deviceId) {
    // Platform 64 comes back in the device list, where CitiesAndDevices checks it.
    const QJsonObject data = world.login(
        role, QJsonObject{{"deviceId", deviceId}, {"platform", 64}, {"app", "Folvan Linux"}, {"model", "pc"}});
    return {data.value("access_token").toString().toStdString(), data.value("refresh_token").toString().toStdString()};
  }
};

// What each profile operation sends, and that version 2 is used for the profile itself.
TEST_F(AccountApiTest, ProfileRequests) {
  const auto [a, r] = loginFrom("manager", "desk-1");
  const api::AccountApi account = api->accountApi();

  const Json profile{{"name_family", "مدیر"}, {"business_name", "املاک"}, {"map", {{"lat", 35.7}, {"lng", 51.4}}}};
  ASSERT_TRUE(settle(account.edit(a, r, profile)));
  // Both versions are looked up by full path, so a profile edit sent to version 1 would fail here
  // even if it were answered well.
  ASSERT_EQ(requests("/v2/account").size(), 1u);
  EXPECT_TRUE(requests("/v1/account").empty());

  const auto image = settle(account.editProfileImage(a, r, "http://x/p.png"));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->at("data").at("profile_image"), "http://x/p.png");
  const auto removed = settle(account.deleteProfileImage(a, r));
  ASSERT_TRUE(removed);
  // The removed picture comes back as a null under its key, so the key itself must still be there.
  EXPECT_TRUE(removed->at("data").at("profile_image").is_null());

  ASSERT_TRUE(settle(account.emailVerify(a, r, "a@b.ir")));
  EXPECT_TRUE(sameJson(lastBody("account/verify_email"), R"({"email":"a@b.ir"})"));
  ASSERT_TRUE(settle(account.customizeForm(a, r, "[1,2]")));
  EXPECT_TRUE(sameJson(lastBody("account/setting"), R"({"setting":{"key":"form","value":"[1,2]"}})"));
  // A national code that does not check out is the server's refusal, shown once.
  EXPECT_FALSE(settle(account.setNationalCode(a, r, "12345", "09120000001")));
  // The call fails, yet its body was recorded: the refusal came after sending, not from a check on
  // this side.
  EXPECT_TRUE(sameJson(lastBody("jibit/set_national_code"), R"({"national_code":"12345","mobile":"09120000001"})"));
  // One error in all also shows that the calls before this one raised none.
  EXPECT_EQ(errors.size(), 1u);
}

// The accounts of this device's numbers: only numbers signed in from the same device answer.
TEST_F(AccountApiTest, AccountsOfThisDevice) {
  // Two roles share desk-1 and the third signs in from phone-9, so the third number asked for
  // below has to be missing from the answer.
  const auto [a, r] = loginFrom("manager", "desk-1");
  loginFrom("other-manager", "desk-1");
  loginFrom("secretary", "phone-9");
  // The second number is written in Persian digits; it must leave in Latin ones, as the last check
  // of this test shows.
  const auto list = settle(api->accountApi().getAccounts(a, r, {"09120000001", "۰۹۱۲۰۰۰۰۰۰۸", "09120000003"}));
  ASSERT_TRUE(list && list->data && list->data->account);
  std::vector<std::string> mobiles;
  for (const api::Account& account : *list->data->account) mobiles.push_back(account.mobile);
  EXPECT_EQ(mobiles, (std::vector<std::string>{"09120000001", "09120000008"}));
  // All three numbers are sent, so leaving out the one from the other device is the server's
  // doing.
  EXPECT_TRUE(sameJson(lastBody("account/mine"), R"({"mobile":["09120000001","09120000008","09120000003"]})"));
}

// The province list needs no sign-in and no live channel; devices carry no token.
TEST_F(AccountApiTest, CitiesAndDevices) {
  // The facade asks this flag through one of its callbacks; false stands for a live channel that
  // is not joined.
  joined = false;
  const auto cities = settle(api->accountApi().getCities());
  ASSERT_TRUE(cities);
  EXPECT_TRUE(cities->at("data").is_array());
  const auto sent = requests("province");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_FALSE(sent[0].at("headers").contains("authorization"));

  joined = true;
  // The manager and the agent sign in from different devices, so each list below must hold exactly
  // one entry.
  const auto [a, r] = loginFrom("manager", "desk-1");
  loginFrom("agent-all-rights", "phone-4");
  const api::AccountApi account = api->accountApi();
  const auto own = settle(account.getDevices(a, r));
  ASSERT_TRUE(own);
  ASSERT_EQ(own->size(), 1u);
  EXPECT_FALSE(own->front().token.has_value());
  EXPECT_EQ(own->front().platform, 64);
  // With an agent's id the list comes from agency/device/<id>, without one from account/device.
  // The two counts below show that neither call went to the other's path.
  const auto agents = settle(account.getDevices(a, r, "5e0000000000000000000004"));
  ASSERT_TRUE(agents);
  ASSERT_EQ(agents->size(), 1u);
  EXPECT_EQ(requests("agency/device/5e0000000000000000000004").size(), 1u);
  EXPECT_EQ(requests("account/device").size(), 1u);

  // Removing an agent's device names the agent as well; removing one's own, further down, sends
  // `device_id` alone.
  ASSERT_TRUE(settle(account.removeDevice(a, r, *agents->front().serverId, "5e0000000000000000000004")));
  EXPECT_TRUE(
      sameJson(lastBody("account/device_remove"),
               Json({{"device_id", *agents->front().serverId}, {"agent_id", "5e0000000000000000000004"}}).dump()));
  ASSERT_TRUE(settle(account.removeDevice(a, r, *own->front().serverId)));
  EXPECT_TRUE(sameJson(lastBody("account/device_remove"), Json({{"device_id", *own->front().serverId}}).dump()));
}

// The agency's members: what each call sends, a mobile that is not digits sends nothing, and
// the server refuses members below manager level.
TEST_F(AccountApiTest, AgencyMembers) {
  const auto [a, r] = login();
  const api::AgentApi agents = api->agentApi();

  // The number goes into the path, so its Persian digits must have become Latin before the request
  // is made.
  const auto found = settle(agents.findAccount(a, r, "۰۹۱۲۰۰۰۰۰۰۸"));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->at("data").at("_id"), "5e0000000000000000000008");
  EXPECT_EQ(requests("/v1/agency/find/09120000008").size(), 1u);
  // The count covers requests to any path, so an unchanged number proves that nothing at all was
  // sent for the bad values.
  const auto before = world.requests().size();
  // A slash, an empty text, a space and a step upwards: none may become part of a path. Each is
  // refused with one error, which makes the four below.
  for (const char* bad : {"0912/3", "", "09 12", "../x"}) {
    EXPECT_FALSE(settle(agents.findAccount(a, r, bad))) << bad;
  }
  EXPECT_EQ(world.requests().size(), before);
  EXPECT_EQ(errors.size(), 4u);
  // Emptied here so that the check after the removal speaks for the valid calls alone.
  errors.clear();

  // The empty last list must still go out as `"shelf":[]` and not be dropped from the body.
  const auto added = settle(agents.addAgent(a, r, 66, 0, "5e0000000000000000000008", {"5e0000000000000000003001"}, {}));
  ASSERT_TRUE(added);
  EXPECT_TRUE(sameJson(
      lastBody("agency"),
      R"({"access":66,"type":0,"agent_id":"5e0000000000000000000008","folvan":["5e0000000000000000003001"],"shelf":[]})"));
  ASSERT_TRUE(settle(agents.editAgent(a, r, "5e0000000000000000000008", 70, 1)));
  EXPECT_TRUE(sameJson(lastBody("agency/edit/5e0000000000000000000008"), R"({"access":70,"type":1})"));
  // The first list is what to add and the second what to remove; the next call swaps which one is
  // empty, so mixing them up would show.
  ASSERT_TRUE(settle(agents.changeShelvesAccess(a, r, "5e0000000000000000000008", {"5e0000000000000000004001"}, {})));
  EXPECT_TRUE(sameJson(lastBody("agency/shelf_access"),
                       R"({"agent_id":"5e0000000000000000000008","add":["5e0000000000000000004001"],"remove":[]})"));
  ASSERT_TRUE(settle(agents.changeFolvanAccess(a, r, "5e0000000000000000000008", {}, {"5e0000000000000000003001"})));
  EXPECT_TRUE(sameJson(lastBody("agency/folvan_access"),
                       R"({"agent_id":"5e0000000000000000000008","add":[],"remove":["5e0000000000000000003001"]})"));
  // The status travels under the key `type`, with an empty `text` beside it.
  ASSERT_TRUE(settle(agents.changeAgentStatus(a, r, "5e0000000000000000000008", 2)));
  EXPECT_TRUE(sameJson(lastBody("agency/change_status/5e0000000000000000000008"), R"({"type":2,"text":""})"));
  ASSERT_TRUE(settle(agents.removeAgent(a, r, "5e0000000000000000000008")));
  // Adding and removing share the path `agency`, so the method of the latest request tells them
  // apart.
  EXPECT_EQ(requests("agency").back().at("method"), "DELETE");
  EXPECT_TRUE(sameJson(lastBody("agency"), R"({"agent_id":"5e0000000000000000000008"})"));
  EXPECT_TRUE(errors.empty());

  // The same AgentApi is used with another user's tokens: the rights follow the tokens passed in,
  // not the object.
  const auto [ma, mr] = login(QStringLiteral("agent-all-rights"));
  EXPECT_FALSE(settle(agents.addAgent(ma, mr, 64, 0, "5e0000000000000000000008", {}, {})));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "دسترسی شما به این بخش توسط مدیریت محدود شده است.");
}

}  // namespace
