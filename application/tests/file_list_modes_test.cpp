// The file list's modes over a signed-in world of the server double and a real store: pins,
// the recycle bin and an agent's private files, the search and the label bar, the removal of
// filters, the change between cards and rows, and a binder's remembered offset. Each mode's
// second page must agree with its first.

#include <QPointer>
#include <QSignalSpy>

#include <algorithm>

#include "app/common/util/statics.h"
#include "app/file/list/state/file_list_bloc.h"
#include "local_database/api/file_db_api.h"
#include "local_database/api/folvan_db_api.h"
#include "local_database/api/settings_db_api.h"
#include "local_database/entities/file.h"
#include "local_database/entities/file_item_template.h"
#include "local_database/entities/settings.h"
#include "local_database/entities/user.h"
#include "local_database/folvan_database.h"
#include "repository/account_repository.h"
#include "repository/folvan_model.h"
#include "repository/folvan_repository.h"
#include "repository/initial_repository.h"
#include "repository_test_bed.h"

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

// Base for the register, create and created_at dates. storeFile adds its running counter, so the
// third file of a test is dated kModesDate + 3 and no two files of a test share a date.
constexpr std::int64_t kModesDate = 1'700'000'000'000;

// One stored sale apartment of the agency.
struct Spec {
  // Pin and bin are independent: a file may be both, and it is then listed with the bin and not
  // with the pins.
  bool pin = false;
  bool bin = false;
  bool isPrivate = false;
  std::int64_t label = 0;
  std::string agent;     // server id of the agent, none when empty
  std::string customer;  // the customer's name, none when empty
  // Stored as meter.area; half of it goes into meter.home, so 100 gives 100 and 50.
  double area = 100;
  // The default equals binderModel's default property, so a file stored without changing it falls
  // into the default binder.
  std::int64_t property = 50;
};

// Sorting makes comparisons independent of the list's own order, so expected ids must be written
// in sorted order too. Duplicates stay in the result, and a file without a server id shows up as
// an empty string instead of vanishing.
template <typename Files>
std::vector<std::string> modesIds(const Files& files) {
  std::vector<std::string> out;
  for (const auto& f : files) out.push_back(f.file()->serverId.value_or(""));
  std::sort(out.begin(), out.end());
  return out;
}

// Each test stores files first, then opens a state holder on them and drives it with events,
// reading its state after each one. open() ends when the page reaches its normal status and run()
// when no handler is left, so a state read after run() is the settled one. The state holders stay
// in `blocs` until TearDown, which lets a test keep plain references to several of them.
class FileListModesTest : public repotest::SignedInRepository {
 protected:
  void SetUp() override {
    // A fatal failure inside the base SetUp only leaves that function; this check stops here too,
    // before `app` is used.
    ASSERT_NO_FATAL_FAILURE(SignedInRepository::SetUp());
    // The agency's agents, as the first download stores them.
    ASSERT_TRUE(repotest::await(repository::InitialRepository(app->folvanApi(), db()).getAgent(1)).succeeded());
    // currentSettings is a static shared by all tests in the process, and one test overwrites it.
    // The copy is put back in TearDown.
    settings = app::Statics::currentSettings;
  }
  void TearDown() override {
    // The guarded pointers must be taken before the vector is cleared, because nothing else can
    // tell afterwards whether the objects are gone. QPointer becomes null once its object is
    // destroyed.
    std::vector<QPointer<FileListBloc>> gone;
    for (auto& bloc : blocs) gone.emplace_back(bloc.get());
    blocs.clear();
    // Destruction may finish only after clear() returns, so each one is awaited. The state holders
    // were built on `app`, which therefore has to outlive them; the base TearDown comes last.
    for (auto& g : gone) EXPECT_TRUE(repotest::waitFor([&] { return g.isNull(); }));
    app::Statics::currentSettings = settings;
    SignedInRepository::TearDown();
  }

  localdb::FolvanDatabase& db() const { return app->folvanDatabase(); }

  // Builds a record in the server's JSON form and saves it through the store's own import, so the
  // columns are filled by the code that real records pass through. The id serves as server id, and
  // is what modesIds and autoCodeOf work with.
  void storeFile(const std::string& id, const Spec& s) {
    // Raised before use: the first file of a test gets automatic code 1001 and the date kModesDate
    // + 1. Each test has a fresh fixture, so counting starts over.
    ++code;
    Json record{{"_id", id},
                {"type", s.property},
                {"trade_ref", 1},
                {"label", s.label},
                {"user_ref", repotest::kManager},
                {"agent_ref", s.agent.empty() ? Json(nullptr) : Json(s.agent)},
                {"code", {{"auto", 1000 + code}, {"manual", nullptr}}},
                {"info", {{"room", 2}, {"address", "خیابان اصلی"}}},
                {"meter", {{"area", s.area}, {"home", s.area / 2}}},
                {"price", {{"price_1", 100}, {"price_2", 1000}}},
                {"dates", {{"register", kModesDate + code}, {"create", kModesDate + code}}},
                {"status", {{"pin", s.pin}, {"delete", s.bin}, {"is_private", s.isPrivate}, {"ad", 0}}},
                {"district", Json::array()},
                {"hashtag", Json::array()},
                {"media_links", Json::array()},
                {"created_at", kModesDate + code}};
    // The key is left out entirely for a file without a customer. Files sharing a customer name
    // still get separate customers, since the id and the mobile number differ per file.
    if (!s.customer.empty())
      record["customer_ref"] = Json{{"_id", "c-" + id}, {"name_family", s.customer}, {"mobile_1", "0912000" + std::to_string(code)}};
    localdb::FileDbApi(db()).saveFile(record);
  }
  // Numbering from 1000 keeps the ids equally long, so text order is also storing order:
  // "plain1000", "plain1001", "plain1002". Prefixes must differ within a test, or the ids would
  // repeat.
  void storeFiles(const std::string& prefix, int n, const Spec& s = {}) {
    for (int i = 0; i < n; ++i) storeFile(prefix + std::to_string(1000 + i), s);
  }
  // Dereferences the lookup unchecked, so the id must have been stored before.
  std::int64_t autoCodeOf(const std::string& id) const { return localdb::FileDbApi(db()).findByServerId(id)->autoCode; }

  // Saves a binder without filters of its own, so what it lists is decided by trade 1 and the
  // property type. The returned argument carries the local id that the store gave the binder, not
  // the server id passed in.
  FileListOpenModel binderModel(const std::string& id = "binder-1", std::int64_t property = 50) const {
    const localdb::Folvan folvan = localdb::FolvanDbApi(db()).saveFolvan(Json{{"_id", id},
                                                                              {"name", "آپارتمان فروش"},
                                                                              {"trade_ref", 1},
                                                                              {"property_ref", property},
                                                                              {"color", 2},
                                                                              {"filter", Json::array()},
                                                                              {"access", Json::array()},
                                                                              {"user_ref", repotest::kManager}});
    return FileListOpenModel::fromFolvan(repository::FolvanModel(folvan, db()));
  }

  // Opens a page; `prepare` runs on the state holder before its first event.
  FileListBloc& open(const FileListOpenModel& model, const std::function<void(FileListBloc&)>& prepare = {}) {
    // The returned reference is to the object the pointer owns, not to the vector's slot, so it
    // survives later push_backs when a test opens a second page.
    blocs.push_back(app::makeBloc<FileListBloc>(*app));
    FileListBloc& bloc = *blocs.back();
    // A measure or scroller has to be in place before the initial event, since opening a binder
    // may already use both to restore its offset.
    if (prepare) prepare(bloc);
    bloc.add(app::FileListInitialEvent{model.toJsonText()});
    // Waits for the status only, not for the handlers to end. Work that follows the first normal
    // state, such as the jump to a remembered offset, needs a wait of its own.
    EXPECT_TRUE(repotest::waitFor([&] { return bloc.state().status == FileListStatus::normal; }));
    return bloc;
  }
  // Adds the event and waits for its handler to end.
  template <class Event>
  void run(FileListBloc& bloc, Event event) {
    bloc.add(std::move(event));
    EXPECT_TRUE(repotest::waitFor([&] { return bloc.runningHandlers() == 0; }));
  }
  // Reads the further pages the list offers and returns all of its files.
  std::vector<localdb::FileModel> allPages(FileListBloc& bloc) {
    while (bloc.state().loadMore) {
      const std::int64_t page = bloc.state().page;
      run(bloc, app::FileListLoadMoreEvent{});
      // Stops when a request did not advance the page; otherwise a list that keeps offering more
      // without delivering would loop forever.
      if (bloc.state().page == page) break;
    }
    return bloc.state().files.toVector();
  }

  std::vector<app::BlocPtr<FileListBloc>> blocs;
  std::optional<localdb::Settings> settings;
  int code = 0;
};

TEST_F(FileListModesTest, PinBinAndPrivateModesEachStartFromTheBaseFilters) {
  const auto agents = app->accountRepository().getUserAgents();
  // Two agents are needed, one whose private files are asked for and one whose files must stay out
  // of that answer.
  ASSERT_GE(agents.size(), 2u);
  const localdb::User& agent = agents[0];
  storeFiles("plain", 3);
  storeFiles("pinned", 2, {.pin = true});
  storeFiles("binned", 2, {.bin = true});
  storeFiles("binpin", 1, {.pin = true, .bin = true});
  storeFiles("mine", 2, {.isPrivate = true, .agent = *agent.serverId});
  storeFiles("theirs", 1, {.isPrivate = true, .agent = *agents[1].serverId});
  storeFiles("boss", 1, {.isPrivate = true});
  FileListBloc& bloc = open(binderModel());
  const std::vector<std::string> base = modesIds(bloc.state().files);
  // 3 plain, 2 pinned and 4 private files (2 mine, 1 theirs, 1 boss) make 9. The 3 files in the
  // bin, the pinned one among them, are left out and appear only in the count below.
  ASSERT_EQ(base.size(), 9u);
  EXPECT_EQ(bloc.state().recycleBinCount, 3);

  struct Step {
    std::function<void()> send;
    FileListStatus status;
    std::vector<std::string> files;
    std::string title;
  };
  const std::string baseTitle = bloc.state().basePageTitle;
  // The steps run in this order on one state holder, so each starts in the mode the previous one
  // left. The bin step follows the pins without a return to normal: were the pin condition kept,
  // only "binpin1000" would be found.
  const std::vector<Step> steps{
      {[&] { run(bloc, app::FileListPinChangedEvent{true}); }, FileListStatus::pinMode,
       {"pinned1000", "pinned1001"}, "فایل های سنجاق شده " + baseTitle},
      // The bin while pins are shown: the bin's condition alone.
      {[&] { run(bloc, app::FileListBinChangedEvent{true}); }, FileListStatus::binMode,
       {"binned1000", "binned1001", "binpin1000"}, "سطل آشغال " + baseTitle},
      {[&] { run(bloc, app::FileListBinChangedEvent{false}); }, FileListStatus::normal, base, baseTitle},
      {[&] { run(bloc, app::FileListIsPrivateChangedEvent{true, agent.id}); }, FileListStatus::isPrivateMode,
       {"mine1000", "mine1001"}, "فایلهای شخصی " + baseTitle},
      // Agent 0: the private files without an agent (the manager's own).
      {[&] { run(bloc, app::FileListIsPrivateChangedEvent{true, 0}); }, FileListStatus::isPrivateMode,
       {"boss1000"}, "فایلهای شخصی " + baseTitle},
      {[&] { run(bloc, app::FileListIsPrivateChangedEvent{false, 0}); }, FileListStatus::normal, base, baseTitle},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    // Read before the event, because every step must raise the generation, including those that
    // return to the base list.
    const std::uint64_t generation = bloc.state().scrollGeneration;
    steps[i].send();
    const FileListState& s = bloc.state();
    EXPECT_EQ(s.status, steps[i].status);
    EXPECT_EQ(modesIds(s.files), steps[i].files);
    EXPECT_EQ(s.pageTitle, steps[i].title);
    EXPECT_EQ(s.page, 1);
    EXPECT_TRUE(s.refreshList);
    // No step lists more than 9 files, far below a page of 100, so nothing further may be offered.
    EXPECT_FALSE(s.loadMore);
    EXPECT_GT(s.scrollGeneration, generation);
  }
  EXPECT_EQ(bloc.state().agentId, 0);
  EXPECT_EQ(bloc.state().basePageTitle, baseTitle);
}

TEST_F(FileListModesTest, AModesSecondPageAgreesWithItsFirst) {
  // 160 files are pinned, enough for a second page. 70 files carry the customer's name, 30 of them
  // pinned, so keyword, pins and both together give different counts.
  storeFiles("pinned", 130, {.pin = true});
  storeFiles("pinned-x", 30, {.pin = true, .customer = "رضا کریمی"});
  storeFiles("plain", 40, {.customer = "رضا کریمی"});
  FileListBloc& bloc = open(binderModel());
  // A keyword searched before the pins narrows them too, page after page.
  run(bloc, app::FileListSearchModeChangedEvent{true});
  // The text is written straight into the search field's holder; the search event carries no text
  // and takes it from there.
  bloc.state().searchController->text = QStringLiteral("کریمی");
  run(bloc, app::FileListSearchEvent{});
  EXPECT_EQ(bloc.state().files.size(), 70u);
  run(bloc, app::FileListPinChangedEvent{true});
  EXPECT_EQ(bloc.state().files.size(), 30u);

  // Closing the search drops the keyword but must keep the pin mode: 30 files grow to the first
  // 100 of the 160 pinned ones, not to all 200.
  run(bloc, app::FileListSearchModeChangedEvent{false});
  EXPECT_EQ(bloc.state().status, FileListStatus::pinMode);
  EXPECT_EQ(bloc.state().files.size(), 100u);
  EXPECT_TRUE(bloc.state().loadMore);
  const auto all = allPages(bloc);
  EXPECT_EQ(all.size(), 160u);
  EXPECT_EQ(bloc.state().page, 2);
  // The count alone would not show whose files came. If the second page were read without the pin
  // condition, plain files would slip in and fail here.
  EXPECT_TRUE(std::all_of(all.begin(), all.end(), [](const localdb::FileModel& f) { return f.file()->pin.has_value(); }));
}

TEST_F(FileListModesTest, SearchFindsTheSameInPersianDigitsAndClosingItReloads) {
  storeFiles("a", 4);
  storeFile("named", {.customer = "مریم احمدی"});
  FileListBloc& bloc = open(binderModel());
  const std::vector<std::string> all = modesIds(bloc.state().files);

  run(bloc, app::FileListSearchModeChangedEvent{true});
  const FileListState& on = bloc.state();
  EXPECT_TRUE(on.isSearchMode);
  EXPECT_FALSE(on.isLabelMode);
  ASSERT_TRUE(on.searchController);
  EXPECT_TRUE(on.searchController->text.isEmpty());
  // Opening the search with an empty field narrows nothing: all five files are still listed.
  EXPECT_EQ(modesIds(on.files), all);
  EXPECT_EQ(on.page, 1);

  // The third file stored has code 1003. Each digit is moved to the Persian block at U+06F0, so 3
  // becomes U+06F3, and the same number is searched in both scripts.
  const QString code = QString::number(autoCodeOf("a1002"));
  QString persian;
  for (const QChar c : code) persian += QChar(0x06F0 + c.digitValue());
  struct Case {
    QString typed;
    std::vector<std::string> found;
    std::string keyword;
  };
  // Surrounding spaces are dropped from the keyword, while Persian digits are kept in the state as
  // typed even though they find the same file. A text that matches nothing must empty the list
  // instead of leaving the previous result.
  for (const Case& c : {Case{code, {"a1002"}, code.toStdString()},
                        Case{QStringLiteral("  ") + persian + QStringLiteral(" "), {"a1002"}, persian.toStdString()},
                        Case{QStringLiteral("احمدی"), {"named"}, "احمدی"}, Case{QStringLiteral("هیچ"), {}, "هیچ"}}) {
    SCOPED_TRACE(c.typed.toStdString());
    bloc.state().searchController->text = c.typed;
    run(bloc, app::FileListSearchEvent{});
    EXPECT_EQ(modesIds(bloc.state().files), c.found);
    EXPECT_EQ(bloc.state().searchKeyword, c.keyword);
    EXPECT_TRUE(bloc.state().refreshList);
  }

  // Kept for comparison: closing the search must put a new text holder into the state, not merely
  // clear the old one.
  const auto field = bloc.state().searchController;
  run(bloc, app::FileListSearchModeChangedEvent{false});
  EXPECT_FALSE(bloc.state().isSearchMode);
  EXPECT_FALSE(bloc.state().searchKeyword.has_value());
  EXPECT_NE(bloc.state().searchController, field);
  EXPECT_EQ(modesIds(bloc.state().files), all);
}

TEST_F(FileListModesTest, LabelModeNarrowsByTheChosenLabelAndSwapsTheIcon) {
  storeFiles("red", 2, {.label = 1});
  storeFiles("green", 3, {.label = 4});
  storeFiles("none", 1);
  FileListBloc& bloc = open(binderModel());
  EXPECT_EQ(bloc.state().actionIcon, QStringLiteral("dotsHorizontalCircle"));
  run(bloc, app::FileListSearchModeChangedEvent{true});

  // Sent while the search is still open, because the two bars exclude each other: turning the
  // label bar on has to turn the search off. With no label chosen yet all 6 files remain.
  run(bloc, app::FileListLabelModeChangedEvent{true});
  EXPECT_TRUE(bloc.state().isLabelMode);
  EXPECT_FALSE(bloc.state().isSearchMode);
  EXPECT_EQ(bloc.state().actionIcon, QStringLiteral("dotsHorizontalCircleOutline"));
  EXPECT_EQ(bloc.state().files.size(), 6u);
  EXPECT_FALSE(bloc.state().label.has_value());

  run(bloc, app::FileListLabelChangedEvent{4});
  EXPECT_EQ(modesIds(bloc.state().files), (std::vector<std::string>{"green1000", "green1001", "green1002"}));
  EXPECT_EQ(bloc.state().label, 4);

  // Leaving the mode also forgets the chosen label; were it kept, the list would stay at the 3
  // green files instead of returning to 6.
  run(bloc, app::FileListLabelModeChangedEvent{false});
  EXPECT_FALSE(bloc.state().isLabelMode);
  EXPECT_FALSE(bloc.state().label.has_value());
  EXPECT_EQ(bloc.state().actionIcon, QStringLiteral("dotsHorizontalCircle"));
  EXPECT_EQ(bloc.state().files.size(), 6u);
}

TEST_F(FileListModesTest, RemovingFiltersRecountsAndAPositionOutsideChangesNothing) {
  storeFiles("small", 3, {.area = 50});
  storeFiles("large", 2, {.label = 2, .area = 500});
  FileListOpenModel search;
  search.isSearch = true;
  search.tradeType = 1;
  search.propertyType = 50;
  // Both filters hold for the same two files: area 500 lies in 400..900, and label 2 is theirs
  // alone. Removing either one therefore leaves the list at 2, and only removing both brings in
  // the 3 small files.
  search.filters = {FilterModel("meter.area", FilterValueModel("400", "900"), "متراژ"),
                    FilterModel("label", FilterValueModel("2"), "برچسب")};
  search.pageTitle = "نتایج";
  FileListBloc& bloc = open(search);
  EXPECT_EQ(bloc.state().files.size(), 2u);

  // Attached after opening, so it counts only what the removals emit. With two filters the valid
  // positions are 0 and 1; 2 is the first one past the end.
  QSignalSpy emitted(&bloc, &app::BlocBase::stateChanged);
  for (const int outside : {-1, 2, 7}) run(bloc, app::FileListRemoveFilterEvent{outside});
  EXPECT_EQ(emitted.count(), 0);
  EXPECT_EQ(bloc.state().filters.size(), 2u);

  // The label filter moves up to position 0, which is why the next removal uses 0 again. The title
  // changes from the given one to a count even though the number of files stays 2.
  run(bloc, app::FileListRemoveFilterEvent{0});
  ASSERT_EQ(bloc.state().filters.size(), 1u);
  EXPECT_EQ(bloc.state().filters[0].key(), "label");
  EXPECT_EQ(bloc.state().files.size(), 2u);
  EXPECT_EQ(bloc.state().pageTitle, "تعداد 2 فایل پیدا شد");

  // The only filter left: every sale apartment.
  run(bloc, app::FileListRemoveFilterEvent{0});
  EXPECT_TRUE(bloc.state().filters.empty());
  EXPECT_EQ(bloc.state().files.size(), 5u);
  EXPECT_EQ(bloc.state().pageTitle, "تعداد 5 فایل پیدا شد");
  EXPECT_EQ(bloc.state().status, FileListStatus::normal);
  EXPECT_EQ(bloc.state().page, 1);

  // Opened from the same argument, which the removals on the first page did not touch. Removing
  // everything at once must end in the same title as removing the filters one by one.
  FileListBloc& again = open(search);
  run(again, app::FileListRemoveFiltersEvent{});
  EXPECT_TRUE(again.state().filters.empty());
  EXPECT_EQ(again.state().pageTitle, "تعداد 5 فایل پیدا شد");
}

TEST_F(FileListModesTest, TheChangeOfViewFlipsTheStoredTemplate) {
  FileListBloc& bloc = open(binderModel());
  QSignalSpy emitted(&bloc, &app::BlocBase::stateChanged);
  // Without a settings record, or one without a template, nothing happens.
  app::Statics::currentSettings.reset();
  run(bloc, app::FileListChangeViewEvent{});
  app::Statics::currentSettings = localdb::Settings{};
  run(bloc, app::FileListChangeViewEvent{});
  EXPECT_EQ(emitted.count(), 0);

  // Starts from the stored settings record and attaches a template to it in memory only; writing
  // it to the store is left to the event.
  localdb::Settings stored = localdb::SettingsDbApi(db()).getSettings();
  localdb::FileItemTemplate itemTemplate;  // isRow absent: cards
  stored.fileItemTemplate.setTarget(itemTemplate);
  app::Statics::currentSettings = stored;
  run(bloc, app::FileListChangeViewEvent{});
  EXPECT_EQ(emitted.count(), 1);
  // Read back from the database and not from the static copy, so the test also covers that the new
  // view was saved.
  const auto now = localdb::SettingsDbApi(db()).getSettings().fileItemTemplate.target();
  ASSERT_TRUE(now);
  EXPECT_TRUE(now->isRow);
}

TEST_F(FileListModesTest, ABinderReopensAtItsRememberedOffset) {
  struct Case {
    const char* name;
    int files;
    std::optional<double> remembered;
    app::FileItemInfo measure;
    std::int64_t page;
    std::size_t shown;
    std::optional<double> jump;
  };
  // Four cards in a row, each 372 high; the last value is the ratio of the second to the third.
  // The rows below are one to a line and 64 high, so the same offset covers far fewer files.
  const app::FileItemInfo cards{4, 300, 372, 300.0 / 372};
  const app::FileItemInfo rows{1, 1200, 64, 1200.0 / 64};
  const std::vector<Case> cases{
      // 5000 / 372 x 4 is about 54 cards: the first page holds them.
      {"cards", 150, 5000, cards, 1, 100, 5000},
      // 20000 / 64 is 312.5 rows: pages 1 to 4.
      {"rows", 450, 20000, rows, 4, 400, 20000},
      // Fewer files than the offset asks for: the pages there are.
      {"short", 250, 20000, rows, 3, 250, 20000},
      {"no-record", 150, std::nullopt, rows, 1, 100, std::nullopt},
      // No window: nothing measures, nothing is restored.
      {"no-window", 450, 20000, app::FileItemInfo{}, 1, 100, std::nullopt},
  };
  // Each case has a binder and files of a property type of its own.
  std::int64_t property = 50;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Raised first, so the cases use types 51 to 55. Binders list by property type, and without
    // this the files of earlier cases would count in later ones.
    ++property;
    storeFiles(std::string(c.name) + "-", c.files, {.property = property});
    const FileListOpenModel model = binderModel(c.name, property);
    // Saved under the binder's local id, and before the page opens, since the offset is looked up
    // while opening.
    if (c.remembered) app->folvanRepository().saveScrollPosition(*model.folvanId, *c.remembered);
    std::optional<double> jumped;
    FileListBloc& bloc = open(model, [&](FileListBloc& b) {
      b.setItemMeasure([m = c.measure] { return m; });
      b.setScroller([&jumped](double offset) { jumped = offset; });
    });
    // For a case without a jump the wait has to run out, so `false` is the expected answer there
    // and the case takes the full time.
    EXPECT_EQ(repotest::waitFor([&] { return jumped.has_value(); }, 1500), c.jump.has_value());
    EXPECT_EQ(bloc.state().page, c.page);
    EXPECT_EQ(bloc.state().files.size(), c.shown);
    // The offset must arrive unchanged. In the "short" case it is still 20000, although 250 rows
    // of 64 are only 16000 high.
    EXPECT_EQ(jumped, c.jump);
  }

  // A page that is not a binder's neither stores nor restores, even when asked.
  std::optional<double> jumped;
  FileListOpenModel filtered;
  filtered.isFiltered = true;
  filtered.pageTitle = "فیلتر";
  FileListBloc& other = open(filtered, [&](FileListBloc& b) {
    b.setItemMeasure([m = cards] { return m; });
    b.setScroller([&jumped](double offset) { jumped = offset; });
  });
  // Asks for the check outright, with a measure and a scroller in place, so the only thing missing
  // is a binder id. The wait below is expected to run out.
  other.add(app::FileListCheckScrollPositionEvent{});
  EXPECT_FALSE(repotest::waitFor([&] { return jumped.has_value(); }, 600));
}

}  // namespace
