/*
 * Checks the paged first download, the record count and the synchronisation of api::InitialApi
 * against a server double. Tests shape the double's answers by adding files or setting faults on a
 * path, then compare the results with its request log. The synchronisation is read in two forms,
 * decoded and as checked text, which have to agree. The last test leaves the API class aside and
 * compares the JSON text reader with the library's parser, record by record.
 */
#include "api_test_support.h"

#include "api/initial_api.h"
#include "platform/json_input.h"
#include "testsupport/same_json.h"

namespace {

using api::InitialApi;
using api::Json;
using apitest::ApiWorld;
using apitest::await;

// The first download runs with a facade whose live channel never joins: every path here must go
// out all the same.
class InitialApiTest : public ApiWorld {
 protected:
  void SetUp() override {
    ApiWorld::SetUp();
    // Cleared before login(), so that signing in also runs without the live channel.
    joined = false;
    std::tie(access, refresh) = login();
  }

  // Gives 0 for a failed page and for one without data, so a zero alone does not tell an empty
  // page from a failure.
  std::size_t itemsOf(const api::PageResult& page) {
    return page.ok() && page.answer->contains("data") ? page.answer->at("data").size() : 0;
  }

  std::string access, refresh;
};

TEST_F(InitialApiTest, FilesArriveInPagesOfFiveHundred) {
  const InitialApi initial = api->initialApi();
  // Page one stands for the whole fixture, which holds while that has no more than 500 files. The
  // assertion below keeps the unsigned subtraction from wrapping.
  const std::size_t seeded = itemsOf(await(initial.getFiles(access, refresh, 1)));
  ASSERT_LT(seeded, 1234u);
  world.post(QStringLiteral("files"), QJsonObject{{"count", static_cast<int>(1234 - seeded)}});

  std::vector<std::size_t> sizes;
  for (int page = 1; page <= 4; ++page) sizes.push_back(itemsOf(await(initial.getFiles(access, refresh, page))));
  // 1234 files make 500 + 500 + 234, and the page past the end is an empty success. The log then
  // has five entries, the first request included, so index 4 is page 4.
  EXPECT_EQ(sizes, (std::vector<std::size_t>{500, 500, 234, 0}));
  const auto log = requests("initial/property");
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[4].at("method"), "GET");
  EXPECT_EQ(log[4].at("query").at("page"), "4");
  EXPECT_EQ(log[4].at("body"), Json::object());
  EXPECT_GE(await(initial.getInitialCount(access, refresh)), 1234);
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(stamps.empty());
}

// Every kind of page reaches its own path with the page number.
TEST_F(InitialApiTest, EachKindHasItsPath) {
  const InitialApi initial = api->initialApi();
  using Getter = QCoro::Task<api::PageResult> (InitialApi::*)(std::string, std::string, int) const;
  // The getters share one signature, so a row can pair a member pointer with its path. Some names
  // differ from their paths: getFileNotes reads initial/property_activity.
  const std::pair<Getter, const char*> kinds[] = {
      {&InitialApi::getAgent, "initial/agent"},          {&InitialApi::getContacts, "initial/contact"},
      {&InitialApi::getDistricts, "initial/district"},   {&InitialApi::getHashtags, "initial/hashtag"},
      {&InitialApi::getFolvans, "initial/folvan"},       {&InitialApi::getShelves, "initial/shelf"},
      {&InitialApi::getNotes, "initial/note"},           {&InitialApi::getTasks, "initial/task"},
      {&InitialApi::getFileNotes, "initial/property_activity"},
      {&InitialApi::getUnseen, "initial/property_seen"},
  };
  for (const auto& [getter, path] : kinds) {
    SCOPED_TRACE(path);
    // Page 2, because a getter that ignored its argument and asked for the first page would pass
    // with 1.
    const api::PageResult page = await((initial.*getter)(access, refresh, 2));
    EXPECT_TRUE(page.ok());
    const auto log = requests(path);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].at("query").at("page"), "2");
  }
}

// A page that fails is a failure with the class's text; a page is otherwise passed on as the
// server sent it, its own "ok" member included.
TEST_F(InitialApiTest, PageFailuresAndOddAnswers) {
  const InitialApi initial = api->initialApi();
  fault({{"path", "initial/property"}, {"status", 500}, {"times", 1}});
  const api::PageResult failed = await(initial.getFiles(access, refresh, 1));
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(failed.error, InitialApi::kPageError);

  fault({{"path", "initial/property"}, {"status", 200}, {"body", QJsonObject{{"ok", true}, {"data", QJsonArray{}}}}});
  const api::PageResult odd = await(initial.getFiles(access, refresh, 1));
  ASSERT_TRUE(odd.ok());
  EXPECT_EQ(odd.answer->at("ok"), true);

  struct CountCase {
    const char* name;
    QJsonObject body;
  };
  // Only a whole number at data.count is taken. The text "5" and the real 5.5 are not converted to
  // 5; they give -1, the same value as a cut connection further down.
  const CountCase counts[] = {
      {"no data", {{"statusCode", 200}}},
      {"count as text", {{"statusCode", 200}, {"data", QJsonObject{{"count", "5"}}}}},
      {"count as real", {{"statusCode", 200}, {"data", QJsonObject{{"count", 5.5}}}}},
      {"data as list", {{"statusCode", 200}, {"data", QJsonArray{5}}}},
  };
  for (const CountCase& c : counts) {
    SCOPED_TRACE(c.name);
    // These faults carry no times limit, so the former case's fault is removed before the next is
    // set.
    world.del(QStringLiteral("faults"));
    fault({{"path", "initial/count"}, {"status", 200}, {"body", c.body}});
    EXPECT_EQ(await(initial.getInitialCount(access, refresh)), -1);
  }
  world.del(QStringLiteral("faults"));
  fault({{"path", "initial/count"}, {"cutAfter", 3}});
  EXPECT_EQ(await(initial.getInitialCount(access, refresh)), -1);
}

TEST_F(InitialApiTest, SyncAsksForTheChangesAfterItsTime) {
  const InitialApi initial = api->initialApi();
  const auto first = await(initial.sync(access, refresh, 0));
  ASSERT_TRUE(first);
  ASSERT_TRUE(first->contains("timestamp"));
  const std::int64_t since = first->at("timestamp").get<std::int64_t>();

  // The double answers with the ids of the files it made. The delta must hold this one file and
  // none of those that were there before the first answer's timestamp.
  const QJsonArray added = world.post(QStringLiteral("files"), QJsonObject{{"count", 1}}).toArray();
  ASSERT_EQ(added.size(), 1);
  const auto delta = await(initial.sync(access, refresh, since));
  ASSERT_TRUE(delta);
  const Json& files = delta->at("data").at("properties");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].at("_id"), added.at(0).toString().toStdString());
  const auto log = requests("initial/sync");
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].at("query").at("timestamp"), "0");
  EXPECT_EQ(log[1].at("query").at("timestamp"), std::to_string(since));
  // Public answers never move anything forward.
  EXPECT_TRUE(stamps.empty());
}


// The synchronisation reads its answer undecoded: whatever answer it is given, it must accept and
// refuse what the decoded request does, and its text must decode to the same value.
TEST_F(InitialApiTest, AnUndecodedSyncAnswerIsCheckedAsTheDecodedOne) {
  const InitialApi initial = api->initialApi();
  struct Case {
    const char* name;
    QString body;
    bool answered;
  };
  const Case cases[] = {
      {"spaces and escapes", QStringLiteral(R"( { "statusCode" : 200 , "data" : { "properties" : [ {"_id": "a\"]}\u0041"} ] }, "timestamp" : 5 } )"), true},
      {"no envelope fields", QStringLiteral(R"({"data":{"note":[]}})"), true},
      {"error in the envelope", QStringLiteral(R"({"statusCode":422,"message":"نه","data":{}})"), false},
      {"status as text", QStringLiteral(R"({"statusCode":"200","data":{}})"), false},
      {"timestamp as text", QStringLiteral(R"({"data":{},"timestamp":"5"})"), false},
      {"timestamp under an escaped key", QStringLiteral(R"({"data":{},"\u0074imestamp":"5"})"), false},
      {"timestamp as a list", QStringLiteral(R"({"data":{},"timestamp":[5]})"), false},
      {"the last of a repeated key", QStringLiteral(R"({"timestamp":"x","data":{},"timestamp":7})"), true},
      {"cut short", QStringLiteral(R"({"data":{"note":[)"), false},
      {"not an object", QStringLiteral(R"([{"data":{}}])"), false},
      {"nested too deep", QStringLiteral("{\"data\":") + QString(70, u'[') + QString(70, u']') + u'}', false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world.del(QStringLiteral("faults"));
    // One fault answers both calls below, so the two forms are compared on the same body.
    fault({{"path", "initial/sync"}, {"status", 200}, {"body", c.body}});
    const auto decoded = await(initial.sync(access, refresh, 0));
    const auto text = await(initial.syncUndecoded(access, refresh, 0));
    EXPECT_EQ(bool(decoded), c.answered);
    ASSERT_EQ(bool(text), c.answered);
    if (text) EXPECT_EQ(Json::parse(text->bytes().toStdString()), *decoded);
  }
}

// Every record of a synchronisation of the demo agency, decoded from its checked text, is the
// value the library's parser gives it.
TEST(InitialApiDemoTest, TheDemoSyncRecordsDecodeAsTheParserReadsThem) {
  const testsupport::DevServerWorld demo(QStringLiteral("demo"));
  ASSERT_TRUE(demo.ok()) << demo.error().toStdString();
  const QByteArray token = demo.login(QStringLiteral("manager")).value("access_token").toString().toUtf8();
  // Files the double makes as its agencies' files are made, logged so that the delta carries them.
  demo.post(QStringLiteral("files"), QJsonObject{{QStringLiteral("count"), 300}});
  const auto answer = demo.call("GET", QStringLiteral("v1/initial/sync?timestamp=0"), {}, token);
  ASSERT_EQ(answer.status, 200);
  // The view points into answer.body, which therefore has to stay alive and unchanged while the
  // text is used.
  const auto text = platform::JsonText::checked(std::string_view(answer.body.constData(), answer.body.size()));
  ASSERT_TRUE(text);
  const auto data = text->member("data");
  ASSERT_TRUE(data && data->isObject());
  std::size_t records = 0;
  // Parsed by the library just to learn the names of the lists; the records themselves are taken
  // from the checked text.
  const Json kinds = Json::parse(data->text());
  for (const auto& [kind, list] : kinds.items()) {
    const auto listText = data->member(kind);
    ASSERT_TRUE(listText) << kind;
    // A structured binding cannot be captured by a plain [&] before C++20, hence the copy of kind.
    listText->forEachItem([&, kind = kind](const platform::JsonText& item) {
      ++records;
      EXPECT_TRUE(testsupport::sameJson(item.decode(), Json::parse(item.text()))) << kind << ": " << item.text();
    });
  }
  // The 300 files posted above guarantee this minimum, so the comparison cannot pass by looping
  // over nothing.
  EXPECT_GE(records, 300u);
}

}  // namespace
