// The district page's screen over a signed-in world of the server double: counts and badges, one
// row with its actions open at a time, the merge menu (every other district, whatever the
// search), opening a district's files, and its pictures in day and night mode
// (<build>/application/widget-shots/district_*.png).

#include <QDir>
#include <QLabel>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

#include "app/app/app.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/util/utility_lookups.h"
#include "app/common/values/f_colors.h"
#include "app/common/widget/f_animated_icon.h"
#include "app/common/widget/f_scaffold.h"
#include "app/common/widget/simple_menu_widget.h"
#include "app/district/district_view.h"
#include "app/file/list/model/file_list_open_model.h"
#include "local_database/api/district_db_api.h"
#include "local_database/api/file_db_api.h"
#include "local_database/folvan_database.h"
#include "main_shelves_test_bed.h"
#include "testsupport/paths.h"

#include <gtest/gtest.h>
#include "widget_shots.h"

using app::DistrictItem;
using app::DistrictPage;
using app::DistrictStatus;
using app::DistrictView;
using repotest::Json;

namespace {

// Drives the real district page inside a router whose other pages are blank widgets, so a test
// sees where the page navigates without building the target. SetUp puts districts and files
// straight into the local database and mounts the router; open() then pushes the page and waits
// for its rows and their counts. From there the tests press named parts of the rows and read the
// outcome from the widgets, the bloc's state, the modal route on top and the recorded locations.
const std::string kViewVanak = "5e000000000000000000a401";
const std::string kViewJordan = "5e000000000000000000a402";
const std::string kViewSaadat = "5e000000000000000000a403";

class DistrictViewTest : public mainshelves::SignedInScreen {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SignedInScreen::SetUp());
    assetsRoot = app::UtilityLookups::assetsRoot();
    app::UtilityLookups::setAssetsRoot(QString::fromStdString(testsupport::standInAssetsDir()));
    app::ModalRoute::animate = false;
    app::FScaffold::animate = false;
    for (const auto& [id, title] : std::vector<std::pair<std::string, std::string>>{
             {kViewVanak, "ونک"}, {kViewJordan, "جردن"}, {kViewSaadat, "سعادت آباد"}})
      localdb::DistrictDbApi(db()).saveDistrict(Json{{"_id", id}, {"title", title}});
    // Two files in "ونک", one of them in the recycle bin; none in the others.
    for (int i = 0; i < 2; ++i)
      localdb::FileDbApi(db()).saveFile(Json{{"_id", "5e000000000000000000100" + std::to_string(i)},
                                             {"type", 50},
                                             {"trade_ref", 1},
                                             {"user_ref", repotest::kManager},
                                             {"code", {{"auto", i + 1}, {"manual", nullptr}}},
                                             {"dates", {{"register", 1717000000000}, {"create", 1717000000000}}},
                                             {"status", {{"pin", false}, {"delete", i == 1}, {"is_private", false}}},
                                             {"district", Json::array({Json{{"_id", kViewVanak}, {"title", "ونک"}}})},
                                             {"hashtag", Json::array()},
                                             {"media_links", Json::array()},
                                             {"created_at", 1717000000000}});

    std::vector<app::Route> routes = app::routeTable(false);
    for (app::Route& route : routes) {
      // The body's *app is the fixture's member, while app:: still finds the namespace, because a
      // name before :: is looked up among namespaces and types only.
      route.build = [this, name = route.name](const app::RouteMatch&) -> QWidget* {
        if (name != QLatin1String("district")) return new QWidget;
        return new DistrictPage(*app);
      };
    }
    // The router below starts at /home, so that path needs a page; the district page is pushed on
    // top of it.
    routes.push_back(app::Route{QStringLiteral("home"), QStringLiteral("/home"), {}, app::RouteArg::none,
                                [](const app::RouteMatch&) { return new QWidget; }});
    // The base's router goes before its replacement is made, and Statics::routerKey is pointed at
    // the new one afterwards, so that code navigating through the key does not reach the deleted
    // router.
    delete router;
    router = new app::Router(std::move(routes), QStringLiteral("/home"), QStringLiteral("test"), window.get());
    router->resize(window->size());
    router->show();
    app::Statics::routerKey = router;
    clearRequests();
  }
  void TearDown() override {
    // Modal routes go first, then the window, and the event loop gets a short turn to finish
    // deferred deletions before the base TearDown runs.
    for (app::ModalRoute* route : app::ModalRoute::stack()) route->pop();
    window.reset();
    QTest::qWait(50);
    app::UtilityLookups::setAssetsRoot(assetsRoot);
    SignedInScreen::TearDown();
  }

  localdb::FolvanDatabase& db() const { return app->folvanDatabase(); }

  DistrictPage* open() {
    router->pushNamed(QStringLiteral("district"));
    auto* page = qobject_cast<DistrictPage*>(router->currentPage());
    if (!page) return nullptr;
    // Equal sizes are not enough: 0 rows and 0 districts would match too, so the status must be
    // normal as well.
    repotest::waitFor([&] {
      return page->view()->list()->items().size() == int(page->bloc().state().showDistricts.size()) &&
             page->bloc().state().status == DistrictStatus::normal;
    });
    // Counts arrive per row after the list itself; a badge read earlier could still lack its
    // number.
    repotest::waitFor([&] {
      for (DistrictItem* item : page->view()->list()->items())
        if (item->countNeeded()) return false;
      return true;
    });
    return page;
  }
  // A redraw replaces the row objects, so a pointer from here is good only until the next one;
  // after an event the row is looked up again.
  static DistrictItem* item(DistrictPage* page, int index) { return page->view()->list()->itemAt(index); }
  // findChild searches the whole subtree by object name and gives null when the name or the type
  // does not match.
  template <class T = QWidget>
  static T* part(DistrictItem* item, const char* name) {
    return item->findChild<T*>(QString::fromLatin1(name));
  }
  static void press(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
  // The remove icon's width tells how far the row has moved: kSide when open, 0 when closed. Tests
  // wait for it before pressing an action, since press() aims at the centre of the part's current
  // rect.
  static bool settled(DistrictItem* item) {
    const int want = item->isOpen() ? app::FAnimatedIcon::kSide : 0;
    return repotest::waitFor([&] { return part(item, DistrictItem::kRemoveName)->width() == want; });
  }
  // A route being closed can still be on top of the stack; it counts as none here, so an assert on
  // an open sheet is not met by one on its way out.
  app::ModalRoute* topRoute() const {
    app::ModalRoute* route = app::ModalRoute::top();
    return route && !route->isClosing() ? route : nullptr;
  }
  // The titles of the open menu's rows.
  QStringList menuRows() const {
    QStringList out;
    if (app::ModalRoute* route = topRoute())
      for (app::SimpleMenuWidget* row : route->findChildren<app::SimpleMenuWidget*>()) out << row->model().title;
    return out;
  }

  QString assetsRoot;
};

TEST(DistrictViewLayout, TheContentStandsInACentredColumn700Wide) {
  // (1000 - 700) / 2 = 150 on each side; at 700 or less there is nothing to share out, and the
  // margin stays 0 rather than going negative.
  for (const auto& [width, margin] : std::vector<std::pair<int, int>>{{1000, 150}, {600, 0}, {700, 0}})
    EXPECT_EQ(DistrictView::sideMargin(width), margin) << width;
}

TEST_F(DistrictViewTest, CountsShowAsBadgesFromOneAndSurviveARedraw) {
  DistrictPage* page = open();
  ASSERT_TRUE(page);
  DistrictItem* vanak = item(page, 0);
  DistrictItem* jordan = item(page, 1);
  ASSERT_TRUE(vanak && jordan);
  EXPECT_EQ(vanak->count(), 1) << "the recycled file is not counted";
  EXPECT_TRUE(part(vanak, DistrictItem::kBadgeName)->isVisible());
  EXPECT_EQ(part<QLabel>(vanak, DistrictItem::kBadgeName)->text(), QStringLiteral("1"));
  EXPECT_FALSE(part(jordan, DistrictItem::kBadgeName)->isVisible());
  // The count is in the bloc's state as well as in the row; the redrawn row below has it at once
  // and need not count again.
  EXPECT_EQ(page->bloc().state().districts[0].fileCount, 1);

  page->bloc().add(app::DistrictSearchEvent{QString()});
  DistrictItem* redrawn = item(page, 0);
  ASSERT_NE(redrawn, vanak);
  EXPECT_FALSE(redrawn->countNeeded());
  EXPECT_EQ(redrawn->count(), 1);
}

TEST_F(DistrictViewTest, OneRowIsOpenAtATimeAndTheMergeMenuListsEveryOtherDistrict) {
  DistrictPage* page = open();
  ASSERT_TRUE(page);
  press(part(item(page, 0), DistrictItem::kToggleName));
  EXPECT_TRUE(item(page, 0)->isOpen());
  press(part(item(page, 1), DistrictItem::kToggleName));
  EXPECT_TRUE(item(page, 1)->isOpen());
  EXPECT_FALSE(item(page, 0)->isOpen());
  press(part(item(page, 1), DistrictItem::kToggleName));
  EXPECT_FALSE(item(page, 1)->isOpen());
  EXPECT_EQ(pushed().size(), 1) << "the toggle opens no file list";

  // With a search hiding two, the menu still lists them; the row's own district is left out.
  page->bloc().add(app::DistrictSearchEvent{QStringLiteral("ونک")});
  ASSERT_EQ(page->view()->list()->items().size(), 1);
  press(part(item(page, 0), DistrictItem::kToggleName));
  ASSERT_TRUE(settled(item(page, 0)));
  press(part(item(page, 0), DistrictItem::kMergeName));
  ASSERT_TRUE(topRoute());
  // The merge action asks first; the menu of targets comes only after the sheet's confirm button,
  // hence the wait for its rows.
  press(topRoute()->findChild<QWidget*>(QStringLiteral("confirmSheetConfirm")));
  ASSERT_TRUE(repotest::waitFor([&] { return menuRows().contains(QStringLiteral("سعادت آباد")); }));
  EXPECT_TRUE(menuRows().contains(QStringLiteral("جردن")));
  EXPECT_FALSE(menuRows().contains(QStringLiteral("ونک")));
  // Taken from all districts in the state, not from the shown ones: 3 less the row's own leaves 2,
  // with "جردن" first.
  const auto targets = app::DistrictList::mergeTargets(page->bloc().state(), page->bloc().state().districts[0]);
  ASSERT_EQ(targets.size(), 2);
  EXPECT_EQ(targets[0].serverId, kViewJordan);
  topRoute()->pop();
}

TEST_F(DistrictViewTest, TappingADistrictOpensItsFiles) {
  DistrictPage* page = open();
  ASSERT_TRUE(page);
  DistrictItem* first = item(page, 0);
  QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(first->width() / 2, first->height() / 2));
  const QStringList locations = pushed();
  ASSERT_EQ(locations.size(), 2);
  EXPECT_TRUE(locations[1].startsWith(QStringLiteral("/main/file_list?"))) << locations[1].toStdString();
  // The list's title and filters travel as JSON in one URL parameter, so it is percent-decoded
  // before parsing.
  const QString query = QUrlQuery(QUrl(locations[1]).query()).queryItemValue(QStringLiteral("query"), QUrl::FullyDecoded);
  const Json json = Json::parse(query.toStdString());
  EXPECT_EQ(json.at("page_title"), "فایل های محله ونک");
  EXPECT_EQ(json.at("filters"),
            app::FileListOpenModel::fromDistrict(page->bloc().state().showDistricts[0]).toJson().at("filters"));
}

TEST_F(DistrictViewTest, Shots) {
  using testshots::shotsDir;
  QDir().mkpath(shotsDir());
  const bool night = app::FColors::nightMode;
  for (const bool mode : {false, true}) {
    app::FColors::nightMode = mode;
    app::FColors::setColors();
    const QString suffix = mode ? QStringLiteral("_night") : QStringLiteral("_day");
    const auto save = [&](const char* name) {
      EXPECT_TRUE(window->grab().toImage().save(shotsDir() + QStringLiteral("/district_") + name + suffix + ".png"));
    };

    DistrictPage* page = open();
    ASSERT_TRUE(page);
    press(part(item(page, 0), DistrictItem::kToggleName));
    ASSERT_TRUE(settled(item(page, 0)));
    save("list");

    press(page->view()->findChild<QWidget*>(QString::fromLatin1(DistrictView::kAddName)));
    ASSERT_TRUE(topRoute());
    save("add");
    topRoute()->pop();

    press(part(item(page, 0), DistrictItem::kRemoveName));
    ASSERT_TRUE(topRoute());
    QTest::qWait(100);
    save("delete");
    topRoute()->pop();

    // Opening row 1 closes row 0, so the merge is started from "جردن" and "ونک" is among its
    // targets.
    press(part(item(page, 1), DistrictItem::kToggleName));
    ASSERT_TRUE(settled(item(page, 1)));
    press(part(item(page, 1), DistrictItem::kMergeName));
    ASSERT_TRUE(topRoute());
    save("merge");
    press(topRoute()->findChild<QWidget*>(QStringLiteral("confirmSheetConfirm")));
    ASSERT_TRUE(repotest::waitFor([&] { return topRoute() != nullptr && menuRows().contains(QStringLiteral("ونک")); }));
    save("merge_menu");
    topRoute()->pop();
    // Takes the page off again so that the night turn pushes and builds a new one.
    router->pop();
  }
  // The flag is static, so later tests in this process would otherwise run in night mode.
  app::FColors::nightMode = night;
  app::FColors::setColors();
}

}  // namespace
