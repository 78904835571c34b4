// The settings pages and their dialogs drawn day and night into
// <build>/application/widget-shots/settings_<what>_<day|night>.png, to be looked at.

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include "app/app/app.h"
#include "app/common/dialog/base_dialog.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/util/statics.h"
#include "app/common/widget/f_scaffold.h"
#include "app/common/widget/number_input_row.h"
#include "app/navigation/router.h"
#include "app/settings/customize_form/customize_form.h"
#include "app/settings/design/design_page.h"
#include "app/settings/lock/lock_page.h"
#include "app/settings/main/settings_page.h"
#include "main_shelves_test_bed.h"
#include "repository/form_repository.h"
#include "repository/settings_repository.h"

#include <gtest/gtest.h>
#include "contrast_check.h"
#include "widget_shots.h"

namespace {

// Draws the settings pages and their dialogs by day and by night, saves each picture and checks
// its colours. The fixture switches route animation off, loads the form below and gives the tests
// page(), card() and save(), which all settle the event loop before they grab. The colour mode is
// shared static state: a test sets nightMode, then calls setColors(), and the file names and
// checks follow that flag. Two tests switch the mode around pages and compare grounds, one walks
// through the pages and dialogs in both modes, and the last looks at the scroll position of the
// template strip.
const char* const kShotForm = R"([
  {"trade_type": 1, "property_type": -1, "title": "نوع ملک", "single_select": 1, "inputs": [],
   "toggles": [{"key": 50, "parent_key": "property", "title": "آپارتمان", "request_title": "آپارتمان"},
               {"key": 51, "parent_key": "property", "title": "ویلا", "request_title": "ویلا"},
               {"key": 52, "parent_key": "property", "title": "زمین", "request_title": "زمین"},
               {"key": 53, "parent_key": "property", "title": "مغازه", "request_title": "مغازه"}]},
  {"trade_type": 1, "property_type": 50, "title": "امکانات", "single_select": 0, "inputs": [],
   "toggles": [{"key": 1, "parent_key": "feature", "title": "آسانسور", "request_title": "آسانسور"},
               {"key": 2, "parent_key": "feature", "title": "پارکینگ", "request_title": "پارکینگ"},
               {"key": 3, "parent_key": "feature", "title": "استخر", "request_title": "استخر"},
               {"key": 4, "parent_key": "feature", "title": "سونا و جکوزی", "request_title": "سونا"},
               {"key": 5, "parent_key": "feature", "title": "انباری", "request_title": "انباری"}]}
])";

using testshots::shotsDir;

class SettingsShots : public mainshelves::SignedInScreen {
 protected:
  void SetUp() override {
    // An ASSERT that fails inside the base SetUp only leaves that function; the wrapper ends this
    // one as well, before the lines below use app.
    ASSERT_NO_FATAL_FAILURE(SignedInScreen::SetUp());
    app::loadFonts();
    // With animation on, a picture could catch a route half way in. The flag is static, so
    // TearDown has to turn it on again.
    app::ModalRoute::animate = false;
    // The form has to be in the database before a CustomizeForm page is made. Its second group has
    // property_type 50, the key of the first toggle in the first group.
    ASSERT_TRUE(repository::FormRepository(app->folvanDatabase()).initDb(kShotForm));
    // Saving a picture creates no directories; mkpath also succeeds when the path is already
    // there.
    ASSERT_TRUE(QDir().mkpath(shotsDir()));
  }
  // Runs after a failed ASSERT too, so it may find routes still open. They are popped first, while
  // the window and the repository they may use still exist.
  void TearDown() override {
    while (app::ModalRoute::top()) app::ModalRoute::top()->pop();
    // A null receiver means every object: widgets waiting in deleteLater go here, before the base
    // class takes down what they may refer to.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app::ModalRoute::animate = true;
    app::FColors::nightMode = false;
    app::FColors::setColors();
    SignedInScreen::TearDown();
  }
  static QString mode() { return app::FColors::nightMode ? QStringLiteral("night") : QStringLiteral("day"); }
  // Five rounds of at least 20 ms each, so some 100 ms in which layouts, repaints and short timers
  // can finish.
  static void settle() {
    for (int i = 0; i < 5; ++i) {
      QApplication::processEvents();
      QTest::qWait(20);
    }
  }
  // The mode is read at the time of the call: "hub" saved by night becomes settings_hub_night.png.
  // A second save under the same name and mode overwrites the first.
  void save(QWidget* widget, const QString& name) {
    settle();
    // Passing the three strings in one arg() call replaces them in a single pass, so a percent
    // sign in the directory's path is not taken for a placeholder.
    EXPECT_TRUE(widget->grab().save(QStringLiteral("%1/settings_%2_%3.png").arg(shotsDir(), name, mode()))) << name.toStdString();
    // Every text of the picture stands out from its ground, by night as by day.
    const auto illegible = contrastcheck::illegibleTexts(widget);
    EXPECT_TRUE(illegible.empty()) << name.toStdString() << " " << mode().toStdString() << contrastcheck::describe(illegible);
  }
  // Shows the page at 1000 × 800 and saves it.
  template <class Page>
  Page* page(const QString& name, const std::function<void(Page&)>& before = {}) {
    // The caller deletes the returned page; the parent window only cleans up what a failed ASSERT
    // leaves behind.
    auto* p = new Page(*app, window.get());
    p->resize(1000, 800);
    p->show();
    settle();
    // Runs on a page already shown and settled, so its children can be found and clicked; save()
    // settles again and the picture shows the result.
    if (before) before(*p);
    save(p, name);
    // The page's own ground is the mode's (a sheet dims what is behind it on purpose).
    EXPECT_EQ(contrastcheck::groundOutOfMode(p, app::FColors::nightMode), "") << name.toStdString();
    return p;
  }
  // A failed ASSERT here returns from this helper only, and the calling test goes on.
  void card(const QString& name) {
    settle();
    app::ModalRoute* route = app::ModalRoute::top();
    ASSERT_TRUE(route) << name.toStdString();
    // Without a card of that name in the route, the whole route is saved instead.
    QWidget* card = route->findChild<QWidget*>(QLatin1String(app::BaseDialog::cardName));
    save(card ? card : route, name);
  }
};

// A page made before a switch of day and night (a window kept open, a page on the stack) takes
// the new mode's colours, its ground as well as its cards, both ways.
TEST_F(SettingsShots, APageMadeBeforeASwitchOfDayAndNightTakesTheNewColours) {
  for (const bool toNight : {true, false}) {
    // Starts in the opposite mode, so the first round goes from day to night and the second from
    // night to day.
    app::FColors::nightMode = !toNight;
    app::FColors::setColors();
    auto* hub = new app::SettingsPage(*app, window.get());
    hub->resize(1000, 800);
    hub->show();
    settle();
    // Nothing tells the page to repaint here: it has to take up the change by itself within the
    // settling time of save().
    app::FColors::nightMode = toNight;
    app::FColors::setColors();
    save(hub, QStringLiteral("hub_switched"));
    const QImage switched = hub->grab().toImage();
    // The same page made after the switch.
    auto* fresh = new app::SettingsPage(*app, window.get());
    // Same size as the first page, so one point means the same spot in both pictures.
    fresh->resize(1000, 800);
    fresh->show();
    settle();
    const QImage made = fresh->grab().toImage();
    QWidget* section = nullptr;
    // Hidden widgets of this name are passed over; if several are visible, the last one counts.
    for (QWidget* card : hub->findChildren<QWidget*>(QStringLiteral("settingsSection0")))
      if (card->isVisible()) section = card;
    ASSERT_TRUE(section);
    // Beside the centred column, and inside the first card clear of its texts.
    const QPoint ground(20, 400);
    // Three pixels above the card's lower edge, in the page's coordinates. The other point, x =
    // 20, lies left of the column: 700 centred in 1000 leaves 150 on each side.
    const QPoint inCard = section->mapTo(hub, QPoint(section->width() / 2, section->height() - 3));
    for (const QPoint& at : {ground, inCard})
      EXPECT_EQ(QColor(switched.pixel(at)).name(), QColor(made.pixel(at)).name())
          << mode().toStdString() << " at " << at.x() << "," << at.y();
    // Equality alone would pass if both pages had kept the old colours. Lightness runs from 0 to
    // 255, and a middle grey between 100 and 150 fails in either mode.
    const int groundLight = QColor(switched.pixel(ground)).lightness(), cardLight = QColor(switched.pixel(inCard)).lightness();
    if (toNight) {
      EXPECT_LT(groundLight, 100);
      EXPECT_LT(cardLight, 100);
    } else {
      EXPECT_GT(groundLight, 150);
      EXPECT_GT(cardLight, 150);
    }
    delete fresh;
    delete hub;
  }
}

// The program's window, started by day and switched to night: the appearance page opened then
// stands on the night ground, like every page there, and on the day ground again after a switch back.
TEST_F(SettingsShots, TheAppearancePageInTheProgramsWindowTakesTheModesGround) {
  app::FColors::nightMode = false;
  app::FColors::setColors();
  // TearDown does not restore these three statics; the end of this test does. The checks in
  // between are EXPECTs for that reason: an ASSERT would return early and leave the changed values
  // to later tests.
  const bool multiWindows = app::Statics::multiWindowsMode, scaffoldMoves = app::FScaffold::animate,
             routerMoves = app::Router::animate;
  app::Statics::multiWindowsMode = false;
  app::FScaffold::animate = false;
  app::Router::animate = false;
  const auto blank = [](const app::RouteMatch&) -> QWidget* { return new QWidget; };
  // QPointer turns null if the router is destroyed along with the window, and the delete further
  // down then does nothing.
  QPointer<app::Router> router = new app::Router(
      {app::Route{QStringLiteral("first"), QStringLiteral("/"), QString(), app::RouteArg::none, blank}},
      QStringLiteral("/"), QStringLiteral("single"));
  // Set before the App is made and cleared only after it is gone, so the key never points to a
  // deleted router while the window lives.
  app::Statics::routerKey = router;
  auto root = std::make_unique<app::App>(*app, nullptr);
  root->resize(1000, 800);
  root->show();
  settle();
  for (const bool night : {true, false}) {
    app::FColors::nightMode = night;
    app::FColors::setColors();
    // Made after the switch, under a window that lived through it: a stale palette in the window
    // would show here.
    auto* design = new app::DesignPage(*app, root.get());
    design->setGeometry(root->rect());
    design->show();
    settle();
    EXPECT_EQ(root->palette().color(QPalette::Window), app::FColors::primaryBackground) << mode().toStdString();
    EXPECT_EQ(contrastcheck::groundOutOfMode(design, night), "");
    save(design, QStringLiteral("design_in_window_switched"));
    delete design;
  }
  root.reset();
  delete router;
  app::Statics::routerKey = nullptr;
  app::Statics::multiWindowsMode = multiWindows;
  app::FScaffold::animate = scaffoldMoves;
  app::Router::animate = routerMoves;
}

TEST_F(SettingsShots, PagesAndDialogsDayAndNight) {
  for (int night = 0; night < 2; ++night) {
    // Both rounds run the same steps, so whatever the day round stores must be put back before the
    // night round.
    app::FColors::nightMode = night == 1;
    app::FColors::setColors();

    auto* hub = page<app::SettingsPage>(QStringLiteral("hub"));
    // The hub's cards stand in a centred column 700 wide.
    auto* section = hub->findChild<QWidget*>(QStringLiteral("settingsSection0"));
    ASSERT_TRUE(section);
    EXPECT_LE(section->width(), 700);
    EXPECT_GE(section->width(), 680) << "less only the scroll bar";
    hub->view()->onMenuSelected(4);
    card(QStringLiteral("restart_menu"));
    // Popped at once, so that if the next dialog fails to open, card() finds no route instead of
    // saving this one again.
    app::ModalRoute::top()->pop();
    app::AboutUsDialog::show(hub);
    card(QStringLiteral("about"));
    {
      // The text stands on the dialog's own ground: a light body at night left it unreadable.
      QWidget* card = app::ModalRoute::top()->findChild<QWidget*>(QLatin1String(app::BaseDialog::cardName));
      auto* body = card ? card->findChild<QWidget*>(QStringLiteral("aboutBody")) : nullptr;
      ASSERT_TRUE(body);
      // Close to the lower left corner of the body, where the pixel is likely to be ground and not
      // a letter.
      const QPoint corner = body->mapTo(card, QPoint(2, body->height() - 3));
      const int lightness = QColor(card->grab().toImage().pixel(corner)).lightness();
      if (night) EXPECT_LT(lightness, 100);
      else EXPECT_GT(lightness, 150);
    }
    app::ModalRoute::top()->pop();
    hub->view()->resetData();
    card(QStringLiteral("refresh_sheet"));
    app::ModalRoute::top()->pop();
    hub->view()->resetAllData();
    card(QStringLiteral("reset_sheet"));
    app::ModalRoute::top()->pop();
    delete hub;

    delete page<app::DesignPage>(QStringLiteral("design_cards"));
    delete page<app::DesignPage>(QStringLiteral("design_rows"), [](app::DesignPage& p) {
      p.bloc().add(app::DesignPreviewEvent{{}, true});
    });
    // Writes a default template and file colours on, so the night round starts from the same
    // settings whatever the design pages stored.
    repository::SettingsRepository(*app).setFileItemTemplate(localdb::FileItemTemplate{});
    repository::SettingsRepository(*app).setFileColor(true);

    delete page<app::CustomizeForm>(QStringLiteral("customize_form"), [](app::CustomizeForm& p) {
      // The names join parent_key and key from kShotForm: formToggle_property_51 is the second
      // toggle of the first group, formToggle_feature_4 the fourth of the second.
      for (auto* chip : p.findChildren<QWidget*>()) {
        if (chip->objectName() == QStringLiteral("formToggle_property_51") ||
            chip->objectName() == QStringLiteral("formToggle_feature_4"))
          QTest::mouseClick(chip, Qt::LeftButton, {}, chip->rect().center());
      }
      QTest::qWait(250);
    });

    delete page<app::LockPage>(QStringLiteral("lock_off"));
    // Stored directly, not through a dialog, so that the lock page made next opens with a password
    // already set.
    repository::SettingsRepository(*app).setPassword("1234");
    auto* lockOn = page<app::LockPage>(QStringLiteral("lock_on_asks"));
    // Takes the place of typing the password; the routes still open are then popped and the same
    // page is saved unlocked.
    lockOn->bloc().add(app::LockPasswordEnteredEvent{});
    while (app::ModalRoute::top()) app::ModalRoute::top()->pop();
    save(lockOn, QStringLiteral("lock_on"));
    EXPECT_FALSE(lockOn->findChild<QWidget*>(QLatin1String(app::LockView::fingerprintRowName))->isVisible())
        << "no fingerprint switch where the device checks none";
    // The password dialog's two steps and an error.
    QString received;
    // The callback holds a reference to received, so the dialog's route has to be popped before
    // this round's scope ends.
    app::ChangePasswordDialog(QStringLiteral("فعال کردن قفل برنامه"), QStringLiteral("رمز عبور جدید"),
                              QStringLiteral("لطفا یک رمز عبور 4 رقمی برای قفل برنامه وارد کنید."),
                              [&](const QString& code) { received = code; })
        .show(lockOn);
    card(QStringLiteral("password_step1"));
    auto* row = app::ModalRoute::top()->findChild<app::NumberInputRow*>(app::ChangePasswordDialog::rowName);
    ASSERT_TRUE(row);
    // Four boxes a code can be read in, not slivers.
    for (int i = 0; i < 4; ++i) EXPECT_GE(row->state()->getController(i)->width(), 40) << "box " << i;
    // Sends each character to the box of its own index, "1234" putting "1" in box 0, so it does
    // not rely on the focus moving on. A code may have at most four characters.
    const auto type = [&](const QString& code) {
      for (int i = 0; i < code.size(); ++i) QTest::keyClicks(row->state()->getController(i), code.mid(i, 1));
    };
    // No button is pressed: filling the last box ends the step. The same row serves the repeat
    // step, so the pointer found above stays in use.
    type(QStringLiteral("1234"));
    card(QStringLiteral("password_step2"));
    // Differs from the first code in the last digit only, which is enough for the mismatch error.
    type(QStringLiteral("1235"));
    auto* error = app::ModalRoute::top()->findChild<QLabel*>(app::ChangePasswordDialog::errorName);
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), app::ChangePasswordDialog::mismatchError());
    card(QStringLiteral("password_error"));
    EXPECT_TRUE(received.isEmpty()) << "a different repeat keeps the dialog open";
    // The error goes after its time; the repeat step stays.
    EXPECT_TRUE(repotest::waitFor([&] { return !error->isVisible(); }));
    // Still the repeat heading, so the next "1234" is compared with the first code and completes
    // the dialog.
    auto* heading = app::ModalRoute::top()->findChild<QLabel*>(app::ChangePasswordDialog::headingName);
    EXPECT_EQ(heading->text(), app::ChangePasswordDialog::repeatHeading());
    type(QStringLiteral("1234"));
    EXPECT_TRUE(repotest::waitFor([&] { return received == QStringLiteral("1234"); }));
    while (app::ModalRoute::top()) app::ModalRoute::top()->pop();
    delete lockOn;
    // The night round begins with the lock_off picture and needs the lock off again.
    repository::SettingsRepository(*app).setLock(false);
  }
}

// The strip of colour templates is wider than a narrow page: it opens scrolled to the chosen
// template, wherever that stands in it.
TEST_F(SettingsShots, TheTemplateStripOpensAtTheChosenTemplate) {
  // A card scrolled out of sight still answers true to isVisible(); its visible region is empty. A
  // card showing only in part counts as shown.
  const auto shown = [](app::DesignPage& page, int n) {
    auto* card = page.findChild<QWidget*>(QStringLiteral("designTemplate%1").arg(n));
    return card && !card->visibleRegion().isEmpty();
  };
  auto* page = new app::DesignPage(*app, window.get());
  page->resize(500, 800);
  page->show();
  ASSERT_TRUE(repotest::waitFor([&] { return page->bloc().state().status == app::DesignStatus::normal; }));
  const auto templates = page->bloc().state().templates;
  ASSERT_GT(templates.size(), 4u);
  // Card names count from 0, so with five templates the last is designTemplate4.
  const int last = int(templates.size()) - 1;
  page->bloc().add(app::DesignSwitchEvent{{}, false, 100});
  page->bloc().add(app::DesignTemplateEvent{{}, templates.back()});
  // Waits for the handlers to end, so the choice is dealt with before this page is deleted and the
  // next one opened.
  ASSERT_TRUE(repotest::waitFor([&] { return page->bloc().runningHandlers() == 0; }));
  settle();
  EXPECT_TRUE(shown(*page, last));
  delete page;

  // Nothing is chosen on this second page: it can only know the template from what the first one
  // stored.
  page = new app::DesignPage(*app, window.get());
  page->resize(500, 800);
  page->show();
  ASSERT_TRUE(repotest::waitFor([&] { return page->bloc().state().status == app::DesignStatus::normal; }));
  settle();
  EXPECT_TRUE(shown(*page, last));
  EXPECT_FALSE(shown(*page, 0)) << "the strip is wider than the page";
  delete page;
  repository::SettingsRepository(*app).setFileItemTemplate(localdb::FileItemTemplate{});
  repository::SettingsRepository(*app).setFileColor(true);
}

}  // namespace
