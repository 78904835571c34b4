// The file list's state holder over a signed-in world of the server double and a real store:
// the first page with its tabs, paging, tab, trade and order changes, the binder access rule of
// agents (against a brute-force recount over a random store), and the match page with tagging.

#include <QPointer>
#include <QSignalSpy>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "app/file/list/action_bar/file_list_selection_bar.h"
#include "app/file/list/state/file_list_bloc.h"
#include "broadcast/event_bus.h"
#include "local_database/api/account_db_api.h"
#include "local_database/api/file_db_api.h"
#include "local_database/api/folvan_db_api.h"
#include "local_database/api/form_db_api.h"
#include "local_database/api/initial_db_api.h"
#include "local_database/entities/file.h"
#include "local_database/folvan_database.h"
#include "repository/account_repository.h"
#include "repository/file_repository.h"
#include "repository/folvan_repository.h"
#include "repository/shelves_repository.h"
#include "repository_test_bed.h"
#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>

using app::FileListBloc;
using app::FileListOpenModel;
using app::FileListPageType;
using app::FileListState;
using app::FileListStatus;
using localdb::FilterModel;
using localdb::FilterValueModel;
using repotest::Json;

namespace {

// Base that storeFile adds the running code to for its register, create and created_at dates: the
// first file stored gets kBlocDate + 1, the second kBlocDate + 2. One test subtracts it again to
// turn an edit date back into a code.
constexpr std::int64_t kBlocDate = 1'700'000'000'000;

// The values a test may vary for one file. Tests use designated initialisers to name only what
// matters to them, so a change of a default here shifts files that tests rely on being of trade 1,
// kind 50 or price_2 1000.
struct Stored {
  std::int64_t trade = 1;
  std::int64_t property = 50;
  std::int64_t price1 = 100;
  std::int64_t price2 = 1000;
  double area = 100;
  std::vector<std::string> districts = {};
  std::int64_t room = 2;
};

// Takes the page's own file list as well as what the repository returns. A file without a server
// id gives an empty string instead of being left out, so the length and the positions still match
// the list.
template <typename Files>
std::vector<std::string> blocIds(const Files& files) {
  std::vector<std::string> out;
  for (const auto& f : files) out.push_back(f.file()->serverId.value_or(""));
  return out;
}

// The same, sorted: for lists whose order is that of edits made within one millisecond.
template <typename Files>
std::vector<std::string> idSet(const Files& files) {
  auto out = blocIds(files);
  std::sort(out.begin(), out.end());
  return out;
}

// Drives pages as the program does, through events and waits on the bloc's state. The fixture owns
// the blocs it opens and keeps them until TearDown, so a test can hold several pages open over one
// store.
class FileListBlocTest : public repotest::SignedInRepository {
 protected:
  // Clearing the vector only starts the end of the blocs, so weak pointers are taken first and
  // each is waited on until it reads null. The base class goes last, because the blocs were made
  // over its app.
  void TearDown() override {
    std::vector<QPointer<FileListBloc>> gone;
    for (auto& bloc : blocs) gone.emplace_back(bloc.get());
    blocs.clear();
    for (auto& g : gone) EXPECT_TRUE(repotest::waitFor([&] { return g.isNull(); }));
    SignedInRepository::TearDown();
  }

  localdb::FolvanDatabase& db() const { return app->folvanDatabase(); }

  // Sales offer apartments (50), villas (51) and shops (52).
  void storeForm() const {
    // The order of the toggles is the order of the tabs the tests index: tabs[0] is 50, tabs[1] is
    // 51 and tabs[2] is 52. Reordering them breaks the tests that pick tabs by position.
    Json toggles = Json::array();
    for (const auto& [key, title] : std::vector<std::pair<int, const char*>>{{50, "آپارتمان"}, {51, "ویلا"}, {52, "مغازه"}})
      toggles.push_back({{"key", key}, {"parent_key", "property"}, {"title", title}, {"request_title", title}});
    localdb::FormDbApi(db()).initDb(Json::array({Json{{"trade_type", 1},
                                                       {"property_type", -1},
                                                       {"title", "نوع ملک"},
                                                       {"single_select", 0},
                                                       {"inputs", Json::array()},
                                                       {"toggles", toggles}}})
                                        .dump());
  }

  // A file of the agency as the server sends it; later files are edited later.
  void storeFile(const std::string& id, const Stored& s) const {
    Json districts = Json::array();
    for (const std::string& d : s.districts) districts.push_back({{"_id", d}, {"title", "محله " + d}});
    // The code is raised inside the braces, and a braced list is evaluated left to right, so the
    // dates further down already use the raised value: code 7 goes with kBlocDate + 7. Moving the
    // dates above the code entry would put them one behind. The home area is half the area, 50 for
    // the default 100.
    Json record{{"_id", id},
                {"type", s.property},
                {"trade_ref", s.trade},
                {"user_ref", repotest::kManager},
                {"agent_ref", nullptr},
                {"code", {{"auto", ++code}, {"manual", nullptr}}},
                {"info", {{"room", s.room}}},
                {"meter", {{"area", s.area}, {"home", s.area / 2}}},
                {"price", {{"price_1", s.price1}, {"price_2", s.price2}}},
                {"dates", {{"register", kBlocDate + code}, {"create", kBlocDate + code}}},
                {"status", {{"pin", false}, {"delete", false}, {"is_private", false}, {"ad", 0}}},
                {"district", districts},
                {"hashtag", Json::array()},
                {"media_links", Json::array()},
                {"created_at", kBlocDate + code}};
    localdb::FileDbApi(db()).saveFile(record);
  }
  // Counting from 1000 keeps the ids equally wide, so they sort as text in the order they were
  // stored: prefix "p" with n = 350 gives p1000 to p1349, whose codes are 1 to 350 on a fresh
  // counter.
  void storeFiles(const std::string& prefix, int n, const Stored& s) const {
    for (int i = 0; i < n; ++i) storeFile(prefix + std::to_string(1000 + i), s);
  }

  // Saves the binder straight into the local store and returns the stored row, whose local id the
  // tests need for scroll positions and page models. With the default access list no agent is
  // granted the binder.
  localdb::Folvan binder(const std::string& id, std::int64_t trade, std::int64_t property, Json filter = Json::array(),
                         Json access = Json::array()) const {
    return localdb::FolvanDbApi(db()).saveFolvan(Json{{"_id", id},
                                                      {"name", id},
                                                      {"trade_ref", trade},
                                                      {"property_ref", property},
                                                      {"color", 1},
                                                      {"filter", std::move(filter)},
                                                      {"access", std::move(access)},
                                                      {"user_ref", repotest::kManager}});
  }
  // A shelf names its binders by server id in the JSON, while the map hands saveShelves the rows
  // already stored for those ids. Each binder must have a server id, since it is dereferenced
  // here. The shelf's access list is separate from that of its binders.
  void shelf(const std::string& id, const std::vector<localdb::Folvan>& binders, Json access) const {
    std::map<std::string, localdb::Folvan> byId;
    Json list = Json::array();
    for (const auto& b : binders) {
      byId[*b.serverId] = b;
      list.push_back(*b.serverId);
    }
    localdb::InitialDbApi(db()).saveShelves(
        Json{{"data", Json::array({Json{{"_id", id}, {"name", id}, {"type", 0}, {"color", 1}, {"access", access},
                                        {"folvan", list}, {"user_ref", repotest::kManager}}})}},
        byId);
  }

  // The model goes in as JSON text, so each page opened this way also tests that the model
  // survives being written and read back.
  FileListBloc& open(const FileListOpenModel& model) { return openText(model.toJsonText()); }
  // Pass loads = false for an argument that is not expected to reach the normal status, or the
  // wait would fail the test. The returned reference stays good when more pages are opened, since
  // the vector holds pointers, but not once blocs is cleared.
  FileListBloc& openText(const QString& text, bool loads = true) {
    blocs.push_back(app::makeBloc<FileListBloc>(*app));
    FileListBloc& bloc = *blocs.back();
    bloc.add(app::FileListInitialEvent{text});
    if (loads) {
      EXPECT_TRUE(repotest::waitFor([&] { return bloc.state().status == FileListStatus::normal; }));
    }
    return bloc;
  }
  // Adds the event and waits for its handler to end.
  template <class Event>
  void run(FileListBloc& bloc, Event event) {
    // Waiting for the handlers to end, and not for a new state, lets this serve events that are
    // expected to emit nothing. It waits for all running handlers of the bloc, including those
    // started by a bus notice.
    bloc.add(std::move(event));
    EXPECT_TRUE(repotest::waitFor([&] { return bloc.runningHandlers() == 0; }));
  }
  // Gives neither a kind nor a trade, so what the page shows for these comes from its own choice
  // of tab and from the filters passed in.
  static FileListOpenModel filtered(std::vector<FilterModel> filters = {}) {
    FileListOpenModel model;
    model.isFiltered = true;
    model.filters = std::move(filters);
    model.pageTitle = "فیلتر";
    return model;
  }

  // In order of opening, so blocs.back() is the page opened last.
  std::vector<app::BlocPtr<FileListBloc>> blocs;
  // The number given to the last file stored, which also sets its dates. It is mutable because the
  // storing helpers are const, and one test winds it back for a moment to place a file among older
  // ones.
  mutable std::int64_t code = 0;
};

// Runs the same fixture signed in as an agent, for whom the binder access rule applies. Tests on
// this class must set up binders and shelves before files become visible on a filtered page.
class FileListAgentTest : public FileListBlocTest {
 protected:
  QString role() const override { return QStringLiteral("agent-all-rights"); }
};

}  // namespace

TEST_F(FileListBlocTest, AFilteredPageBuildsItsTabsAndListsTheFirstTabsKind) {
  storeForm();
  // Three files of kind 50, two of 51 and none of 52 give the tab counts 3, 2 and 0, so an empty
  // kind still has its tab.
  storeFiles("a", 3, {.property = 50});
  storeFiles("v", 2, {.property = 51});
  FileListBloc& bloc = open(filtered());
  const FileListState& s = bloc.state();
  EXPECT_EQ(s.pageType, FileListPageType::filtered);
  ASSERT_EQ(s.tabs.size(), 3u);
  EXPECT_TRUE(s.tabs[0].selected);
  EXPECT_FALSE(s.tabs[1].selected);
  EXPECT_EQ((std::vector<std::int64_t>{s.tabs[0].count, s.tabs[1].count, s.tabs[2].count}),
            (std::vector<std::int64_t>{3, 2, 0}));
  // The model named no kind, so the first tab's is taken, while the trade stays at -1 and does not
  // narrow the list.
  EXPECT_EQ(s.propertyType, 50);
  EXPECT_EQ(s.tradeType, -1);
  EXPECT_EQ(s.files.size(), 3u);
  // Three files are fewer than a page of 100, so there is nothing further to load.
  EXPECT_FALSE(s.loadMore);
  EXPECT_EQ(s.actionIcon, QStringLiteral("filterVariant"));
  EXPECT_EQ(s.pageTitle, "فیلتر");
  EXPECT_EQ(s.basePageTitle, "فیلتر");
  EXPECT_FALSE(s.canMultiSelect);
  EXPECT_TRUE(s.refreshList);
  // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
  // rest of the id open.
  EXPECT_EQ(bloc.broadcastId().rfind("file_list_page_", 0), 0u);

  // Tabs are chosen by their kind.
  const std::uint64_t generation = s.scrollGeneration;
  // The new scroll generation checked below tells a replaced list from one that was appended to.
  // The old value was copied before this event, because s refers to the bloc's state and is no
  // record of the earlier one.
  run(bloc, app::FileListTabChangedEvent{bloc.state().tabs[1]});
  EXPECT_EQ(bloc.state().propertyType, 51);
  EXPECT_EQ(idSet(bloc.state().files), (std::vector<std::string>{"v1000", "v1001"}));
  EXPECT_TRUE(bloc.state().tabs[1].selected);
  EXPECT_FALSE(bloc.state().tabs[0].selected);
  EXPECT_NE(bloc.state().scrollGeneration, generation);
}

TEST_F(FileListBlocTest, AnArgumentThatDoesNotDecodeLeavesThePageOpenAndUnregistered) {
  // The three arguments fail in different ways: no text at all, text that is not JSON, and valid
  // JSON that lacks the required page_title.
  Json noTitle = FileListOpenModel().toJson();
  noTitle.erase("page_title");
  for (const QString& text : {QString(), QStringLiteral("{]"), QString::fromStdString(noTitle.dump())}) {
    // The status stays at open here, so the end of the handler is the only thing to wait for. The
    // empty broadcast id then shows that the page did not register.
    FileListBloc& bloc = openText(text, false);
    EXPECT_TRUE(repotest::waitFor([&] { return bloc.runningHandlers() == 0; }));
    EXPECT_EQ(bloc.state().status, FileListStatus::open);
    EXPECT_TRUE(bloc.broadcastId().empty());
  }
}

TEST_F(FileListBlocTest, PagesOnByHundredsAndAppendsOnePageForTwoRequestsAtOnce) {
  // Exactly one full page. A full page cannot tell whether more follows, so loadMore stays true;
  // the next read finds 0 files, moves the page number to 2, keeps the 100 files and only then
  // turns loadMore off.
  storeFiles("e", 100, {});
  FileListOpenModel model = filtered({FilterModel("trade_ref", FilterValueModel("1", "1"))});
  model.isFiltered = false;
  model.isSearch = true;
  FileListBloc& exact = open(model);
  EXPECT_EQ(exact.state().files.size(), 100u);
  EXPECT_TRUE(exact.state().loadMore);
  run(exact, app::FileListLoadMoreEvent{});
  EXPECT_EQ(exact.state().page, 2);
  EXPECT_EQ(exact.state().files.size(), 100u);
  EXPECT_FALSE(exact.state().loadMore);
  EXPECT_FALSE(exact.state().refreshList);

  // With the 100 files above this makes 250 of trade 1, that is pages of 100, 100 and 50.
  storeFiles("x", 150, {});
  FileListBloc& many = open(model);
  QSignalSpy emitted(&many, &app::BlocBase::stateChanged);
  many.add(app::FileListLoadMoreEvent{});
  // Sent before the first request has ended. Only one may take effect: one new state, page 2 and
  // 200 files. If both ran, the list would hold the same page twice or run on to 250.
  many.add(app::FileListLoadMoreEvent{});
  EXPECT_TRUE(repotest::waitFor([&] { return many.runningHandlers() == 0; }));
  EXPECT_EQ(emitted.count(), 1);
  EXPECT_EQ(many.state().page, 2);
  ASSERT_EQ(many.state().files.size(), 200u);
  const auto listed = blocIds(many.state().files);
  EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()).size(), 200u) << "no file twice";
  run(many, app::FileListLoadMoreEvent{});
  EXPECT_EQ(many.state().files.size(), 250u);
  EXPECT_FALSE(many.state().loadMore);

  // 99 files: no further page is ever read.
  storeFiles("r", 99, {.trade = 2});
  // Trade 2 keeps the 250 earlier files out, which leaves 99, one short of a page. loadMore is off
  // from the start and the request below emits no state.
  FileListBloc& short99 = open(filtered({FilterModel("trade_ref", FilterValueModel("2", "2"))}));
  EXPECT_FALSE(short99.state().loadMore);
  QSignalSpy none(&short99, &app::BlocBase::stateChanged);
  run(short99, app::FileListLoadMoreEvent{});
  EXPECT_EQ(none.count(), 0);
}

// Files are put and removed while the list is open, between its page loads: the next page starts
// after the last file shown as the files now stand, so no file is shown twice or passed over, and
// once the list has reached its end (and heard the notices of the shown files that changed) it
// holds exactly what the query reads afresh. A page read by its number would repeat the last file
// after a newer one is put, and pass one over after a shown one is removed.
TEST_F(FileListBlocTest, TheNextPageStartsAfterTheLastFileShownThroughWritesMeanwhile) {
  storeFiles("p", 350, {});  // edited one after another: p1349 the latest
  FileListOpenModel model = filtered({FilterModel("trade_ref", FilterValueModel("1", "1"))});
  model.isFiltered = false;
  model.isSearch = true;
  broadcast::EventBus& bus = app->bus();
  localdb::FileDbApi files(db());
  // A file whose dates come right after those of the file put `n`-th (code n), ahead of those after it.
  const auto storeFileAfter = [&](const std::string& id, std::int64_t n) {
    // storeFile raises the counter before using it, so n - 1 makes the file take code n. With n =
    // 100 it shares the dates of p1099, the 100th file, and only its later local id sets them
    // apart. The counter is then put back so that later files remain the newest.
    const std::int64_t latest = code;
    code = n - 1;
    storeFile(id, {});
    code = latest;
  };
  const auto removeShown = [&](const std::string& id) {
    // The file leaves the store first and the notice follows, as the open page has to drop it from
    // the files it shows while the next query no longer finds it. A failed ASSERT in a lambda ends
    // the lambda, not the test.
    ASSERT_TRUE(files.deleteFiles({id}, true));
    bus.post("property_notify", Json{{"type", "action"}, {"key", "die"}, {"action", Json::array({{{"file_id", id}}})}});
  };

  // One change made between the first page and the next, with a name that SCOPED_TRACE prints when
  // a check fails.
  struct Write {
    const char* name;
    std::function<void(FileListBloc&)> change;
  };
  const std::vector<Write> writes{
      {"the last file shown removed", [&](FileListBloc& bloc) { removeShown(bloc.state().files.serverIdAt(99)); }},
      {"a new file, the latest",
       [&](FileListBloc&) {
         // Takes the next unused code and so the latest dates, which puts it ahead of the files
         // already shown.
         storeFile("new", {});
         bus.post("property_notify", Json{{"type", "create"}, {"id", "new"}});
       }},
      {"files put and removed among those not shown yet",
       [&](FileListBloc&) {
         // By now the first page reaches from "new" (code 351) down to code 252. Codes 100 and 20,
         // and the removed p1150 and p1010 (codes 151 and 11), all lie below that, so the changes
         // fall in pages still to be read.
         storeFileAfter("old-a", 100);
         storeFileAfter("old-b", 20);
         ASSERT_TRUE(files.deleteFiles({"p1150", "p1010"}, true));
       }},
      {"a file with the last shown file's edit date (after it: a later local id)",
       [&](FileListBloc& bloc) {
         // Taking kBlocDate off the edit date gives the code that yields this date again. The new
         // file thus ties with the last one shown, and a next page that compared dates alone would
         // pass it over or repeat its neighbour.
         const std::int64_t last = bloc.state().files.at(bloc.state().files.size() - 1).file()->editDate;
         storeFileAfter("tie", last - kBlocDate);
       }},
      {"a shown file removed", [&](FileListBloc& bloc) { removeShown(bloc.state().files.serverIdAt(3)); }},
  };
  // The writes build on one another: the store is not reset, so each page opens on what the
  // earlier changes left behind. Reordering the list changes which files are on the first page.
  for (const Write& write : writes) {
    SCOPED_TRACE(write.name);
    FileListBloc& bloc = open(model);
    ASSERT_EQ(bloc.state().files.size(), 100u);
    write.change(bloc);
    // The change may have posted a notice that the page is still handling. Loading on before that
    // ends would mix the two effects.
    EXPECT_TRUE(repotest::waitFor([&] { return bloc.runningHandlers() == 0; }));
    while (bloc.state().loadMore) run(bloc, app::FileListLoadMoreEvent{});
    // Reading by page number is sound here, since nothing is written between these reads. A page
    // of fewer than 100 files, possibly none, ends the loop.
    std::vector<std::string> fresh;
    repository::FileRepository repository = app->fileRepository();
    for (std::int64_t p = 1;; ++p) {
      const auto page = repository.getFiles(bloc.state().filters, p, std::nullopt, 1);
      const auto ids = blocIds(page);
      fresh.insert(fresh.end(), ids.begin(), ids.end());
      if (page.size() < 100) break;
    }
    // Compared in order and not as sets, so a repeated, missing or misplaced file fails the check.
    EXPECT_EQ(blocIds(bloc.state().files), fresh);
  }
}

TEST_F(FileListBlocTest, TradeAndOrderChangesReadAFirstPageAndABinderKeepsItsOrder) {
  storeForm();
  // The prices 300 and 100 make the descending order by price_2 sale-a, sale-b. The file "rent" is
  // of the same default kind 50 and differs from them in its trade alone.
  storeFile("sale-a", {.trade = 1, .price2 = 300});
  storeFile("sale-b", {.trade = 1, .price2 = 100});
  storeFile("rent", {.trade = 2});
  const localdb::Folvan stored = binder("b-sale", 1, 50);
  repository::FolvanRepository folvans = app->folvanRepository();
  // A position other than 0, so that its reset by the change of order below can be seen.
  folvans.saveScrollPosition(stored.id, 500);
  FileListBloc& page = open(FileListOpenModel::fromFolvan(folvans.getModel(stored)));
  const FileListState& s = page.state();
  EXPECT_EQ(s.pageType, FileListPageType::folvan);
  EXPECT_EQ(s.folvanId, stored.id);
  EXPECT_TRUE(s.canMultiSelect);
  EXPECT_EQ(s.actionIcon, QStringLiteral("dotsHorizontalCircle"));
  // A binder's page starts without tabs; they appear only after its trade has been changed,
  // further down.
  EXPECT_TRUE(s.tabs.empty());
  EXPECT_EQ(idSet(s.files), (std::vector<std::string>{"sale-a", "sale-b"}));

  // The trade already shown emits nothing.
  QSignalSpy emitted(&page, &app::BlocBase::stateChanged);
  run(page, app::FileListTradeTypeChangedEvent{1});
  EXPECT_EQ(emitted.count(), 0);

  // On a binder's page this does three things: it lists the files anew, writes the field and
  // direction to the stored binder, and sets the saved scroll position back to 0, since the old
  // one belonged to another order.
  run(page, app::FileListSortChangedEvent{"price.price_2", "desc"});
  EXPECT_EQ(blocIds(page.state().files), (std::vector<std::string>{"sale-a", "sale-b"}));
  EXPECT_EQ(page.state().orderField, std::optional<std::string>("price.price_2"));
  const auto saved = localdb::FolvanDbApi(db()).findByServerId("b-sale");
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->orderField, std::optional<std::string>("price.price_2"));
  EXPECT_EQ(saved->orderType, std::optional<std::string>("desc"));
  ASSERT_TRUE(folvans.getScrollPosition(stored.id));
  EXPECT_EQ(folvans.getScrollPosition(stored.id)->position, 0.0);
  // Opened again, the binder's page carries its order.
  const FileListOpenModel again = FileListOpenModel::fromFolvan(folvans.getModel(*saved));
  EXPECT_EQ(again.orderField, std::optional<std::string>("price.price_2"));

  // The page leaves the binder's own trade 1 for trade 2 but keeps its kind 50, so the tabs are
  // built with the first of them selected.
  run(page, app::FileListTradeTypeChangedEvent{2});
  EXPECT_EQ(page.state().tradeType, 2);
  EXPECT_EQ(blocIds(page.state().files), (std::vector<std::string>{"rent"}));
  ASSERT_EQ(page.state().tabs.size(), 3u);
  EXPECT_TRUE(page.state().tabs[0].selected) << "the tab of the kind shown";
  EXPECT_EQ(page.state().page, 1);
}

TEST_F(FileListBlocTest, ClosingThePageUnregistersItFromTheBus) {
  FileListBloc& bloc = open(filtered());
  broadcast::EventBus& bus = app->bus();
  int delivered = 0;
  // A second listener on the same event type. That the closed page hears nothing can be checked
  // only once the bus is known to have delivered, and the witness's count shows that.
  bus.registerHandler("property_notify", "test-witness", [&](const Json&) { ++delivered; });
  bus.post("property_notify", Json{{"type", "edit"}, {"id", "x"}});
  EXPECT_TRUE(repotest::waitFor([&] { return delivered == 1; }));
  EXPECT_EQ(bloc.noticesHeard(), 1);
  bloc.close();
  // The same notice after closing: the witness goes from 1 to 2 while the page's count stays at 1.
  bus.post("property_notify", Json{{"type", "edit"}, {"id", "x"}});
  EXPECT_TRUE(repotest::waitFor([&] { return delivered == 2; }));
  EXPECT_EQ(bloc.noticesHeard(), 1);
  // The handler holds a reference to the local counter, so it must be off the bus before the test
  // returns.
  bus.unregister("test-witness");
}

TEST_F(FileListAgentTest, AnAgentSeesOnlyTheFilesOfTheBindersOnItsShelves) {
  storeForm();
  const Json agent = Json::array({repotest::kAgentAll});
  // Two binders of apartments share the cheap ones; villas stand in a binder kept from the
  // agent; shops in one on a shelf the agent does not see.
  const auto all50 = binder("b-all", 1, 50, Json::array(), agent);
  // Selects price_2 from 0 to 500: "cheap" at 100 is in this binder and in b-all, "dear" at 900 in
  // b-all alone. The first tab must count 2, not 3, as a file in two binders counts once.
  const auto cheap50 = binder("b-cheap", 1, 50,
                              Json::array({{{"key", "price.price_2"}, {"value", {{"value_1", "0"}, {"value_2", "500"}}}}}),
                              agent);
  // On a shelf the agent sees, but the binder itself grants nobody. The shelf alone is not enough.
  const auto villas = binder("b-villa", 1, 51, Json::array(), Json::array());
  // The opposite case: the binder grants the agent, but its shelf does not. Both grants are needed
  // for a file to show.
  const auto shops = binder("b-shop", 1, 52, Json::array(), agent);
  shelf("s-agent", {all50, cheap50, villas}, agent);
  shelf("s-other", {shops}, Json::array());
  storeFile("cheap", {.property = 50, .price2 = 100});
  storeFile("dear", {.property = 50, .price2 = 900});
  storeFile("villa", {.property = 51});
  storeFile("shop", {.property = 52});

  FileListBloc& page = open(filtered());
  EXPECT_EQ(idSet(page.state().files), (std::vector<std::string>{"cheap", "dear"}));
  ASSERT_EQ(page.state().tabs.size(), 3u);
  EXPECT_EQ((std::vector<std::int64_t>{page.state().tabs[0].count, page.state().tabs[1].count, page.state().tabs[2].count}),
            (std::vector<std::int64_t>{2, 0, 0}));
  // The tab has a count of 0 and can still be chosen; it gives an empty list though a villa is in
  // the store.
  run(page, app::FileListTabChangedEvent{page.state().tabs[1]});
  EXPECT_TRUE(page.state().files.empty());

  // Without the access check, and on a binder page, the plain query.
  FileListOpenModel unchecked = filtered();
  unchecked.requiresAccessCheck = false;
  FileListBloc& plain = open(unchecked);
  // The villa and the shop, hidden above, are counted once the page asks for no access check.
  EXPECT_EQ(plain.state().tabs[1].count, 1);
  EXPECT_EQ(plain.state().tabs[2].count, 1);
}

TEST_F(FileListBlocTest, TheManagerGetsThePlainQuery) {
  storeForm();
  // The only binder covers villas, yet the apartment is listed and counted too: for the manager,
  // binders do not limit a filtered page.
  const auto villas = binder("b-villa", 1, 51);
  shelf("s", {villas}, Json::array());
  storeFile("a", {.property = 50});
  storeFile("v", {.property = 51});
  FileListBloc& page = open(filtered());
  EXPECT_EQ(blocIds(page.state().files), (std::vector<std::string>{"a"}));
  EXPECT_EQ(page.state().tabs[0].count, 1);
  EXPECT_EQ(page.state().tabs[1].count, 1);
}

// Over a random store, the access listing (every sort key, both orders, paged to its end) and
// its tab counts equal those recounted file by file from the agent's binders.
// The manager takes the delete right away while the agent's page stands with a file of the
// manager's selected: the page shows the bin button refused without being reopened.
TEST_F(FileListAgentTest, TheSelectionBarFollowsTheDeleteRightWhileThePageIsOpen) {
  storeForm();
  const Json agent = Json::array({repotest::kAgentAll});
  // Without a binder and shelf that grant the agent, the manager's file would not be listed and
  // there would be nothing to select.
  shelf("s-agent", {binder("b-all", 1, 50, Json::array(), agent)}, agent);
  storeFile("managers", {.property = 50});
  FileListBloc& page = open(filtered());
  ASSERT_EQ(page.state().files.size(), 1u);
  run(page, app::FileListMultiSelectEvent{0});
  // Asks for the buttons afresh from the page's current state at each call. A bar without a bin
  // button counts as not offering it, the same as a disabled one.
  const auto binOffered = [&] {
    for (const auto& b : app::FileListSelectionBar::buttons(page.state()))
      if (b.key == QLatin1String("bin")) return b.enabled;
    return false;
  };
  ASSERT_TRUE(binOffered());

  // Set up before the right is taken, so that a state emitted at once is counted too.
  QSignalSpy states(&page, &app::BlocBase::stateChanged);
  constexpr int kDelete = 8;
  // Clears the delete bit and leaves the agent's other rights as they are, so a refused bin can
  // come from that bit alone. The macro ends the test here if a fatal check inside setAccess
  // fails.
  ASSERT_NO_FATAL_FAILURE(setAccess(repotest::kAgentAll, repotest::kAllRights & ~kDelete));
  // A new state to draw, and in it the bin refused.
  EXPECT_TRUE(repotest::waitFor([&] { return states.count() > 0 && !binOffered(); }));
}

// A binder's page closes when the manager takes the binder from the agent, from the binder's
// own menu or from the agent's page.
TEST_F(FileListAgentTest, ABindersPageClosesWhenTheBinderIsWithdrawn) {
  storeForm();
  const Json agent = Json::array({repotest::kAgentAll});
  // A login of the manager's own at the server double. The app stays signed in as the agent, so
  // the withdrawal comes from someone else and not from the page's own account.
  const std::string bearer =
      world.login(QStringLiteral("manager"))[QStringLiteral("access_token")].toString().toStdString();
  // Two ways to the same end: the first names the binder in the path and the agent in the body,
  // the second names both in the body. Each has its own binder, so the first withdrawal leaves the
  // second page able to open.
  const struct {
    const char* binderId;
    QString path;
    Json body;
  } routes[] = {
      {"5e0000000000000000003001", QStringLiteral("v1/folvan/5e0000000000000000003001/access"),
       Json{{"agent_remove", Json::array({repotest::kAgentAll})}}},
      {"5e0000000000000000003003", QStringLiteral("v1/agency/folvan_access"),
       Json{{"agent_id", repotest::kAgentAll}, {"remove", Json::array({"5e0000000000000000003003"})}}},
  };
  std::vector<localdb::Folvan> stored;
  // Stored in the order of the routes, because the loop below pairs stored[i] with routes[i].
  for (const auto& route : routes) stored.push_back(binder(route.binderId, 1, 50, Json::array(), agent));
  shelf("s-agent", stored, agent);
  for (std::size_t i = 0; i < std::size(routes); ++i) {
    const auto& route = routes[i];
    SCOPED_TRACE(route.path.toStdString());
    FileListBloc& page = open(FileListOpenModel::fromFolvan(app->folvanRepository().getModel(stored[i])));
    ASSERT_EQ(page.state().pageType, FileListPageType::folvan);
    // Goes straight to the server double, past the app. Nothing here tells the page of the change,
    // so it must learn of it through the app's own channel and move to the close status by itself.
    const auto reply = world.call("PUT", route.path, QByteArray::fromStdString(route.body.dump()),
                                  QByteArray::fromStdString(bearer));
    ASSERT_EQ(reply.status, 200);
    EXPECT_TRUE(repotest::waitFor([&] { return page.state().status == FileListStatus::close; }));
  }
}

TEST_F(FileListAgentTest, TheAccessListingAndItsCountsEqualABruteForceRecount) {
  storeForm();
  // A fixed seed, so the engine gives the same sequence on each run and a failure can be repeated.
  std::mt19937 rng(7);
  // Gives 0 to n - 1; n must be above 0.
  const auto pick = [&](int n) { return int(rng() % unsigned(n)); };
  const Json agent = Json::array({repotest::kAgentAll});
  const std::vector<const char*> keys = {"meter.area", "price.price_2", "info.room"};
  std::vector<localdb::Folvan> seen;
  std::vector<localdb::Folvan> hidden;
  for (int b = 0; b < 9; ++b) {
    Json filter = Json::array();
    // About half the binders get a range 300 wide, such as 120 to 420. Areas and prices run from 0
    // to 799, so it takes part of them; rooms run from 0 to 5, so a range on info.room is mostly
    // empty.
    if (pick(2)) {
      const int low = pick(500);
      filter.push_back({{"key", keys[std::size_t(pick(3))]}, {"value", {{"value_1", std::to_string(low)},
                                                                        {"value_2", std::to_string(low + 300)}}}});
    }
    // Binders 0 to 5 are granted and 6 to 8 by chance, while 2, 5 and 8 go to the hidden shelf. So
    // 2 and 5 are granted but out of sight, and 6 and 7 may be in sight but not granted.
    const bool granted = b < 6 || pick(2);
    auto made = binder("b" + std::to_string(b), 1 + pick(2), 50 + pick(3), filter, granted ? agent : Json::array());
    (b % 3 == 2 ? hidden : seen).push_back(made);
  }
  shelf("s-seen", seen, agent);
  shelf("s-hidden", hidden, Json::array());
  // 420 files over three kinds come to about 140 a kind, enough for lists longer than one page.
  // With six room values many files tie, which tests the order among equals.
  for (int i = 0; i < 420; ++i) {
    char id[16];
    std::snprintf(id, sizeof id, "f%04d", i);
    storeFile(id, {.trade = 1 + pick(2),
                   .property = 50 + pick(3),
                   .price1 = pick(800),
                   .price2 = pick(800),
                   .area = double(pick(800)),
                   .room = pick(6)});
  }

  // The agent's binders and every file each selects, read through the plain per-binder query.
  std::vector<localdb::Folvan> accessible;
  for (const auto& shelfModel : app->shelvesRepository().getShelves())
    for (const auto& m : shelfModel.folvans)
      if (m.folvan.id > 0) accessible.push_back(m.folvan);
  // With no binder at all the expected lists would be empty and the comparisons below would prove
  // little.
  ASSERT_FALSE(accessible.empty());
  const repository::FileRepository files = app->fileRepository();
  // Uses the binder's own filters, kind and trade, and reads on until a page has fewer than 100
  // files. This path does not go through the access listing under test, so the two can be
  // compared.
  const auto filesOf = [&](const localdb::Folvan& b) {
    std::vector<FilterModel> own;
    for (const auto& f : b.filters) own.push_back(FilterModel::fromFolvanFilter(f));
    std::vector<std::shared_ptr<localdb::File>> out;
    for (std::int64_t p = 1;; ++p) {
      const auto got = files.getFiles(own, p, b.propertyType, b.tradeType);
      for (const auto& m : got) out.push_back(m.file());
      if (got.size() < 100) break;
    }
    return out;
  };
  // The listing worked out by hand: the files of the agent's binders of this kind, each once, then
  // sorted. Keying the map by server id removes the doubles of binders that overlap.
  const auto expected = [&](std::int64_t property, const std::optional<std::string>& key, bool desc) {
    std::map<std::string, std::shared_ptr<localdb::File>> union_;
    for (const auto& b : accessible)
      if (b.propertyType == property)
        for (auto& f : filesOf(b)) union_[*f->serverId] = f;
    std::vector<std::shared_ptr<localdb::File>> list;
    for (auto& [id, f] : union_) list.push_back(f);
    // No key and "_id" both mean the edit date. The optional fields are dereferenced without a
    // check, which holds because storeFile gives every file here a value for them; a key not named
    // falls through to price_2.
    const auto value = [&](const localdb::File& f) -> long double {
      if (!key) return f.editDate;
      if (*key == "_id") return f.editDate;
      if (*key == "date.register") return f.date;
      if (*key == "code.auto") return f.autoCode;
      if (*key == "meter.home") return *f.home;
      if (*key == "meter.area") return *f.area;
      if (*key == "info.room") return *f.room;
      if (*key == "price.price_1") return *f.price1;
      return *f.price2;
    };
    // Files with equal values go by rising local id in both directions: two files with 3 rooms and
    // ids 10 and 12 come as 10, 12 whether ascending or descending. Reversing an ascending list
    // would get this wrong.
    std::stable_sort(list.begin(), list.end(), [&](const auto& a, const auto& b) {
      const long double va = value(*a), vb = value(*b);
      if (va != vb) return desc ? vb < va : va < vb;
      return a->id < b->id;
    });
    std::vector<std::string> out;
    for (const auto& f : list) out.push_back(*f->serverId);
    return out;
  };

  FileListBloc& page = open(filtered());
  ASSERT_EQ(page.state().tabs.size(), 3u);
  for (const auto& tab : page.state().tabs)
    EXPECT_EQ(tab.count, std::int64_t(expected(tab.code, std::nullopt, true).size())) << "tab " << tab.code;
  // Loops over a copy, because each tab event replaces the state that holds the tabs.
  for (const auto& tab : std::vector<localdb::PropertyModel>(page.state().tabs)) {
    run(page, app::FileListTabChangedEvent{tab});
    for (const char* key : {"_id", "code.auto", "meter.home", "meter.area", "info.room", "price.price_1",
                            "price.price_2", "date.register"}) {
      for (const char* order : {"asc", "desc"}) {
        SCOPED_TRACE(std::to_string(tab.code) + " " + key + " " + order);
        run(page, app::FileListSortChangedEvent{key, order});
        // The limit of 10 turns a loadMore that stays on into a failed comparison and not an
        // endless loop. 420 files need at most 4 further pages, so it does not cut a correct run
        // short.
        for (int guard = 0; page.state().loadMore && guard < 10; ++guard) run(page, app::FileListLoadMoreEvent{});
        EXPECT_EQ(blocIds(page.state().files), expected(tab.code, std::string(key), std::string(order) == "desc"));
      }
    }
  }
  // A trade change recounts the tabs for that trade alone.
  run(page, app::FileListTradeTypeChangedEvent{2});
  for (const auto& tab : page.state().tabs) {
    std::set<std::string> union_;
    for (const auto& b : accessible)
      if (b.propertyType == tab.code && b.tradeType == 2)
        for (const auto& f : filesOf(b)) union_.insert(*f->serverId);
    EXPECT_EQ(tab.count, std::int64_t(union_.size())) << "trade 2, tab " << tab.code;
  }
}

// Pages that list the counterparts of one stored file. The trade, kind and filters are expected to
// come from that file, not from the model.
class FileListMatchTest : public FileListBlocTest {
 protected:
  // The world's own sale file (1001) as the match file, so that the server takes the tags.
  static constexpr const char* kMatch = "5e0000000000000000001001";
  static constexpr const char* kRequest = "5e0000000000000000001005";

  // Only the local id ties the page to its file. Local ids belong to one store, so callers look
  // them up by server id just before opening.
  FileListBloc& openMatch(std::int64_t localId) {
    FileListOpenModel model;
    model.matchFileId = localId;
    model.pageTitle = "فایل های مرتبط";
    model.removeWhenDelete = true;
    return open(model);
  }
  // The file must be stored already, as the lookup's result is dereferenced unchecked.
  std::int64_t localId(const std::string& serverId) const {
    return localdb::FileDbApi(db()).findByServerId(serverId)->id;
  }
};

TEST_F(FileListMatchTest, ListsTheCounterpartsOfTheTradeAndDistrictsOnEveryPage) {
  storeFile(kMatch, {.trade = 1, .price2 = 1000, .districts = {"d1"}});
  // This file and the next are not counterparts of the trade 1 file. They serve as match files
  // themselves further down, to check other pairs of trades.
  storeFile("rent-archived", {.trade = 10, .price2 = 1000});
  storeFile("rent-request", {.trade = 6, .price2 = 1000});
  // Around the match file's 1000, both 1050 and 950 are within the price condition, and 1200 below
  // is not. One shared district is enough: d9 does no harm beside d1.
  storeFiles("in-d1-", 70, {.trade = 5, .price2 = 1050, .districts = {"d1", "d9"}});
  storeFiles("nowhere-", 70, {.trade = 5, .price2 = 950});
  storeFile("in-d2", {.trade = 5, .price2 = 1000, .districts = {"d2"}});
  storeFile("dear", {.trade = 5, .price2 = 1200, .districts = {"d1"}});
  storeFile("other-kind", {.trade = 5, .property = 51, .price2 = 1000});
  storeFile("an-offer", {.trade = 1, .price2 = 1000});

  FileListBloc& page = openMatch(localId(kMatch));
  const FileListState& s = page.state();
  EXPECT_EQ(s.pageType, FileListPageType::match);
  ASSERT_TRUE(s.matchFile);
  EXPECT_EQ(s.tradeType, 5);
  EXPECT_EQ(s.propertyType, 50);
  // One condition on the price and one on the districts, both derived from the match file.
  EXPECT_EQ(s.filters.size(), 2u);
  EXPECT_EQ(s.filters.back().key(), "district_array") << "kept as built, not in its match form";
  EXPECT_TRUE(s.loadMore);
  run(page, app::FileListLoadMoreEvent{});
  const auto listed = blocIds(page.state().files);
  // 70 files in d1 and 70 with no district, over two pages. The second page must apply the same
  // conditions as the first, or files such as "in-d2" would slip in there.
  EXPECT_EQ(listed.size(), 140u);
  // A file without districts is not ruled out by the district condition; one whose districts are
  // all others, like "in-d2", is.
  EXPECT_EQ(std::count_if(listed.begin(), listed.end(), [](const auto& id) { return id.rfind("nowhere-", 0) == 0; }), 70);
  for (const char* absent : {"in-d2", "dear", "other-kind", "an-offer"})
    EXPECT_EQ(std::find(listed.begin(), listed.end(), absent), listed.end()) << absent;
  for (const auto& f : page.state().files) EXPECT_EQ(f.matchTag(), localdb::MatchTagType::unknown);

  // With the first page this covers three pairs: trade 1 looks for 5, 10 for 6, and 6 for 2.
  EXPECT_EQ(openMatch(localId("rent-archived")).state().tradeType, 6);
  EXPECT_EQ(openMatch(localId("rent-request")).state().tradeType, 2);
  // A match file that is not stored: the model's own types and filters.
  FileListBloc& missing = openMatch(999999);
  EXPECT_FALSE(missing.state().matchFile);
  EXPECT_EQ(missing.state().tradeType, -1);
  EXPECT_TRUE(missing.state().filters.empty());

  // Edited filters, then the defaults again.
  run(page, app::FileListMatchFilterEvent{std::vector<FilterModel>{}, false});
  // An empty list means no conditions and is not the same as nullopt, which asks for the defaults.
  // 142 files of trade 5 and kind 50 now qualify, so the first page is full.
  EXPECT_TRUE(page.state().filters.empty());
  EXPECT_GT(page.state().files.size(), 100u - 1);
  run(page, app::FileListMatchFilterEvent{std::nullopt, true});
  EXPECT_EQ(page.state().filters.size(), 2u);
  EXPECT_EQ(page.state().page, 1);
}

// A request's related files with the conditions saved on its filter page: the page reopened, the
// program restarted and another device of the account list them by those conditions, which the
// server holds; going back to the defaults forgets them everywhere.
TEST_F(FileListMatchTest, SavedConditionsAreThoseOfTheNextOpeningOnEveryDeviceUntilChanged) {
  // Run once for each device's store. Under the defaults "near" fits the request, while
  // "dear-elsewhere" fails on both price and district, so its presence shows that saved conditions
  // are in use.
  const auto storeWorld = [this] {
    storeFile(kRequest, {.trade = 5, .price2 = 1000, .districts = {"d1"}});
    storeFile("near", {.trade = 1, .price2 = 1000, .districts = {"d1"}});
    storeFile("dear-elsewhere", {.trade = 1, .price2 = 5000, .districts = {"d2"}});
  };
  // Waits until the pages are really gone, because the steps after it replace the app they were
  // made over.
  const auto closePages = [this] {
    std::vector<QPointer<FileListBloc>> gone;
    for (auto& bloc : blocs) gone.emplace_back(bloc.get());
    blocs.clear();
    for (auto& g : gone) ASSERT_TRUE(repotest::waitFor([&] { return g.isNull(); }));
  };
  // The range 500 to 6000 takes in both 1000 and 5000 and sets no district, so both files are
  // listed.
  const std::vector<FilterModel> saved = {FilterModel("price.price_2", FilterValueModel("500", "6000"))};
  // Writes each filter as text, such as "price.price_2=500/6000", so that two lists can be
  // compared and a difference is readable.
  const auto savedKeys = [](const std::vector<FilterModel>& filters) {
    std::vector<std::string> out;
    for (const auto& f : filters)
      out.push_back(f.key() + "=" + f.value().value1().value_or("") + "/" + f.value().value2().value_or(""));
    return out;
  };
  storeWorld();
  FileListBloc& first = openMatch(localId(kRequest));
  EXPECT_EQ(idSet(first.state().files), std::vector<std::string>{"near"}) << "the defaults: price and district";
  clearRequests();
  run(first, app::FileListMatchFilterEvent{saved, false});
  EXPECT_EQ(idSet(first.state().files), (std::vector<std::string>{"dear-elsewhere", "near"}));
  const auto sent = requests("account/setting");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].at("body").at("setting").at("key"), "match_filter");
  // The setting's value is itself JSON text, hence the second parse. Its entries are keyed by the
  // file's server id, which is the same on every device, unlike the local id.
  const Json held = Json::parse(sent[0].at("body").at("setting").at("value").get<std::string>());
  EXPECT_EQ(held.at(kRequest).size(), 1u);

  const auto expectSaved = [&](const char* when) {
    SCOPED_TRACE(when);
    FileListBloc& page = openMatch(localId(kRequest));
    EXPECT_EQ(savedKeys(page.state().filters), savedKeys(saved));
    EXPECT_EQ(idSet(page.state().files), (std::vector<std::string>{"dear-elsewhere", "near"}));
  };
  closePages();
  expectSaved("the page reopened");
  // This device has had its first download: each start brings its store up to date.
  localdb::User me = *app->accountRepository().getCurrentUser();
  me.syncData = true;
  localdb::AccountDbApi(db()).saveUser(me);

  closePages();
  // The same store as before, and no signIn afterwards: the session and the saved conditions have
  // to come through the restart.
  makeApp();
  initApp();
  expectSaved("the program restarted");

  closePages();
  // A separate, empty store, so the conditions can reach it only from the server. The directory
  // must outlive the app that uses it, which is why it is declared at the level of the test.
  testsupport::TempDir otherDevice;
  makeApp(otherDevice.path());
  initApp();
  signIn(role());
  storeWorld();
  expectSaved("another device");

  // "لغو فیلترها" goes back to the defaults, and so does the next opening on the first device.
  run(blocs.back().operator*(), app::FileListMatchFilterEvent{std::nullopt, true});
  // blocs.back() is the page that expectSaved has just opened on the second device.
  EXPECT_EQ(idSet(blocs.back()->state().files), std::vector<std::string>{"near"});
  closePages();
  // Back to the first device's store, which did not take part in the change.
  makeApp();
  initApp();
  // The store still holds the conditions saved here; the start's synchronisation brings the change.
  ASSERT_TRUE(repotest::waitFor([&] { return !app->accountRepository().savedMatchFilter(kRequest); }));
  FileListBloc& back = openMatch(localId(kRequest));
  EXPECT_EQ(back.state().filters.size(), 2u) << "the defaults again";
  EXPECT_EQ(idSet(back.state().files), std::vector<std::string>{"near"});
}

TEST_F(FileListMatchTest, TaggingGoesToTheServerFirstAndMovesTheFileBetweenTabs) {
  // Both files carry ids from the server double's own world, since tagging is sent there and names
  // the two of them.
  storeFile(kMatch, {.trade = 1, .price2 = 1000});
  storeFile(kRequest, {.trade = 5, .price2 = 1000});
  FileListBloc& page = openMatch(localId(kMatch));
  ASSERT_EQ(page.state().files.size(), 1u);
  EXPECT_EQ(page.state().matchTabFiles(0).size(), 1u);
  clearRequests();

  run(page, app::FileListMatchTagEvent{page.state().files[0], localdb::MatchTagType::visited});
  const auto sent = requests(QString::fromStdString(std::string("property/tag/") + kMatch));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].at("method"), "PUT");
  // The tag goes to the match file's address and names the listed file in tag_for. Type is the
  // kind, 50, and status 2 stands for visited, which is also the tab the file moves to.
  EXPECT_EQ(sent[0].at("body"), (Json{{"tag_for", kRequest}, {"type", 50}, {"status", 2}}));
  EXPECT_EQ(page.state().matchTabFiles(2).size(), 1u);
  EXPECT_TRUE(page.state().matchTabFiles(0).empty());
  EXPECT_FALSE(page.state().refreshList);

  // Giving a file the tag it already has takes the tag off: -1 is sent and the file goes back to
  // tab 0.
  run(page, app::FileListMatchTagEvent{page.state().files[0], localdb::MatchTagType::visited});
  EXPECT_EQ(requests(QString::fromStdString(std::string("property/tag/") + kMatch)).back().at("body").at("status"), -1);
  EXPECT_EQ(page.state().matchTabFiles(0).size(), 1u);

  // Refused: nothing changes.
  fault({{"path", std::string("property/tag/") + kMatch}, {"status", 500}, {"times", 1}});
  QSignalSpy emitted(&page, &app::BlocBase::stateChanged);
  // The one request answered with 500 leaves the page as it was, with no state emitted. A page
  // that moved the file before hearing from the server would show up here.
  run(page, app::FileListMatchTagEvent{page.state().files[0], localdb::MatchTagType::partPaid});
  EXPECT_EQ(emitted.count(), 0);
  EXPECT_EQ(page.state().matchTabFiles(0).size(), 1u);

  run(page, app::FileListMatchTagTabEvent{3});
  EXPECT_EQ(page.state().matchListTag, 3);
}
