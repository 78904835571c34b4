// The server stops taking the account's session (its data was reset, the device was removed):
// the access token has expired and the renewal is refused. Wherever that is found, on a
// request or on joining the live channel, on the main screen or while the program starts, the
// user is told and taken to the sign-in page; signing in again brings the main screen and the
// whole taskbar back, and a later refusal is met the same way.

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>

#include "app/app/app.h"
#include "app/app/bootstrap.h"
#include "app/navigation/window_manager_taskbar.h"
#include "app/main/main_bloc.h"
#include "app/main/main_view.h"
#include "e2e_harness.h"
#include "local_database/config.h"
#include "repository/account_repository.h"
#include "repository/application_repository.h"
#include "repository/initial_repository.h"

#include <gtest/gtest.h>

namespace {

QJsonObject managerOf(e2e::E2eApp& app) {
  for (const QJsonValue& entry : app.logins())
    if (entry[QStringLiteral("role")].toString() == QLatin1String("manager")) return entry.toObject();
  return {};
}

bool shows(e2e::E2eApp& app, const QString& text) {
  for (QLabel* label : app.window().findChildren<QLabel*>())
    if (label->isVisible() && label->text() == text) return true;
  return false;
}

// The server refuses the pair the program holds: the access token has run out and the renewal
// is turned down.
void refuseTheSession(e2e::E2eApp& app) {
  app.world().post(QStringLiteral("revoke-refresh"));
  app.world().post(QStringLiteral("expire-tokens"));
}

// Told, at the sign-in page, signed out; the notice is then put away (once saved as `shot`).
void expectSignedOutWithTheNotice(e2e::E2eApp& app, const char* when, const QString& shot = {}) {
  EXPECT_TRUE(app.waitFor([&] { return shows(app, app::App::signedOutMessage()); }, 15000)) << when;
  EXPECT_TRUE(app.waitFor([&] { return app.find(QStringLiteral("loginMobilePanel")) != nullptr; }, 30000)) << when;
  EXPECT_FALSE(app::rootRepository()->accountRepository().getCurrentUser().has_value()) << when;
  EXPECT_FALSE(app::WindowManagerTaskbar::instance().isTaskbarVisible()) << when;
  EXPECT_EQ(app.countShown(QStringLiteral("confirmSheetConfirm")), 1) << when << ": one notice";
  if (!shot.isEmpty()) app.shot(shot);
  EXPECT_TRUE(app.click(QStringLiteral("confirmSheetConfirm"))) << when;
  EXPECT_TRUE(app.waitFor([&] { return !shows(app, app::App::signedOutMessage()); })) << when;
}

// The manager's taskbar: its filter and new-shelf buttons among the rest.
bool wholeTaskbar(e2e::E2eApp& app) {
  return app::WindowManagerTaskbar::instance().isTaskbarVisible() && app.find(QStringLiteral("taskbarFilter")) &&
         app.find(QStringLiteral("taskbarNewShelf"));
}

app::Main* signInAgainToTheMainScreen(e2e::E2eApp& app) {
  if (!app.signInThroughPage(managerOf(app))) return nullptr;
  // The account's data is still here: straight to the main screen.
  app::Main* page = nullptr;
  if (!app.waitFor([&] { return (page = app.find<app::Main>(QStringLiteral("page_main"))) != nullptr; }, 30000))
    return nullptr;
  return page;
}

}  // namespace

TEST(RefusedSessionE2e, OnTheMainScreenARefusedRenewalSignsOutWithANoticeAndSignInBringsAllBack) {
  e2e::E2eApp app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signInThroughPage(managerOf(app)));
  app::Main* page = app.openMainScreen();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(app.waitFor([&] { return wholeTaskbar(app); }));

  // Found by a request (the main screen's reload).
  refuseTheSession(app);
  page->bloc().add(app::MainRefreshEvent{});
  expectSignedOutWithTheNotice(app, "after a request", QStringLiteral("signed_out_notice"));

  page = signInAgainToTheMainScreen(app);
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(app.waitFor([&] { return wholeTaskbar(app); })) << "the taskbar has its buttons again";

  // Found by the live channel, joining again after its connection dropped.
  refuseTheSession(app);
  app.world().post(QStringLiteral("sockets/*/drop"));
  expectSignedOutWithTheNotice(app, "after the live channel's join");
}

TEST(RefusedSessionE2e, RefusedWhileTheProgramStartsItSignsOutWithANoticeAndLaterRefusalsTooAre) {
  e2e::E2eApp app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.waitFor([&] { return app.find(QStringLiteral("page_login")) != nullptr; }, 60000));
  ASSERT_TRUE(app.signIn());
  QCoro::waitFor(app::rootRepository()->initialRepository().sync());
  app.stop();

  // The live channel joins with the stored pair while the splash screen still shows (at night,
  // for the notice's picture).
  refuseTheSession(app);
  app.preferences([](localdb::Config& c) { c.setNightMode(true); });
  ASSERT_TRUE(app.start());
  expectSignedOutWithTheNotice(app, "at start", QStringLiteral("signed_out_notice"));

  app::Main* page = signInAgainToTheMainScreen(app);
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(app.waitFor([&] { return wholeTaskbar(app); }));
  refuseTheSession(app);
  page->bloc().add(app::MainRefreshEvent{});
  expectSignedOutWithTheNotice(app, "later on the main screen");
}
