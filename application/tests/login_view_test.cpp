// The sign-in screen over a real root repository and a world of the server double: the panels
// as the state moves, the toast for a short number, one request per Enter, the resend link's
// count-down, the rows of the account list and where a finished sign-in leads.

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "app/navigation/router.h"
#include "app/app/routes.h"
#include "app/navigation/window_manager_taskbar.h"
#include "app/common/util/statics.h"
#include "app/common/widget/f_scaffold.h"
#include "app/common/widget/number_input_row.h"
#include "app/login/login.h"
#include "broadcast/folvan_broadcast.h"
#include "broadcast/socket_connection.h"
#include "common_typing.h"
#include "local_database/api/initial_db_api.h"
#include "local_database/folvan_database.h"
#include "platform/socket_io_client.h"
#include "repository/account_repository.h"
#include "repository_test_bed.h"

using app::Login;
using app::LoginState;
using app::LoginView;
using namespace repotest;

namespace {

// Runs the whole page in a real window: tests type and click as a user would, then compare the
// widgets with the holder's state and with the requests the double recorded. open() comes first,
// since view(), state() and the helpers built on them need a current sign-in page.
class LoginViewTest : public RepositoryWorld {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(RepositoryWorld::SetUp());
    ASSERT_NO_FATAL_FAILURE(initApp());
    // Saved and not assumed, since one test switches the mode itself and TearDown must restore
    // what was there before.
    wasMultiWindow_ = app::Statics::multiWindowsMode;
    app::Statics::multiWindowsMode = false;
    app::Router::animate = false;
    LoginView::animate = false;
  }
  void TearDown() override {
    // Null when no page was opened or when the sign-in has already led to another page; there is
    // no holder to wait for then.
    if (Login* page = login()) {
      LoginBloc* bloc = &page->bloc();
      waitFor([bloc] { return bloc->runningHandlers() == 0; });
    }
    delete window_;
    // Carries out pending deleteLater() calls before the base class takes down the app that the
    // widgets were built on.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app::Statics::multiWindowsMode = wasMultiWindow_;
    app::Router::animate = true;
    LoginView::animate = true;
    RepositoryWorld::TearDown();
  }
  using LoginBloc = app::LoginBloc;

  // The sign-in page as the single-window router shows it.
  void open(bool addAccount = false, QSize size = QSize(1000, 760)) {
    window_ = new QWidget;
    auto* layout = new QVBoxLayout(window_);
    layout->setContentsMargins(0, 0, 0, 0);
    std::vector<app::Route> routes;
    for (app::Route route : app::routeTable(false)) {
      // Only the sign-in route gets a new builder, which creates the page over this fixture's app.
      // The bool in the match tells it whether it is adding an account.
      if (route.name == "login") route.build = [this](const app::RouteMatch& m) {
        return new Login(*app, std::get<bool>(m.argument));
      };
      routes.push_back(route);
    }
    // The query in the path is the way into add-account mode; the plain path gives the ordinary
    // sign-in.
    router = new app::Router(routes, addAccount ? "/login?add_account=true" : "/login", "single");
    app::Statics::routerKey = router;
    layout->addWidget(router);
    window_->resize(size);
    window_->show();
    window_->activateWindow();
    // The tests move the keyboard focus and send keys, which needs an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
  }
  Login* login() const { return router ? qobject_cast<Login*>(router->currentPage()) : nullptr; }
  LoginView* view() const { return login() ? login()->view() : nullptr; }
  // Has no null check of its own, so the sign-in page must be the current one. until() makes sure
  // of that before it calls this.
  const LoginState& state() const { return login()->bloc().state(); }
  bool until(const std::function<bool(const LoginState&)>& condition) {
    return waitFor([&] { return login() && condition(state()); });
  }
  // Shown in the view: the panel's top edge lies above the view's bottom.
  bool inView(QWidget* panel) const { return panel->isVisible() && panel->geometry().top() < view()->height(); }
  template <class T = QWidget>
  T* named(const QString& name) const {
    // Searches the whole tree under the router by object name. The result is null when there is no
    // such widget, and most callers use it unchecked, so a renamed widget shows up as a crash.
    return router->findChild<T*>(name);
  }
  void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }
  // One digit per box from box `from` on. The text may be shorter than the row, which is how the
  // tests leave a number or a code incomplete.
  void typeInto(app::NumberInputState* input, int from, const QString& digits) {
    input->getFocus(from)->setFocus();
    for (int i = 0; i < digits.size(); ++i) app::testing::typeText(input->getController(from + i), digits.mid(i, 1));
  }
  QStringList toasts() const {
    QStringList shown;
    // The message is read from the accessible name of each toast in the window, so several toasts
    // can be compared without knowing how they are laid out.
    for (QWidget* toast : window_->findChildren<QWidget*>(QStringLiteral("toast"))) shown << toast->accessibleName();
    return shown;
  }
  QList<QWidget*> rows() const {
    QList<QWidget*> found;
    // Collects personal and agency rows together, in the order in which the list holds its child
    // widgets. Tests that index the result rely on that order being the one of the server's
    // answer.
    for (QWidget* w : view()->accountList()->findChildren<QWidget*>())
      if (w->objectName() == "loginPersonalRow" || w->objectName() == "loginAgencyRow") found << w;
    return found;
  }
  static QString firstLine(QWidget* row) { return row->findChild<QLabel*>("loginUserLine0")->text(); }

  // From the mobile panel to the account list of `mobile`.
  void toAccountList(const QString& mobile, const QString& code) {
    ASSERT_TRUE(until([](const LoginState& s) { return s.mobilePart; }));
    // "09" already stands in the first two boxes, so the digits after it go into boxes 2 to 10.
    typeInto(view()->mobileInput(), 2, mobile.mid(2));
    QTest::keyClick(view()->mobileInput()->getController(10), Qt::Key_Return);
    ASSERT_TRUE(until([](const LoginState& s) { return s.codePart && !s.loading; }));
    // The last digit submits the code, so no key press follows.
    typeInto(view()->codeInput(), 0, code);
    ASSERT_TRUE(until([](const LoginState& s) { return s.userPart && !s.loading; }));
  }

  QWidget* window_ = nullptr;
  app::Router* router = nullptr;
  bool wasMultiWindow_ = true;
};

}  // namespace

// Signed out, the sign-in page says nothing of being offline while the server answers: the live
// channel only leaves its room.
TEST_F(LoginViewTest, AfterASignOutTheSignInPageShowsNoOfflineBadge) {
  ASSERT_NO_FATAL_FAILURE(signIn(QStringLiteral("manager")));
  // The connection has to outlive the sign-out: the test fetches it afterwards and requires it to
  // be there.
  app->accountRepository().logout();
  broadcast::SocketConnection* live = app->folvanBroadcast().connection();
  ASSERT_TRUE(live);
  // Answered after "leave_result" on the same connection: by then the leave has been handled.
  bool echoed = false;
  ASSERT_TRUE(live->socket().emitEvent("__echo", 1, [&](const Json&) { echoed = true; }));
  // The callback writes to a local variable, so the test stays here until the echo has come back.
  ASSERT_TRUE(waitFor([&] { return echoed; }));
  EXPECT_TRUE(app->isOnline());
  open();
  ASSERT_TRUE(login());
  auto* frame = login()->findChild<app::FScaffold*>();
  ASSERT_TRUE(frame);
  // The frame's own flag and the real visibility of the widget are checked separately, so neither
  // can hide a mistake in the other.
  EXPECT_FALSE(frame->isBadgeShown());
  EXPECT_FALSE(frame->badge()->isVisible());
}

TEST_F(LoginViewTest, AShortNumberToastsAndAFullOneBringsTheCodePanel) {
  ASSERT_NO_FATAL_FAILURE(open());
  // Opening the window takes time, and the pause may be over by now. The check counts only while
  // the mobile part has not come yet.
  if (!state().mobilePart) EXPECT_FALSE(inView(view()->mobilePanel())) << "only the logo and pattern at first";
  ASSERT_TRUE(until([](const LoginState& s) { return s.mobilePart; }));
  EXPECT_TRUE(inView(view()->mobilePanel()));
  EXPECT_FALSE(inView(view()->codePanel()));
  EXPECT_FALSE(inView(view()->accountList()));
  // The prefix is filled in from the start, which is why typing begins at box 2 throughout.
  EXPECT_EQ(view()->mobileInput()->text(), "09");
  // Signing in for the first time offers no way back; the button is meant for adding an account.
  EXPECT_FALSE(named("loginMobileBack")->isVisible());

  // Eight digits fill boxes 2 to 9, which makes ten with the prefix and leaves box 10 empty.
  typeInto(view()->mobileInput(), 2, QStringLiteral("12345678"));
  click(named("loginRequestCode"));
  EXPECT_TRUE(toasts().contains(QStringLiteral("تلفن همراه وارد شده معتبر نمی باشد!")));
  EXPECT_TRUE(requests(QStringLiteral("auth/request-code")).empty());

  // Box 10 gets the missing digit and the number becomes 09123456785. Unlike the code, a complete
  // number waits for Enter or the button.
  app::testing::typeText(view()->mobileInput()->getController(10), QStringLiteral("5"));
  EXPECT_EQ(view()->mobileInput()->text(), "09123456785");
  EXPECT_TRUE(requests(QStringLiteral("auth/request-code")).empty()) << "filling the last box sends nothing";
  QTest::keyClick(view()->mobileInput()->getController(10), Qt::Key_Return);
  // Checked straight after the key press, while the request is still on its way: the button asks
  // for patience and cannot be pressed again.
  EXPECT_EQ(named<QAbstractButton>("loginRequestCode")->text(), "لطفا منتظر بمانید ...");
  EXPECT_FALSE(named("loginRequestCode")->isEnabled());
  ASSERT_TRUE(until([](const LoginState& s) { return s.codePart; }));
  EXPECT_TRUE(inView(view()->codePanel()));
  EXPECT_FALSE(inView(view()->mobilePanel()));
  EXPECT_EQ(named<QLabel>("loginCodeTitle")->text(), "کد فعالسازی به شماره 09123456785 ارسال شد");
  // The short number and the completing digit sent nothing, so the single request is the one from
  // Enter.
  ASSERT_EQ(requests(QStringLiteral("auth/request-code")).size(), 1u);
  EXPECT_EQ(requests(QStringLiteral("auth/request-code"))[0].at("body"), (Json{{"mobile", "09123456785"}}));
}

TEST_F(LoginViewTest, TheBoxesTakeDigitsOnlyAndGetTheKeyboardBackAfterARefusal) {
  ASSERT_NO_FATAL_FAILURE(open());
  ASSERT_TRUE(until([](const LoginState& s) { return s.mobilePart; }));
  app::NumberInputState* mobile = view()->mobileInput();
  mobile->getFocus(2)->setFocus();
  for (const QString& typed : {QStringLiteral("a"), QStringLiteral("-"), QStringLiteral(" ")})
    app::testing::typeText(mobile->getController(2), typed);
  EXPECT_EQ(mobile->text(), "09");
  // A refused character must not move the focus on to the next box.
  EXPECT_TRUE(mobile->getController(2)->hasFocus());
  // The escapes take four hex digits each, so this is a Persian 1, an Arabic-Indic 2 and then 345.
  // They fill boxes 2 to 6 and make 0912345, which leaves box 7 as the first empty one.
  typeInto(mobile, 2, QStringLiteral("\u06F1\u0662345"));

  // A short number: the toast, and the keyboard is back in the first empty box.
  click(named("loginRequestCode"));
  EXPECT_TRUE(toasts().contains(LoginBloc::invalidMobileMessage()));
  // The focus may come back a little after the toast, so it is waited for.
  ASSERT_TRUE(waitFor([&] { return mobile->getController(7)->hasFocus(); }));
  // Completes boxes 7 to 10; together with the digits of two other scripts the number becomes
  // 09123450001.
  typeInto(mobile, 7, QStringLiteral("0001"));
  EXPECT_TRUE(requests(QStringLiteral("auth/request-code")).empty());
  click(named("loginRequestCode"));
  ASSERT_TRUE(until([](const LoginState& s) { return s.codePart && !s.loading; }));
  EXPECT_EQ(state().mobile, "09123450001");

  // A wrong code: emptied, and typed again from the first box.
  app::NumberInputState* code = view()->codeInput();
  const std::uint32_t refocus = state().refocus;
  typeInto(code, 0, QStringLiteral("000000"));
  // The code part is on show and idle before the answer as well as after it. The raised counter is
  // what proves that the refusal has been handled.
  ASSERT_TRUE(until([refocus](const LoginState& s) { return s.codePart && !s.loading && s.refocus > refocus; }));
  EXPECT_EQ(code->text(), "");
  EXPECT_TRUE(code->getController(0)->hasFocus());
  EXPECT_EQ(requests(QStringLiteral("auth/verify-code")).size(), 1u);
  // Refused by the server: the same.
  fault({{"path", "auth/verify-code"}, {"status", 500}, {"times", 1}});
  typeInto(code, 0, world.smsCode());
  // The count makes sure that the second check has really been sent, and the cleared `loading`
  // that its answer is in. Either one alone could hold too early.
  ASSERT_TRUE(waitFor([&] { return requests(QStringLiteral("auth/verify-code")).size() == 2u && !state().loading; }));
  EXPECT_EQ(code->text(), "");
  EXPECT_TRUE(code->getController(0)->hasFocus());
  // A failed check leaves the user in the code panel, with empty boxes and the keyboard ready for
  // another try.
  EXPECT_TRUE(state().codePart);
}

TEST_F(LoginViewTest, EnterWhileTheCodeIsCheckedAddsNoRequest) {
  ASSERT_NO_FATAL_FAILURE(open());
  ASSERT_TRUE(until([](const LoginState& s) { return s.mobilePart; }));
  typeInto(view()->mobileInput(), 2, QStringLiteral("120000001"));
  click(named("loginRequestCode"));
  ASSERT_TRUE(until([](const LoginState& s) { return s.codePart && !s.loading; }));

  // Keeps the check running long enough for both key presses to fall into it.
  fault({{"path", "auth/verify-code"}, {"delay", 800}, {"times", 1}});
  typeInto(view()->codeInput(), 0, world.smsCode());  // the last box completes: one check
  // If no check were running here, the two key presses below would prove nothing.
  ASSERT_TRUE(state().loading);
  QTest::keyClick(view()->codeInput()->getController(5), Qt::Key_Return);
  // Qt reports the keypad's Enter as a key of its own, so both are tried.
  QTest::keyClick(view()->codeInput()->getController(5), Qt::Key_Enter);
  ASSERT_TRUE(until([](const LoginState& s) { return s.userPart && !s.loading; }));
  // One request for three attempts to submit: the last digit, Return and Enter.
  EXPECT_EQ(requests(QStringLiteral("auth/verify-code")).size(), 1u);
}

TEST_F(LoginViewTest, TheResendLinkEmptiesTheBoxesAndCountsDown) {
  ASSERT_NO_FATAL_FAILURE(open());
  ASSERT_TRUE(until([](const LoginState& s) { return s.mobilePart; }));
  typeInto(view()->mobileInput(), 2, QStringLiteral("120000001"));
  click(named("loginRequestCode"));
  ASSERT_TRUE(until([](const LoginState& s) { return s.codePart && !s.loading; }));
  // Five of six digits, so the code is not submitted and there is something for the resend to
  // empty.
  typeInto(view()->codeInput(), 0, QStringLiteral("00000"));
  EXPECT_EQ(view()->codeInput()->text(), "00000");

  app::LoginResend* resend = view()->resend();
  EXPECT_EQ(resend->label(), "ارسال مجدد کد");
  // Shortens a step of the count-down to 15 ms, so that all 60 take about 0.9 seconds.
  resend->setTickMs(15);
  fault({{"path", "auth/request-code"}, {"status", 400}, {"times", 1}});
  click(resend);
  EXPECT_EQ(view()->codeInput()->text(), "") << "emptied at once, before the answer";
  // The click itself takes the first step from 60, so the label begins at 59.
  EXPECT_EQ(resend->label(), "ارسال مجدد کد (59)");
  ASSERT_TRUE(until([](const LoginState& s) { return !s.loading; }));
  EXPECT_EQ(view()->codeInput()->text(), "") << "also when the request is refused";

  // Lets some steps pass first, so that the second click surely falls into the count-down and not
  // at its beginning.
  ASSERT_TRUE(waitFor([&] { return resend->counter() < 50; }));
  click(resend);  // inert during the count-down
  ASSERT_TRUE(waitFor([&] { return resend->counter() == 0; }));
  EXPECT_EQ(resend->label(), "ارسال مجدد کد (0)");
  // After 0 the counter goes back to 60, its value at rest.
  ASSERT_TRUE(waitFor([&] { return resend->counter() == 60; }));
  // The first code request and one resend. The refused resend counts, and the click during the
  // count-down added nothing.
  EXPECT_EQ(requests(QStringLiteral("auth/request-code")).size(), 2u);
}

TEST_F(LoginViewTest, TheCorrectionLinkGoesBackWithTheSameNumber) {
  ASSERT_NO_FATAL_FAILURE(open());
  ASSERT_TRUE(until([](const LoginState& s) { return s.mobilePart; }));
  typeInto(view()->mobileInput(), 2, QStringLiteral("120000001"));
  click(named("loginRequestCode"));
  ASSERT_TRUE(until([](const LoginState& s) { return s.codePart && !s.loading; }));
  // Goes back without a new page: the same view slides the mobile panel in again with the boxes
  // still filled.
  click(named("loginCorrectMobile"));
  ASSERT_TRUE(until([](const LoginState& s) { return s.mobilePart; }));
  EXPECT_TRUE(inView(view()->mobilePanel()));
  EXPECT_FALSE(inView(view()->codePanel()));
  EXPECT_EQ(view()->mobileInput()->text(), "09120000001");
}

TEST_F(LoginViewTest, MembershipRowsNameTheRoleTheAgencyAndItsManager) {
  const Json owner{{"_id", kManager}, {"mobile", "09120000001"}, {"name_family", "بهرام کیانی"},
                   {"business_name", "املاک کیانی"}};
  const Json member{{"_id", "5e0000000000000000000099"}, {"mobile", "09351234567"}};
  Json agents = Json::array();
  // Types 1 and 2 have a role name. Type 7 has none and stands for a value the view does not know:
  // its row is still listed, with an empty first line.
  for (int type : {1, 2, 7}) agents.push_back({{"type", type}, {"agent_ref", member}, {"user_ref", owner}});
  // Without agent_ref there is no member to sign in as, so the row is shown but disabled.
  agents.push_back({{"type", 0}, {"user_ref", owner}});
  answerOnce("POST", "auth/verify-code", {{"account", nullptr}, {"agent", agents}});

  ASSERT_NO_FATAL_FAILURE(open());
  ASSERT_NO_FATAL_FAILURE(toAccountList(QStringLiteral("09351234567"), QStringLiteral("123456")));
  EXPECT_TRUE(inView(view()->accountList()));
  // As tall as its four rows, which fit under the logo here.
  EXPECT_LE(view()->accountList()->height(), 580);
  // A maximum of 0 means there is nothing to scroll: the content fits as a whole.
  EXPECT_EQ(view()->accountScroll()->verticalScrollBar()->maximum(), 0);
  const QList<QWidget*> shown = rows();
  // Fatal, because the lines below index the four rows.
  ASSERT_EQ(shown.size(), 4);
  EXPECT_EQ(firstLine(shown[0]), "کاربر بنگاه | منشی دفتر");
  EXPECT_EQ(firstLine(shown[1]), "کاربر بنگاه | معاون");
  EXPECT_EQ(firstLine(shown[2]), "");
  EXPECT_EQ(shown[0]->findChild<QLabel*>("loginUserLine1")->text(), "املاک کیانی");
  EXPECT_EQ(shown[0]->findChild<QLabel*>("loginUserLine2")->text(), "مدیریت : بهرام کیانی");
  EXPECT_FALSE(shown[3]->isEnabled()) << "a membership without its member's account";

  // A click on the deputy's row signs in as the member under the owner.
  clearRequests();
  // The second row, of type 2. The request has to carry the id of the owner in user_id and both
  // the id and the mobile of the member.
  click(shown[1]);
  ASSERT_TRUE(waitFor([&] { return !requests(QStringLiteral("auth/login")).empty(); }));
  const Json body = requests(QStringLiteral("auth/login"))[0].at("body");
  EXPECT_EQ(body.at("user_id"), kManager);
  EXPECT_EQ(body.at("agent_id"), "5e0000000000000000000099");
  EXPECT_EQ(body.at("mobile"), "09351234567");
}

// The height is the content's, limited by a cap of 580 and by the room under the logo, and never
// below zero. So 246 in 1000 stays 246, 700 in 1000 becomes 580, 458 in 398 becomes 398, and 300
// in -5 becomes 0.
TEST_F(LoginViewTest, TheListIsAsTallAsItsContentUpToItsCapAndTheLogosRoom) {
  struct Case {
    int content;
    int room;
    int height;
  };
  for (const Case& c : {Case{246, 1000, 246}, Case{700, 1000, 580}, Case{458, 398, 398}, Case{300, -5, 0}})
    EXPECT_EQ(LoginView::accountListHeight(c.content, c.room), c.height) << c.content << " in " << c.room;
  // A window 600 high keeps a 180 logo and its margins clear: the panel's bottom edge lies 10
  // below the window's.
  EXPECT_EQ(LoginView::roomUnderLogo(600, 180), 600 + 10 - 180 - 2 * 16);
}

// The card's bottom corners are square: it stands on the window's bottom edge, in windows as in
// one window, since no taskbar shows while signing in.
TEST_F(LoginViewTest, TheShownPanelStandsOnTheWindowsBottomEdge) {
  for (const bool windows : {false, true}) {
    // Set before open(), so that the page is built in this mode. TearDown restores the earlier
    // value.
    app::Statics::multiWindowsMode = windows;
    ASSERT_NO_FATAL_FAILURE(open(false, QSize(800, 600)));
    ASSERT_TRUE(until([](const LoginState& s) { return s.mobilePart; }));
    QWidget* panel = view()->mobilePanel();
    ASSERT_TRUE(waitFor([&] { return inView(panel); }));
    // Lets pending layout and move events run, so that the positions measured next are final.
    QApplication::processEvents();
    // The lower edge of the panel in window coordinates. It may lie below the window's own edge,
    // which hides the rounded corners, hence "at least" in the check.
    const int bottom = panel->mapTo(window_, QPoint(0, panel->height())).y();
    EXPECT_GE(bottom, window_->height()) << (windows ? "in windows" : "in one window");
    // The view itself must end exactly at the window's edge; room kept for a taskbar would make
    // this smaller.
    EXPECT_EQ(view()->mapTo(window_, QPoint(0, view()->height())).y(), window_->height())
        << (windows ? "in windows" : "in one window");
    delete window_;
    // The next round opens a new window, and TearDown deletes whatever window_ points to, so
    // neither pointer may keep its old value.
    window_ = nullptr;
    router = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST_F(LoginViewTest, TheAccountListFitsItsRowsAndLeavesTheLogoClear) {
  const Json person{{"_id", "5e0000000000000000000099"}, {"mobile", "09351234567"}, {"name_family", "سارا محمدی"}};
  struct Case {
    int memberships;  // the rows are these and the personal account
    QSize window;
  };
  for (const Case& c : {Case{0, {800, 600}}, Case{1, {800, 600}}, Case{2, {800, 600}}, Case{0, {1600, 1000}},
                        Case{2, {1600, 1000}}}) {
    SCOPED_TRACE(testing::Message() << c.memberships << " memberships in " << c.window.width() << "x"
                                    << c.window.height());
    Json agents = Json::array();
    for (int i = 0; i < c.memberships; ++i) {
      const Json owner{{"_id", "5e00000000000000000000a" + std::to_string(i)},
                       {"mobile", "0912100000" + std::to_string(i)},
                       {"name_family", "مدیر " + std::to_string(i)},
                       {"business_name", "املاک " + std::to_string(i)}};
      agents.push_back({{"type", i}, {"agent_ref", person}, {"user_ref", owner}});
    }
    // The prepared answer is used up by one request, so every case brings its own.
    answerOnce("POST", "auth/verify-code", {{"account", person}, {"agent", agents}});
    ASSERT_NO_FATAL_FAILURE(open(false, c.window));
    ASSERT_NO_FATAL_FAILURE(toAccountList(QStringLiteral("09351234567"), QStringLiteral("123456")));
    // The memberships and the personal account, which is a row as well.
    ASSERT_EQ(rows().size(), c.memberships + 1);
    const QRect logo = view()->logoRect();
    // A logo pushed out at the top would not overlap the list either, so its position is checked
    // too.
    EXPECT_GE(logo.top(), 0);
    EXPECT_FALSE(view()->accountList()->geometry().intersects(logo))
        << "list top " << view()->accountList()->y() << ", logo bottom " << logo.bottom();
    // One account, or a window tall enough: every row whole and no scroll bar.
    if (c.memberships == 0 || c.window.height() >= 1000) {
      // The small window with more than one row is left out on purpose: the list may scroll there,
      // as long as it keeps off the logo.
      EXPECT_EQ(view()->accountScroll()->verticalScrollBar()->maximum(), 0);
      EXPECT_FALSE(view()->accountScroll()->verticalScrollBar()->isVisible());
    }
    LoginBloc* bloc = &login()->bloc();
    // The page goes with the window, so the handlers of its holder have to end first.
    waitFor([bloc] { return bloc->runningHandlers() == 0; });
    delete window_;
    window_ = nullptr;
    router = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST_F(LoginViewTest, AFinishedSignInOfADownloadedAccountOpensTheMainScreen) {
  ASSERT_NO_FATAL_FAILURE(signIn(QStringLiteral("manager")));
  // Marks the manager's data as downloaded, so the login leads to the main screen and not to the
  // download.
  localdb::InitialDbApi(app->folvanDatabase()).finish(1);
  ASSERT_NO_FATAL_FAILURE(open());
  ASSERT_NO_FATAL_FAILURE(toAccountList(QStringLiteral("09120000001"), world.smsCode()));
  // The manager has a personal account and no membership, so there is just one row to press.
  ASSERT_EQ(rows().size(), 1);
  EXPECT_EQ(firstLine(rows()[0]), "حساب شخصی");
  click(rows()[0]);
  ASSERT_TRUE(waitFor([&] { return router->path() == "/main"; }));
  EXPECT_EQ(router->current()->query.value("openDoor"), "true");
  // A depth of 1 means that no sign-in page is left underneath to go back to.
  EXPECT_EQ(router->depth(), 1) << "the sign-in page was replaced";
}

TEST_F(LoginViewTest, AddingAnAccountListsTheSignedInAccountsAndBackShowsTheTaskbar) {
  ASSERT_NO_FATAL_FAILURE(signIn(QStringLiteral("agent-all-rights")));
  // Hidden beforehand, so that finding it visible after the click proves that the back button
  // showed it.
  app::WindowManagerTaskbar::instance().hideTaskbar();
  ASSERT_NO_FATAL_FAILURE(open(true));
  // In this mode the page opens on the list, with no number or code to type first.
  ASSERT_TRUE(until([](const LoginState& s) { return s.userPart && !s.loading; }));
  EXPECT_TRUE(inView(view()->accountList()));
  // As tall as its rows and both buttons: no row scrolls out of view.
  EXPECT_EQ(view()->accountScroll()->verticalScrollBar()->maximum(), 0);
  EXPECT_GE(rows().size(), 2) << "the member's own account and its agency";
  ASSERT_TRUE(named("loginListBack")->isVisible());
  click(named("loginListBack"));
  // Read straight after the click: the taskbar is there before the change to the main screen has
  // been waited for.
  EXPECT_TRUE(app::WindowManagerTaskbar::instance().isTaskbarVisible());
  ASSERT_TRUE(waitFor([&] { return router->path() == "/main"; }));
  EXPECT_EQ(router->current()->query.value("openDoor"), "true");
  // The taskbar is a single shared object that outlives this test, so it is hidden again for the
  // tests that follow.
  app::WindowManagerTaskbar::instance().hideTaskbar();
}
