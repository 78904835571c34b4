#pragma once

// The map page over a signed-in small world of the server double: files of our own stored with
// places around the office's point, a router whose "map" builds the real page (every other route
// a blank one), and the tile server set to the world's.

#include <QCoreApplication>
#include <QTest>

#include <nlohmann/json.hpp>

#include "app/common/overlay/modal_route.h"
#include "app/common/util/statics.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/widget/f_scaffold.h"
#include "app/map/map_bloc.h"
#include "app/map/map_view.h"
#include "app/map/tile_map.h"
#include "local_database/api/file_db_api.h"
#include "local_database/folvan_database.h"
#include "main_shelves_test_bed.h"
#include "map_test_env.h"

namespace mapbed {

using Json = nlohmann::ordered_json;

inline constexpr app::LatLng kOffice{35.7219, 51.3347};

struct StoredFile {
  std::string id;
  std::int64_t trade = 1;
  double lat = kOffice.latitude;
  double lng = kOffice.longitude;
  std::optional<std::int64_t> price1;
  std::optional<std::int64_t> price2;
  std::string customer;
  std::int64_t property = 50;
  std::optional<std::int64_t> interest;  // a partnership's amount
};

class MapWorld : public mainshelves::SignedInScreen {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SignedInScreen::SetUp());
    app::loadFonts();
    app::FColors::setColors();
    app::ModalRoute::animate = false;
    app::FScaffold::animate = false;
    tiles = std::make_unique<maptest::TileServerScope>(maptest::tileServerOf(world), false);
    // Place searches go to the world's geocoder (the scope puts the deployment back).
    platform::Deployment d = platform::Deployment::current();
    d.geocoder = world.geocoder();
    platform::Deployment::setCurrent(d);
    std::vector<app::Route> routes = app::routeTable(false);
    for (app::Route& route : routes) {
      if (route.name == QLatin1String("map"))
        route.build = [this](const app::RouteMatch& m) {
          const auto* query = std::get_if<QString>(&m.argument);
          return new app::MapPage(*app, query ? *query : QStringLiteral("{}"));
        };
      else
        route.build = [](const app::RouteMatch&) { return new QWidget; };
    }
    routes.push_back(app::Route{QStringLiteral("home"), QStringLiteral("/home"), {}, app::RouteArg::none,
                                [](const app::RouteMatch&) { return new QWidget; }});
    delete router.data();
    router = new app::Router(std::move(routes), QStringLiteral("/home"), QStringLiteral("map-test"), window.get());
    router->resize(window->size());
    router->show();
    app::Statics::routerKey = router;
  }
  void TearDown() override {
    while (app::ModalRoute::top()) app::ModalRoute::top()->pop();
    app::pageResultCallback() = nullptr;
    std::vector<QPointer<app::MapBloc>> gone;
    for (auto& bloc : blocs) gone.emplace_back(bloc.get());
    blocs.clear();
    for (auto& g : gone) EXPECT_TRUE(repotest::waitFor([&] { return g.isNull(); }));
    delete router.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    tiles.reset();
    app::ModalRoute::animate = true;
    app::FScaffold::animate = true;
    app::FColors::nightMode = false;
    app::FColors::setColors();
    SignedInScreen::TearDown();
  }

  localdb::FolvanDatabase& db() const { return app->folvanDatabase(); }

  std::int64_t store(const StoredFile& f) {
    ++code;
    Json price = Json::object();
    if (f.price1) price["price_1"] = *f.price1;
    if (f.price2) price["price_2"] = *f.price2;
    Json info{{"room", 2}};
    if (f.interest) info["amount_of_interest"] = *f.interest;
    Json record{{"_id", f.id},
                {"type", f.property},
                {"trade_ref", f.trade},
                {"user_ref", repotest::kManager},
                {"code", {{"auto", 5000 + code}, {"manual", nullptr}}},
                {"info", info},
                {"price", price},
                {"dates", {{"register", 1700000000000 + code}, {"create", 1700000000000 + code}}},
                {"status", {{"pin", false}, {"delete", false}, {"is_private", false}, {"ad", 0}}},
                {"district", Json::array()},
                {"hashtag", Json::array()},
                {"media_links", Json::array()},
                {"map", {{"lat", f.lat}, {"lng", f.lng}}},
                {"created_at", 1700000000000 + code}};
    if (!f.customer.empty())
      record["customer_ref"] = Json{{"_id", "c-" + f.id}, {"name_family", f.customer}, {"mobile_1", "09120001111"}};
    localdb::FileDbApi(db()).saveFile(record);
    return localdb::FileDbApi(db()).findByServerId(f.id)->id;
  }

  // A state holder started with the open model's JSON, once its first state has come.
  app::MapBloc& open(const QString& json = QStringLiteral("{}")) {
    blocs.push_back(app::makeBloc<app::MapBloc>(*app));
    app::MapBloc& bloc = *blocs.back();
    bloc.add(app::MapInitialEvent{json});
    EXPECT_TRUE(repotest::waitFor([&] { return bool(bloc.state().resetController); }));
    return bloc;
  }
  template <class Event>
  void run(app::MapBloc& bloc, Event event) {
    bloc.add(std::move(event));
    EXPECT_TRUE(repotest::waitFor([&] { return bloc.runningHandlers() == 0; }));
  }
  // The geocoder's searches: the raw query strings.
  QStringList geocoderQueries() const {
    QStringList queries;
    for (const QJsonValue& v : world.get(QStringLiteral("geocoder/asked")).toArray())
      queries << v.toObject().value("query").toString();
    return queries;
  }

  app::MapPage* openPage(const QString& query = QStringLiteral("{}")) {
    EXPECT_TRUE(router->pushNamed(QStringLiteral("map"), {{QStringLiteral("query"), query}}));
    auto* page = qobject_cast<app::MapPage*>(router->currentPage());
    EXPECT_TRUE(page);
    if (!page) return nullptr;
    EXPECT_TRUE(repotest::waitFor([&] { return bool(page->bloc().state().resetController); }));
    // The opening settles the camera one step out a moment after the first drawing: waited for,
    // so that a camera a test sets is not moved under its taps.
    EXPECT_TRUE(repotest::waitFor([&] { return page->view()->map()->zoom() == 13; }));
    QCoreApplication::processEvents();
    return page;
  }

  std::vector<app::BlocPtr<app::MapBloc>> blocs;
  std::unique_ptr<maptest::TileServerScope> tiles;
  int code = 0;
};

}  // namespace mapbed
