// A shelf's binder list state over a signed-in world of the server double: the load with its
// virtual tiles, the live reloads, and each change a tile asks for, with what a refusal leaves.

#include <QSignalSpy>
#include <QTest>

#include "app/common/util/statics.h"
#include "app/common/util/utility.h"
#include "app/folvan/folvan_bloc.h"
#include "broadcast/event_bus.h"
#include "local_database/api/folvan_db_api.h"
#include "local_database/api/shelves_db_api.h"
#include "local_database/folvan_database.h"
#include "main_shelves_test_bed.h"
#include "repository/folvan_repository.h"
#include "repository/settings_repository.h"

#include <gtest/gtest.h>

using app::FolvanBloc;
using app::FolvanState;
using app::FolvanStatus;
using repotest::Json;

namespace {

// The toast as the test bed records it, status and message joined by a bar. Tests use it both
// ways: refused deletes and access changes must show it, a refused colour must not.
const QString kError = QStringLiteral("ToastStatus.error|خطایی رخ داده است (کد 102)");

// The list as server ids, a virtual tile as its colour code.
std::vector<std::string> names(const FolvanState& state) {
  // The sale shelf, for instance, reads as its two server ids followed by "-2000" and "-3000". A
  // stored binder without a server id shows as "?".
  std::vector<std::string> out;
  for (const auto& model : state.folvans)
    out.push_back(model.folvan.color < 0 ? std::to_string(model.folvan.color) : model.folvan.serverId.value_or("?"));
  return out;
}

// Opens binder lists over the signed-in world and keeps them in blocs, so that TearDown can end
// them before the world they read from goes away.
class FolvanBlocTest : public mainshelves::SignedInScreen {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SignedInScreen::SetUp());
    // The current settings are process-wide and tests change them, so the earlier value is kept
    // here and put back in TearDown.
    savedSettings = app::Statics::currentSettings;
    // The settings-changed callback makes the stored record the process-wide one, as start-up does.
    onCall = [this](const std::string& name) {
      if (name == "settingsChanged") app::Statics::currentSettings = repository::SettingsRepository(*app).getSettings();
    };
    // Set once by hand too, since the callback above runs only when a settings change is reported.
    app::Statics::currentSettings = repository::SettingsRepository(*app).getSettings();
  }
  void TearDown() override {
    // Dropping the owning pointers need not destroy a bloc at once. Weak pointers taken beforehand
    // let the loop below wait until each one is really gone; otherwise a late handler could touch
    // a closed database.
    std::vector<QPointer<FolvanBloc>> gone;
    for (auto& bloc : blocs) gone.emplace_back(bloc.get());
    blocs.clear();
    for (auto& g : gone) EXPECT_TRUE(repotest::waitFor([&] { return g.isNull(); }));
    onCall = nullptr;
    app::Statics::currentSettings = savedSettings;
    SignedInScreen::TearDown();
  }

  // Turns a server id into the local row id the list works with. An unknown shelf marks the test
  // as failed and returns 0, which would otherwise open as a list with virtual tiles alone.
  std::int64_t shelfId(const std::string& serverId) const {
    for (const auto& shelf : localdb::ShelvesDbApi(app->folvanDatabase()).getShelves())
      if (shelf.serverId == serverId) return shelf.id;
    ADD_FAILURE() << "no shelf " << serverId;
    return 0;
  }
  // A list page's holder, loaded.
  FolvanBloc& open(std::optional<std::int64_t> shelvesId) {
    blocs.push_back(app::makeBloc<FolvanBloc>(FolvanBloc::pageState(shelvesId), *app));
    // The reference stays valid when later calls grow the vector, because only the owning pointers
    // move, not the blocs.
    FolvanBloc& bloc = *blocs.back();
    bloc.add(app::FolvanInitialEvent{});
    // The status turns normal when the first load is done, so tests may read the state straight
    // after open.
    EXPECT_TRUE(repotest::waitFor([&] { return bloc.state().status == FolvanStatus::normal; }));
    return bloc;
  }
  FolvanBloc& openSale() { return open(shelfId(repotest::kSaleShelf)); }
  // Needed because the events name a binder by its local id while the test data knows server ids.
  // Read from the loaded state, so the binder must be listed when this is called.
  std::int64_t localId(const FolvanBloc& bloc, const std::string& serverId) const {
    for (const auto& model : bloc.state().folvans)
      if (model.folvan.serverId == serverId) return model.folvan.id;
    ADD_FAILURE() << "no binder " << serverId;
    return -1;
  }
  // Counts over all open lists together, and never goes back, so tests compare it with a value
  // taken just before.
  int refreshes() const { return log->count("FolvanRefreshEvent"); }

  std::vector<app::BlocPtr<FolvanBloc>> blocs;
  std::optional<localdb::Settings> savedSettings;
};

// Same world, but signed in under another role of the server double, which decides what the list
// may show.
class FolvanBlocAgentTest : public FolvanBlocTest {
 protected:
  QString role() const override { return QStringLiteral("agent-no-rights"); }
};

}  // namespace

TEST_F(FolvanBlocTest, LoadsTheShelfWithCountsThenThePhoneBookAndAddTiles) {
  FolvanBloc& bloc = openSale();
  const FolvanState& state = bloc.state();
  EXPECT_EQ(state.title, QStringLiteral("کمد فروش"));
  // The stored binders come first and the two virtual tiles last; the reorder and create tests
  // depend on these positions.
  EXPECT_EQ(names(state), (std::vector<std::string>{repotest::kApartmentSale, repotest::kVillaSale, "-2000", "-3000"}));
  EXPECT_EQ(state.shelvesServerId, repotest::kSaleShelf);
  EXPECT_EQ(state.actionBarColor, app::Utility::getStatusBarColorInsideShelves(1));
  EXPECT_EQ(state.background, 0);
  EXPECT_TRUE(state.hasAgent);
  ASSERT_TRUE(state.user);
  for (const auto& model : state.folvans) {
    // Virtual tiles have negative colours and no unseen count to check, so they are skipped.
    if (model.folvan.color > 0) {
      EXPECT_TRUE(model.folvan.notSeenCount) << "unseen count of " << model.folvan.id;
    }
  }
  // rfind with position 0 looks at the start of the text only, so this is a prefix check; what
  // follows the prefix is left open.
  EXPECT_EQ(bloc.registrant().rfind("folvan_list", 0), 0u);

  // No shelf in the route: shelf 0, nothing stored on it, only the virtual tiles.
  FolvanBloc& none = open(std::nullopt);
  // The title is the fixed word and its space, with no shelf name to follow.
  EXPECT_EQ(none.state().title, QStringLiteral("کمد "));
  EXPECT_EQ(names(none.state()), (std::vector<std::string>{"-2000", "-3000"}));
  EXPECT_EQ(none.state().actionBarColor, app::Utility::getStatusBarColorInsideShelves(0));
}

TEST_F(FolvanBlocAgentTest, AnAgentWithoutThePhoneBookRightGetsNoVirtualTiles) {
  FolvanBloc& bloc = open(shelfId(repotest::kSaleShelf));
  // Virtual tiles carry negative colours, so a list in which each colour is above zero holds none.
  for (const auto& model : bloc.state().folvans) EXPECT_GT(model.folvan.color, 0);
  EXPECT_EQ(bloc.state().virtualCount(), 0);
}

// Two lists are open at once, so a count of 2 means both reloaded, 1 only the shelf concerned, and
// 0 neither.
TEST_F(FolvanBlocTest, TheBusReloadsOnlyOnChangesThatConcernTheShelf) {
  FolvanBloc& sale = openSale();
  FolvanBloc& rent = open(shelfId(repotest::kRentShelf));
  broadcast::EventBus& bus = app->bus();
  struct Case {
    const char* topic;
    Json payload;
    int reloads;  // of the two lists together
  };
  // A property notice names no shelf, so the kinds that reload do so in both lists. A shelf notice
  // is matched by its id, and the unknown id reloads nothing. A binder notice reloads both,
  // although the villa stands on the sale shelf alone.
  const std::vector<Case> cases = {
      {"property_notify", {{"type", "action"}, {"key", "archive"}}, 2},
      {"property_notify", {{"type", "action"}, {"key", "bin"}}, 2},
      {"property_notify", {{"type", "edit"}}, 2},
      {"property_notify", {{"type", "action"}, {"key", "pin"}}, 0},
      {"property_notify", {{"type", "action"}, {"key", "label"}}, 0},
      {"property_notify", {{"type", "seen"}}, 0},
      {"shelf_notify", {{"id", repotest::kSaleShelf}}, 1},
      {"shelf_notify", {{"id", "5e00000000000000000049ff"}}, 0},
      {"folvan_notify", {{"id", repotest::kVillaSale}}, 2},
  };
  for (const Case& c : cases) {
    const int before = refreshes();
    bus.post(c.topic, c.payload);
    // Without waiting for delivery the cases that expect 0 would pass before the notice had
    // reached anyone.
    busDelivered();
    EXPECT_EQ(refreshes() - before, c.reloads) << c.topic << " " << c.payload.dump();
  }

  // Closing one list leaves the other listening.
  blocs.erase(blocs.begin());
  // The erased entry was the sale list, opened first, so one more refresh can only come from the
  // rent list.
  const int before = refreshes();
  bus.post("shelf_notify", {{"id", repotest::kRentShelf}});
  EXPECT_TRUE(repotest::waitFor([&] { return refreshes() == before + 1; }));
  EXPECT_EQ(rent.state().status, FolvanStatus::normal);
  static_cast<void>(sale);
}

TEST_F(FolvanBlocTest, ACreatedBinderLandsBeforeTheVirtualTiles) {
  // Two binders and two virtual tiles are listed at this point, which puts the new binder at index
  // 2.
  FolvanBloc& bloc = openSale();
  // As the binder editor hands it back: stored last on the shelf (without the server's notice,
  // so that the list does not reload on its own).
  const localdb::Folvan stored = localdb::FolvanDbApi(app->folvanDatabase())
                                     .saveFolvan(Json{{"_id", "5e0000000000000000003099"},
                                                      {"name", "نو"},
                                                      {"trade_ref", 1},
                                                      {"property_ref", 52},
                                                      {"color", 5},
                                                      {"filter", Json::array()},
                                                      {"access", Json::array()}},
                                                repotest::kSaleShelf);
  // Turns the stored row into the model the list holds, which is what the created event carries.
  const std::optional<repository::FolvanModel> created = app->folvanRepository().getModel(stored);
  bloc.add(app::FolvanCreatedEvent{*created});
  // Read with no wait in between, so the event has to be handled before add returns.
  const auto list = names(bloc.state());
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list[2], created->folvan.serverId.value_or(""));
  EXPECT_EQ(list[3], "-2000");
  EXPECT_EQ(list[4], "-3000");
  // The new tile shows a count right away, not only after the next reload.
  EXPECT_TRUE(bloc.state().folvans[2].folvan.notSeenCount);
  // Handed back again after a reload already listed it: still once.
  bloc.add(app::FolvanRefreshEvent{});
  bloc.add(app::FolvanCreatedEvent{*created});
  EXPECT_EQ(names(bloc.state()), list);
}

TEST_F(FolvanBlocTest, TheSizeIsStoredAndALaterPageStartsThere) {
  FolvanBloc& bloc = openSale();
  EXPECT_EQ(bloc.state().itemSize, 0);
  // Going back to 0 in the middle shows that the first size can be stored as well; ending on 2
  // makes the later page's start differ from the default.
  for (int size : {1, 2, 0, 2}) {
    bloc.add(app::FolvanSizeEvent{size});
    EXPECT_EQ(bloc.state().itemSize, size);
    ASSERT_TRUE(app::Statics::currentSettings);
    // Read from the process-wide settings, which the fixture refreshes when the change is
    // reported, so this covers the whole way through the store.
    EXPECT_EQ(int(app::Statics::currentSettings->folvanListType.value_or(localdb::FolvanListType::unknown)), size);
  }
  // Opened on another shelf: the size belongs to the user's settings, not to one list.
  EXPECT_EQ(open(shelfId(repotest::kRentShelf)).state().itemSize, 2);
}

// Walks through each way out of colour mode, starting with the one that must not leave it. The
// chosen binder is kept in the state as selectedIndex, so the colour event carries a colour and no
// id.
TEST_F(FolvanBlocTest, ColourModeEndsWithAColourOrACancelOrARefreshAndAFailureStaysInIt) {
  FolvanBloc& bloc = openSale();
  const std::int64_t villa = localId(bloc, repotest::kVillaSale);
  bloc.add(app::FolvanColorChooseEvent{villa});
  EXPECT_EQ(bloc.state().status, FolvanStatus::color);
  EXPECT_EQ(bloc.state().selectedIndex, 1);

  // Refused: still choosing, no toast of the list's own.
  fault({{"path", "folvan/" + repotest::kVillaSale}, {"method", "PUT"}, {"status", 500}, {"times", 1}});
  bloc.add(app::FolvanColorEvent{7});
  ASSERT_TRUE(repotest::waitFor([&] { return !errors.empty(); }));
  // The error is recorded before the handler has finished. Waiting until no handler runs makes
  // sure the unchanged state below is the final one.
  ASSERT_TRUE(repotest::waitFor([&] { return bloc.runningHandlers() == 0; }));
  EXPECT_EQ(bloc.state().status, FolvanStatus::color);
  EXPECT_EQ(bloc.state().folvans[1].folvan.color, 2);
  EXPECT_FALSE(shownToasts().contains(kError));

  // The count is taken before the change because the edited binder must keep it, not come back
  // without one.
  const auto countBefore = bloc.state().folvans[1].folvan.notSeenCount;
  bloc.add(app::FolvanColorEvent{7});
  ASSERT_TRUE(repotest::waitFor([&] { return bloc.state().status == FolvanStatus::normal; }));
  // Looked up again by id, since a reload may have replaced the list in the meantime.
  const int at = bloc.state().indexOf(villa);
  ASSERT_GE(at, 0);
  EXPECT_EQ(bloc.state().folvans[at].folvan.color, 7);
  EXPECT_EQ(bloc.state().folvans[at].folvan.notSeenCount, countBefore);
  // The list and the store must agree; otherwise the next reload would bring the old colour back.
  EXPECT_EQ(app->folvanRepository().findByServerId(repotest::kVillaSale)->folvan.color, 7);

  bloc.add(app::FolvanColorChooseEvent{villa});
  bloc.add(app::FolvanViewCancelEvent{});
  EXPECT_EQ(bloc.state().status, FolvanStatus::normal);

  bloc.add(app::FolvanColorChooseEvent{villa});
  bloc.add(app::FolvanRefreshEvent{});
  ASSERT_TRUE(repotest::waitFor([&] { return bloc.state().status == FolvanStatus::normal; }));
  // Reorder mode ends on a refresh in the same way as colour mode.
  bloc.add(app::FolvanReorderEvent{});
  EXPECT_EQ(bloc.state().status, FolvanStatus::reorder);
  bloc.add(app::FolvanRefreshEvent{});
  ASSERT_TRUE(repotest::waitFor([&] { return bloc.state().status == FolvanStatus::normal; }));
}

TEST_F(FolvanBlocTest, RenameAndAccessChangeTheBinderOnlyOnceTheServerAccepted) {
  FolvanBloc& bloc = openSale();
  const std::int64_t villa = localId(bloc, repotest::kVillaSale);
  const std::int64_t apartment = localId(bloc, repotest::kApartmentSale);

  // The fault is good for one request, so the same event sent a second time reaches the double and
  // succeeds.
  fault({{"path", "folvan/" + repotest::kVillaSale}, {"method", "PUT"}, {"status", 500}, {"times", 1}});
  bloc.add(app::FolvanNameChangedEvent{villa, "تازه"});
  ASSERT_TRUE(repotest::waitFor([&] { return !errors.empty(); }));
  ASSERT_TRUE(repotest::waitFor([&] { return bloc.runningHandlers() == 0; }));
  // Nothing is renamed ahead of the answer: after the refusal the list still holds the old name.
  EXPECT_EQ(bloc.state().folvans[1].folvan.name, "ویلایی فروش");

  bloc.add(app::FolvanNameChangedEvent{villa, "تازه"});
  // The index is looked up on each try, because the change can arrive through a reload that
  // replaces the list.
  ASSERT_TRUE(repotest::waitFor([&] {
    const int at = bloc.state().indexOf(villa);
    return at >= 0 && bloc.state().folvans[at].folvan.name == "تازه";
  }));

  // The last list is the access wanted, and it replaces the old one as a whole: the binder ends
  // with kAgentNone alone.
  bloc.add(app::FolvanAccessChangedEvent{apartment, repotest::kApartmentSale, {repotest::kAgentAll}, {repotest::kAgentNone}});
  ASSERT_TRUE(repotest::waitFor([&] {
    const int at = bloc.state().indexOf(apartment);
    return at >= 0 && bloc.state().folvans[at].folvan.access == std::vector<std::string>{repotest::kAgentNone};
  }));

  // Access has a request path of its own, so this fault would not catch a rename.
  fault({{"path", "folvan/" + repotest::kApartmentSale + "/access"}, {"method", "PUT"}, {"status", 500}, {"times", 1}});
  bloc.add(app::FolvanAccessChangedEvent{apartment, repotest::kApartmentSale, {}, {repotest::kAgentAll}});
  ASSERT_TRUE(repotest::waitFor([&] { return shownToasts().contains(kError); }));
  const int at = bloc.state().indexOf(apartment);
  // The refused change asked for kAgentAll; the access accepted earlier has to be still in place.
  EXPECT_EQ(bloc.state().folvans[at].folvan.access, std::vector<std::string>{repotest::kAgentNone});
}

TEST_F(FolvanBlocTest, DeleteAndTakingOffTheShelfRemoveTheEntryAndARefusedDeleteSaysSo) {
  FolvanBloc& bloc = openSale();
  const std::int64_t villa = localId(bloc, repotest::kVillaSale);
  const std::int64_t apartment = localId(bloc, repotest::kApartmentSale);

  fault({{"path", "folvan/" + repotest::kVillaSale}, {"method", "DELETE"}, {"status", 500}, {"times", 1}});
  bloc.add(app::FolvanRemoveEvent{villa});
  ASSERT_TRUE(repotest::waitFor([&] { return shownToasts().contains(kError); }));
  // A refused delete leaves the tile where it was, so the user can try again.
  EXPECT_GE(bloc.state().indexOf(villa), 0);

  bloc.add(app::FolvanRemoveEvent{villa});
  ASSERT_TRUE(repotest::waitFor([&] { return bloc.state().indexOf(villa) < 0; }));

  // Taking a binder off the shelf removes it from this list just as deleting does, though by a
  // different event.
  bloc.add(app::FolvanRemoveFromShelvesEvent{apartment});
  ASSERT_TRUE(repotest::waitFor([&] { return bloc.state().indexOf(apartment) < 0; }));
  EXPECT_EQ(names(bloc.state()), (std::vector<std::string>{"-2000", "-3000"}));
  // A tile of a binder no longer listed asks for nothing.
  clearRequests();
  bloc.add(app::FolvanRemoveEvent{apartment});
  // No change of state is expected here, so the end of the handler is the one thing to wait for
  // before looking at the requests.
  ASSERT_TRUE(repotest::waitFor([&] { return bloc.runningHandlers() == 0; }));
  EXPECT_TRUE(requests(QStringLiteral("/v1/folvan/") + QString::fromStdString(repotest::kApartmentSale)).empty());
}

// One deletion is reported twice, by the live notice and by the answer to the request. Whichever
// comes second finds the binder already gone, and that must not count as a failure.
TEST_F(FolvanBlocTest, ADeleteTheLiveNoticeReportedFirstIsNoError) {
  FolvanBloc& bloc = openSale();
  const std::int64_t villa = localId(bloc, repotest::kVillaSale);
  // The answer is held back while the live notice of the same deletion arrives.
  fault({{"path", "folvan/" + repotest::kVillaSale}, {"method", "DELETE"}, {"status", 200}, {"times", 1},
         {"delay", 3000}, {"body", {{"statusCode", 200}, {"data", {{"_id", repotest::kVillaSale}}}}}});
  // The request is now under way, its answer held for 3000 ms, which leaves time for the notice
  // below to get in first.
  bloc.add(app::FolvanRemoveEvent{villa});
  world.post(QStringLiteral("notify"), repotest::toQt({{"event", "folvan_notify"},
                                                       {"type", "delete"},
                                                       {"data", {{"_id", repotest::kVillaSale}}}}));
  // The notice's reload takes it off the list first; then the held answer ends the deletion,
  // which emits once more when it succeeds and shows the error when it does not.
  ASSERT_TRUE(repotest::waitFor([&] { return bloc.state().indexOf(villa) < 0; }));
  // Created after the entry has gone, so it does not count the emission that removed it, only
  // those that follow.
  QSignalSpy spy(&bloc, &app::BlocBase::stateChanged);
  // The limit of 8000 ms has to stay above the 3000 ms delay, or the wait would give up before the
  // answer arrives.
  ASSERT_TRUE(repotest::waitFor([&] { return spy.count() > 0 || shownToasts().contains(kError); }, 8000));
  EXPECT_FALSE(shownToasts().contains(kError));
  EXPECT_LT(bloc.state().indexOf(villa), 0);
}

TEST_F(FolvanBlocTest, AMoveNeedsTwoStoredBindersAndKeepsReordering) {
  FolvanBloc& bloc = openSale();
  bloc.add(app::FolvanReorderEvent{});
  // Onto the phone-book or add tile's place, or from it: nothing.
  for (const auto& move : std::vector<std::pair<int, int>>{{0, 2}, {0, 3}, {2, 0}, {3, 1}, {-1, 0}, {0, -1}}) {
    bloc.add(app::FolvanChangeOrderEvent{move.first, move.second});
    EXPECT_EQ(names(bloc.state())[0], repotest::kApartmentSale) << move.first << "->" << move.second;
  }
  int told = 0;
  // Listens on the bus as another screen would. The handler counts into a local, so it has to be
  // told while this test is still running.
  app->bus().registerHandler("folvan_order", "order-test", [&](const broadcast::EventBus::Json&) { ++told; });
  bloc.add(app::FolvanChangeOrderEvent{0, 1});
  // The main screen hears of it: a local order brings no live notice.
  EXPECT_TRUE(repotest::waitFor([&] { return told == 1; }));
  EXPECT_EQ(names(bloc.state()),
            (std::vector<std::string>{repotest::kVillaSale, repotest::kApartmentSale, "-2000", "-3000"}));
  // The mode stays on after a move so that several binders can be moved in a row.
  EXPECT_EQ(bloc.state().status, FolvanStatus::reorder);
  // The store holds the new order: a reload shows it.
  bloc.add(app::FolvanRefreshEvent{});
  EXPECT_EQ(names(bloc.state())[0], repotest::kVillaSale);
}

TEST_F(FolvanBlocTest, RecountingOneBinderReadsItAgain) {
  FolvanBloc& bloc = openSale();
  const std::int64_t apartment = localId(bloc, repotest::kApartmentSale);
  // Edited through the repository, not the bloc. The event below carries nothing but the id, so
  // the new name can reach the list only by reading the binder again.
  static_cast<void>(repotest::await(app->folvanRepository().editFolvan(11, "دیگر", repotest::kApartmentSale)));
  bloc.add(app::FolvanRefreshItem{apartment});
  const int at = bloc.state().indexOf(apartment);
  ASSERT_GE(at, 0);
  EXPECT_EQ(bloc.state().folvans[at].folvan.name, "دیگر");
  EXPECT_TRUE(bloc.state().folvans[at].folvan.notSeenCount);
  // A virtual tile or an unknown id: nothing.
  const int before = log->count("FolvanRefreshItem");
  bloc.add(app::FolvanRefreshItem{0});
  bloc.add(app::FolvanRefreshItem{987654});
  // Both events were taken in, so the unchanged list below comes from ignoring them and not from
  // their getting lost.
  EXPECT_EQ(log->count("FolvanRefreshItem"), before + 2);
  EXPECT_EQ(bloc.state().folvans.size(), 4u);
}
