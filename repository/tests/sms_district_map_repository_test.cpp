// The SMS provider, public district and map repositories against the server double: the panel
// answered as it came, credentials passed on and kept nowhere here, the shared districts of a
// city, and the place search on the deployment's geocoder.

#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QUrlQuery>

#include "platform/deployment.h"
#include "repository/map_repository.h"
#include "repository/public_district_repository.h"
#include "repository/sms_provider_repository.h"
#include "server_repository_fixture.h"

using namespace repotest;

namespace {

// The same id goes into the request body as city_ref and into the fault paths below, so a fault on
// the district list only hits calls made for this city.
const std::string kTehran = "5d0600000000000000000001";

// Adds a scan of the data directory to the server fixture, so a test can show that a credential
// passed to the repository leaves no trace on disk.
class SmsProviderRepositoryTest : public ServerRepositoryTest {
 protected:
  // Whether any file of the data directory holds `secret`.
  bool kept(const QByteArray& secret) const {
    // Hidden files and subfolders are included because a plain listing would pass over them, and a
    // secret written there would go unnoticed.
    QDirIterator files(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
      QFile file(files.next());
      if (file.open(QIODevice::ReadOnly) && file.readAll().contains(secret)) return true;
    }
    return false;
  }
};

// Saves one provider by token and one by user name, checks each body sent, then searches the disk
// for both secrets.
TEST_F(SmsProviderRepositoryTest, ProvidersAndThePanelWithCredentialsPassedOnAndKeptNowhere) {
  const auto sms = app->smsProviderRepository();
  const auto providers = await(sms.getSmsProviderList());
  ASSERT_EQ(providers.size(), 3u);
  EXPECT_TRUE(providers[0].isTokenBased());

  const auto empty = await(sms.getSmsProviderConfig());
  ASSERT_TRUE(empty);
  // With nothing saved yet the call still succeeds: the panel is an object whose config is an
  // empty array, unlike the empty result a null answer gives further down.
  EXPECT_EQ(empty->at("config"), Json::array());

  // Emptying the log before each save makes the POST looked up afterwards the one that save sent.
  clearRequests();
  const auto byToken = await(sms.saveSmsProviderConfigWithToken("09120000001", 1, "token-e4b1c2"));
  ASSERT_TRUE(byToken);
  EXPECT_EQ(only("POST", QStringLiteral("sms-provider/config")).at("body"),
            (Json{{"provider", 1}, {"token", "token-e4b1c2"}, {"sender", "09120000001"}}));
  EXPECT_EQ(byToken->at("config").at(0).at("provider"), 1);

  clearRequests();
  // The password comes first and the user name last, with the sender between them. All three are
  // strings, so a swap would still compile; the body comparison is what catches it.
  const auto byName = await(sms.saveSmsProviderConfigWithUserName("pass-7d2f9a", "09120000001", 2, "panel-user"));
  ASSERT_TRUE(byName);
  EXPECT_EQ(
      only("POST", QStringLiteral("sms-provider/config")).at("body"),
      (Json{{"provider", 2}, {"username", "panel-user"}, {"password", "pass-7d2f9a"}, {"sender", "09120000001"}}));
  // The second save adds to the panel and does not replace it: provider 1 from the token save is
  // still there beside provider 2.
  EXPECT_EQ(byName->at("config").size(), 2u);

  // Searched only after both saves succeeded, so both secrets have really passed through the
  // repository by now.
  EXPECT_FALSE(kept("token-e4b1c2"));
  EXPECT_FALSE(kept("pass-7d2f9a"));

  // Refused and empty answers give nothing; the provider list an empty one.
  EXPECT_FALSE(await(sms.saveSmsProviderConfigWithToken("09120000001", 9, "t")));
  // Each fault or prepared answer serves a single request, so every call below meets the one set
  // just before it.
  fault({{"path", "sms-provider"}, {"status", 500}, {"times", 1}});
  EXPECT_TRUE(await(sms.getSmsProviderList()).empty());
  // A string where an array belongs ends as an empty list, the same result as the refused request
  // above.
  answerOnce("GET", "sms-provider", "not a list");
  EXPECT_TRUE(await(sms.getSmsProviderList()).empty());
  answerOnce("GET", "sms-provider/config", nullptr);
  EXPECT_FALSE(await(sms.getSmsProviderConfig()));
  fault({{"path", "sms-provider/config"}, {"method", "GET"}, {"status", 500}, {"times", 1}});
  EXPECT_FALSE(await(sms.getSmsProviderConfig()));
}

// Follows one template through create, edit and delete, then sends a message before and after a
// provider is configured.
TEST_F(SmsProviderRepositoryTest, TemplatesAndSending) {
  const auto sms = app->smsProviderRepository();
  clearRequests();
  const auto saved = await(sms.saveSMSTemplate("body", "subject"));
  ASSERT_TRUE(saved);
  // The caller gives only a body and a subject; type 10 is filled in by the repository. The edit
  // below passes its type itself and moves the template to 11.
  EXPECT_EQ(only("POST", QStringLiteral("sms-provider/config/template")).at("body"),
            (Json{{"subject", "subject"}, {"content", "body"}, {"type", 10}}));
  // The id is read from the answer, and the edit and delete routes are built from it.
  const std::string id = saved->at("template").at(0).at("id").get<std::string>();

  clearRequests();
  const auto edited = await(sms.editSMSTemplate("متن", id, "عنوان", 11));
  ASSERT_TRUE(edited);
  EXPECT_EQ(only("PUT", QString::fromStdString("sms-provider/config/template/" + id)).at("body"),
            (Json{{"subject", "عنوان"}, {"content", "متن"}, {"type", 11}}));
  EXPECT_EQ(edited->at("template").at(0).at("type"), 11);

  ASSERT_TRUE(await(sms.deleteSMSTemplate(id)));
  EXPECT_EQ(sent("DELETE", QString::fromStdString("sms-provider/config/template/" + id)).size(), 1u);
  EXPECT_FALSE(await(sms.deleteSMSTemplate(id))) << "already gone";

  EXPECT_FALSE(await(sms.sendSMS("سلام", {"09120000004"}, 2))) << "no provider configured";
  // Configures provider 2, the same number handed to sendSMS; without this step the next send
  // would be refused like the one before it.
  ASSERT_TRUE(await(sms.saveSmsProviderConfigWithUserName("p", "09120000001", 2, "u")));
  clearRequests();
  // The number is given in Persian digits and must leave in Latin ones: ۰۹۱۲۰۰۰۰۰۰۴ is sent as
  // 09120000004.
  EXPECT_TRUE(await(sms.sendSMS("سلام", {"۰۹۱۲۰۰۰۰۰۰۴"}, 2)));
  EXPECT_EQ(only("POST", QStringLiteral("sms-provider/send")).at("body"),
            (Json{{"provider", 2}, {"to", {"09120000004"}}, {"message", "سلام"}}));
  // sendSMS was called twice but the server holds one message, so the refused first call left
  // nothing behind.
  EXPECT_EQ(world.get(QStringLiteral("sms-provider/sent")).toArray().size(), 1);
}

class PublicDistrictRepositoryTest : public ServerRepositoryTest {};

// The counts depend on order: the city starts with 3 districts, and the one created here makes the
// second reading 4.
TEST_F(PublicDistrictRepositoryTest, DistrictsOfACityAndANewOne) {
  const auto districts = app->publicDistrictRepository();
  EXPECT_EQ(await(districts.getDistricts(kTehran)).size(), 3u);

  clearRequests();
  const auto made = await(districts.createDistrict(kTehran, "ونک شمالی"));
  ASSERT_TRUE(made);
  EXPECT_EQ(only("POST", QStringLiteral("public_district")).at("body"),
            (Json{{"title", "ونک شمالی"}, {"city_ref", kTehran}}));
  EXPECT_EQ(made->title, "ونک شمالی");
  EXPECT_EQ(made->cityRef, kTehran);
  EXPECT_EQ(await(districts.getDistricts(kTehran)).size(), 4u);

  EXPECT_FALSE(await(districts.createDistrict(kTehran, ""))) << "refused";
  // An empty object carries none of a district's fields, so the call ends with an empty result and
  // no exception reaches the caller.
  answerOnce("POST", "public_district", Json::object());
  EXPECT_FALSE(await(districts.createDistrict(kTehran, "x"))) << "an unreadable answer throws nothing";

  fault({{"path", "public_district/" + kTehran}, {"status", 500}, {"times", 1}});
  EXPECT_TRUE(await(districts.getDistricts(kTehran)).empty());
  answerOnce("GET", "public_district/" + kTehran, nullptr);
  EXPECT_TRUE(await(districts.getDistricts(kTehran)).empty()) << "no list";
  // The only element has a number as its id and no title, and the result is an empty list.
  answerOnce("GET", "public_district/" + kTehran, Json::array({Json{{"_id", 1}}}));
  EXPECT_TRUE(await(districts.getDistricts(kTehran)).empty()) << "an unreadable list";
}

// The place search uses the deployment's geocoder, no connection and no tokens.
class MapRepositoryTest : public RepositoryWorld {
 protected:
  void SetUp() override {
    // The base comes first because the geocoder's address is taken from the running world. The
    // current deployment must be saved before it is replaced, or TearDown would put the test's own
    // address back.
    ASSERT_NO_FATAL_FAILURE(RepositoryWorld::SetUp());
    saved_ = platform::Deployment::current();
    useGeocoder(world.geocoder());
  }
  void TearDown() override {
    // The deployment is set through a static call and outlives the fixture, so it is restored here
    // to keep later tests in the same process from using this world's geocoder.
    platform::Deployment::setCurrent(saved_);
    RepositoryWorld::TearDown();
  }
  void useGeocoder(const QUrl& geocoder) const {
    // Starts from the saved deployment, not the current one, so repeated calls change nothing but
    // the geocoder.
    platform::Deployment d = saved_;
    d.geocoder = geocoder;
    platform::Deployment::setCurrent(d);
  }
  QJsonArray asked() const { return world.get(QStringLiteral("geocoder/asked")).toArray(); }

 private:
  platform::Deployment saved_;
};

// Checks the query sent, the cap on results, and the difference between an empty answer and no
// answer.
TEST_F(MapRepositoryTest, AtMostFivePlacesAndNothingWhenTheGeocoderIsDown) {
  const auto map = app->mapRepository();
  const auto places = await(map.searchPlaces("ونک"));
  ASSERT_TRUE(places);
  EXPECT_FALSE(places->empty());
  const QUrlQuery query(asked().at(0).toObject().value("query").toString());
  QStringList keys;
  for (const auto& item : query.queryItems()) keys << item.first;
  // The names are compared in the order they were sent, so adding, dropping or moving a parameter
  // fails here.
  EXPECT_EQ(keys, QStringList({"format", "accept-language", "addressdetails", "limit", "countrycodes", "q"}));
  EXPECT_EQ(query.queryItemValue("q", QUrl::FullyDecoded), "ونک");
  EXPECT_EQ(query.queryItemValue("countrycodes"), "ir");
  for (const Json& request : requests()) {
    EXPECT_EQ(request.at("path"), "/geocoder/search.php") << "nothing went over the server connection";
    EXPECT_FALSE(request.at("headers").contains("authorization"));
  }

  QJsonArray many;
  // Seven places come back whatever limit the query asked for, and five are kept, so the cap is
  // also applied to the answer itself.
  for (int i = 0; i < 7; ++i) {
    many.append(
        QJsonObject{{"lat", "35"}, {"lon", "51"}, {"display_name", QString::number(i)}, {"address", QJsonObject{}}});
  }
  world.post(QStringLiteral("faults"),
             QJsonObject{{"path", "/geocoder/search.php"}, {"status", 200}, {"body", many}, {"times", 1}});
  const auto capped = await(map.searchPlaces("x"));
  ASSERT_TRUE(capped);
  EXPECT_EQ(capped->size(), 5u);

  world.post(QStringLiteral("faults"),
             QJsonObject{{"path", "/geocoder/search.php"}, {"status", 200}, {"body", ""}, {"times", 1}});
  const auto none = await(map.searchPlaces("x"));
  // An empty body gives a result that is present but holds no places; only the failed connection
  // below gives no result at all.
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty()) << "an answer without a body";

  // Points at a local port where nothing is expected to listen, so the connection itself fails and
  // no HTTP status comes back.
  useGeocoder(QUrl(QStringLiteral("http://127.0.0.1:1/geocoder/")));
  EXPECT_FALSE(await(app->mapRepository().searchPlaces("ونک")));
  EXPECT_TRUE(errors.empty()) << "no toast: the map page says so itself";
}

}  // namespace
