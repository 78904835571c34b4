// The binder repository over a real store and the server double, signed in as the agency
// manager: the binder picker's choice, the titles of a binder, and what the server operations
// send and store (or, when they fail, leave alone).

#include "local_database/api/folvan_db_api.h"
#include "local_database/api/form_db_api.h"
#include "local_database/api/shelves_db_api.h"
#include "local_database/folvan_database.h"
#include "repository/folvan_repository.h"
#include "repository/shelves_repository.h"
#include "folvan_test_fixture.h"
#include "repository_test_bed.h"

using repository::FolvanModel;
using repository::FolvanRepository;
using namespace repotest;

namespace {

// Each helper builds a fresh repository or store API over the same app database, so whatever a
// test saves with one call and reads with the next has to survive outside the repository object.
// folvans() goes through the code under test; folvanDb() goes straight to the store, for setting
// rows up and for checking them independently.
class FolvanRepositoryTest : public SignedInRepository {
 protected:
  FolvanRepository folvans() const { return FolvanRepository(app->folvanApi(), app->folvanDatabase()); }
  localdb::FolvanDbApi folvanDb() const { return localdb::FolvanDbApi(app->folvanDatabase()); }

  void download() { storeSmallWorldFolvans(app->folvanDatabase()); }
  // Looks a shelf up by its server id because the repository's list and order calls want the local
  // id. ASSERT_* cannot be used in a function that returns a value, so a missing shelf is recorded
  // as a failure and the test carries on with an empty record; read that message before the ones
  // that follow it.
  localdb::Shelves storedShelf(const std::string& serverId) const {
    for (auto& shelf : localdb::ShelvesDbApi(app->folvanDatabase()).getShelves()) {
      if (shelf.serverId == serverId) return shelf;
    }
    ADD_FAILURE() << "shelf " << serverId << " is not stored";
    return {};
  }
  // Gives the shelf's binders as server ids in the order the repository lists them, so tests
  // compare order and membership at once. A binder without a server id shows up as "?" instead of
  // being dropped, which keeps the length right.
  std::vector<std::string> shelfOrder(const std::string& shelfServerId) const {
    std::vector<std::string> ids;
    for (const auto& model : folvans().getShelvesFolvans(storedShelf(shelfServerId).id))
      ids.push_back(model.folvan.serverId.value_or("?"));
    return ids;
  }
  // A binder stored as the server would send it.
  localdb::Folvan store(const std::string& id, std::int64_t trade, std::int64_t property, Json filter = Json::array(),
                        std::optional<std::string> shelf = std::nullopt) {
    // The name is null and the access list empty unless a test changes them later; with the
    // default arguments there is also no filter and no shelf. The shelf is given by its server id,
    // and it must be stored before a binder is put on it, as the picker test does with "s1".
    return folvanDb().saveFolvan(Json{{"_id", id},
                                      {"name", nullptr},
                                      {"trade_ref", trade},
                                      {"property_ref", property},
                                      {"color", 1},
                                      {"filter", std::move(filter)},
                                      {"access", Json::array()}},
                                 shelf);
  }
  // A form whose only general card is that of sales, offering apartments (50) and courtyard
  // houses (52).
  void storeForm() const {
    // The toggle keys are the property codes the picker pairs with a trade. With this one card the
    // test expects (1, 50) and (1, 52), and the same two codes again under trade 9.
    const Json toggle50{{"key", 50}, {"parent_key", "property"}, {"title", "آپارتمان"}, {"request_title", "آپارتمان"}};
    const Json toggle52{{"key", 52}, {"parent_key", "property"}, {"title", "حیاط دار"}, {"request_title", "حیاط دار"}};
    const Json form = Json::array({Json{{"trade_type", 1},
                                        {"property_type", -1},
                                        {"title", "نوع ملک"},
                                        {"single_select", 0},
                                        {"inputs", Json::array()},
                                        {"toggles", Json::array({toggle50, toggle52})}}});
    // initDb takes the form as text, hence the dump.
    localdb::FormDbApi(app->folvanDatabase()).initDb(form.dump());
  }
};

// One expected entry of the picker, reduced to what tells entries apart. onShelf serves twice,
// since the test expects the checked flag to equal it.
struct Slot {
  std::optional<std::string> serverId;  // none: a generated binder
  std::int64_t trade;
  std::int64_t property;
  bool onShelf;
};

}  // namespace

// Five stored binders and one form card should give seven entries: two sale slots filled by stored
// binders, two archived slots that are generated, and the three binders that took no slot.
TEST_F(FolvanRepositoryTest, ThePickerOffersASlotPerFormPairThenEveryOtherBinder) {
  // With neither a form nor a binder stored there are no slots and no rest, and a missing shelf is
  // accepted.
  EXPECT_TRUE(folvans().getAllFolvans(std::nullopt).empty());

  storeForm();
  const Json shelfRecord{{"_id", "s1"}, {"name", "قفسه"}, {"type", 0}, {"color", 1}, {"access", Json::array()},
                         {"folvan", Json::array()}, {"user_ref", kManager}};
  localdb::ShelvesDbApi(app->folvanDatabase()).saveShelves(shelfRecord);
  store("a50", 1, 50);
  // The one binder placed on s1, so exactly one expected entry has onShelf and checked set.
  store("b52", 1, 52, Json::array(), "s1");
  // Same pair as a50, which was stored earlier and therefore holds the slot; this one has to
  // reappear among the rest and not vanish as a duplicate. The filtered d50 below lands there as
  // well.
  store("c50", 1, 50);
  store("d50", 1, 50, Json::array({{{"key", "meter.area"}, {"value", {{"value_1", "100"}}}}}));
  store("e50", 2, 50);  // no general card for rent: no slot
  const localdb::Shelves shelf = storedShelf("s1");

  const auto choice = folvans().getAllFolvans(shelf);
  const std::vector<Slot> expected = {
      {"a50", 1, 50, false}, {"b52", 1, 52, true},  // the sale slots, the first stored of a pair
      {std::nullopt, 9, 50, false}, {std::nullopt, 9, 52, false},  // archived sales take sale's card
      {"c50", 1, 50, false}, {"d50", 1, 50, false}, {"e50", 2, 50, false},  // the rest, in store order
  };
  // Must be fatal: the loop indexes choice by the expected size and would read past the end of a
  // shorter list.
  ASSERT_EQ(choice.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // Adds the index to failure messages, which would otherwise not tell which of the seven
    // entries differed.
    SCOPED_TRACE(i);
    const localdb::Folvan& folvan = choice[i].folvan;
    EXPECT_EQ(folvan.serverId, expected[i].serverId);
    EXPECT_EQ(folvan.tradeType, expected[i].trade);
    EXPECT_EQ(folvan.propertyType, expected[i].property);
    EXPECT_EQ(folvan.onShelf, expected[i].onShelf);
    // The picker opens with the binders already on the shelf ticked, so here only b52 is.
    EXPECT_EQ(folvan.checked, expected[i].onShelf);
    // A generated binder has no row in the store: its local id is 0 and it has no server id. Its
    // colour is derived from the trade, 20 for trade 9, whereas a stored binder brings its own.
    if (!expected[i].serverId) {
      EXPECT_EQ(folvan.id, 0);
      EXPECT_EQ(folvan.color, 20) << "archived trades are drawn in one colour";
    }
  }
}

TEST_F(FolvanRepositoryTest, TitlesOfABinder) {
  // 49 and 69 lie just outside the titled codes tried here. Both get an empty title, yet the
  // generated binder still keeps the code it was given.
  for (const auto& [code, title] : std::vector<std::pair<std::int64_t, std::string>>{
           {50, "آپارتمان"}, {59, "هتل"}, {66, "زیر زمین"}, {68, "سوئیت"}, {69, ""}, {49, ""}}) {
    EXPECT_EQ(FolvanRepository::generatedFolvan(1, code).propertyType, code);
    EXPECT_EQ(folvans().getModel(FolvanRepository::generatedFolvan(1, code)).getPropertyTitle(), title) << code;
  }
  // Trade 10 with property 52 shows how the long title is put together: the trade title comes
  // first, then the property title. A generated binder has no name and counts as a default one.
  const FolvanModel archivedRent = folvans().getModel(FolvanRepository::generatedFolvan(10, 52));
  EXPECT_EQ(archivedRent.getChronologicalTitle(), "بایگانی اجاره حیاط دار");
  EXPECT_EQ(archivedRent.getTradeTitle(), "بایگانی اجاره");
  EXPECT_FALSE(archivedRent.hasName());
  EXPECT_TRUE(archivedRent.isDefaultFolvan());

  // Trades 1 to 4 have a colour each and 5 to 8 repeat them in the same order, so 6 gets 16 just
  // as 2 does. The pairs for 9 and 16 check that archived trades share 20.
  const std::vector<std::pair<std::int64_t, std::int64_t>> colors = {{1, 4}, {5, 4},  {2, 16}, {6, 16}, {3, 9},
                                                                     {7, 9}, {4, 13}, {8, 13}, {9, 20}, {16, 20}};
  for (const auto& [trade, color] : colors) EXPECT_EQ(FolvanRepository::generatedColor(trade), color) << trade;

  // store() leaves the name null, so this binder is as nameless as a generated one; being nameless
  // is therefore not enough to count as default when a filter is set.
  const localdb::Folvan filtered =
      store("f1", 1, 50, Json::array({{{"key", "meter.area"}, {"value", {{"value_1", "100"}}}}}));
  EXPECT_TRUE(folvans().getModel(filtered).hasFilter());
  EXPECT_FALSE(folvans().getModel(filtered).isDefaultFolvan());
}

TEST_F(FolvanRepositoryTest, CreateSendsTheBinderAndStoresItLastOnTheShelf) {
  // A fatal assertion inside a called function only leaves that function; the wrapper ends the
  // test as well, so nothing below runs on a half-filled store.
  ASSERT_NO_FATAL_FAILURE(download());
  // Fixes the starting order, without which "last on the shelf" below would prove nothing.
  ASSERT_EQ(shelfOrder(kSaleShelf), (std::vector<std::string>{kApartmentSale, kVillaSale}));
  // Empties the log so that the single request expected below can only be the creation.
  clearRequests();

  const std::vector<localdb::FilterModel> filters = {
      localdb::FilterModel("price.price_1", localdb::FilterValueModel("1000", "2000"))};
  const auto created = await(folvans().createFolvan({kAgentAll}, 7, filters, "نو", 53, kSaleShelf, 1));
  ASSERT_TRUE(created);
  const auto log = requests(QStringLiteral("/v1/folvan"));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].at("method"), "POST");
  std::vector<std::string> keys;
  for (const auto& item : log[0].at("body").items()) keys.push_back(item.key());
  // The keys are compared as a list, so an extra key, a missing one or a changed order fails. Note
  // that creation says trade_id and property_id, while stored records and the shelf change say
  // trade_ref and property_ref.
  EXPECT_EQ(keys, (std::vector<std::string>{"shelf_id", "name", "trade_id", "property_id", "access", "color", "filter"}));
  // A filter's two bounds travel nested under "value", in the same shape the stored records use.
  EXPECT_EQ(log[0].at("body").at("filter"),
            Json::parse(R"([{"key":"price.price_1","value":{"value_1":"1000","value_2":"2000"}}])"));

  // A local id other than 0 shows that the returned binder is the stored row and not merely an
  // echo of the arguments.
  EXPECT_NE(created->folvan.id, 0);
  EXPECT_EQ(created->folvan.name, "نو");
  EXPECT_EQ(created->folvan.filters.size(), 1u);
  EXPECT_EQ(shelfOrder(kSaleShelf),
            (std::vector<std::string>{kApartmentSale, kVillaSale, created->folvan.serverId.value_or("")}));

  // Refused: nothing is stored and nothing answered.
  const auto before = folvanDb().getAllFolvans().size();
  // The fault applies to one request only. The count above was taken after the successful
  // creation, so it already includes that binder.
  fault({{"path", "folvan"}, {"method", "POST"}, {"status", 500}, {"times", 1}});
  EXPECT_FALSE(await(folvans().createFolvan({}, 1, {}, "دیگر", 50, kSaleShelf, 1)));
  EXPECT_EQ(folvanDb().getAllFolvans().size(), before);
  // One error in the whole test: the refused creation reports itself once, and the successful one
  // reported none.
  EXPECT_EQ(errors.size(), 1u);
}

TEST_F(FolvanRepositoryTest, ManageFolvansPlacesTheAddedAfterTheLastAndRefreshesOnceStored) {
  ASSERT_NO_FATAL_FAILURE(download());
  clearRequests();
  // Filled from inside the refresh call, so it records what the store held at that moment. Reading
  // the order only after the await could not tell a refresh that came too early from one that came
  // in time.
  std::vector<std::string> orderAtRefresh;
  onCall = [&](const std::string& name) {
    if (name == "refreshUi") orderAtRefresh = shelfOrder(kSaleShelf);
  };

  // stored() puts an existing binder on the shelf by its server id; proposed() describes one by
  // trade, property and colour that the server has yet to create.
  const bool done = await(folvans().manageFolvans(
      {api::FolvanOnShelf::stored(kRent), api::FolvanOnShelf::proposed(1, 53, 4)}, {}, kSaleShelf));
  ASSERT_TRUE(done);
  const auto log = requests(QStringLiteral("/v1/folvan/shelf/") + QString::fromStdString(kSaleShelf) + "/folvan");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].at("method"), "PUT");
  // The two kinds of addition look different on the wire: a stored binder is just a folvan_id, a
  // proposed one is a whole folvan object. The order of the list is the order in which they join
  // the shelf.
  EXPECT_EQ(log[0].at("body"),
            Json::parse(R"({"folvan_remove":[],"folvan_add":[{"folvan_id":")" + kRent +
                        R"("},{"folvan":{"trade_ref":1,"property_ref":53,"color":4}}]})"));

  const auto order = shelfOrder(kSaleShelf);
  ASSERT_EQ(order.size(), 4u);
  // The first three ids are known beforehand. The fourth is given by the server, so that binder is
  // looked up by its position and checked by its trade and property.
  EXPECT_EQ((std::vector<std::string>(order.begin(), order.begin() + 3)),
            (std::vector<std::string>{kApartmentSale, kVillaSale, kRent}));
  const auto createdBinder = folvans().findByServerId(order[3]);
  ASSERT_TRUE(createdBinder);
  EXPECT_EQ(createdBinder->folvan.tradeType, 1);
  EXPECT_EQ(createdBinder->folvan.propertyType, 53);
  // Checked before the second change below, which could add another refresh and overwrite the
  // captured order.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "refreshUi"), 1);
  EXPECT_EQ(orderAtRefresh, order) << "the pages reload once the store holds the change";

  // Taking one off the shelf.
  EXPECT_TRUE(await(folvans().manageFolvans({}, {kRent}, kSaleShelf)));
  // The remaining binders close the gap and keep their order, the newly created one included.
  EXPECT_EQ(shelfOrder(kSaleShelf), (std::vector<std::string>{kApartmentSale, kVillaSale, order[3]}));
}

TEST_F(FolvanRepositoryTest, ManageFolvansWithABadAnswerOrAnUnknownShelfStoresNothing) {
  ASSERT_NO_FATAL_FAILURE(download());
  const auto before = folvanDb().getAllFolvans().size();
  const std::string path = "folvan/shelf/" + kSaleShelf + "/folvan";

  // The answer is successful in form but lists no created binder although one was proposed.
  // Nothing could be stored for it, so the call has to fail as a whole.
  answerOnce("PUT", path, Json{{"created", Json::array()}});
  EXPECT_FALSE(await(folvans().manageFolvans({api::FolvanOnShelf::proposed(1, 53, 4)}, {}, kSaleShelf)));
  // The same request again, now with a plain server error; the prepared answer above was used up
  // by the first call.
  fault({{"path", path}, {"method", "PUT"}, {"status", 500}, {"times", 1}});
  EXPECT_FALSE(await(folvans().manageFolvans({api::FolvanOnShelf::proposed(1, 53, 4)}, {}, kSaleShelf)));

  // The server knows the shelf, this store does not.
  localdb::ShelvesDbApi(app->folvanDatabase()).removeShelves(kSaleShelf);
  // The binder itself is stored, so the missing shelf is the sole reason for this failure.
  EXPECT_FALSE(await(folvans().manageFolvans({api::FolvanOnShelf::stored(kRent)}, {}, kSaleShelf)));

  // The count was taken while the shelf was still stored, so the match also shows that removing a
  // shelf leaves its binders in place.
  EXPECT_EQ(folvanDb().getAllFolvans().size(), before);
  // None of the three failed calls may make the pages reload.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "refreshUi"), 0);
}

TEST_F(FolvanRepositoryTest, EditRemoveAndAccessChangeTheStoreOnlyOnceAnswered) {
  ASSERT_NO_FATAL_FAILURE(download());

  const auto edited = await(folvans().editFolvan(9, "آپارتمان", kApartmentSale));
  ASSERT_TRUE(edited);
  EXPECT_EQ(edited->folvan.color, 9);
  // The returned model alone would not prove a stored change, so the colour is read back through a
  // new repository.
  EXPECT_EQ(folvans().findByServerId(kApartmentSale)->folvan.color, 9);

  // The first list is granted and the last one withdrawn. The binder starts out shared with
  // kAgentAll, so one call swaps the single entry for kAgentNone.
  EXPECT_TRUE(await(folvans().changeAccess({kAgentNone}, kApartmentSale, {kAgentAll})));
  EXPECT_EQ(folvans().findByServerId(kApartmentSale)->folvan.access, (std::vector<std::string>{kAgentNone}));

  // Fails one deletion only; the later removal of the same binder gets through.
  fault({{"path", "folvan/" + kVillaSale}, {"method", "DELETE"}, {"status", 500}, {"times", 1}});
  EXPECT_FALSE(await(folvans().removeFolvan(kVillaSale)));
  EXPECT_TRUE(folvans().findByServerId(kVillaSale));

  // Taking a binder off a shelf is a separate operation from deleting it, which is why the same
  // binder can still be removed afterwards.
  EXPECT_TRUE(await(folvans().removeFolvanFromShelves(kVillaSale, kSaleShelf)));
  EXPECT_EQ(shelfOrder(kSaleShelf), (std::vector<std::string>{kApartmentSale}));
  // The live notification of the removal may reach the store before the answer does; either
  // way the binder is gone.
  static_cast<void>(await(folvans().removeFolvan(kVillaSale)));
  EXPECT_TRUE(waitFor([&] { return !folvans().findByServerId(kVillaSale); }));
}

TEST_F(FolvanRepositoryTest, OrderSortAndScrollAreLocal) {
  ASSERT_NO_FATAL_FAILURE(download());
  // Reordering works with positions and the local shelf id, and it answers at once, with nothing
  // to await.
  const std::int64_t shelf = storedShelf(kSaleShelf).id;
  // The shelf holds two binders, so 5 is no valid start and -1 no valid target. Both calls return
  // false and leave the order untouched.
  EXPECT_FALSE(folvans().changeOrder(5, 0, shelf)) << "outside the list";
  EXPECT_FALSE(folvans().changeOrder(0, -1, shelf));
  EXPECT_EQ(shelfOrder(kSaleShelf), (std::vector<std::string>{kApartmentSale, kVillaSale}));
  EXPECT_TRUE(folvans().changeOrder(0, 1, shelf));
  EXPECT_EQ(shelfOrder(kSaleShelf), (std::vector<std::string>{kVillaSale, kApartmentSale}));

  const std::int64_t id = folvans().findByServerId(kApartmentSale)->folvan.id;
  folvans().changeFolvanSort("price.price_1", "asc", id);
  folvans().changeFolvanSort("price.price_1", "asc", 999999);  // no such binder: nothing happens
  EXPECT_EQ(folvans().findByServerId(kApartmentSale)->folvan.orderField, "price.price_1");

  // 0 is the id of a binder that is not stored, such as a generated one. Saving for it is accepted
  // without an error, but nothing is kept.
  folvans().saveScrollPosition(0, 120.5);
  EXPECT_FALSE(folvans().getScrollPosition(0));
  folvans().saveScrollPosition(id, 120.5);
  // Fatal because the next line dereferences the result.
  ASSERT_TRUE(folvans().getScrollPosition(id));
  EXPECT_DOUBLE_EQ(folvans().getScrollPosition(id)->position, 120.5);
  EXPECT_TRUE(requests(QStringLiteral("/v1/folvan")).empty());
}

// A member sees only the binders shared with it, in the picker as in its own list.
class FolvanRepositoryAgentTest : public FolvanRepositoryTest {
 protected:
  // Signs the whole fixture in as an agent while keeping every helper of the manager's tests. The
  // account is the one the tests call kAgentAll.
  QString role() const override { return QStringLiteral("agent-all-rights"); }
};

TEST_F(FolvanRepositoryAgentTest, AMemberListsOnlyTheBindersSharedWithIt) {
  // The binders of the account as the manager's device would hold them, whatever the member's
  // download brings.
  store(kApartmentSale, 1, 50);
  // store() writes an empty access list, so the grant is made separately. The villa binder gets
  // none and has to stay hidden from the member.
  folvanDb().changeAccess({kAgentAll}, kApartmentSale, {});
  store(kVillaSale, 1, 51);
  std::vector<std::string> listed;
  for (const auto& model : folvans().getUserFolvans()) listed.push_back(model.folvan.serverId.value_or(""));
  EXPECT_EQ(listed, (std::vector<std::string>{kApartmentSale}));

  localdb::ShelvesDbApi(app->folvanDatabase())
      .saveShelves(Json{{"_id", "s1"}, {"name", "قفسه"}, {"type", 0}, {"color", 1}, {"access", Json::array({kAgentAll})},
                        {"folvan", Json::array()}, {"user_ref", kManager}});
  listed.clear();
  // The picker appends stored binders that took no slot, so the unshared villa would appear here
  // if the access rule applied to the member's own list alone.
  for (const auto& model : folvans().getAllFolvans(storedShelf("s1"))) listed.push_back(model.folvan.serverId.value_or(""));
  EXPECT_EQ(listed, (std::vector<std::string>{kApartmentSale})) << "no form is stored: no slots";
}

TEST_F(FolvanRepositoryTest, ARemovalTheLiveNoticeReportedFirstStillSucceeds) {
  ASSERT_NO_FATAL_FAILURE(download());
  // The server's answers are held back while the live notices of the same removals arrive:
  // the store no longer holds what the answer then removes.
  const auto heldAnswer = [&](const std::string& path, const Json& data) {
    // The delay has to outlast the arrival of the notice. Were the answer to come first, the test
    // would pass without ever reaching the case it is about.
    fault({{"path", path}, {"method", "DELETE"}, {"status", 200}, {"times", 1}, {"delay", 3000},
           {"body", {{"statusCode", 200}, {"data", data}}}});
  };
  const auto notify = [&](const char* event, const std::string& type, const Json& data) {
    world.post(QStringLiteral("notify"), toQt({{"event", event}, {"type", type}, {"data", data}}));
  };

  heldAnswer("folvan/shelf/" + kSaleShelf + "/" + kApartmentSale, true);
  // Kept without awaiting it, so the notice can be sent and take effect before the answer is
  // looked at.
  auto offShelf = folvans().removeFolvanFromShelves(kApartmentSale, kSaleShelf);
  notify("shelf_notify", "folvan_remove", {{"folvan_id", kApartmentSale}, {"shelf_id", kSaleShelf}});
  // Fatal, because the success checked next means something only once the notice has already
  // changed the store.
  ASSERT_TRUE(waitFor([&] { return shelfOrder(kSaleShelf) == std::vector<std::string>{kVillaSale}; }));
  EXPECT_TRUE(await(std::move(offShelf)));

  // The same race for a full deletion. Here the answer carries the binder's id, where the shelf
  // removal answered a plain true.
  heldAnswer("folvan/" + kVillaSale, {{"_id", kVillaSale}});
  auto removal = folvans().removeFolvan(kVillaSale);
  notify("folvan_notify", "delete", {{"_id", kVillaSale}});
  ASSERT_TRUE(waitFor([&] { return !folvans().findByServerId(kVillaSale); }));
  // The binder is already gone from the store, yet the call reports success, since the server
  // accepted what was asked.
  EXPECT_TRUE(await(std::move(removal)));
}
