// The binder page's tools over a signed-in world of the server double and a real store: which
// tools a user gets, the four layers of the bar, the search with its history, the private-file
// selector, the filter and sort tools, the selection bar's batch actions (sent to the double),
// the sort dialog and the advanced search; and day and night pictures of them into
// <build>/application/widget-shots/.

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <algorithm>

#include "app/advanced_search/advanced_search_dialog.h"
#include "app/common/dialog/base_dialog.h"
#include "app/common/dialog/bottom_sheets.h"
#include "app/common/dialog/common_dialogs.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/util/history_list.h"
#include "app/common/util/search_history.h"
#include "app/common/util/utility_lookups.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/widget/badged_view.h"
#include "app/common/widget/color_circle.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_input_view.h"
#include "app/common/widget/f_switch.h"
#include "app/common/widget/simple_menu_widget.h"
#include "app/file/filter/model/filter_open_model.h"
#include "app/file/list/action_bar/file_list_action_bar.h"
#include "app/file/list/action_bar/file_list_selection_bar.h"
#include "app/file/list/dialog/file_sort_dialog.h"
#include "app/file/list/view/file_list_body.h"
#include "app/file/list/view/file_list_view.h"
#include "local_database/api/file_db_api.h"
#include "local_database/api/folvan_db_api.h"
#include "local_database/config.h"
#include "local_database/dao/user_dao.h"
#include "local_database/entities/file.h"
#include "main_shelves_test_bed.h"
#include "repository/file_repository.h"
#include "repository/folvan_model.h"

#include <gtest/gtest.h>
#include "testsupport/paths.h"
#include "contrast_check.h"

using app::FileListActionBar;
using app::FileListOpenModel;
using app::FileListSelectionBar;
using app::FileListState;
using app::FileListStatus;
using app::FileListView;
using app::FileSortDialog;
using repotest::Json;
using repotest::toJson;

namespace {

// The small world's sales apartments of the agency: the manager's and agent-no-rights' own.
const std::string kF1 = "5e0000000000000000001001";
const std::string kToolsF2 = "5e0000000000000000001002";
// Base time for the stored files. storeLocal adds its running number to it, so a file stored later
// in a test also carries a later date.
constexpr std::int64_t kToolsDate = 1'700'000'000'000;

// Reduces the tools to their keys in bar order, so that comparing two lists checks which tools
// there are and how they are arranged.
QStringList keysOf(const std::vector<FileListActionBar::Tool>& tools) {
  QStringList out;
  for (const auto& t : tools) out << t.key;
  return out;
}
QStringList keysOf(const std::vector<FileListSelectionBar::Button>& buttons) {
  QStringList out;
  for (const auto& b : buttons) out << b.key;
  return out;
}

// The shown dialog or sheet whose body has that object name, or nullptr.
QWidget* shown(const QWidget* root, const char* name) { return root->findChild<QWidget*>(QLatin1String(name)); }

// Puts a real FileListView in a router of its own, over a store filled from the server double's
// first page of files. Tests open the view with open(), change it with run() or click(), and then
// read the bloc's state, the bar's widgets or the request bodies from sent(). Several settings
// used here are static and outlive a test, so what SetUp changes in the search history and the
// route animation is put back in TearDown.
class FileListToolsTest : public mainshelves::SignedInScreen {
 protected:
  void SetUp() override {
    // A fatal failure in the base SetUp returns from that function alone. The macro makes this one
    // stop too, before it uses an app, world or window that was not set up.
    ASSERT_NO_FATAL_FAILURE(SignedInScreen::SetUp());
    app::loadFonts();
    app::FColors::setColors();
    app::ModalRoute::animate = false;
    // The history is reached through static functions, so it is pointed at this test's own
    // configuration. TearDown detaches it before the base tears the app down.
    app::SearchHistory::usePreferences(&app->folvanDatabase().config());
    // The world's files as the user's download holds them.
    const auto reply = world.call("GET", QStringLiteral("v1/initial/property?page=1"), {},
                                  QByteArray::fromStdString(db().currentUser()->accessToken.value_or(std::string())));
    // Must hold before the reply is parsed: the loop below reads its "data" array.
    ASSERT_EQ(reply.status, 200);
    const Json page = toJson(reply.json());
    for (const Json& record : page.at("data")) localdb::FileDbApi(db()).saveFile(record);

    // The real route table is kept for its names and paths, but pages other than the file list
    // become blank widgets. Tests can then check where a tool leads, and with which query, without
    // building the filter editor, the friends page or the file details.
    std::vector<app::Route> routes = app::routeTable(false);
    for (app::Route& route : routes) {
      if (route.name == QLatin1String("file_list"))
        route.build = [this](const app::RouteMatch& match) {
          // get_if gives a null pointer when the route's argument holds another type than text;
          // the view then opens with an empty query.
          const QString* query = std::get_if<QString>(&match.argument);
          return new FileListView(*app, query ? *query : QString());
        };
      else
        route.build = [](const app::RouteMatch&) { return new QWidget; };
    }
    // The router below starts at /home, so a blank page is registered for that path.
    routes.push_back(app::Route{QStringLiteral("home"), QStringLiteral("/home"), {}, app::RouteArg::none,
                                [](const app::RouteMatch&) { return new QWidget; }});
    pages = new app::Router(std::move(routes), QStringLiteral("/home"), QStringLiteral("pages"), window.get());
    window->resize(1300, 860);
    pages->resize(window->size());
    // Code that reaches the router through the static must find this one, since the tests read
    // location and depth from it.
    app::Statics::routerKey = pages;
    pages->show();
  }
  void TearDown() override {
    // The blocs are noted before the views go, because afterwards there is no way to reach them. A
    // QPointer turns null when its object is destroyed, so the wait below proves that no bloc
    // outlives its view into the base TearDown, where the database's owner goes.
    std::vector<QPointer<app::FileListBloc>> blocs;
    for (FileListView* view : pages->findChildren<FileListView*>()) blocs.emplace_back(&view->bloc());
    while (auto* route = window->findChild<app::ModalRoute*>()) delete route;
    // Deletes the views along with their router. The open modal routes went just before, so none
    // is left standing over a page that no longer exists.
    delete pages.data();
    for (auto& bloc : blocs) EXPECT_TRUE(repotest::waitFor([&] { return bloc.isNull(); }));
    app::SearchHistory::usePreferences(nullptr);
    app::ModalRoute::animate = true;
    SignedInScreen::TearDown();
  }
  localdb::FolvanDatabase& db() const { return app->folvanDatabase(); }

  // A file stored here only (the server does not know it), with a customer.
  void storeLocal(const std::string& id, const std::string& customer, std::int64_t label = 0, bool bin = false) {
    // The running number keeps codes and dates apart: the first file stored in a test gets
    // automatic code 5001 and the date kToolsDate + 1, the second 5002 and kToolsDate + 2.
    ++code;
    // Type 50 and trade 1 are the ones binderModel asks for, so the file turns up in that binder.
    // With bin set, "delete" is true and the file shows in the recycle bin instead of the normal
    // list.
    localdb::FileDbApi(db()).saveFile(Json{
        {"_id", id},
        {"type", 50},
        {"trade_ref", 1},
        {"label", label},
        {"user_ref", repotest::kManager},
        {"agent_ref", nullptr},
        {"code", {{"auto", 5000 + code}, {"manual", nullptr}}},
        {"info", {{"room", 2}, {"address", "خیابان ملاصدرا"}}},
        {"meter", {{"area", 120}, {"home", 100}}},
        {"price", {{"price_1", 50000000}, {"price_2", 6000000000}}},
        {"dates", {{"register", kToolsDate + code}, {"create", kToolsDate + code}}},
        {"status", {{"pin", false}, {"delete", bin}, {"is_private", false}, {"ad", 0}}},
        {"customer_ref", {{"_id", "c" + id}, {"name_family", customer}, {"mobile_1", "09120000000"}}},
        {"district", Json::array()},
        {"hashtag", Json::array()},
        {"media_links", Json::array()},
        {"created_at", kToolsDate + code}});
  }

  // A binder of trade 1 and property 50 with an empty filter list, the same pair storeLocal
  // writes. It is saved to the store first, then turned into the model the page is opened with.
  FileListOpenModel binderModel() const {
    const localdb::Folvan folvan = localdb::FolvanDbApi(db()).saveFolvan(Json{{"_id", "binder-tools"},
                                                                              {"name", "آپارتمان فروش"},
                                                                              {"trade_ref", 1},
                                                                              {"property_ref", 50},
                                                                              {"color", 2},
                                                                              {"filter", Json::array()},
                                                                              {"access", Json::array()},
                                                                              {"user_ref", repotest::kManager}});
    return FileListOpenModel::fromFolvan(repository::FolvanModel(folvan, db()));
  }
  // Opens the page the way the app does, with the model as JSON text in the route's query, and
  // returns once the list has reached its normal status. A wrong page gives nullptr, so callers
  // check the result before using it. EXPECT is used because gtest's ASSERT macros need a function
  // returning void.
  FileListView* open(const FileListOpenModel& model) {
    EXPECT_TRUE(pages->pushNamed(QStringLiteral("file_list"), {{QStringLiteral("query"), model.toJsonText()}}));
    auto* view = qobject_cast<FileListView*>(pages->currentPage());
    EXPECT_TRUE(view);
    if (!view) return nullptr;
    EXPECT_TRUE(repotest::waitFor([&] { return view->bloc().state().status == FileListStatus::normal; }));
    QCoreApplication::processEvents();
    return view;
  }
  // Sends an event to the bloc and waits until no handler is running, so the caller can read the
  // resulting state on the next line. It suits events whose work ends by itself; effects of a
  // click are awaited with waitFor instead.
  template <class Event>
  static void run(FileListView* view, Event event) {
    view->bloc().add(std::move(event));
    EXPECT_TRUE(repotest::waitFor([&] { return view->bloc().runningHandlers() == 0; }));
    QCoreApplication::processEvents();
  }
  // A null widget is a fatal failure here, but that leaves only this function: the calling test
  // goes on unless it checks for itself.
  static void click(QWidget* widget) {
    ASSERT_TRUE(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    QCoreApplication::processEvents();
  }
  // Selects the shown files with these server ids.
  static void select(FileListView* view, const std::vector<std::string>& ids) {
    const auto& files = view->bloc().state().files;
    // The first file found switches the selection mode on, later ones are added to it. If the mode
    // is already on, the call extends the selection: selecting one file and then calling again
    // with another leaves two selected.
    bool first = !view->bloc().state().multiSelectMode;
    for (std::size_t i = 0; i < files.size(); ++i) {
      // Ids that the list does not show are passed over without a failure, so a test that depends
      // on the number selected has to check it.
      if (std::find(ids.begin(), ids.end(), files[i].file()->serverId.value_or("")) == ids.end()) continue;
      // This event both turns the mode on and selects the file at that index; the selection event
      // in the other branch marks one more.
      if (first) run(view, app::FileListMultiSelectEvent{int(i)});
      else run(view, app::FileListSelectionEvent{int(i), true});
      first = false;
    }
  }
  // Rights are asked of a UserModel, not of the bare record, so the record is joined with the user
  // DAO of this test's database.
  localdb::UserModel modelOf(const localdb::User& user) const {
    return localdb::UserModel(user, db().getDao<localdb::UserDao>());
  }
  // Looks the agent up among the signed-in user's agents. An unknown id marks the test as failed
  // and returns an empty user, since a function with a return value cannot use ASSERT_TRUE.
  localdb::User agent(const std::string& serverId) const {
    for (const auto& a : app->accountRepository().getUserAgents())
      if (a.serverId == serverId) return a;
    ADD_FAILURE() << "no agent " << serverId;
    return {};
  }
  // Waits for the modal route on top and confirms its sheet.
  void confirmSheet() {
    // Assigned inside the waiting predicate, so after a successful wait it points at the button
    // found by the last try. Callers wrap the whole call in ASSERT_NO_FATAL_FAILURE, because a
    // sheet that never comes would otherwise end this helper alone.
    QWidget* button = nullptr;
    ASSERT_TRUE(repotest::waitFor([&] {
      return (button = shown(window.get(), app::ConfirmBottomSheet::confirmName)) != nullptr;
    }));
    click(button);
  }
  // The bodies of the requests recorded for a path, in the order the recorder gives them. Tests
  // wait for the expected count first and then index into the list.
  std::vector<Json> sent(const QString& path) const {
    std::vector<Json> out;
    for (const Json& r : requests(path)) out.push_back(r.at("body"));
    return out;
  }

  // The router is a child of the window. A QPointer becomes null when the router is deleted,
  // whoever deletes it.
  QPointer<app::Router> pages;
  // gtest builds a new fixture object for each test, so the numbering of stored files starts again
  // from zero.
  int code = 0;
};

// The same setup signed in as an agent without rights. The role decides the access token, and with
// it whose download fills the store.
class FileListToolsAgentTest : public FileListToolsTest {
 protected:
  QString role() const override { return QStringLiteral("agent-no-rights"); }
};

TEST_F(FileListToolsTest, ToolsFollowTheUserAndTheMode) {
  struct Case {
    const char* who;
    std::optional<localdb::UserModel> user;
    bool hasAgent;
    QStringList keys;
  };
  // The manager comes from the signed-in account. The other users are built from their records, so
  // no second sign-in is needed to ask for their tools.
  const localdb::UserModel manager = app->accountRepository().getCurrentUserModel();
  // The tools that the cases below have in common, in bar order. Other tests rely on that order,
  // for example when they take index 1 for the pin tool.
  const QStringList four{"search", "pin", "filter", "sort"};
  // The two optional tools depend on different things. With these users, the private selector
  // follows hasAgent, even when there is no user at all, while the bin follows the user: manager
  // and vice-manager have it, the plain agent and nobody do not.
  const std::vector<Case> cases{
      {"a manager without agents", manager, false, four + QStringList{"bin"}},
      {"a manager with agents", manager, true, four + QStringList{"private", "bin"}},
      {"an agent", modelOf(agent(repotest::kAgentAll)), true, four + QStringList{"private"}},
      {"a vice-manager", modelOf(agent(repotest::kViceManager)), true, four + QStringList{"private", "bin"}},
      {"nobody", std::nullopt, true, four + QStringList{"private"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.who);
    FileListState state;
    state.user = c.user;
    state.userHasAgent = c.hasAgent;
    EXPECT_EQ(keysOf(FileListActionBar::tools(state)), c.keys);
  }
  // A tool is red while its mode is on.
  FileListState state;
  state.user = manager;
  // Needed for the private mode below: without agents the private tool would be missing from the
  // list, and there would be nothing to turn red.
  state.userHasAgent = true;
  for (const auto& [status, key] : std::vector<std::pair<FileListStatus, QString>>{
           {FileListStatus::pinMode, "pin"}, {FileListStatus::isPrivateMode, "private"}, {FileListStatus::binMode, "bin"}}) {
    state.status = status;
    // The whole bar is checked in each mode, so a tool that stays red in another tool's mode fails
    // as well as one that does not turn red in its own.
    for (const auto& tool : FileListActionBar::tools(state)) EXPECT_EQ(tool.red, tool.key == key) << tool.key.toStdString();
  }
}

// Needs no fixture: the layer in view follows from three flags of the state alone.
TEST(FileListToolLayers, OneLayerAtATime) {
  using Layer = FileListActionBar::Layer;
  struct Case {
    bool label, search, select;
    std::optional<Layer> layer;
  };
  // Multi-select wins over either of the other modes, as with label and select both on. Without
  // it, label and search on together give no layer at all, which the last case expects as nullopt.
  for (const Case& c : {Case{false, false, false, Layer::icons}, Case{true, false, false, Layer::label},
                        Case{false, true, false, Layer::search}, Case{true, false, true, Layer::multiSelect},
                        Case{false, true, true, Layer::multiSelect}, Case{true, true, false, std::nullopt}}) {
    FileListState state;
    state.isLabelMode = c.label;
    state.isSearchMode = c.search;
    state.multiSelectMode = c.select;
    EXPECT_EQ(FileListActionBar::layerInView(state), c.layer);
  }
}

TEST_F(FileListToolsTest, TheBarSlidesItsLayersAndDropsTheCirclesAfterTheLabelLayer) {
  using Layer = FileListActionBar::Layer;
  FileListView* view = open(binderModel());
  ASSERT_TRUE(view && view->tools());
  FileListActionBar* bar = view->tools();
  // The layers slide, so the one coming into view is waited for, while one out of view rests at
  // the hidden offset and can be compared directly.
  EXPECT_EQ(bar->height(), FileListActionBar::kHeight);
  EXPECT_TRUE(repotest::waitFor([&] { return bar->layerShown(Layer::icons); }));
  EXPECT_EQ(bar->layer(Layer::search)->y(), FileListActionBar::kHiddenDrop);

  // The title bar's action opens the label layer; a circle narrows to its label.
  view->runAction();
  // runAction works as a toggle: this first call brings the label layer in, and the second one
  // further down takes it away again.
  EXPECT_TRUE(repotest::waitFor([&] { return bar->layerShown(Layer::label); }));
  EXPECT_TRUE(bar->circlesShown());
  click(bar->labelCircle(3));
  EXPECT_TRUE(repotest::waitFor([&] { return view->bloc().state().label == 3; }));
  EXPECT_TRUE(bar->labelCircle(3)->isSelected());
  view->runAction();
  EXPECT_TRUE(repotest::waitFor([&] { return bar->layerShown(Layer::icons); }));
  // The circles are dropped separately from the layer, so they get a wait of their own after the
  // icons are back in view.
  EXPECT_TRUE(repotest::waitFor([&] { return !bar->circlesShown(); }));

  click(bar->tool(QStringLiteral("search")));
  EXPECT_TRUE(repotest::waitFor([&] { return bar->layerShown(Layer::search); }));
  // The selection starts while the search mode is still on. The multi-select layer covers the
  // search layer without ending it, which is why closing the selection below leads back to the
  // search and not to the icons.
  run(view, app::FileListMultiSelectEvent{0});
  EXPECT_TRUE(repotest::waitFor([&] { return bar->layerShown(Layer::multiSelect); }));
  EXPECT_EQ(bar->selectionBar()->countLabel()->text(), QStringLiteral("1"));
  click(bar->selectionBar()->findChild<QWidget*>(QLatin1String(FileListSelectionBar::closeName)));
  EXPECT_TRUE(repotest::waitFor([&] { return !view->bloc().state().multiSelectMode; }));
  EXPECT_TRUE(repotest::waitFor([&] { return bar->layerShown(Layer::search); }));
  click(bar->findChild<QWidget*>(QLatin1String(FileListActionBar::cancelSearchName)));
  EXPECT_TRUE(repotest::waitFor([&] { return bar->layerShown(Layer::icons); }));
}

TEST_F(FileListToolsTest, SearchTrimsBlanksKeepsAHistoryAndAnEntrySearchesAtOnce) {
  // Both files have the same address and type and differ in the customer's name, so a search for
  // one name can find exactly one of them.
  storeLocal("local-karimi", "رضا کریمی");
  storeLocal("local-ahmadi", "مریم احمدی");
  FileListView* view = open(binderModel());
  ASSERT_TRUE(view);
  FileListActionBar* bar = view->tools();
  const std::size_t all = view->bloc().state().files.size();
  // More than two files before the search, so that the single result further down shows a narrowed
  // list.
  ASSERT_GT(all, 2u);
  click(bar->tool(QStringLiteral("search")));
  ASSERT_TRUE(repotest::waitFor([&] { return view->bloc().state().isSearchMode; }));
  QLineEdit* line = bar->searchField()->lineEdit();

  // Blanks are neither searched nor stored.
  const QStringList before = app::SearchHistory::loadHistory();
  line->setText(QStringLiteral("   "));
  QTest::keyClick(line, Qt::Key_Return);
  QCoreApplication::processEvents();
  EXPECT_FALSE(view->bloc().state().searchKeyword.has_value());
  EXPECT_EQ(app::SearchHistory::loadHistory(), before);

  line->clear();
  // Typed whole: the test keyboard knows no Persian keys.
  line->setText(QStringLiteral(" کریمی "));
  // The text was set with a blank on either side. The keyword and the stored history entry are
  // both expected without them, so trimming has to come before both uses.
  QTest::keyClick(line, Qt::Key_Return);
  ASSERT_TRUE(repotest::waitFor([&] { return view->bloc().state().searchKeyword == std::string("کریمی"); }));
  EXPECT_EQ(view->bloc().state().files.size(), 1u);
  EXPECT_EQ(app::SearchHistory::loadHistory().value(0), QStringLiteral("کریمی"));
  // Added straight to the history, not searched for. It becomes the newest entry and pushes the
  // query just searched to second place.
  app::SearchHistory::addQuery(QStringLiteral("احمدی"));

  // The history sheet: the entry "کریمی" (second now) searches at once and comes first again.
  click(bar->findChild<QWidget*>(QLatin1String(FileListActionBar::historyName)));
  QWidget* sheet = nullptr;
  ASSERT_TRUE(repotest::waitFor([&] { return (sheet = shown(window.get(), "historySheet")) != nullptr; }));
  const auto rows = sheet->findChildren<app::HistoryRow*>();
  ASSERT_GE(rows.size(), 2);
  // Row 0 is the newest entry, the one added directly above. The keyword still holds the earlier
  // query, so seeing it change proves that the tap on the row started a search without Return.
  click(rows[0]);
  ASSERT_TRUE(repotest::waitFor([&] { return view->bloc().state().searchKeyword == std::string("احمدی"); }));
  EXPECT_EQ(line->text(), QStringLiteral("احمدی"));
  // The cursor has to stand after the inserted text, so that typing continues the query.
  EXPECT_EQ(line->cursorPosition(), int(QStringLiteral("احمدی").size()));
  EXPECT_EQ(view->bloc().state().files.size(), 1u);
  EXPECT_EQ(app::SearchHistory::loadHistory().value(0), QStringLiteral("احمدی"));
  // Choosing an entry also closes the sheet; the test does nothing else to dismiss it.
  EXPECT_TRUE(repotest::waitFor([&] { return shown(window.get(), "historySheet") == nullptr; }));
}

TEST_F(FileListToolsTest, PinBinFilterAndSortTools) {
  // Stored before the page opens, so the bin count is already 1 in the state that the bar first
  // shows.
  storeLocal("local-binned", "بهرام", 0, true);
  FileListView* view = open(binderModel());
  ASSERT_TRUE(view);
  FileListActionBar* bar = view->tools();
  // The bin's badge counts the binder's recycle bin.
  ASSERT_TRUE(bar->binBadge());
  EXPECT_EQ(view->bloc().state().recycleBinCount, 1);
  EXPECT_FALSE(bar->binBadge()->badgeRect().isEmpty());
  // A copy of the state is handed to the bar directly and the bloc knows nothing of it. That tests
  // the empty badge without emptying the bin; the bloc's own state is set again afterwards so that
  // the clicks below start from a matching bar.
  FileListState none = view->bloc().state();
  none.recycleBinCount = 0;
  bar->setState(none);
  EXPECT_TRUE(bar->binBadge()->badgeRect().isEmpty());
  bar->setState(view->bloc().state());

  // The pin and bin tools are toggles: the first click enters the mode, the second returns to the
  // normal list. Each change is waited for, since the second click depends on the mode being on.
  click(bar->tool(QStringLiteral("pin")));
  ASSERT_TRUE(repotest::waitFor([&] { return view->bloc().state().status == FileListStatus::pinMode; }));
  EXPECT_TRUE(FileListActionBar::tools(view->bloc().state())[1].red);
  click(bar->tool(QStringLiteral("pin")));
  ASSERT_TRUE(repotest::waitFor([&] { return view->bloc().state().status == FileListStatus::normal; }));
  click(bar->tool(QStringLiteral("bin")));
  ASSERT_TRUE(repotest::waitFor([&] { return view->bloc().state().status == FileListStatus::binMode; }));
  // The bin holds just the file stored at the start, which agrees with the count of 1 on the
  // badge.
  EXPECT_EQ(view->bloc().state().files.size(), 1u);
  click(bar->tool(QStringLiteral("bin")));
  ASSERT_TRUE(repotest::waitFor([&] { return view->bloc().state().status == FileListStatus::normal; }));

  // The filter editor: the binder's types, its filters fixed, the trade fixed, its own results.
  const int depth = pages->depth();
  click(bar->tool(QStringLiteral("filter")));
  ASSERT_EQ(pages->depth(), depth + 1);
  const QString location = pages->location();
  EXPECT_TRUE(location.startsWith(QStringLiteral("/main/filter"))) << location.toStdString();
  // The page behind this route is a blank widget here, so what it would receive is checked by
  // building the same query from the state. The editor's own parser has to accept the text too.
  const Json query = Json::parse(FileListActionBar::filterQuery(view->bloc().state()).toStdString());
  EXPECT_EQ(query.at("trade_type"), 1);
  EXPECT_EQ(query.at("property_type"), 50);
  EXPECT_EQ(query.at("can_change_trade"), false);
  EXPECT_EQ(query.at("return_results"), false);
  for (const Json& filter : query.at("filters")) EXPECT_EQ(filter.at("is_default"), true);
  EXPECT_TRUE(app::FilterOpenModel::fromJsonText(FileListActionBar::filterQuery(view->bloc().state())))
      << "the filter editor reads it";
  pages->pop();
  ASSERT_TRUE(repotest::waitFor([&] { return pages->depth() == depth; }));

  // Sort: the dialog opens on the list's order; a field and an order saved sort the list.
  click(bar->tool(QStringLiteral("sort")));
  QWidget* body = nullptr;
  ASSERT_TRUE(repotest::waitFor([&] { return (body = shown(window.get(), "fileSortBody")) != nullptr; }));
  auto* code = body->findChild<app::SettingSwitch*>(QLatin1String(FileSortDialog::fieldPrefix) + "code.auto");
  ASSERT_TRUE(code);
  // Aims at the switch itself. The click helper would press the middle of the whole widget, which
  // need not be where the switch is drawn.
  QTest::mouseClick(code, Qt::LeftButton, {}, code->switchRect().center());
  // The body is looked up again inside each wait. If the dialog replaces its body when a switch
  // changes, the pointer found earlier no longer serves, so later lines use the one found last.
  ASSERT_TRUE(repotest::waitFor([&] { return (body = shown(window.get(), "fileSortBody")) != nullptr &&
                                             body->findChild<app::SettingSwitch*>(QLatin1String(FileSortDialog::fieldPrefix) + "code.auto")->value(); }));
  auto* asc = body->findChild<app::SettingSwitch*>(QLatin1String(FileSortDialog::orderPrefix) + "asc");
  QTest::mouseClick(asc, Qt::LeftButton, {}, asc->switchRect().center());
  ASSERT_TRUE(repotest::waitFor([&] { return (body = shown(window.get(), "fileSortBody")) != nullptr &&
                                             body->findChild<app::SettingSwitch*>(QLatin1String(FileSortDialog::orderPrefix) + "asc")->value(); }));
  // Nothing reaches the list until now: the two switches change the dialog's own values, and
  // saving passes field and order on together.
  click(body->findChild<QWidget*>(QLatin1String(FileSortDialog::saveName)));
  ASSERT_TRUE(repotest::waitFor([&] { return view->bloc().state().orderField == std::string("code.auto"); }));
  EXPECT_EQ(view->bloc().state().orderType, std::string("asc"));
  EXPECT_TRUE(repotest::waitFor([&] { return shown(window.get(), "fileSortBody") == nullptr; }));
}

TEST_F(FileListToolsTest, TheManagersSelectorListsTheAgentsAndChoosesTheirPrivateFiles) {
  const auto agents = app->accountRepository().getUserAgents();
  ASSERT_GE(agents.size(), 2u);
  // Two fixed entries, all files and the manager, come before the agents. Row n + 2 therefore
  // stands for agents[n], a shift that the clicks below rely on.
  QStringList expected{QStringLiteral("همه فایلها"), QStringLiteral("مدیر")};
  for (const auto& a : agents) expected << QString::fromStdString(a.fullName.value_or(""));
  EXPECT_EQ(FileListActionBar::privateSelectorEntries(agents), expected);

  FileListView* view = open(binderModel());
  ASSERT_TRUE(view);
  // The private tool exists only when the user has agents, so this is checked before the tool is
  // clicked.
  ASSERT_TRUE(view->bloc().state().userHasAgent);
  click(view->tools()->tool(QStringLiteral("private")));
  app::ModalRoute* menu = nullptr;
  ASSERT_TRUE(repotest::waitFor([&] { return (menu = window->findChild<app::ModalRoute*>()) != nullptr; }));
  auto rows = menu->findChildren<app::SimpleMenuWidget*>();
  ASSERT_EQ(rows.size(), expected.size());
  // The second agent: that agent's private files.
  click(rows[3]);
  ASSERT_TRUE(repotest::waitFor([&] { return view->bloc().state().status == FileListStatus::isPrivateMode; }));
  EXPECT_EQ(view->bloc().state().agentId, agents[1].id);
  // The first menu must be gone before the tool is clicked again, or the next search for a modal
  // route could find the old one and click a row in it.
  ASSERT_TRUE(repotest::waitFor([&] { return window->findChild<app::ModalRoute*>() == nullptr; }));

  // "همه فایلها" leaves the mode; "مدیر" shows the manager's own.
  click(view->tools()->tool(QStringLiteral("private")));
  ASSERT_TRUE(repotest::waitFor([&] { return (menu = window->findChild<app::ModalRoute*>()) != nullptr; }));
  // Row 1 is the manager. Agent id 0 stands for the manager's own private files, so the mode stays
  // on and only the id changes.
  click(menu->findChildren<app::SimpleMenuWidget*>()[1]);
  ASSERT_TRUE(repotest::waitFor([&] { return view->bloc().state().agentId == 0; }));
  EXPECT_EQ(view->bloc().state().status, FileListStatus::isPrivateMode);
}

TEST_F(FileListToolsTest, SelectionButtonsInBinModeAndOnArchives) {
  // The buttons are worked out from the state alone, so one hand-made state is changed step by
  // step. The fixture is needed for the manager's user model.
  FileListState state;
  state.user = app->accountRepository().getCurrentUserModel();
  state.tradeType = 1;
  EXPECT_EQ(keysOf(FileListSelectionBar::buttons(state)), (QStringList{"bin", "pin", "archive", "send", "assignTo"}));
  // Nothing selected: nothing may be pressed.
  for (const auto& b : FileListSelectionBar::buttons(state)) EXPECT_FALSE(b.enabled) << b.key.toStdString();
  // Bin mode replaces the whole set instead of adding to it.
  state.status = FileListStatus::binMode;
  EXPECT_EQ(keysOf(FileListSelectionBar::buttons(state)), (QStringList{"restore", "die", "empty"}));
  state.status = FileListStatus::normal;
  // Trade type 9 is the archive: sending and assigning are gone, and the archive button stays
  // under the same key with another glyph.
  state.tradeType = 9;
  const auto archive = FileListSelectionBar::buttons(state);
  EXPECT_EQ(keysOf(archive), (QStringList{"bin", "pin", "archive"}));
  EXPECT_EQ(archive[2].glyph, QStringLiteral("package-up"));
  // Without a user there are no rights to judge by, and the bar has no buttons.
  state.user.reset();
  EXPECT_TRUE(FileListSelectionBar::buttons(state).empty());
}

TEST_F(FileListToolsAgentTest, AnAgentMayRemoveOnlyASelectionOfItsOwnFiles) {
  FileListView* view = open(binderModel());
  ASSERT_TRUE(view);
  // Reads the state's buttons and not the widgets. A missing key counts as disabled too, so the
  // positive checks come first to show that the buttons exist.
  const auto enabled = [&](const char* key) {
    for (const auto& b : FileListSelectionBar::buttons(view->bloc().state()))
      if (b.key == QLatin1String(key)) return b.enabled;
    return false;
  };
  // This file belongs to the signed-in agent, so removing and archiving are open to it.
  select(view, {kToolsF2});
  EXPECT_TRUE(enabled("bin"));
  EXPECT_TRUE(enabled("archive"));
  EXPECT_TRUE(enabled("pin"));
  // Adds the manager's file to the selection, making two. One file that is not the agent's own is
  // enough to close removing and archiving for the whole selection, while pinning does not ask
  // whose file it is.
  select(view, {kF1});
  EXPECT_EQ(view->bloc().state().selectedCount, 2);
  EXPECT_FALSE(enabled("bin"));
  EXPECT_FALSE(enabled("archive"));
  EXPECT_TRUE(enabled("pin"));
  // The same answer on the real button, not just in the list it is made from.
  EXPECT_FALSE(view->tools()->selectionBar()->button(QStringLiteral("bin"))->isEnabled());
}

TEST_F(FileListToolsTest, BatchActionsGoToTheServerWithTheSelectedFiles) {
  FileListView* view = open(binderModel());
  ASSERT_TRUE(view);
  FileListSelectionBar* bar = view->tools()->selectionBar();
  // Drops what was recorded during setup, so the counts below start from nothing.
  clearRequests();

  // One of two pinned: both are pinned; both pinned: both unpinned.
  run(view, app::FileListActionEvent{app::FileActionModel{"pin", kF1, true, std::nullopt}});
  select(view, {kF1, kToolsF2});
  // The value the pin button will send: true while the selection mixes pinned and unpinned files,
  // false once the selected files are all pinned.
  EXPECT_TRUE(FileListSelectionBar::pinValue(view->bloc().state()));
  click(bar->button(QStringLiteral("pin")));
  ASSERT_TRUE(repotest::waitFor([&] { return sent("property/pin").size() == 2u; }));
  EXPECT_EQ(sent("property/pin")[1].at("type"), true);
  EXPECT_EQ(sent("property/pin")[1].at("property_ids").size(), 2u);
  ASSERT_TRUE(repotest::waitFor([&] { return !view->bloc().state().multiSelectMode; }));
  // The pin action ended the selection, so both files are selected anew. This selection also
  // serves the assignment below, which is why two ids are expected there.
  select(view, {kF1, kToolsF2});
  EXPECT_FALSE(FileListSelectionBar::pinValue(view->bloc().state()));

  // Assigned with "مدیر" ticked: to the manager, the empty agent.
  click(bar->button(QStringLiteral("assignTo")));
  app::ModalRoute* dialog = nullptr;
  ASSERT_TRUE(repotest::waitFor([&] { return (dialog = window->findChild<app::ModalRoute*>()) != nullptr; }));
  // "مدیر" is the first row.
  click(dialog->findChild<QWidget*>(QStringLiteral("checkListRow_0")));
  click(dialog->findChild<QWidget*>(QLatin1String(app::CheckListDialog::submitName)));
  ASSERT_TRUE(repotest::waitFor([&] { return sent("property/assign/").size() == 1u; }));
  EXPECT_EQ(sent("property/assign/")[0].at("agent_id"), "");
  EXPECT_EQ(sent("property/assign/")[0].at("property_ids").size(), 2u);

  // Sending: the friends page's result ends the selection; leaving it without one keeps it.
  select(view, {kF1});
  click(bar->button(QStringLiteral("send")));
  ASSERT_TRUE(pages->location().startsWith(QStringLiteral("/main/file_list/friend"))) << pages->location().toStdString();
  // Leaves the friends page without a result. The selection has to survive that, so that the user
  // can try again.
  pages->pop();
  QCoreApplication::processEvents();
  EXPECT_TRUE(view->bloc().state().multiSelectMode);
  click(bar->button(QStringLiteral("send")));
  // Set while the friends page is open. That page is a blank widget here, so the test calls the
  // callback itself with the list of chosen receivers.
  ASSERT_TRUE(app::pageResultCallback());
  app::pageResultCallback()(QVariant(QStringList{QString::fromStdString(repotest::kOtherManager)}));
  pages->pop();
  ASSERT_TRUE(repotest::waitFor([&] { return sent("property/send/").size() == 1u; }));
  EXPECT_EQ(sent("property/send/")[0].at("receivers").at(0), repotest::kOtherManager);
  EXPECT_TRUE(repotest::waitFor([&] { return !view->bloc().state().multiSelectMode; }));
  // The callback is cleared once used, so a page opened later cannot hand its result to this
  // selection.
  EXPECT_FALSE(app::pageResultCallback());

  // Emptying the bin from the bar sends no ids: the whole bin goes.
  run(view, app::FileListBinChangedEvent{true});
  storeLocal("local-binned", "بهرام", 0, true);
  run(view, app::FileListBinChangedEvent{true});
  ASSERT_FALSE(view->bloc().state().files.empty());
  // The button belongs to the selection bar, so a file has to be selected to bring it up. That
  // selection must not limit the action: the request is expected without "property_ids".
  run(view, app::FileListMultiSelectEvent{0});
  click(bar->button(QStringLiteral("empty")));
  ASSERT_NO_FATAL_FAILURE(confirmSheet());
  ASSERT_TRUE(repotest::waitFor([&] { return sent("property/clean").size() == 1u; }));
  EXPECT_FALSE(sent("property/clean")[0].contains("property_ids"));
}

// Checks labels and their order for each pair of types. Property 53 has neither building area nor
// rooms, 54 lacks the rooms alone, and trade 10 shows two other price labels in place of the sale
// prices.
TEST(FileSortFields, FollowThePropertyAndTradeType) {
  struct Case {
    std::int64_t trade, property;
    QStringList labels;
  };
  const QStringList sale{"پیشفرض", "کد فایل", "متراژ بنا", "متراژ زمین", "تعداد اتاق", "قیمت هر متر", "مبلغ کل", "تاریخ ثبت"};
  const std::vector<Case> cases{
      {1, 0, sale},
      {1, 53, {"پیشفرض", "کد فایل", "متراژ زمین", "قیمت هر متر", "مبلغ کل", "تاریخ ثبت"}},
      {1, 54, {"پیشفرض", "کد فایل", "متراژ بنا", "متراژ زمین", "قیمت هر متر", "مبلغ کل", "تاریخ ثبت"}},
      {10, 50, {"پیشفرض", "کد فایل", "متراژ بنا", "متراژ زمین", "تعداد اتاق", "مبلغ رهن", "مبلغ اجاره", "تاریخ ثبت"}},
  };
  for (const Case& c : cases) {
    QStringList labels;
    std::vector<std::string> keys;
    for (const auto& f : FileSortDialog::fields(c.trade, c.property)) {
      labels << f.label;
      keys.push_back(f.key);
    }
    EXPECT_EQ(labels, c.labels) << c.trade << " " << c.property;
    // The price fields keep their keys whatever they read.
    const auto price = std::find(keys.begin(), keys.end(), "price.price_1");
    // Must stop the test on failure: the next line steps on from this position, which is not
    // allowed from the end of the list.
    ASSERT_NE(price, keys.end());
    // Renaming the prices must not touch the keys, because a saved order refers to the key and not
    // to the label.
    EXPECT_EQ(*(price + 1), "price.price_2");
  }
}

TEST_F(FileListToolsTest, SavingTheSortDialogUntouchedPassesTheOpeningValues) {
  struct Case {
    std::optional<std::string> type, field;
    std::pair<std::string, std::string> saved;
  };
  // The dialog takes type before field but reports field before type, so "desc" and "meter.area"
  // come back as "meter.area", "desc". Values that were not given come back as two empty strings.
  for (const Case& c : {Case{std::nullopt, std::nullopt, {"", ""}}, Case{"desc", "meter.area", {"meter.area", "desc"}}}) {
    // An optional, so that a callback with two empty strings, which the first case expects, can be
    // told from no callback at all.
    std::optional<std::pair<std::string, std::string>> got;
    FileSortDialog dialog(c.type, c.field, 0, 0, [&](const std::string& f, const std::string& t) { got.emplace(f, t); });
    dialog.show(pages);
    QWidget* save = nullptr;
    ASSERT_TRUE(repotest::waitFor([&] { return (save = shown(window.get(), FileSortDialog::saveName)) != nullptr; }));
    click(save);
    // Checked without a wait: the callback has to run during the click itself.
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, c.saved);
    // The old body must be gone before the next pass, whose search for the save button could
    // otherwise find this dialog's.
    EXPECT_TRUE(repotest::waitFor([&] { return shown(window.get(), "fileSortBody") == nullptr; }));
  }
}

TEST_F(FileListToolsTest, TheAdvancedSearchFindsByEitherCode) {
  // The id found here is compared with the one in the details page's query, so the dialog is
  // measured against the repository's own lookup.
  const auto f1 = app->fileRepository().findByCode("1001");
  ASSERT_TRUE(f1.has_value()) << "the small world's first file carries code 1001";
  app::AdvancedSearchDialog dialog(app.get());
  dialog.show(pages);
  QWidget* body = nullptr;
  ASSERT_TRUE(repotest::waitFor([&] { return (body = shown(window.get(), "advancedSearchBody")) != nullptr; }));
  EXPECT_TRUE(shown(body, app::AdvancedSearchDialog::advancedName));
  // Looked up at each use instead of being kept, so a field replaced when the code type changes
  // does no harm. The cast relies on this object name belonging to an FInputView2.
  auto field = [&] { return static_cast<app::FInputView2*>(shown(window.get(), app::AdvancedSearchDialog::fieldName)); };

  // Persian digits find the file and open its details over the page; the dialog stays.
  field()->lineEdit()->setText(QStringLiteral("۱۰۰۱"));
  click(shown(window.get(), app::AdvancedSearchDialog::findName));
  ASSERT_TRUE(repotest::waitFor([&] { return pages->location().startsWith(QStringLiteral("/main/file_list/file_details")); }));
  // splitLocation separates the path from its parameters; the details page gets its own as JSON
  // text under "params".
  const auto params = app::splitLocation(pages->location()).second;
  const Json details = Json::parse(params.value(QStringLiteral("params")).toStdString());
  EXPECT_EQ(details.at("file_id"), f1->id);
  EXPECT_EQ(details.at("current_id"), -1);
  EXPECT_TRUE(shown(window.get(), "advancedSearchBody"));
  // Back from the details, because their path also begins with /main/file_list. If the page stayed
  // open, the wait for the list further down would succeed before the list was opened.
  pages->pop();

  // No such code: the notice.
  field()->lineEdit()->clear();
  QTest::keyClicks(field()->lineEdit(), QStringLiteral("987654"));
  QTest::keyClick(field()->lineEdit(), Qt::Key_Return);
  EXPECT_TRUE(repotest::waitFor([&] {
    return shownToasts().contains(QStringLiteral("ToastStatus.message|فایلی با این کد پیدا نشد!"));
  }));

  // The manual code keeps the text; blanks alone give their own notice.
  click(shown(window.get(), app::AdvancedSearchDialog::manualName));
  ASSERT_TRUE(repotest::waitFor([&] { return dialog.searchType() == app::AdvancedSearchDialog::SearchType::manualCode; }));
  // Changing the code type must not cost the user what was typed.
  EXPECT_EQ(field()->text(), QStringLiteral("987654"));
  field()->lineEdit()->clear();
  QTest::keyClicks(field()->lineEdit(), QStringLiteral("   "));
  click(shown(window.get(), app::AdvancedSearchDialog::findName));
  EXPECT_TRUE(repotest::waitFor([&] { return shownToasts().contains(QStringLiteral("ToastStatus.message|فیلد شناسه خالیه!")); }));
  field()->lineEdit()->clear();
  // The blanks around the code are trimmed: the filter checked below holds "B7". A manual code
  // opens a list narrowed by that filter, where an automatic code opened a single file.
  QTest::keyClicks(field()->lineEdit(), QStringLiteral(" B7 "));
  click(shown(window.get(), app::AdvancedSearchDialog::findName));
  ASSERT_TRUE(repotest::waitFor([&] { return pages->location().startsWith(QStringLiteral("/main/file_list")); }));
  const auto list = app::FileListOpenModel::fromJsonText(app::splitLocation(pages->location()).second.value(QStringLiteral("query")));
  ASSERT_TRUE(list);
  EXPECT_EQ(list->filters.at(0).value().value1(), std::string("B7"));

  // "جستجوی پیشرفته": the filter editor, free to change the trade.
  click(shown(window.get(), app::AdvancedSearchDialog::advancedName));
  ASSERT_TRUE(repotest::waitFor([&] { return pages->location().startsWith(QStringLiteral("/main/filter")); }));
  const Json filter = Json::parse(app::splitLocation(pages->location()).second.value(QStringLiteral("query")).toStdString());
  // Compared as a whole, so an extra key such as a trade or property type would fail the test too.
  EXPECT_EQ(filter, (Json{{"filters", Json::array()}, {"can_change_trade", true}, {"return_results", false}}));
}

TEST_F(FileListToolsAgentTest, WithoutTheRightThereIsNoAdvancedSearch) {
  // Guards the premise: if the world gave this agent the right, the missing button below would
  // mean something else.
  ASSERT_FALSE(app->accountRepository().getCurrentUserModel().canUseAdvancedSearch());
  app::AdvancedSearchDialog dialog(app.get());
  dialog.show(pages);
  QWidget* body = nullptr;
  ASSERT_TRUE(repotest::waitFor([&] { return (body = shown(window.get(), "advancedSearchBody")) != nullptr; }));
  // The find button is checked first. It shows that the dialog is built, so the missing advanced
  // button is a matter of rights and not of timing.
  EXPECT_TRUE(shown(body, app::AdvancedSearchDialog::findName));
  EXPECT_FALSE(shown(body, app::AdvancedSearchDialog::advancedName));
}

// --- pictures ---

class FileListToolsShots : public FileListToolsTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(FileListToolsTest::SetUp());
    // The colours were already set by the base SetUp, so they are computed again after the mode is
    // chosen and before a page is opened.
    app::FColors::nightMode = GetParam();
    app::FColors::setColors();
    // Kept for TearDown, since the assets root is static and the tests that follow need the old
    // one.
    assets = app::UtilityLookups::assetsRoot();
    app::UtilityLookups::setAssetsRoot(QDir::cleanPath(QString::fromStdString(testsupport::standInAssetsDir())));
    ASSERT_TRUE(QDir().mkpath(dir()));
    // Without animation, a picture of the list does not depend on the moment it is taken.
    app::FileListBody::animate = false;
  }
  // Puts the static settings back before the base TearDown, so tests that run later in the same
  // process get day colours, the usual assets and an animated list.
  void TearDown() override {
    app::FileListBody::animate = true;
    app::UtilityLookups::setAssetsRoot(assets);
    app::FColors::nightMode = false;
    app::FColors::setColors();
    FileListToolsTest::TearDown();
  }
  // Beside the test program, whatever directory it is started from.
  static QString dir() { return QCoreApplication::applicationDirPath() + QStringLiteral("/widget-shots"); }
  // Takes the whole window after pending events and a short pause for painting. The name carries
  // the mode, so "icons" gives file_list_tools_icons_night.png or file_list_tools_icons_day.png
  // and the two runs do not overwrite each other.
  void save(const QString& name) {
    QCoreApplication::processEvents();
    QTest::qWait(50);
    const QString path = dir() + QStringLiteral("/file_list_tools_%1_%2.png").arg(name, GetParam() ? "night" : "day");
    EXPECT_TRUE(window->grab().save(path)) << path.toStdString();
  }
  // Waits for the bar's layer to rest in view.
  static void settle(FileListActionBar* bar, FileListActionBar::Layer layer) {
    EXPECT_TRUE(repotest::waitFor([&] { return bar->layerShown(layer); }));
  }
  QString assets;
};

TEST_P(FileListToolsShots, TheBarsFourLayersTheSelectorAndTheHistory) {
  using Layer = FileListActionBar::Layer;
  app::Router::animate = false;
  storeLocal("local-binned", "بهرام", 0, true);
  // Six files with labels 1 to 6, so the pictures show rows of different labels.
  for (int i = 0; i < 6; ++i) storeLocal("local-" + std::to_string(i), "مشتری " + std::to_string(i), 1 + i);
  FileListView* view = open(binderModel());
  ASSERT_TRUE(view);
  FileListActionBar* bar = view->tools();
  settle(bar, Layer::icons);
  save(QStringLiteral("icons"));
  run(view, app::FileListPinChangedEvent{true});
  save(QStringLiteral("icons_pinned"));
  run(view, app::FileListPinChangedEvent{false});

  view->runAction();
  settle(bar, Layer::label);
  run(view, app::FileListLabelChangedEvent{4});
  // The chosen circle's mark fades in.
  QTest::qWait(app::ColorCircle::kFadeMs + 50);
  save(QStringLiteral("labels"));
  view->runAction();
  settle(bar, Layer::icons);

  // The query added last comes first in the history, so the picture of the sheet shows two entries
  // in a known order.
  app::SearchHistory::addQuery(QStringLiteral("ملاصدرا"));
  app::SearchHistory::addQuery(QStringLiteral("مشتری"));
  run(view, app::FileListSearchModeChangedEvent{true});
  settle(bar, Layer::search);
  bar->searchField()->lineEdit()->setText(QStringLiteral("مشتری"));
  save(QStringLiteral("search"));
  {
    // The search field shows where it is on the bar (3:1 for its edge), and what is typed reads.
    const contrastcheck::Measure edge = contrastcheck::edgeAgainstGround(window.get(), bar->searchField(), 2);
    EXPECT_GE(edge.contrast, 3) << edge.ink.name().toStdString() << " on " << edge.ground.name().toStdString();
    QWidget* line = bar->searchField()->lineEdit();
    const QImage picture = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The grabbed picture is in device pixels while widget positions are logical. At a ratio of 2,
    // a line at (10, 20) is found at (20, 40) in the picture, so position and size are both
    // scaled.
    const qreal scale = picture.devicePixelRatio();
    const contrastcheck::Measure typed =
        contrastcheck::measure(picture, QRect(line->mapTo(window.get(), QPoint(0, 0)) * scale, line->size() * scale));
    // Text needs more contrast than the edge of a field: 4.5 to 1 here against 3 to 1 above, the
    // usual WCAG minimums for normal text and for the outline of controls.
    EXPECT_GE(typed.contrast, 4.5) << typed.ink.name().toStdString() << " on " << typed.ground.name().toStdString();
  }
  bar->showHistory();
  ASSERT_TRUE(repotest::waitFor([&] { return shown(window.get(), "historySheet") != nullptr; }));
  save(QStringLiteral("history"));
  while (auto* route = window->findChild<app::ModalRoute*>()) delete route;
  // Leaves the search before the selection starts. Otherwise closing the selection would return to
  // the search layer and the wait for the icons would fail.
  run(view, app::FileListSearchModeChangedEvent{false});
  settle(bar, Layer::icons);

  run(view, app::FileListMultiSelectEvent{0});
  run(view, app::FileListSelectionEvent{1, true});
  settle(bar, Layer::multiSelect);
  save(QStringLiteral("selection"));
  // An index of -1 selects nothing and ends the selection mode.
  run(view, app::FileListMultiSelectEvent{-1});
  settle(bar, Layer::icons);

  // Opens the menu directly. It may stay open after the picture, since TearDown deletes any modal
  // route left on the window.
  bar->selectorPrivateFile();
  ASSERT_TRUE(repotest::waitFor([&] { return window->findChild<app::ModalRoute*>() != nullptr; }));
  save(QStringLiteral("private_selector"));
}

TEST_P(FileListToolsShots, TheSortDialogAndTheAdvancedSearch) {
  FileListView* view = open(binderModel());
  ASSERT_TRUE(view);
  view->tools()->selectSort();
  ASSERT_TRUE(repotest::waitFor([&] { return shown(window.get(), "fileSortBody") != nullptr; }));
  save(QStringLiteral("sort_dialog"));
  while (auto* route = window->findChild<app::ModalRoute*>()) delete route;

  app::AdvancedSearchDialog dialog(app.get());
  dialog.show(view);
  ASSERT_TRUE(repotest::waitFor([&] { return shown(window.get(), "advancedSearchBody") != nullptr; }));
  // Set as text because the test keyboard cannot type these digits; the picture should show them
  // as the user sees them.
  static_cast<app::FInputView2*>(shown(window.get(), app::AdvancedSearchDialog::fieldName))
      ->lineEdit()
      ->setText(QStringLiteral("۱۰۰۱"));
  save(QStringLiteral("advanced_search_code"));
  click(shown(window.get(), app::AdvancedSearchDialog::manualName));
  // The picture must wait for the new code type, or it would show the dialog as it was before the
  // click.
  ASSERT_TRUE(repotest::waitFor([&] { return dialog.searchType() == app::AdvancedSearchDialog::SearchType::manualCode; }));
  save(QStringLiteral("advanced_search_manual"));
}

// Runs each picture test twice, with false for day and true for night. The name function puts
// "day" or "night" at the end of the test's name in place of a bare number.
INSTANTIATE_TEST_SUITE_P(DayNight, FileListToolsShots, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "night" : "day"; });

}  // namespace
