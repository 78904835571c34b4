/*
 * Drives api::FileApi against a server double and checks both sides of an exchange: what the
 * double logged and what the caller got back. SetUp signs in, the tests await calls made through
 * files() with that token pair, then read the request log, the collected errors or the returned
 * models. Log and errors build up over a test, so a test that counts entries uses a path once or
 * clears the log first. The relay fixture adds to the same sign-in and swaps the process-wide
 * deployment for the length of a test.
 */
#include "record_test_support.h"

#include <functional>

#include "api/file_api.h"
#include "local_database/models/filter/filter_model.h"
#include "platform/deployment.h"

namespace {

using api::FileApi;
using api::Json;
using apitest::ApiWorld;
using apitest::await;

// Files of the small fixture's agency.
const std::string kMine = "5e0000000000000000001001";     // the manager's own
const std::string kAgents = "5e0000000000000000001002";   // handled by agent-no-rights
const std::string kPrivate = "5e0000000000000000001003";  // agent-all-rights' private file
const std::string kAgentAll = "5e0000000000000000000004";

class FileApiTest : public ApiWorld {
 protected:
  void SetUp() override {
    ApiWorld::SetUp();
    std::tie(access, refresh) = login();
  }

  // The one request of a path, as the double recorded it.
  Json only(const std::string& path) {
    // EXPECT rather than ASSERT, since a fatal assertion can only stand in a function returning
    // void. With nothing logged the caller gets a null value, with several entries the last one.
    const auto log = apitest::orderedRequests(world, path);
    EXPECT_EQ(log.size(), 1u) << path;
    return log.empty() ? Json() : log.back();
  }

  FileApi files() const { return api->fileApi(); }

  std::string access, refresh;
};

// What each operation sends: method, path (trailing slashes kept) and the body in its order.
TEST_F(FileApiTest, RequestShapes) {
  const localdb::FilterModel filter("district_ref", localdb::FilterValueModel("5e000000000000000000a401"));
  // The description holds the Persian digit ۳, while the bodies expected of create and edit hold
  // the Latin 3: digits are converted on the way out, the other letters stay.
  const Json form = {{"trade_ref", 1}, {"type", 50}, {"info", {{"desc", "آپارتمان ۳ خوابه"}}}};
  // The call is wrapped in a function because a task starts running once it is created; stored as
  // tasks, the whole table would send its requests at once.
  struct Case {
    const char* method;
    std::string path;
    std::string body;
    std::function<QCoro::Task<std::optional<Json>>()> call;
  };
  // The lambdas below capture these by reference, so they have to outlive the loop.
  const FileApi f = files();
  const std::string a = access, r = refresh;
  // Parameter order and body order differ: archive takes date 0, the ids, then trade type 10, and
  // sends property_ids, trade_type, date. No path occurs twice, which the lookup by path in the
  // loop needs because the log is not cleared between cases.
  const Case cases[] = {
      {"POST", "/v1/property", R"({"trade_ref":1,"type":50,"info":{"desc":"آپارتمان 3 خوابه"}})",
       [&] { return f.create(a, r, form); }},
      {"PUT", "/v1/property/edit/" + kMine, R"({"trade_ref":1,"type":50,"info":{"desc":"آپارتمان 3 خوابه"}})",
       [&] { return f.edit(a, r, form, kMine); }},
      {"POST", "/v1/property/copy/" + kMine, "{}", [&] { return f.copy(a, r, kMine); }},
      {"POST", "/v1/property/seen/", R"({"property_code":4711})", [&] { return f.seenFile(a, r, 4711); }},
      {"POST", "/v1/property/send/", R"({"property_ids":[")" + kMine + R"("],"receivers":[")" + kAgentAll + R"("]})",
       [&] { return f.sendFiles(a, r, {kMine}, {kAgentAll}); }},
      {"PUT", "/v1/property/property_hashtag/" + kMine,
       R"({"hashtag_add":["5e000000000000000000a501"],"hashtag_remove":[]})",
       [&] { return f.hashtag(a, r, {"5e000000000000000000a501"}, kMine, {}); }},
      {"PUT", "/v1/property/label", R"({"property_id":")" + kMine + R"(","type":2})",
       [&] { return f.label(a, r, kMine, 2); }},
      {"PUT", "/v1/property/pin", R"({"property_ids":[")" + kMine + R"("],"type":true})",
       [&] { return f.pin(a, r, {kMine}, true); }},
      {"PUT", "/v1/property/archive",
       R"({"property_ids":[")" + kMine + R"(",")" + kAgents + R"("],"trade_type":10,"date":0})",
       [&] { return f.archive(a, r, 0, {kMine, kAgents}, 10); }},
      {"PUT", "/v1/property/delete", R"({"property_ids":[")" + kAgents + R"("],"type":true})",
       [&] { return f.deleteFiles(a, r, {kAgents}, true); }},
      {"PUT", "/v1/property/die", R"({"property_ids":[")" + kAgents + R"("],"type":true})",
       [&] { return f.die(a, r, {kAgents}, true); }},
      {"PUT", "/v1/property/clean",
       R"({"type":50,"trade_ref":1,"filter":[{"key":"district_ref","value":{"value_1":"5e000000000000000000a401"}}]})",
       [&] { return f.emptyRecycleBin(a, r, {filter}, 50, 1); }},
      {"PUT", "/v1/property/assign/", R"({"property_ids":[")" + kMine + R"("],"agent_id":")" + kAgentAll + R"("})",
       [&] { return f.filesAssignToAgent(a, r, kAgentAll, {kMine}); }},
      {"PUT", "/v1/property/due_date", R"({"property_id":")" + kMine + R"(","date":1717000000000})",
       [&] { return f.date(a, r, kMine, 1717000000000); }},
      {"PUT", "/v1/property/tag/" + kMine, R"({"tag_for":")" + kAgents + R"(","type":52,"status":-1})",
       [&] { return f.tag(a, r, kMine, kAgents, 52, -1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    (void)await(c.call());
    const Json entry = only(c.path);
    EXPECT_EQ(entry.value("method", ""), c.method);
    // Compared as text, so a changed key order fails too.
    EXPECT_EQ(entry.value("body", Json()).dump(), c.body);
  }
}

// The answers come back whole; the double's refusal reaches onError and the caller gets
// nothing; an id that is no server id sends nothing.
TEST_F(FileApiTest, AnswersRefusalsAndBadIds) {
  const auto made = await(files().create(access, refresh, {{"trade_ref", 1}, {"type", 50}}));
  ASSERT_TRUE(made);
  EXPECT_EQ(made->at("data").at("type"), 50);
  const auto copied = await(files().copy(access, refresh, made->at("data").at("_id").get<std::string>()));
  ASSERT_TRUE(copied);
  EXPECT_NE(copied->at("data").at("_id"), made->at("data").at("_id"));
  EXPECT_TRUE(errors.empty());

  const auto [agentAccess, agentRefresh] = login(QStringLiteral("agent-no-rights"));
  EXPECT_FALSE(await(files().create(agentAccess, agentRefresh, {{"trade_ref", 1}, {"type", 50}})));
  // Comparing the whole vector also proves that the refusal was reported just once.
  EXPECT_EQ(errors, std::vector<std::string>{"دسترسی شما به این بخش توسط مدیریت محدود شده است."});

  errors.clear();
  world.del(QStringLiteral("requests"));
  // Put into an address unchanged, "?" would begin a query and "../" would lead to another path.
  // Both calls are stopped before sending, each with one error, and the log stays empty.
  EXPECT_FALSE(await(files().copy(access, refresh, "x?y")));
  EXPECT_FALSE(await(files().tag(access, refresh, "../x", kMine, 50, 1)));
  EXPECT_EQ(errors.size(), 2u);
  EXPECT_TRUE(world.requests().isEmpty());
}

// Empty text, no location and an empty list each leave their member out, down to {} when nothing
// is given. Members that are present go out as media, description, district, map, though the
// parameters come as description, district, map, media.
TEST_F(FileApiTest, PublicInfoMembersOnlyWhenPresent) {
  const api::Location tehran{35.7, 51.4};
  struct Case {
    const char* name;
    std::string description, district;
    std::optional<api::Location> map;
    std::vector<std::string> media;
    const char* body;
  };
  // The full case has to stay last: the reading after the loop expects its values.
  const Case cases[] = {
      {"nothing", "", "", std::nullopt, {}, "{}"},
      {"a location alone", "", "", tehran, {}, R"({"public_map":{"lat":35.7,"lng":51.4}})"},
      {"all four", "نورگیر", "5e000000000000000000a601", tehran, {"https://x/1.jpg", "https://x/2.jpg"},
       R"({"public_media":["https://x/1.jpg","https://x/2.jpg"],"public_description":"نورگیر",)"
       R"("public_district":"5e000000000000000000a601","public_map":{"lat":35.7,"lng":51.4}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one path, and only() expects a single entry.
    world.del(QStringLiteral("requests"));
    EXPECT_TRUE(await(files().setPublicInfo(access, refresh, kMine, c.description, c.district, c.map, c.media)));
    const Json entry = only("/v1/property/public_info/" + kMine);
    EXPECT_EQ(entry.value("method", ""), "PUT");
    EXPECT_EQ(entry.value("body", Json()).dump(), c.body);
  }
  // What was set last reads back, the district as its record.
  const auto info = await(files().getPublicInfo(access, refresh, kMine));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->publicDescription, "نورگیر");
  ASSERT_TRUE(info->publicDistrict);
  EXPECT_EQ(info->publicDistrict->title, "ونک");
  EXPECT_EQ(info->publicMap, tehran);
  EXPECT_EQ(requests("/v1/property/public_info/" + QString::fromStdString(kMine)).back().at("method"), "GET");
}

TEST_F(FileApiTest, FileLogsAndUnreadableAnswers) {
  // Archiving first gives the file the log entry that is read next.
  ASSERT_TRUE(await(files().archive(access, refresh, 0, {kMine}, 9)));
  const auto logs = await(files().getFileLogs(access, refresh, kMine));
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].fileRef, kMine);
  EXPECT_FALSE(logs[0].serverId.empty());

  // No answer: an empty list (the failure was shown once).
  fault({{"path", QString::fromStdString("property/logs/" + kMine)}, {"cutAfter", 5}, {"times", 1}});
  EXPECT_TRUE(await(files().getFileLogs(access, refresh, kMine)).empty());
  EXPECT_EQ(errors, std::vector<std::string>{api::Connection::kServerError});

  // An answer the models cannot read fails the call with the reading error.
  const QJsonObject badEntry{{"statusCode", 200}, {"data", QJsonArray{QJsonObject{{"desc", "<p>x</p>"}}}}};
  // The status is 200 and the body is valid JSON, so it is the model that fails: this entry has
  // nothing but desc, and public_media below is text instead of a list.
  fault({{"path", QString::fromStdString("property/logs/" + kMine)}, {"status", 200}, {"body", badEntry}});
  EXPECT_TRUE(apitest::failsReading(files().getFileLogs(access, refresh, kMine)));
  const QJsonObject badInfo{{"statusCode", 200}, {"data", QJsonObject{{"public_media", "one"}}}};
  fault({{"path", QString::fromStdString("property/public_info/" + kMine)}, {"status", 200}, {"body", badInfo}});
  EXPECT_TRUE(apitest::failsReading(files().getPublicInfo(access, refresh, kMine)));
}

// The relay: a form outside the REST interface, to the deployment's relay endpoint.
class TelegramRelayTest : public FileApiTest {
 protected:
  void SetUp() override {
    FileApiTest::SetUp();
    // Taken before the change, because the current deployment is shared by the whole process and
    // TearDown needs the former one.
    saved = platform::Deployment::current();
    platform::Deployment withRelay = saved;
    withRelay.relay = world.relay();
    platform::Deployment::setCurrent(withRelay);
    relayPath = world.relay().path() + QStringLiteral("channel_api.php");
  }
  // Runs even when an assertion ends the test early, so a changed relay does not leak into later
  // tests.
  void TearDown() override { platform::Deployment::setCurrent(saved); }

  bool send(std::vector<std::string> pictures, std::string text = "متن") {
    return await(files().sendToTelegram("@agency", std::move(pictures), std::move(text)));
  }

  platform::Deployment saved;
  QString relayPath;
};

TEST_F(TelegramRelayTest, FormFieldsInOrder) {
  // "+" and "&" have a meaning of their own in a form body and arrive whole only if escaped. The
  // Persian digits stay as typed here, unlike those in the property bodies.
  const std::string text = "قیمت ۱۲ + ۳ & نقد";
  EXPECT_TRUE(send({}, text));
  EXPECT_TRUE(send({"https://x/1.jpg", "https://x/2.jpg", "https://x/3.jpg"}));
  const auto log = apitest::orderedRequests(world, relayPath.toStdString());
  ASSERT_EQ(log.size(), 2u);
  // Without pictures the form has no pics field at all, not an empty one.
  EXPECT_EQ(log[0].at("body").dump(), Json({{"channel", "@agency"}, {"text", text}}).dump());
  EXPECT_EQ(log[1].at("body").dump(),
            Json({{"channel", "@agency"}, {"text", "متن"}, {"pics", {"https://x/1.jpg", "https://x/2.jpg", "https://x/3.jpg"}}})
                .dump());
  for (const Json& entry : log) {
    EXPECT_EQ(entry.at("headers").at("content-type"), "application/x-www-form-urlencoded");
    // The sign-in tokens belong to the REST interface and must not travel to the relay.
    EXPECT_FALSE(entry.at("headers").contains("authorization"));
  }
  EXPECT_TRUE(errors.empty());
}

TEST_F(TelegramRelayTest, TrueOnlyForASuccessStatus) {
  const QString path = relayPath;
  // This fault and the next serve one request each, so the three sends give false for the status
  // 500, false for the cut connection and true once no fault is left.
  fault({{"path", path}, {"status", 500}, {"body", "error"}, {"times", 1}});
  EXPECT_FALSE(send({}));
  fault({{"path", path}, {"cutAfter", 1}, {"times", 1}});
  EXPECT_FALSE(send({}));
  EXPECT_TRUE(send({}));

  // A wrong token is the relay's refusal.
  platform::Deployment wrong = platform::Deployment::current();
  // The token is a segment of the relay's address, so a wrong one is made by changing the URL.
  wrong.relay = world.url(QStringLiteral("relay/%1/").arg(QString(35, QLatin1Char('x'))));
  platform::Deployment::setCurrent(wrong);
  EXPECT_FALSE(send({}));

  // No relay in the deployment: nothing is sent.
  world.del(QStringLiteral("requests"));
  wrong.relay = QUrl();
  platform::Deployment::setCurrent(wrong);
  EXPECT_FALSE(send({"https://x/1.jpg"}));
  EXPECT_TRUE(world.requests().isEmpty());
  // Covers the whole test: a failed send is told by its false result alone and never through
  // onError.
  EXPECT_TRUE(errors.empty());
}

}  // namespace
