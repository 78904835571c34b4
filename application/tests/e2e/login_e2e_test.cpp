// Signing in on a fresh data directory: the demo agency's vice-manager types the number and the
// SMS code, picks the agency row, and the first full download takes the sign-in page's place.

#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>

#include "app/navigation/router.h"
#include "app/app/routes.h"
#include "app/navigation/window_manager_taskbar.h"
#include "app/common/widget/number_input_row.h"
#include "app/login/login.h"
#include "e2e_harness.h"

#include <gtest/gtest.h>

namespace {

void typeDigits(app::NumberInputState* input, int from, const QString& digits) {
  input->getFocus(from)->setFocus();
  for (int i = 0; i < digits.size(); ++i) {
    QTest::keyClicks(input->getController(from + i), digits.mid(i, 1));
  }
}

}  // namespace

TEST(LoginE2e, TheDemoAgencysDeputySignsInThroughTheAgencyRow) {
  e2e::E2eApp app;
  QJsonObject deputy;
  for (const QJsonValue& entry : app.world().get(QStringLiteral("logins")).toArray())
    if (entry[QStringLiteral("role")].toString() == QLatin1String("vice-manager")) deputy = entry.toObject();
  const QString mobile = deputy[QStringLiteral("mobile")].toString();
  ASSERT_FALSE(mobile.isEmpty());

  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.waitFor([&] { return app.find("page_splash") || app.find("page_login"); }));
  // Nobody is signed in: the splash screen sends the user to sign in. Where the splash is
  // still a stand-in, the desktop window goes there by name.
  if (qobject_cast<app::PlaceholderPage*>(app.find("page_splash")))
    app::WindowManagerTaskbar::instance().desktop()->router()->replaceNamed(QStringLiteral("login"));
  ASSERT_TRUE(app.waitFor([&] { return app.find("loginMobilePanel") != nullptr; }, 30000));
  auto* page = app.find<app::Login>("page_login");
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(app.waitFor([&] { return page->bloc().state().mobilePart; }));
  app.shot("login_e2e_mobile");

  typeDigits(page->view()->mobileInput(), 2, mobile.mid(2));
  ASSERT_TRUE(app.click("loginRequestCode"));
  ASSERT_TRUE(app.waitFor([&] { return page->bloc().state().codePart && !page->bloc().state().loading; }));
  typeDigits(page->view()->codeInput(), 0, app.world().smsCode());
  ASSERT_TRUE(app.waitFor([&] { return page->bloc().state().userPart && !page->bloc().state().loading; }));
  ASSERT_EQ(app.countShown("loginPersonalRow"), 1);
  ASSERT_EQ(app.countShown("loginAgencyRow"), 1);
  app.shot("login_e2e_accounts");

  ASSERT_TRUE(app.click("loginAgencyRow"));
  ASSERT_TRUE(app.waitFor([&] { return app.find("page_initial") != nullptr; }, 15000));
  EXPECT_EQ(app.find("loginView"), nullptr);
  const QJsonArray logins = app.world().requests(0, QStringLiteral("auth/login"));
  ASSERT_EQ(logins.size(), 1);
  const QJsonObject body = logins[0][QStringLiteral("body")].toObject();
  EXPECT_EQ(body[QStringLiteral("user_id")], deputy[QStringLiteral("user_id")]);
  EXPECT_EQ(body[QStringLiteral("agent_id")], deputy[QStringLiteral("agent_id")]);
  EXPECT_EQ(body[QStringLiteral("mobile")].toString(), mobile);
  EXPECT_EQ(body[QStringLiteral("code")].toString(), app.world().smsCode());
  app.shot("login_e2e_first_download");
}
