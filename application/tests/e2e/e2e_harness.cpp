/*
 * Runs the application inside the test process and drives it as a user would, through its widgets,
 * or directly through its repositories. The constructor points the process-wide deployment at a
 * temporary data directory and a test server, start() builds the window and enters the
 * application, and stop() undoes that in reverse. Sign-in, by repository or by page, comes after
 * start(), and openMainScreen() follows it. The steps find visible widgets by object name, click
 * them and spin the event loop in waitFor() until the state they expect shows. A failed step
 * answers false or null, leaving the assertion to the test.
 */
#include "e2e_harness.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include "app/app/app.h"
#include "app/app/bootstrap.h"
#include "app/app_main.h"
#include "app/common/widget/f_scaffold.h"
#include "app/common/widget/number_input_row.h"
#include "app/initial/initial.h"
#include "app/initial/initial_bloc.h"
#include "app/login/login.h"
#include "app/main/main_view.h"
#include "app/common/values/f_colors.h"
#include "platform/deployment.h"
#include "repository/auth_repository.h"
#include "broadcast/folvan_broadcast.h"
#include "local_database/folvan_database.h"

#include <QGraphicsOpacityEffect>

#include <gtest/gtest.h>
#include "testsupport/paths.h"
#include "testsupport/time_scale.h"

namespace e2e {

namespace {
QJsonObject worldOptions(const QString& fixture, int demoFiles) {
  // For a fixture other than "demo" the options stay empty and demoFiles has no effect.
  if (fixture != QLatin1String("demo")) return {};
  return QJsonObject{{QStringLiteral("demoFiles"), demoFiles}};
}
}  // namespace

E2eApp::E2eApp(const QString& fixture, int demoFiles) : world_(fixture, worldOptions(fixture, demoFiles)) {
  qputenv("FOLVAN_SECURE_STORE", "file");
  platform::Deployment d = platform::Deployment::fromArguments(
      {QStringLiteral("folvan"), QStringLiteral("--server"), world_.baseUrl(), QStringLiteral("--data-dir"), dir_.path(),
       QStringLiteral("--archive-password"), world_.archivePassword(), QStringLiteral("--tile-server"),
       world_.baseUrl() + QStringLiteral("tiles")});
  // The deployment is process-wide, so a second E2eApp built later replaces this one's server and
  // data directory.
  platform::Deployment::setCurrent(d);
}

// The body runs before the members are destroyed, so the application shuts down while its server
// and data directory still exist.
E2eApp::~E2eApp() { stop(); }

void E2eApp::preferences(const std::function<void(localdb::Config&)>& write) {
  // A separate Config object writes to the data directory; sync() puts the changes on disk, where
  // an application started afterwards can read them.
  localdb::Config config;
  config.load(dir_.path());
  write(config);
  config.sync();
}

bool E2eApp::start(int timeoutMs) {
  window_ = std::make_unique<QMainWindow>();
  // Set before app::main so that an exit request, even one during startup, is recorded instead of
  // ending the test process.
  app::App::exitHandler() = [this](int code) { exitCode_ = code; };
  app::main(window_.get());
  // Set before the wait, so a start that times out is still shut down by stop().
  started_ = true;
  return waitFor([] { return app::App::globalKey() != nullptr; }, timeoutMs);
}

void E2eApp::stop() {
  if (!started_) return;
  // Cleared first, which makes a second call, such as the destructor's after an explicit stop(),
  // return at once.
  started_ = false;
  app::shutdown();
  window_.reset();
  // The handler from start() captured this object; replacing it keeps a later exit from writing
  // into a destroyed E2eApp.
  app::App::exitHandler() = [](int code) { QCoreApplication::exit(code); };
}

bool E2eApp::signIn(const QString& role) {
  repository::ApplicationRepository* repo = app::rootRepository();
  if (!repo) return false;
  QJsonObject login;
  for (const QJsonValue& value : world_.get(QStringLiteral("logins")).toArray()) {
    const QJsonObject entry = value.toObject();
    // With no role given, the entry wanted is one without an agent_id. The isEmpty() check below
    // keeps the first match when several fit.
    const bool wanted = role.isEmpty() ? !entry.contains(QStringLiteral("agent_id"))
                                       : entry.value(QStringLiteral("role")).toString() == role;
    if (login.isEmpty() && wanted) login = entry;
  }
  if (login.isEmpty()) return false;
  const std::string mobile = login[QStringLiteral("mobile")].toString().toStdString();
  const std::string code = world_.smsCode().toStdString();
  const repository::AuthRepository auth = repo->authRepository();
  // QCoro::waitFor runs a nested event loop until the task ends, so the interface keeps working
  // meanwhile. The verification's result is discarded; the login that follows decides success.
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
  // Both conditions are needed: the channel joined, and the local database naming the very record
  // that signed in as its current user.
  return waitFor(
      [repo, signedIn] {
        const auto current = repo->folvanDatabase().currentUser();
        return repo->folvanBroadcast().joined() && current && current->serverId == signedIn;
      },
      10000);
}

QJsonArray E2eApp::logins() const { return world_.get(QStringLiteral("logins")).toArray(); }

namespace {
// Types `digits` into the boxes from box `from` on, one key per box, as a keyboard does.
void typeDigits(app::NumberInputState* input, int from, const QString& digits) {
  input->getFocus(from)->setFocus();
  // Each key goes straight to its own box, so the typing does not rely on focus moving along. From
  // box 2, "12" puts 1 in box 2 and 2 in box 3.
  for (int i = 0; i < digits.size(); ++i) QTest::keyClicks(input->getController(from + i), digits.mid(i, 1));
}
}  // namespace

bool E2eApp::signInThroughPage(const QJsonObject& login) {
  if (!waitFor([&] { return find("loginMobilePanel") != nullptr; }, 30000)) return false;
  auto* page = find<app::Login>(QStringLiteral("page_login"));
  if (!page || !page->view() || !waitFor([&] { return page->bloc().state().mobilePart; })) return false;
  const QString mobile = login[QStringLiteral("mobile")].toString();
  // The first two digits are skipped along with the first two boxes: for 09120001122, the digits
  // 120001122 go into boxes 2 to 10.
  typeDigits(page->view()->mobileInput(), 2, mobile.mid(2));
  if (!click(QStringLiteral("loginRequestCode"))) return false;
  // Waiting for loading to end as well keeps the typing from starting while the request is still
  // running.
  if (!waitFor([&] { return page->bloc().state().codePart && !page->bloc().state().loading; }, 15000)) return false;
  typeDigits(page->view()->codeInput(), 0, world_.smsCode());
  if (!waitFor([&] { return page->bloc().state().userPart && !page->bloc().state().loading; }, 15000)) return false;
  const bool member = login.contains(QStringLiteral("agent_id"));
  // True means the row was clicked, not that sign-in has finished; openMainScreen() waits for what
  // follows.
  return click(member ? QStringLiteral("loginAgencyRow") : QStringLiteral("loginPersonalRow"));
}

app::Main* E2eApp::openMainScreen() {
  if (!waitFor([&] { return find("initialStart") != nullptr; }, 120000)) return nullptr;
  // The button can be found while still fading in, hence the second wait before the click.
  if (!waitForStartButton() || !click(QStringLiteral("initialStart"))) return nullptr;
  app::Main* page = nullptr;
  // The condition also stores the page it finds, so the pointer is set once the wait succeeds.
  if (!waitFor([&] { return (page = find<app::Main>(QStringLiteral("page_main"))) != nullptr; }, 15000)) return nullptr;
  if (!waitFor([&] { return inUse(page); }, 15000)) return nullptr;
  return page;
}

bool E2eApp::inUse(app::Main* page) {
  const app::MainStatus status = page->bloc().state().status;
  return status == app::MainStatus::loadingData || status == app::MainStatus::normal;
}

bool E2eApp::signOutFromTheDrawer(app::Main* page) {
  // A null page is refused, so the result of openMainScreen() can be passed on directly.
  if (!page || !click(QStringLiteral("mainAvatar"))) return false;
  if (!waitFor([&] { return page->body()->frame()->isDrawerOpen() && find("mainDrawerItem_9"); })) return false;
  if (!click(QStringLiteral("mainDrawerItem_9"))) return false;
  if (!waitFor([&] { return find("confirmSheetConfirm") != nullptr; })) return false;
  QTest::qWait(400);  // the sheet has risen
  return click(QStringLiteral("confirmSheetConfirm"));
}

int E2eApp::countShown(const QString& objectName) const {
  int n = 0;
  for (QWidget* w : window_->findChildren<QWidget*>(objectName)) n += w->isVisible() ? 1 : 0;
  return n;
}

bool E2eApp::waitForStartButton() {
  return waitFor(
      [&] {
        QWidget* button = find(QStringLiteral("initialStart"));
        if (!button || !button->isVisible() || !button->isEnabled()) return false;
        const auto* fade = qobject_cast<QGraphicsOpacityEffect*>(button->graphicsEffect());
        // No opacity effect counts as fully shown; with one, 0.99 still waits.
        return !fade || fade->opacity() == 1.0;
      },
      30000);
}

bool E2eApp::click(const QString& objectName) {
  QWidget* w = find(objectName);
  if (!w) return false;
  QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
  // True tells that a visible widget was found and sent the click; its effect has to be awaited
  // separately.
  return true;
}

bool E2eApp::waitFor(const std::function<bool()>& condition, int ms) {
  QElapsedTimer timer;
  timer.start();
  // The limit stretches with the time scale: 5000 ms at a scale of 3 becomes 15000.
  const qint64 cap = qint64(ms) * testsupport::timeScale();
  // The condition is tested before the clock, so one that already holds returns without handling
  // events, and one met during the last pass still counts.
  while (!condition()) {
    if (timer.elapsed() > cap) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // processEvents returns at once when nothing is pending; this pause keeps the loop from using
    // a full core.
    QTest::qWait(10);
  }
  return true;
}

QString E2eApp::shot(const QString& name) {
  QTest::qWait(350);  // layouts settle and page transitions end
  const QString dir = QString::fromStdString(testsupport::buildDir()) + QStringLiteral("/application/widget-shots");
  QDir().mkpath(dir);
  const QString path = dir + QLatin1Char('/') + name +
                       (app::FColors::nightMode ? QStringLiteral("_night.png") : QStringLiteral("_day.png"));
  window_->grab().save(path, "PNG");
  return path;
}

std::unique_ptr<QProcess> E2eApp::runProgram(const QStringList& arguments) {
  auto process = std::make_unique<QProcess>();
  // Starting from a copy of the system environment keeps the inherited variables for the child and
  // leaves this process's own unchanged.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("FOLVAN_SECURE_STORE"), QStringLiteral("file"));
  env.insert(QStringLiteral("FOLVAN_ARCHIVE_PASSWORD"), world_.archivePassword());
  process->setProcessEnvironment(env);
  // The child's error output appears in the test's own, while its standard output stays readable
  // through the returned process.
  process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  // start() does not wait for the program to run or finish; the caller does, and must keep the
  // returned pointer, since destroying a QProcess kills a program still running.
  process->start(QString::fromStdString(testsupport::buildDir()) + QStringLiteral("/host/folvan"),
                 QStringList{QStringLiteral("--server"), world_.baseUrl(), QStringLiteral("--data-dir"), dir_.path(),
                             QStringLiteral("--tile-server"), world_.baseUrl() + QStringLiteral("tiles")} +
                     arguments);
  return process;
}

}  // namespace e2e
