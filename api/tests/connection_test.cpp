#include "api_test_support.h"

#include <chrono>

namespace {

using api::Connection;
using api::Json;
using api::Method;
using api::Path;
using api::Request;
using apitest::ApiWorld;

class ConnectionTest : public ApiWorld {
 protected:
  void SetUp() override {
    ApiWorld::SetUp();
    token = login().first;
  }
  std::string token;
};

std::string header(const Json& entry, const char* name) {
  const Json& headers = entry.at("headers");
  return headers.contains(name) ? headers.at(name).get<std::string>() : std::string("<absent>");
}

// Which requests carry the bearer token, the JSON content type and a body, GET included.
TEST_F(ConnectionTest, TokenHeaderAndBody) {
  send("note", {.accessToken = token});
  send("friend", {.accessToken = token, .method = Method::Get});
  send("province", {.accessToken = token, .method = Method::Get});
  send("version/check", {.accessToken = token, .method = Method::Get});
  send(Path("channel/link_validator/").text("version2"), {.accessToken = token, .method = Method::Get});
  send("auth/request-code", {.data = {{"mobile", "09120000001"}}});

  struct Case {
    const char* path;
    const char* method;
    std::string authorization;
    const char* body;
  };
  const Case cases[] = {
      {"/v1/note", "POST", "Bearer " + token, "{}"},
      {"/v1/friend", "GET", "Bearer " + token, "{}"},
      {"/v1/province", "GET", "<absent>", "{}"},
      {"/v1/version/check", "GET", "<absent>", "{}"},
      {"/v1/channel/link_validator/version2", "GET", "Bearer " + token, "{}"},
      // No token given: the header is there with nothing after "Bearer".
      {"/v1/auth/request-code", "POST", "Bearer", R"({"mobile":"09120000001"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto log = requests(c.path);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].at("method"), c.method);
    EXPECT_EQ(header(log[0], "content-type"), "application/json");
    // Node trims the blank that follows a bare "Bearer".
    EXPECT_EQ(header(log[0], "authorization").substr(0, c.authorization.size()), c.authorization);
    EXPECT_EQ(log[0].at("body").dump(), c.body);
  }
}

// Non-public requests wait for the live channel; public and token-exempt ones do not.
TEST_F(ConnectionTest, OfflineRefusal) {
  joined = false;
  EXPECT_FALSE(send("note", {.accessToken = token}));
  EXPECT_FALSE(send(Path("channel/link_validator/").text("version2"), {.method = Method::Get}));
  EXPECT_FALSE(send("channel", {.method = Method::Get}));
  EXPECT_EQ(errors, std::vector<std::string>(3, Connection::kOfflineError));
  EXPECT_TRUE(requests("note").empty());
  EXPECT_TRUE(requests("channel/link_validator/version2").empty());
  EXPECT_TRUE(requests("channel").empty());

  send("initial/property", {.method = Method::Get, .query = {{"page", 1}}});
  send("initial/sync", {.method = Method::Get});
  send("channel/", {.method = Method::Get});
  send("province", {.method = Method::Get});
  send("version/check", {.method = Method::Get});
  const auto pages = requests("initial/property");
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].at("query").at("page"), "1");
  for (const char* path : {"initial/sync", "/v1/channel/", "province", "version/check"}) {
    EXPECT_EQ(requests(path).size(), 1u) << path;
  }
}

// Digits of the body and the query become ASCII; the query is encoded value by value; doubled
// slashes collapse in the path; a refused segment sends nothing.
TEST_F(ConnectionTest, WhatReachesTheServer) {
  send("note", {.accessToken = token,
                .data = Json::parse(R"({"title":"یادداشت ۱۲","tags":{"کد۳":["٤٥"]},"n":7})"),
                .query = {{"q", "a+b&c"}, {"n", "۴۲"}, {"ids", Json::array({"x", "y"})}}});
  const auto notes = requests("note");
  ASSERT_EQ(notes.size(), 1u);
  // The log passes through Qt's JSON, which sorts keys: compare without order.
  EXPECT_EQ(nlohmann::json(notes[0].at("body")),
            nlohmann::json::parse(R"({"title":"یادداشت 12","tags":{"کد3":["45"]},"n":7})"));
  EXPECT_EQ(notes[0].at("query").at("q"), "a+b&c");
  EXPECT_EQ(notes[0].at("query").at("n"), "42");
  EXPECT_EQ(notes[0].at("query").at("ids"), Json::array({"x", "y"}));

  send(Path("contact/").add("/").id("65a1b2c3d4e5f60718293a4b"), {.method = Method::Delete});
  EXPECT_EQ(requests("/v1/contact/65a1b2c3d4e5f60718293a4b").size(), 1u);
  send("//shelf//", {.method = Method::Get, .version = 2});
  EXPECT_EQ(requests("/v2/shelf/").size(), 1u);

  errors.clear();
  EXPECT_FALSE(send(Path("contact/").id("a/../b"), {.method = Method::Delete}));
  EXPECT_FALSE(send(Path("agency/find/").mobile("0912 345"), {.method = Method::Get}));
  EXPECT_EQ(errors, std::vector<std::string>(2, Connection::kServerError));
  const QJsonArray all = world.requests();
  ASSERT_FALSE(all.isEmpty());
  EXPECT_EQ(all.last().toObject().value("path").toString().toStdString(), "/v2/shelf/");
}

// How answers are read: the envelope's statusCode wins over the HTTP status; failures report
// the server's message, or the general text when the answer says nothing readable.
TEST_F(ConnectionTest, EnvelopeTable) {
  struct Case {
    const char* name;
    QJsonObject fault;
    bool answered;
    const char* error;  // nullptr: none shown
  };
  const QJsonObject conflict{{"statusCode", 409}, {"message", "تکراری"}};
  const Case cases[] = {
      {"envelope error in a 200", {{"status", 200}, {"body", conflict}}, false, "تکراری"},
      {"500 with a message", {{"status", 500}, {"body", QJsonObject{{"message", "خطا"}}}}, false, "خطا"},
      {"500 without a message", {{"status", 500}, {"body", QJsonObject{{"data", 1}}}}, false, Connection::kServerError},
      {"502 with HTML", {{"status", 502}, {"body", "<html>bad gateway</html>"}}, false, Connection::kServerError},
      {"empty body", {{"status", 200}, {"body", ""}}, false, Connection::kServerError},
      {"statusCode 399", {{"status", 200}, {"body", QJsonObject{{"statusCode", 399}, {"data", 1}}}}, true, nullptr},
      {"statusCode 400", {{"status", 200}, {"body", QJsonObject{{"statusCode", 400}, {"message", "نه"}}}}, false, "نه"},
      {"statusCode as text", {{"status", 200}, {"body", QJsonObject{{"statusCode", "409"}}}}, false,
       Connection::kServerError},
      {"timestamp as text", {{"status", 200}, {"body", QJsonObject{{"timestamp", "1"}}}}, false,
       Connection::kServerError},
      {"a list, not an object", {{"status", 200}, {"body", QJsonArray{1, 2}}}, false, Connection::kServerError},
      {"cut in the middle", {{"cutAfter", 5}}, false, Connection::kServerError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world.del(QStringLiteral("faults"));
    QJsonObject f = c.fault;
    f.insert("path", "note");
    fault(f);
    errors.clear();
    const auto answer = send("note", {.accessToken = token});
    EXPECT_EQ(answer.has_value(), c.answered);
    if (c.error) {
      EXPECT_EQ(errors, std::vector<std::string>{c.error});
    } else {
      EXPECT_TRUE(errors.empty());
    }
  }
}

// Envelopes no server of ours sends, written byte for byte by the double: each is refused as a
// failure to read the answer, and nothing of it (its timestamp least of all) is handed on.
TEST_F(ConnectionTest, MalformedEnvelopesAreRefused) {
  const char* const malformed[] = {
      "statusCode-negative", "http-500-statusCode-200", "timestamp-2^64", "timestamp-2^64-1",
      "timestamp-negative",  "data-text",               "data-missing",   "length-longer",
      "length-longer-gzip",
  };
  for (const char* name : malformed) {
    SCOPED_TRACE(name);
    world.del(QStringLiteral("faults"));
    fault({{"path", "note"}, {"malformed", name}});
    errors.clear();
    stamps.clear();
    EXPECT_FALSE(send("note", {.accessToken = token}));
    EXPECT_EQ(errors, std::vector<std::string>{Connection::kServerError});
    EXPECT_TRUE(stamps.empty());
    // The undecoded way reads the same envelope.
    errors.clear();
    EXPECT_FALSE(apitest::await(connection().sendUndecoded("note", {.accessToken = token})));
    EXPECT_EQ(errors, std::vector<std::string>{Connection::kServerError});
  }
  // What stands beside them is read: the latest time there is, and data of every other kind.
  struct Accepted {
    const char* name;
    const char* body;
  };
  const Accepted accepted[] = {
      {"timestamp at the end of time", R"({"statusCode":200,"data":{},"timestamp":8640000000000000})"},
      {"data null", R"({"statusCode":200,"data":null,"timestamp":1})"},
      {"data true", R"({"statusCode":201,"data":true})"},
      {"data a list", R"({"data":[1,2]})"},
  };
  for (const Accepted& a : accepted) {
    SCOPED_TRACE(a.name);
    world.del(QStringLiteral("faults"));
    fault({{"path", "note"}, {"status", 200}, {"body", a.body}});
    errors.clear();
    EXPECT_TRUE(send("note", {.accessToken = token}));
    EXPECT_TRUE(errors.empty());
  }
}

TEST_F(ConnectionTest, StalledTransferTimesOut) {
  connection().setTransferTimeout(std::chrono::milliseconds(1000));
  fault({{"path", "note"}, {"delay", 2000}});
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(send("note", {.accessToken = token}));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1900));
  EXPECT_EQ(errors, std::vector<std::string>{Connection::kServerError});
}

// On public paths only what cannot be read at all is silent; the server's own refusals show.
TEST_F(ConnectionTest, PublicPathsFailQuietlyOnlyInTransport) {
  fault({{"path", "initial/count"}, {"status", 502}, {"body", "<html>bad gateway</html>"}, {"times", 1}});
  EXPECT_FALSE(send("initial/count", {.method = Method::Get}));
  EXPECT_TRUE(errors.empty());

  fault({{"path", "initial/count"}, {"status", 409}, {"body", QJsonObject{{"statusCode", 409}, {"message", "تکراری"}}}});
  EXPECT_FALSE(send("initial/count", {.method = Method::Get}));
  EXPECT_EQ(errors, std::vector<std::string>{"تکراری"});

  // The renewal's own refusals are the caller's to judge.
  errors.clear();
  EXPECT_FALSE(send("auth/refresh", {.data = {{"access_token", "x"}, {"refresh_token", "y"}}}));
  EXPECT_TRUE(errors.empty());
}

// A successful non-public answer hands its timestamp on after it is complete; public answers do
// not; a failing receiver costs the caller nothing.
TEST_F(ConnectionTest, Timestamps) {
  fault({{"path", "note"}, {"status", 200}, {"body", QJsonObject{{"statusCode", 200}, {"data", 1}, {"timestamp", 77}}}, {"times", 1}});
  fault({{"path", "note"}, {"status", 200}, {"body", QJsonObject{{"statusCode", 200}, {"data", 1}}}, {"times", 1}});
  fault({{"path", "initial/sync"}, {"status", 200}, {"body", QJsonObject{{"statusCode", 200}, {"data", 1}, {"timestamp", 5}}}});
  EXPECT_TRUE(send("note", {.accessToken = token}));
  EXPECT_TRUE(send("note", {.accessToken = token}));
  EXPECT_TRUE(send("initial/sync", {.method = Method::Get}));
  EXPECT_EQ(stamps, (std::vector<std::optional<std::int64_t>>{77, std::nullopt}));
}

class ThrowingUpdateTest : public ApiWorld {
  void onUpdateUser(std::optional<std::int64_t>) override { throw std::runtime_error("store closed"); }
};

TEST_F(ThrowingUpdateTest, TheCallerKeepsItsAnswer) {
  fault({{"path", "note"}, {"status", 200}, {"body", QJsonObject{{"statusCode", 200}, {"data", 3}, {"timestamp", 9}}}});
  const auto answer = send("note", {.accessToken = "T"});
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->at("data"), 3);
  EXPECT_TRUE(errors.empty());
}

// The facade shows nothing until its error callback is bound, and then everything.
TEST_F(ConnectionTest, ErrorsBeforeBindingAreDropped) {
  api->setOnError({});
  joined = false;
  EXPECT_FALSE(send("note"));
  api->setOnError([this](const std::string& m) { errors.push_back(m); });
  EXPECT_FALSE(send("note"));
  EXPECT_EQ(errors, std::vector<std::string>{Connection::kOfflineError});
}

// The relay's kind of request: every status is an answer; only transport failures are none.
TEST_F(ConnectionTest, SingleRequestOutsideTheEnvelope) {
  const QUrl url = world.url(QStringLiteral("outside/form"));
  fault({{"path", "/outside/form"}, {"status", 500}, {"body", "no"}, {"times", 1}});
  const auto answer = apitest::await(connection().singleRequest(
      url, Connection::formBody({{"text", "۱ + ۲"}}), {{"Content-Type", "application/x-www-form-urlencoded"}}));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 500);
  EXPECT_EQ(answer->body, "no");
  const auto log = requests("/outside/form");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(header(log[0], "authorization"), "<absent>");
  EXPECT_EQ(log[0].at("body").at("text"), "۱ + ۲");

  fault({{"path", "/outside/form"}, {"cutAfter", 1}});
  EXPECT_FALSE(apitest::await(connection().singleRequest(url, "a=b", {})));
  EXPECT_FALSE(apitest::await(connection().singleRequest(QUrl("file:///etc/passwd"), {}, {})));
  EXPECT_TRUE(errors.empty());
}

}  // namespace

namespace {

// The deepest answer read, and the first one refused.
std::string nestedAnswer(size_t depth) {
  // The envelope and its "data" are two of the levels.
  return R"({"statusCode":200,"data":)" + std::string(depth - 1, '[') + "1" + std::string(depth - 1, ']') + "}";
}

// An answer JSON can hold but nested far deeper than any the server sends: refused where it
// arrives, with the usual text, before anything walks it.
TEST_F(ConnectionTest, AnswersNestedPastTheBoundAreRefused) {
  struct Case {
    std::string body;
    bool answered;
  };
  const Case cases[] = {
      {nestedAnswer(64), true},
      {nestedAnswer(65), false},
      {nestedAnswer(300000), false},
      // A file record whose agent is a list 300,000 deep, as a delta would carry it.
      {R"({"statusCode":200,"data":{"properties":[{"_id":"f1","agent_ref":)" + std::string(300000, '[') +
           std::string(300000, ']') + "}]}}",
       false},
  };
  for (const Case& c : cases) {
    world.del(QStringLiteral("faults"));
    fault({{"path", "note"}, {"status", 200}, {"body", QString::fromStdString(c.body)}});
    errors.clear();
    EXPECT_EQ(send("note", {.accessToken = token}).has_value(), c.answered) << c.body.size();
    EXPECT_EQ(errors, c.answered ? std::vector<std::string>{} : std::vector<std::string>{Connection::kServerError});
  }
}

// A write whose answer is lost before its first byte may have been carried out: it is not sent
// again behind the user's back (a second record for one tap), the loss is shown instead. A read
// is still sent again, as the network stack does.
TEST_F(ConnectionTest, AWriteIsNeverSentTwice) {
  for (const char* method : {"POST", "PUT", "DELETE"}) {
    SCOPED_TRACE(method);
    world.del(QStringLiteral("requests"));
    errors.clear();
    fault({{"path", "friend/request"}, {"method", method}, {"cutAfter", 0}, {"times", 1}});
    const Method verb = QByteArray(method) == "POST"  ? Method::Post
                        : QByteArray(method) == "PUT" ? Method::Put
                                                      : Method::Delete;
    EXPECT_FALSE(send("friend/request", {.accessToken = token, .method = verb}));
    EXPECT_EQ(errors, std::vector<std::string>{Connection::kServerError});
    EXPECT_EQ(requests("friend/request").size(), 1u);
  }

  // The body of a write still goes out whole when nothing is lost.
  world.del(QStringLiteral("requests"));
  EXPECT_TRUE(send("note", {.accessToken = token, .data = {{"title", std::string(100000, 'x')}}}));
  const auto notes = requests("note");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].at("body").at("title").get<std::string>().size(), 100000u);

  errors.clear();
  fault({{"path", "friend"}, {"method", "GET"}, {"cutAfter", 0}, {"times", 1}});
  EXPECT_TRUE(send("friend", {.accessToken = token, .method = Method::Get}));
  EXPECT_EQ(requests("friend").size(), 2u);
  EXPECT_TRUE(errors.empty());
}

// However steadily an answer comes, it has a total deadline; however it is sent, a size limit.
TEST_F(ConnectionTest, AnAnswerHasADeadlineAndASizeLimit) {
  const QJsonObject envelope{{"statusCode", 200}, {"data", "x"}};
  // One byte every 100 ms: the transfer never stalls for its time-out, yet takes seconds.
  connection().setTransferTimeout(std::chrono::milliseconds(2000));
  connection().setRequestDeadline(std::chrono::milliseconds(500));
  fault({{"path", "note"}, {"status", 200}, {"body", envelope}, {"drip", 100}, {"times", 1}});
  EXPECT_FALSE(send("note", {.accessToken = token}));
  EXPECT_EQ(errors, std::vector<std::string>{Connection::kServerError});

  connection().setRequestDeadline(std::chrono::milliseconds(60000));
  connection().setMaxAnswerBytes(256 * 1024);
  struct Case {
    const char* name;
    QJsonObject fault;
    bool answered;
  };
  const Case cases[] = {
      {"with its length", {{"padTo", 4 * 1024 * 1024}}, false},
      {"without a length", {{"padTo", 4 * 1024 * 1024}, {"chunked", true}}, false},
      {"just under the limit", {{"padTo", 256 * 1024}, {"chunked", true}}, true},
      // A few KiB on the wire; the limit holds for what they inflate to.
      {"compressed, inflating past the limit",
       {{"status", 200}, {"body", QJsonObject{{"statusCode", 200}, {"data", 1}, {"pad", QString(512 * 1024, 'x')}}},
        {"gzip", true}},
       false},
      {"compressed, inflating to under the limit",
       {{"status", 200}, {"body", QJsonObject{{"statusCode", 200}, {"data", 1}, {"pad", QString(200 * 1024, 'x')}}},
        {"gzip", true}},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    errors.clear();
    QJsonObject f = c.fault;
    f.insert("path", "note");
    f.insert("times", 1);
    fault(f);
    EXPECT_EQ(send("note", {.accessToken = token}).has_value(), c.answered);
    EXPECT_EQ(errors.size(), c.answered ? 0u : 1u);
  }
}

}  // namespace
