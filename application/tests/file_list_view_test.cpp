// The file list page over a signed-in world of the server double and a real store: the page
// kinds with their tabs, chips, buttons and bars, the lazy body (its layout, paging and reuse
// of items), the scroll flag and the to-top control, the back rule, the trade menus, and day and
// night pictures of each kind into <build>/application/widget-shots/.

#include <QAbstractButton>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <map>
#include <set>

#include "app/app/app.h"
#include "app/channel/view/channel_page.h"
#include "app/common/widget/f_network_image.h"
#include "app/common/widget/f_text_field.h"
#include "common_typing.h"
#include "app/navigation/window_manager_taskbar.h"
#include "app/common/dialog/base_dialog.h"
#include "app/common/dialog/bottom_sheets.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/util/statics.h"
#include "app/common/util/utility_lookups.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/widget/color_circle.h"
#include "app/common/widget/f_action_bar.h"
#include "app/common/widget/f_tab_view.h"
#include "app/common/widget/simple_menu_widget.h"
#include "app/file/list/view/file_list_body.h"
#include "app/file/list/view/file_list_view.h"
#include "app/file/list/widget/file_item_normal.h"
#include "app/file/list/widget/file_item_row_desktop.h"
#include "local_database/api/file_db_api.h"
#include "local_database/api/folvan_db_api.h"
#include "local_database/api/form_db_api.h"
#include "local_database/entities/file_item_template.h"
#include "local_database/entities/form_toggle.h"
#include "local_database/entities/settings.h"
#include "local_database/folvan_database.h"
#include "main_shelves_test_bed.h"
#include "own_window.h"
#include "contrast_check.h"
#include "platform/deployment.h"
#include "repository/channel_repository.h"
#include "repository/folvan_repository.h"

#include <gtest/gtest.h>
#include "testsupport/paths.h"

using app::FileListBody;
using app::FileListOpenModel;
using app::FileListPageType;
using app::FileListState;
using app::FileListStatus;
using app::FileListView;
using localdb::FilterModel;
using localdb::FilterValueModel;
using repotest::Json;

namespace {

// The base of the stored files' dates. storeFile adds the running code to it, so a file stored
// later bears a later date; the tests count on the newest coming first in a list.
constexpr std::int64_t kViewDate = 1'700'000'000'000;
// The world's own sale file and a request of it, so that the server takes their tags.
constexpr const char* kMatch = "5e0000000000000000001001";
constexpr const char* kRequest = "5e0000000000000000001005";

// What a test may vary of a stored file; the rest keeps these defaults, a sale (1) of kind 50 with
// label 3. Keep the order of the members: tests name them in this order, as designated
// initialisers demand, and variety() fills them by position. The default label matters too: the
// archive picture at the end searches for label 3 and must find its one file.
struct ViewStored {
  std::int64_t trade = 1;
  std::int64_t property = 50;
  std::int64_t label = 3;
};

// Takes the titles in column order, so that a whole header is compared at once; joined with '|'
// they give the header's accessible name.
QStringList texts(const std::vector<FileListBody::Column>& columns) {
  QStringList out;
  for (const auto& c : columns) out << c.text;
  return out;
}

// The fixture puts a router into the signed-in window, with the file list and channel pages as
// they really are and bare widgets elsewhere. A test stores its files first, then opens a page
// with open(), and reads the outcome from the bloc's state and from the body, which should agree.
// What it changes of the global settings is put back in TearDown.
class FileListViewTest : public mainshelves::SignedInScreen {
 protected:
  // The base goes first, since app and window are used below; if it fails fatally, the macro
  // returns from here, so that nothing is built on a half-made world.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SignedInScreen::SetUp());
    app::loadFonts();
    app::FColors::setColors();
    // Kept before useRows() replaces them, so that TearDown can give the next test the settings as
    // they were.
    settings = app::Statics::currentSettings;
    useRows(false);
    storeForm();
    // A router of its own whose file list route builds the real page.
    std::vector<app::Route> routes = app::routeTable(false);
    // Two routes get real pages, the others a bare widget: a test can then follow the router's
    // depth and current page without building what those other pages need.
    for (app::Route& route : routes) {
      // A file list is built from the route's argument, the JSON text that open() passes as
      // "query".
      if (route.name == QLatin1String("file_list"))
        route.build = [this](const app::RouteMatch& match) {
          // The argument is a variant. get_if gives null when it holds something other than a
          // string, and the page is then built from an empty query instead of reading through a
          // null pointer.
          const QString* query = std::get_if<QString>(&match.argument);
          return new FileListView(*app, query ? *query : QString());
        };
      else if (route.name == QLatin1String("channel"))
        route.build = [this](const app::RouteMatch&) { return new app::ChannelPage(*app); };
      else
        route.build = [](const app::RouteMatch&) { return new QWidget; };
    }
    // Added after the loop, with its own builder, because the router made next starts at "/home".
    routes.push_back(app::Route{QStringLiteral("home"), QStringLiteral("/home"), {}, app::RouteArg::none,
                                [](const app::RouteMatch&) { return new QWidget; }});
    // The routes are moved in, so the vector is not to be used after this. The window is the
    // router's parent, and pages is a QPointer that turns null once the router is deleted.
    pages = new app::Router(std::move(routes), QStringLiteral("/home"), QStringLiteral("pages"), window.get());
    // At 1700 px the grid has eight cards per line, the number several tests below reckon with.
    resize(1700);
    app::Statics::routerKey = pages;
    pages->show();
  }
  // The order matters: note the blocs, delete the pages, wait for the blocs to end, then restore
  // the settings and let the base take down its world. A bloc does not have to end together with
  // its view, so without the wait one could still be at work while the base cleans up.
  void TearDown() override {
    // Gathered while the views still exist, since they are the way to the blocs. The QPointers
    // turn null by themselves when the blocs are destroyed.
    std::vector<QPointer<app::FileListBloc>> blocs;
    for (FileListView* view : pages->findChildren<FileListView*>()) blocs.emplace_back(&view->bloc());
    delete pages.data();
    for (auto& bloc : blocs) EXPECT_TRUE(repotest::waitFor([&] { return bloc.isNull(); }));
    app::Statics::currentSettings = settings;
    SignedInScreen::TearDown();
  }
  localdb::FolvanDatabase& db() const { return app->folvanDatabase(); }

  // The router is given the window's size by hand, so both are resized together; resizing the
  // window alone would not be enough for the pages' width to be certain.
  void resize(int width, int height = 900) {
    window->resize(width, height);
    pages->resize(window->size());
  }
  // Replaces the current settings as a whole with default ones that differ in the template alone.
  // An open page goes on with the template it has until its next state, so call this before
  // open(), or hand the body a state afterwards.
  static void useRows(bool rows) {
    localdb::Settings s;
    localdb::FileItemTemplate itemTemplate;
    itemTemplate.isRow = rows;
    s.fileItemTemplate.setTarget(itemTemplate);
    app::Statics::currentSettings = s;
  }

  // Trade toggles stored out of code order (rent before sale), property kinds 50 and 53.
  void storeForm() const {
    // The stored order carries through to the trade menu: rent is stored first, and so it is the
    // first trade below the entry for all trades. A menu that sorted by key would put sale there.
    Json trades = Json::array();
    for (const auto& [key, title] : std::vector<std::pair<int, const char*>>{{2, "اجاره"}, {1, "فروش"}, {3, "مشارکت"}})
      trades.push_back({{"key", key}, {"parent_key", "trade"}, {"title", title}, {"request_title", title}});
    // These kinds are what the tabs of a filtered page are made from; a tab is found by its key,
    // as in "fileListTab_53".
    Json kinds = Json::array();
    for (const auto& [key, title] : std::vector<std::pair<int, const char*>>{{50, "آپارتمان"}, {53, "زمین"}})
      kinds.push_back({{"key", key}, {"parent_key", "property"}, {"title", title}, {"request_title", title}});
    // Both groups go in by one call, as the JSON text that initDb takes; the trades and the kinds
    // are told apart by the parent_key of their toggles.
    localdb::FormDbApi(db()).initDb(Json::array({Json{{"trade_type", 1},
                                                       {"property_type", -1},
                                                       {"title", "نوع معامله"},
                                                       {"single_select", 0},
                                                       {"inputs", Json::array()},
                                                       {"toggles", trades}},
                                                  Json{{"trade_type", 1},
                                                       {"property_type", -1},
                                                       {"title", "نوع ملک"},
                                                       {"single_select", 0},
                                                       {"inputs", Json::array()},
                                                       {"toggles", kinds}}})
                                        .dump());
  }

  // Writes a record in the server's shape straight into the local store, without asking the
  // server. Trade 2 alone gets the deposit and rent amounts; the others, archived rent (10) among
  // them, get the metre and whole prices.
  void storeFile(const std::string& id, const ViewStored& s) {
    // The record reads code several times but raises it once, in the "code" entry. A braced list
    // is evaluated from left to right, so the dates further down see the raised value: the first
    // file of a test has code 1001 and the date kViewDate + 1. Moving "dates" above "code" would
    // date a file one step early.
    Json record{{"_id", id},
                {"type", s.property},
                {"trade_ref", s.trade},
                {"label", s.label},
                {"user_ref", repotest::kManager},
                {"agent_ref", nullptr},
                {"code", {{"auto", 1000 + ++code}, {"manual", nullptr}}},
                {"info", {{"room", 2}, {"address", "خیابان ملاصدرا"}}},
                {"meter", {{"area", 120}, {"home", 100}}},
                // A metre and the whole of 100 metres; a rent's deposit and rent.
                {"price", s.trade == 2 ? Json{{"price_1", 500000000}, {"price_2", 20000000}}
                                       : Json{{"price_1", 50000000}, {"price_2", 5000000000}}},
                {"dates", {{"register", kViewDate + code}, {"create", kViewDate + code}}},
                {"status", {{"pin", false}, {"delete", false}, {"is_private", false}, {"ad", 0}}},
                {"district", Json::array({Json{{"_id", "d1"}, {"title", "ونک"}}})},
                {"hashtag", Json::array()},
                {"media_links", Json::array()},
                {"created_at", kViewDate + code}};
    localdb::FileDbApi(db()).saveFile(record);
  }
  // Ids count up from 10000, so that up to 90000 of them have the same length. With n = 3 and
  // prefix "t" they are t10000, t10001 and t10002, the first being the oldest and thus the last in
  // a list sorted by date. Two calls in one test need different prefixes to give different files.
  void storeFiles(const std::string& prefix, int n, const ViewStored& s = {}) {
    for (int i = 0; i < n; ++i) storeFile(prefix + std::to_string(10000 + i), s);
  }
  // The store gives a file its own numeric id, which match pages are opened by. The file must have
  // been stored before, as the result is read without a check.
  std::int64_t localId(const std::string& serverId) const {
    return localdb::FileDbApi(db()).findByServerId(serverId)->id;
  }

  // Saves the binder first, because the open model is made from a stored one. Its server id is the
  // same at every call, while trade and kind follow the arguments; the name becomes the page's
  // title.
  FileListOpenModel binderModel(std::int64_t trade = 1, std::int64_t property = 50) {
    const localdb::Folvan folvan = localdb::FolvanDbApi(db()).saveFolvan(Json{{"_id", "binder-1"},
                                                                              {"name", trade == 2 ? "آپارتمان اجاره" : "آپارتمان فروش"},
                                                                              {"trade_ref", trade},
                                                                              {"property_ref", property},
                                                                              {"color", 2},
                                                                              {"filter", Json::array()},
                                                                              {"access", Json::array()},
                                                                              {"user_ref", repotest::kManager}});
    return FileListOpenModel::fromFolvan(repository::FolvanModel(folvan, db()));
  }
  // Neither trade nor kind is chosen here, so the page opens with trade -1, which stands for all,
  // and offers the trade menu and the tabs.
  static FileListOpenModel filteredModel() {
    FileListOpenModel model;
    model.isFiltered = true;
    model.pageTitle = "فایل های فیلتر شده";
    return model;
  }
  // A district's files: of every trade, in tabs by kind.
  static FileListOpenModel everyTrade() {
    FileListOpenModel model;
    model.isFiltered = true;
    model.requiresAccessCheck = true;
    // A range from 1 to 16, which takes in the trades stored for the mixed tables: 1, 2, 5, 7 and
    // 10.
    model.filters = {FilterModel("trade_ref", FilterValueModel("1", "16"))};
    model.pageTitle = "فایل های محله ونک";
    return model;
  }
  // Trade and kind are set apart from the filters and take the first two chips, numbers 0 and 1.
  // The filter at index i is therefore chip i + 2.
  static FileListOpenModel searchModel(std::vector<FilterModel> filters) {
    FileListOpenModel model;
    model.isSearch = true;
    model.tradeType = 1;
    model.propertyType = 50;
    model.filters = std::move(filters);
    model.pageTitle = "نتایج";
    return model;
  }

  FileListView* open(const FileListOpenModel& model) {
    // The model travels as JSON text, as it does when the app opens the page, so a field that
    // toJsonText() left out would be missing on the page as well.
    EXPECT_TRUE(pages->pushNamed(QStringLiteral("file_list"), {{QStringLiteral("query"), model.toJsonText()}}));
    auto* view = qobject_cast<FileListView*>(pages->currentPage());
    EXPECT_TRUE(view);
    if (!view) return nullptr;
    // The first load is over once the status is normal. A failed wait is recorded but the view is
    // still returned, so callers check the pointer and then what the page holds; the events run
    // afterwards bring the loaded state to the widgets.
    EXPECT_TRUE(repotest::waitFor([&] { return view->bloc().state().status == FileListStatus::normal; }));
    QCoreApplication::processEvents();
    return view;
  }
  // Adds the event and waits for its handler to end.
  template <class Event>
  static void run(FileListView* view, Event event) {
    // The wait is for a moment when no handler of the bloc runs, not for this event's alone.
    // Queued events are processed after it, so that the widgets have taken the new state before
    // the test looks at them.
    view->bloc().add(std::move(event));
    EXPECT_TRUE(repotest::waitFor([&] { return view->bloc().runningHandlers() == 0; }));
    QCoreApplication::processEvents();
  }
  // Scrolls the body and lets the events it sent run.
  static void scrollTo(FileListView* view, double offset) {
    // The offset loses its fraction and is held within the bar's range. A scroll bar reports
    // nothing when it is set to the value it already has, so a test that wants a second scroll
    // event at the end must move away first.
    view->body()->verticalScrollBar()->setValue(int(offset));
    EXPECT_TRUE(repotest::waitFor([&] { return view->bloc().runningHandlers() == 0; }));
    QCoreApplication::processEvents();
  }

  // A guarded pointer, since the router is also a child of a widget that could delete it; deleting
  // a null one in TearDown would do no harm.
  QPointer<app::Router> pages;
  std::optional<localdb::Settings> settings;
  // Counts the files stored so far. GoogleTest makes a new fixture object for each test, so it
  // starts from 0 again.
  int code = 0;
};

TEST(FileListHeader, ColumnsFollowTheTradeAndPropertyType) {
  struct Case {
    // No value and -1 both mean that no trade is chosen, and the cases below hold them to the same
    // header titles.
    std::optional<std::int64_t> trade;
    std::int64_t property;
    QStringList expected;
  };
  // The closing bar is deliberate: split() turns it into an empty last title, that of the untitled
  // column at the end of the header. Without it the lists would be one column short.
  const QString tail = QStringLiteral("آدرس|ثبت کننده|سایر جزئیات|");
  const std::vector<Case> cases{
      {2, 50, (QStringLiteral("کد فایل|تاریخ|مالک|متراژ|طبقه|اتاق|رهن|اجاره|") + tail).split(QLatin1Char('|'))},
      // A partnership request has no length; its grant is named like a partnership's.
      {7, 53, (QStringLiteral("کد فایل|تاریخ|متقاضی|بلاعوض|مبلغ|") + tail).split(QLatin1Char('|'))},
      // Archived rent reads as rent; a request of apartments has no floor.
      {10, 54, (QStringLiteral("کد فایل|تاریخ|مالک|متراژ|طبقه|اتاق|رهن|اجاره|") + tail).split(QLatin1Char('|'))},
      {5, 50, (QStringLiteral("کد فایل|تاریخ|متقاضی|متراژ|اتاق|متری|کل|") + tail).split(QLatin1Char('|'))},
      {11, 53, (QStringLiteral("کد فایل|تاریخ|مالک|متراژ|بلاعوض|مبلغ|") + tail).split(QLatin1Char('|'))},
      // No trade chosen: owners and applicants, and one title over both prices (each row names
      // its own amounts).
      {std::nullopt, 60, (QStringLiteral("کد فایل|تاریخ|مالک / متقاضی|متراژ|قیمت|") + tail).split(QLatin1Char('|'))},
      {-1, 53, (QStringLiteral("کد فایل|تاریخ|مالک / متقاضی|متراژ|قیمت|") + tail).split(QLatin1Char('|'))},
      // Every kind: the floor and rooms of those that have them.
      {2, -1, (QStringLiteral("کد فایل|تاریخ|مالک|متراژ|طبقه|اتاق|رهن|اجاره|") + tail).split(QLatin1Char('|'))},
      {5, -1, (QStringLiteral("کد فایل|تاریخ|متقاضی|متراژ|اتاق|متری|کل|") + tail).split(QLatin1Char('|'))},
  };
  // The expected headers run from nine columns (trade 7 with kind 53) to twelve (trade 2 with kind
  // 50), so a whole list is compared, which also catches a column in the wrong place.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.trade.value_or(0)) + " " + std::to_string(c.property));
    const auto columns = FileListBody::headerColumns(c.trade, c.property);
    EXPECT_EQ(texts(columns), c.expected);
    // Widths are shared out by weight. The test holds the untitled last column to 3 and the sum to
    // more than 20, and leaves the weights of the titled columns free to change.
    int weights = 0;
    for (const auto& column : columns) weights += column.weight;
    EXPECT_EQ(columns.back().weight, 3);
    EXPECT_GT(weights, 20);
  }
}

TEST(FileListMenus, TradeEntriesSelectByTheirToggleKey) {
  // Rent comes before sale, so position and key differ: an entry that selected by its place in the
  // list would pick the wrong trade.
  std::vector<localdb::FormToggle> toggles;
  for (const auto& [key, title] : std::vector<std::pair<int, const char*>>{{2, "اجاره"}, {1, "فروش"}}) {
    localdb::FormToggle toggle;
    toggle.key = key;
    toggle.title = title;
    toggles.push_back(toggle);
  }
  // The filtered menu is the entry for all trades, the toggles as stored, then their archives in
  // the same order. An archive's code is the trade's plus 8: rent 2 gives 10 and sale 1 gives 9.
  const auto filtered = FileListView::tradeMenu(FileListPageType::filtered, toggles);
  QStringList titles;
  for (const auto& entry : filtered.entries) titles << entry.title;
  EXPECT_EQ(titles, (QStringList{"همه", "اجاره", "فروش", "بایگانی اجاره", "بایگانی فروش"}));
  // The two lists run side by side: choosing entry i selects trades[i], so they must keep the same
  // length and order.
  EXPECT_EQ(filtered.trades, (std::vector<std::int64_t>{-1, 2, 1, 10, 9}));

  // On a channel page the menu is a fixed one: given the same two toggles, it still offers the
  // trades 1 to 4 in the order of their codes.
  const auto channel = FileListView::tradeMenu(FileListPageType::channel, toggles);
  // An ASSERT, as the next line reads an entry by its index.
  ASSERT_EQ(channel.entries.size(), 4);
  EXPECT_EQ(channel.entries[1].title, QStringLiteral("اجاره"));
  EXPECT_EQ(channel.trades, (std::vector<std::int64_t>{1, 2, 3, 4}));

  EXPECT_EQ(FileListView::tradeText(-1), QStringLiteral("همه"));
  EXPECT_EQ(FileListView::tradeText(std::nullopt), QStringLiteral("همه"));
  EXPECT_EQ(FileListView::tradeText(10), QStringLiteral("بایگانی اجاره"));
}

TEST(FileListMenus, TheWebPanelOpensOnlyOnOurOwnHosts) {
  // An address is held to scheme, host and port together, against the server's address on one hand
  // and the site's host, over https on its usual port, on the other. So port 8765 passes and 9999
  // does not, and an address without a port means 80 for http, which is not 8765 either.
  platform::Deployment deployment;
  deployment.server = QUrl(QStringLiteral("http://127.0.0.1:8765"));
  deployment.siteHost = QStringLiteral("folvan.example");
  // A port that is written out but is the scheme's default counts as the same address, and so does
  // a host in capitals, since QUrl lowers it. The host must match as a whole: as a path, or as the
  // beginning of a longer host, it does not count.
  const std::vector<std::pair<const char*, bool>> cases{
      {"https://folvan.example/panel?token=x", true},
      {"https://folvan.example:443/panel", true},
      {"http://127.0.0.1:8765/panel", true},
      {"http://127.0.0.1:9999/panel", false},
      {"http://127.0.0.1/panel", false},
      {"https://127.0.0.1:8765/panel", false},
      {"http://folvan.example/panel", false},
      {"https://folvan.example:8443/panel", false},
      {"https://FOLVAN.example/", true},
      {"https://evil.example/folvan.example", false},
      {"https://folvan.example.evil.example/", false},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"", false},
  };
  for (const auto& [address, allowed] : cases)
    EXPECT_EQ(FileListView::webPanelAllowed(QUrl(QString::fromLatin1(address)), deployment), allowed) << address;

  // An https deployment: plain http to its own host is refused, so is another port.
  deployment.server = QUrl(QStringLiteral("https://api.folvan.example"));
  // siteHost is still set from the first part, so the site's own address stays allowed beside the
  // new server, again over https alone.
  deployment.publicSite = QUrl(QStringLiteral("https://folvan.example/"));
  const std::vector<std::pair<const char*, bool>> secure{
      {"https://api.folvan.example/web/login?session=s", true},
      {"https://api.folvan.example:443/web/login", true},
      {"http://api.folvan.example/web/login?session=s", false},
      {"https://api.folvan.example:8080/web/login", false},
      {"http://folvan.example/panel", false},
      {"https://folvan.example/panel", true},
  };
  for (const auto& [address, allowed] : secure)
    EXPECT_EQ(FileListView::webPanelAllowed(QUrl(QString::fromLatin1(address)), deployment), allowed) << address;
}

TEST(FileListEmpty, PictureFollowsTheMode) {
  // The paths are compared as text and no picture is loaded, so this folder does not have to
  // exist.
  app::UtilityLookups::setAssetsRoot(QStringLiteral("/assets"));
  FileListState state;
  state.status = FileListStatus::binMode;
  EXPECT_EQ(FileListView::emptyPicturePath(state), QStringLiteral("/assets/image/placeholder/bin_empty.webp"));
  state.status = FileListStatus::pinMode;
  // Set while the pin mode is on, to show the order of choice: the bin and pin modes have pictures
  // of their own, then comes the picture the state names, and the common one is used when it names
  // none.
  state.lottieEmptyAnimation = "/elsewhere/search_empty.webp";
  EXPECT_EQ(FileListView::emptyPicturePath(state), QStringLiteral("/assets/image/placeholder/pin_empty.webp"));
  state.status = FileListStatus::normal;
  EXPECT_EQ(FileListView::emptyPicturePath(state), QStringLiteral("/elsewhere/search_empty.webp"));
  state.lottieEmptyAnimation.clear();
  EXPECT_EQ(FileListView::emptyPicturePath(state), QStringLiteral("/assets/image/placeholder/folvan_empty.webp"));
}

// In a window of its own, the binder's taskbar button names the binder again once the file's
// details, which named the window after the file, close.
TEST_F(FileListViewTest, TheTaskbarButtonNamesTheBinderAgainWhenTheDetailsClose) {
  testwindow::OwnWindow own(QStringLiteral("binder"), QStringLiteral("آپارتمان فروش"), QStringLiteral("/home"),
                            QStringLiteral("image"), QStringLiteral("3"));
  app::WindowEntry* entry = own.entry;
  ASSERT_NE(entry, nullptr);
  // The entry's name, icon and kind of icon as they stand before the details page opens; all three
  // must be back after it closes.
  const QString title = entry->title, iconName = entry->iconName, iconKind = entry->iconKind;
  app::WindowScope* scope = own.scope.get();
  scope->resize(window->size());
  scope->show();
  // Moving a widget to another parent hides it, hence the show() that follows. In this place the
  // pages belong to the binder's own window and not to the main one.
  pages->setParent(scope);
  pages->show();
  storeFiles("t", 3);
  FileListView* view = open(binderModel());
  ASSERT_TRUE(view);
  app::FileWidget* item = nullptr;
  // The body makes its items as it lays itself out, so the first may not be there at once. The
  // condition also stores the pointer, which is valid as soon as the wait succeeds.
  ASSERT_TRUE(repotest::waitFor([&] { return (item = view->body()->itemAt(0)) != nullptr && item->isVisible(); }));
  const int depth = pages->depth();
  QTest::mouseClick(item, Qt::LeftButton, {}, QPoint(100, 60));
  ASSERT_TRUE(repotest::waitFor([&] { return pages->depth() == depth + 1; }));
  // Named as the details name it once they are on top (the details' own test shows that).
  app::WindowManagerTaskbar::instance().updateWindowTitle(entry->id, QStringLiteral("2048"), QStringLiteral("3"),
                                                          QStringLiteral("file"));
  // The title is set back after the page is gone, possibly a little later, so the next line waits
  // for it instead of reading it once.
  pages->pop();
  EXPECT_TRUE(repotest::waitFor([&] { return entry->title == title; })) << entry->title.toStdString();
  EXPECT_EQ(entry->iconName, iconName);
  EXPECT_EQ(entry->iconKind, iconKind);
  // Taken back before own goes out of scope: its window would otherwise destroy the router as its
  // child, and TearDown still looks for views in it.
  pages->setParent(window.get());
}

// The same open page goes through four widths and templates, so this also covers the change
// between cards and rows, not just the first layout.
TEST_F(FileListViewTest, CardsPerLineFollowTheWidthAndRowsAreOnePerLine) {
  storeFiles("f", 30);
  FileListView* view = open(binderModel());
  ASSERT_TRUE(view);
  struct Case {
    int width;
    bool rows;
    int span;
    double height;
  };
  // The number of cards falls with the width, 8 at 1700 px and 7 at 1500 px, but stays at least 1
  // even at 150 px. A row takes the full width whatever that is, and is 64 px high where a card
  // has 372.
  for (const Case& c : {Case{1700, false, 8, 372}, Case{1500, false, 7, 372}, Case{150, false, 1, 372},
                        Case{1500, true, 1, 64}}) {
    SCOPED_TRACE(c.width);
    useRows(c.rows);
    // The width is changed before the state is handed over again, so the layout that is checked
    // comes from the new template and the new width together.
    resize(c.width);
    // The template is read again with the next state.
    view->body()->setState(std::make_shared<const FileListState>(view->bloc().state()));
    EXPECT_EQ(view->body()->itemInfo().rowCount, c.span);
    EXPECT_EQ(view->body()->itemInfo().height, c.height);
    EXPECT_EQ(view->body()->isRow(), c.rows);
    EXPECT_EQ(view->body()->header()->isVisible(), c.rows);
    // The second file stands beside the first in a grid, under it in a table.
    auto* first = view->body()->itemAt(0);
    auto* second = view->body()->itemAt(1);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(bool(qobject_cast<app::FileItemRowDesktop*>(first)), c.rows);
    if (c.span > 1) {
      EXPECT_EQ(second->y(), first->y());
      // The layout is mirrored: item 0 stands at the right end, and the next one has a smaller x.
      EXPECT_LT(second->x(), first->x()) << "right to left";
    } else {
      EXPECT_GT(second->y(), first->y());
    }
  }
  // The last case leaves the rows on, so the header is the visible one; its accessible name is its
  // titles joined by '|'.
  EXPECT_EQ(view->body()->header()->accessibleName(),
            texts(FileListBody::headerColumns(1, 50)).join(QLatin1Char('|')));
}

TEST_F(FileListViewTest, ABinderPagesOnLazilyAndReusesItsItems) {
  // Pages hold 100 files, so 250 make three loads: 100, 200 and 250. The short last page is what
  // tells the bloc that there is no more.
  storeFiles("f", 250);
  resize(1700, 900);
  FileListView* view = open(binderModel());
  ASSERT_TRUE(view);
  FileListBody* body = view->body();
  EXPECT_EQ(view->actionBar()->options().title, QStringLiteral("آپارتمان فروش"));
  ASSERT_EQ(body->files().size(), 100u);
  // 900 - 50 of title bar: at most four lines of eight in view, and a line either side.
  const int lines = int(std::ceil(body->viewport()->height() / 372.0)) + 1;
  // With a viewport 850 px high, 850 / 372 is 2.28, rounded up to 3, and one more makes 4 lines:
  // at most 32 widgets for the 100 files loaded. The lower bound of three lines makes sure that
  // the view is filled.
  EXPECT_LE(body->itemWidgetCount(), lines * 8);
  EXPECT_GE(body->itemWidgetCount(), 8 * 3);
  EXPECT_FALSE(view->emptyPicture()->isVisible());

  // Far from the end: nothing more is asked for.
  QSignalSpy states(&view->bloc(), &app::BlocBase::stateChanged);
  // A hundred cards in lines of eight are 13 lines, about 13 × 372 = 4836 px, so an offset of 1000
  // is still far above the point where more is asked for.
  scrollTo(view, 1000);
  EXPECT_EQ(body->files().size(), 100u);

  // Within 300 px of the end: the next page is appended, the items shown stay as they are.
  const std::map<int, app::FileWidget*> before = body->shownItems();
  // switches() counts the changes from one list to another. Adding a page must not raise it, nor
  // set refreshList, as the list goes on being the same.
  const int switches = body->switches();
  scrollTo(view, body->maximumOffset() - 200);
  ASSERT_EQ(body->files().size(), 200u);
  EXPECT_FALSE(view->bloc().state().refreshList);
  // An index that has left the view has no widget any more and is passed over; one that is still
  // shown must have kept the very widget it had.
  for (const auto& [index, item] : before)
    if (body->itemAt(index)) {
      EXPECT_EQ(body->itemAt(index), item) << index;
    }
  EXPECT_EQ(body->switches(), switches);

  scrollTo(view, body->maximumOffset());
  ASSERT_EQ(body->files().size(), 250u);
  EXPECT_FALSE(view->bloc().state().loadMore);
  // Taken when the last page is in. Two more scrolls near the end must then leave the number of
  // state changes as it is.
  const int count = states.count();
  // Ten pixels up first, because the bar is already at its end and would not report being set
  // there again.
  scrollTo(view, body->maximumOffset() - 10);
  scrollTo(view, body->maximumOffset());
  EXPECT_EQ(body->files().size(), 250u);
  EXPECT_EQ(states.count(), count) << "no page is asked for past the last";

  // The last line shows the last files; the widgets never outnumber a screen and a line either side.
  EXPECT_TRUE(body->itemAt(249));
  EXPECT_EQ(body->itemAt(249)->model().file()->serverId, "f10000") << "the oldest file is the last";
  // The peak covers the whole journey, so a burst of widgets made on the way would show here: with
  // 4 lines the limit is (4 + 2) × 8 = 48.
  EXPECT_LE(body->peakItemWidgets(), (lines + 2) * 8);
  // The number now equals the highest so far, which means that widgets which scrolled out were
  // kept for other files and not deleted.
  EXPECT_EQ(body->itemWidgetCount(), body->peakItemWidgets());
}

// A page appended draws none of the items shown again; a change to one file draws that one
// alone.
TEST_F(FileListViewTest, APageAppendedDrawsNoItemShownAgain) {
  storeFiles("f", 250);
  resize(1700, 900);
  FileListView* view = open(binderModel());
  ASSERT_TRUE(view);
  FileListBody* body = view->body();
  ASSERT_EQ(body->files().size(), 100u);
  // Paints still due from opening the page are let through before the counting starts; otherwise
  // they would be taken for paints caused by the new page.
  QCoreApplication::processEvents();

  // Counts the paints of the widgets it watches, by widget. It returns false, so that the paint
  // still takes place and the widget behaves as it would unwatched.
  struct PaintCounter : QObject {
    std::map<QObject*, int> paints;
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Paint) ++paints[watched];
      return false;
    }
  } counter;
  const std::map<int, app::FileWidget*> shown = body->shownItems();
  ASSERT_GE(shown.size(), 8u);
  for (const auto& [index, item] : shown) item->installEventFilter(&counter);

  run(view, app::FileListLoadMoreEvent{});
  ASSERT_EQ(body->files().size(), 200u);
  // The maps are compared by index and by pointer, so an equal result means that no widget was
  // replaced and none changed places.
  EXPECT_EQ(body->shownItems(), shown) << "the same widgets show the same files";

  // One card asked to draw again: the repaint that brings also draws any other card that had
  // been asked to.
  app::FileWidget* marked = body->itemAt(1);
  ASSERT_TRUE(marked);
  marked->update();
  EXPECT_TRUE(repotest::waitFor([&] { return counter.paints[marked] > 0; }));
  // Items wholly outside the visible area are left out: Qt would not paint them in either case, so
  // a count of 0 would prove nothing.
  for (const auto& [index, item] : shown)
    if (item != marked && item->isVisible() && !item->visibleRegion().isEmpty()) {
      EXPECT_EQ(counter.paints[item], 0) << index;
    }
}

// Scrolled to the end of a long list, the pages far above the view hold ids only; back at the
// top their files are read again and shown as stored, and a selection made far down survives.
TEST_F(FileListViewTest, PagesFarFromViewAreDroppedAndReadAgain) {
  storeFiles("f", 700);
  useRows(true);
  FileListView* view = open(binderModel());
  ASSERT_TRUE(view);
  FileListBody* body = view->body();
  // One scroll to the end brings one page of 100. Since 700 is an exact multiple, a last round may
  // add nothing and just find that there is no more; the assertion allows that, and stops the loop
  // if a round neither adds files nor ends the list.
  while (view->bloc().state().loadMore) {
    const std::size_t before = body->files().size();
    scrollTo(view, body->maximumOffset());
    ASSERT_TRUE(body->files().size() > before || !view->bloc().state().loadMore);
  }
  ASSERT_EQ(body->files().size(), 700u);
  ASSERT_EQ(body->files().pageCount(), 7u);
  // The view on the last files: the first pages are far above it.
  EXPECT_LE(body->files().loadedPageCount(), 5u);
  // The body shows the list that the state holds, so pages let go in one must be gone in the other
  // too.
  EXPECT_EQ(view->bloc().state().files.loadedPageCount(), body->files().loadedPageCount());
  EXPECT_EQ(body->itemAt(699)->model().file()->serverId, "f10000");

  // A mark far down the list, in the page of the indexes 600 to 699. That page must keep its
  // records when the view moves away, for the selection refers to them.
  run(view, app::FileListMultiSelectEvent{650});
  ASSERT_EQ(view->bloc().state().selectedCount, 1);
  scrollTo(view, 0);
  EXPECT_LE(body->files().loadedPageCount(), 5u) << "the pages below are dropped in turn";
  EXPECT_TRUE(body->files().isSelectedAt(650)) << "a marked page keeps its records";
  // Files are listed from the newest, so index i is f(10699 - i): 0 is f10699 and 7 is f10692.
  // Local id and address are compared too, because a page that was let go keeps ids only, and a
  // row needs the whole record back.
  for (int i : {0, 1, 7}) {
    ASSERT_TRUE(body->itemAt(i)) << i;
    const std::string id = "f" + std::to_string(10699 - i);
    EXPECT_EQ(body->itemAt(i)->model().file()->serverId, id);
    EXPECT_EQ(body->itemAt(i)->model().file()->id, localId(id));
    EXPECT_EQ(body->itemAt(i)->model().file()->address, "خیابان ملاصدرا");
  }
  // A second mark, in a page that was dropped and read again. The count must become 2, so the
  // first mark, 647 places further down, has not been lost.
  run(view, app::FileListSelectionEvent{3, true});
  EXPECT_EQ(view->bloc().state().selectedCount, 2);
  EXPECT_TRUE(view->bloc().state().files.isSelectedAt(3));
  EXPECT_TRUE(view->bloc().state().files.isSelectedAt(650));
}

TEST_F(FileListViewTest, TheScrolledFlagFlipsBeyond300AndTheToTopControlReturns) {
  storeFiles("f", 60);
  useRows(true);
  FileListView* view = open(binderModel());
  ASSERT_TRUE(view);
  const auto scrolled = [&] { return view->bloc().state().scrolled; };
  struct Step {
    double offset;
    bool expected;
  };
  // The order of the steps is the test. The flag goes on above 300 and off below 300, and at
  // exactly 300 it stays as it was: on when coming from 301, off when coming from 299. So it does
  // not flicker when the view rests on the limit.
  for (const Step& step : {Step{299, false}, Step{301, true}, Step{300, true}, Step{299, false}, Step{300, false},
                           Step{900, true}}) {
    scrollTo(view, step.offset);
    EXPECT_EQ(scrolled(), step.expected) << step.offset;
    EXPECT_EQ(view->toTopButton()->isVisible(), step.expected) << step.offset;
  }
  QTest::mouseClick(view->toTopButton(), Qt::LeftButton);
  EXPECT_TRUE(repotest::waitFor([&] { return !scrolled(); }));
  // The button leads to the very top, not just below the limit at which the flag goes off.
  EXPECT_EQ(view->body()->offset(), 0);
  EXPECT_FALSE(view->toTopButton()->isVisible());

  // The binder's offset is kept once it moved by half a row, and the top always.
  repository::FolvanRepository folvans = app->folvanRepository();
  const std::int64_t binder = *view->bloc().state().folvanId;
  // Rows are 64 px high, so half a row is 32. From the kept offset 0, a move to 20 is too small
  // and 0 stays in the store, while 40 is far enough and is written.
  scrollTo(view, 20);
  EXPECT_EQ(folvans.getScrollPosition(binder)->position, 0);
  scrollTo(view, 40);
  EXPECT_EQ(folvans.getScrollPosition(binder)->position, 40);
  scrollTo(view, 0);
  EXPECT_EQ(folvans.getScrollPosition(binder)->position, 0);
}

TEST_F(FileListViewTest, AFilteredPageHasTabsAndATradeMenu) {
  // Three groups for the two choices on the page: the tab for kind 53 and the trade menu's rent.
  // After each choice the body must hold as many files as the state.
  storeFiles("a", 3, {.trade = 1, .property = 50});
  storeFiles("l", 2, {.trade = 1, .property = 53});
  storeFiles("r", 2, {.trade = 2, .property = 50});
  FileListView* view = open(filteredModel());
  ASSERT_TRUE(view);
  ASSERT_TRUE(view->tabBar());
  EXPECT_EQ(view->bloc().state().tradeType, -1);
  ASSERT_TRUE(view->tradeSelector());
  EXPECT_EQ(static_cast<QAbstractButton*>(view->tradeSelector())->text(), QStringLiteral("همه"));
  {
    // The chevron at the selector's left end stands clear of its text: a dark column between.
    QWidget* selector = view->tradeSelector();
    // Drawn onto black, and without the flag that paints the widget's background, so that the
    // light pixels are the selector's own chevron and text.
    QImage drawn(selector->size(), QImage::Format_RGB32);
    drawn.fill(Qt::black);
    selector->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
    // Tells whether a column has a light pixel. Six pixels at the top and bottom are left out, so
    // that the outline along those edges does not make every column count as lit.
    const auto lit = [&](int x) {
      for (int y = 6; y < drawn.height() - 6; ++y)
        if (QColor(drawn.pixel(x, y)).lightness() > 128) return true;
      return false;
    };
    // The scan runs from the left in three steps: to the chevron, past it, and over the dark gap
    // to the text. It starts 2 px in, and stops 2 px before the right end, to keep clear of the
    // outline.
    int x = 2;
    while (x < drawn.width() - 2 && !lit(x)) ++x;  // the chevron's first column
    while (x < drawn.width() - 2 && lit(x)) ++x;   // past it
    const int gap = x;
    while (x < drawn.width() - 2 && !lit(x)) ++x;
    // x moved on from gap just if at least one dark column lies there. Stopping at the right end
    // would mean that no text was met at all, which the next check rules out.
    EXPECT_GT(x, gap) << "the chevron runs into the text";
    EXPECT_LT(x, drawn.width() - 2) << "no text right of the chevron";
  }
  auto* land = view->tabBar()->findChild<QAbstractButton*>(QStringLiteral("fileListTab_53"));
  ASSERT_TRUE(land);
  QTest::mouseClick(land, Qt::LeftButton);
  EXPECT_TRUE(repotest::waitFor([&] { return view->bloc().state().propertyType == 53; }));
  EXPECT_EQ(view->body()->files().size(), view->bloc().state().files.size());

  // The menu's "اجاره" entry stands first among the trades, as stored; it selects rent.
  QTest::mouseClick(view->tradeSelector(), Qt::LeftButton);
  // The menu is a route laid over the page, so it is looked for in the window and not in the view.
  app::ModalRoute* menu = nullptr;
  ASSERT_TRUE(repotest::waitFor([&] { return (menu = window->findChild<app::ModalRoute*>()) != nullptr; }));
  const auto rows = menu->findChildren<app::SimpleMenuWidget*>();
  // One entry for all trades, three for the stored trades and three for their archives make seven.
  // Entry 1 is then the first stored trade, rent.
  ASSERT_EQ(rows.size(), 7);
  QTest::mouseClick(rows[1], Qt::LeftButton);
  EXPECT_TRUE(repotest::waitFor([&] { return view->bloc().state().tradeType == 2; }));
  // The selector is asked for again instead of using the earlier pointer, since the change of
  // trade may have built the bar anew.
  ASSERT_TRUE(repotest::waitFor([&] { return view->tradeSelector() != nullptr; }));
  EXPECT_EQ(static_cast<QAbstractButton*>(view->tradeSelector())->text(), QStringLiteral("اجاره"));
  EXPECT_EQ(view->body()->files().size(), view->bloc().state().files.size());
}

// A table of every trade and kind (a district's, a hashtag's, quick search results): every row's
// cells stand under the header's columns, whatever its file, and each amount is named by its
// own trade's title; on a page of one trade the header names them.
TEST_F(FileListViewTest, AMixedTradeTableNamesEveryAmountUnderItsHeader) {
  // Apartments of every trade: a request's row has no floor, a partnership request's no length.
  storeFiles("s", 1, {.trade = 1, .property = 50});
  storeFiles("r", 1, {.trade = 2, .property = 50});
  storeFiles("q", 1, {.trade = 5, .property = 50});
  storeFiles("p", 1, {.trade = 7, .property = 50});
  storeFiles("x", 1, {.trade = 10, .property = 50});
  // Of another kind, so it belongs under another tab: six files are stored, but the page opens on
  // kind 50 and lists five.
  storeFiles("l", 1, {.trade = 1, .property = 53});
  useRows(true);
  resize(1500, 900);
  struct Expected {
    QString part;
    QString whole;
  };
  // The titles each row has to show for its two amounts, by trade. The archived rent, 10, has the
  // same pair as rent, and the request 5 the same as sale.
  const std::map<std::int64_t, Expected> ownTitles{{1, {"متری", "کل"}},    {2, {"رهن", "اجاره"}},
                                                   {5, {"متری", "کل"}},    {7, {"بلاعوض", "مبلغ"}},
                                                   {10, {"رهن", "اجاره"}}};
  // Every header column's edges are edges of the row's cells: the header's columns that stand
  // off the row's, none when they line up.
  const auto offRow = [](FileListBody* body, app::FileItemRowDesktop* row) {
    // A row knows its cells in its own coordinates and the header's are the body's, so the row's
    // left edge is added first. An edge counts as met within 1 px, which leaves room for rounding.
    // Columns that do not fit are returned as "left..right", so a failure names the place.
    std::vector<double> edges;
    const double left = row->mapTo(body, QPoint(0, 0)).x();
    for (const auto& cell : row->cells()) {
      const QRectF rect = row->cellRect(cell.name);
      edges.push_back(left + rect.left());
      edges.push_back(left + rect.right());
    }
    const auto near = [&](double x) {
      return std::any_of(edges.begin(), edges.end(), [&](double edge) { return std::abs(edge - x) <= 1; });
    };
    QStringList off;
    // The check goes from header to row: a title spanning two amounts, such as the single price
    // title of a mixed table, fits when its outer edges are cell edges, though the row has one
    // more edge inside it.
    for (const QRectF& column : body->headerCells())
      if (!near(column.left()) || !near(column.right()))
        off << QStringLiteral("%1..%2").arg(column.left()).arg(column.right());
    return off.join(QLatin1Char(' ')).toStdString();
  };

  FileListView* view = open(everyTrade());
  ASSERT_TRUE(view);
  EXPECT_EQ(view->bloc().state().tradeType, -1);
  // The model names no kind; the page has chosen the first tab itself.
  EXPECT_EQ(view->bloc().state().propertyType, 50);
  ASSERT_EQ(view->body()->files().size(), 5u);
  EXPECT_EQ(view->body()->header()->accessibleName(),
            QStringLiteral("کد فایل|تاریخ|مالک / متقاضی|متراژ|طبقه|اتاق|قیمت|آدرس|ثبت کننده|سایر جزئیات|"));
  for (int i = 0; i < 5; ++i) {
    auto* row = qobject_cast<app::FileItemRowDesktop*>(view->body()->itemAt(i));
    ASSERT_TRUE(row);
    // Read from the file itself rather than from the order of storing, which the list turns round.
    const std::int64_t trade = row->model().file()->tradeType;
    SCOPED_TRACE(trade);
    EXPECT_EQ(offRow(view->body(), row), "");
    EXPECT_EQ(row->priceCaption(QStringLiteral("partPrice")), ownTitles.at(trade).part);
    EXPECT_EQ(row->priceCaption(QStringLiteral("wholePrice")), ownTitles.at(trade).whole);
  }
  pages->pop();

  // A rent binder's header names its amounts; its archived rent reads the same.
  storeFiles("b", 40, {.trade = 2, .property = 50});
  view = open(binderModel(2, 50));
  ASSERT_TRUE(view);
  // Forty rows of 64 px are 2560 px in a window of 900, so the bar shows and takes some of the
  // width. That makes the alignment check below a stricter one: header and rows must both allow
  // for it.
  EXPECT_TRUE(view->body()->verticalScrollBar()->isVisible()) << "the rows leave the scroll bar aside";
  EXPECT_TRUE(view->body()->header()->accessibleName().contains(QStringLiteral("|رهن|اجاره|")));
  auto* row = qobject_cast<app::FileItemRowDesktop*>(view->body()->itemAt(0));
  ASSERT_TRUE(row);
  EXPECT_EQ(offRow(view->body(), row), "");
  EXPECT_EQ(row->priceCaption(QStringLiteral("partPrice")), QString());
  EXPECT_EQ(row->priceCaption(QStringLiteral("wholePrice")), QString());
}

TEST_F(FileListViewTest, SearchResultsShowChipsAndButtons) {
  storeFiles("a", 3);
  FileListView* view = open(searchModel({FilterModel("meter.area", FilterValueModel("10", "900"), "متراژ"),
                                         FilterModel("label", FilterValueModel("4"), "برچسب"),
                                         FilterModel("info.room", FilterValueModel("1", "5"), "اتاق", false)}));
  ASSERT_TRUE(view);
  ASSERT_TRUE(view->chips());
  // The chips are numbered 0 for trade, 1 for kind, then 2 for area, 3 for label and 4 for rooms.
  // Those with a close mark are 2 and 3, so removable[1] is the label's.
  const auto removable = view->chips()->findChildren<QWidget*>(QStringLiteral("chipRemove"));
  // Trade and kind, then one per filter; the filter with a default mark (false) is fixed.
  EXPECT_EQ(view->chips()->findChild<QWidget*>(QStringLiteral("fileListChip_4"))->accessibleName(), QStringLiteral("اتاق"));
  EXPECT_EQ(removable.size(), 2);
  // The label filter is shown by its colour, so its chip holds a circle.
  EXPECT_TRUE(view->chips()->findChild<QWidget*>(QStringLiteral("fileListChip_3"))->findChild<app::ColorCircle*>());

  // A chip's close mark removes its filter; "لغو فیلترها" removes them all; "مرتب سازی" opens
  // the sort dialog.
  QTest::mouseClick(static_cast<QAbstractButton*>(removable[1]), Qt::LeftButton);
  EXPECT_TRUE(repotest::waitFor([&] { return view->bloc().state().filters.size() == 2u; }));
  EXPECT_EQ(view->bloc().state().filters[1].key(), "info.room");
  // The stored files have label 3, while the filter asked for 4. With that gone, an area of 120
  // lies within 10 to 900 and two rooms within 1 to 5, so all three are found and the title is
  // counted anew.
  EXPECT_EQ(view->bloc().state().pageTitle, "تعداد 3 فایل پیدا شد");
  QTest::mouseClick(view->searchButtons()->findChild<QAbstractButton*>(QStringLiteral("fileListSort")), Qt::LeftButton);
  EXPECT_TRUE(repotest::waitFor([&] { return window->findChild<QWidget*>(QStringLiteral("fileSortBody")) != nullptr; }));
  app::ModalRoute::popOf(window->findChild<QWidget*>(QStringLiteral("fileSortBody")));
  // The dialog must be gone before the next click, or it would still lie over the buttons.
  EXPECT_TRUE(repotest::waitFor([&] { return window->findChild<QWidget*>(QStringLiteral("fileSortBody")) == nullptr; }));
  QTest::mouseClick(view->searchButtons()->findChild<QAbstractButton*>(QStringLiteral("fileListRemoveFilters")),
                    Qt::LeftButton);
  // This empties the list altogether, with the room filter that had no close mark of its own.
  EXPECT_TRUE(repotest::waitFor([&] { return view->bloc().state().filters.empty(); }));

  // "تغییر فیلترها" hands the filters the page holds now to the editor's slot and closes the results.
  std::optional<std::vector<FilterModel>> handed;
  // The slot is global and this function writes to a local variable, so it is cleared right after
  // the click, before the test can end.
  app::pageResultCallback() = [&](const QVariant& result) { handed = result.value<std::vector<FilterModel>>(); };
  const int depth = pages->depth();
  QTest::mouseClick(view->searchButtons()->findChild<QAbstractButton*>(QStringLiteral("fileListChangeFilters")),
                    Qt::LeftButton);
  app::pageResultCallback() = nullptr;
  ASSERT_TRUE(handed);
  // Empty, since the filters were removed just before; the three that the page was opened with
  // would show that an old list had been handed over.
  EXPECT_TRUE(handed->empty());
  EXPECT_TRUE(repotest::waitFor([&] { return pages->depth() == depth - 1; }));
}

TEST_F(FileListViewTest, BackLeavesTheSelectionFirst) {
  storeFiles("f", 5);
  FileListView* view = open(binderModel());
  ASSERT_TRUE(view);
  // Marking a file starts the multi-select mode, which the first back step has to end.
  run(view, app::FileListMultiSelectEvent{0});
  ASSERT_TRUE(view->bloc().state().multiSelectMode);
  const int depth = pages->depth();
  // Both back steps report that they were used. The first leaves the depth as it is and just ends
  // the selection; with nothing left to end, the second closes the page.
  EXPECT_TRUE(app::handleBackAction());
  EXPECT_TRUE(repotest::waitFor([&] { return !view->bloc().state().multiSelectMode; }));
  EXPECT_EQ(pages->depth(), depth);
  EXPECT_TRUE(app::handleBackAction());
  EXPECT_TRUE(repotest::waitFor([&] { return pages->depth() == depth - 1; }));
}

TEST_F(FileListViewTest, AMatchPageCountsItsTabsAndShowsTheChosenOne) {
  // The page is about this sale, and the four requests of trade 5 are its matches: kRequest and
  // the three "q" files. The sale itself is not among them.
  storeFile(kMatch, {.trade = 1});
  storeFile(kRequest, {.trade = 5});
  storeFiles("q", 3, {.trade = 5});
  FileListOpenModel model;
  model.matchFileId = localId(kMatch);
  model.pageTitle = "فایل های مرتبط";
  FileListView* view = open(model);
  ASSERT_TRUE(view);
  ASSERT_TRUE(view->matchTabs());
  ASSERT_EQ(view->body()->files().size(), 4u);
  const auto request = std::find_if(view->bloc().state().files.begin(), view->bloc().state().files.end(),
                                    [](const auto& f) { return f.file()->serverId == kRequest; });
  ASSERT_NE(request, view->bloc().state().files.end());
  // Tagging takes the request out of the tab that is shown, so 4 become 3; it turns up again under
  // tab 2 below. The server is told too, which is why both files have ids that it knows.
  run(view, app::FileListMatchTagEvent{*request, localdb::MatchTagType::visited});
  EXPECT_EQ(view->body()->files().size(), 3u);

  const int switches = view->body()->switches();
  // The tabs are areas of a single widget, so the click goes to the middle of the third tab's
  // rectangle.
  QTest::mouseClick(view->matchTabs(), Qt::LeftButton, {}, view->matchTabs()->tabRect(2).center().toPoint());
  ASSERT_TRUE(repotest::waitFor([&] { return view->bloc().state().matchListTag == 2; }));
  EXPECT_EQ(view->matchTab(), 2);
  ASSERT_EQ(view->body()->files().size(), 1u);
  EXPECT_EQ(view->body()->files()[0].file()->serverId, kRequest);
  EXPECT_GT(view->body()->switches(), switches) << "another tab plays the switch";
  // The key of the last switch is the tab's number, by which one list is told from the next.
  EXPECT_EQ(view->body()->lastKey(), 2);
}

// Among stored files, a match page of a file that is gone lists none of them.
TEST_F(FileListViewTest, AnEmptyListShowsItsPicture) {
  // A folder with real pictures, unlike in the path test above, since the label's pixmap is
  // checked as well as its path.
  app::UtilityLookups::setAssetsRoot(QDir::cleanPath(QString::fromStdString(testsupport::standInAssetsDir())));
  storeFiles("e", 3);
  FileListOpenModel model;
  // An id that no stored file has.
  model.matchFileId = 999999;
  model.pageTitle = "فایل های مرتبط";
  FileListView* view = open(model);
  ASSERT_TRUE(view);
  EXPECT_TRUE(view->body()->files().empty());
  EXPECT_TRUE(view->emptyPicture()->isVisible());
  EXPECT_TRUE(view->emptyPicture()->accessibleName().endsWith(QStringLiteral("/folvan_empty.webp")));
  EXPECT_FALSE(view->emptyPicture()->pixmap().isNull());
  pages->pop();

  // Under the picture, words: the rent-due list and the channel's own list among the others.
  FileListOpenModel channel;
  channel.filters = {localdb::FilterModel("channel", localdb::FilterValueModel("true"))};
  channel.channelPage = true;
  channel.pageTitle = "آگهی های کانال";
  const std::pair<FileListOpenModel, QString> empties[] = {
      {model, QStringLiteral("فایلی برای نمایش وجود ندارد.")},
      {FileListOpenModel::forRentDue(), QStringLiteral("فایلی برای نمایش وجود ندارد.")},
      {channel, QStringLiteral("هنوز فایلی در کانال منتشر نشده است.")},
  };
  // The pages are opened one after the other, each closed at the end of its round, so that the
  // words belong to the page under test.
  for (const auto& [opened, words] : empties) {
    SCOPED_TRACE(opened.pageTitle);
    view = open(opened);
    ASSERT_TRUE(view);
    ASSERT_TRUE(repotest::waitFor([&] { return view->emptyWords()->isVisible(); }));
    EXPECT_TRUE(view->body()->files().empty());
    EXPECT_EQ(view->emptyWords()->text(), words);
    // Within the list's area, under the picture's middle.
    const QRect area = view->emptyWords()->parentWidget()->rect();
    // A widget's geometry is given in its parent's coordinates, the same as the parent's rect(),
    // so the two can be compared directly.
    EXPECT_TRUE(area.contains(view->emptyWords()->geometry()));
    EXPECT_GT(view->emptyWords()->geometry().top(), view->emptyPicture()->geometry().center().y());
    pages->pop();
  }
}

// The channel page's pencil opens the channel's own page; what the user changes there, once the
// server accepts it, is what the channel page shows when he comes back to it, without reopening.
TEST_F(FileListViewTest, TheChannelPageShowsItsOwnEditAtOnce) {
  // Without the animation a page is in place, or gone, as soon as it is asked for, so the test can
  // read currentPage() right after a click. Put back at the end.
  app::Router::animate = false;
  // The channel must exist before the page opens, as the bar takes its title from it.
  ASSERT_TRUE(repotest::await(app->channelRepository().saveChannel("شعار", std::nullopt, "", "my_estate", "کانال من")));
  FileListOpenModel model;
  model.channelPage = true;
  model.pageTitle = "آگهی های کانال";
  FileListView* view = open(model);
  ASSERT_TRUE(view);
  // Both pointers are kept over the whole edit. The later checks read these same widgets, so they
  // pass when the open page was updated in place.
  auto* title = view->channelBar()->findChild<QLabel*>(QStringLiteral("fileListChannelTitle"));
  auto* picture = view->channelBar()->findChild<app::FNetworkImage*>(QStringLiteral("fileListChannelImage"));
  ASSERT_TRUE(title && picture);
  EXPECT_EQ(title->text(), QStringLiteral("کانال من"));

  auto* pencil = view->channelBar()->findChild<QWidget*>(QStringLiteral("fileListChannelEdit"));
  ASSERT_TRUE(pencil && pencil->isVisible()) << "the manager may edit his channel";
  QTest::mouseClick(pencil, Qt::LeftButton, {}, pencil->rect().center());
  auto* edit = qobject_cast<app::ChannelPage*>(pages->currentPage());
  ASSERT_TRUE(edit);
  // The status alone is not enough: the field appears when the page has built itself from that
  // state, so both are waited for.
  ASSERT_TRUE(repotest::waitFor([&] {
    return edit->bloc().state().status == app::ChannelStatus::normal &&
           edit->findChild<app::FTextField*>(QLatin1String(app::ChannelPage::titleName));
  }));
  // Widgets replaced while loading may still await deletion. They are removed now, so that the
  // search by name cannot return one that is about to go.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  auto* field = edit->findChild<app::FTextField*>(QLatin1String(app::ChannelPage::titleName));
  field->editor()->setFocus();
  // Selects the old title, so that what is typed replaces it and is not added to it.
  QTest::keyClick(field->editor(), Qt::Key_A, Qt::ControlModifier);
  app::testing::typeText(field->editor(), QStringLiteral("املاک تازه"));
  // A picture the cropper handed back and the upload finished with.
  const QString address = QStringLiteral("https://media.example/channel/new.png");
  edit->bloc().state().image->url = address;
  auto* button = edit->findChild<QWidget*>(QLatin1String(app::ChannelPage::editName));
  ASSERT_TRUE(button);
  QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  // The edit page closes by itself once the server has answered, and the page under it is the same
  // view as before.
  ASSERT_TRUE(repotest::waitFor([&] { return pages->currentPage() == view; }));
  EXPECT_EQ(title->text(), QStringLiteral("املاک تازه"));
  EXPECT_EQ(picture->options().url, address);
  // Exactly one request for this channel: the change reached the server, and was not sent twice.
  const auto put = requests(QString::fromStdString("channel/edit/" + app->channelModel()->serverId));
  ASSERT_EQ(put.size(), 1u);
  EXPECT_EQ(put[0].at("body").at("title"), "املاک تازه");

  // Removed from its own page: the channel page, with nothing left to show, goes as well.
  QPointer<FileListView> alive = view;
  const int listDepth = pages->depth();
  app::ModalRoute::animate = false;
  QTest::mouseClick(pencil, Qt::LeftButton, {}, pencil->rect().center());
  edit = qobject_cast<app::ChannelPage*>(pages->currentPage());
  ASSERT_TRUE(edit);
  QWidget* remove = nullptr;
  // The page is built again for the channel as it now is, so old widgets are cleared out at every
  // try and the button is looked up anew.
  ASSERT_TRUE(repotest::waitFor([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    remove = edit->findChild<QWidget*>(QLatin1String(app::ChannelPage::removeName));
    return remove && remove->isVisible();
  }));
  QTest::mouseClick(remove, Qt::LeftButton, {}, remove->rect().center());
  QWidget* confirm = nullptr;
  // The confirmation may not be open at the first tries, in which case there is no top route to
  // search; the pointer stays null and the wait goes on.
  ASSERT_TRUE(repotest::waitFor([&] {
    confirm = app::ModalRoute::top() ? app::ModalRoute::top()->findChild<QWidget*>(
                                           QString::fromLatin1(app::ConfirmBottomSheet::confirmName))
                                     : nullptr;
    return confirm && confirm->isVisible();
  }));
  QTest::mouseClick(confirm, Qt::LeftButton, {}, confirm->rect().center());
  // A longer wait than usual, since the server has to answer and two pages have to close: the
  // channel's own page and this list.
  EXPECT_TRUE(repotest::waitFor([&] { return pages->depth() < listDepth; }, 5000))
      << "the channel page stayed after its channel was removed";
  EXPECT_FALSE(app->channelModel());
  // Both switches are global and would carry over into the next test.
  app::ModalRoute::animate = true;
  app::Router::animate = true;
}

// --- pictures ---

class FileListShots : public FileListViewTest, public ::testing::WithParamInterface<bool> {
 protected:
  // Runs once by day and once by night. The mode is set after the base's set-up and before the
  // colours are taken, because setColors() was already called there for the mode of that moment.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(FileListViewTest::SetUp());
    app::FColors::nightMode = GetParam();
    app::FColors::setColors();
    // The root is global; the old one is kept for TearDown.
    assets = app::UtilityLookups::assetsRoot();
    app::UtilityLookups::setAssetsRoot(QDir::cleanPath(QString::fromStdString(testsupport::standInAssetsDir())));
    ASSERT_TRUE(QDir().mkpath(dir()));
    resize(1500, 900);
    // A picture is to show the list at rest, not halfway through the switch from one list to the
    // next.
    FileListBody::animate = false;
  }
  // Puts the globals back to animation on and day colours, whichever mode ran, and leaves the
  // pages and the world to the base.
  void TearDown() override {
    FileListBody::animate = true;
    app::UtilityLookups::setAssetsRoot(assets);
    app::FColors::nightMode = false;
    app::FColors::setColors();
    FileListViewTest::TearDown();
  }
  static QString dir() { return QCoreApplication::applicationDirPath() + QStringLiteral("/widget-shots"); }
  // Takes the whole window, so that layers over the page are in the picture as well. The checks
  // are not fatal: when one picture fails, the others of the test are still made.
  void save(const QString& name) {
    QCoreApplication::processEvents();
    // By night, for example, "binder_cards" becomes file_list_binder_cards_night.png, so the two
    // runs do not overwrite each other.
    const QString path = dir() + QStringLiteral("/file_list_%1_%2.png").arg(name, GetParam() ? "night" : "day");
    EXPECT_TRUE(window->grab().save(path)) << path.toStdString();
    // Every text of the picture stands out from its ground, by night as by day.
    const auto illegible = contrastcheck::illegibleTexts(window.get());
    EXPECT_TRUE(illegible.empty()) << path.toStdString() << contrastcheck::describe(illegible);
  }
  // The label runs from 1 to 6 and starts over with the seventh file, so that the cards in a
  // picture show different colours.
  void variety(const std::string& prefix, int n, std::int64_t trade = 1, std::int64_t property = 50) {
    for (int i = 0; i < n; ++i) storeFile(prefix + std::to_string(10000 + i), {trade, property, 1 + i % 6});
  }
  QString assets;
};

TEST_P(FileListShots, BinderAsCardsAndAsTable) {
  app::Router::animate = false;
  variety("f", 30);
  FileListView* view = open(binderModel());
  ASSERT_TRUE(view);
  save(QStringLiteral("binder_cards"));
  scrollTo(view, 500);
  save(QStringLiteral("binder_cards_scrolled"));
  pages->pop();
  useRows(true);
  // Another prefix than the 30 cards above, which stay in the store; the rent binder opened next
  // lists by trade and leaves those out.
  variety("r", 10, 2, 50);
  view = open(binderModel(2, 50));
  ASSERT_TRUE(view);
  save(QStringLiteral("binder_table"));
  pages->pop();

  // Every trade side by side: each row names its amounts under the header's one price title.
  for (const std::int64_t trade : {1, 5, 7, 10}) variety("m" + std::to_string(trade), 2, trade, 50);
  // The rent files stored earlier are still there, so trade 2 is in this table beside the four
  // just added.
  view = open(everyTrade());
  ASSERT_TRUE(view);
  save(QStringLiteral("mixed_table"));
  pages->pop();
  view = open(binderModel(2, 50));
  ASSERT_TRUE(view);

  // The binder's recycle bin, with nothing in it.
  view->bloc().add(app::FileListBinChangedEvent{true});
  // Waited for by its status, since run() would not show that the page really went into the bin.
  // Nothing was deleted, so the picture has to follow.
  ASSERT_TRUE(repotest::waitFor([&] { return view->bloc().state().status == app::FileListStatus::binMode; }));
  ASSERT_TRUE(repotest::waitFor([&] { return view->emptyPicture()->isVisible(); }));
  EXPECT_TRUE(view->emptyPicture()->accessibleName().endsWith(QStringLiteral("/bin_empty.webp")));
  save(QStringLiteral("empty_bin"));
}

TEST_P(FileListShots, FilteredSearchMatchAndEmpty) {
  // Two kinds, 50 and 53, so that the filtered page has files for more than one tab.
  variety("a", 12);
  variety("l", 4, 1, 53);
  FileListView* view = open(filteredModel());
  ASSERT_TRUE(view);
  save(QStringLiteral("filtered"));
  pages->pop();

  view = open(searchModel({FilterModel("meter.area", FilterValueModel("10", "900"), "متراژ ۱۰ تا ۹۰۰"),
                           FilterModel("label", FilterValueModel("4"), "برچسب"),
                           FilterModel("info.room", FilterValueModel("1", "5"), "اتاق ۱ تا ۵", false)}));
  ASSERT_TRUE(view);
  save(QStringLiteral("search"));
  pages->pop();

  // The channel's bar names the channel.
  ASSERT_TRUE(repotest::await(app->channelRepository().saveChannel("", std::nullopt, "", "my_estate", "املاک نمونه")));
  FileListOpenModel channel;
  channel.channelPage = true;
  channel.pageTitle = "آگهی های کانال";
  view = open(channel);
  EXPECT_EQ(view->channelBar()->findChild<QLabel*>(QStringLiteral("fileListChannelTitle"))->text(), QStringLiteral("املاک نمونه"));
  ASSERT_TRUE(view);
  save(QStringLiteral("channel"));
  pages->pop();

  storeFile(kMatch, {.trade = 1});
  storeFile(kRequest, {.trade = 5});
  variety("q", 6, 5, 50);
  FileListOpenModel match;
  match.matchFileId = localId(kMatch);
  match.pageTitle = "فایل های مرتبط";
  view = open(match);
  ASSERT_TRUE(view);
  save(QStringLiteral("match"));
  pages->pop();

  FileListOpenModel none;
  none.matchFileId = 999999;
  none.pageTitle = "فایل های مرتبط";
  view = open(none);
  ASSERT_TRUE(view);
  save(QStringLiteral("empty"));
  // The check below applies to the night run alone; by day the picture keeps its own brightness.
  if (GetParam()) {
    // By night the picture, drawn for a light page, is laid under the page's colour: it does not
    // glare (its lit pixels at most half as bright as the picture's own).
    auto* picture = view->findChild<QLabel*>(QStringLiteral("fileListEmpty"));
    ASSERT_TRUE(picture && !picture->pixmap().isNull());
    // The mean over every second pixel in both directions, which is enough for a comparison.
    // Pixels with an alpha of 200 or less are left out, so that the clear ground around the
    // drawing does not darken the mean; with no pixel counted it is 0.
    const auto meanLuminance = [](const QImage& image) {
      double sum = 0;
      int count = 0;
      for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
          if (const QColor c = image.pixelColor(x, y); c.alpha() > 200) {
            sum += contrastcheck::relativeLuminance(c);
            ++count;
          }
      return count ? sum / count : 0.0;
    };
    const QImage shown = picture->pixmap().toImage();
    // The label's accessible name is the path of its picture, so the original can be loaded from
    // it. It is scaled to the size shown, so that both means are taken over like images.
    const QImage own = QImage(picture->accessibleName()).scaled(shown.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    ASSERT_FALSE(own.isNull());
    // The 0.02 is a small allowance for drawings that are dark to begin with: an original with a
    // mean of 0.6 may come out at 0.32 at most.
    EXPECT_LE(meanLuminance(shown), 0.5 * meanLuminance(own) + 0.02);
  }
  pages->pop();

  view = open(FileListOpenModel::forRentDue());
  ASSERT_TRUE(view);
  ASSERT_TRUE(repotest::waitFor([&] { return view->emptyWords()->isVisible(); }));
  save(QStringLiteral("empty_rent_due"));
  pages->pop();

  // The same kind of page as "channel" above but with the channel filter on it. No file was
  // published, so it stays empty and shows its own words.
  FileListOpenModel published;
  published.filters = {FilterModel("channel", localdb::FilterValueModel("true"))};
  published.channelPage = true;
  published.pageTitle = "آگهی های کانال";
  view = open(published);
  ASSERT_TRUE(view);
  ASSERT_TRUE(repotest::waitFor([&] { return view->emptyWords()->isVisible(); }));
  save(QStringLiteral("empty_channel"));
}

// A search page that found one file, archived from the page: the title's count leaves with it.
TEST_P(FileListShots, ASearchPageAfterItsOneFileWasArchived) {
  app::Router::animate = false;
  // Stored with the default label 3, the one that the search asks for.
  storeFile(kMatch, {.trade = 1});
  FileListView* view = open(searchModel({FilterModel("label", FilterValueModel("3"), "برچسب")}));
  ASSERT_TRUE(view);
  ASSERT_EQ(view->bloc().state().files.size(), 1u);
  // Archiving turns the sale, 1, into an archived sale, 9. The page searches trade 1, so the file
  // no longer belongs there and must leave the list and the count.
  run(view, app::FileListActionEvent{app::FileActionModel{"archive", kMatch, std::int64_t(9), kViewDate}});
  ASSERT_TRUE(view->bloc().state().files.empty());
  EXPECT_EQ(view->bloc().state().pageTitle, "تعداد 0 فایل پیدا شد");
  // The page as it stays once the notice has gone.
  for (QWidget* toast : window->findChildren<QWidget*>(QStringLiteral("toast"))) toast->deleteLater();
  // deleteLater() just posts the deletion. It is carried out here, so that the notice is gone
  // before the picture is taken.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  save(QStringLiteral("search_archived"));
}

// Bool() gives false and true, so each picture test runs twice, and the name of the run ends in
// "day" or "night".
INSTANTIATE_TEST_SUITE_P(DayNight, FileListShots, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "night" : "day"; });

}  // namespace
