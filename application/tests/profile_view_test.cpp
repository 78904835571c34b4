// The profile screen over a signed-in world: the fields a manager and an agent see, the e-mail
// control, the picture and map openers with the page-result slot, the width of the list, and the
// day and night pictures.

#include <QBuffer>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

#include "app/common/overlay/modal_route.h"
#include "app/common/util/statics.h"
#include "app/common/util/utility_lookups.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/widget/f_input_view.h"
#include "app/map/map_open_model.h"
#include "app/profile/profile_page.h"
#include "main_shelves_test_bed.h"
#include "repository/account_repository.h"
#include "repository/application_repository.h"
#include "testsupport/paths.h"
#include "widget_shots.h"

#include <gtest/gtest.h>

namespace profile_view_test {

using app::Profile;
using app::ProfileBloc;
using app::ProfileStatus;
using app::ProfileView;

// shownKeys() walks this list in its order and keeps the keys that have an input, so comparing its
// result with managerKeys proves that the fourteen inputs exist; it says nothing of their order on
// the screen.
const QStringList managerKeys = {"name_family", "business_name", "union_code", "mobile",   "mobile_1",
                                 "mobile_2",    "phone_1",       "phone_2",    "email",    "site",
                                 "telegram",    "instagram",     "address",    "details"};
// These must stand in the same relative order as in managerKeys, because shownKeys() returns them
// in that order and the lists are compared element by element.
const QStringList agentKeys = {"name_family", "mobile", "mobile_1", "mobile_2", "phone_1", "phone_2", "email"};

class ProfileScreen : public mainshelves::SignedInScreen {
 protected:
  // A fatal failure in the base set-up ends this one too, so no test goes on without a signed-in
  // world.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SignedInScreen::SetUp());
    // A static value shared by the whole test process; TearDown() puts 500 back.
    ProfileBloc::mapMoveDelayMs = 0;
    app::ModalRoute::animate = false;
  }
  // The order matters: open routes go first, then the page, then the global hooks, and the base
  // fixture last, because the page was built on its app and router.
  void TearDown() override {
    for (app::ModalRoute* route : app::ModalRoute::stack()) route->pop();
    QApplication::processEvents();
    delete page;
    // Objects released with deleteLater() are destroyed here at once, while the app of the base
    // fixture still exists.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The result slot is global: a callback left by a test that opened a page without answering it
    // would otherwise reach the next test.
    app::pageResultCallback() = nullptr;
    ProfileView::imagePicker() = picker;
    ProfileBloc::mapMoveDelayMs = 500;
    SignedInScreen::TearDown();
  }
  // Waits until the bloc reports normal, so callers can read inputs and state straight away. A
  // timeout is only an EXPECT, as ASSERT cannot be used in a function that returns a value; the
  // test then goes on with the unfinished page.
  Profile& open(int width = 600) {
    // Under the router, as a page is, so that what it opens is pushed there.
    page = new Profile(*app, router);
    page->setGeometry(0, 0, width, 800);
    page->show();
    EXPECT_TRUE(repotest::waitFor([&] { return page->bloc().state().status == ProfileStatus::normal; }));
    QApplication::processEvents();
    return *page;
  }
  // A field that the role does not get has a null input. A key outside managerKeys would not be
  // noticed here.
  QStringList shownKeys() const {
    QStringList keys;
    for (const QString& key : managerKeys)
      if (page->view()->input(key)) keys << key;
    return keys;
  }
  // An unset property also reads as an empty string, so an empty result means that no control is
  // shown.
  QString suffix() const { return page->view()->emailSuffix()->property("shown").toString(); }
  // Replaces the whole text through real key events, so the field's edit handlers run as they do
  // for a user. An empty text sends no keys, hence the Delete that removes the selection.
  void type(const QString& key, const QString& text) {
    QLineEdit* line = page->view()->input(key)->lineEdit();
    line->selectAll();
    QTest::keyClicks(line, text);
    if (text.isEmpty()) QTest::keyClick(line, Qt::Key_Delete);
  }

  // Becomes null if the page is destroyed elsewhere, which keeps the delete in TearDown() valid.
  QPointer<Profile> page;
  // Taken when the fixture is constructed, before a test can put its own picker in place.
  ProfileView::ImagePicker picker = ProfileView::imagePicker();
};

TEST_F(ProfileScreen, ManagerSeesAgencyFieldsCityAndMap) {
  open();
  EXPECT_EQ(shownKeys(), managerKeys);
  // The number is shown to the manager but cannot be edited.
  EXPECT_FALSE(page->view()->input("mobile")->isEnabled());
  EXPECT_NE(page->findChild<QWidget*>(ProfileView::cityName), nullptr);
  EXPECT_NE(page->findChild<QWidget*>(ProfileView::mapButtonName), nullptr);
  EXPECT_EQ(page->view()->input("name_family")->text(), QStringLiteral("مدیر نمونه"));
  // Typing alone reaches the user model in the bloc; nothing is submitted here.
  type("business_name", QStringLiteral("Nou Amlak"));
  EXPECT_EQ(page->bloc().state().userModel->user.businessName, "Nou Amlak");
  // Without a city the page may not be left yet, and it says so above the picture.
  auto* reason = page->findChild<QLabel*>(QLatin1String(ProfileView::reasonName));
  ASSERT_TRUE(reason);
  EXPECT_TRUE(reason->isVisible());
  EXPECT_EQ(reason->text(), ProfileView::completeFirstText());
}

// At 1100 the margins share what is left of 700: (1100 - 700) / 2 = 200 on either side. At 600
// there is nothing to share and the margin is 20.
TEST_F(ProfileScreen, ListIsAtMost700Wide) {
  open(1100);
  const QMargins margins = page->findChild<QWidget*>(ProfileView::listName)->layout()->contentsMargins();
  EXPECT_EQ(margins.left(), 200);
  EXPECT_EQ(margins.right(), 200);
  page->view()->resize(600, 800);
  EXPECT_EQ(page->findChild<QWidget*>(ProfileView::listName)->layout()->contentsMargins().left(), 20);
}

// Takes the control through its states in order: nothing, confirm, pending, verified. The later
// steps need the address verified by the earlier ones.
TEST_F(ProfileScreen, EmailControlFollowsTheTypedAddressAndTheServer) {
  open();
  EXPECT_EQ(suffix(), QString());
  type("email", QStringLiteral("bad@address"));
  EXPECT_EQ(suffix(), QString());
  type("email", QStringLiteral("me@example.com"));
  EXPECT_EQ(suffix(), QStringLiteral("confirm"));
  page->view()->sendEmailVerification();
  EXPECT_TRUE(shownToasts().contains(QStringLiteral("ToastStatus.message|ایمیل تأییدیه ارسال شد.")));
  // The toast is checked as soon as the call returns, while the pending mark may need the event
  // loop to run first.
  ASSERT_TRUE(repotest::waitFor([&] { return suffix() == QLatin1String("pending"); }));
  // The address is verified on the server's side without touching the page, so the new state has
  // to reach the page by itself.
  world.post(QStringLiteral("verify-email"), QJsonObject{{"account_id", QString::fromStdString(repotest::kManager)}});
  ASSERT_TRUE(repotest::waitFor([&] { return suffix() == QLatin1String("verified"); }));

  // A new address replaces the check; typing the verified one back brings it back.
  type("email", QStringLiteral("other@example.com"));
  EXPECT_EQ(suffix(), QStringLiteral("confirm"));
  type("email", QStringLiteral("me@example.com"));
  EXPECT_EQ(suffix(), QStringLiteral("verified"));
  // Submitting with an unconfirmed new address puts the verified one back.
  type("email", QStringLiteral("third@example.com"));
  page->view()->tapSubmit();
  EXPECT_EQ(page->view()->input("email")->text(), QStringLiteral("me@example.com"));
  EXPECT_EQ(page->bloc().state().userModel->user.info.target()->email, "me@example.com");
}

TEST_F(ProfileScreen, MapButtonOpensTheDefaultPointAndTakesTheChosenOne) {
  open();
  // Without a place of activity or a city to look up, the default point opens.
  page->bloc().state().userModel->user.location.setTarget(std::shared_ptr<localdb::Location>());
  page->bloc().state().userModel->user.city.setTarget(std::shared_ptr<localdb::City>());
  // Blocks until the coroutine has finished, so the pushed location can be read on return.
  QCoro::waitFor(page->view()->tapMapButton());
  app::MapOpenModel expected;
  expected.selectable = true;
  expected.place = app::LatLng{35.7219, 51.3347};
  EXPECT_EQ(pushed().value(0).toStdString(),
            router->locationOf(QStringLiteral("map"), {{QStringLiteral("query"), expected.toJsonText()}}).toStdString());
  // LatLng takes latitude first, but the JSON carries longitude first: {35.7219, 51.3347} becomes
  // [51.3347, 35.7219].
  EXPECT_EQ(expected.toJsonText(), QStringLiteral(R"({"selectable":true,"place":{"coordinates":[51.3347,35.7219]}})"));
  ASSERT_TRUE(static_cast<bool>(app::pageResultCallback()));
  // Copied before the call, because answering empties the global slot, as the check after it
  // shows.
  const auto slot = app::pageResultCallback();
  slot(QVariant::fromValue(app::LatLng{35.8, 51.5}));
  EXPECT_FALSE(static_cast<bool>(app::pageResultCallback()));
  const auto location = page->bloc().state().userModel->user.location.target();
  ASSERT_TRUE(location);
  EXPECT_EQ(location->lat, 35.8);
  // Read without a wait; SetUp() has set mapMoveDelayMs to 0.
  EXPECT_EQ(page->bloc().state().mapController->center(), (app::LatLng{35.8, 51.5}));
  EXPECT_EQ(page->bloc().state().mapController->zoom(), 14);
}

TEST_F(ProfileScreen, PictureGoesThroughTheCropperAndIsUploaded) {
  open();
  const QString path = dir.path() + QStringLiteral("/face.png");
  QImage face(64, 64, QImage::Format_RGB32);
  face.fill(Qt::darkCyan);
  ASSERT_TRUE(face.save(path));
  // Stands in for the file dialog, which would block the test waiting for a user.
  ProfileView::imagePicker() = [path](QWidget*) { return path; };
  page->view()->tapPicture();
  EXPECT_EQ(pushed().value(0), router->locationOf(QStringLiteral("image_cropper"), {{QStringLiteral("image_path"), path}}));
  const auto slot = app::pageResultCallback();
  ASSERT_TRUE(static_cast<bool>(slot));
  // The slot takes the encoded picture bytes, not a path, so the test plays the cropper by
  // encoding the image itself.
  QByteArray jpeg;
  {
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    face.save(&buffer, "JPEG", 95);
  }
  slot(QVariant(jpeg));
  EXPECT_FALSE(static_cast<bool>(app::pageResultCallback()));
  EXPECT_EQ(page->bloc().state().status, ProfileStatus::imageUploading);
  page->view()->tapPicture();  // ignored while the picture is sent
  // The one entry is still the cropper from the first tap.
  EXPECT_EQ(pushed().size(), 1);
  ASSERT_TRUE(repotest::waitFor([&] { return page->bloc().state().status == ProfileStatus::imageUploaded; }));
  EXPECT_FALSE(requests("account/profile").empty());
}

TEST_F(ProfileScreen, BackRefusesAMissingName) {
  // Gives the router a page that a successful back would remove; the size staying 1 shows that the
  // page was not left.
  ASSERT_TRUE(router->pushNamed(QStringLiteral("profile")));
  open();
  page->bloc().state().userModel->user.fullName.reset();
  page->view()->tapBack();
  EXPECT_TRUE(shownToasts().contains(QStringLiteral("ToastStatus.message|") + ProfileBloc::nameMissingMessage()));
  EXPECT_EQ(pushed().size(), 1);
  // With a name present the check moves on to the city, so the second tap gives a different
  // message.
  page->bloc().state().userModel->user.fullName = "مدیر";
  page->view()->tapBack();
  EXPECT_TRUE(shownToasts().contains(QStringLiteral("ToastStatus.message|") + ProfileBloc::cityMissingMessage()));
  EXPECT_EQ(pushed().size(), 1);
}

// Differs from the manager's fixture in the role alone; the helpers and the clean-up are shared.
class AgentScreen : public ProfileScreen {
 protected:
  QString role() const override { return QStringLiteral("agent-all-rights"); }
};

TEST_F(AgentScreen, AgentSeesOnlyHisOwnFields) {
  open();
  EXPECT_EQ(shownKeys(), agentKeys);
  EXPECT_EQ(page->findChild<QWidget*>(ProfileView::cityName), nullptr);
  EXPECT_EQ(page->findChild<QWidget*>(ProfileView::mapButtonName), nullptr);
  // His profile is complete: nothing keeps him here, nothing says so.
  EXPECT_EQ(page->findChild<QWidget*>(ProfileView::reasonName), nullptr);
}

// Day and night pictures of the profile.
template <class Base>
class Shots : public Base, public ::testing::WithParamInterface<bool> {
 protected:
  // The mode is set before setColors(), which applies it, and both come before a test opens its
  // page.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Base::SetUp());
    app::loadFonts();
    app::FColors::nightMode = GetParam();
    app::FColors::setColors();
    ASSERT_TRUE(QDir().mkpath(testshots::shotsDir()));
  }
  void TearDown() override {
    app::FColors::nightMode = false;
    app::FColors::setColors();
    Base::TearDown();
  }
  // Grabs the whole window, so menus above the page are in the picture. For example, "manager"
  // with the parameter true gives profile_manager_night.png.
  void save(const QString& name) {
    QTest::qWait(150);
    const QString file = testshots::shotsDir() + QStringLiteral("/profile_%1_%2.png")
                                                     .arg(name, GetParam() ? QStringLiteral("night") : QStringLiteral("day"));
    EXPECT_TRUE(this->window->grab().save(file)) << file.toStdString();
  }
};

using ManagerShots = Shots<ProfileScreen>;
using AgentShots = Shots<AgentScreen>;

TEST_P(ManagerShots, PageAndMenus) {
  this->open(this->window->width());
  this->save(QStringLiteral("manager"));
  // With a picture set, the tap opens a menu instead of going straight to the picker. The .invalid
  // domain is reserved and does not resolve, so no real host is asked.
  this->page->bloc().state().userModel->user.image = "https://example.invalid/face.jpg";
  this->page->view()->tapPicture();
  this->save(QStringLiteral("picture_menu"));
  for (app::ModalRoute* route : app::ModalRoute::stack()) route->pop();
  QApplication::processEvents();
  // The city menu lists stored cities, so they are loaded before it is opened.
  ASSERT_TRUE(repotest::await(this->app->accountRepository().initCities()));
  this->page->view()->tapCity();
  this->save(QStringLiteral("city_menu"));
}

TEST_P(AgentShots, Page) {
  this->open(this->window->width());
  this->save(QStringLiteral("agent"));
}

// Bool() yields false and true, so the test runs once by day and once by night.
INSTANTIATE_TEST_SUITE_P(DayNight, ManagerShots, ::testing::Bool());
INSTANTIATE_TEST_SUITE_P(DayNight, AgentShots, ::testing::Bool());

}  // namespace profile_view_test
