// The map page's state holder over a signed-in small world: the open model, the centre at
// opening, the search box and the pins a tap finds under the trade and filter choices, the
// chips, selection mode with the page-result callback, and the geocoder's place and city
// searches with their failures and order.

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QUrlQuery>

#include <algorithm>
#include <set>

#include "app/map/map_marker_model.h"
#include "app/map/map_open_model.h"
#include "local_database/dao/user_dao.h"
#include "local_database/entities/file.h"
#include "map_test_bed.h"

#include <gtest/gtest.h>

namespace {

using app::LatLng;
using app::MapBloc;
using app::MapMarkerModel;
using app::MapOpenModel;
using app::MapStatus;
using mapbed::kOffice;
using mapbed::StoredFile;

// The coordinates array holds longitude first: [51.3347, 35.7219] must read as latitude 35.7219,
// longitude 51.3347. Writing the model back has to give the same text, key order included.
TEST(MapOpenModelJson, RoundTripAndWhatReadsAsNothing) {
  const QString whole = QStringLiteral(R"({"selectable":true,"place":{"coordinates":[51.3347,35.7219]}})");
  const MapOpenModel model = MapOpenModel::fromJsonText(whole);
  EXPECT_TRUE(model.selectable);
  ASSERT_TRUE(model.place);
  EXPECT_EQ(*model.place, kOffice);
  EXPECT_EQ(model.toJsonText(), whole);
  // A missing place leaves its key out of the text altogether; it is not written as null.
  EXPECT_EQ((MapOpenModel{false, std::nullopt}).toJsonText(), R"({"selectable":false})");

  struct Case {
    const char* json;
    bool selectable;
    bool place;
  };
  // Each row pairs a text with what must be read from it. A missing or null flag reads as false,
  // and a place counts only as an array of numbers under "coordinates". A bad place does not spoil
  // the flag beside it, and text that is not JSON gives the defaults.
  const Case cases[] = {
      {"{}", false, false},
      {R"({"selectable":null})", false, false},
      {R"({"place":{"coordinates":[51.0,35.0]}})", false, true},
      {R"({"selectable":true,"place":{"coordinates":["51","35"]}})", true, false},
      {R"({"selectable":true,"place":{"latitude":35.7,"longitude":51.4}})", true, false},
      {"not json", false, false},
  };
  for (const Case& c : cases) {
    const MapOpenModel m = MapOpenModel::fromJsonText(QString::fromUtf8(c.json));
    EXPECT_EQ(m.selectable, c.selectable) << c.json;
    EXPECT_EQ(m.place.has_value(), c.place) << c.json;
  }
}

TEST(MapSearchBox, TwoThousandMetresEachWayOnTheSphere) {
  // The box reaches about 0.01799 degrees north and south of the centre, but 0.02215 degrees east
  // and west, because a degree of longitude shrinks with the cosine of the latitude (about 0.812
  // here). The tolerance of 5e-6 degrees is roughly half a metre on the ground.
  const MapBloc::Box box = MapBloc::searchBox(kOffice);
  EXPECT_NEAR(box.south, 35.70391, 5e-6);
  EXPECT_NEAR(box.north, 35.73989, 5e-6);
  EXPECT_NEAR(box.west, 51.31255, 5e-6);
  EXPECT_NEAR(box.east, 51.35685, 5e-6);
  // Not brought back into -180..180.
  EXPECT_GT(MapBloc::computeOffset(LatLng{0, 179.99}, 2000, 90).longitude, 180);
}

TEST(MapMarkerModels, ColoursPricesAndTitles) {
  // Trades 5 and 10 share one colour, so a pin's colour alone does not tell these two apart.
  const std::pair<std::int64_t, QColor> colours[] = {{1, QColor("#9C27B0")}, {2, QColor("#FF5722")},
                                                     {3, QColor("#00BCD4")}, {4, QColor("#FFEB3B")},
                                                     {5, QColor("#F44336")}, {10, QColor("#F44336")}};
  for (const auto& [trade, colour] : colours) EXPECT_EQ(MapMarkerModel::colorOf(trade), colour) << trade;
  EXPECT_EQ(MapMarkerModel::priceText(1250000), "1,250,000");
  // Negative and missing prices both give an empty text, so a caller need not tell them apart.
  EXPECT_EQ(MapMarkerModel::priceText(-5), "");
  EXPECT_EQ(MapMarkerModel::priceText(std::nullopt), "");
  EXPECT_TRUE(MapMarkerModel::isRentTrade(2));
  EXPECT_TRUE(MapMarkerModel::isRentTrade(6));
  // Trade 10 is not a rent trade here even though its title below speaks of rent. That decides
  // which price fields of the model get filled.
  EXPECT_FALSE(MapMarkerModel::isRentTrade(10));

  localdb::File archived;
  archived.id = 7;
  archived.tradeType = 10;
  archived.propertyType = 50;
  archived.price2 = 2500000000;
  const MapMarkerModel m = MapMarkerModel::fromFile(archived);
  EXPECT_TRUE(m.title().startsWith(QStringLiteral("بایگانی اجاره")));
  // For this trade price2 becomes the total price. A file of rent trade 2 has its price2 shown as
  // the rent instead, as the tap test below checks.
  EXPECT_EQ(m.totalPrice, "2,500,000,000");
  EXPECT_EQ(m.position, (LatLng{0, 0})) << "no location counts as 0";
  EXPECT_TRUE(m.ownerName.isEmpty());
}

class MapBlocTest : public mapbed::MapWorld {};

TEST_F(MapBlocTest, OpeningWithoutAPlaceCentresOnTheUsersStoredPlaceAndSettlesAtThirteen) {
  MapBloc& bloc = open();
  const app::MapState& s = bloc.state();
  EXPECT_EQ(s.status, MapStatus::open);
  // Both optionals are asserted before they are dereferenced, because a failed ASSERT leaves the
  // test while a failed EXPECT would run on into the empty value.
  ASSERT_TRUE(s.place && s.user);
  const auto stored = s.user->user.location.target();
  ASSERT_TRUE(stored && stored->lat && stored->lng) << "the small world's manager has a place of business";
  const LatLng own{*stored->lat, *stored->lng};
  EXPECT_EQ(*s.place, own);
  EXPECT_FALSE(s.selectable);
  EXPECT_TRUE(s.markers.empty()) << "no pins before a tap";
  ASSERT_TRUE(s.mapController && s.searchController);
  // The camera and its zoom can arrive after the open state has been emitted, so the test polls
  // for them. The centre is compared only after this wait.
  EXPECT_TRUE(repotest::waitFor([&] { return s.mapController->hasCamera() && s.mapController->zoom() == 13; }));
  EXPECT_EQ(s.mapController->center(), own);
  EXPECT_TRUE(geocoderQueries().isEmpty()) << "a stored place: the geocoder is not asked";

  MapBloc& zero = open(QStringLiteral(R"({"selectable":true,"place":{"coordinates":[0.0,0.0]}})"));
  EXPECT_EQ(*zero.state().place, own) << "(0, 0) counts as no place";
  EXPECT_TRUE(zero.state().selectable);
  // Longitude again comes first in the text, so 36.297 ends up as the latitude. A usable place in
  // the open model wins over the user's stored one.
  MapBloc& given = open(QStringLiteral(R"({"selectable":false,"place":{"coordinates":[59.6062,36.297]}})"));
  EXPECT_EQ(*given.state().place, (LatLng{36.297, 59.6062}));
}

TEST_F(MapBlocTest, WithoutAStoredPlaceOrACityTheMapOpensAtTheFixedPoint) {
  // The place of business taken away (a point of 0, 0 is none); the small world's manager has no city.
  db().getDao<localdb::UserDao>().editUser(
      mapbed::Json{{"_id", repotest::kManager}, {"mobile", "09120000001"}, {"map", {{"lat", 0.0}, {"lng", 0.0}}}});
  // Called after the edit and before open(), so that the map opens for the user without a place.
  db().setCurrentUser();
  MapBloc& bloc = open();
  ASSERT_TRUE(bloc.state().place);
  EXPECT_EQ(*bloc.state().place, MapBloc::kFallbackCentre);
  EXPECT_FALSE(bloc.state().cityName);
  EXPECT_TRUE(geocoderQueries().isEmpty());
}

// The box around kOffice runs from 35.70391 to 35.73989 north and from 51.31255 to 51.35685 east.
// Four files lie inside it, so only their trade can keep them out. The last two each break one
// limit: latitude 35.7500 is too far north, longitude 51.3600 too far east.
TEST_F(MapBlocTest, ATapPinsTheOffersInTheBoxAndFilterChoicesWidenOrNarrowThem) {
  const std::int64_t sale = store({.id = "f-sale", .trade = 1, .lat = 35.7300, .lng = 51.3400, .price2 = 2500000000});
  const std::int64_t rent = store({.id = "f-rent", .trade = 2, .lat = 35.7100, .lng = 51.3200, .price1 = 500000000,
                                   .price2 = 20000000, .customer = "مالک اجاره"});
  const std::int64_t request = store({.id = "f-request", .trade = 6, .lat = 35.7200, .lng = 51.3300});
  const std::int64_t archived = store({.id = "f-archived", .trade = 10, .lat = 35.7210, .lng = 51.3310});
  store({.id = "f-far", .trade = 1, .lat = 35.7500, .lng = 51.3347});  // 3 km north
  store({.id = "f-east", .trade = 1, .lat = 35.7219, .lng = 51.3600});
  MapBloc& bloc = open();

  // Collects the ids into a set, so the checks do not depend on the order in which the pins were
  // loaded.
  auto pinned = [&] {
    std::set<std::int64_t> ids;
    for (const MapMarkerModel& m : bloc.state().markers) ids.insert(m.id);
    return ids;
  };
  // Filters changed before the first tap: no point, no pins.
  run(bloc, app::MapFiltersChangedEvent{{localdb::FilterModel("trade", localdb::FilterValueModel("")),
                                         localdb::FilterModel("property", localdb::FilterValueModel(""))}});
  EXPECT_TRUE(bloc.state().markers.empty());
  // Removing chip 0 takes the trade choice back to unset. Without this the empty trade chosen
  // above would still hold at the first tap, and requests and archived files would be pinned too.
  run(bloc, app::MapFilterRemoveEvent{0});

  run(bloc, app::MapSelectEvent{kOffice});
  EXPECT_EQ(bloc.state().status, MapStatus::normal);
  EXPECT_EQ(bloc.state().selectedLocation, kOffice);
  EXPECT_EQ(pinned(), (std::set<std::int64_t>{sale, rent})) << "offers only, inside the box";
  const auto rentPin = std::find_if(bloc.state().markers.begin(), bloc.state().markers.end(),
                                    [&](const MapMarkerModel& m) { return m.id == rent; });
  // In a rent file price1 is the mortgage and price2 the rent.
  EXPECT_EQ(rentPin->mortgagePrice, "500,000,000");
  EXPECT_EQ(rentPin->rentPrice, "20,000,000");
  EXPECT_EQ(rentPin->ownerName, "مالک اجاره") << "the manager sees owners";
  EXPECT_EQ(rentPin->color, QColor("#FF5722"));

  // The filter page chose no trade (""): requests and archived files as well.
  const localdb::FilterModel room("info.room", localdb::FilterValueModel("2"), std::string("اتاق: 2"));
  run(bloc, app::MapFiltersChangedEvent{{localdb::FilterModel("trade", localdb::FilterValueModel("")),
                                         localdb::FilterModel("property", localdb::FilterValueModel("50")), room}});
  // A trade of 0 differs from an unset one: 0 lets every trade through, while unset means offers
  // only.
  EXPECT_EQ(bloc.state().tradeType, 0);
  EXPECT_EQ(bloc.state().propertyType, 50);
  // Trade and property are taken out of the list into fields of their own, so only the room filter
  // is left in it.
  ASSERT_EQ(bloc.state().filters.size(), 1u);
  EXPECT_EQ(pinned(), (std::set<std::int64_t>{sale, rent, request, archived}));

  run(bloc, app::MapFiltersChangedEvent{{localdb::FilterModel("trade", localdb::FilterValueModel("2")),
                                         localdb::FilterModel("property", localdb::FilterValueModel("x")), room}});
  // The trade must match exactly: the request of trade 6 stays out although 6 counts as a rent
  // trade. The property code of 0 does not narrow the pins, or the rent file would be gone too.
  EXPECT_EQ(pinned(), (std::set<std::int64_t>{rent}));
  EXPECT_EQ(bloc.state().propertyType, 0) << "a code that is no number reads as 0";

  // Chip 1 drops the property type and the filters, chip 0 the trade too.
  run(bloc, app::MapFilterRemoveEvent{1});
  EXPECT_EQ(bloc.state().tradeType, 2);
  // The property type goes back to unset, not to 0.
  EXPECT_FALSE(bloc.state().propertyType);
  EXPECT_TRUE(bloc.state().filters.empty());
  run(bloc, app::MapFilterRemoveEvent{0});
  EXPECT_FALSE(bloc.state().tradeType);
  // The pins are loaded again around the point tapped earlier, with no new tap, and the unset
  // trade brings back the offers-only rule.
  EXPECT_EQ(pinned(), (std::set<std::int64_t>{sale, rent}));
}

TEST_F(MapBlocTest, SelectionModeHandsTheTapToTheSlotWhichEmptiesItself) {
  MapBloc& bloc = open(QStringLiteral(R"({"selectable":true,"place":{"coordinates":[51.3347,35.7219]}})"));
  // The statuses are recorded as they are emitted, so both closings can be counted at the end and
  // not just the last one seen.
  std::vector<MapStatus> statuses;
  bloc.subscribe(&bloc, [&](const app::MapState& s) { statuses.push_back(s.status); });
  std::optional<LatLng> chosen;
  // The slot outlives this test's locals and the lambda refers to one of them, so it has to be
  // empty again before the test ends.
  app::pageResultCallback() = [&](const QVariant& value) {
    // The value is stored before the slot is cleared, since clearing it can destroy this lambda
    // together with its captured reference.
    chosen = value.value<LatLng>();
    app::pageResultCallback() = nullptr;
  };
  run(bloc, app::MapSelectEvent{LatLng{35.7, 51.4}});
  ASSERT_TRUE(chosen);
  EXPECT_EQ(*chosen, (LatLng{35.7, 51.4}));
  EXPECT_FALSE(app::pageResultCallback());
  EXPECT_TRUE(bloc.state().markers.empty());
  // An empty slot: the map still closes.
  run(bloc, app::MapSelectEvent{LatLng{35.6, 51.3}});
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), MapStatus::select), 2);
}

TEST_F(MapBlocTest, PlaceSearchAsksTheGeocoderAndAFailureStopsTheSpinnerWithAToast) {
  MapBloc& bloc = open();
  bloc.state().searchController->text = QStringLiteral("ونک");
  run(bloc, app::MapSearchEvent{});
  EXPECT_EQ(bloc.state().status, MapStatus::searchResult);
  ASSERT_TRUE(bloc.state().searchResult);
  EXPECT_FALSE(bloc.state().searchResult->empty());
  EXPECT_LE(bloc.state().searchResult->size(), 5u);

  // The test world keeps a log of the requests its geocoder received, which lets the test check
  // the query and headers as they were sent.
  const QJsonArray asked = world.get(QStringLiteral("geocoder/asked")).toArray();
  ASSERT_EQ(asked.size(), 1);
  const QJsonObject ask = asked.first().toObject();
  const QUrlQuery query(ask.value("query").toString());
  EXPECT_EQ(query.queryItemValue("format"), "json");
  EXPECT_EQ(query.queryItemValue("accept-language"), "fa");
  EXPECT_EQ(query.queryItemValue("addressdetails"), "1");
  EXPECT_EQ(query.queryItemValue("limit"), "5");
  EXPECT_EQ(query.queryItemValue("countrycodes"), "ir");
  // Full decoding turns the percent escapes back into characters, so the leading blank and the
  // Persian letters can be compared as plain text.
  EXPECT_EQ(query.queryItemValue("q", QUrl::FullyDecoded), QStringLiteral(" ونک")) << "no city: a blank first";
  EXPECT_TRUE(ask.value("userAgent").toString().startsWith("FolvanApp/1.0"));
  EXPECT_EQ(ask.value("accept").toString(), "application/json");

  // A result row's point moves the map to zoom 14 and closes the panel.
  run(bloc, app::MapPlaceSelectedEvent{LatLng{35.76, 51.41}});
  EXPECT_FALSE(bloc.state().searchResult);
  EXPECT_EQ(bloc.state().mapController->center(), (LatLng{35.76, 51.41}));
  EXPECT_EQ(bloc.state().mapController->zoom(), 14);

  world.post(QStringLiteral("faults"), QJsonObject{{"path", "geocoder/search.php"}, {"status", 500}});
  run(bloc, app::MapSearchEvent{});
  EXPECT_EQ(bloc.state().status, MapStatus::searchResult) << "the spinner stops";
  ASSERT_TRUE(bloc.state().searchResult);
  // An empty list is not the same as no list: after a failure the panel stays open with nothing in
  // it, while choosing a place resets the result to none.
  EXPECT_TRUE(bloc.state().searchResult->empty());
  EXPECT_TRUE(repotest::waitFor([&] {
    const QStringList shown = shownToasts();
    return std::any_of(shown.begin(), shown.end(), [](const QString& t) { return t.endsWith(MapBloc::kSearchFailed); });
  }));
}

TEST_F(MapBlocTest, AnOlderSearchAnswerIsDroppedAndACityChoiceMovesTheMapToTwelve) {
  MapBloc& bloc = open();
  // The first search answers late; the second, asked after it, wins.
  world.post(QStringLiteral("faults"),
             QJsonObject{{"path", "geocoder/search.php"}, {"delay", 1500}, {"times", 1}});
  bloc.state().searchController->text = QStringLiteral("تهران");
  // Events are added directly here, without run(), so that the second search can start while the
  // first is still waiting for its answer.
  bloc.add(app::MapSearchEvent{});
  // Only when the first request has reached the geocoder is it certain to have taken the single
  // delay. Sent earlier, the second could take it and the order of answers would turn round.
  ASSERT_TRUE(repotest::waitFor([&] { return world.get(QStringLiteral("geocoder/asked")).toArray().size() == 1; }));
  bloc.state().searchController->text = QStringLiteral("دبی");
  bloc.add(app::MapSearchEvent{});
  // Waiting for both handlers gives the late first answer its chance to overwrite the state;
  // checking sooner would prove nothing about its being dropped.
  EXPECT_TRUE(repotest::waitFor([&] { return bloc.runningHandlers() == 0; }));
  EXPECT_EQ(bloc.state().status, MapStatus::searchResult);
  EXPECT_TRUE(bloc.state().searchResult && bloc.state().searchResult->empty()) << "the last asked: no hit in Iran";

  run(bloc, app::MapSelectCityEvent{});
  EXPECT_EQ(bloc.state().status, MapStatus::selectCity);
  run(bloc, app::MapCitySelectedEvent{QStringLiteral("مشهد")});
  EXPECT_EQ(bloc.state().cityName, QStringLiteral("مشهد"));
  EXPECT_EQ(bloc.state().mapController->zoom(), 12);
  EXPECT_NEAR(bloc.state().mapController->center().latitude, 36.2970, 1e-6);
  // The city goes before a searched text.
  bloc.state().searchController->text = QStringLiteral("حرم");
  run(bloc, app::MapSearchEvent{});
  const QJsonArray asked = world.get(QStringLiteral("geocoder/asked")).toArray();
  // The log still holds the earlier searches, so the last entry is the one to read. City and text
  // are joined by one blank, which is why a search without a city begins with it.
  EXPECT_EQ(QUrlQuery(asked.last().toObject().value("query").toString()).queryItemValue("q", QUrl::FullyDecoded),
            QStringLiteral("مشهد حرم"));
}

}  // namespace
