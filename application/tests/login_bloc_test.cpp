// The sign-in state holder against the server double: the number, its code, the accounts it
// offers, the login of a personal account or an agency membership and where it leads, the
// way back to the number, the resend, add-account mode, and one request per press.

#include <QElapsedTimer>

#include <algorithm>
#include <set>

#include "app/app/bootstrap.h"
#include "app/login/login_bloc.h"
#include "local_database/api/initial_db_api.h"
#include "local_database/folvan_database.h"
#include "repository_test_bed.h"

using app::LoginBackEvent;
using app::LoginBloc;
using app::LoginCodeRequested;
using app::LoginCodeVerified;
using app::LoginInitial;
using app::LoginMobileChanged;
using app::LoginMobilePasteEvent;
using app::LoginResendCode;
using app::LoginState;
using app::LoginStatus;
using app::LoginUserLoggedIn;
using namespace repotest;

namespace {

// Each test drives a real LoginBloc by adding events and reading state(). The fixture also records
// the states handed to `receiver`, so a test can judge what was passed through on the way as well
// as where it ended. toAccountList() builds on toCodePart(), and stop() followed by start() gives
// a fresh holder over the same app and database.
class LoginBlocTest : public RepositoryWorld {
 protected:
  void SetUp() override {
    // A fatal failure inside a called function only leaves that function. The wrapper makes SetUp
    // end too, so start() does not dereference an `app` that was never made.
    ASSERT_NO_FATAL_FAILURE(RepositoryWorld::SetUp());
    ASSERT_NO_FATAL_FAILURE(initApp());
    start();
  }
  void TearDown() override {
    stop();
    RepositoryWorld::TearDown();
  }
  void start() {
    bloc = app::makeBloc<LoginBloc>(*app);
    // A restart within a test must not leave the states of the previous holder in the record.
    states.clear();
    bloc->subscribe(&receiver, [this](const LoginState& s) { states.push_back(s); });
  }
  // A closed holder deletes itself once its handlers end: they must end while `app` lives.
  void stop() {
    // GoogleTest runs TearDown even after a SetUp that failed, and then start() may not have made
    // a holder yet.
    if (!bloc) return;
    LoginBloc* raw = bloc.get();
    // An expectation and not an assertion: the holder is still released when the wait times out.
    EXPECT_TRUE(waitFor([raw] { return raw->runningHandlers() == 0; }));
    bloc.reset();
  }
  const LoginState& state() const { return bloc->state(); }
  // The condition gets the holder's state afresh on each check, so it sees the latest one. It fits
  // events that lead to a visibly different state; a condition that already holds returns at once.
  bool until(const std::function<bool(const LoginState&)>& condition, int ms = 10000) {
    return waitFor([&] { return condition(bloc->state()); }, ms);
  }
  // For events that may end in the state they started from, such as a refused number: the mobile
  // part is shown before and after, so until() would return before the handler had done its work.
  bool idle() {
    LoginBloc* raw = bloc.get();
    return waitFor([raw] { return raw->runningHandlers() == 0; });
  }

  // From a fresh page to the code part of `mobile`.
  void toCodePart(const QString& mobile) {
    bloc->add(LoginInitial{false});
    ASSERT_TRUE(until([](const LoginState& s) { return s.mobilePart; }));
    bloc->add(LoginCodeRequested{mobile});
    // Waiting for `loading` to clear matters as much as the part itself: a submit added while a
    // request runs is ignored, so the next event of a test would be lost.
    ASSERT_TRUE(until([](const LoginState& s) { return s.codePart && !s.loading; }));
  }
  // ... and on to the account list.
  void toAccountList(const QString& mobile) {
    ASSERT_NO_FATAL_FAILURE(toCodePart(mobile));
    bloc->add(LoginCodeVerified{world.smsCode()});
    ASSERT_TRUE(until([](const LoginState& s) { return s.userPart && !s.loading; }));
  }

  app::BlocPtr<LoginBloc> bloc;
  QObject receiver;
  // The states delivered since the last start(), oldest first.
  std::vector<LoginState> states;
};

// Gives the keys in the order the object holds them. Comparing the result with a vector therefore
// checks the order of the fields too, for example user_id before mobile, and not just which ones
// are there.
std::vector<std::string> keysOf(const Json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

}  // namespace

TEST_F(LoginBlocTest, AFreshPageShowsTheMobilePartAfterThePause) {
  // The clock starts before the event is added, so the measured time covers the whole pause.
  // Polling can only lengthen it, which is why the test checks a lower bound alone.
  QElapsedTimer clock;
  clock.start();
  bloc->add(LoginInitial{false});
  // Read straight after add(), before anything lets the event loop run: the pause has begun and no
  // part is shown yet.
  EXPECT_EQ(state().status, LoginStatus::init);
  EXPECT_FALSE(state().mobilePart);
  ASSERT_TRUE(until([](const LoginState& s) { return s.mobilePart; }));
  EXPECT_GE(clock.elapsed(), 300);
  EXPECT_EQ(state().status, LoginStatus::normal);
  EXPECT_FALSE(state().codePart || state().userPart || state().loading || state().changeAccount);
}

// Apart from the first sample, which has ten digits, each one is eleven characters long, so a
// check of the length alone would let it through. The fifth is ten plain digits and one Devanagari
// digit.
TEST_F(LoginBlocTest, ANumberThatIsNotElevenDigitsIsRefusedWithoutARequest) {
  bloc->add(LoginInitial{false});
  ASSERT_TRUE(until([](const LoginState& s) { return s.mobilePart; }));
  // Too short, letters, a dash, a blank, a digit of another script, not from 09.
  for (const QString& mobile : {QStringLiteral("0912345678"), QStringLiteral("0912abc4567"), QStringLiteral("0912-345678"),
                                QStringLiteral("0912 345678"), QStringLiteral("0912345678\u0967"), QStringLiteral("08123456789")}) {
    // A refusal raises this counter by one. Unlike a flag, it makes a second refusal in a row
    // differ from the first, so the value is read anew for each sample.
    const std::uint32_t refocus = state().refocus;
    bloc->add(LoginCodeRequested{mobile});
    // The mobile part is already on show here, so only the end of the handler tells that the
    // refusal is done.
    ASSERT_TRUE(idle());
    EXPECT_EQ(state().refocus, refocus + 1) << mobile.toStdString() << ": the boxes take the keyboard again";
    EXPECT_TRUE(state().mobilePart && !state().loading) << mobile.toStdString();
  }
  // Checked once after the loop: it covers all six samples.
  EXPECT_TRUE(requests(QStringLiteral("auth/request-code")).empty());

  // Arabic-Indic digits are digits.
  bloc->add(LoginCodeRequested{QStringLiteral("\u0660\u0669\u0661\u0662\u0660\u0660\u0660\u0660\u0660\u0660\u0661")});
  ASSERT_TRUE(until([](const LoginState& s) { return s.codePart; }));
  // Position by position the typed digits are 0 9 1 2 0 0 0 0 0 0 1, and the state holds them as
  // plain ASCII digits.
  EXPECT_EQ(state().mobile, "09120000001");
}

TEST_F(LoginBlocTest, TheCodeIsRequestedForTheNormalisedNumberThenTheCodePartSlidesIn) {
  bloc->add(LoginInitial{false});
  ASSERT_TRUE(until([](const LoginState& s) { return s.mobilePart; }));
  bloc->add(LoginCodeRequested{QStringLiteral("۰۹۳۵۱۲۳۴۵۶۷")});
  // No waiting before these two checks: the handler normalises the number and sets `loading`
  // within add() itself, so a second press finds the guard already in place.
  EXPECT_TRUE(state().loading);
  EXPECT_EQ(state().mobile, "09351234567");
  ASSERT_TRUE(until([](const LoginState& s) { return s.codePart; }));
  EXPECT_FALSE(state().mobilePart);
  EXPECT_FALSE(state().loading);
  EXPECT_EQ(state().mobile, "09351234567");
  const auto sent = requests(QStringLiteral("auth/request-code"));
  ASSERT_EQ(sent.size(), 1u);
  // The whole body is compared, so an additional field would fail the test as well as a number
  // left in Persian digits.
  EXPECT_EQ(sent[0].at("body"), (Json{{"mobile", "09351234567"}}));
  // The mobile part slid away before the code part came: no state shows both.
  EXPECT_TRUE(std::any_of(states.begin(), states.end(),
                          [](const LoginState& s) { return !s.mobilePart && !s.codePart && !s.loading; }));
  EXPECT_TRUE(std::none_of(states.begin(), states.end(), [](const LoginState& s) { return s.mobilePart && s.codePart; }));
}

TEST_F(LoginBlocTest, ARefusedCodeRequestKeepsTheMobilePart) {
  fault({{"path", "auth/request-code"}, {"status", 400}});
  bloc->add(LoginInitial{false});
  ASSERT_TRUE(until([](const LoginState& s) { return s.mobilePart; }));
  bloc->add(LoginCodeRequested{QStringLiteral("09351234567")});
  // A refused request ends in the part it began in, so the test waits for the handler and then
  // checks that nothing moved.
  ASSERT_TRUE(idle());
  EXPECT_TRUE(state().mobilePart);
  EXPECT_FALSE(state().codePart);
  EXPECT_FALSE(state().loading);
  EXPECT_FALSE(errors.empty()) << "the server layer shows the error";
}

TEST_F(LoginBlocTest, WhileARequestRunsFurtherSubmitsAreIgnored) {
  // The delay keeps the first request open while the next two events arrive; without the guard on
  // `loading` the double would count up to three requests. One use only, so later requests are
  // answered normally.
  fault({{"path", "auth/request-code"}, {"delay", 600}, {"times", 1}});
  bloc->add(LoginInitial{false});
  ASSERT_TRUE(until([](const LoginState& s) { return s.mobilePart; }));
  bloc->add(LoginCodeRequested{QStringLiteral("09351234567")});
  bloc->add(LoginCodeRequested{QStringLiteral("09351234567")});
  bloc->add(LoginResendCode{});
  ASSERT_TRUE(until([](const LoginState& s) { return s.codePart; }));
  EXPECT_EQ(requests(QStringLiteral("auth/request-code")).size(), 1u);

  // The same guard for the check of the code: the first event is still waiting for its delayed
  // answer when the second one comes.
  fault({{"path", "auth/verify-code"}, {"delay", 600}, {"times", 1}});
  bloc->add(LoginCodeVerified{world.smsCode()});
  bloc->add(LoginCodeVerified{world.smsCode()});
  ASSERT_TRUE(until([](const LoginState& s) { return s.userPart && !s.loading; }));
  EXPECT_EQ(requests(QStringLiteral("auth/verify-code")).size(), 1u);
}

TEST_F(LoginBlocTest, AVerifiedNumberOffersItsAccountAndAPersonalLoginLeadsToTheFirstDownload) {
  // Sets a channel model beforehand, so that finding none after the login proves that the login
  // cleared it.
  app->setChannelModel(api::ChannelModel{});
  ASSERT_NO_FATAL_FAILURE(toAccountList(QStringLiteral("09120000001")));
  EXPECT_FALSE(state().codePart);
  EXPECT_EQ(state().code, world.smsCode());
  ASSERT_TRUE(state().accounts);
  ASSERT_EQ(state().accounts->size(), 1u);
  EXPECT_EQ(state().accounts->front().id, kManager);
  // No list and an empty list are both accepted as "no memberships".
  EXPECT_TRUE(!state().agents || state().agents->empty());

  // The last field is the member's id. Left unset, it makes this a personal login, and the body
  // below then has no agent_id key at all.
  bloc->add(LoginUserLoggedIn{QStringLiteral("09120000001"), state().code, QString::fromStdString(kManager), std::nullopt});
  // The status stays normal up to the account list, so any other value means that the login has
  // finished and chosen its destination.
  ASSERT_TRUE(until([](const LoginState& s) { return s.status != LoginStatus::normal; }));
  EXPECT_EQ(state().status, LoginStatus::navigateToCloud) << "the owner has not been downloaded yet";
  EXPECT_TRUE(state().loading) << "the page is replaced at once";
  EXPECT_FALSE(app->channelModel());

  const auto login = requests(QStringLiteral("auth/login"));
  ASSERT_EQ(login.size(), 1u);
  const Json& body = login[0].at("body");
  EXPECT_EQ(keysOf(body), (std::vector<std::string>{"user_id", "mobile", "device", "code"}));
  EXPECT_EQ(body.at("user_id"), kManager);
  EXPECT_EQ(body.at("mobile"), "09120000001");
  EXPECT_EQ(body.at("device"), app::deviceDescription());
  ASSERT_TRUE(app->folvanDatabase().currentUser());
  // The login has also stored the account as the current user of the local database.
  EXPECT_EQ(app->folvanDatabase().currentUser()->serverId, kManager);
}

TEST_F(LoginBlocTest, AnAgencyRowLogsInAsTheMemberUnderTheOwner) {
  ASSERT_NO_FATAL_FAILURE(toAccountList(QStringLiteral("09120000004")));
  ASSERT_TRUE(state().agents);
  ASSERT_EQ(state().agents->size(), 1u);
  // This refers into the holder's current state, which a later state may replace. It is last used
  // while the login event is being built; the checks after that compare with constants.
  const api::Agent& membership = state().agents->front();
  // Both sides of a membership are optional, so they are checked before the lines below look
  // inside.
  ASSERT_TRUE(membership.user && membership.agent);
  EXPECT_EQ(membership.user->id, kManager);
  EXPECT_EQ(membership.agent->id, kAgentAll);

  // The mobile and the last id belong to the member, the id between them to the owner. Swapping
  // them would sign in the wrong person.
  bloc->add(LoginUserLoggedIn{QString::fromStdString(membership.agent->mobile), state().code,
                              QString::fromStdString(membership.user->id), QString::fromStdString(membership.agent->id)});
  ASSERT_TRUE(until([](const LoginState& s) { return s.status != LoginStatus::normal; }));
  EXPECT_EQ(state().status, LoginStatus::navigateToCloud);
  const auto login = requests(QStringLiteral("auth/login"));
  ASSERT_EQ(login.size(), 1u);
  const Json& body = login[0].at("body");
  EXPECT_EQ(keysOf(body), (std::vector<std::string>{"user_id", "mobile", "device", "agent_id", "code"}));
  EXPECT_EQ(body.at("user_id"), kManager);
  EXPECT_EQ(body.at("agent_id"), kAgentAll);
  // The request names the owner in user_id, yet the current user stored here is the member.
  EXPECT_EQ(app->folvanDatabase().currentUser()->serverId, kAgentAll);
}

TEST_F(LoginBlocTest, AnOwnerWhoseDataWasDownloadedGoesToTheMainScreen) {
  ASSERT_NO_FATAL_FAILURE(toAccountList(QStringLiteral("09120000001")));
  bloc->add(LoginUserLoggedIn{QStringLiteral("09120000001"), state().code, QString::fromStdString(kManager), std::nullopt});
  ASSERT_TRUE(until([](const LoginState& s) { return s.status == LoginStatus::navigateToCloud; }));
  // Takes the place of the real first download: with the owner marked as finished, the same login
  // leads to the main screen and no longer to the download.
  localdb::InitialDbApi(app->folvanDatabase()).finish(1);

  // Signing in to the same account again, now with the tokens this computer holds.
  stop();
  // The old holder still has the status of its first login, so a wait for "not normal" would
  // succeed at once. A fresh one starts over, while the database keeps the tokens.
  start();
  // Drops the first login from the record, so that the single login counted below is the second
  // one.
  clearRequests();
  ASSERT_NO_FATAL_FAILURE(toAccountList(QStringLiteral("09120000001")));
  // No code this time: the login has to rest on the stored token.
  bloc->add(LoginUserLoggedIn{QStringLiteral("09120000001"), std::nullopt, QString::fromStdString(kManager), std::nullopt});
  ASSERT_TRUE(until([](const LoginState& s) { return s.status != LoginStatus::normal; }));
  EXPECT_EQ(state().status, LoginStatus::navigateToHome);
  const auto login = requests(QStringLiteral("auth/login"));
  ASSERT_EQ(login.size(), 1u);
  // An unset code leaves the key out of the body; it is not sent as null.
  EXPECT_FALSE(login[0].at("body").contains("code"));
  // With a default value a missing header reads as an empty string, and the expectation fails with
  // its message where at() would throw.
  const auto authorization = login[0].at("headers").value("authorization", std::string());
  EXPECT_FALSE(authorization.empty()) << "the stored access token is sent";
}

TEST_F(LoginBlocTest, AMemberOfAnAgencyDownloadedByItsManagerStillGoesToItsOwnDownload) {
  ASSERT_NO_FATAL_FAILURE(toAccountList(QStringLiteral("09120000001")));
  bloc->add(LoginUserLoggedIn{QStringLiteral("09120000001"), state().code, QString::fromStdString(kManager), std::nullopt});
  ASSERT_TRUE(until([](const LoginState& s) { return s.status == LoginStatus::navigateToCloud; }));
  localdb::InitialDbApi(app->folvanDatabase()).finish(1);  // the manager's part is in the store

  stop();
  start();
  ASSERT_NO_FATAL_FAILURE(toAccountList(QStringLiteral("09120000004")));
  ASSERT_TRUE(state().agents && !state().agents->empty());
  const api::Agent& membership = state().agents->front();
  // The owner in this request is the very one marked as downloaded above. The destination still
  // has to be the download, because the mark of the manager does not count for the member.
  bloc->add(LoginUserLoggedIn{QString::fromStdString(membership.agent->mobile), state().code,
                              QString::fromStdString(membership.user->id), QString::fromStdString(membership.agent->id)});
  ASSERT_TRUE(until([](const LoginState& s) { return s.status != LoginStatus::normal; }));
  EXPECT_EQ(state().status, LoginStatus::navigateToCloud);
}

TEST_F(LoginBlocTest, AVerificationWithoutAccountOffersJustTheAgencyRows) {
  const Json owner{{"_id", kManager}, {"mobile", "09120000001"}, {"name_family", "مدیر"}, {"business_name", "املاک"}};
  const Json member{{"_id", "5e0000000000000000000099"}, {"mobile", "09351234567"}};
  // The prepared answer replaces the double's own check, so the code typed below need not be the
  // one the world would accept.
  answerOnce("POST", "auth/verify-code",
             {{"account", nullptr},
              {"agent", Json::array({{{"type", 1}, {"agent_ref", member}, {"user_ref", owner}},
                                     {{"type", 2}, {"agent_ref", member}, {"user_ref", owner}}})}});
  ASSERT_NO_FATAL_FAILURE(toCodePart(QStringLiteral("09351234567")));
  bloc->add(LoginCodeVerified{QStringLiteral("123456")});
  ASSERT_TRUE(until([](const LoginState& s) { return s.userPart && !s.loading; }));
  // A null account leaves the list unset, whereas the two memberships arrive as a list of their
  // own.
  EXPECT_FALSE(state().accounts);
  ASSERT_TRUE(state().agents);
  EXPECT_EQ(state().agents->size(), 2u);
}

TEST_F(LoginBlocTest, AWrongCodeOrAFailedLoginKeepsThePartAndClearsLoading) {
  ASSERT_NO_FATAL_FAILURE(toCodePart(QStringLiteral("09120000001")));
  const std::uint32_t refocus = state().refocus;
  // Six digits, so it passes the local check and is refused by the server.
  bloc->add(LoginCodeVerified{QStringLiteral("000000")});
  ASSERT_TRUE(idle());
  EXPECT_TRUE(state().codePart);
  EXPECT_FALSE(state().loading);
  // Empty, not unset: the code part stays and waits for new input. Going back to the number is
  // what unsets the code.
  EXPECT_EQ(state().code, "") << "the refused code is emptied";
  EXPECT_EQ(state().refocus, refocus + 1);
  ASSERT_EQ(requests(QStringLiteral("auth/verify-code")).size(), 1u);

  // A code with anything but digits is refused here, before any request.
  for (const QString& code : {QStringLiteral("12a456"), QStringLiteral("12-456"), QStringLiteral("12 456"), QString()}) {
    bloc->add(LoginCodeVerified{code});
    ASSERT_TRUE(idle());
    EXPECT_EQ(state().code, "") << code.toStdString();
    EXPECT_TRUE(state().codePart && !state().loading) << code.toStdString();
  }
  // One refusal by the server and four made locally, each counted once: 1 + 4 = 5.
  EXPECT_EQ(state().refocus, refocus + 5);
  // Still the one request from the first wrong code; the four malformed ones never left the
  // holder.
  EXPECT_EQ(requests(QStringLiteral("auth/verify-code")).size(), 1u);

  bloc->add(LoginCodeVerified{world.smsCode()});
  ASSERT_TRUE(until([](const LoginState& s) { return s.userPart && !s.loading; }));
  // Fails a single login, so the test sees how the account list recovers from it.
  fault({{"path", "auth/login"}, {"status", 500}, {"times", 1}});
  bloc->add(LoginUserLoggedIn{QStringLiteral("09120000001"), state().code, QString::fromStdString(kManager), std::nullopt});
  EXPECT_TRUE(state().loading);
  ASSERT_TRUE(idle());
  EXPECT_EQ(state().status, LoginStatus::normal);
  EXPECT_FALSE(state().loading);
  EXPECT_TRUE(state().userPart);
  // The offered accounts survive the failure, so a row can be pressed again without a new code.
  ASSERT_TRUE(state().accounts);
  EXPECT_EQ(state().accounts->size(), 1u);
  // A failed login must not leave a current user behind in the database.
  EXPECT_FALSE(app->folvanDatabase().currentUser());
}

TEST_F(LoginBlocTest, GoingBackToTheNumberKeepsItOrStartsAgainFromZeroNine) {
  ASSERT_NO_FATAL_FAILURE(toCodePart(QStringLiteral("09120000001")));
  bloc->add(LoginCodeVerified{QStringLiteral("000000")});
  ASSERT_TRUE(idle());
  bloc->add(LoginMobileChanged{*state().mobile});
  // Right after the event neither part is shown: the code part leaves first and the mobile part
  // follows after a wait.
  EXPECT_FALSE(state().codePart || state().mobilePart);
  ASSERT_TRUE(until([](const LoginState& s) { return s.mobilePart; }));
  EXPECT_EQ(state().mobile, "09120000001");
  // The empty code left by the refusal is now unset, so nothing of it is carried into the next
  // attempt.
  EXPECT_FALSE(state().code);

  bloc->add(LoginCodeRequested{*state().mobile});
  ASSERT_TRUE(until([](const LoginState& s) { return s.codePart && !s.loading; }));
  bloc->add(LoginCodeVerified{world.smsCode()});
  ASSERT_TRUE(until([](const LoginState& s) { return s.userPart && !s.loading; }));
  // From the account list the event carries the bare prefix instead of the old number, and the
  // state takes whatever the event brings.
  bloc->add(LoginMobileChanged{QStringLiteral("09")});
  ASSERT_TRUE(until([](const LoginState& s) { return s.mobilePart; }));
  EXPECT_FALSE(state().userPart);
  EXPECT_EQ(state().mobile, "09");
  // Both lists go with the number they belong to; otherwise the next number could be shown the
  // accounts of the last one.
  EXPECT_FALSE(state().accounts);
  EXPECT_FALSE(state().agents);
}

TEST_F(LoginBlocTest, APastedNumberIsKept) {
  bloc->add(LoginInitial{false});
  ASSERT_TRUE(until([](const LoginState& s) { return s.mobilePart; }));
  bloc->add(LoginMobilePasteEvent{QStringLiteral("09121112233")});
  // Read without waiting: pasting just stores the number. It neither submits it nor turns on
  // `loading`.
  EXPECT_EQ(state().mobile, "09121112233");
  EXPECT_FALSE(state().loading);
}

TEST_F(LoginBlocTest, AResendEmptiesTheCodeAtOnceAlsoWhenRefused) {
  ASSERT_NO_FATAL_FAILURE(toCodePart(QStringLiteral("09120000001")));
  bloc->add(LoginCodeVerified{QStringLiteral("000000")});
  ASSERT_TRUE(idle());
  // Reaching the code part has already sent one request; without this the count at the end would
  // be three.
  clearRequests();
  fault({{"path", "auth/request-code"}, {"status", 400}, {"times", 1}});
  bloc->add(LoginResendCode{});
  EXPECT_EQ(state().code, "");
  EXPECT_TRUE(state().loading);
  ASSERT_TRUE(idle());
  EXPECT_FALSE(state().loading);
  EXPECT_TRUE(state().codePart);

  // A second resend straight after the refused one is accepted: the holder is blocked only while a
  // request runs. The count-down between resends belongs to the link in the view.
  bloc->add(LoginResendCode{});
  ASSERT_TRUE(idle());
  const auto sent = requests(QStringLiteral("auth/request-code"));
  // The refused request counts too, since the double records it before failing it.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].at("body"), (Json{{"mobile", "09120000001"}}));
}

TEST_F(LoginBlocTest, AddingAnAccountListsTheAccountsOfEveryNumberSignedInHere) {
  // Two sign-ins leave two accounts stored on this computer, and the manager is the latest.
  ASSERT_NO_FATAL_FAILURE(signIn(QStringLiteral("agent-all-rights")));
  ASSERT_NO_FATAL_FAILURE(signIn(QStringLiteral("manager")));
  clearRequests();
  bloc->add(LoginInitial{true});
  // The list is shown while its request may still be running, so `loading` is waited for
  // separately below. The mobile and code parts are skipped.
  ASSERT_TRUE(until([](const LoginState& s) { return s.userPart; }));
  EXPECT_TRUE(state().changeAccount);
  EXPECT_FALSE(state().mobilePart || state().codePart);
  ASSERT_TRUE(until([](const LoginState& s) { return !s.loading; }));

  const auto asked = requests(QStringLiteral("account/mine"));
  ASSERT_EQ(asked.size(), 1u);
  const Json& mobiles = asked[0].at("body").at("mobile");
  // A multiset ignores the order of the numbers but not repeats, so a number sent twice would fail
  // the comparison.
  const std::multiset<std::string> named(mobiles.begin(), mobiles.end());
  EXPECT_EQ(named, (std::multiset<std::string>{"09120000001", "09120000004"}));
  ASSERT_TRUE(state().accounts && state().agents);
  // One personal account for each of the two numbers, and the one membership of the agent.
  EXPECT_EQ(state().accounts->size(), 2u);
  EXPECT_EQ(state().agents->size(), 1u);

  bloc->add(LoginBackEvent{});
  // Back needs no request, so the status is there as soon as add() returns.
  EXPECT_EQ(state().status, LoginStatus::navigateToHome);
}

TEST_F(LoginBlocTest, AddingAnAccountWithoutAnAnswerLeavesTheListEmpty) {
  ASSERT_NO_FATAL_FAILURE(signIn(QStringLiteral("manager")));
  fault({{"path", "account/mine"}, {"status", 500}});
  bloc->add(LoginInitial{true});
  ASSERT_TRUE(until([](const LoginState& s) { return s.userPart; }));
  // The account part is on show before the answer arrives, so the failed request has to end before
  // the lists are judged.
  ASSERT_TRUE(idle());
  EXPECT_FALSE(state().accounts);
  EXPECT_FALSE(state().agents);
  // Even with nothing to choose from, the page still leads on to entering a number.
  bloc->add(LoginMobileChanged{QStringLiteral("09")});
  ASSERT_TRUE(until([](const LoginState& s) { return s.mobilePart; }));
  EXPECT_FALSE(state().loading);
}
