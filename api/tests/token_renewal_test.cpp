#include "api_test_support.h"

namespace {

using api::Connection;
using api::Json;
using api::Method;
using api::Path;
using api::Request;
using apitest::ApiWorld;
using apitest::await;

// A route of the double that needs a live access token.
constexpr const char* kGuarded = "auth/web-login";

class TokenRenewalTest : public ApiWorld {
 protected:
  // How many requests with the new token the double had received when the pair was stored.
  void onTokens(const std::string& a, const std::string& r) override {
    ApiWorld::onTokens(a, r);
    std::size_t repeated = 0;
    for (const Json& entry : requests(kGuarded)) repeated += bearerOf(entry) == a ? 1 : 0;
    repeatedAtTokens.push_back(repeated);
  }

  std::string bearerOf(const Json& entry) {
    const std::string h = entry.at("headers").value("authorization", "");
    return h.size() > 7 ? h.substr(7) : std::string();
  }

  std::vector<std::size_t> repeatedAtTokens;
};

// Requests meeting 401 together share one renewal; each repeats once, unchanged but for the
// token, after the new pair is stored.
TEST_F(TokenRenewalTest, ConcurrentRequestsShareOneRenewal) {
  const auto [access, refresh] = login();
  world.post(QStringLiteral("expire-tokens"));

  auto first = connection().send(kGuarded, {access, refresh, Method::Post, {{"n", "۱"}}, {{"q", "a"}}});
  auto second = connection().send(kGuarded, {access, refresh, Method::Post, {{"n", 2}}, {{"q", "b"}}, 2});
  auto third = connection().send(kGuarded, {access, refresh, Method::Post, Json::object(), {{"q", "c"}}});
  EXPECT_TRUE(await(std::move(first)));
  EXPECT_TRUE(await(std::move(second)));
  EXPECT_TRUE(await(std::move(third)));

  const auto renewals = requests("auth/refresh");
  ASSERT_EQ(renewals.size(), 1u);
  EXPECT_FALSE(renewals[0].at("headers").contains("authorization"));
  EXPECT_EQ(renewals[0].at("body"), (Json{{"access_token", access}, {"refresh_token", refresh}}));
  ASSERT_EQ(tokens.size(), 1u);
  EXPECT_EQ(repeatedAtTokens, std::vector<std::size_t>{0});
  EXPECT_NE(tokens[0].first, access);

  const auto log = requests(kGuarded);
  ASSERT_EQ(log.size(), 6u);
  for (const char* q : {"a", "b", "c"}) {
    SCOPED_TRACE(q);
    std::vector<Json> mine;
    for (const Json& e : log) {
      if (e.at("query").at("q") == q) mine.push_back(e);
    }
    ASSERT_EQ(mine.size(), 2u);
    EXPECT_EQ(bearerOf(mine[0]), access);
    EXPECT_EQ(bearerOf(mine[1]), tokens[0].first);
    for (const char* key : {"method", "path", "body", "query"}) EXPECT_EQ(mine[0].at(key), mine[1].at(key)) << key;
  }
  EXPECT_EQ(requests("/v2/auth/web-login").size(), 2u);
  EXPECT_EQ(requests("/v1/auth/web-login")[0].at("body").dump(), R"({"n":"1"})");
  EXPECT_EQ(logouts, 0);
  EXPECT_TRUE(errors.empty());
}

// A request that still holds a token replaced meanwhile repeats with the new pair; it does not
// spend the rotated refresh token again.
TEST_F(TokenRenewalTest, ReplacedTokenRepeatsWithTheNewPair) {
  const auto [access, refresh] = login();
  world.post(QStringLiteral("expire-tokens"));
  EXPECT_TRUE(send(kGuarded, {access, refresh}));
  ASSERT_EQ(tokens.size(), 1u);
  EXPECT_TRUE(send(kGuarded, {access, refresh}));
  EXPECT_EQ(requests("auth/refresh").size(), 1u);
  EXPECT_EQ(tokens.size(), 1u);
  const auto log = requests(kGuarded);
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(bearerOf(log[3]), tokens[0].first);
  EXPECT_EQ(logouts, 0);
}

// A refused renewal signs out once for all who waited, and shows nothing.
TEST_F(TokenRenewalTest, RefusedRenewalSignsOutOnce) {
  const auto [access, refresh] = login();
  world.post(QStringLiteral("expire-tokens"));
  world.post(QStringLiteral("revoke-refresh"));
  auto first = connection().send(kGuarded, {access, refresh});
  auto second = connection().send(kGuarded, {access, refresh});
  auto third = connection().send(kGuarded, {access, refresh});
  EXPECT_FALSE(await(std::move(first)));
  EXPECT_FALSE(await(std::move(second)));
  EXPECT_FALSE(await(std::move(third)));
  // One that meets 401 later with the same refused token does not sign out again.
  EXPECT_FALSE(send(kGuarded, {access, refresh}));
  EXPECT_EQ(requests("auth/refresh").size(), 1u);
  EXPECT_EQ(logouts, 1);
  EXPECT_TRUE(tokens.empty());
  EXPECT_TRUE(errors.empty());
}

// The repetition is the last try: another 401 is an ordinary failure, not a second renewal
// and not a sign-out. A renewal the server cannot answer is a failure too, not a sign-out.
TEST_F(TokenRenewalTest, OneRenewalPerRequest) {
  const auto [access, refresh] = login();
  fault({{"path", kGuarded}, {"status", 401}, {"body", QJsonObject{{"statusCode", 401}, {"message", "منقضی"}}}});
  EXPECT_FALSE(send(kGuarded, {access, refresh}));
  EXPECT_EQ(requests(kGuarded).size(), 2u);
  EXPECT_EQ(requests("auth/refresh").size(), 1u);
  EXPECT_EQ(tokens.size(), 1u);
  EXPECT_EQ(logouts, 0);
  EXPECT_EQ(errors, std::vector<std::string>{"منقضی"});

  errors.clear();
  fault({{"path", "auth/refresh"}, {"status", 500}});
  EXPECT_FALSE(send(kGuarded, {tokens[0].first, tokens[0].second}));
  EXPECT_EQ(logouts, 0);
  EXPECT_EQ(errors, std::vector<std::string>{Connection::kServerError});
}

// A request sent without a token has no session behind it: its 401 starts no renewal and
// signs nobody out, and shows nothing.
TEST_F(TokenRenewalTest, A401WithoutATokenIsNeitherRenewedNorASignOut) {
  EXPECT_FALSE(send(kGuarded, {}));
  EXPECT_FALSE(send("channel/", {.method = Method::Get})) << "a public path";
  EXPECT_EQ(requests(kGuarded).size(), 1u);
  EXPECT_TRUE(requests("auth/refresh").empty());
  EXPECT_EQ(logouts, 0);
  EXPECT_TRUE(errors.empty());
}

// Token-exempt paths read a 401 like any other answer.
TEST_F(TokenRenewalTest, ExemptPathsDoNotRenew) {
  fault({{"path", "province"}, {"status", 401}});
  EXPECT_FALSE(send("province", {.accessToken = "T", .refreshToken = "R", .method = Method::Get}));
  EXPECT_TRUE(requests("auth/refresh").empty());
  EXPECT_EQ(logouts, 0);
  EXPECT_EQ(errors.size(), 1u);
}

}  // namespace
