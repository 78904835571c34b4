#pragma once

// The end-to-end harness: the application's entry point (app::main) in this process, on a fresh
// data directory, against a fresh world of the server double (the "demo" fixture by default, with
// fewer files: see kDemoFiles).
//
//   E2eApp app;                                   // world + data directory, nothing started
//   app.preferences([](localdb::Config& c) { c.setNightMode(true); });   // optional, before start
//   ASSERT_TRUE(app.start());                     // app::main, then waits for the interface
//   app.find<QWidget>("page_splash");             // a shown widget by object name
//   app.click("exitAlertNo");                     // a left click in its middle
//   app.waitFor([&] { return ...; });             // spins the event loop (5 s by default)
//   app.shot("startup");                          // <build>/application/widget-shots/startup_<day|night>.png
//
// The program itself: runProgram() starts build/host/folvan with the world's server and the same
// data directory (add --exit-after, --grab ...). Closing the window with "بله" does not end this
// process: the exit code is kept in exitCode().

#include <QJsonArray>
#include <QJsonObject>
#include <QMainWindow>
#include <QPointer>
#include <QProcess>
#include <QStringList>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>

#include "local_database/config.h"
#include "testsupport/dev_server_world.h"
#include "testsupport/temp_dir.h"

namespace app {
class Main;
}

namespace e2e {

// The demo world's files for a test that never counts them: its first 100 of 2,000. Each test
// downloads its world whole after signing in, and downloading 2,000 files was most of what the
// end-to-end tests cost (under the sanitizers above all); the first-download test asks for the
// whole demo.
inline constexpr int kDemoFiles = 100;
inline constexpr int kWholeDemo = 2000;

class E2eApp {
 public:
  // `demoFiles`: how many of the demo's files the world holds (the small fixture has its own).
  explicit E2eApp(const QString& fixture = QStringLiteral("demo"), int demoFiles = kDemoFiles);
  ~E2eApp();

  testsupport::DevServerWorld& world() { return world_; }
  QString dataDir() const { return dir_.path(); }

  // Writes preferences before the start.
  void preferences(const std::function<void(localdb::Config&)>& write);
  // Runs app::main and waits until the interface is up.
  bool start(int timeoutMs = 15000);
  // Takes the interface down and closes the store (the destructor does it too).
  void stop();
  QMainWindow& window() { return *window_; }

  // Signs the demo's first agency manager in (or the sign-in of that role, "vice-manager" for
  // example, as GET logins lists them) through the root repository, as the sign-in page does,
  // and waits for the live channel.
  bool signIn(const QString& role = QString());
  // The world's sign-ins (GET logins): role, mobile, user_id, agent_id for a member.
  QJsonArray logins() const;
  // Signs `login` in through the sign-in page as a user does: its number typed into the boxes,
  // the code asked for and typed, then its row chosen (the personal row for the agency's owner,
  // else the membership). Starts from the shown sign-in page.
  bool signInThroughPage(const QJsonObject& login);
  // From the first download that sign-in started to the main screen: waits for "شروع", presses
  // it and answers the main page once it is in use.
  app::Main* openMainScreen();
  // Whether the main page is in use: its door has gone and its data is loaded or loading (a
  // refresh may already have followed the loading, so both count).
  static bool inUse(app::Main* page);
  // Waits until the first download's "شروع" takes presses: shown once the finishing rain is over
  // and faded in whole.
  bool waitForStartButton();
  // Signs out as a user does: the avatar opens the drawer, its sign-out row asks, the
  // confirmation answers. Answers once the confirmation was pressed.
  bool signOutFromTheDrawer(app::Main* page);

  template <class T = QWidget>
  T* find(const QString& objectName) const {
    for (T* w : window_->findChildren<T*>(objectName))
      if (w->isVisible()) return w;
    return nullptr;
  }
  int countShown(const QString& objectName) const;
  bool click(const QString& objectName);
  static bool waitFor(const std::function<bool()>& condition, int ms = 5000);
  // Saves the window as <shots>/<name>_<day|night>.png and answers the path.
  QString shot(const QString& name);

  std::optional<int> exitCode() const { return exitCode_; }

  // The program with --server of the world and --data-dir of this app, plus `arguments`.
  std::unique_ptr<QProcess> runProgram(const QStringList& arguments);

 private:
  testsupport::TempDir dir_;
  testsupport::DevServerWorld world_;
  std::unique_ptr<QMainWindow> window_;
  std::optional<int> exitCode_;
  bool started_ = false;
};

}  // namespace e2e
