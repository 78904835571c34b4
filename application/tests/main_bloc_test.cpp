// The main screen's state holder over a signed-in world of the server double: the opening with
// its pauses, the lock, live updates from the bus, the pages a new manager is sent to, a pending
// home-screen command, and the shelf changes that go to the server.

#include <QElapsedTimer>
#include <QTest>

#include "app/main/main_bloc.h"
#include "app/shelves/shelves_open_model.h"
#include "broadcast/event_bus.h"
#include "local_database/api/shelves_db_api.h"
#include "local_database/dao/user_dao.h"
#include "local_database/folvan_database.h"
#include "main_shelves_test_bed.h"
#include "repository/account_repository.h"
#include "repository/settings_repository.h"
#include "repository/shelves_repository.h"
#include "repository/wallpapers_repository.h"

#include <gtest/gtest.h>

using app::MainBloc;
using app::MainStatus;
using repotest::Json;
using repository::ShelvesModel;

namespace {

// Toasts are compared as one string: the kind, a bar, then the text. The failure tests expect this
// one after the server double answers a request with status 500.
const QString kError = QStringLiteral("ToastStatus.error|خطایی رخ داده است (کد 102)");

// One state as the subscriber received it. The time counts from the clock started in start(), so
// the tests compare differences between two emissions and not absolute values.
struct Emission {
  qint64 ms;
  MainStatus status;
  app::MainState state;
};

// A shelf list as the names of its entries: a shelf by its server id, a tile by "tile:<id>".
std::vector<std::string> entries(const app::MainState& state) {
  std::vector<std::string> names;
  // A list that is not loaded yet gives the same empty result as a loaded list without entries. A
  // test that must tell the two apart looks at shelvesList itself.
  if (!state.shelvesList) return names;
  for (const ShelvesModel& entry : *state.shelvesList) {
    // Tiles and shelves share one model type, and an entry without the flag counts as a shelf.
    // Testing the flag first also keeps announcement from being dereferenced on a shelf.
    if (entry.isAnnouncement.value_or(false))
      names.push_back("tile:" + entry.announcement->serverId.value_or(""));
    else
      names.push_back(entry.shelf.serverId.value_or("?"));
  }
  return names;
}

Json announcement(const std::string& id, bool withUrl) {
  Json a{{"_id", id}, {"image", "https://example.org/a.png"}, {"type", 2}};
  // The address is optional because the holder drops tiles that have none; the tile order test
  // relies on that with its entry C.
  if (withUrl) a["url"] = "https://example.org/" + id;
  return a;
}

// Drives one MainBloc over the signed-in world and records each state it emits. A test prepares
// the server and the store first, then opens the holder with start() or startAndSettle(), then
// checks emissions, pushed pages, toasts or requests. Data changed after the opening shows up only
// through a further event.
class MainBlocTest : public mainshelves::SignedInScreen {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SignedInScreen::SetUp());
    // No tiles unless a test asks for them.
    answerOnce("GET", "announcement/latest", Json::array());
  }
  void TearDown() override {
    // A closed holder lives on until its running handlers end; the repository must outlive it.
    QPointer<MainBloc> gone = bloc.get();
    // The pointer above is taken before this reset, since the handle is empty afterwards. If a
    // test has already released the holder, the pointer starts out null and the wait below ends at
    // once.
    bloc.reset();
    window.reset();  // a page still open is closed with its router
    // The wait has to follow the closing of the window: a handler can be waiting for a page it
    // pushed, and the holder is not destroyed until that handler returns.
    EXPECT_TRUE(repotest::waitFor([&] { return gone.isNull(); }));
    SignedInScreen::TearDown();
  }

  // With openDoor false the opening skips the animation pause between the door and the screen in
  // use. The recorded emissions are not cleared here, so a test that opens twice and counts from
  // zero must clear them itself.
  void start(bool openDoor = false) {
    app::MainState initial;
    initial.openDoor = openDoor;
    bloc = app::makeBloc<MainBloc>(initial, *app);
    clock.start();
    // Subscribing before the open event is added makes the first emission land in the list;
    // emissions[0] is expected to be the loaded opening state.
    bloc->subscribe(window.get(), [this](const app::MainState& state) {
      emissions.push_back({clock.elapsed(), state.status, state});
    });
    bloc->add(app::MainOpenEvent{});
  }
  // Opens and waits until the screen is in use.
  void startAndSettle() {
    start();
    // This status ends an opening without a lock. With a password set the opening ends in the lock
    // status instead, so such a test uses start() and waits for its emissions.
    ASSERT_TRUE(repotest::waitFor([&] { return bloc->state().status == MainStatus::loadingData; }));
    // The pages for a new manager and the pending command are handled after the last opening
    // status, and no further status marks their end. Hence a fixed pause.
    QTest::qWait(100);  // the checks after the opening
  }
  // What the holder was doing has ended: nothing more comes of it.
  void settled() { EXPECT_TRUE(repotest::waitFor([&] { return bloc->runningHandlers() == 0; })); }
  // The count is a total since the list was last empty, not a number of new emissions. Callers
  // that want one more pass the size they saw before plus one.
  bool waitForEmissions(std::size_t count, int ms = 10000) {
    return repotest::waitFor([&] { return emissions.size() >= count; }, ms);
  }
  std::vector<MainStatus> statuses() const {
    std::vector<MainStatus> out;
    for (const Emission& e : emissions) out.push_back(e.status);
    return out;
  }

  // The signed-in manager lives in a stored city, as a completed profile does.
  void removeStoredShelves() {
    // Works on the local database directly, so the holder learns nothing of it. Call it before the
    // opening, or follow it with a reload, for the change to reach the state.
    localdb::ShelvesDbApi shelves(app->folvanDatabase());
    shelves.removeShelves(repotest::kSaleShelf);
    shelves.removeShelves(repotest::kRentShelf);
  }
  app::MainShelfKey keyOf(const std::string& serverId) const {
    // Dereferences the list without a check, so the opening must have loaded it first.
    for (const ShelvesModel& entry : *bloc->state().shelvesList)
      if (entry.shelf.serverId == serverId) return app::MainShelfKey::of(entry);
    // A failure recorded here does not stop the test; the empty key only lets the function return.
    ADD_FAILURE() << "no shelf " << serverId;
    return {};
  }
  QMap<QString, QString> queryOf(const QString& location) const { return app::splitLocation(location).second; }

  app::BlocPtr<MainBloc> bloc;
  QElapsedTimer clock;
  std::vector<Emission> emissions;
};

TEST_F(MainBlocTest, OpensWithItsDataThenTheDoorThenTheScreenInUse) {
  ASSERT_NO_FATAL_FAILURE(giveCity());
  // The two counters differ so that the chat count checked below can only come from the
  // conversation number: 3, not 2 and not the sum 5.
  answerOnce("GET", "common/count", {{"count", {{"task", 2}, {"conversation", 3}}}});
  start();
  // Adding the event does not load anything on the spot. The status is already open, but the
  // shelves arrive only with the first emission.
  EXPECT_EQ(bloc->state().status, MainStatus::open);
  EXPECT_FALSE(bloc->state().shelvesList);
  ASSERT_TRUE(waitForEmissions(3));
  settled();

  ASSERT_EQ(statuses(), (std::vector{MainStatus::open, MainStatus::door, MainStatus::loadingData}));
  const app::MainState& opened = emissions[0].state;
  EXPECT_EQ(entries(opened), (std::vector<std::string>{repotest::kSaleShelf, repotest::kRentShelf}));
  ASSERT_TRUE(opened.user);
  EXPECT_EQ(opened.user->user.serverId, repotest::kManager);
  EXPECT_EQ(opened.chatCount, 3);
  EXPECT_TRUE(opened.noteCount);
  EXPECT_TRUE(opened.rentDueCount);
  // The settings are put into the state only when the opening ends in the lock, so here they stay
  // absent from the first emission to the last.
  EXPECT_FALSE(opened.settings);
  // The door after 500 ms; without the door animation the screen is in use at once.
  // (Coarse timers may fire up to 5 % early.)
  EXPECT_GE(emissions[1].ms - emissions[0].ms, MainBloc::kDoorDelayMs * 95 / 100 - 5);
  // An upper bound this time: it shows that no animation pause was inserted when openDoor is
  // false.
  EXPECT_LT(emissions[2].ms - emissions[1].ms, 300);
  EXPECT_FALSE(emissions[2].state.settings);
}

TEST_F(MainBlocTest, TheDoorAnimationAddsItsPauseAndTheLockCarriesTheSettings) {
  ASSERT_NO_FATAL_FAILURE(giveCity());
  // The stored password is what turns the last step of the opening from loadingData into lock. It
  // must be set before start().
  ASSERT_TRUE(repository::SettingsRepository(*app).setPassword("1234"));
  start(true);
  ASSERT_TRUE(waitForEmissions(3, 8000));
  EXPECT_EQ(statuses(), (std::vector{MainStatus::open, MainStatus::door, MainStatus::lock}));
  // The same allowance for early timers as in the test before. For a pause of 500 ms it gives 500
  // * 95 / 100 - 5 = 470 ms as the least accepted gap.
  EXPECT_GE(emissions[2].ms - emissions[1].ms, MainBloc::kOpenDoorMs * 95 / 100 - 5);
  ASSERT_TRUE(emissions[2].state.settings);
  EXPECT_TRUE(emissions[2].state.settings->locked);
  EXPECT_TRUE(emissions[2].state.openDoor);
}

TEST_F(MainBlocTest, ClosingDuringThePausesEndsTheOpening) {
  start(true);
  ASSERT_TRUE(repotest::waitFor([&] { return bloc->state().status == MainStatus::door; }));
  QPointer<MainBloc> gone = bloc.get();
  // Released in the middle of the animation pause. The handler has to notice the closing and
  // return without going on to the next event, otherwise the holder would outlive the wait or the
  // log would show MainInitialEvent.
  bloc.reset();
  ASSERT_TRUE(repotest::waitFor([&] { return gone.isNull(); }, 5000));
  EXPECT_EQ(log->count("MainInitialEvent"), 0);
  // Nothing was registered on the bus: a notification reaches nobody.
  app->bus().post("shelf_notify", Json::object());
  // Lets the bus hand out what was posted; without it the zero count below would hold merely
  // because nothing had been delivered yet.
  busDelivered();
  EXPECT_EQ(log->count("MainRefreshEvent"), 0);
}

TEST_F(MainBlocTest, AnnouncementTilesWithAnAddressStandBeforeTheShelvesLastFirst) {
  ASSERT_NO_FATAL_FAILURE(giveCity());
  // SetUp has queued an empty announcement answer for the first request. It is dropped here, or
  // the opening would use it up and show no tiles.
  world.del(QStringLiteral("faults"));
  answerOnce("GET", "announcement/latest",
             Json::array({announcement("A", true), announcement("B", true), announcement("C", false)}));
  startAndSettle();
  // The server sends A, B, C. C has no address and is left out, and the other two are each put in
  // front of the list, so B ends up before A.
  EXPECT_EQ(entries(bloc->state()),
            (std::vector<std::string>{"tile:B", "tile:A", repotest::kSaleShelf, repotest::kRentShelf}));
  const ShelvesModel& tile = bloc->state().shelvesList->front();
  // Tiles have the local id 0, so the id alone cannot tell two of them apart. That is why a shelf
  // key also carries the announcement's id.
  EXPECT_EQ(tile.shelf.id, 0);
  EXPECT_EQ(tile.shelf.position, 0);
  EXPECT_TRUE(tile.folvans.empty());
}

TEST_F(MainBlocTest, NotificationsReloadWhatTheyConcern) {
  ASSERT_NO_FATAL_FAILURE(giveCity());
  answerOnce("GET", "common/count", {{"count", {{"task", 0}, {"conversation", 7}}}});
  startAndSettle();
  ASSERT_EQ(bloc->state().chatCount, 7);

  // Another account's change: nothing.
  log->events.clear();
  app->bus().post("account_notify", Json{{"id", repotest::kOtherManager}});
  // A message that is a list and not an object with an id must be ignored too, even though it
  // contains the signed-in manager's id.
  app->bus().post("account_notify", Json::array({repotest::kManager}));
  busDelivered();
  settled();
  EXPECT_TRUE(log->events.empty());

  struct Case {
    const char* topic;
    Json message;
    bool reload;  // else only the counters
  };
  const Case cases[] = {
      {"shelf_notify", Json::object(), true},
      {"folvan_notify", nullptr, true},
      {"folvan_order", Json{{"shelves_id", 1}}, true},
      {"account_notify", Json{{"id", repotest::kManager}}, true},
      {"task_notify", Json::object(), false},
      {"note_notify", Json::object(), false},
      {"conversation_seen", Json{{"id", "5e0000000000000000008001"}}, false},
      {"message_notify", Json{{"type", "create"}, {"id", "m-1"}, {"conversation", "5e0000000000000000008002"}}, false},
  };
  // Raised before each counter case, so the four cases expect 11, 12, 13 and 14. A value left over
  // from the previous case can therefore not pass for a fresh one.
  std::int64_t conversations = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.topic);
    log->events.clear();
    const MainStatus status = bloc->state().status;
    const std::size_t seen = emissions.size();
    if (!c.reload) answerOnce("GET", "common/count", {{"count", {{"task", 0}, {"conversation", ++conversations}}}});
    app->bus().post(c.topic, c.message);
    ASSERT_TRUE(waitForEmissions(seen + 1));
    // One emission has arrived by now. Draining the bus and the handlers gives a second, unwanted
    // one the time to show up before the exact counts are compared.
    busDelivered();
    settled();
    EXPECT_EQ(log->count("MainRefreshEvent"), c.reload ? 1 : 0);
    EXPECT_EQ(log->count("MainRefreshCountEvent"), c.reload ? 0 : 1);
    EXPECT_EQ(emissions.size(), seen + 1);
    if (c.reload) {
      // A reload does not ask for the counters: the chat badge keeps its value.
      EXPECT_EQ(bloc->state().status, MainStatus::normal);
      // The 7 comes from the opening. This holds because the reload cases stand first in the
      // table: after a counter case the value would be 11 or more, so keep that order when adding
      // cases.
      EXPECT_EQ(bloc->state().chatCount, 7);
    } else {
      // A counter update leaves the status alone, so it cannot pull the screen out of whatever it
      // is showing.
      EXPECT_EQ(bloc->state().status, status);
      EXPECT_EQ(bloc->state().chatCount, conversations);
    }
  }
}

TEST_F(MainBlocTest, AReloadKeepsTheChatAndOldFileCountsAndReadsTheRest) {
  ASSERT_NO_FATAL_FAILURE(giveCity());
  answerOnce("GET", "common/count", {{"count", {{"task", 0}, {"conversation", 4}}}});
  startAndSettle();
  const app::MainState before = bloc->state();
  // Removed behind the holder's back after the opening. The empty list after the reload then
  // proves that the shelves were read from the store again and not carried over.
  removeStoredShelves();
  // The opening itself asks for the counters. Forgetting those requests makes the later check
  // speak of the reload alone.
  clearRequests();
  answerOnce("GET", "announcement/latest", Json::array());

  bloc->add(app::MainRefreshEvent{});
  ASSERT_TRUE(repotest::waitFor([&] { return bloc->state().status == MainStatus::normal; }));
  EXPECT_EQ(bloc->state().chatCount, 4);
  EXPECT_EQ(bloc->state().oldFileCount, before.oldFileCount);
  EXPECT_TRUE(entries(bloc->state()).empty());
  EXPECT_TRUE(requests(QStringLiteral("common/count")).empty());
  EXPECT_EQ(bloc->state().menuDismiss, before.menuDismiss);
}

TEST_F(MainBlocTest, AManagerWithoutCityIsSentToTheProfileAndWithoutShelvesToTheFirstShelf) {
  // Neither a city nor a shelf: both pages are due, and the profile has to come first, with the
  // shelf editor following only when it is popped.
  removeStoredShelves();
  startAndSettle();
  ASSERT_EQ(pushed(), QStringList{QStringLiteral("/main/profile")});
  log->events.clear();
  router->pop();

  ASSERT_TRUE(repotest::waitFor([&] { return pushed().size() == 1 && pushed()[0].startsWith("/main/shelves"); }));
  EXPECT_EQ(queryOf(pushed()[0]).value(QStringLiteral("query")), QStringLiteral(R"({"first_shelves":true})"));
  EXPECT_EQ(log->count("MainRefreshEvent"), 0);  // only once the editor is closed
  router->pop();
  ASSERT_TRUE(repotest::waitFor([&] { return log->count("MainRefreshEvent") == 1; }));
  settled();
  // Checked again after everything has ended, because the wait above is satisfied by the first
  // reload. The two pages together must cause one reload, not one each.
  EXPECT_EQ(log->count("MainRefreshEvent"), 1);
  EXPECT_TRUE(pushed().isEmpty());
}

TEST_F(MainBlocTest, AManagerWithCityButNoShelfGoesStraightToTheFirstShelf) {
  ASSERT_NO_FATAL_FAILURE(giveCity());
  removeStoredShelves();
  startAndSettle();
  ASSERT_EQ(pushed().size(), 1);
  EXPECT_TRUE(pushed()[0].startsWith(QStringLiteral("/main/shelves?query=")));
}

TEST_F(MainBlocTest, AProfileShownAloneIsFollowedByOneReload) {
  // The stored shelves stay in place and no city is given, so the profile is the only page due and
  // its closing leads straight to the reload.
  startAndSettle();
  ASSERT_EQ(pushed(), QStringList{QStringLiteral("/main/profile")});
  log->events.clear();
  router->pop();
  ASSERT_TRUE(repotest::waitFor([&] { return log->count("MainRefreshEvent") == 1; }));
  EXPECT_TRUE(pushed().isEmpty());
}

TEST_F(MainBlocTest, ACompleteManagerIsSentNowhere) {
  ASSERT_NO_FATAL_FAILURE(giveCity());
  startAndSettle();
  settled();
  EXPECT_TRUE(pushed().isEmpty());
  EXPECT_EQ(log->count("MainRefreshEvent"), 0);
}

// Runs the same fixture with another role, to show that the pages for a new manager and the new
// file command depend on who is signed in.
class MainBlocAgentTest : public MainBlocTest {
 protected:
  QString role() const override { return QStringLiteral("agent-no-rights"); }
};

TEST_F(MainBlocAgentTest, AnAgentIsSentNowhereAndAPendingNewFileIsRefused) {
  app::Statics::pendingShortcutCommand = QStringLiteral("start_new_request");
  // No city and no shelves would send a manager to two pages in turn; for the agent the same data
  // must push nothing.
  removeStoredShelves();
  startAndSettle();
  settled();
  EXPECT_TRUE(pushed().isEmpty());
  EXPECT_EQ(log->count("MainRefreshEvent"), 0);
  EXPECT_FALSE(app::Statics::pendingShortcutCommand);
  // The call returns the reason for a refusal, or nothing when adding is allowed. The toast must
  // carry that very text, as a message and not as an error.
  const std::optional<std::string> refusal = bloc->state().user->canAddFile();
  ASSERT_TRUE(refusal);
  EXPECT_TRUE(shownToasts().contains(QStringLiteral("ToastStatus.message|") + QString::fromStdString(*refusal)));
}

TEST_F(MainBlocTest, APendingNewRequestOpensTheFileEditorOnceThenIsCleared) {
  ASSERT_NO_FATAL_FAILURE(giveCity());
  app::Statics::pendingShortcutCommand = QStringLiteral("start_new_request");
  startAndSettle();
  ASSERT_EQ(pushed().size(), 1);
  EXPECT_EQ(app::splitLocation(pushed()[0]).first, QStringLiteral("/main/file"));
  EXPECT_EQ(queryOf(pushed()[0]).value(QStringLiteral("query")), QStringLiteral(R"({"page_type":1})"));
  // Still pending while the editor is open; gone once it is closed.
  EXPECT_TRUE(app::Statics::pendingShortcutCommand);
  router->pop();
  ASSERT_TRUE(repotest::waitFor([&] { return !app::Statics::pendingShortcutCommand; }));
  settled();
  EXPECT_TRUE(pushed().isEmpty());
}

// The main screen closes while the shortcut's editor is still open (a reset, a window closed):
// the command is cleared all the same, and the next main screen does not run it again.
TEST_F(MainBlocTest, APendingCommandIsClearedWhenTheMainScreenClosesBeforeItsPage) {
  ASSERT_NO_FATAL_FAILURE(giveCity());
  app::Statics::pendingShortcutCommand = QStringLiteral("start_new_request");
  startAndSettle();
  ASSERT_EQ(pushed().size(), 1);
  // Kept apart because bloc is about to point to a second holder. The first one lives on, since
  // its handler is still waiting for the editor page.
  QPointer<MainBloc> first = bloc.get();
  bloc.reset();
  // Checked without any waiting: the command must be cleared as part of the closing, before
  // another holder can read it.
  EXPECT_FALSE(app::Statics::pendingShortcutCommand);

  startAndSettle();
  // Settled, or waiting on an editor it opened again.
  EXPECT_TRUE(repotest::waitFor([&] { return bloc->runningHandlers() == 0 || pushed().size() > 1; }));
  // The window and its router were kept, so the one page counted here is the editor the first
  // holder opened.
  EXPECT_EQ(pushed().size(), 1) << "the next main screen opened the editor again";
  // Closing the page ends the wait of the first holder's handler, and only then can that holder be
  // destroyed.
  router->pop();
  EXPECT_TRUE(repotest::waitFor([&] { return first.isNull(); }));
}

TEST_F(MainBlocTest, APendingSearchOpensTheAdvancedSearchOverTheMainScreen) {
  ASSERT_NO_FATAL_FAILURE(giveCity());
  app::Statics::pendingShortcutCommand = QStringLiteral("start_search");
  startAndSettle();
  EXPECT_TRUE(repotest::waitFor(
      [&] { return window->findChild<QWidget*>(QStringLiteral("advancedSearchBody")) != nullptr; }));
  // The search is a widget inside the window and not a page of the router, so it is looked up by
  // its object name and the list of pushed pages stays empty.
  EXPECT_TRUE(pushed().isEmpty());
  EXPECT_FALSE(app::Statics::pendingShortcutCommand);
}

TEST_F(MainBlocTest, RemovingAShelfDeletesItOnTheServerAndAFailureKeepsIt) {
  ASSERT_NO_FATAL_FAILURE(giveCity());
  startAndSettle();
  clearRequests();

  // The fault is used up by one request, so the first removal fails and the identical second one
  // goes through.
  fault({{"path", "shelf/" + repotest::kRentShelf}, {"method", "DELETE"}, {"status", 500}, {"times", 1}});
  bloc->add(app::MainShelvesRemovedEvent{keyOf(repotest::kRentShelf)});
  ASSERT_TRUE(repotest::waitFor([&] { return shownToasts().contains(kError); }));
  EXPECT_EQ(entries(bloc->state()), (std::vector<std::string>{repotest::kSaleShelf, repotest::kRentShelf}));

  bloc->add(app::MainShelvesRemovedEvent{keyOf(repotest::kRentShelf)});
  ASSERT_TRUE(repotest::waitFor([&] { return entries(bloc->state()).size() == 1; }));
  EXPECT_EQ(entries(bloc->state()), std::vector<std::string>{repotest::kSaleShelf});
  const auto sent = requests(QStringLiteral("shelf/") + QString::fromStdString(repotest::kRentShelf));
  // The failed attempt and the successful one. A removal that dropped the shelf without asking the
  // server would leave a single request.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1]["method"], "DELETE");
  EXPECT_EQ(bloc->state().status, MainStatus::normal);
}

TEST_F(MainBlocTest, RemovingTheLastShelfSendsTheManagerToTheFirstShelf) {
  ASSERT_NO_FATAL_FAILURE(giveCity());
  // Leaves one shelf in the store before the opening. That is enough for the opening to push
  // nothing, so the page seen later comes from the removal.
  localdb::ShelvesDbApi(app->folvanDatabase()).removeShelves(repotest::kSaleShelf);
  startAndSettle();
  ASSERT_TRUE(pushed().isEmpty());
  bloc->add(app::MainShelvesRemovedEvent{keyOf(repotest::kRentShelf)});
  ASSERT_TRUE(repotest::waitFor([&] { return pushed().size() == 1; }));
  EXPECT_TRUE(pushed()[0].startsWith(QStringLiteral("/main/shelves?query=")));
}

TEST_F(MainBlocTest, RemovingAnAnnouncementTileCallsNoServer) {
  ASSERT_NO_FATAL_FAILURE(giveCity());
  world.del(QStringLiteral("faults"));
  answerOnce("GET", "announcement/latest", Json::array({announcement("A", true), announcement("B", true)}));
  startAndSettle();
  clearRequests();
  // Both tiles have the local id 0, so the announcement id decides: A goes and B stays.
  bloc->add(app::MainShelvesRemovedEvent{app::MainShelfKey{0, std::string("A")}});
  // Looked at right after add() without waiting: with no server to ask, the tile leaves the list
  // at once.
  EXPECT_EQ(entries(bloc->state()),
            (std::vector<std::string>{"tile:B", repotest::kSaleShelf, repotest::kRentShelf}));
  settled();
  EXPECT_TRUE(requests().empty());
}

TEST_F(MainBlocTest, AReloadDuringARemovalStillRemovesThatShelf) {
  ASSERT_NO_FATAL_FAILURE(giveCity());
  startAndSettle();
  ASSERT_EQ(entries(bloc->state()), (std::vector<std::string>{repotest::kSaleShelf, repotest::kRentShelf}));
  // While the server takes its time, a reload puts two tiles in front of the shelves.
  fault({{"path", "shelf/" + repotest::kSaleShelf}, {"method", "DELETE"}, {"delay", 800}, {"times", 1}});
  answerOnce("GET", "announcement/latest", Json::array({announcement("A", true), announcement("B", true)}));
  const std::size_t seen = emissions.size();
  bloc->add(app::MainShelvesRemovedEvent{keyOf(repotest::kSaleShelf)});
  // The reload lands while the delete is still held back for 800 ms. The sale shelf moves from
  // index 0 to index 2 behind the tiles B and A, so a removal that had remembered the position
  // would take out tile B.
  app->bus().post("shelf_notify", Json::object());
  ASSERT_TRUE(repotest::waitFor([&] {
    for (std::size_t i = seen; i < emissions.size(); ++i) {
      const auto names = entries(emissions[i].state);
      if (std::find(names.begin(), names.end(), repotest::kSaleShelf) == names.end()) return true;
    }
    return false;
  }));
  std::vector<std::string> reloaded, removed;
  for (std::size_t i = seen; i < emissions.size(); ++i) {
    const auto names = entries(emissions[i].state);
    // Keeps the last list that still has the sale shelf and stops at the first one without it. If
    // the removal came before the reload, reloaded would stay empty or lack the tiles, and the
    // comparison below would fail.
    if (std::find(names.begin(), names.end(), repotest::kSaleShelf) != names.end()) {
      reloaded = names;
    } else {
      removed = names;
      break;
    }
  }
  EXPECT_EQ(reloaded, (std::vector<std::string>{"tile:B", "tile:A", repotest::kSaleShelf, repotest::kRentShelf}));
  EXPECT_EQ(removed, (std::vector<std::string>{"tile:B", "tile:A", repotest::kRentShelf}));
}

TEST_F(MainBlocTest, AccessChangesGoToTheServerAndThenToTheShelf) {
  ASSERT_NO_FATAL_FAILURE(giveCity());
  startAndSettle();
  const std::int64_t sale = keyOf(repotest::kSaleShelf).shelvesId;
  bloc->add(app::MainAccessEvent{sale});
  EXPECT_EQ(bloc->state().status, MainStatus::shelvesAccess);
  ASSERT_TRUE(bloc->state().selectedEntry());
  EXPECT_EQ(bloc->state().selectedEntry()->shelf.serverId, repotest::kSaleShelf);

  fault({{"path", "shelf/" + repotest::kSaleShelf + "/access"}, {"status", 500}, {"times", 1}});
  // The first list names the accounts that lose access and the second those that gain it. Once the
  // server agrees, kAgentNone gives way to kViceManager and kAgentAll is untouched.
  bloc->add(app::MainAccessChangedEvent{repotest::kSaleShelf, {repotest::kAgentNone}, {repotest::kViceManager}});
  ASSERT_TRUE(repotest::waitFor([&] { return shownToasts().contains(kError); }));
  // After the failed request the shelf keeps its former list; the change is applied only when the
  // server has accepted it.
  EXPECT_EQ(bloc->state().selectedEntry()->shelf.access,
            (std::vector<std::string>{repotest::kAgentAll, repotest::kAgentNone}));

  bloc->add(app::MainAccessChangedEvent{repotest::kSaleShelf, {repotest::kAgentNone}, {repotest::kViceManager}});
  ASSERT_TRUE(repotest::waitFor([&] { return bloc->state().status == MainStatus::normal; }));
  EXPECT_EQ(bloc->state().selectedEntry()->shelf.access,
            (std::vector<std::string>{repotest::kAgentAll, repotest::kViceManager}));
}

TEST_F(MainBlocTest, ShelfEventsFindTheirShelfByIdAndIgnoreUnknownOnes) {
  ASSERT_NO_FATAL_FAILURE(giveCity());
  startAndSettle();
  const std::size_t seen = emissions.size();
  ShelvesModel stranger = bloc->state().shelvesList->front();
  // A copy of a real shelf under an id that is not in the list. Matching by title or server id
  // would wrongly find the front shelf; matching by local id finds none.
  stranger.shelf.id = 987654;
  bloc->add(app::MainShelvesEditEvent{stranger});
  bloc->add(app::MainRefreshShelvesEvent{987654});
  bloc->add(app::MainShelvesRemovedEvent{app::MainShelfKey{987654, std::nullopt}});
  EXPECT_EQ(emissions.size(), seen);

  ShelvesModel edited = bloc->state().shelvesList->back();
  edited.shelf.title = "ویرایش شده";
  // The edit replaces the entry in the state and leaves the store as it was, which the refresh
  // further down makes visible by bringing the stored title back.
  bloc->add(app::MainShelvesEditEvent{edited});
  EXPECT_EQ(bloc->state().shelvesList->back().shelf.title, "ویرایش شده");
  // Read again from the store, the shelf has its stored name back.
  bloc->add(app::MainRefreshShelvesEvent{edited.shelf.id});
  EXPECT_EQ(bloc->state().shelvesList->back().shelf.title, "اجاره");

  // The new entry is a second copy of a shelf already listed. The event adds it without looking
  // for the same id, so the list grows from 2 to 3.
  ShelvesModel created = *app->shelvesRepository().findModelByLocalId(edited.shelf.id);
  bloc->add(app::MainShelvesCreatedEvent{created});
  EXPECT_EQ(bloc->state().shelvesList->size(), 3u);
  EXPECT_EQ(bloc->state().status, MainStatus::normal);
}

TEST_F(MainBlocTest, WallpaperChoicesAreStoredAndAnAbsentActiveWallpaperKeepsTheStoredOne) {
  ASSERT_NO_FATAL_FAILURE(giveCity());
  startAndSettle();
  // No wallpaper is stored: the settings keep theirs.
  EXPECT_EQ(repository::SettingsRepository(*app).getSettings().wallpaper, 17);
  EXPECT_EQ(bloc->state().wallpaper, 17);

  const repository::WallpapersRepository wallpapers(app->folvanDatabase());
  localdb::Wallpapers first, second;
  first.name = "wall_1";
  second.name = "wall_2";
  second.active = true;
  ASSERT_TRUE(wallpapers.saveWallpapers(first));
  ASSERT_TRUE(wallpapers.saveWallpapers(second));

  // One choice has to reach three places: the state, the stored settings and the active mark among
  // the wallpapers. The mark moves here from the second wallpaper, saved as active, to the first.
  bloc->add(app::MainWallpaperEvent{first.id});
  EXPECT_EQ(bloc->state().wallpaper, first.id);
  EXPECT_EQ(repository::SettingsRepository(*app).getSettings().wallpaper, first.id);
  EXPECT_EQ(wallpapers.getActive(), first.id);
  bloc->add(app::MainWallpaperColorEvent{5});
  EXPECT_EQ(bloc->state().wallpaperColor, 5);
  EXPECT_EQ(repository::SettingsRepository(*app).getSettings().wallpaperColor, 5);

  // A new opening takes the active wallpaper into the settings.
  wallpapers.setActive(second.id);
  // The active mark was changed in the store alone, so the settings still hold the first
  // wallpaper. Only a new holder's opening can bring the second one into them.
  bloc.reset();
  emissions.clear();
  startAndSettle();
  EXPECT_EQ(bloc->state().wallpaper, second.id);
  EXPECT_EQ(bloc->state().wallpapers, 2);
  EXPECT_EQ(repository::SettingsRepository(*app).getSettings().wallpaper, second.id);
}

}  // namespace
