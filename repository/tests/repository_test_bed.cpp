/*
 * Builds application repositories over a server double and drives them through the steps a test
 * needs before it can make requests. SetUp fixes the key storage and makes the root, initApp must
 * succeed next, and signIn then takes that root through code request, verification, login and the
 * join of the live channel. Callbacks, errors and online notices from each root made here land in
 * the fixture's own vectors, which tests read afterwards. The remaining helpers talk to the double
 * directly, to read its request log or to script its answers.
 */
#include "repository_test_bed.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QUrl>

#include "api/folvan_api.h"
#include "broadcast/event_bus.h"
#include "broadcast/folvan_broadcast.h"
#include "platform/deployment.h"
#include "repository/auth_repository.h"
#include "testsupport/time_scale.h"

namespace repotest {

// The limit is multiplied by the time scale, so callers pass unscaled milliseconds: with a scale
// of 2, the default 10000 waits up to 20000.
bool waitFor(const std::function<bool()>& condition, int ms) {
  return QTest::qWaitFor(condition, ms * testsupport::timeScale());
}

// Converts through compact JSON text. Undefined has no JSON form, so it becomes null here; a bare
// 5 is written as "[5]", parsed, and taken back out as element 0.
Json toJson(const QJsonValue& value) {
  if (value.isUndefined() || value.isNull()) return nullptr;
  if (!value.isArray() && !value.isObject()) {
    // A bare value: wrapped and unwrapped, since a document holds an array or an object.
    const QJsonDocument doc(QJsonArray{value});
    return Json::parse(doc.toJson(QJsonDocument::Compact).toStdString())[0];
  }
  const QJsonDocument doc = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
  return Json::parse(doc.toJson(QJsonDocument::Compact).toStdString());
}

// Meant for objects only: an array or a bare value comes back as an empty QJsonObject, with no
// error.
QJsonObject toQt(const Json& json) {
  return QJsonDocument::fromJson(QByteArray::fromStdString(json.dump())).object();
}

void RepositoryWorld::SetUp() {
  ASSERT_TRUE(world.ok()) << world.error().toStdString();
  // Tokens are sealed with a key file in the data directory, never the desktop keyring.
  qputenv("FOLVAN_SECURE_STORE", "file");
  makeApp();
}

void RepositoryWorld::TearDown() {
  // The root must go before the fixture's members do: `calls`, `onCall`, `errors` and `online` are
  // declared after `app`, so they would be destroyed first while its callbacks still refer to
  // them.
  app.reset();
  qunsetenv("FOLVAN_SECURE_STORE");
}

void RepositoryWorld::makeApp(const QString& dataDir) {
  // Without this reset the assignment would build the new root while the old one is still alive
  // over the same directory.
  app.reset();
  app = makeRoot(dataDir.isEmpty() ? dir.path() : dataDir);
}

// The callbacks hold `this`, so a returned root must not outlive the fixture. Two roots write to
// the same vectors, and nothing in an entry tells which one it came from.
std::unique_ptr<repository::ApplicationRepository> RepositoryWorld::makeRoot(const QString& dataDir) {
  platform::Deployment deployment;
  deployment.server = world.endpoint();
  deployment.dataDir = dataDir;
  // Keeps the bare pointer `name`, so pass string literals.
  const auto record = [this](const char* name) {
    return [this, name] {
      calls.emplace_back(name);
      if (onCall) onCall(name);
    };
  };
  repository::ApplicationRepository::Callbacks callbacks{
      record("addAccount"), record("needReset"), record("refreshUi"), record("reset"),
      [record](const localdb::Settings&) { record("settingsChanged")(); },
      // Not among the calls: a test that keeps work on a sign-out answers it through onCall.
      [this] {
        if (onCall) onCall("signingOut");
      },
  };
  auto root = std::make_unique<repository::ApplicationRepository>(std::move(callbacks), std::move(deployment));
  root->folvanApi().setOnError([this](const std::string& message) { errors.push_back(message); });
  root->bus().registerHandler("online_changed", "repository-test-bed",
                              [this](const Json& payload) { online.push_back(payload.get<bool>()); });
  return root;
}

void RepositoryWorld::initApp() {
  const repository::Generic result = await(app->init(device));
  ASSERT_TRUE(result.succeeded()) << result.error.value_or("init failed");
}

void RepositoryWorld::signIn(const QString& role) { signIn(*app, role); }

// A failed ASSERT leaves only this function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE.
// The login sends the fixture's current `device`; to sign in a root initialised with another one,
// swap `device` first.
void RepositoryWorld::signIn(repository::ApplicationRepository& root, const QString& role) {
  QJsonObject login;
  for (const QJsonValue& entry : world.get(QStringLiteral("logins")).toArray()) {
    if (entry[QStringLiteral("role")].toString() == role) login = entry.toObject();
  }
  ASSERT_FALSE(login.isEmpty()) << "no fixture role " << role.toStdString();
  const std::string mobile = login[QStringLiteral("mobile")].toString().toStdString();
  const std::string code = world.smsCode().toStdString();

  const repository::AuthRepository auth = root.authRepository();
  const repository::Generic asked = await(auth.requestCode(mobile));
  ASSERT_TRUE(asked.succeeded()) << "the code request was refused";
  // An empty optional counts as a failure too, hence the check before the dereference.
  const std::optional<repository::Generic> verified = await(auth.verifyCode(mobile, code));
  ASSERT_TRUE(verified && verified->succeeded()) << "the code was not verified";

  const Json body{{"user_id", login[QStringLiteral("user_id")].toString().toStdString()},
                  {"mobile", mobile},
                  {"device", device},
                  {"agent_id", login[QStringLiteral("agent_id")].toString().toStdString()},
                  {"code", code}};
  const repository::Generic loggedIn = await(auth.login(body, std::string(), std::string()));
  ASSERT_TRUE(loggedIn.succeeded()) << "the login was refused";
  ASSERT_TRUE(waitFor([&root] { return root.folvanBroadcast().joined(); })) << "the live channel did not join";
}

std::vector<Json> RepositoryWorld::requests(const QString& path) const {
  // Read raw, not through Qt's JSON, which would sort the keys of each body.
  QString route = QStringLiteral("__test/requests");
  // Encoding keeps the path a single query value: "channel/" is sent as "channel%2F".
  if (!path.isEmpty()) route += QStringLiteral("?path=") + QString::fromUtf8(QUrl::toPercentEncoding(path));
  const auto reply = world.call("GET", route);
  // With exceptions off, unreadable text gives a discarded value, which is not an array and so
  // ends in the failure below.
  const Json log = Json::parse(reply.body.toStdString(), nullptr, false);
  if (!log.is_array()) {
    ADD_FAILURE() << "the request log could not be read";
    return {};
  }
  return std::vector<Json>(log.begin(), log.end());
}

void RepositoryWorld::clearRequests() const { world.del(QStringLiteral("requests")); }

void RepositoryWorld::setAccess(const std::string& agentId, int access) const {
  // Takes a manager token of its own, so the call does not depend on who is signed in to `app`.
  const QByteArray bearer = world.login(QStringLiteral("manager"))[QStringLiteral("access_token")].toString().toUtf8();
  const auto reply = world.call("PUT", QStringLiteral("v1/agency/edit/") + QString::fromStdString(agentId),
                                QByteArray::fromStdString(Json{{"access", access}, {"type", 0}}.dump()), bearer);
  EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
}

void RepositoryWorld::fault(const Json& fault) const { world.post(QStringLiteral("faults"), toQt(fault)); }

void RepositoryWorld::answerOnce(const std::string& method, const std::string& path, const Json& data,
                                 std::int64_t timestamp) const {
  // The fault is used up after one match; later requests get the double's own answer again.
  fault({{"path", path},
         {"method", method},
         {"status", 200},
         {"times", 1},
         {"body", {{"statusCode", 200}, {"data", data}, {"timestamp", timestamp}}}});
}

void SignedInRepository::SetUp() {
  ASSERT_NO_FATAL_FAILURE(RepositoryWorld::SetUp());
  ASSERT_NO_FATAL_FAILURE(initApp());
  // role() is called here rather than in a constructor, so a derived fixture's override takes
  // effect.
  ASSERT_NO_FATAL_FAILURE(signIn(role()));
}

}  // namespace repotest
