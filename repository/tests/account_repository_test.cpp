// The account repository against the server double, signed in as the agency manager: what each
// server operation sends, what it stores once answered, and that a failure or a malformed answer
// changes nothing and throws nothing.

#include <QTest>

#include "broadcast/folvan_broadcast.h"
#include "broadcast/socket_connection.h"
#include "platform/socket_io_client.h"
#include "local_database/api/account_db_api.h"
#include "local_database/dao/user_dao.h"
#include "local_database/entities/form_toggle.h"
#include "local_database/folvan_database.h"
#include "repository/account_repository.h"
#include "repository_test_bed.h"

using repository::AccountRepository;
using namespace repotest;

namespace {

// Signed-in fixture for tests that act through accounts(), then compare what the server double
// received with what the store now holds.
class AccountRepositoryTest : public SignedInRepository {
 protected:
  // A new repository object for each use, so a change seen by a later call must live outside that
  // object.
  AccountRepository accounts() const { return app->accountRepository(); }
  // Reads the store anew and returns a copy, so editing the result stores nothing until it is
  // saved. It dereferences without a check: call it only while a user is signed in and the store
  // is open.
  localdb::User storedUser() const { return *localdb::AccountDbApi(app->folvanDatabase()).getCurrentUser(false); }
  // Gives null unless exactly one request matches, so comparing the body also proves that the call
  // was sent once. Clear the log before checking a second call to the same path.
  Json onlyBody(const QString& path) const {
    const auto log = requests(path);
    return log.size() == 1 ? log[0].at("body") : Json();
  }
};

}  // namespace

TEST_F(AccountRepositoryTest, DevicesAreListedAndRemovedWithTheAgentOnlyWhenGiven) {
  const auto devices = await(accounts().getDevices());
  ASSERT_TRUE(devices);
  ASSERT_EQ(devices->size(), 1u) << "the device this test signed in from";
  EXPECT_EQ(requests(QStringLiteral("/v1/account/device")).size(), 1u);

  // An agent's device: the body names the agent after the device.
  EXPECT_FALSE(await(accounts().removeDevice("a1", "d1"))) << "neither is known to the server";
  // Comparing the text fixes the order of the keys as well as their values. The request goes out
  // even though the server then refuses it.
  EXPECT_EQ(onlyBody(QStringLiteral("account/device_remove")).dump(), R"({"device_id":"d1","agent_id":"a1"})");
  clearRequests();

  // Without an agent the agent_id key is left out of the body altogether, not sent as null.
  EXPECT_TRUE(await(accounts().removeDevice(std::nullopt, *devices->front().serverId)));
  EXPECT_EQ(onlyBody(QStringLiteral("account/device_remove")),
            (Json{{"device_id", *devices->front().serverId}}));
}

TEST_F(AccountRepositoryTest, AnAgentsDevicesAreAskedUnderItsId) {
  EXPECT_TRUE(await(accounts().getDevices(kAgentAll)));
  // The agent's id travels in the path, so the log is searched for the path that ends with it.
  EXPECT_EQ(requests(QStringLiteral("agency/device/") + QString::fromStdString(kAgentAll)).size(), 1u);
}

TEST_F(AccountRepositoryTest, TheProfileImageStoredIsTheOneTheServerAnswered) {
  answerOnce("PUT", "account/profile", {{"profile_image", "b.webp"}});
  // The double answers with another name than the one sent: a.jpg goes out and b.webp comes back.
  // Storing the sent name would fail here.
  EXPECT_EQ(await(accounts().editProfileImage("a.jpg")), "b.webp");
  EXPECT_EQ(onlyBody(QStringLiteral("account/profile")), (Json{{"image", "a.jpg"}}));
  EXPECT_EQ(storedUser().image, "b.webp");
  EXPECT_EQ(accounts().getCurrentUser()->image, "b.webp");

  // Failed, or answered without a picture: nothing changes.
  fault({{"path", "account/profile"}, {"status", 500}, {"times", 1}});
  EXPECT_FALSE(await(accounts().editProfileImage("c.jpg")));
  fault({{"path", "account/profile"}, {"method", "DELETE"}, {"status", 500}, {"times", 1}});
  // The fault is limited to DELETE and to one use, so this removal fails and the next one reaches
  // the double's normal answer.
  EXPECT_FALSE(await(accounts().deleteProfileImage()));
  EXPECT_EQ(storedUser().image, "b.webp");

  // The server's removal answers the picture as null: done, and the user has none.
  EXPECT_EQ(await(accounts().deleteProfileImage()), std::optional<std::string>(""));
  // Success is an empty string from the call but no value at all in the store. An empty optional
  // from the call would have meant failure.
  EXPECT_FALSE(storedUser().image);
}

TEST_F(AccountRepositoryTest, EditUserSendsTheProfileToVersionTwoAndStoresTheUser) {
  localdb::User user = storedUser();
  user.fullName = "علی رضایی";
  user.businessName = "املاک نمونه";
  user.description = "توضیح";
  localdb::PersonalInfo info;
  info.site = "example.ir";
  info.phone1 = "02112345678";
  info.mobile2 = "09120000099";
  // The e-mail and the WhatsApp number are filled in here but absent from the expected body, which
  // shows that this request does not carry them.
  info.email = "not@sent.ir";
  info.whatsapp = "09120000098";
  user.info.setTarget(info);
  localdb::Location location;
  location.lat = 35.7;
  location.lng = 51.4;
  user.location.setTarget(location);

  // The new name exists only in the local copy so far, so storedUser() still supplies the earlier
  // profile for the first argument.
  EXPECT_TRUE(await(accounts().editUser(repository::AccountRepository::profileOf(storedUser()), user)));
  const auto log = requests(QStringLiteral("/v2/account"));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].at("method"), "PUT");
  // Unset fields are expected as explicit nulls, such as city_id and phone_2. Leaving a key out
  // would change the text and fail the comparison.
  const Json expected = {
      {"name_family", "علی رضایی"}, {"city_id", nullptr}, {"business_name", "املاک نمونه"},
      {"union_code", nullptr},      {"map", {{"lat", 35.7}, {"lng", 51.4}}},
      {"info",
       {{"site", "example.ir"}, {"address", nullptr}, {"phone_1", "02112345678"}, {"phone_2", nullptr},
        {"mobile_1", nullptr}, {"mobile_2", "09120000099"}, {"telegram", nullptr}, {"instagram", nullptr}}},
      {"desc", "توضیح"}};
  EXPECT_EQ(log[0].at("body").dump(), expected.dump());
  EXPECT_EQ(storedUser().fullName, "علی رضایی");
  ASSERT_TRUE(storedUser().info.target());
  EXPECT_EQ(storedUser().info.target()->site, "example.ir");

  // Refused: nothing stored.
  fault({{"path", "account"}, {"status", 400}, {"times", 1}});
  // The name has to differ from the stored one, otherwise the check below could not tell a refused
  // edit from one that was written.
  user.fullName = "نام دیگر";
  EXPECT_FALSE(await(accounts().editUser(repository::AccountRepository::profileOf(storedUser()), user)));
  EXPECT_EQ(storedUser().fullName, "علی رضایی");
}

TEST_F(AccountRepositoryTest, AVerifiedEmailIsStoredOnTheUser) {
  localdb::User user = storedUser();
  localdb::PersonalInfo info;
  // The details saved here hold a phone number but no e-mail, so the address found afterwards must
  // come from the call under test.
  info.phone1 = "02100000000";
  user.info.setTarget(info);
  localdb::AccountDbApi(app->folvanDatabase()).saveUser(user);

  EXPECT_TRUE(await(accounts().emailVerify("me@example.ir")));
  EXPECT_EQ(onlyBody(QStringLiteral("account/verify_email")), (Json{{"email", "me@example.ir"}}));
  EXPECT_EQ(storedUser().email_verified, 1);
  ASSERT_TRUE(storedUser().info.target());
  EXPECT_EQ(storedUser().info.target()->email, "me@example.ir");

  // An answer that is no account is a failure, not an exception.
  answerOnce("PUT", "account/verify_email", {{"_id", 5}});
  // The number in _id cannot pass for the text id of an account, so the whole answer is refused
  // and the earlier address stays.
  EXPECT_FALSE(await(accounts().emailVerify("other@example.ir")));
  EXPECT_EQ(storedUser().info.target()->email, "me@example.ir");
}

TEST_F(AccountRepositoryTest, TheNationalCodeAnswersOneZeroOrMinusOne) {
  struct Case {
    const char* name;
    Json fault;
    int expected;
  };
  const Json path = "jibit/set_national_code";
  // A failed request and an answer without data both count as -1, no usable answer. Data that
  // lacks match, or has it false, counts as 0. Only a true match, tried after the loop, gives 1.
  const std::vector<Case> cases = {
      {"no answer", {{"path", path}, {"status", 500}, {"times", 1}}, -1},
      {"no data", {{"path", path}, {"status", 200}, {"times", 1}, {"body", {{"statusCode", 200}, {"timestamp", 1}}}}, -1},
      {"no match", {{"path", path}, {"status", 200}, {"times", 1}, {"body", {{"statusCode", 200}, {"data", Json::object()}}}}, 0},
      {"match false", {{"path", path}, {"status", 200}, {"times", 1}, {"body", {{"statusCode", 200}, {"data", {{"match", false}}}}}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each fault serves one request and is used up by the call below, so no case leaks into the
    // next.
    fault(c.fault);
    EXPECT_EQ(await(accounts().setNationalCode("09120000001", "0012345678")), c.expected);
    // Accepts an unset flag as well as a false one: what matters is that no failed check marks the
    // user as verified.
    EXPECT_NE(storedUser().identityVerified, true);
  }
  // Drops the four requests of the loop; onlyBody would otherwise find five and give null.
  clearRequests();
  answerOnce("PUT", "jibit/set_national_code", {{"match", true}});
  EXPECT_EQ(await(accounts().setNationalCode("09120000001", "0012345678")), 1);
  EXPECT_EQ(onlyBody(QStringLiteral("jibit/set_national_code")),
            (Json{{"national_code", "0012345678"}, {"mobile", "09120000001"}}));
  EXPECT_EQ(storedUser().identityVerified, true);
}

TEST_F(AccountRepositoryTest, TheHiddenFormOptionsAreReplacedOnceTheServerTookTheForm) {
  auto& users = app->folvanDatabase().getDao<localdb::UserDao>();
  std::vector<localdb::FormToggle> toggles(3);
  for (int i = 0; i < 3; ++i) {
    // The three options get the keys 50, 51 and 52, which the lists below refer to.
    toggles[i].key = 50 + i;
    toggles[i].parentKey = "property";
    // The options are stored first, so the user's hidden list refers to records that exist.
    users.save(toggles[i]);
  }
  // Reads the user from the store on each call and keeps the order of the relation, so the
  // comparisons check order as well as membership.
  const auto hiddenKeys = [&] {
    std::vector<std::int64_t> keys;
    for (const auto& toggle : storedUser().invisibleToggles) keys.push_back(*toggle.key);
    return keys;
  };

  // The form text as the settings page writes it (the live notice of the change applies it too).
  const auto form = [](std::vector<int> keys) {
    // For the key 50 the text is [{"key":50,"parent_key":"property"}], and for no keys it is [].
    Json list = Json::array();
    for (int key : keys) list.push_back({{"key", key}, {"parent_key", "property"}});
    return list.dump();
  };
  EXPECT_TRUE(await(accounts().customizeForm(form({50, 51}), {toggles[0], toggles[1]})));
  // The value is the form's text as a JSON string, not a nested array, so it must match what
  // form() returns character for character.
  EXPECT_EQ(onlyBody(QStringLiteral("account/setting")),
            (Json{{"setting", {{"key", "form"}, {"value", form({50, 51})}}}}));
  EXPECT_EQ(hiddenKeys(), (std::vector<std::int64_t>{50, 51}));
  // One kept, one dropped, one added.
  EXPECT_TRUE(await(accounts().customizeForm(form({51, 52}), {toggles[1], toggles[2]})));
  // Leaves time for the live notice to arrive after the answer, so the check covers the list once
  // both have been applied.
  QTest::qWait(200);
  EXPECT_EQ(hiddenKeys(), (std::vector<std::int64_t>{51, 52}));
  EXPECT_TRUE(await(accounts().customizeForm(form({52}), {toggles[2]})));
  // Lets the notice of this change land before the refused one is tried. The single key 52 is the
  // state that must survive it.
  QTest::qWait(200);

  fault({{"path", "account/setting"}, {"status", 500}, {"times", 1}});
  // An empty form would hide nothing, so wrongly storing this refused change would empty the list
  // and show in the last check.
  EXPECT_FALSE(await(accounts().customizeForm(form({}), {})));
  QTest::qWait(200);
  EXPECT_EQ(hiddenKeys(), (std::vector<std::int64_t>{52}));
}

TEST_F(AccountRepositoryTest, CitiesAndAccountsOfThisDevice) {
  // Signing in does not bring the cities, so this must be asked before initCities() runs.
  EXPECT_TRUE(accounts().needToGetCities());
  EXPECT_TRUE(await(accounts().initCities()));
  EXPECT_FALSE(accounts().needToGetCities());
  EXPECT_FALSE(accounts().getCities().empty());

  const auto mine = await(accounts().getMyAccounts());
  ASSERT_TRUE(mine && mine->data && mine->data->account);
  ASSERT_EQ(mine->data->account->size(), 1u);
  EXPECT_EQ(mine->data->account->front().id, kManager);
  // The inner braces around a single string make a JSON array: the mobile numbers are sent as a
  // list, here a list of one.
  EXPECT_EQ(onlyBody(QStringLiteral("account/mine")), (Json{{"mobile", {"09120000001"}}}));
}

TEST_F(AccountRepositoryTest, LocalLookupsOfTheSignedInManager) {
  EXPECT_EQ(accounts().getCurrentUser()->serverId, kManager);
  // A signed-in manager is its own manager, so the lookups of the user and of the manager lead to
  // the same server id.
  EXPECT_EQ(accounts().getCurrentManager()->serverId, kManager);
  EXPECT_EQ(accounts().findUserById()->serverId, kManager);
  EXPECT_EQ(accounts().getCurrentUserModel().user.serverId, kManager);
  EXPECT_TRUE(accounts().findAccessToken(kManager, localdb::UserType::user, ""));

  localdb::User manager = storedUser();
  // Set by hand and saved so that there is something to clear; with the flag already false the
  // check would prove nothing.
  manager.syncData = true;
  localdb::AccountDbApi(app->folvanDatabase()).saveUser(manager);
  EXPECT_TRUE(accounts().clearSyncData());
  EXPECT_FALSE(storedUser().syncData);
}

TEST_F(AccountRepositoryTest, LogoutSignsOutAndRejoinsAsGuest) {
  accounts().logout();
  EXPECT_FALSE(accounts().getCurrentUser());
  EXPECT_EQ(accounts().getCurrentUserModel().user.id, 0) << "a model over an empty user, never nothing";
  EXPECT_FALSE(app->folvanBroadcast().joined());
  // The channel leaves its room and stays connected: the server still answers. The echo comes
  // after "leave_result" on the same connection.
  bool echoed = false;
  // The callback writes to a local by reference, and the wait below keeps that local in scope
  // until the echo has come.
  ASSERT_TRUE(app->folvanBroadcast().connection()->socket().emitEvent("__echo", 1, [&](const Json&) { echoed = true; }));
  ASSERT_TRUE(waitFor([&] { return echoed; }));
  EXPECT_TRUE(app->isOnline());
  // The first check ran before the server had answered the leave. This one runs after it and shows
  // that the answer does not bring the channel back into a room.
  EXPECT_FALSE(app->folvanBroadcast().joined());
  EXPECT_TRUE(calls.empty()) << "the pages are not told: they asked for it";
}

TEST_F(AccountRepositoryTest, AClosedStoreGivesFailureValuesNotExceptions) {
  // Read before the store closes, because storedUser() needs an open one.
  const auto image = storedUser().image;
  app->folvanDatabase().openCloseStore(false);
  EXPECT_TRUE(accounts().getCities().empty());
  EXPECT_FALSE(accounts().clearSyncData());
  // Only the store is closed and no fault is set on the server, so the failure here comes from
  // storing the answer.
  EXPECT_FALSE(await(accounts().editProfileImage("a.jpg")));
  EXPECT_FALSE(await(accounts().initCities()));
  // The store must be open again before the stored picture can be compared.
  app->folvanDatabase().openCloseStore(true);
  EXPECT_EQ(storedUser().image, image) << "the answered picture was not stored";
}

TEST_F(RepositoryWorld, WithNobodySignedInAnEmailIsNotSent) {
  // This test uses the plain world without the signed-in fixture, so it has to start the program
  // itself and leaves nobody signed in.
  ASSERT_NO_FATAL_FAILURE(initApp());
  const AccountRepository accounts = app->accountRepository();
  EXPECT_FALSE(await(accounts.emailVerify("me@example.ir")));
  // The empty log shows that the call gives up before anything is sent, not that the server
  // refused it.
  EXPECT_TRUE(requests(QStringLiteral("account/verify_email")).empty());
  EXPECT_EQ(accounts.getCurrentUserModel().user.id, 0);
  EXPECT_FALSE(accounts.getCurrentManager());
}
