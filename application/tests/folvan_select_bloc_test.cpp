// The binder selection's state holder over a signed-in world of the server double: the
// candidates by tab and search, ticks that survive both, what a save sends, deletion (also
// when the live notice of it comes first), and a shelf that cannot be found.

#include <QTest>

#include "app/folvan/folvan_select_bloc.h"
#include "local_database/api/shelves_db_api.h"
#include "local_database/folvan_database.h"
#include "folvan_select_test_bed.h"
#include "main_shelves_test_bed.h"
#include "repository/folvan_repository.h"
#include "repository/form_repository.h"

#include <gtest/gtest.h>

using app::FolvanSelectBloc;
using app::FolvanSelectState;
using app::FolvanSelectStatus;
using repotest::Json;

namespace {

// A binder as its server id, or "trade/property" for a default binder never stored.
std::string nameOf(const repository::FolvanModel& model) {
  const localdb::Folvan& f = model.folvan;
  if (f.serverId) return *f.serverId;
  return std::to_string(f.tradeType) + "/" + std::to_string(f.propertyType);
}
std::vector<std::string> names(const std::vector<repository::FolvanModel>& list) {
  std::vector<std::string> out;
  for (const auto& model : list) out.push_back(nameOf(model));
  return out;
}
// Keeps the order of the given list, not the order in which the ticks were made; the expected
// lists below rely on that.
std::vector<std::string> ticked(const std::vector<repository::FolvanModel>& list) {
  std::vector<std::string> out;
  for (const auto& model : list)
    if (model.folvan.checked) out.push_back(nameOf(model));
  return out;
}

// Works on blocs alone, without a page. Each test opens its own through open(), and the fixture
// owns them until TearDown.
class FolvanSelectBlocTest : public mainshelves::SignedInScreen {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SignedInScreen::SetUp());
    ASSERT_TRUE(repository::FormRepository(app->folvanDatabase()).initDb(folvanselect::kForm));
  }
  void TearDown() override {
    // Weak pointers are taken before the owners are cleared, since a bloc may outlive its owner
    // for a while. The base class must not tear down the world until each of them has turned null.
    std::vector<QPointer<FolvanSelectBloc>> gone;
    for (auto& bloc : blocs) gone.emplace_back(bloc.get());
    blocs.clear();
    for (auto& g : gone) EXPECT_TRUE(repotest::waitFor([&] { return g.isNull(); }));
    SignedInScreen::TearDown();
  }

  // Turns a server id into the local id that the page is opened with. ADD_FAILURE marks the test
  // as failed but does not leave the function, hence the 0 for an unknown shelf.
  std::int64_t shelfId(const std::string& serverId) const {
    for (const auto& shelf : localdb::ShelvesDbApi(app->folvanDatabase()).getShelves())
      if (shelf.serverId == serverId) return shelf.id;
    ADD_FAILURE() << "no shelf " << serverId;
    return 0;
  }
  FolvanSelectBloc& open(const QString& shelvesId) {
    blocs.push_back(app::makeBloc<FolvanSelectBloc>(*app));
    // The reference stays good when further blocs are opened: the vector may move its owning
    // pointers, but not the blocs they point to.
    FolvanSelectBloc& bloc = *blocs.back();
    bloc.add(app::FolvanSelectInitialEvent{shelvesId});
    // Normal is reached for a shelf that does not exist as well, so this wait says that loading is
    // over, not that a shelf was found.
    EXPECT_TRUE(repotest::waitFor([&] { return bloc.state().status == FolvanSelectStatus::normal; }));
    return bloc;
  }
  FolvanSelectBloc& openSale() { return open(QString::number(shelfId(repotest::kSaleShelf))); }
  static void search(FolvanSelectBloc& bloc, const QString& text) {
    // The search event carries no text. The bloc reads it from the controller in its state, so the
    // text has to be set before the event is added.
    bloc.state().searchController->text = text;
    bloc.add(app::FolvanSelectSearchEvent{});
  }
  static void tick(FolvanSelectBloc& bloc, const std::string& name) {
    // Goes through all candidates and not just those shown, so a binder on another tab can be
    // ticked too. The event toggles: a second call for the same name takes the tick off.
    for (const auto& model : bloc.state().allFolvans) {
      if (nameOf(model) == name) {
        bloc.add(app::FolvanSelectCheckEvent::of(model.folvan));
        // Leaves at once, because the event just added changes the list this loop is walking over.
        return;
      }
    }
    ADD_FAILURE() << "no candidate " << name;
  }
  std::vector<Json> shelfPuts() const {
    std::vector<Json> out;
    for (const Json& entry : requests())
      if (entry.at("method") == "PUT" && entry.at("path").get<std::string>().rfind("/v1/folvan/shelf/", 0) == 0)
        out.push_back(entry);
    return out;
  }

  std::vector<Json> deletes() const {
    std::vector<Json> out;
    for (const Json& entry : requests())
      if (entry.at("method") == "DELETE") out.push_back(entry);
    return out;
  }

  std::vector<app::BlocPtr<FolvanSelectBloc>> blocs;
};

}  // namespace

TEST_F(FolvanSelectBlocTest, TabsAndTheSearchShowTheirCandidatesInOrder) {
  FolvanSelectBloc& bloc = openSale();
  const std::string apartment = repotest::kApartmentSale, villa = repotest::kVillaSale, rent = repotest::kRent;
  // Eleven candidates: three stored binders under their server ids and eight defaults written as
  // pairs. The villa binder comes last although its trade group is not the last one by number.
  EXPECT_EQ(names(bloc.state().allFolvans),
            (std::vector<std::string>{apartment, "1/51", rent, "5/50", "5/52", "9/50", "9/51", "10/50", "13/50",
                                      "13/52", villa}));
  // Ticks start out as the shelf's present contents; a save is later worked out against these two.
  EXPECT_EQ(ticked(bloc.state().allFolvans), (std::vector<std::string>{apartment, villa}));
  ASSERT_TRUE(bloc.state().shelves);
  EXPECT_EQ(bloc.state().selectedTab, 0);

  struct Case {
    int tab;
    QString keyword;
    std::vector<std::string> shown;
  };
  // Tab 0 holds sale and rent, tab 1 trade 5, tab 2 trades 9, 10 and 13. The keyword narrows the
  // tab it is used on: on tab 2 "آپارتمان" keeps just the pairs with property 50.
  const std::vector<Case> cases = {
      {0, {}, {apartment, "1/51", rent}},
      {1, {}, {"5/50", "5/52"}},
      {1, QStringLiteral("آپارتمان"), {"5/50"}},
      {2, QStringLiteral("آپارتمان"), {"9/50", "10/50", "13/50"}},
      {3, QStringLiteral("آپارتمان"), {}},  // the villa binder is named "ویلایی فروش"
      {3, QStringLiteral("ویلا"), {villa}},
      {0, QStringLiteral("ویلا"), {"1/51"}},  // the binder with filters only on tab 3
      {0, QStringLiteral("اجاره"), {rent}},
  };
  for (const Case& c : cases) {
    // The search first runs on the tab of the previous case, and the tab event then has to apply
    // the same keyword to the new tab. So each case also checks that changing tabs keeps the
    // keyword.
    search(bloc, c.keyword);
    bloc.add(app::FolvanSelectTabEvent{c.tab});
    EXPECT_EQ(bloc.state().selectedTab, c.tab);
    EXPECT_EQ(names(bloc.state().folvans), c.shown) << c.tab << " " << c.keyword.toStdString();
  }
  // Clearing the keyword keeps the tab.
  bloc.add(app::FolvanSelectTabEvent{1});
  search(bloc, QStringLiteral("آپارتمان"));
  search(bloc, QString());
  EXPECT_EQ(bloc.state().selectedTab, 1);
  EXPECT_EQ(names(bloc.state().folvans), (std::vector<std::string>{"5/50", "5/52"}));
}

TEST_F(FolvanSelectBlocTest, TicksSurviveTabsAndSearchesAndASaveSendsOnlyTheChanges) {
  FolvanSelectBloc& bloc = openSale();
  tick(bloc, repotest::kApartmentSale);  // stood on the shelf: taken off
  tick(bloc, "5/50");                    // never stored: created by the server
  tick(bloc, repotest::kRent);           // stored: put on by its id
  tick(bloc, "5/52");
  tick(bloc, "5/52");  // ticked and unticked again: nothing
  EXPECT_EQ(ticked(bloc.state().folvans), (std::vector<std::string>{repotest::kRent}));
  bloc.add(app::FolvanSelectTabEvent{1});
  EXPECT_EQ(ticked(bloc.state().folvans), (std::vector<std::string>{"5/50"}));
  search(bloc, QStringLiteral("حیاط دار"));
  bloc.add(app::FolvanSelectTabEvent{3});  // everything ticked is hidden now
  // List order again: the rent binder stands before "5/50" although it was ticked after it. The
  // villa binder has been ticked since loading.
  EXPECT_EQ(ticked(bloc.state().allFolvans),
            (std::vector<std::string>{repotest::kRent, "5/50", repotest::kVillaSale}));

  // Refused: the page stays with its ticks.
  fault({{"path", "folvan/shelf/" + repotest::kSaleShelf + "/folvan"}, {"method", "PUT"}, {"status", 500},
         {"times", 1}});
  bloc.add(app::FolvanSelectSubmitEvent{});
  // Both conditions are needed: the request is logged before its answer has been handled, and only
  // the end of saving shows that the refusal has arrived.
  ASSERT_TRUE(repotest::waitFor([&] { return shelfPuts().size() == 1 && !bloc.state().saving; }));
  EXPECT_EQ(bloc.state().status, FolvanSelectStatus::normal);
  EXPECT_EQ(ticked(bloc.state().allFolvans), (std::vector<std::string>{repotest::kRent, "5/50", repotest::kVillaSale}));

  // Empties the log so that the single PUT expected below is that of the second save.
  clearRequests();
  bloc.add(app::FolvanSelectSubmitEvent{});
  ASSERT_TRUE(repotest::waitFor([&] { return bloc.state().status == FolvanSelectStatus::close; }));
  const auto puts = shelfPuts();
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(puts[0].at("path"), "/v1/folvan/shelf/" + repotest::kSaleShelf + "/folvan");
  const Json& body = puts[0].at("body");
  // Only the binder that was taken off is listed. The villa binder stood on the shelf and still
  // does, so it appears in neither list.
  EXPECT_EQ(body.at("folvan_remove"), Json::array({repotest::kApartmentSale}));
  // A default binder has no id to send, so it is described by its trade, its property and the
  // colour generated for trade 5.
  const Json proposed{{"folvan",
                       {{"trade_ref", 5},
                        {"property_ref", 50},
                        {"color", repository::FolvanRepository::generatedColor(5)}}}};
  EXPECT_EQ(body.at("folvan_add"), Json::array({Json{{"folvan_id", repotest::kRent}}, proposed}));
  // The shelf now holds exactly the ticked binders.
  std::vector<std::string> onShelf;
  // The created binder may carry a server id by now, which the test cannot know. So only the two
  // known ids are used as names and anything else is written as its pair, giving "5/50" either
  // way.
  for (const auto& model : app->folvanRepository().getShelvesFolvans(shelfId(repotest::kSaleShelf)))
    onShelf.push_back(model.folvan.serverId == repotest::kVillaSale || model.folvan.serverId == repotest::kRent
                          ? *model.folvan.serverId
                          : std::to_string(model.folvan.tradeType) + "/" + std::to_string(model.folvan.propertyType));
  // Both sides are sorted because only the contents of the shelf matter here, not their order.
  std::sort(onShelf.begin(), onShelf.end());
  std::vector<std::string> expected = {repotest::kVillaSale, repotest::kRent, "5/50"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(onShelf, expected);
}

TEST_F(FolvanSelectBlocTest, ASaveInFlightIgnoresFurtherPresses) {
  FolvanSelectBloc& bloc = openSale();
  // The delayed answer keeps the first save under way while the next two presses arrive.
  fault({{"path", "folvan/shelf/" + repotest::kSaleShelf + "/folvan"}, {"method", "PUT"}, {"delay", 1500},
         {"times", 1}});
  bloc.add(app::FolvanSelectSubmitEvent{});
  // The flag is up as soon as add() returns, long before the answer, and that is what makes the
  // further presses harmless.
  EXPECT_TRUE(bloc.state().saving);
  bloc.add(app::FolvanSelectSubmitEvent{});
  bloc.add(app::FolvanSelectSubmitEvent{});
  ASSERT_TRUE(repotest::waitFor([&] { return bloc.state().status == FolvanSelectStatus::close; }));
  EXPECT_EQ(shelfPuts().size(), 1u);
}

TEST_F(FolvanSelectBlocTest, ADeletedBinderLeavesEveryTabAndEverySave) {
  FolvanSelectBloc& bloc = openSale();
  // Only the villa binder is on this tab, which makes the rent binder below one that exists but is
  // not shown.
  bloc.add(app::FolvanSelectTabEvent{3});
  // Unknown or empty ids, and a binder not shown, ask for nothing.
  clearRequests();
  bloc.add(app::FolvanSelectRemoveEvent{""});
  bloc.add(app::FolvanSelectRemoveEvent{repotest::kRent});
  // An empty log proves something only once no handler is left that could still send a request.
  ASSERT_TRUE(repotest::waitFor([&] { return bloc.runningHandlers() == 0; }));
  EXPECT_TRUE(deletes().empty());

  fault({{"path", "folvan/" + repotest::kVillaSale}, {"method", "DELETE"}, {"status", 500}, {"times", 1}});
  bloc.add(app::FolvanSelectRemoveEvent{repotest::kVillaSale});
  ASSERT_TRUE(repotest::waitFor([&] { return deletes().size() == 1; }));
  // The logged request is not enough: the handler must also have dealt with the refusal before the
  // list is checked for the binder still being there.
  ASSERT_TRUE(repotest::waitFor([&] { return bloc.runningHandlers() == 0; }));
  EXPECT_EQ(names(bloc.state().folvans), (std::vector<std::string>{repotest::kVillaSale}));

  bloc.add(app::FolvanSelectRemoveEvent{repotest::kVillaSale});
  ASSERT_TRUE(repotest::waitFor([&] { return bloc.state().folvans.empty(); }));
  // Searching and changing the tab build the shown list afresh, and the deleted binder must not
  // come back from the full list.
  search(bloc, QString());
  bloc.add(app::FolvanSelectTabEvent{3});
  EXPECT_TRUE(bloc.state().folvans.empty());
  EXPECT_EQ(ticked(bloc.state().allFolvans), (std::vector<std::string>{repotest::kApartmentSale}));

  // It stood on the shelf: a save does not take it off again (the server did).
  clearRequests();
  bloc.add(app::FolvanSelectSubmitEvent{});
  ASSERT_TRUE(repotest::waitFor([&] { return bloc.state().status == FolvanSelectStatus::close; }));
  // The save is sent even with nothing to change, and its removal list is empty although the villa
  // binder was on the shelf at loading.
  EXPECT_EQ(shelfPuts().at(0).at("body").at("folvan_remove"), Json::array());
}

TEST_F(FolvanSelectBlocTest, ADeletionTheLiveNoticeReportedFirstIsNoError) {
  FolvanSelectBloc& bloc = openSale();
  bloc.add(app::FolvanSelectTabEvent{3});
  // The answer to the deletion is held back for three seconds, which lets the live notice posted
  // below overtake it.
  fault({{"path", "folvan/" + repotest::kVillaSale}, {"method", "DELETE"}, {"status", 200}, {"times", 1},
         {"delay", 3000}, {"body", {{"statusCode", 200}, {"data", {{"_id", repotest::kVillaSale}}}}}});
  bloc.add(app::FolvanSelectRemoveEvent{repotest::kVillaSale});
  world.post(QStringLiteral("notify"), repotest::toQt({{"event", "folvan_notify"},
                                                       {"type", "delete"},
                                                       {"data", {{"_id", repotest::kVillaSale}}}}));
  // The notice takes the binder out of the local database first; the bloc's list is waited for
  // separately, as it may follow later.
  ASSERT_TRUE(repotest::waitFor([&] { return !app->folvanRepository().findByServerId(repotest::kVillaSale); }));
  ASSERT_TRUE(repotest::waitFor([&] { return bloc.state().folvans.empty(); }));
  EXPECT_TRUE(shownToasts().isEmpty()) << shownToasts().join(QLatin1Char('\n')).toStdString();
}

TEST_F(FolvanSelectBlocTest, AShelfThatCannotBeFoundGivesEmptyListsAndSavesNothing) {
  // A shelf removed before the page loads.
  const std::int64_t rent = shelfId(repotest::kRentShelf);
  localdb::ShelvesDbApi(app->folvanDatabase()).removeShelves(repotest::kRentShelf);
  // Four ways to miss a shelf: two texts that are no number, a number no shelf has, and the id of
  // a shelf that has just been removed.
  for (const QString& id : {QStringLiteral("null"), QStringLiteral("abc"), QStringLiteral("999999"),
                            QString::number(rent)}) {
    FolvanSelectBloc& bloc = open(id);
    EXPECT_FALSE(bloc.state().shelves) << id.toStdString();
    EXPECT_TRUE(bloc.state().allFolvans.empty());
    EXPECT_TRUE(bloc.state().folvans.empty());
    bloc.add(app::FolvanSelectSubmitEvent{});
    // Nothing is expected to happen, so there is no condition to wait for. The pause gives an
    // unwanted save time to show in the status or in the log.
    QTest::qWait(50);
    EXPECT_EQ(bloc.state().status, FolvanSelectStatus::normal);
  }
  EXPECT_TRUE(shelfPuts().empty());
}
