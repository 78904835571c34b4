// The activity report over a signed-in world of the server double and a real store: the quick
// periods' date arithmetic, what each user's counts cover, the switch between active and
// archived rows, and the screen: its labels, the files behind a total, the pickers' instants and
// its pictures in day and night mode (<build>/application/widget-shots/report_*.png).

#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

#include "app/common/dialog/f_date_picker.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/util/utility_lookups.h"
#include "app/common/values/f_colors.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_scaffold.h"
#include "app/common/widget/simple_menu_widget.h"
#include "app/file/list/model/file_list_open_model.h"
#include "app/report/report_view.h"
#include "local_database/api/file_db_api.h"
#include "local_database/api/form_db_api.h"
#include "local_database/folvan_database.h"
#include "main_shelves_test_bed.h"
#include "repository/account_repository.h"
#include "testsupport/paths.h"

#include <gtest/gtest.h>
#include "widget_shots.h"

using app::ReportBloc;
using app::ReportPage;
using app::ReportStatus;
using app::ReportView;
using repotest::Json;

namespace {

// Wednesday 31 May 2023, 15:30 local time.
std::int64_t pinnedNow() { return QDateTime(QDate(2023, 5, 31), QTime(15, 30)).toMSecsSinceEpoch(); }
// Milliseconds of a local date and time. pinnedNow() is local as well, so the expected values hold
// in whatever time zone the tests run.
std::int64_t at(int y, int m, int d, int h = 0, int min = 0, int s = 0) {
  return QDateTime(QDate(y, m, d), QTime(h, min, s)).toMSecsSinceEpoch();
}

// Options 0 to 4 go back 7 days, 30 days, 3 months, 6 months and a year. Where the target month
// lacks the day, the surplus runs into the next month: 31 May less 3 months is 31 February, three
// days past the 28th, so 3 March. An option outside the range returns the given moment unchanged,
// its time of day included.
TEST(ReportQuickPeriod, StartsAtMidnightAndCarriesADayPastItsMonthsEnd) {
  struct Case {
    int option;
    QDateTime now;
    QDateTime start;
  };
  const QDateTime may31(QDate(2023, 5, 31), QTime(15, 30));
  const QDateTime leapDay(QDate(2024, 2, 29), QTime(9, 0));
  const std::vector<Case> cases = {
      {0, may31, QDateTime(QDate(2023, 5, 24), QTime(0, 0))},
      {1, may31, QDateTime(QDate(2023, 5, 1), QTime(0, 0))},
      {2, may31, QDateTime(QDate(2023, 3, 3), QTime(0, 0))},   // 31 February carries over
      {3, QDateTime(QDate(2023, 8, 31), QTime(8, 0)), QDateTime(QDate(2023, 3, 3), QTime(0, 0))},
      {4, leapDay, QDateTime(QDate(2023, 3, 1), QTime(0, 0))},  // 29 February of a common year
      {2, QDateTime(QDate(2023, 1, 15), QTime(8, 0)), QDateTime(QDate(2022, 10, 15), QTime(0, 0))},
      {7, may31, may31},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ReportBloc::quickStart(c.option, c.now), c.start) << c.option << " " << c.now.toString().toStdString();
}

TEST(ReportLabels, QuickChoicesTablesAndPickedInstants) {
  EXPECT_EQ(ReportBloc::quickLabel(2), QStringLiteral("3 ماه گذشته"));
  // No choice (-1) and an index past the last choice both fall back to the prompt text.
  EXPECT_EQ(ReportBloc::quickLabel(-1), QStringLiteral("انتخاب سریع"));
  EXPECT_EQ(ReportBloc::quickLabel(5), QStringLiteral("انتخاب سریع"));
  EXPECT_EQ(ReportView::tableTitle(1), QStringLiteral("گزارش فایل های بایگانی به تفکیک نوع ملک"));
  // A picked end day is stretched to its last second so that files of that day count; a picked
  // start is kept as it is.
  EXPECT_EQ(ReportView::pickedInstant(at(2023, 5, 31, 15, 30), true), at(2023, 5, 31, 23, 59, 59));
  EXPECT_EQ(ReportView::pickedInstant(at(2023, 5, 20), false), at(2023, 5, 20));
  // A column of 700 in a width of 1000 leaves (1000 - 700) / 2 = 150 on either side.
  EXPECT_EQ(ReportView::sideMargin(1000), 150);
  EXPECT_EQ(app::ReportOpenModel{}.toJsonText(), QStringLiteral("{}"));
  EXPECT_EQ(app::ReportOpenModel::fromJsonText(QStringLiteral("{\"user_id\":7}"))->userId, 7);
  // Valid JSON that is not an object gives no model, just as the bloc test below expects no user
  // from text that is not JSON.
  EXPECT_FALSE(app::ReportOpenModel::fromJsonText(QStringLiteral("[1]")));
}

class ReportTest : public mainshelves::SignedInScreen {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SignedInScreen::SetUp());
    // Pins the present to 31 May 2023, 15:30, so the default period and the stored files' dates
    // always fit together.
    ReportBloc::setClock(pinnedNow);
    app::ModalRoute::animate = false;
    app::FScaffold::animate = false;
    // Looks up the agent's local record: the query of an agent's report carries this record's
    // local id, not the server id.
    agent = app->accountRepository().findByServerId(repotest::kAgentAll);
    ASSERT_TRUE(agent);
    // Drops the requests made by signing in, so that requests() holds just what a test causes.
    clearRequests();
  }
  void TearDown() override {
    for (app::ModalRoute* route : app::ModalRoute::stack()) route->pop();
    // These weak pointers outlive blocs.clear() and tell when the blocs are really destroyed. That
    // may happen later than the release, and the base fixture must not take the app away before
    // it.
    std::vector<QPointer<ReportBloc>> gone;
    for (auto& bloc : blocs) gone.emplace_back(bloc.get());
    blocs.clear();
    for (auto& g : gone) EXPECT_TRUE(repotest::waitFor([&] { return g.isNull(); }));
    ReportBloc::setClock(nullptr);
    SignedInScreen::TearDown();
  }

  localdb::FolvanDatabase& db() const { return app->folvanDatabase(); }
  // Writes a form with two property types, 50 and 51, into the local store. The report builds one
  // table row for each, so without this call the table has no rows.
  void storeForm() const {
    Json toggles = Json::array();
    for (const auto& [key, title] : std::vector<std::pair<int, const char*>>{{50, "آپارتمان"}, {51, "ویلا"}})
      toggles.push_back({{"key", key}, {"parent_key", "property"}, {"title", title}, {"request_title", title}});
    localdb::FormDbApi(db()).initDb(Json::array({Json{{"trade_type", 1},
                                                       {"property_type", -1},
                                                       {"title", "نوع ملک"},
                                                       {"single_select", 0},
                                                       {"inputs", Json::array()},
                                                       {"toggles", toggles}}})
                                        .dump());
  }
  // The user is always the manager; agents decides whether the file also belongs to the agent. One
  // date fills the register, create and created_at fields, so the file falls in or out of a period
  // as a whole.
  void storeFile(int trade, int property, std::int64_t date, bool agents = false) {
    // n advances here, so ids are unique within a test and the code below uses the new value: the
    // first file has an id ending in 1010 and the automatic code 1.
    const std::string id = "5e00000000000000000010" + std::to_string(10 + n++);
    localdb::FileDbApi(db()).saveFile(Json{{"_id", id},
                                           {"type", property},
                                           {"trade_ref", trade},
                                           {"user_ref", repotest::kManager},
                                           {"agent_ref", agents ? Json(repotest::kAgentAll) : Json(nullptr)},
                                           {"code", {{"auto", n}, {"manual", nullptr}}},
                                           {"dates", {{"register", date}, {"create", date}}},
                                           {"status", {{"pin", false}, {"delete", false}, {"is_private", false}}},
                                           {"district", Json::array()},
                                           {"hashtag", Json::array()},
                                           {"media_links", Json::array()},
                                           {"created_at", date}});
  }
  // In the last seven days: apartments sold 2 (one the agent's), one villa asked for, one
  // archived apartment; before them one more sale.
  void storeFiles() {
    // The trade number decides where a file is counted: 1 and 2 are active offers, 5 is an active
    // request, 9 is an archived offer and 13 an archived request. Changing one shifts the totals
    // expected in the tests below.
    storeFile(1, 50, at(2023, 5, 30, 10), true);
    storeFile(2, 50, at(2023, 5, 24));  // the first instant of the period
    storeFile(5, 51, at(2023, 5, 28));
    storeFile(9, 50, at(2023, 5, 29), true);
    storeFile(13, 51, at(2023, 5, 29));
    // Outside the seven days that start on 24 May, but inside the 30 days that start on 1 May.
    storeFile(1, 51, at(2023, 5, 10));
  }
  // The vector holds owning pointers, so the returned reference stays valid when a second bloc is
  // opened. Tests read the state straight after add(), so the events have to be handled
  // synchronously.
  ReportBloc& open(const QString& query) {
    blocs.push_back(app::makeBloc<ReportBloc>(*app));
    blocs.back()->add(app::ReportInitialEvent{query});
    return *blocs.back();
  }
  // Reduces the rows to plain tuples of title, offers and requests, which can be compared in one
  // step, order included.
  static std::vector<std::tuple<std::string, std::int64_t, std::int64_t>> rows(const app::ReportState& state) {
    std::vector<std::tuple<std::string, std::int64_t, std::int64_t>> out;
    for (const auto& r : state.reports) out.emplace_back(r.title.toStdString(), r.offerCount, r.requestCount);
    return out;
  }
  using Rows = std::vector<std::tuple<std::string, std::int64_t, std::int64_t>>;

  std::optional<localdb::User> agent;
  // Owns the blocs until TearDown() releases them and waits for their end.
  std::vector<app::BlocPtr<ReportBloc>> blocs;
  int n = 0;
};

TEST_F(ReportTest, TheSignedInManagerCountsEveryFileOfTheLastSevenDays) {
  storeForm();
  storeFiles();
  ReportBloc& bloc = open(QStringLiteral("{}"));
  const app::ReportState& s = bloc.state();
  EXPECT_EQ(s.status, ReportStatus::normal);
  ASSERT_TRUE(s.user);
  EXPECT_EQ(s.user->serverId, repotest::kManager);
  EXPECT_EQ(s.startDate, at(2023, 5, 24));
  EXPECT_EQ(s.endDate, pinnedNow());
  // The default period is the same seven days as option 0, yet it does not count as a quick
  // choice.
  EXPECT_EQ(s.quickFilterOption, -1);
  // The active files of 24, 28 and 30 May. The one of 24 May lies exactly on the start, so the
  // start is inclusive.
  EXPECT_EQ(s.registerCount, 3);
  EXPECT_EQ(s.archiveCount, 2);
  EXPECT_EQ(rows(s), (Rows{{"آپارتمان", 2, 0}, {"ویلا", 0, 1}}));

  // The archived rows, then the active ones again; the totals stay.
  bloc.add(app::ReportTypeChangeEvent{1});
  EXPECT_EQ(bloc.state().reportType, 1);
  EXPECT_EQ(rows(bloc.state()), (Rows{{"آپارتمان", 1, 0}, {"ویلا", 0, 1}}));
  EXPECT_EQ(bloc.state().registerCount, 3);
  bloc.add(app::ReportTypeChangeEvent{0});
  EXPECT_EQ(rows(bloc.state()), (Rows{{"آپارتمان", 2, 0}, {"ویلا", 0, 1}}));

  // "30 روز گذشته" takes in the older sale; a date picked afterwards ends the quick choice.
  bloc.add(app::ReportQuickFilterSelectedEvent{1});
  EXPECT_EQ(bloc.state().quickFilterOption, 1);
  EXPECT_EQ(bloc.state().startDate, at(2023, 5, 1));
  EXPECT_EQ(bloc.state().registerCount, 4);
  // From 29 May on, the sale of 30 May is the one active file left. The end of the period is not
  // moved.
  bloc.add(app::ReportStartDateSelectedEvent{at(2023, 5, 29)});
  EXPECT_EQ(bloc.state().quickFilterOption, -1);
  EXPECT_EQ(bloc.state().registerCount, 1);
  EXPECT_EQ(bloc.state().endDate, pinnedNow());
  bloc.add(app::ReportEndDateSelectedEvent{at(2023, 5, 28, 23, 59, 59)});
  EXPECT_EQ(bloc.state().registerCount, 0) << "a start after the end counts nothing";
  for (const Json& entry : requests())  // counts come from the store
    EXPECT_EQ(entry.at("path").get<std::string>().find("property"), std::string::npos) << entry.dump();
}

// Of the files with the agent's reference, one is active and one archived in the period. A
// property type without files keeps its row, with zeros.
TEST_F(ReportTest, AnAgentsCountsCarryTheAgent) {
  storeForm();
  storeFiles();
  ReportBloc& bloc = open(QStringLiteral("{\"user_id\":%1}").arg(agent->id));
  ASSERT_TRUE(bloc.state().user);
  EXPECT_EQ(bloc.state().user->id, agent->id);
  EXPECT_EQ(bloc.state().registerCount, 1);
  EXPECT_EQ(bloc.state().archiveCount, 1);
  EXPECT_EQ(rows(bloc.state()), (Rows{{"آپارتمان", 1, 0}, {"ویلا", 0, 0}}));
}

TEST_F(ReportTest, RequestsOnlyMoveTheStatusAndAQueryThatIsNoObjectCountsNothing) {
  ReportBloc& bad = open(QStringLiteral("not json"));
  // The query cannot be read, so the bloc stays in its first status and loads no user.
  EXPECT_EQ(bad.state().status, ReportStatus::open);
  EXPECT_FALSE(bad.state().user);

  ReportBloc& bloc = open(QStringLiteral("{}"));
  EXPECT_TRUE(bloc.state().reports.empty()) << "no property types: no rows";
  // Counts emissions: the same request twice must give two signals although the status does not
  // change, or a picker closed once could not be opened again.
  QSignalSpy spy(&bloc, &app::BlocBase::stateChanged);
  for (int i = 0; i < 2; ++i) bloc.add(app::ReportStartDateEvent{});  // asked again: emitted again
  EXPECT_EQ(spy.count(), 2);
  EXPECT_EQ(bloc.state().status, ReportStatus::start);
  bloc.add(app::ReportQuickFilterEvent{});
  EXPECT_EQ(bloc.state().status, ReportStatus::quick);
  bloc.add(app::ReportEndDateEvent{});
  EXPECT_EQ(bloc.state().status, ReportStatus::end);
  EXPECT_EQ(bloc.state().startDate, at(2023, 5, 24));
}

class ReportViewTest : public ReportTest {
 protected:
  // Replaces the base fixture's router by one with the app's own route table, in which the report
  // alone builds its real page. Paths and arguments therefore stay real, while other pages are
  // empty widgets.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ReportTest::SetUp());
    std::vector<app::Route> routes = app::routeTable(false);
    for (app::Route& route : routes) {
      // The name is captured by value, since the routes are moved into the router further down.
      route.build = [this, name = route.name](const app::RouteMatch& match) -> QWidget* {
        if (name != QLatin1String("report")) return new QWidget;
        // The argument is a variant; if it holds something other than text, the page gets an empty
        // query.
        const QString* query = std::get_if<QString>(&match.argument);
        return new ReportPage(*app, query ? *query : QString());
      };
    }
    routes.push_back(app::Route{QStringLiteral("home"), QStringLiteral("/home"), {}, app::RouteArg::none,
                                [](const app::RouteMatch&) { return new QWidget; }});
    // The old router goes before the new one takes its place in the same window, and routerKey is
    // pointed at the new one so that it does not keep the deleted router.
    delete router;
    router = new app::Router(std::move(routes), QStringLiteral("/home"), QStringLiteral("test"), window.get());
    router->resize(window->size());
    router->show();
    app::Statics::routerKey = router;
  }
  void TearDown() override {
    for (app::ModalRoute* route : app::ModalRoute::stack()) route->pop();
    // The router is a child of the window, so the pages go with it. The short wait lets deferred
    // deletions run while the app still exists.
    window.reset();
    QTest::qWait(50);
    ReportTest::TearDown();
  }

  // Returns null when the current page is not a report, so callers check it before use.
  ReportPage* page(const QString& query = QStringLiteral("{}")) {
    router->pushNamed(QStringLiteral("report"), {{QStringLiteral("query"), query}});
    return qobject_cast<ReportPage*>(router->currentPage());
  }
  // Finds a child by its object name, or null when there is none; press() dereferences its
  // argument, so the part must exist.
  template <class T = QWidget>
  static T* part(QWidget* w, const char* name) {
    return w->findChild<T*>(QString::fromLatin1(name));
  }
  static void press(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
  // A route that is already closing counts as none, so a menu just dismissed is not taken for an
  // open one.
  app::ModalRoute* topRoute() const {
    app::ModalRoute* route = app::ModalRoute::top();
    return route && !route->isClosing() ? route : nullptr;
  }
  static QStringList texts(QWidget* w) {
    QStringList out;
    for (QLabel* label : w->findChildren<QLabel*>()) out << label->text();
    return out;
  }
};

TEST_F(ReportViewTest, ShowsThePeriodTheTotalsAndTheTable) {
  storeForm();
  // Type 52 is not in the stored form, so these files raise the total to 1,234 but add no row: the
  // table keeps its two.
  for (int i = 0; i < 1234; ++i) storeFile(1, 52, at(2023, 5, 30));
  ReportPage* p = page();
  ASSERT_TRUE(p);
  const QStringList shown = texts(p);
  EXPECT_TRUE(shown.contains(QStringLiteral("انتخاب سریع")));
  // Dates are shown in the Solar Hijri calendar: 24 May 2023 is 1402/03/03 and 31 May is
  // 1402/03/10.
  EXPECT_EQ(part<app::FButton>(p, ReportView::kStartName)->text(), QStringLiteral("1402/03/03"));
  EXPECT_EQ(part<app::FButton>(p, ReportView::kEndName)->text(), QStringLiteral("1402/03/10"));
  EXPECT_TRUE(shown.contains(QStringLiteral("1,234")));
  EXPECT_EQ(part<QLabel>(p, ReportView::kTableTitleName)->text(),
            QStringLiteral("گزارش فایل های ثبت شده به تفکیک نوع ملک"));
  EXPECT_EQ(p->findChildren<QWidget*>(QString::fromLatin1(ReportView::kRowName)).size(), 2);
  EXPECT_EQ(ReportPage::title(p->bloc().state().user), QStringLiteral("گزارش فعالیت ") +
                                                            QString::fromStdString(
                                                                p->bloc().state().user->businessName.value_or("")));
}

TEST_F(ReportViewTest, WithoutPropertyTypesTheTableHasItsTitleAndHeaderOnly) {
  ReportPage* p = page();
  ASSERT_TRUE(p);
  // In a page 1000 wide the column is 700 wide, centred.
  p->view()->resize(1000, 600);
  // The new width reaches the column through a layout pass, which may come later than resize().
  EXPECT_TRUE(repotest::waitFor([&] { return p->view()->column()->width() == 700; }))
      << p->view()->column()->width();
  EXPECT_EQ(p->view()->column()->x(), 150);
  EXPECT_TRUE(p->findChildren<QWidget*>(QString::fromLatin1(ReportView::kRowName)).isEmpty());
  EXPECT_TRUE(texts(p).contains(QStringLiteral("فایل های متقاضی")));
}

// One press does two things: it switches the table to the archived rows and pushes the file list
// on top. The report page stays alive below, so its bloc can still be read.
TEST_F(ReportViewTest, TheArchivedTotalSwitchesTheTableAndOpensItsFiles) {
  storeForm();
  storeFiles();
  ReportPage* hostPage = page();
  ASSERT_TRUE(hostPage);
  press(part(hostPage, ReportView::kArchivedName));
  EXPECT_EQ(hostPage->bloc().state().reportType, 1);
  EXPECT_EQ(part<QLabel>(hostPage, ReportView::kTableTitleName)->text(),
            QStringLiteral("گزارش فایل های بایگانی به تفکیک نوع ملک"));
  const QStringList locations = router->locations();
  ASSERT_FALSE(locations.isEmpty());
  EXPECT_TRUE(locations.last().startsWith(QStringLiteral("/main/file_list?"))) << locations.last().toStdString();
  // The filter travels as JSON inside the location's own query string, so it is taken out as a URL
  // item and fully decoded before parsing.
  const QString query =
      QUrlQuery(QUrl(locations.last()).query()).queryItemValue(QStringLiteral("query"), QUrl::FullyDecoded);
  const Json json = Json::parse(query.toStdString());
  const auto& state = hostPage->bloc().state();
  EXPECT_EQ(json, app::FileListOpenModel::forReport(state.user, state.startDate, state.endDate, true).toJson());
  // The archived files are asked for as a range of trade numbers, 9 to 16, written as strings;
  // trades 9 and 13 of storeFiles() lie within it.
  EXPECT_EQ(json.at("filters").at(0).at("value"), Json({{"value_1", "9"}, {"value_2", "16"}}));
}

TEST_F(ReportViewTest, TheEndPickerConfirmedAtOnceEndsTheDayAndTheQuickMenuSetsItsLabel) {
  ReportPage* p = page();
  ASSERT_TRUE(p);
  press(part(p, ReportView::kEndName));
  ASSERT_TRUE(topRoute());
  // Confirmed without choosing a day, the picker returns the present end, 31 May, and
  // pickedInstant() moves it from 15:30 to 23:59:59.
  press(topRoute()->findChild<QWidget*>(QString::fromLatin1(app::FDatePicker::submitName)));
  ASSERT_TRUE(repotest::waitFor([&] { return p->bloc().state().endDate == at(2023, 5, 31, 23, 59, 59); }));
  EXPECT_EQ(p->bloc().state().quickFilterOption, -1);

  press(part(p, ReportView::kQuickName));
  ASSERT_TRUE(topRoute());
  app::SimpleMenuWidget* row = nullptr;
  // Entries are found by their title, so the test does not depend on their order in the menu.
  for (app::SimpleMenuWidget* entry : topRoute()->findChildren<app::SimpleMenuWidget*>())
    if (entry->model().title == QStringLiteral("30 روز گذشته")) row = entry;
  ASSERT_TRUE(row);
  QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
  ASSERT_TRUE(repotest::waitFor([&] { return p->bloc().state().quickFilterOption == 1; }));
  EXPECT_TRUE(texts(p).contains(QStringLiteral("30 روز گذشته")));
}

TEST_F(ReportViewTest, Shots) {
  using testshots::shotsDir;
  QDir().mkpath(shotsDir());
  storeForm();
  storeFiles();
  // Kept so that the mode found at the start is put back after both rounds.
  const bool night = app::FColors::nightMode;
  for (const bool mode : {false, true}) {
    app::FColors::nightMode = mode;
    app::FColors::setColors();
    const QString suffix = mode ? QStringLiteral("_night") : QStringLiteral("_day");
    ReportPage* hostPage = page();
    ASSERT_TRUE(hostPage);
    // Laid out: the column centred and the table's rows in place.
    ASSERT_TRUE(repotest::waitFor([&] {
      const auto rows = hostPage->findChildren<QWidget*>(QString::fromLatin1(ReportView::kRowName));
      return hostPage->view()->column()->width() == 700 && rows.size() == 2 && rows[1]->isVisible() &&
             rows[1]->height() == 40;
    }));
    const auto save = [&](const char* name) {
      EXPECT_TRUE(window->grab().toImage().save(shotsDir() + QStringLiteral("/report_") + name + suffix + ".png"));
    };
    save("page");
    press(part(hostPage, ReportView::kQuickName));
    ASSERT_TRUE(topRoute());
    save("quick");
    // Closed before the next picker opens, so each picture shows one overlay.
    topRoute()->pop();
    press(part(hostPage, ReportView::kStartName));
    ASSERT_TRUE(topRoute());
    save("date");
    topRoute()->pop();
    // Takes the page off, so the next round builds a new one under the other mode's colours.
    router->pop();
  }
  app::FColors::nightMode = night;
  app::FColors::setColors();
}

}  // namespace
