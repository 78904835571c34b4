/*
 * Gives tests of the filter page a signed-in fixture. SetUp stores a first download and the form
 * text below, then shows a router on which the filter route builds the real page. A test opens
 * that page with a query text, sends it choices through its bloc, and reads the outcome from the
 * locations on the router. The animation switches, the colours and the router key are
 * process-wide, so a derived fixture that overrides SetUp or TearDown has to call the ones here.
 */
#pragma once

// The filter editor's screen over a signed-in small world of the server double whose first
// download is stored (its districts and tags), with a small form of our own: the trade and
// property choosers, a flat for sale whose inputs stand on two untitled cards with two option
// groups, one of them with a stepper, and a flat for a tenant. The page
// stands on a router of its own where "filter" builds the real page and every other route a
// blank one.

#include <QCoreApplication>
#include <QUrl>
#include <QUrlQuery>

#include "app/navigation/router.h"
#include "app/app/routes.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/util/statics.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/widget/f_scaffold.h"
#include "app/file/filter/filter_page.h"
#include "app/file/filter/model/filter_open_model.h"
#include "main_shelves_test_bed.h"
#include "local_database/util/util.h"
#include "repository/form_repository.h"

#include <gtest/gtest.h>

namespace filtertest {

// Each section names the trade_type and property_type it belongs to, and the same key may differ
// between them: price_1 has input_type 1 under trade 1 but 2 under trade 6. A filter key joins
// parent_key and key with a dot, as in price.price_1. The address is the one input with filter 0.
// Changing keys here also affects binderQuery.
inline const char* const kForm = R"([
  {"trade_type": -1, "property_type": -1, "title": "نوع معامله", "single_select": 1, "inputs": [],
   "toggles": [{"key": 1, "parent_key": "trade", "title": "فروش", "request_title": "خرید"},
               {"key": 2, "parent_key": "trade", "title": "اجاره", "request_title": "اجاره"},
               {"key": 6, "parent_key": "trade", "title": "متقاضی اجاره", "request_title": "متقاضی اجاره"}]},
  {"trade_type": 1, "property_type": -1, "title": "نوع ملک", "single_select": 1, "inputs": [],
   "toggles": [{"key": 50, "parent_key": "property", "title": "آپارتمان", "request_title": "آپارتمان"},
               {"key": 53, "parent_key": "property", "title": "زمین", "request_title": "زمین"}]},
  {"trade_type": 6, "property_type": -2, "title": "نوع ملک", "single_select": 1, "inputs": [],
   "toggles": [{"key": 50, "parent_key": "property", "title": "آپارتمان", "request_title": "آپارتمان"}]},
  {"trade_type": 1, "property_type": 50, "title": "", "single_select": 0, "toggles": [],
   "inputs": [
     {"id": 1, "key": "room", "parent_key": "info", "title": "تعداد اتاق", "request_title": "تعداد اتاق", "input_type": 1, "max_length": 2, "filter": 1},
     {"id": 2, "key": "floor_one", "parent_key": "info", "title": "طبقه", "request_title": "طبقه", "input_type": 1, "max_length": 2, "filter": 1},
     {"id": 3, "key": "build_year", "parent_key": "info", "title": "سال ساخت", "request_title": "سال ساخت", "input_type": 1, "max_length": 4, "filter": 1},
     {"id": 4, "key": "address", "parent_key": "info", "title": "آدرس", "request_title": "آدرس", "input_type": 1, "max_length": 60, "filter": 0}]},
  {"trade_type": 1, "property_type": 50, "title": "", "single_select": 0, "toggles": [],
   "inputs": [
     {"id": 5, "key": "area", "parent_key": "meter", "title": "متراژ", "request_title": "متراژ", "input_type": 3, "max_length": 8, "filter": 1},
     {"id": 6, "key": "price_1", "parent_key": "price", "title": "قیمت کل", "request_title": "قیمت کل", "input_type": 1, "max_length": 15, "currency": 1, "filter": 1}]},
  {"trade_type": 1, "property_type": 50, "title": "امکانات", "single_select": 0, "inputs": [],
   "stepper": {"id": 7, "key": "num_parking", "parent_key": "info", "title": "پارکینگ", "request_title": "پارکینگ", "input_type": 2, "max_length": 2, "filter": 1},
   "toggles": [{"key": 1, "parent_key": "facilities", "title": "آسانسور", "request_title": "آسانسور"},
               {"key": 2, "parent_key": "facilities", "title": "انباری", "request_title": "انباری"},
               {"key": 3, "parent_key": "facilities", "title": "بالکن", "request_title": "بالکن"},
               {"key": 4, "parent_key": "facilities", "title": "استخر", "request_title": "استخر"}]},
  {"trade_type": 1, "property_type": 50, "title": "وضعیت", "single_select": 0, "inputs": [],
   "toggles": [{"key": 701, "parent_key": "condition", "title": "نوساز", "request_title": "نوساز"},
               {"key": 702, "parent_key": "condition", "title": "بازسازی شده کامل", "request_title": "بازسازی شده کامل"},
               {"key": 703, "parent_key": "condition", "title": "قدیمی", "request_title": "قدیمی"},
               {"key": 704, "parent_key": "condition", "title": "کلنگی", "request_title": "کلنگی"}]},
  {"trade_type": 6, "property_type": 50, "title": "", "single_select": 0, "toggles": [],
   "inputs": [
     {"id": 8, "key": "price_1", "parent_key": "price", "title": "رهن", "request_title": "رهن", "input_type": 2, "max_length": 15, "currency": 1, "filter": 1},
     {"id": 9, "key": "area", "parent_key": "meter", "title": "متراژ", "request_title": "متراژ", "input_type": 3, "max_length": 8, "filter": 1}]},
  {"trade_type": 6, "property_type": 50, "title": "امکانات", "single_select": 0, "inputs": [],
   "toggles": [{"key": 1, "parent_key": "facilities", "title": "آسانسور", "request_title": "آسانسور"},
               {"key": 2, "parent_key": "facilities", "title": "انباری", "request_title": "انباری"}]}
])";

// Written out by hand, not through FilterOpenModel, so it also pins the field names the page has
// to read.
inline QString taskbarQuery() {
  return QStringLiteral(R"({"filters":[],"can_change_trade":true,"return_results":false})");
}

// A binder's list of flats for a tenant opens the page with its conditions, read-only.
inline QString binderQuery() {
  app::FilterOpenModel model;
  model.tradeType = 6;
  model.propertyType = 50;
  model.canChangeTrade = false;
  // Both keys must exist in the form's sections for trade 6 and property 50: the range fits the
  // price_1 input under price, and the value "1" is the key of the first facilities toggle. No
  // titles are given.
  model.filters = {localdb::FilterModel("price.price_1", localdb::FilterValueModel("100000000", "900000000"),
                                        std::nullopt, true),
                   localdb::FilterModel("facilities", localdb::FilterValueModel("1"), std::nullopt, true)};
  return model.toJsonText();
}

class FilterWorld : public mainshelves::SignedInScreen {
 protected:
  void SetUp() override {
    // A fatal assertion leaves just the function it stands in, so without this wrapper SetUp would
    // run on over a half-built world.
    ASSERT_NO_FATAL_FAILURE(SignedInScreen::SetUp());
    app::loadFonts();
    app::FColors::setColors();
    // Both animation switches are statics that outlive the test; TearDown turns them on again.
    app::ModalRoute::animate = false;
    app::FScaffold::animate = false;
    // Awaited before any page exists, so the page finds the downloaded rows in the store from its
    // first read.
    ASSERT_TRUE(repotest::await(app->initialRepository().runFirstDownload()).succeeded());
    ASSERT_TRUE(repository::FormRepository(app->folvanDatabase()).initDb(kForm));
    std::vector<app::Route> routes = app::routeTable(false);
    // Taken by reference, so the builders are replaced in place while names, paths and argument
    // kinds stay those of the application's own table.
    for (app::Route& route : routes) {
      if (route.name == QLatin1String("filter"))
        route.build = [this](const app::RouteMatch& m) {
          // get_if gives null when the argument holds another type. That case and an empty
          // optional both open the page with an empty query.
          const auto* query = std::get_if<std::optional<QString>>(&m.argument);
          return new app::FilterPage(*app, query && *query ? **query : QString());
        };
      else
        route.build = [](const app::RouteMatch&) { return new QWidget; };
    }
    // The router below starts at /home, so a route for that path has to be in the list before the
    // list is moved into it.
    routes.push_back(app::Route{QStringLiteral("home"), QStringLiteral("/home"), {}, app::RouteArg::none,
                                [](const app::RouteMatch&) { return new QWidget; }});
    pages = new app::Router(std::move(routes), QStringLiteral("/home"), QStringLiteral("filter-test"), window.get());
    pages->resize(window->size());
    pages->show();
    // Code that navigates through the process-wide key now reaches this router, which is how a
    // page pushed by the filter page shows up in its locations.
    app::Statics::routerKey = pages;
  }
  // The order matters: modals are popped while their router still exists, then the router goes,
  // and the signed-in world it was built on goes last.
  void TearDown() override {
    while (app::ModalRoute::top()) app::ModalRoute::top()->pop();
    // A callback set by a test may hold references to that test's locals, so it must not survive
    // it.
    app::pageResultCallback() = nullptr;
    // Harmless when SetUp stopped before making the router, since the pointer is then null.
    delete pages.data();
    // Objects released with deleteLater wait for the event loop; this destroys them now, while the
    // world they may refer to is still there.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app::ModalRoute::animate = true;
    app::FScaffold::animate = true;
    // Reset before setColors, which takes no argument, so that a test that switched to night mode
    // does not hand its palette to the next one.
    app::FColors::nightMode = false;
    app::FColors::setColors();
    SignedInScreen::TearDown();
  }

  // Opens the filter page with the given query text and returns it once loaded, or null when
  // another page is on top. The checks are EXPECT because ASSERT cannot be used in a function that
  // returns a value.
  app::FilterPage* open(const QString& query) {
    EXPECT_TRUE(pages->pushNamed(QStringLiteral("filter"), {{QStringLiteral("query"), query}}));
    auto* page = qobject_cast<app::FilterPage*>(pages->currentPage());
    EXPECT_TRUE(page);
    if (!page) return nullptr;
    // The page starts in the open status and leaves it once its bloc has taken in the query;
    // events sent earlier would race with that.
    EXPECT_TRUE(repotest::waitFor([&] { return page->bloc().state().status != app::FilterStatus::open; }));
    QCoreApplication::processEvents();
    return page;
  }
  // Trade 1 and the flat chosen, as the menus would.
  void choose(app::FilterPage* page, std::int64_t trade = 1, std::int64_t property = 50) {
    // Trade goes first, because the form's property choosers are listed per trade. For a tenant's
    // flat call choose(page, 6, 50).
    page->bloc().add(app::FilterTradeTypeChangedEvent{trade, QString::fromStdString(localdb::Util::getTradeName(trade))});
    page->bloc().add(app::FilterPropertyTypeChangedEvent{property, app::FilterBloc::propertyName(property)});
    QCoreApplication::processEvents();
  }
  // The argument of the file list page pushed last, or none.
  std::optional<nlohmann::ordered_json> pushedFileList() const {
    // Searched from the end, so with several file lists open the latest push wins.
    const QStringList locations = pages->locations();
    for (auto it = locations.rbegin(); it != locations.rend(); ++it) {
      const QUrl url(*it);
      if (!url.path().endsWith(QLatin1String("/file_list"))) continue;
      // The argument is JSON carried in a URL, so its percent escapes have to be undone before
      // parsing. Text that is not valid JSON makes parse throw and fails the test.
      const QString query = QUrlQuery(url).queryItemValue(QStringLiteral("query"), QUrl::FullyDecoded);
      return nlohmann::ordered_json::parse(query.toStdString());
    }
    return std::nullopt;
  }

  // Clears itself when the router is destroyed, including through its parent window, so TearDown
  // cannot delete it twice.
  QPointer<app::Router> pages;
};

}  // namespace filtertest
