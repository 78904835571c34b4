// The signed-in devices page against the small world: the manager's own devices, an agent's, an
// agent's own, a user the page may not ask about; sign-outs by server id; day and night pictures.

#include <QDir>
#include <QLabel>
#include <QTest>
#include <QJsonObject>

#include "app/common/overlay/modal_route.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/device/device_page.h"
#include "app/common/dialog/bottom_sheets.h"
#include "app/common/widget/f_action_bar.h"
#include "local_database/dao/user_dao.h"
#include "local_database/folvan_database.h"
#include "main_shelves_test_bed.h"
#include "repository/account_repository.h"
#include "testsupport/paths.h"
#include "widget_shots.h"

#include <gtest/gtest.h>

namespace {

using app::DeviceBloc;
using app::DeviceStatus;
using repotest::Json;
using repotest::waitFor;

// Shared ground for the bloc and page tests: a signed-in window, helpers to add devices on the
// server double, and a bloc whose requests can be read back. Devices are added before opening,
// because the list is fetched then.
class DeviceWorld : public mainshelves::SignedInScreen {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SignedInScreen::SetUp());
    app::loadFonts();
    app::FColors::setColors();
    // A static switch that other tests in the process share; TearDown() turns it on again.
    app::ModalRoute::animate = false;
  }
  void TearDown() override {
    // Closes the routes a test left open, from the top down. If pop() leaves the same route on
    // top, the loop stops instead of running forever.
    while (app::ModalRoute* route = app::ModalRoute::top()) {
      route->pop();
      if (app::ModalRoute::top() == route) break;
    }
    // Resetting the pointer need not destroy the bloc at once, so a QPointer watches it and the
    // base waits with its teardown until the bloc, which was built on app, is really gone.
    if (bloc) {
      QPointer<DeviceBloc> gone = bloc.get();
      bloc.reset();
      EXPECT_TRUE(waitFor([&] { return gone.isNull(); }));
    }
    app::FColors::nightMode = false;
    app::FColors::setColors();
    app::ModalRoute::animate = true;
    SignedInScreen::TearDown();
  }
  // Signs `role` in once more from another device, which the server then lists.
  void signInElsewhere(const QString& role, const QString& deviceId, int platform) {
    // The device id also makes the app name: "phone" is listed as "Folvan phone", which is what
    // deviceNamed() searches for.
    QJsonObject device{{"app", "Folvan " + deviceId}, {"model", "model " + deviceId}, {"os", "os"},
                       {"version", 233}, {"platform", platform}, {"deviceId", deviceId}};
    ASSERT_FALSE(world.login(role, device).isEmpty());
  }
  // Pages are opened with the local store's id, while the server double knows users by server id.
  // An unknown user records a failure and gives 0.
  std::int64_t localId(const std::string& serverId) const {
    auto user = app->accountRepository().findByServerId(serverId);
    EXPECT_TRUE(user);
    return user ? user->id : 0;
  }
  // Forgets earlier requests first, so that what sent() returns afterwards comes from this opening
  // and not from the sign-in. A second call replaces the bloc of the first, and references to that
  // one end there.
  DeviceBloc& open(const QString& query) {
    clearRequests();
    bloc = app::makeBloc<DeviceBloc>(*app);
    bloc->add(app::DeviceInitialEvent{query});
    // The status alone could be reached while a handler is still at work, so both are waited for.
    EXPECT_TRUE(waitFor([&] { return bloc->state().status == DeviceStatus::normal && bloc->runningHandlers() == 0; }));
    return *bloc;
  }
  std::vector<Json> sent(const char* method, const QString& path) const {
    std::vector<Json> out;
    for (const Json& entry : requests(path))
      if (entry.at("method") == method) out.push_back(entry);
    return out;
  }
  // Gives an empty string both for an unknown app name and for a device without a server id;
  // callers check for it before they remove.
  std::string deviceNamed(const std::string& app) const {
    for (const api::Device& d : bloc->state().devices)
      if (d.app == app) return d.serverId.value_or("");
    return {};
  }
  app::BlocPtr<DeviceBloc> bloc;
};

TEST_F(DeviceWorld, TheManagersOwnDevicesAreSignedOutByDeviceOnly) {
  ASSERT_NO_FATAL_FAILURE(signInElsewhere(QStringLiteral("manager"), QStringLiteral("phone"), 128));
  // A query without a user_id means the signed-in user's own devices.
  DeviceBloc& b = open(QStringLiteral("{}"));
  EXPECT_EQ(sent("GET", QStringLiteral("account/device")).size(), 1u);
  EXPECT_TRUE(sent("GET", QStringLiteral("agency/device")).empty());
  EXPECT_TRUE(b.state().myDevices);
  ASSERT_TRUE(b.state().user);
  // The session of the test itself and the added phone.
  ASSERT_EQ(b.state().devices.size(), 2u);

  const std::string phone = deviceNamed("Folvan phone");
  ASSERT_FALSE(phone.empty());
  // From here the recorded requests belong to the removal alone.
  clearRequests();
  b.add(app::DeviceRemoveEvent{phone});
  ASSERT_TRUE(waitFor([&] { return b.runningHandlers() == 0; }));
  const auto removes = sent("DELETE", QStringLiteral("account/device_remove"));
  ASSERT_EQ(removes.size(), 1u);
  // The whole body is compared, so an extra agent_id would fail here; it belongs to an agent's
  // device and not to one's own.
  EXPECT_EQ(removes[0].at("body"), (Json{{"device_id", phone}}));
  ASSERT_EQ(b.state().devices.size(), 1u);
  EXPECT_NE(b.state().devices[0].serverId, phone);
}

TEST_F(DeviceWorld, TwoQuickSignOutsEachRemoveTheirOwnDevice) {
  ASSERT_NO_FATAL_FAILURE(signInElsewhere(QStringLiteral("manager"), QStringLiteral("one"), 64));
  ASSERT_NO_FATAL_FAILURE(signInElsewhere(QStringLiteral("manager"), QStringLiteral("two"), 256));
  DeviceBloc& b = open(QString());
  ASSERT_EQ(b.state().devices.size(), 3u);
  const std::string one = deviceNamed("Folvan one");
  const std::string two = deviceNamed("Folvan two");
  // The second is sent before the first has come back: positions would have shifted.
  b.add(app::DeviceRemoveEvent{one});
  // Removal has to go by server id. With places 1 and 2 in a list of three, taking out place 1
  // leaves two entries, and place 2 would then lie past the end.
  b.add(app::DeviceRemoveEvent{two});
  ASSERT_TRUE(waitFor([&] { return b.runningHandlers() == 0; }));
  ASSERT_EQ(b.state().devices.size(), 1u);
  // What remains is the session this test signed in with.
  EXPECT_EQ(b.state().devices[0].app, "Folvan Linux 7.2.9");
}

TEST_F(DeviceWorld, AnAgentsDevicesAreAskedAndSignedOutUnderTheAgent) {
  ASSERT_NO_FATAL_FAILURE(signInElsewhere(QStringLiteral("agent-all-rights"), QStringLiteral("agent"), 64));
  const std::int64_t agent = localId(repotest::kAgentAll);
  // With a local id of 5 the query becomes {"user_id":5}; the request checked next carries the
  // agent's server id instead, so the bloc has translated it.
  DeviceBloc& b = open(QStringLiteral("{\"user_id\":%1}").arg(agent));
  EXPECT_EQ(sent("GET", QStringLiteral("agency/device/") + QString::fromStdString(repotest::kAgentAll)).size(), 1u);
  EXPECT_FALSE(b.state().myDevices);
  ASSERT_TRUE(b.state().user);
  EXPECT_EQ(b.state().user->serverId, repotest::kAgentAll);
  // The agent signed in once, and the manager's own session must not be mixed into this list.
  ASSERT_EQ(b.state().devices.size(), 1u);

  const std::string id = *b.state().devices[0].serverId;
  clearRequests();
  b.add(app::DeviceRemoveEvent{id});
  ASSERT_TRUE(waitFor([&] { return b.runningHandlers() == 0; }));
  const auto removes = sent("DELETE", QStringLiteral("account/device_remove"));
  ASSERT_EQ(removes.size(), 1u);
  // Signing out somebody else's device names its owner in agent_id, by server id.
  EXPECT_EQ(removes[0].at("body"), (Json{{"device_id", id}, {"agent_id", repotest::kAgentAll}}));
  EXPECT_TRUE(b.state().devices.empty());
}

TEST_F(DeviceWorld, AUserOutsideTheAgencyShowsNothingAndSendsNothing) {
  // The first id has no row in the local store; the second gets one below, with a user who belongs
  // to another manager. Both must end the same way.
  const struct {
    const char* name;
    QString query;
  } cases[] = {
      {"not stored", QStringLiteral("{\"user_id\":987654}")},
      {"another agency", QStringLiteral("{\"user_id\":%1}")},
  };
  // A user of another agency, stored as if it had been seen somewhere.
  localdb::User stranger;
  stranger.serverId = repotest::kOtherManager;
  stranger.fullName = "دیگری";
  const std::int64_t strangerId = app->folvanDatabase().getDao<localdb::UserDao>().save(stranger);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the second query has a place for the id. Calling arg() on a string without %1 would
    // change nothing and make Qt print a warning.
    const QString query = c.query.contains(QStringLiteral("%1")) ? c.query.arg(strangerId) : c.query;
    DeviceBloc& b = open(query);
    EXPECT_FALSE(b.state().myDevices);
    EXPECT_TRUE(b.state().devices.empty());
    // A removal is asked for although the list is empty: the bloc itself must hold it back, not
    // merely the lack of a card to click.
    b.add(app::DeviceRemoveEvent{"anything"});
    ASSERT_TRUE(waitFor([&] { return b.runningHandlers() == 0; }));
    // "device" is the part shared by the own and the agency paths used in the other tests, and
    // open() has cleared the record for this case.
    EXPECT_TRUE(sent("GET", QStringLiteral("device")).empty());
    EXPECT_TRUE(sent("DELETE", QStringLiteral("device")).empty());
  }
}

// A missing key, text that is no JSON, the string "3" and the fraction 3.5 all leave user_id
// unset, so nothing is converted or rounded. Written back, an unset id is left out rather than
// sent as null.
TEST(DeviceOpenModel, ReadsAnIntegerUserIdOnly) {
  EXPECT_FALSE(app::DeviceOpenModel::fromJson(QStringLiteral("{}")).user_id);
  EXPECT_FALSE(app::DeviceOpenModel::fromJson(QStringLiteral("nonsense")).user_id);
  EXPECT_FALSE(app::DeviceOpenModel::fromJson(QStringLiteral("{\"user_id\":\"3\"}")).user_id);
  EXPECT_FALSE(app::DeviceOpenModel::fromJson(QStringLiteral("{\"user_id\":3.5}")).user_id);
  EXPECT_EQ(app::DeviceOpenModel::fromJson(QStringLiteral("{\"user_id\":12}")).user_id, 12);
  EXPECT_EQ(app::DeviceOpenModel{}.toJson(), QStringLiteral("{}"));
  EXPECT_EQ(app::DeviceOpenModel{7}.toJson(), QStringLiteral("{\"user_id\":7}"));
}

// The same world with an agent signed in instead of the manager.
class AgentDeviceWorld : public DeviceWorld {
 protected:
  QString role() const override { return QStringLiteral("agent-all-rights"); }
};

// An agent's own list comes from the agency path with its own server id, where the manager's comes
// from account/device. The page still counts as its own, so the removal carries no agent_id.
TEST_F(AgentDeviceWorld, AnAgentsOwnDevicesAreAskedUnderItsOwnIdAndSignedOutByDeviceOnly) {
  DeviceBloc& b = open(QStringLiteral("{}"));
  EXPECT_TRUE(b.state().myDevices);
  EXPECT_EQ(sent("GET", QStringLiteral("agency/device/") + QString::fromStdString(repotest::kAgentAll)).size(), 1u);
  // A fixed id, not one taken from the list: the test looks at the request that leaves, not at
  // what becomes of the list.
  b.add(app::DeviceRemoveEvent{"5e00000000000000000000ff"});
  ASSERT_TRUE(waitFor([&] { return b.runningHandlers() == 0; }));
  const auto removes = sent("DELETE", QStringLiteral("account/device_remove"));
  ASSERT_EQ(removes.size(), 1u);
  EXPECT_EQ(removes[0].at("body"), (Json{{"device_id", "5e00000000000000000000ff"}}));
}

// The page: the title, a symbol per platform, the confirmation's message; and its pictures.
class DevicePageTest : public DeviceWorld, public ::testing::WithParamInterface<bool> {
 protected:
  // The page goes before the bloc and the base are torn down. If the window has already deleted
  // it, the QPointer is null and the delete does nothing. Objects waiting in deleteLater() are
  // destroyed right here, while the app they may use still exists.
  void TearDown() override {
    delete page.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    DeviceWorld::TearDown();
  }
  void openPage(const QString& query) {
    // The colours are set before the page is built, so its widgets are created with the right
    // ones.
    app::FColors::nightMode = GetParam();
    app::FColors::setColors();
    // The window owns the page as its parent; the QPointer merely follows it.
    page = new app::DevicePage(*app, query, window.get());
    page->setGeometry(window->rect());
    page->show();
    ASSERT_TRUE(waitFor([&] {
      return page->bloc().state().status == DeviceStatus::normal && page->bloc().runningHandlers() == 0;
    }));
  }
  // Widgets already marked for deletion are removed first, so they cannot show in the picture. The
  // name "own" at night becomes device_list_own_night.png.
  void save(const QString& name) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::qWait(60);
    ASSERT_TRUE(QDir().mkpath(testshots::shotsDir()));
    const QString path = testshots::shotsDir() + QStringLiteral("/device_list_%1_%2.png")
                                                     .arg(name, GetParam() ? QStringLiteral("night") : QStringLiteral("day"));
    EXPECT_TRUE(window->grab().save(path)) << path.toStdString();
  }
  QString title() const {
    auto* bar = page->findChild<app::FActionBar*>();
    return bar ? bar->options().title : QString();
  }
  QPointer<app::DevicePage> page;
};

TEST_P(DevicePageTest, OwnDevicesShowASymbolPerPlatformAndTheOwnAccountMessage) {
  ASSERT_NO_FATAL_FAILURE(signInElsewhere(QStringLiteral("manager"), QStringLiteral("android"), 128));
  ASSERT_NO_FATAL_FAILURE(signInElsewhere(QStringLiteral("manager"), QStringLiteral("ios"), 256));
  ASSERT_NO_FATAL_FAILURE(signInElsewhere(QStringLiteral("manager"), QStringLiteral("other"), 512));
  ASSERT_NO_FATAL_FAILURE(openPage(QStringLiteral("{}")));
  EXPECT_EQ(title(), QStringLiteral("دستگاه های من"));
  // Three added devices and the test's own session make four cards, and the symbols add up to the
  // same: one laptop, two cellphones and one account.
  EXPECT_EQ(page->findChildren<QWidget*>(QLatin1String(app::DevicePage::cardName)).size(), 4);
  EXPECT_EQ(page->findChildren<QWidget*>(QStringLiteral("deviceIcon_laptop")).size(), 1);
  EXPECT_EQ(page->findChildren<QWidget*>(QStringLiteral("deviceIcon_cellphone")).size(), 2);
  EXPECT_EQ(page->findChildren<QWidget*>(QStringLiteral("deviceIcon_account")).size(), 1);
  save(QStringLiteral("own"));

  auto* card = page->findChildren<QWidget*>(QLatin1String(app::DevicePage::cardName)).front();
  // The right click on a card asks for the sign-out, and the confirmation opens as a modal route.
  QTest::mouseClick(card, Qt::RightButton);
  ASSERT_TRUE(waitFor([] { return app::ModalRoute::top() != nullptr; }));
  // Searching inside the top route keeps the page beneath out of the result.
  auto* message = app::ModalRoute::top()->findChild<QLabel*>(QStringLiteral("confirmSheetMessage"));
  ASSERT_TRUE(message);
  EXPECT_EQ(message->text(), QStringLiteral("در صورت تایید حساب شما از روی دستگاه مورد نظر خارج می شود!"));
  // The sheet is never confirmed, so no device is removed; TearDown() pops it.
  save(QStringLiteral("sign_out_sheet"));
}

TEST_P(DevicePageTest, AnAgentsDevicesCarryTheAgentsName) {
  ASSERT_NO_FATAL_FAILURE(signInElsewhere(QStringLiteral("agent-all-rights"), QStringLiteral("agent"), 64));
  const std::int64_t agent = localId(repotest::kAgentAll);
  ASSERT_NO_FATAL_FAILURE(openPage(QStringLiteral("{\"user_id\":%1}").arg(agent)));
  const auto user = app->accountRepository().findUserById(agent);
  // Both are optional, and the title check below dereferences them.
  ASSERT_TRUE(user && user->fullName);
  EXPECT_EQ(title(), QStringLiteral("دستگاه های ") + QString::fromStdString(*user->fullName));
  save(QStringLiteral("agent"));
  auto* card = page->findChildren<QWidget*>(QLatin1String(app::DevicePage::cardName)).front();
  QTest::mouseClick(card, Qt::RightButton);
  ASSERT_TRUE(waitFor([] { return app::ModalRoute::top() != nullptr; }));
  auto* message = app::ModalRoute::top()->findChild<QLabel*>(QStringLiteral("confirmSheetMessage"));
  ASSERT_TRUE(message);
  // This wording speaks of the user's account, where the sheet for one's own devices speaks of
  // your account.
  EXPECT_EQ(message->text(), QStringLiteral("در صورت تایید حساب کاربر از روی دستگاه مورد نظر خارج می شود!"));
}

// Bool() gives false and then true, so the test ending in /0 is the day and /1 the night.
INSTANTIATE_TEST_SUITE_P(DayAndNight, DevicePageTest, ::testing::Bool());

}  // namespace
