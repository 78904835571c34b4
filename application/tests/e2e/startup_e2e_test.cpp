/*
 * Runs the program's start, its closing question, its back gestures, its reset and a second start
 * against a test server, mostly in the test's own process and once as real child processes. Each
 * test builds an E2eApp, sets preferences if it needs them, and only then calls start(), because
 * the start reads them. From there the tests act through keys, clicks or callbacks and read the
 * outcome from the routers, the window manager and the Statics and FColors globals. Those globals
 * are not part of the E2eApp, so several tests put them back at the end. Outcomes that need the
 * event loop are polled with waitFor.
 */
#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QWindow>

#include <functional>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app/app.h"
#include "app/app/bootstrap.h"
#include "app/navigation/router.h"
#include "app/app/routes.h"
#include "app/common/dialog/bottom_sheets.h"
#include "app/common/overlay/modal_route.h"
#include "app/navigation/window_manager_taskbar.h"
#include "app/common/util/statics.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "e2e_harness.h"
#include "testsupport/time_scale.h"
#include "platform/services.h"
#include "platform/window_control.h"

#include <gtest/gtest.h>

using app::Statics;
using app::WindowManagerTaskbar;

namespace {
// Looked up anew at each call, since the desktop belongs to the window manager's singleton and not
// to a test. It needs a started app in multi-window mode; the one-window tests use
// Statics::routerKey instead.
app::Router* desktopRouter() { return WindowManagerTaskbar::instance().desktop()->router(); }
}  // namespace

TEST(StartupE2e, EmptyPreferencesStartInDayModeWithWindowsAndTheDesktopAtTheSplash) {
  e2e::E2eApp app;
  ASSERT_TRUE(app.start());
  EXPECT_FALSE(app::FColors::nightMode);
  EXPECT_TRUE(Statics::multiWindowsMode);
  EXPECT_EQ(Statics::taskbarColorIndex, 0);
  EXPECT_FALSE(WindowManagerTaskbar::instance().isTaskbarVisible());
  // With no other window open, the desktop itself counts as the current window.
  EXPECT_EQ(app::currentWindow(), WindowManagerTaskbar::instance().desktop());
  EXPECT_EQ(desktopRouter()->path(), "/");
  EXPECT_TRUE(app.waitFor([&] { return app.find("page_splash") != nullptr; }));
  EXPECT_TRUE(Statics::currentSettings.has_value());
  EXPECT_EQ(app.window().windowTitle(), "فولوان");
  EXPECT_EQ(app.window().minimumSize(), QSize(800, 600));
  app.shot("startup");
}

TEST(StartupE2e, OneWindowModeRunsOneRouterAtTheSplashInTheNightPalette) {
  e2e::E2eApp app;
  // The preferences must be written before start(): night mode, one-window mode and the colour
  // index are checked right after it.
  app.preferences([](localdb::Config& c) {
    c.setMultiWindowMode(false);
    c.setNightMode(true);
    c.setTaskbarColor(7);
  });
  ASSERT_TRUE(app.start());
  EXPECT_FALSE(Statics::multiWindowsMode);
  EXPECT_TRUE(app::FColors::nightMode);
  EXPECT_EQ(Statics::taskbarColorIndex, 7);
  // A fatal check, because the next line dereferences the pointer.
  ASSERT_NE(Statics::routerKey, nullptr);
  EXPECT_EQ(Statics::routerKey->path(), "/");
  EXPECT_EQ(app.window().findChildren<app::Router*>().size(), 1);
  EXPECT_TRUE(app.waitFor([&] { return app.find("page_splash") != nullptr; }));
  app.shot("startup");
  // Stopped first, so that no interface is left running while the globals below change. They are
  // process-wide and would otherwise carry the night palette and one-window mode beyond this test.
  app.stop();
  app::FColors::nightMode = false;
  app::FColors::setColors();
  Statics::multiWindowsMode = true;
}

TEST(StartupE2e, ClosingAsksFirstAndOnlyYesEndsTheProgram) {
  e2e::E2eApp app;
  ASSERT_TRUE(app.start());
  platform::WindowControl& control = platform::Services::current()->windowControl();
  EXPECT_TRUE(control.isPreventClose());

  // While prevent-close is on, close() only raises the question: the window stays visible until it
  // is answered.
  app.window().close();
  ASSERT_TRUE(app.waitFor([&] { return app.find("exitAlert") != nullptr; }));
  EXPECT_TRUE(app.window().isVisible());
  QStringList texts;
  for (QLabel* label : app.find("exitAlert")->findChildren<QLabel*>()) texts << label->text();
  EXPECT_EQ(texts, (QStringList{"تایید خروج", "آیا مطمئن هستید که می\u200Cخواهید برنامه را ببندید؟"}));
  app.shot("exit_alert");
  ASSERT_TRUE(app.click("exitAlertNo"));
  EXPECT_TRUE(app.waitFor([&] { return app.countShown("exitAlert") == 0; }));
  EXPECT_TRUE(app.window().isVisible());
  EXPECT_TRUE(control.isPreventClose());
  // The exit code stays empty until the program is asked to end, which tells "still running" from
  // "ended with 0".
  EXPECT_FALSE(app.exitCode().has_value());

  // Esc dismisses it as "خیر"; a second close while one is open shows a second one.
  app.window().close();
  ASSERT_TRUE(app.waitFor([&] { return app.find("exitAlert") != nullptr; }));
  QTest::keyClick(app.find("exitAlert"), Qt::Key_Escape);
  EXPECT_TRUE(app.waitFor([&] { return app.countShown("exitAlert") == 0; }));
  // Two closes with no wait between them: the second is not swallowed by the question already
  // open, so two alerts are counted.
  app.window().close();
  app.window().close();
  EXPECT_TRUE(app.waitFor([&] { return app.countShown("exitAlert") == 2; }));

  // One yes is enough although two alerts are open. The exit code, the hidden window and the
  // lifted prevent-close are then read without waiting, so they must hold by the time click()
  // returns.
  ASSERT_TRUE(app.click("exitAlertYes"));
  EXPECT_EQ(app.exitCode(), 0);
  EXPECT_FALSE(app.window().isVisible());
  EXPECT_FALSE(control.isPreventClose());
}

TEST(StartupE2e, TheServerLayersCallbacksActInTheCurrentWindow) {
  e2e::E2eApp app;
  ASSERT_TRUE(app.start());
  const auto callbacks = app::startupCallbacks();

  // Add account: the sign-in page on top of an emptied stack.
  desktopRouter()->pushNamed("main");
  callbacks.onAddAccount();
  // The pushed "main" is gone: the stack went from "/" and main to "/" and the sign-in page, with
  // the argument kept as a query.
  EXPECT_EQ(desktopRouter()->locations(), (QStringList{"/", "/login?add_account=true"}));

  // Settings changed: the record replaced, one refresh.
  QSignalSpy refresh(&app::GlobalRefreshNotifier::instance(), &app::GlobalRefreshNotifier::refresh);
  // Two fields are changed in one record, so the single refresh counted below shows that the
  // signal goes out per record and not per field.
  localdb::Settings settings;
  settings.wallpaper = 3;
  settings.largeFileItems = true;
  callbacks.onSettingsChanged(settings);
  EXPECT_EQ(refresh.count(), 1);
  EXPECT_EQ(Statics::currentSettings->wallpaper, 3);
  // The largeFileItems setting is what drives flatDesign, a global that the next line puts back.
  EXPECT_TRUE(Statics::flatDesign);
  Statics::flatDesign = false;

  // Reset: night off, windows closed, taskbar hidden, the splash screen.
  app::FColors::nightMode = true;
  // Everything the reset has to undo is set up first: night mode, a visible taskbar and pages
  // opened in windows. Without this the checks after onReset() would hold even if it did nothing.
  WindowManagerTaskbar::instance().showTaskbar();
  app::Utility::pushPage2(desktopRouter(), "یادداشت ها", "notes", "icon", "note");
  app::Utility::pushPage2(desktopRouter(), "یادداشت", "file_note", "icon", "note", {{"query", "{}"}});
  EXPECT_EQ(app::currentWindow()->router()->path(), "/main/file/file_note");
  EXPECT_TRUE(app.waitFor([&] { return app.find("page_file_note") != nullptr; }));
  callbacks.onReset();
  EXPECT_FALSE(app::FColors::nightMode);
  // The one window left is the desktop, which the manager counts among its windows.
  EXPECT_EQ(WindowManagerTaskbar::instance().windows().size(), 1u);
  EXPECT_FALSE(WindowManagerTaskbar::instance().isTaskbarVisible());
  EXPECT_EQ(desktopRouter()->path(), "/");
  EXPECT_TRUE(app.waitFor([&] { return app.find("page_splash") != nullptr; }));

  // Signed out only raises the flag.
  callbacks.onNeedReset();
  // The callback itself navigates nowhere here; the flag is global, so it is lowered again for
  // later tests.
  EXPECT_TRUE(Statics::needReset().value());
  Statics::needReset().setValue(false);
}

TEST(StartupE2e, BackClosesAWindowOnItsFirstPageAndEscStillReachesTheFocusedField) {
  e2e::E2eApp app;
  ASSERT_TRUE(app.start());
  app::Utility::pushPage2(desktopRouter(), "نقشه", "map", "icon", "map", {{"query", "{}"}});
  app::WindowEntry* map = app::currentWindow();
  ASSERT_EQ(map->id.left(4), "map_");
  // A second page gives the first Alt+Left something to pop. It goes back to /map, and the next
  // one, on the window's first page, closes the window and leaves the desktop alone.
  map->router()->pushNamed("file_details", {{"params", "{}"}});
  QWindow* handle = app.window().windowHandle();
  QTest::keyClick(handle, Qt::Key_Left, Qt::AltModifier);
  EXPECT_EQ(map->router()->path(), "/map");
  QTest::keyClick(handle, Qt::Key_Left, Qt::AltModifier);
  EXPECT_EQ(WindowManagerTaskbar::instance().windows().size(), 1u);
  EXPECT_EQ(app::currentWindow(), WindowManagerTaskbar::instance().desktop());

  // The splash page is the parent, so it owns the field and deletes it.
  auto* field = new QLineEdit(app.find("page_splash"));
  field->show();
  app.window().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&app.window()));
  field->setFocus();
  int escapes = 0;
  // Counts Escape presses on their way to the field. Returning false lets each event go on, so the
  // counting does not change what the field receives.
  struct Counter : QObject {
    int* n;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) ++*n;
      return false;
    }
  } counter;
  // The pointer has no initial value, so it must be set before the filter is installed.
  counter.n = &escapes;
  field->installEventFilter(&counter);
  platform::Services::current()->windowControl().setFullScreen(true);
  QTest::keyClick(handle, Qt::Key_Escape);
  EXPECT_FALSE(platform::Services::current()->windowControl().isFullScreen());
  // One Escape does both: it leaves full screen and still reaches the focused field, exactly once.
  EXPECT_EQ(escapes, 1);
  QTest::keyClick(handle, Qt::Key_F11);
  EXPECT_TRUE(platform::Services::current()->windowControl().isFullScreen());
  platform::Services::current()->windowControl().setFullScreen(false);
}

// Every page pushed on the desktop window's router (or, with one window, on the router),
// placeholders included, is left with each back gesture; Backspace in a text input stays
// there, and a dialog over the page takes the gesture as its own.
TEST(StartupE2e, EveryBackGestureLeavesAPagePushedOnTheDesktop) {
  struct Gesture {
    const char* name;
    std::function<void(QWindow*)> make;
  };
  const std::vector<Gesture> gestures = {
      {"Escape", [](QWindow* w) { QTest::keyClick(w, Qt::Key_Escape); }},
      {"Alt+Left", [](QWindow* w) { QTest::keyClick(w, Qt::Key_Left, Qt::AltModifier); }},
      {"the mouse's back button", [](QWindow* w) { QTest::mouseClick(w, Qt::BackButton, {}, QPoint(50, 50)); }},
      {"Backspace", [](QWindow* w) { QTest::keyClick(w, Qt::Key_Backspace); }},
  };
  // Each mode gets an app of its own, since the mode is read at the start; stop() at the end of
  // the pass clears the way for the next.
  for (const bool windows : {true, false}) {
    e2e::E2eApp app;
    app.preferences([&](localdb::Config& c) { c.setMultiWindowMode(windows); });
    ASSERT_TRUE(app.start());
    app::Router* router = windows ? desktopRouter() : Statics::routerKey.data();
    ASSERT_NE(router, nullptr);
    // Start-up has come to rest on the sign-in page, whose boxes take the keyboard.
    ASSERT_TRUE(app.waitFor([&] { return app.find("loginMobilePanel") != nullptr; }, 30000));
    app.window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&app.window()));
    QWindow* handle = app.window().windowHandle();
    for (const Gesture& gesture : gestures) {
      ASSERT_TRUE(router->pushNamed("colleagues"));
      // Depth 2 is the start page plus the pushed one, so a gesture that works brings it to 1 and
      // one that goes too far or does nothing is caught.
      ASSERT_EQ(router->depth(), 2) << gesture.name;
      // The page holds nothing that takes keys.
      if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
      gesture.make(handle);
      EXPECT_EQ(router->depth(), 1) << gesture.name << (windows ? " on the desktop" : " in one window");
      EXPECT_EQ(router->path(), "/") << gesture.name;
      EXPECT_NE(app.find("loginMobilePanel"), nullptr) << gesture.name;
    }

    // Backspace in a text input edits it; the page stays.
    ASSERT_TRUE(router->pushNamed("settings"));
    auto* field = new QLineEdit(router->currentPage());
    field->setText(QStringLiteral("ab"));
    field->show();
    field->setFocus();
    QTest::keyClick(handle, Qt::Key_Backspace);
    // setText leaves the cursor at the end, so Backspace takes the "b". The depth below shows that
    // the same key did not also pop the page.
    EXPECT_EQ(field->text(), "a");
    EXPECT_EQ(router->depth(), 2);
    // A sheet over the page takes the gesture: it closes, the page stays.
    app::ConfirmBottomSheet sheet;
    sheet.message = QStringLiteral("?");
    // Held in a QPointer because the route may be deleted once closed; the wait below accepts
    // either a closing route or one already gone.
    QPointer<app::ModalRoute> route = sheet.show(router);
    ASSERT_TRUE(app.waitFor([&] { return app.find("confirmSheetConfirm") != nullptr; }));
    QTest::keyClick(handle, Qt::Key_Left, Qt::AltModifier);
    EXPECT_TRUE(app.waitFor([&] { return route.isNull() || route->isClosing(); }));
    EXPECT_EQ(router->depth(), 2);
    QTest::keyClick(handle, Qt::Key_Escape);
    EXPECT_EQ(router->depth(), 1) << "Escape, which no control here uses";
    app.stop();
  }
}

TEST(ProgramE2e, ASecondStartOnTheSameDataDirectoryRaisesTheFirstAndLeaves) {
  e2e::E2eApp app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn());
  app.stop();
  // Counts only the sockets that have joined, as the server reports them; a connection that is
  // merely open adds nothing.
  const auto joinedSockets = [&] {
    int n = 0;
    for (const QJsonValue& s : app.world().get(QStringLiteral("sockets")).toArray())
      n += s.toObject().value(QStringLiteral("joined")).toBool() ? 1 : 0;
    return n;
  };
  // The in-process app has signed in on this data directory and then stopped. Its socket must be
  // gone before the program starts, or the wait for one joined socket below could be met by the
  // old one.
  ASSERT_TRUE(app.waitFor([&] { return joinedSockets() == 0; }, 5000)) << "the test's own socket stayed";

  const QString grab = app.dataDir() + QStringLiteral("/window.png");
  // Both runs take the tests' time scale: an instrumented program starts slowly, and the first
  // must still run when the second has left.
  const int scale = testsupport::timeScale();
  auto first = app.runProgram({QStringLiteral("--exit-after"), QString::number(8000 * scale), QStringLiteral("--grab"), grab});
  ASSERT_TRUE(first->waitForStarted());
  ASSERT_TRUE(app.waitFor([&] { return joinedSockets() == 1; }, 6000)) << "the program did not join";

  // The second leaves on its own (the first is not closing, so it does not wait for it); the
  // bound only keeps a hung start from holding the test.
  auto second = app.runProgram({});
  ASSERT_TRUE(second->waitForFinished(30000 * scale));
  EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second->exitCode(), 0);
  // The first is still running, so the second left because of it and not after it had ended.
  EXPECT_EQ(first->state(), QProcess::Running);

  // One join, with the device description in its order.
  const auto reply = app.world().call("GET", QStringLiteral("__test/sockets"));
  // ordered_json keeps the keys as they were sent; the plain json type sorts them, and the order
  // check below would then prove nothing. The last argument turns off exceptions on malformed
  // input.
  const nlohmann::ordered_json sockets = nlohmann::ordered_json::parse(reply.body.toStdString(), nullptr, false);
  int withDevice = 0;
  for (const auto& s : sockets) {
    if (!s.value("joined", false)) continue;
    ++withDevice;
    std::vector<std::string> keys;
    for (auto it = s["device"].begin(); it != s["device"].end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"app", "model", "os", "version", "platform", "deviceId"}));
    EXPECT_EQ(s["device"]["app"], "Folvan Linux 7.2.9");
    EXPECT_EQ(s["device"]["version"], 233);
    EXPECT_EQ(s["device"]["platform"], 64);
  }
  // Exactly one: the second start left without joining.
  EXPECT_EQ(withDevice, 1);

  // The bound exceeds the run time given to --exit-after: at scale 1 that is 23000 ms against
  // 8000. The picture is read only after the exit, when the program can no longer be writing it.
  ASSERT_TRUE(first->waitForFinished(8000 * scale + 15000));
  EXPECT_EQ(first->exitCode(), 0);
  const QImage picture(grab);
  EXPECT_FALSE(picture.isNull());
  EXPECT_GT(picture.width(), 400);
}

TEST(StartupE2e, ResetAppBuildsEveryPageAnewAtTheSameLocations) {
  app::App::resetApp();  // before the interface: nothing
  e2e::E2eApp app;
  ASSERT_TRUE(app.start());
  desktopRouter()->pushNamed("main", {{"openDoor", "true"}});
  app::Utility::pushPage2(desktopRouter(), "یادداشت ها", "notes", "icon", "note");
  // QPointers turn null when their widgets are destroyed, which is how the test tells pages built
  // anew from old ones kept at the same locations.
  QPointer<QWidget> mainPage = desktopRouter()->currentPage();
  QPointer<QWidget> notesPage = app::currentWindow()->router()->currentPage();
  app::App::resetApp();
  EXPECT_TRUE(app.waitFor([&] { return mainPage.isNull() && notesPage.isNull(); }));
  EXPECT_EQ(desktopRouter()->locations(), (QStringList{"/", "/main?openDoor=true"}));
  EXPECT_EQ(app::currentWindow()->router()->path(), "/notes");
  EXPECT_TRUE(app.waitFor([&] { return app.find("page_notes") != nullptr; }));
}
