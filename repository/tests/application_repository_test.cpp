// The root repository against the server double: init and its failure, the online state, the
// getters, and what the facade and the live channel call back: sign-out, reset, renewed tokens,
// the server's time.

#include <QJsonArray>
#include <QTest>

#include "api/folvan_api.h"
#include "broadcast/folvan_broadcast.h"
#include "broadcast/socket_connection.h"
#include "platform/socket_io_client.h"
#include "local_database/api/account_db_api.h"
#include "local_database/config.h"
#include "local_database/dao/file_dao.h"
#include "local_database/entities/file.h"
#include "local_database/folvan_database.h"
#include "repository/account_repository.h"
#include "repository/application_repository.h"
#include "repository/contact_repository.h"
#include "repository/initial_repository.h"
#include "repository/sms_provider_repository.h"
#include "repository_test_bed.h"

using repository::AccountRepository;
using repository::Generic;
using namespace repotest;

namespace {

class RootRepository : public RepositoryWorld {
 protected:
  QJsonArray sockets() const { return world.get(QStringLiteral("sockets")).toArray(); }
  bool anySocketJoined() const {
    for (const QJsonValue& socket : sockets()) {
      if (socket[QStringLiteral("joined")].toBool()) return true;
    }
    return false;
  }
  // An echo through the live channel came back: what the server sent before it (a
  // "leave_result") has been handled.
  bool echoed() const {
    bool back = false;
    broadcast::SocketConnection* live = app->folvanBroadcast().connection();
    if (!live || !live->socket().emitEvent("__echo", 1, [&](const Json&) { back = true; })) return false;
    return waitFor([&] { return back; });
  }
  std::optional<localdb::User> storedCurrentUser() const {
    return localdb::AccountDbApi(app->folvanDatabase()).getCurrentUser(false);
  }
  std::string bearerOf(const Json& entry) const {
    const std::string header = entry.at("headers").value("authorization", "");
    return header.size() > 7 ? header.substr(7) : std::string();
  }
};

class SignedInRoot : public RootRepository {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(RootRepository::SetUp());
    ASSERT_NO_FATAL_FAILURE(initApp());
    ASSERT_NO_FATAL_FAILURE(signIn());
  }
};

}  // namespace

TEST_F(RootRepository, InitThatCannotOpenTheStoreReportsItAndStartsNoSocketUntilARetry) {
  EXPECT_FALSE(app->isOnline()) << "before init";
  {
    // The same store held open elsewhere: this init cannot open it.
    localdb::FolvanDatabase holder(dir.path());
    holder.init();
    const Generic failed = await(app->init(device));
    EXPECT_FALSE(failed.succeeded());
    ASSERT_TRUE(failed.error);
    EXPECT_FALSE(failed.error->empty());
    QTest::qWait(300);
    EXPECT_FALSE(app->isOnline());
    EXPECT_TRUE(sockets().isEmpty()) << "no live client was started";
    EXPECT_TRUE(online.empty());
  }
  // Nothing of the failed attempt stands in the way of the next one.
  const Generic retried = await(app->init(device));
  EXPECT_TRUE(retried.succeeded()) << retried.error.value_or("");
  ASSERT_TRUE(waitFor([&] { return app->isOnline(); }));
  EXPECT_EQ(sockets().size(), 1);
}

TEST_F(SignedInRoot, OnlineAfterASignedInInitIsPostedOnTheBus) {
  EXPECT_TRUE(app->isOnline());
  ASSERT_TRUE(waitFor([&] { return !online.empty(); }));
  EXPECT_EQ(online, std::vector<bool>{true});

  // A new start over the same data directory joins with the stored user at once.
  makeApp();
  online.clear();
  EXPECT_FALSE(app->isOnline());
  ASSERT_NO_FATAL_FAILURE(initApp());
  ASSERT_TRUE(waitFor([&] { return app->folvanBroadcast().joined() && !online.empty(); }));
  EXPECT_TRUE(app->isOnline());
  EXPECT_EQ(online, std::vector<bool>{true});
}

TEST_F(SignedInRoot, EachGetterCallGivesANewRepositoryOverTheOneDatabase) {
  AccountRepository first = app->accountRepository();
  AccountRepository second = app->accountRepository();
  EXPECT_NE(&first, &second);
  // A change made through one is what the other reads: there is one store behind both.
  auto user = first.getCurrentUser();
  ASSERT_TRUE(user);
  user->fullName = "نام تازه";
  localdb::AccountDbApi(app->folvanDatabase()).saveUser(*user);
  EXPECT_EQ(second.getCurrentUser()->fullName, user->fullName);

  // A task outlives the temporary repository that started it.
  auto devices = app->accountRepository().getDevices();
  const auto answered = await(std::move(devices));
  ASSERT_TRUE(answered);
  EXPECT_FALSE(answered->empty());
}

TEST_F(SignedInRoot, SignOutClearsTheUserRejoinsAsGuestThenAsksForAReset) {
  struct Seen {
    bool socketUser = true;
    bool currentUser = true;
    bool joined = true;
  } seen;
  onCall = [&](const std::string& name) {
    if (name != "needReset") return;
    seen.socketUser = app->folvanBroadcast().connection()->user().has_value();
    seen.currentUser = app->folvanDatabase().currentUser().has_value();
    seen.joined = app->folvanBroadcast().joined();
  };
  app->folvanApi().onLogout();
  EXPECT_EQ(calls, std::vector<std::string>{"needReset"});
  EXPECT_FALSE(seen.socketUser);
  EXPECT_FALSE(seen.currentUser);
  EXPECT_FALSE(seen.joined) << "the rejoin left the room before the reset was asked for";
  EXPECT_FALSE(storedCurrentUser());
  // As a guest the socket leaves its room and stays connected, as before any sign-in.
  ASSERT_TRUE(echoed());
  EXPECT_TRUE(app->isOnline());
  EXPECT_FALSE(anySocketJoined());
}

TEST_F(RootRepository, SignOutWithNobodySignedInOnlyRejoinsAndAsksForAReset) {
  ASSERT_NO_FATAL_FAILURE(initApp());
  ASSERT_TRUE(waitFor([&] { return app->isOnline(); }));
  clearRequests();
  app->folvanApi().onLogout();
  EXPECT_EQ(calls, std::vector<std::string>{"needReset"});
  ASSERT_TRUE(echoed());
  EXPECT_TRUE(app->isOnline()) << "the guest rejoin keeps the connection";
  EXPECT_TRUE(requests().empty());
}

TEST_F(SignedInRoot, ResetWipesTheStoreAndRejoinsBeforeTellingThePages) {
  localdb::Config& before = app->folvanDatabase().config();
  before.setAssetsVersion(3);
  before.setFormVersion(1);
  before.setWallpaperVersion(2);
  before.setNightMode(true);
  bool joinedAtReset = true;
  onCall = [&](const std::string& name) {
    if (name == "reset") joinedAtReset = app->folvanBroadcast().joined();
  };
  app->folvanApi().onReset();
  EXPECT_EQ(calls, std::vector<std::string>{"reset"});
  EXPECT_FALSE(joinedAtReset) << "the rejoin ran before onReset";
  EXPECT_FALSE(app->folvanDatabase().currentUser());
  EXPECT_FALSE(storedCurrentUser());
  EXPECT_TRUE(localdb::AccountDbApi(app->folvanDatabase()).getMyMobileNumbers().empty()) << "no account is left";
  // The preferences were read again with the store.
  const localdb::Config& config = app->folvanDatabase().config();
  EXPECT_EQ(config.getAssetsVersion(), -1);
  EXPECT_EQ(config.getFormVersion(), -1);
  EXPECT_EQ(config.getWallpapersVersion(), -1);
  EXPECT_FALSE(config.nightMode());
}

// A draft was never sent: its owner, picked from the phone book, stays with it across a new
// download and a reset the server orders, and the account signed in again finds it.
TEST_F(SignedInRoot, ADraftKeepsItsOwnerAcrossANewDownloadAndAServersReset) {
  ASSERT_TRUE(await(app->initialRepository().runFirstDownload()).succeeded());
  const std::vector<localdb::Contact> phoneBook = app->contactRepository().getMyContacts();
  ASSERT_FALSE(phoneBook.empty());
  const std::string owner = phoneBook.front().fullName.value_or("");
  localdb::File draft;
  draft.tradeType = 1;
  draft.propertyType = 50;
  draft.price2 = 900;
  draft.customer.setTarget(phoneBook.front());
  const std::int64_t id = app->folvanDatabase().getDao<localdb::FileDao>().saveDraft(draft).id;
  const auto stored = [&] { return app->folvanDatabase().getDao<localdb::FileDao>().getBox<localdb::File>().get(id); };
  const auto ownerOfDraft = [&]() -> std::string {
    const auto file = stored();
    if (!file) return "(no draft)";
    const auto customer = file->customer.target();
    return customer ? customer->fullName.value_or("") : "(no owner)";
  };
  ASSERT_EQ(ownerOfDraft(), owner);

  ASSERT_TRUE(await(app->initialRepository().runFirstDownload()).succeeded());
  EXPECT_EQ(ownerOfDraft(), owner) << "after a new download";
  EXPECT_EQ(app->contactRepository().getMyContacts().size(), phoneBook.size()) << "the owner is the phone book's, once";

  calls.clear();
  answerOnce("GET", "initial/sync", Json{{"reset", true}});
  await(app->initialRepository().sync());
  ASSERT_EQ(calls, std::vector<std::string>{"reset"});
  EXPECT_FALSE(app->folvanDatabase().currentUser());
  EXPECT_TRUE(localdb::AccountDbApi(app->folvanDatabase()).getMyMobileNumbers().empty()) << "nobody is signed in";
  EXPECT_EQ(ownerOfDraft(), owner) << "after the server's reset";

  ASSERT_NO_FATAL_FAILURE(signIn());
  const auto file = stored();
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->draft);
  EXPECT_EQ(file->user.targetId(), app->folvanDatabase().currentUser()->id) << "the account signed in again holds it";
  EXPECT_EQ(file->price2, 900);
  ASSERT_TRUE(await(app->initialRepository().runFirstDownload()).succeeded());
  EXPECT_EQ(ownerOfDraft(), owner) << "after the download that follows";
}

TEST_F(SignedInRoot, ARefusedJoinAndConcurrent401sShareOneRenewal) {
  const localdb::User before = *app->folvanDatabase().currentUser();
  clearRequests();
  world.post(QStringLiteral("expire-tokens"));

  const AccountRepository accounts = app->accountRepository();
  auto first = accounts.getDevices();
  auto second = accounts.getDevices();
  // The rejoin's join is refused with the expired token, as the two requests meet 401.
  app->folvanBroadcast().join();
  const auto firstDevices = await(std::move(first));
  const auto secondDevices = await(std::move(second));
  EXPECT_TRUE(firstDevices);
  EXPECT_TRUE(secondDevices);
  ASSERT_TRUE(waitFor([&] { return app->folvanBroadcast().joined(); })) << "the channel joined again";

  EXPECT_EQ(requests(QStringLiteral("auth/refresh")).size(), 1u);
  const auto asked = requests(QStringLiteral("account/device"));
  ASSERT_EQ(asked.size(), 4u) << "each request repeated once";
  const localdb::User after = *storedCurrentUser();
  ASSERT_TRUE(after.accessToken && after.refreshToken);
  EXPECT_NE(after.accessToken, before.accessToken);
  EXPECT_NE(after.refreshToken, before.refreshToken);
  int withOld = 0, withNew = 0;
  for (const Json& entry : asked) {
    withOld += bearerOf(entry) == *before.accessToken;
    withNew += bearerOf(entry) == *after.accessToken;
  }
  EXPECT_EQ(withOld, 2);
  EXPECT_EQ(withNew, 2);
  EXPECT_TRUE(anySocketJoined());
  EXPECT_TRUE(calls.empty()) << "nobody was signed out";
  EXPECT_TRUE(errors.empty());
}

TEST_F(SignedInRoot, ARefusedRenewalSignsOut) {
  world.post(QStringLiteral("expire-tokens"));
  world.post(QStringLiteral("revoke-refresh"));
  const auto devices = await(app->accountRepository().getDevices());
  EXPECT_FALSE(devices);
  EXPECT_EQ(calls, std::vector<std::string>{"needReset"});
  EXPECT_FALSE(storedCurrentUser());
}

TEST_F(RootRepository, RenewedTokensWithNobodySignedInChangeNothing) {
  ASSERT_NO_FATAL_FAILURE(initApp());
  app->folvanApi().onTokens("access", "refresh");
  EXPECT_FALSE(storedCurrentUser());
  EXPECT_TRUE(localdb::AccountDbApi(app->folvanDatabase()).getMyMobileNumbers().empty());
}

TEST_F(SignedInRoot, AnAnswersTimestampIsKeptInMemoryOnly) {
  const auto manager = [&] { return localdb::AccountDbApi(app->folvanDatabase()).getCurrentManager(); };
  const std::int64_t before = manager()->updatedDate;
  answerOnce("GET", "account/device", Json::array(), 1893456000000);
  EXPECT_TRUE(await(app->accountRepository().getDevices()));
  EXPECT_EQ(app->lastServerTime(), 1893456000000);
  EXPECT_EQ(manager()->updatedDate, before);
}

TEST_F(SignedInRoot, TheCachedChannelIsSetAndClearedFromOutside) {
  EXPECT_FALSE(app->channelModel());
  api::ChannelModel channel;
  channel.serverId = "5e00000000000000000a0001";
  channel.title = "کانال";
  app->setChannelModel(channel);
  ASSERT_TRUE(app->channelModel());
  EXPECT_EQ(app->channelModel()->title, "کانال");
  app->setChannelModel(std::nullopt);
  EXPECT_FALSE(app->channelModel());
}

TEST_F(SignedInRoot, ASynchronisationAnsweredAfterTheRootIsGoneStopsThere) {
  // Sign-out, reset and shutdown destroy the store while a synchronisation may still wait for
  // its answer: the answer must not reach the store that is gone (the sanitizer build sees it).
  fault({{"path", "initial/sync"}, {"method", "GET"}, {"delay", 400}, {"times", 1}});
  static_cast<void>(app->initialRepository().sync());
  QTest::qWait(50);
  app.reset();
  QTest::qWait(800);
  ASSERT_FALSE(requests(QStringLiteral("initial/sync")).empty());
  // A new root over the same directory opens the store as the synchronisation left it.
  makeApp();
  ASSERT_NO_FATAL_FAILURE(initApp());
  EXPECT_TRUE(localdb::AccountDbApi(app->folvanDatabase()).getCurrentManager());
}

TEST_F(SignedInRoot, AnswersHeldUntilAfterTheRootIsGoneReachNothingOfIt) {
  // Two requests held by the server double while the root goes: they end at once with nothing,
  // the error callback (this fixture's) hears nothing of them, and nothing is sent afterwards.
  fault({{"path", "*"}, {"hold", true}});
  auto list = app->smsProviderRepository().getSmsProviderList();
  auto config = app->smsProviderRepository().getSmsProviderConfig();
  ASSERT_TRUE(waitFor([&] { return world.heldRequests() == 2; }));
  const std::size_t sent = requests().size();
  errors.clear();
  app.reset();
  EXPECT_TRUE(await(std::move(list)).empty());
  EXPECT_FALSE(await(std::move(config)).has_value());
  world.post(QStringLiteral("faults/release"));
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(requests().size(), sent);
}

TEST_F(SignedInRoot, WhatWaitsOnAnAnswerWhenTheRootGoesResumesWhileTheRootStillStands) {
  // The root's teardown ends the transfers under way, and what waited on them resumes right
  // then: the facade and the store it reads must still be whole, not half gone.
  fault({{"path", "*"}, {"hold", true}});
  repository::ApplicationRepository* root = app.get();
  bool resumed = false;
  bool whole = false;
  auto waiting = [](repository::ApplicationRepository* root, bool* resumed, bool* whole) -> QCoro::Task<> {
    static_cast<void>(co_await root->smsProviderRepository().getSmsProviderList());
    *resumed = true;
    *whole = root->folvanApi().connection()->isClosed() &&
             localdb::AccountDbApi(root->folvanDatabase()).getCurrentManager().has_value();
  }(root, &resumed, &whole);
  ASSERT_TRUE(waitFor([&] { return world.heldRequests() == 1; }));
  app.reset();
  EXPECT_TRUE(resumed) << "it did not end with the root";
  EXPECT_TRUE(whole);
  world.post(QStringLiteral("faults/release"));
}
