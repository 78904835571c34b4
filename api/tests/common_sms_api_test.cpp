/*
 * Checks the version check, the announcements, counts and colleagues, and the SMS panel against
 * the server double, comparing what each call returns with what the double logged. Faults set on a
 * path replace the double's own answer, which is how answers without usable data are tried. Later
 * steps read back what earlier ones saved, so the order within a test matters. The errors list is
 * checked at the end of each test, so a failure the callers should not see would show there.
 */
#include "endpoint_test_support.h"

#include "api/common_api.h"
#include "api/sms_provider_api.h"

namespace {

using api::Json;
using apitest::ApiWorld;

using apitest::sameJson;
using apitest::settle;

// The SMS panel test below runs on this fixture too.
class CommonApiTest : public apitest::EndpointWorld {};

// The version check goes out before sign-in, carries this build and platform whatever the
// device holds, and points the newer parts at the double's archives.
TEST_F(CommonApiTest, VersionCheck) {
  joined = false;
  // The arguments are the assets, structure and wallpapers versions, in that order, as the body
  // below shows; the application version and the platform are added by the call itself.
  const auto answer = settle(api->commonApi().checkVersion(3, 5, 2));
  ASSERT_TRUE(answer);
  const auto sent = requests("version/check");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sameJson(
      sent[0].at("body"),
      R"({"application_version":233,"assets_version":3,"structure_version":5,"wallpapers_version":2,"platform":64})"));
  // The header is missing altogether, not present with an empty token.
  EXPECT_FALSE(sent[0].at("headers").contains("authorization"));

  // The double holds structure 3, assets 4, wallpapers 2.
  EXPECT_FALSE(answer->structure.update);
  // Assets 3 was sent against 4 held, so an update comes with its data; structure 5 against 3 held
  // gives none.
  ASSERT_TRUE(answer->assets.update && answer->assets.data);
  EXPECT_EQ(answer->assets.data->url, world.files().toString().toStdString() + "archives/assets.zip");
  EXPECT_EQ(answer->assets.data->version, 4);
  EXPECT_FALSE(answer->app.update);

  // -1 lies below each version held, so structure and wallpapers, which needed no update or went
  // unchecked above, now come with data.
  const auto fresh = settle(api->commonApi().checkVersion(-1, -1, -1));
  ASSERT_TRUE(fresh && fresh->structure.data && fresh->wallpapers.data && fresh->wallpapers.data->walls);
  EXPECT_EQ(fresh->structure.data->url, world.files().toString().toStdString() + "archives/structure.zip");
  EXPECT_EQ(fresh->wallpapers.data->walls->size(), 20u);
  // The archive is also fetched from the double, and "PK" is how a zip file begins.
  const auto archive = world.call("GET", "files/archives/structure.zip");
  EXPECT_EQ(archive.status, 200);
  EXPECT_TRUE(archive.body.startsWith("PK"));

  // An answer without "data" is no answer; a failure is silent (the path is public).
  fault(QJsonObject{
      {"path", "version/check"}, {"status", 200}, {"body", QJsonObject{{"statusCode", 200}}}, {"times", 1}});
  EXPECT_FALSE(settle(api->commonApi().checkVersion(3, 5, 2)));
  // The first fault was used up by one request ("times" is 1), so this one answers the next call
  // alone.
  fault(QJsonObject{{"path", "version/check"}, {"status", 200}, {"body", "not json"}, {"times", 1}});
  EXPECT_FALSE(settle(api->commonApi().checkVersion(3, 5, 2)));
  EXPECT_TRUE(errors.empty());
}

TEST_F(CommonApiTest, AnnouncementsCountsAndColleagues) {
  const auto [a, r] = login();
  const api::CommonApi common = api->commonApi();

  const auto announcements = settle(common.getAnnouncements(a, r));
  ASSERT_TRUE(announcements);
  EXPECT_EQ(announcements->size(), 3u);
  const auto asked = requests("announcement/latest");
  ASSERT_EQ(asked.size(), 1u);
  // Query values are text, so both numbers appear in quotes.
  EXPECT_EQ(asked[0].at("query").dump(), R"({"platform":"64","version":"233"})");
  // The result of the report itself is not looked at; its effect is read from a freshly fetched
  // list.
  settle(common.seenAnnouncement(a, r, *announcements->front().serverId));
  EXPECT_EQ(settle(common.getAnnouncements(a, r))->front().unseen, false);

  const auto count = settle(common.getCount(a, r));
  ASSERT_TRUE(count);
  EXPECT_EQ(count->conversation, 1);
  // The envelope is sound but its data is an empty object: that has to count as no answer, not as
  // counts of zero.
  fault(QJsonObject{
      {"path", "common/count"}, {"status", 200}, {"body", QJsonObject{{"statusCode", 200}, {"data", QJsonObject{}}}}});
  EXPECT_FALSE(settle(common.getCount(a, r)));

  const auto colleagues = settle(common.getColleagues(a, r, 35.7575, 51.41, 1));
  ASSERT_TRUE(colleagues);
  ASSERT_EQ(colleagues->size(), 1u);
  EXPECT_EQ(colleagues->front().serverId, "5e0000000000000000000008");
  ASSERT_TRUE(colleagues->front().channel);
  EXPECT_EQ(colleagues->front().channel->link, "neighbour_estate");
  const Json query = requests("colleague").back().at("query");
  // The coordinates go out in their short decimal form, without padding zeros or lost digits.
  EXPECT_EQ(query.at("lat"), "35.7575");
  EXPECT_EQ(query.at("lng"), "51.41");
  EXPECT_EQ(query.at("page"), "1");
  // This covers the unusable count above as well: it gave no answer, yet no error was reported.
  EXPECT_TRUE(errors.empty());
}

// The SMS panel: what each operation sends (the user's template type always 10), and a panel
// that never holds a password or token.
TEST_F(CommonApiTest, SmsPanel) {
  const auto [a, r] = login();
  const api::SMSProviderApi sms = api->smsProviderApi();
  const auto providers = settle(sms.getSMSProviderList(a, r));
  ASSERT_TRUE(providers);
  ASSERT_FALSE(providers->data.empty());

  // Signing in to a provider by token sends no username or password fields, and signing in by name
  // sends no token field.
  ASSERT_TRUE(settle(sms.saveConfigWithToken(a, r, 1, "tok-secret", "3000")));
  EXPECT_TRUE(sameJson(lastBody("sms-provider/config"), R"({"provider":1,"token":"tok-secret","sender":"3000"})"));
  ASSERT_TRUE(settle(sms.saveConfigWithUserName(a, r, 2, "agency", "pass-secret", "1000")));
  EXPECT_TRUE(sameJson(lastBody("sms-provider/config"),
                       R"({"provider":2,"username":"agency","password":"pass-secret","sender":"1000"})"));

  // No type is passed here; the 10 in the body comes from the call itself, whereas editSMSTemplate
  // below takes the type from its caller.
  const auto saved = settle(sms.saveSMSTemplate(a, r, "خوش آمد", "سلام"));
  ASSERT_TRUE(saved);
  EXPECT_TRUE(
      sameJson(lastBody("sms-provider/config/template"), R"({"subject":"خوش آمد","content":"سلام","type":10})"));
  const auto panelJson = settle(sms.getConfig(a, r));
  ASSERT_TRUE(panelJson);
  const api::SmsProviderModel panel = api::SmsProviderModel::fromJson(*panelJson);
  ASSERT_TRUE(panel.config && panel.templates);
  // One configuration for each of the two saves above.
  ASSERT_EQ(panel.config->size(), 2u);
  // Both kinds of secret were sent a moment ago, so their absence here says something about what
  // is read back.
  for (const api::Config& c : *panel.config) {
    EXPECT_FALSE(c.password.has_value());
    EXPECT_FALSE(c.token.has_value());
  }
  // Provider 2 was saved last and is the active one.
  EXPECT_EQ(panel.activeConfig()->provider, 2);
  const std::string id = *panel.templates->front().id;

  ASSERT_TRUE(settle(sms.editSMSTemplate(a, r, id, "نو", "متن", 11)));
  EXPECT_TRUE(sameJson(lastBody(QString("sms-provider/config/template/") + QString::fromStdString(id)),
                       R"({"subject":"نو","content":"متن","type":11})"));
  // The recipient's digits become ASCII on the way out.
  ASSERT_TRUE(settle(sms.sendSMS(a, r, 1, {"۰۹۱۲۱۱۱۱۱۱۱"}, "بازدید")));
  EXPECT_TRUE(sameJson(lastBody("sms-provider/send"), R"({"provider":1,"to":["09121111111"],"message":"بازدید"})"));
  ASSERT_TRUE(settle(sms.deleteSMSTemplate(a, r, id)));
  // Editing used this same path, so back() is needed to pick the latest request, the deletion.
  EXPECT_EQ(requests(QString("sms-provider/config/template/") + QString::fromStdString(id)).back().at("method"),
            "DELETE");
  EXPECT_TRUE(errors.empty());
}

}  // namespace
