/*
 * Two nested test fixtures bring up everything a file page needs before a test body runs.
 * FileEditorWorld readies the signed-in app and its stored form, and FilePageWorld puts a router
 * with mostly blank routes on top. A test then calls open or openWith, which returns once the page
 * has loaded and shows cards, and passes that page to choose to pick a trade and a property.
 * Set-up goes base first and teardown in reverse, because the pages use the base's app and because
 * modal routes, colours and the router key are shared through statics.
 */
#pragma once

// The file editor's views over a signed-in small world of the server double whose first download
// is stored, with a small form of our own: the customer's inputs, the trade cards of offers and
// requests, a property card for a sale and for a purchase, and the measures, address and prices of
// a flat for sale. The file editor's tests share it.

#include "app/app/app.h"
#include "app/navigation/router.h"
#include "app/app/routes.h"
#include "app/common/overlay/modal_route.h"
#include "app/file/create/file_page.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "main_shelves_test_bed.h"
#include "repository/form_repository.h"

#include <gtest/gtest.h>

namespace fileeditor {

// Entries are tied together by numbers: a toggle's key turns up as the trade_type or property_type
// of later entries. Trade toggle 1 leads to the property card with trade_type 1, whose toggle 50
// leads to the five inputs under 1/50. Trade 2 has no property card here, and 5/50 has no inputs,
// so a test that needs either must extend the form.
inline const char* const kForm = R"([
  {"trade_type": -1, "property_type": -1, "title": "", "single_select": 1,
   "inputs": [
     {"id": 1, "key": "name_family", "parent_key": "customer", "title": "نام مالک", "request_title": "نام متقاضی", "input_type": 1, "max_length": 50, "filter": 0},
     {"id": 2, "key": "mobile_1", "parent_key": "customer", "title": "همراه", "request_title": "همراه", "input_type": 2, "max_length": 11, "filter": 0}],
   "toggles": []},
  {"trade_type": -1, "property_type": -1, "title": "نوع معامله", "single_select": 1, "inputs": [],
   "toggles": [{"key": 1, "parent_key": "trade", "title": "فروش", "request_title": "خرید"},
               {"key": 2, "parent_key": "trade", "title": "اجاره", "request_title": "رهن"}]},
  {"trade_type": -2, "property_type": -2, "title": "نوع معامله", "single_select": 1, "inputs": [],
   "toggles": [{"key": 5, "parent_key": "trade", "title": "متقاضی خرید", "request_title": "متقاضی خرید"}]},
  {"trade_type": 1, "property_type": -1, "title": "نوع ملک", "single_select": 1, "inputs": [],
   "toggles": [{"key": 50, "parent_key": "property", "title": "آپارتمان", "request_title": "آپارتمان"}]},
  {"trade_type": 5, "property_type": -2, "title": "نوع ملک", "single_select": 1, "inputs": [],
   "toggles": [{"key": 50, "parent_key": "property", "title": "آپارتمان", "request_title": "آپارتمان"}]},
  {"trade_type": 1, "property_type": 50, "title": "", "single_select": 0, "toggles": [],
   "inputs": [
     {"id": 3, "key": "home", "parent_key": "meter", "title": "زیربنا", "request_title": "زیربنا", "input_type": 3, "max_length": 6, "filter": 1},
     {"id": 4, "key": "area", "parent_key": "meter", "title": "متراژ زمین", "request_title": "متراژ", "input_type": 3, "max_length": 6, "filter": 1},
     {"id": 8, "key": "address", "parent_key": "info", "title": "آدرس", "request_title": "آدرس", "input_type": 1, "max_length": 200, "filter": 0},
     {"id": 5, "key": "price_1", "parent_key": "price", "title": "قیمت متری", "request_title": "متری", "input_type": 2, "max_length": 15, "currency": 1, "filter": 1},
     {"id": 6, "key": "price_2", "parent_key": "price", "title": "قیمت کل", "request_title": "قیمت کل", "input_type": 2, "max_length": 15, "currency": 1, "filter": 1}]}
])";

class FileEditorWorld : public mainshelves::SignedInScreen {
 protected:
  void SetUp() override {
    // A fatal failure inside a called function only leaves that function; the wrapper stops this
    // set-up as well.
    ASSERT_NO_FATAL_FAILURE(SignedInScreen::SetUp());
    app::loadFonts();
    app::FColors::setColors();
    app::ModalRoute::animate = false;
    ASSERT_TRUE(repotest::await(app->initialRepository().runFirstDownload()).succeeded());
    // Written after the download, so this form is the last one stored whatever the download
    // brought.
    ASSERT_TRUE(repository::FormRepository(app->folvanDatabase()).initDb(kForm));
  }
  // Puts back the static modal and colour settings, so a test that switches night mode on doesn't
  // affect the next one.
  void TearDown() override {
    while (app::ModalRoute::top()) app::ModalRoute::top()->pop();
    // Objects released with deleteLater are destroyed here, while the base's app still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app::ModalRoute::animate = true;
    app::FColors::nightMode = false;
    app::FColors::setColors();
    SignedInScreen::TearDown();
  }
};

// The editor page on a router of its own over the world above: "file" builds the real page,
// every other route a blank one.
class FilePageWorld : public FileEditorWorld {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(FileEditorWorld::SetUp());
    std::vector<app::Route> routes = app::routeTable(false);
    // Names and paths stay those of the app's table; only the builders are replaced.
    for (app::Route& route : routes) {
      if (route.name == QLatin1String("file"))
        route.build = [this](const app::RouteMatch& m) { return new app::FilePage(*app, std::get<QString>(m.argument)); };
      else
        route.build = [](const app::RouteMatch&) { return new QWidget; };
    }
    routes.push_back(app::Route{QStringLiteral("home"), QStringLiteral("/home"), {}, app::RouteArg::none,
                                [](const app::RouteMatch&) { return new QWidget; }});
    // The window owns the router as its child, but no layout sizes it here, hence the explicit
    // resize and show.
    pages = new app::Router(std::move(routes), QStringLiteral("/home"), QStringLiteral("file-test"), window.get());
    pages->resize(window->size());
    pages->show();
    app::Statics::routerKey = pages;
  }
  void TearDown() override {
    while (app::ModalRoute::top()) app::ModalRoute::top()->pop();
    // The router goes before the base teardown, since its file page holds a reference to the app.
    // The QPointer makes this a harmless delete of null if the router is already gone.
    delete pages.data();
    FileEditorWorld::TearDown();
  }

  // Uses EXPECT because ASSERT can't return a value. Null comes back only when the current page
  // isn't a FilePage; a timed-out wait records a failure but still returns the page.
  app::FilePage* openWith(const app::FileOpenModel& model) {
    EXPECT_TRUE(pages->pushNamed(QStringLiteral("file"), {{QStringLiteral("query"), model.toJson()}}));
    auto* page = qobject_cast<app::FilePage*>(pages->currentPage());
    EXPECT_TRUE(page);
    if (!page) return nullptr;
    EXPECT_TRUE(repotest::waitFor([&] { return page->bloc().state().status != app::FileStatus::open; }));
    EXPECT_TRUE(repotest::waitFor([&] { return !page->cards().isEmpty(); }));
    return page;
  }
  app::FilePage* open(bool request) { return openWith(app::FileOpenModel::newFile(request)); }
  // Needs a non-null page. The trade is sent before the property, as the form's property cards
  // depend on it: choose(page, 1) ends at the 1/50 inputs.
  void choose(app::FilePage* page, std::int64_t trade) {
    page->bloc().add(app::FileTradeSelectedEvent{trade});
    page->bloc().add(app::FilePropertySelectedEvent{50});
    ASSERT_TRUE(repotest::waitFor([&] { return !page->sectionEntries().isEmpty(); }));
    // The layout shows the new entries once the events are handled.
    QCoreApplication::processEvents();
  }

  QPointer<app::Router> pages;
};

}  // namespace fileeditor
