// Sign-in against the server double: the code, its check, the login that makes an account current
// and joins the live channel, a refused login that changes nothing, and the web panel.

#include <QJsonArray>

#include "api/models/account.h"
#include "broadcast/folvan_broadcast.h"
#include "local_database/api/account_db_api.h"
#include "local_database/folvan_database.h"
#include "repository/auth_repository.h"
#include "repository_test_bed.h"

using repository::AuthRepository;
using repository::Generic;
using namespace repotest;

namespace {

// Runs each sign-in step against the server double and checks the answer, the requests the double
// recorded and the user left in the store. Every test starts from an initialised app with nobody
// signed in, and those that need an account call signIn first. Where a login body is built by
// hand, a code is requested for the same mobile beforehand, so the attempt gets as far as the
// login itself.
class SignIn : public RepositoryWorld {
 protected:
  // A fatal assertion only leaves the function it is in, so each step is wrapped to stop here
  // instead of initialising an app over a world that failed to start.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(RepositoryWorld::SetUp());
    ASSERT_NO_FATAL_FAILURE(initApp());
  }
  AuthRepository auth() const { return app->authRepository(); }
  QJsonArray sockets() const { return world.get(QStringLiteral("sockets")).toArray(); }
};

}  // namespace

TEST_F(SignIn, TheCodeIsAskedForAndChecked) {
  const Generic asked = await(auth().requestCode("09120000001"));
  EXPECT_EQ(asked, Generic::successful());
  EXPECT_EQ(requests(QStringLiteral("auth/request-code"))[0].at("body"), (Json{{"mobile", "09120000001"}}));

  // Refused: no answer, so no success at all (not even false).
  const Generic refused = await(auth().requestCode("123"));
  EXPECT_EQ(refused, Generic{});

  EXPECT_FALSE(await(auth().verifyCode("09120000001", "000000"))) << "a wrong code";
  // The code is read from the double, and it still passes after the refused request for "123" and
  // the wrong guess "000000".
  const auto verified = await(auth().verifyCode("09120000001", world.smsCode().toStdString()));
  ASSERT_TRUE(verified && verified->succeeded());
  const auto* response = verified->dataAs<api::VerifiedResponse>();
  ASSERT_TRUE(response && response->data && response->data->account);
  EXPECT_EQ(response->data->account->id, kManager);
  EXPECT_EQ(response->data->account->mobile, "09120000001");
}

TEST_F(SignIn, AnAnsweredLoginMakesTheAccountCurrentAndJoins) {
  ASSERT_NO_FATAL_FAILURE(signIn(QStringLiteral("agent-all-rights")));
  const auto& user = app->folvanDatabase().currentUser();
  ASSERT_TRUE(user);
  EXPECT_EQ(user->serverId, kAgentAll);
  EXPECT_TRUE(user->accessToken && !user->accessToken->empty());
  EXPECT_TRUE(user->refreshToken && !user->refreshToken->empty());
  ASSERT_TRUE(user->parent.target());
  EXPECT_EQ(user->parent.target()->serverId, kManager);

  const auto login = requests(QStringLiteral("auth/login"));
  ASSERT_EQ(login.size(), 1u);
  EXPECT_EQ(login[0].at("body").at("agent_id"), kAgentAll);
  EXPECT_EQ(login[0].at("body").at("device"), device);
  // The join completes over the socket after the login has answered, hence the wait. A list of
  // exactly one shows that signing in left no second connection behind.
  ASSERT_TRUE(waitFor([&] {
    const QJsonArray list = sockets();
    return list.size() == 1 && list[0][QStringLiteral("joined")].toBool();
  }));
  EXPECT_EQ(sockets()[0][QStringLiteral("accountId")].toString().toStdString(), kAgentAll);
}

TEST_F(SignIn, ARefusedLoginKeepsTheCurrentUserAndDoesNotRejoin) {
  ASSERT_NO_FATAL_FAILURE(signIn(QStringLiteral("manager")));
  // A copy, because currentUser() is read by reference and the values from before the login are
  // compared afterwards.
  const localdb::User before = *app->folvanDatabase().currentUser();
  const std::string mobile = "09120000004";
  ASSERT_TRUE(await(auth().requestCode(mobile)).succeeded());
  const Json body{{"user_id", kManager}, {"mobile", mobile}, {"device", device}, {"agent_id", kAgentAll},
                  {"code", "999999"}};
  EXPECT_EQ(await(auth().login(body, std::string(), std::string())), Generic::failed());
  EXPECT_TRUE(app->folvanBroadcast().joined()) << "a rejoin would have left the room at once";
  const auto& after = app->folvanDatabase().currentUser();
  ASSERT_TRUE(after);
  EXPECT_EQ(after->id, before.id);
  EXPECT_EQ(after->accessToken, before.accessToken);
  // Only the manager's number is listed, so the refused 09120000004 left no account behind.
  EXPECT_EQ(localdb::AccountDbApi(app->folvanDatabase()).getMyMobileNumbers(),
            std::vector<std::string>{"09120000001"});
}

TEST_F(SignIn, AMalformedLoginAnswerStoresNothing) {
  const std::string mobile = "09120000001";
  ASSERT_TRUE(await(auth().requestCode(mobile)).succeeded());
  // The scripted answer replaces the next login reply only. The body below carries the real code,
  // so the missing tokens are what makes the login fail.
  answerOnce("POST", "auth/login", {{"account", {{"_id", kManager}}}});  // no tokens
  const Json body{{"user_id", kManager}, {"mobile", mobile}, {"device", device}, {"agent_id", ""},
                  {"code", world.smsCode().toStdString()}};
  EXPECT_EQ(await(auth().login(body, std::string(), std::string())), Generic::failed());
  EXPECT_FALSE(app->folvanDatabase().currentUser());
}

TEST_F(SignIn, TheWebPanelAddressOfTheSignedInUser) {
  ASSERT_NO_FATAL_FAILURE(signIn());
  const auto& user = *app->folvanDatabase().currentUser();
  const auto url = await(auth().loginToWeb(*user.accessToken, *user.refreshToken));
  ASSERT_TRUE(url);
  EXPECT_NE(url->find("web/login"), std::string::npos);
  // Set after the successful call, so the same tokens give an address first and nothing once the
  // server answers 500.
  fault({{"path", "auth/web-login"}, {"status", 500}, {"times", 1}});
  EXPECT_FALSE(await(auth().loginToWeb(*user.accessToken, *user.refreshToken)));
}
