#include "e2e_harness.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include "app/app/app.h"
#include "app/app/bootstrap.h"
#include "app/app_main.h"
#include "app/common/values/f_colors.h"
#include "platform/deployment.h"
#include "repository/auth_repository.h"
#include "broadcast/folvan_broadcast.h"
#include "local_database/folvan_database.h"

#include <gtest/gtest.h>

namespace e2e {

E2eApp::E2eApp(const QString& fixture) : world_(fixture) {
  qputenv("FOLVAN_SECURE_STORE", "file");
  platform::Deployment d = platform::Deployment::fromArguments(
      {QStringLiteral("folvan"), QStringLiteral("--server"), world_.baseUrl(), QStringLiteral("--data-dir"), dir_.path(),
       QStringLiteral("--archive-password"), world_.archivePassword()});
  platform::Deployment::setCurrent(d);
}

E2eApp::~E2eApp() { stop(); }

void E2eApp::preferences(const std::function<void(localdb::Config&)>& write) {
  localdb::Config config;
  config.load(dir_.path());
  write(config);
  config.sync();
}

bool E2eApp::start(int timeoutMs) {
  window_ = std::make_unique<QMainWindow>();
  app::App::exitHandler() = [this](int code) { exitCode_ = code; };
  app::main(window_.get());
  started_ = true;
  return waitFor([] { return app::App::globalKey() != nullptr; }, timeoutMs);
}

void E2eApp::stop() {
  if (!started_) return;
  started_ = false;
  app::shutdown();
  window_.reset();
  app::App::exitHandler() = [](int code) { QCoreApplication::exit(code); };
}

bool E2eApp::signIn(const QString& role) {
  repository::ApplicationRepository* repo = app::rootRepository();
  if (!repo) return false;
  QJsonObject login;
  for (const QJsonValue& value : world_.get(QStringLiteral("logins")).toArray()) {
    const QJsonObject entry = value.toObject();
    const bool wanted = role.isEmpty() ? !entry.contains(QStringLiteral("agent_id"))
                                       : entry.value(QStringLiteral("role")).toString() == role;
    if (login.isEmpty() && wanted) login = entry;
  }
  if (login.isEmpty()) return false;
  const std::string mobile = login[QStringLiteral("mobile")].toString().toStdString();
  const std::string code = world_.smsCode().toStdString();
  const repository::AuthRepository auth = repo->authRepository();
  if (!QCoro::waitFor(auth.requestCode(mobile)).succeeded()) return false;
  (void)QCoro::waitFor(auth.verifyCode(mobile, code));
  const nlohmann::ordered_json body{{"user_id", login[QStringLiteral("user_id")].toString().toStdString()},
                                    {"mobile", mobile},
                                    {"device", app::deviceDescription()},
                                    {"agent_id", login.value(QStringLiteral("agent_id")).toString().toStdString()},
                                    {"code", code}};
  if (!QCoro::waitFor(auth.login(body, std::string(), std::string())).succeeded()) return false;
  // The record signed in: the member's own for an agent.
  const QString key = login.contains(QStringLiteral("agent_id")) ? QStringLiteral("agent_id") : QStringLiteral("user_id");
  const std::string signedIn = login.value(key).toString().toStdString();
  return waitFor(
      [repo, signedIn] {
        const auto current = repo->folvanDatabase().currentUser();
        return repo->folvanBroadcast().joined() && current && current->serverId == signedIn;
      },
      10000);
}

int E2eApp::countShown(const QString& objectName) const {
  int n = 0;
  for (QWidget* w : window_->findChildren<QWidget*>(objectName)) n += w->isVisible() ? 1 : 0;
  return n;
}

bool E2eApp::click(const QString& objectName) {
  QWidget* w = find(objectName);
  if (!w) return false;
  QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
  return true;
}

bool E2eApp::waitFor(const std::function<bool()>& condition, int ms) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QTest::qWait(10);
  }
  return true;
}

QString E2eApp::shot(const QString& name) {
  QTest::qWait(350);  // layouts settle and page transitions end
  QDir().mkpath(QStringLiteral(FOLVAN_SHOTS_DIR));
  const QString path = QStringLiteral(FOLVAN_SHOTS_DIR) + QLatin1Char('/') + name +
                       (app::FColors::nightMode ? QStringLiteral("_night.png") : QStringLiteral("_day.png"));
  window_->grab().save(path, "PNG");
  return path;
}

std::unique_ptr<QProcess> E2eApp::runProgram(const QStringList& arguments) {
  auto process = std::make_unique<QProcess>();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("FOLVAN_SECURE_STORE"), QStringLiteral("file"));
  env.insert(QStringLiteral("FOLVAN_ARCHIVE_PASSWORD"), world_.archivePassword());
  process->setProcessEnvironment(env);
  process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process->start(QStringLiteral(FOLVAN_PROGRAM),
                 QStringList{QStringLiteral("--server"), world_.baseUrl(), QStringLiteral("--data-dir"), dir_.path()} +
                     arguments);
  return process;
}

}  // namespace e2e
