#pragma once

// The test bed of the repository tests: the real root repository over a fresh world of the
// server double and a temporary data directory, so that tests run in parallel and share nothing.
//
//   RepositoryWorld      the world (fixture "small"), a temporary data directory, and `app`, an
//                        ApplicationRepository built over both but not initialised. Its five
//                        callbacks are recorded in `calls` in the order they came ("addAccount",
//                        "needReset", "refreshUi", "reset", "settingsChanged"), and `onCall`, when
//                        set, runs right after each with its name; failures the
//                        connection reports are in `errors`, "online_changed" posts in `online`.
//                        initApp() runs init with `device`; signIn(role) signs a fixture role in
//                        the way the sign-in page does (requestCode, verifyCode with the world's
//                        SMS code, login with {"user_id", "mobile", "device", "agent_id",
//                        "code"}) and waits until the live channel has joined: until then the
//                        connection refuses every non-public request.
//   SignedInRepository   a RepositoryWorld whose SetUp has run initApp() and signIn(role());
//                        override role() to sign in as someone other than the agency manager.
//
// Roles are those of the small fixture (devserver/README.md): "manager" (the agency account
// kManager), "vice-manager", "secretary", "agent-all-rights", "agent-no-rights", "other-manager".
//
// What the client sent: requests(path) reads the world's request log ("account/device" or
// "/v2/account"; entries {time, method, path, query, headers, body}); clearRequests() empties it.
// Test commands of the double go through `world` (world.post("expire-tokens"), faults, ...).
//
//   class ChannelRepositoryTest : public repotest::SignedInRepository {};
//   TEST_F(ChannelRepositoryTest, ...) {
//     auto channel = await(app->channelRepository().get());
//     EXPECT_EQ(requests("channel/").size(), 1u);
//   }

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <QCoroTask>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "repository/application_repository.h"
#include "testsupport/dev_server_world.h"
#include "testsupport/temp_dir.h"

namespace repotest {

using Json = nlohmann::ordered_json;

// The small fixture's agency account and its members' accounts.
inline const std::string kManager = "5e0000000000000000000001";
inline const std::string kViceManager = "5e0000000000000000000002";
inline const std::string kAgentAll = "5e0000000000000000000004";
inline const std::string kAgentNone = "5e0000000000000000000005";
inline const std::string kOtherManager = "5e0000000000000000000008";
// A member's rights, every one of them (add, edit, delete, sensitive information, phone book,
// desktop, advanced search), as the agency page sends them.
inline constexpr int kAllRights = 2174;

// Runs a task to its end in a local event loop.
template <typename T>
T await(QCoro::Task<T>&& task) {
  return QCoro::waitFor(std::move(task));
}

// Spins the event loop until the condition holds; false after `ms`.
bool waitFor(const std::function<bool()>& condition, int ms = 10000);

Json toJson(const QJsonValue& value);
QJsonObject toQt(const Json& json);

class RepositoryWorld : public ::testing::Test {
 protected:
  RepositoryWorld() = default;
  // A small world with these options of the world manager (devserver/README.md).
  explicit RepositoryWorld(const QJsonObject& worldOptions) : world(QStringLiteral("small"), worldOptions) {}

  void SetUp() override;
  void TearDown() override;

  // Builds a fresh `app` over the world and the data directory (SetUp does it once); another
  // directory stands for another device.
  void makeApp(const QString& dataDir = {});
  // Another root over the world and `dataDir`, with the same recorded callbacks (a second
  // program beside `app`).
  std::unique_ptr<repository::ApplicationRepository> makeRoot(const QString& dataDir);
  // init with `device`; fails the test when it does not succeed.
  void initApp();
  // Signs the fixture role in through the authentication repository and waits for the join.
  void signIn(const QString& role = QStringLiteral("manager"));
  void signIn(repository::ApplicationRepository& root, const QString& role);

  // The world's request log of one path, in order; all paths when empty.
  std::vector<Json> requests(const QString& path = {}) const;
  void clearRequests() const;
  // The manager gives the member `agentId` the rights `access`, as the agency page does; the
  // double's notices then go out. Fails the test on a refusal.
  void setAccess(const std::string& agentId, int access) const;
  // A fault of the double: {path, method?, status?, body?, delay?, cutAfter?, times?}.
  void fault(const Json& fault) const;
  // An answer the double gives once to `method` `path` instead of its own: an envelope with
  // `data` and `timestamp`.
  void answerOnce(const std::string& method, const std::string& path, const Json& data,
                  std::int64_t timestamp = 1) const;

  testsupport::DevServerWorld world;
  testsupport::TempDir dir;
  Json device{{"app", "Folvan Linux 7.2.9"}, {"model", "test"}, {"os", "Debian GNU/Linux 12"},
              {"version", 233}, {"platform", 64}, {"deviceId", "repository-test-device"}};
  std::unique_ptr<repository::ApplicationRepository> app;

  std::vector<std::string> calls;
  // Called after each callback is recorded, with its name: to look at the state at that moment.
  std::function<void(const std::string&)> onCall;
  std::vector<std::string> errors;
  std::vector<bool> online;
};

class SignedInRepository : public RepositoryWorld {
 protected:
  void SetUp() override;
  virtual QString role() const { return QStringLiteral("manager"); }
};

}  // namespace repotest
