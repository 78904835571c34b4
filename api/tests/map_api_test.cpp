#include "endpoint_test_support.h"

#include "api/map_api.h"
#include "platform/deployment.h"

#include <QUrlQuery>

namespace {

using apitest::ApiWorld;
using apitest::settle;

class MapApiTest : public ApiWorld {
 protected:
  api::MapApi map() { return api::MapApi(world.geocoder(), QStringLiteral("ops@example.org")); }
  QJsonArray asked() { return world.get(QStringLiteral("geocoder/asked")).toArray(); }
};

// The search the map page makes: the parameters in the geocoder's order, the identifying
// headers, and the hits read into places.
TEST_F(MapApiTest, SearchSendsTheGeocodersParametersAndReadsThePlaces) {
  const auto places = settle(map().searchPlaces("ونک تهران"));
  ASSERT_TRUE(places);
  ASSERT_EQ(places->size(), 2u);
  EXPECT_EQ(places->front().lat, "35.7575");
  EXPECT_EQ(places->front().address.neighbourhood, "ونک");
  EXPECT_EQ(places->front().address.getDisplayName(), "ونک - میدان ونک");

  const QJsonArray log = asked();
  ASSERT_EQ(log.size(), 1);
  const QJsonObject request = log[0].toObject();
  EXPECT_EQ(request.value("userAgent").toString(), "FolvanApp/1.0 (ops@example.org)");
  EXPECT_EQ(request.value("accept").toString(), "application/json");
  const QUrlQuery query(request.value("query").toString());
  QStringList keys;
  for (const auto& item : query.queryItems()) keys << item.first;
  EXPECT_EQ(keys, QStringList({"format", "accept-language", "addressdetails", "limit", "countrycodes", "q"}));
  EXPECT_EQ(query.queryItemValue("limit"), "5");
  EXPECT_EQ(query.queryItemValue("q", QUrl::FullyDecoded), "ونک تهران");

  // Reserved characters stay inside the text.
  ASSERT_TRUE(settle(map().searchPlaces("a+b&c=d")));
  EXPECT_EQ(QUrlQuery(asked()[1].toObject().value("query").toString()).queryItemValue("q", QUrl::FullyDecoded),
            "a+b&c=d");
  // No token, no REST envelope, nothing shown.
  EXPECT_TRUE(errors.empty());
}

// Failures answer nothing and show nothing; an empty body is an empty list; at most five places.
TEST_F(MapApiTest, FailuresAndEdges) {
  struct Case {
    const char* name;
    QJsonObject fault;
    std::optional<std::size_t> places;
  };
  const Case cases[] = {
      {"empty body", {{"status", 200}, {"body", ""}}, 0},
      {"error status", {{"status", 500}, {"body", "[]"}}, std::nullopt},
      {"not a list", {{"status", 200}, {"body", QJsonObject{{"error", "x"}}}}, std::nullopt},
      {"a place without its position",
       {{"status", 200}, {"body", QJsonArray{QJsonObject{{"display_name", "x"}}}}},
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QJsonObject f = c.fault;
    f.insert("path", "/geocoder/search.php");
    f.insert("times", 1);
    fault(f);
    const auto places = settle(map().searchPlaces("ونک"));
    ASSERT_EQ(places.has_value(), c.places.has_value());
    if (places) {
      EXPECT_EQ(places->size(), *c.places);
    }
  }

  QJsonArray many;
  for (int i = 0; i < 8; ++i) {
    many.append(
        QJsonObject{{"lat", "35"}, {"lon", "51"}, {"display_name", QString::number(i)}, {"address", QJsonObject{}}});
  }
  fault(QJsonObject{{"path", "/geocoder/search.php"}, {"status", 200}, {"body", many}, {"times", 1}});
  const auto capped = settle(map().searchPlaces("x"));
  ASSERT_TRUE(capped);
  EXPECT_EQ(capped->size(), 5u);

  api::MapApi unreachable(QUrl("http://127.0.0.1:1/geocoder/"));
  EXPECT_FALSE(settle(unreachable.searchPlaces("ونک")));
  api::MapApi stalled(world.geocoder());
  stalled.setTimeout(std::chrono::milliseconds(200));
  fault(QJsonObject{{"path", "/geocoder/search.php"}, {"delay", 2000}, {"times", 1}});
  EXPECT_FALSE(settle(stalled.searchPlaces("ونک")));
  EXPECT_TRUE(errors.empty());
}

// The facade's place search uses the deployment's geocoder and contact.
TEST_F(MapApiTest, DeploymentSettings) {
  platform::Deployment saved = platform::Deployment::current();
  platform::Deployment d = saved;
  d.geocoder = world.geocoder();
  d.geocoderContact = QStringLiteral("desk@example.org\r\nX-Evil: 1");
  platform::Deployment::setCurrent(d);
  const api::MapApi fromFacade = api->mapApi();
  platform::Deployment::setCurrent(saved);
  EXPECT_EQ(fromFacade.userAgent(), "FolvanApp/1.0 (desk@example.orgX-Evil: 1)");
  ASSERT_TRUE(settle(fromFacade.searchPlaces("تجریش")));
  EXPECT_EQ(asked()[0].toObject().value("userAgent").toString(), "FolvanApp/1.0 (desk@example.orgX-Evil: 1)");
}

// The short label of a place under which the search lists it.
TEST(AddressDisplayName, NeighbourhoodOrDistrictThenRoadHamletOrVillage) {
  struct Case {
    api::Address address;
    const char* label;
  };
  const auto text = [](const char* s) { return std::optional<std::string>(s); };
  api::Address roadVillage;
  roadVillage.neighbourhood = text("A");
  roadVillage.road = text("R");
  roadVillage.village = text("V");
  api::Address hamlet;
  hamlet.neighbourhood = text("A");
  hamlet.hamlet = text("H");
  api::Address suburbCity;
  suburbCity.suburb = text("S");
  suburbCity.city = text("C");
  api::Address alone;
  alone.neighbourhood = text("A");
  api::Address districtVillage;
  districtVillage.district = text("C");
  districtVillage.village = text("D");
  api::Address roadOnly;
  roadOnly.road = text("B");
  const Case cases[] = {
      {roadVillage, "A - R"}, {hamlet, "A - H"},          {suburbCity, ""},
      {alone, "A"},           {districtVillage, "C - D"}, {roadOnly, " - B"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.address.getDisplayName(), c.label);
}

// The name the search lists a hit under is never empty while the hit names anything: a hit of a
// suburb, a city or a road alone is listed by that name, and one whose address holds no place at
// all by the first part of its full name.
TEST(AddressListLabel, TheNearestNamedAreaThenThePlaceElseTheFullNamesFirstPart) {
  struct Case {
    const char* address;
    const char* displayName;
    const char* label;
  };
  const Case cases[] = {
      {R"({"neighbourhood":"A","suburb":"S","road":"R"})", "R, A", "A - R"},
      {R"({"district":"C","village":"D"})", "D, C", "C - D"},
      {R"({"suburb":"تجریش","city":"تهران","state":"استان تهران"})", "تجریش، منطقه ۱، تهران", "تجریش"},
      {R"({"suburb":"S"})", "S, T", "S"},
      {R"({"quarter":"Q","road":"R"})", "R, Q", "Q - R"},
      {R"({"city":"تهران","county":"شهرستان تهران"})", "تهران، ایران", "تهران"},
      {R"({"road":"B","city":"C"})", "B, C", "C - B"},
      {R"({"road":"B"})", "B", "B"},
      {R"({"village":"V","state":"V"})", "V", "V"},
      {R"({"neighbourhood":"","suburb":"S","road":"R"})", "R, S", "S - R"},
      {R"({"country":"ایران","country_code":"ir"})", " ایران ، خاورمیانه", "ایران"},
      {R"({"country_code":"ir"})", "Somewhere, Far", "Somewhere"},
      {R"({})", "", ""},
  };
  for (const Case& c : cases) {
    api::AddressModel hit;
    hit.displayName = c.displayName;
    hit.address = api::Address::fromJson(api::Json::parse(c.address));
    EXPECT_EQ(hit.listLabel(), c.label) << c.address;
  }
}

}  // namespace
