// Settings on the demo agency: from the main screen the drawer's "تنظیمات" opens the hub; its
// rows open their pages and dialogs; the appearance page's rows setting shows at once on an open
// binder's file list; the lock is turned on with 1234 and asked for when its page opens again.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include "app/app/bootstrap.h"
#include "app/navigation/router.h"
#include "app/navigation/window_manager_taskbar.h"
#include "app/common/dialog/base_dialog.h"
#include "app/common/dialog/lock_dialog.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/widget/f_input_view.h"
#include "app/common/widget/number_input_row.h"
#include "app/common/util/statics.h"
#include "app/common/values/f_colors.h"
#include "app/file/list/view/file_list_body.h"
#include "app/file/list/view/file_list_view.h"
#include "app/main/main_view.h"
#include "app/main/shelf_wall.h"
#include "app/settings/customize_form/customize_form.h"
#include "app/settings/design/design_page.h"
#include "app/settings/lock/lock_page.h"
#include "app/settings/main/settings_page.h"
#include "../contrast_check.h"
#include "e2e_harness.h"
#include "local_database/entities/settings.h"
#include "repository/application_repository.h"
#include "repository/settings_repository.h"

#include <gtest/gtest.h>

namespace {

template <class T>
T* shown(e2e::E2eApp& app) {
  for (T* page : app.window().findChildren<T*>())
    if (page->isVisible()) return page;
  return nullptr;
}

app::ModalRoute* topRoute() {
  app::ModalRoute* route = app::ModalRoute::top();
  return route && !route->isClosing() ? route : nullptr;
}

void closeTop(e2e::E2eApp& app) {
  if (app::ModalRoute* route = topRoute()) route->pop();
  app.waitFor([] { return topRoute() == nullptr; });
}

app::FileListView* binderList(e2e::E2eApp& app) {
  for (auto* page : app.window().findChildren<app::FileListView*>(QStringLiteral("page_file_list")))
    if (page->isVisible() && page->bloc().state().status != app::FileListStatus::open) return page;
  return nullptr;
}

app::Router* routerOf(QWidget* page) { return app::Router::of(page); }

}  // namespace

TEST(SettingsE2e, TheDrawerOpensTheHubItsRowsOpenTheirPagesTheLookReachesAListAndTheLockIsAskedFor) {
  e2e::E2eApp app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signInThroughPage(app.logins().at(0).toObject()));
  app::Main* main = app.openMainScreen();
  ASSERT_TRUE(main);
  app::Router* desktop = app::WindowManagerTaskbar::instance().desktop()->router();
  app.waitFor([&] { return desktop->location().startsWith(QStringLiteral("/profile")); }, 1500);
  while (desktop->depth() > 1 && !desktop->location().startsWith(QStringLiteral("/main"))) desktop->pop();

  // A binder's list stays open in its window.
  ASSERT_TRUE(app.waitFor([&] { return app.find(QLatin1String(app::ShelfWall::shelfName)) != nullptr; }, 15000));
  ASSERT_TRUE(app.click(QLatin1String(app::ShelfWall::shelfName)));
  ASSERT_TRUE(app.waitFor([&] { return app.find("folvanItem") != nullptr; }, 15000));
  ASSERT_TRUE(app.click("folvanItem"));
  app::FileListView* binder = nullptr;
  ASSERT_TRUE(app.waitFor([&] { return (binder = binderList(app)) != nullptr; }, 15000));
  QPointer<app::FileListView> binderGuard = binder;
  EXPECT_FALSE(binder->body()->isRow());

  // The drawer's "تنظیمات".
  ASSERT_TRUE(app.click("mainAvatar"));
  ASSERT_TRUE(app.waitFor([&] { return main->isVisible() && app.find("mainDrawerItem_8"); }));
  ASSERT_TRUE(app.click("mainDrawerItem_8"));
  app::SettingsPage* hub = nullptr;
  ASSERT_TRUE(app.waitFor([&] {
    hub = shown<app::SettingsPage>(app);
    return hub && hub->bloc().state().status == app::SettingsStatus::normal;
  }, 10000));
  for (int code : {1, 2, 3, 4, 5, 7, 8, 9, 13, 10, 12, 11})
    EXPECT_TRUE(app.waitFor([&] { return app.find(app::SettingsView::rowName(code)) != nullptr; })) << code;
  app.shot(QStringLiteral("settings_hub_e2e"));
  app::Router* router = routerOf(hub);
  ASSERT_TRUE(router);

  // The dialogs: restart menu, spreadsheet, vCard, about.
  for (int code : {4, 7, 8, 10}) {
    ASSERT_TRUE(app.click(app::SettingsView::rowName(code))) << code;
    EXPECT_TRUE(app.waitFor([] { return topRoute() != nullptr; })) << code;
    closeTop(app);
  }

  // Form customisation opens with its cards and goes back.
  ASSERT_TRUE(app.click(app::SettingsView::rowName(1)));
  ASSERT_TRUE(app.waitFor([&] {
    auto* page = shown<app::CustomizeForm>(app);
    return page && page->bloc().state().status == app::FormStatus::normal;
  }));
  router->pop();

  // Appearance: rows instead of cards, at once on the open binder's list.
  ASSERT_TRUE(app.waitFor([&] { return app.find(app::SettingsView::rowName(2)) != nullptr; }));
  ASSERT_TRUE(app.click(app::SettingsView::rowName(2)));
  ASSERT_TRUE(app.waitFor([&] {
    auto* page = shown<app::DesignPage>(app);
    return page && page->bloc().state().status == app::DesignStatus::normal;
  }));
  ASSERT_TRUE(app.click("designHorizontal"));
  ASSERT_TRUE(app.waitFor([&] {
    return app::Statics::currentSettings && app::Statics::currentSettings->fileItemTemplate.target() &&
           app::Statics::currentSettings->fileItemTemplate.target()->isRow;
  }));
  ASSERT_TRUE(binderGuard);
  EXPECT_TRUE(app.waitFor([&] { return binderGuard->body()->isRow(); })) << "the open list redraws as rows";
  router->pop();

  // The lock: on with 1234, typed twice.
  ASSERT_TRUE(app.waitFor([&] { return app.find(app::SettingsView::rowName(3)) != nullptr; }));
  ASSERT_TRUE(app.click(app::SettingsView::rowName(3)));
  ASSERT_TRUE(app.waitFor([&] { return app.find(QLatin1String(app::LockView::lockRowName)) != nullptr; }));
  ASSERT_TRUE(app.click(QLatin1String(app::LockView::lockRowName)));
  ASSERT_TRUE(app.waitFor([] { return topRoute() && topRoute()->findChild<QWidget*>(app::ChangePasswordDialog::rowName); }));
  const auto boxes = [] {
    auto* row = topRoute() ? topRoute()->findChild<app::NumberInputRow*>(app::ChangePasswordDialog::rowName) : nullptr;
    return row ? row->state() : nullptr;
  };
  const auto typeCode = [&](const QString& code) {
    boxes()->getFocus(0)->setFocus();
    for (int i = 0; i < code.size(); ++i) QTest::keyClicks(boxes()->getController(i), code.mid(i, 1));
  };
  typeCode(QStringLiteral("1234"));
  ASSERT_TRUE(app.waitFor([] {
    auto* heading = topRoute() ? topRoute()->findChild<QLabel*>(app::ChangePasswordDialog::headingName) : nullptr;
    return heading && heading->text() == app::ChangePasswordDialog::repeatHeading();
  }));
  app.shot(QStringLiteral("settings_lock_repeat_e2e"));
  typeCode(QStringLiteral("1234"));
  auto* lockPage = shown<app::LockPage>(app);
  ASSERT_TRUE(lockPage);
  ASSERT_TRUE(app.waitFor([&] { return lockPage->bloc().state().locked; }));
  // No fingerprint check on this machine: no switch that could only refuse.
  EXPECT_FALSE(app.find(QLatin1String(app::LockView::fingerprintRowName)));
  const auto toastSays = [&](const QString& words) {
    return app.waitFor([&] {
      for (QWidget* toast : app.window().findChildren<QWidget*>(QStringLiteral("toast")))
        if (toast->accessibleName() == words) return true;
      return false;
    });
  };
  EXPECT_TRUE(toastSays(app::LockBloc::enabledMessage())) << "the lock turned on without a word";
  localdb::Settings stored = repository::SettingsRepository(*app::rootRepository()).getSettings();
  EXPECT_TRUE(stored.locked);
  ASSERT_TRUE(stored.lockPassword);
  EXPECT_EQ(stored.lockPassword->find("1234"), std::string::npos);

  // Opened again while locked, the lock page asks for the code first: a wrong one is refused,
  // the right one (Persian digits too) opens it.
  router->pop();
  ASSERT_TRUE(app.waitFor([&] { return app.find(app::SettingsView::rowName(3)) != nullptr; }));
  ASSERT_TRUE(app.click(app::SettingsView::rowName(3)));
  app::FInputView2* first = nullptr;
  ASSERT_TRUE(app.waitFor([&] {
    app::ModalRoute* route = topRoute();
    first = route ? route->findChild<app::FInputView2*>(app::LockDialog::boxName(1)) : nullptr;
    return first != nullptr;
  }, 10000));
  app.shot(QStringLiteral("settings_lock_page_locked_e2e"));
  // It says what it asks; Escape leaves the page with the lock as it was, and the page asks again.
  auto* prompt = topRoute()->findChild<QLabel*>(app::LockDialog::promptName);
  ASSERT_TRUE(prompt);
  EXPECT_EQ(prompt->text(), app::LockDialog::promptText());
  ASSERT_TRUE(app.waitFor([&] { return first->hasEditorFocus(); }));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  ASSERT_TRUE(app.waitFor([&] { return topRoute() == nullptr && !shown<app::LockPage>(app); }))
      << "Escape did not leave the locked page";
  EXPECT_TRUE(repository::SettingsRepository(*app::rootRepository()).getSettings().locked);
  ASSERT_TRUE(app.waitFor([&] { return app.find(app::SettingsView::rowName(3)) != nullptr; }));
  ASSERT_TRUE(app.click(app::SettingsView::rowName(3)));
  ASSERT_TRUE(app.waitFor([&] {
    app::ModalRoute* route = topRoute();
    first = route ? route->findChild<app::FInputView2*>(app::LockDialog::boxName(1)) : nullptr;
    return first != nullptr;
  }, 10000));
  const auto typeLock = [&](const QString& code) {
    for (int i = 0; i < code.size(); ++i) {
      auto* box = topRoute()->findChild<app::FInputView2*>(app::LockDialog::boxName(i + 1));
      ASSERT_TRUE(box);
      ASSERT_TRUE(app.waitFor([&] { return !box->lineEdit()->isReadOnly(); }, 10000));
      box->lineEdit()->setFocus();
      // keyClicks knows only ASCII keys; a Persian digit comes as the text of a key event.
      QTest::sendKeyEvent(QTest::Click, box->lineEdit(), Qt::Key_unknown, code.mid(i, 1), Qt::NoModifier);
    }
  };
  typeLock(QStringLiteral("1235"));
  ASSERT_TRUE(app.waitFor([&] { return first->text().isEmpty() && !first->lineEdit()->isReadOnly(); }, 10000));
  EXPECT_TRUE(topRoute());
  // The refusal is said in words under the boxes, not only in the short red and shake.
  auto* wrong = topRoute()->findChild<QLabel*>(app::LockDialog::errorName);
  ASSERT_TRUE(wrong);
  EXPECT_TRUE(wrong->isVisible());
  EXPECT_EQ(wrong->text(), app::LockDialog::wrongCodeText());
  app.shot(QStringLiteral("settings_lock_wrong_code_e2e"));
  typeLock(QStringLiteral("۱۲۳۴"));
  EXPECT_TRUE(app.waitFor([] { return topRoute() == nullptr; }, 10000)) << "the right code opens the lock";
  auto* reopened = shown<app::LockPage>(app);
  ASSERT_TRUE(reopened);
  EXPECT_TRUE(app.waitFor([&] {
    return reopened->bloc().state().status == app::LockStatus::normal && reopened->bloc().state().locked;
  }));
  // A changed code is confirmed in words.
  ASSERT_TRUE(app.click(QLatin1String(app::LockView::changeRowName)));
  ASSERT_TRUE(app.waitFor([] { return topRoute() && topRoute()->findChild<QWidget*>(app::ChangePasswordDialog::rowName); }));
  typeCode(QStringLiteral("5678"));
  ASSERT_TRUE(app.waitFor([] {
    auto* heading = topRoute() ? topRoute()->findChild<QLabel*>(app::ChangePasswordDialog::headingName) : nullptr;
    return heading && heading->text() == app::ChangePasswordDialog::repeatHeading();
  }));
  typeCode(QStringLiteral("5678"));
  EXPECT_TRUE(toastSays(app::LockBloc::changedMessage())) << "the code changed without a word";
  app.stop();
}

// The hub's scroll bar in the colours of the mode: made by day and switched to night from the
// drawer while its window waits behind, and opened afresh by night; its thumb and groove dark by
// night and light by day, as the cards around them.
TEST(SettingsE2e, TheHubsScrollBarTakesTheNightColoursAfterALiveSwitch) {
  e2e::E2eApp app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signInThroughPage(app.logins().at(0).toObject()));
  app::Main* main = app.openMainScreen();
  ASSERT_TRUE(main);
  app::WindowManagerTaskbar& windows = app::WindowManagerTaskbar::instance();
  app::Router* desktop = windows.desktop()->router();
  app.waitFor([&] { return desktop->location().startsWith(QStringLiteral("/profile")); }, 1500);
  while (desktop->depth() > 1 && !desktop->location().startsWith(QStringLiteral("/main"))) desktop->pop();
  app.window().resize(1000, 600);  // short enough that the hub scrolls

  const auto openHub = [&]() -> app::SettingsPage* {
    if (!app.click("mainAvatar")) return nullptr;
    if (!app.waitFor([&] { return main->isVisible() && app.find("mainDrawerItem_8"); })) return nullptr;
    if (!app.click("mainDrawerItem_8")) return nullptr;
    app::SettingsPage* hub = nullptr;
    app.waitFor([&] {
      hub = shown<app::SettingsPage>(app);
      return hub && hub->bloc().state().status == app::SettingsStatus::normal;
    }, 10000);
    return hub;
  };
  // The bar's groove, the commonest colour of its box, dark by night and light by day.
  const auto barIsInTheMode = [&](app::SettingsPage* hub, const std::string& when) {
    QScrollBar* bar = nullptr;
    app.waitFor([&] {
      for (QScrollBar* b : hub->findChildren<QScrollBar*>())
        if (b->orientation() == Qt::Vertical && b->isVisible()) bar = b;
      return bar != nullptr;
    });
    ASSERT_TRUE(bar) << when << ": the hub scrolls";
    const QImage drawn = app.window().grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect box(bar->mapTo(&app.window(), QPoint(0, 0)) * drawn.devicePixelRatio(),
                    bar->size() * drawn.devicePixelRatio());
    const int groove = contrastcheck::measure(drawn, box).ground.lightness();
    // And the page's ground beside the cards, which the bar's groove stands on.
    const QPoint beside = bar->mapTo(&app.window(), QPoint(bar->width() + 20, bar->height() / 2));
    const int ground = QColor(drawn.pixel(beside * drawn.devicePixelRatio())).lightness();
    if (app::FColors::nightMode) {
      EXPECT_LT(groove, 100) << when << ": a light bar on the night page";
      EXPECT_LT(ground, 100) << when << ": a light ground by night";
    } else {
      EXPECT_GT(groove, 150) << when << ": a dark bar on the day page";
      EXPECT_GT(ground, 150) << when << ": a dark ground by day";
    }
  };

  app::SettingsPage* hub = openHub();
  ASSERT_TRUE(hub);
  const QString hubWindow = windows.activeWindowId();
  ASSERT_NO_FATAL_FAILURE(barIsInTheMode(hub, "made by day"));

  // Back to the main screen, night from the drawer, then the waiting hub again.
  windows.activateWindow(windows.desktop()->id);
  ASSERT_TRUE(app.waitFor([&] { return main->isVisible(); }));
  main->body()->changeTheme();
  ASSERT_TRUE(app.waitFor([&] { return app::FColors::nightMode && !main->body()->isThemeChanging(); }, 5000));
  windows.activateWindow(hubWindow);
  ASSERT_TRUE(app.waitFor([&] { return hub->isVisible(); }));
  app.shot(QStringLiteral("settings_hub_scroll_switched_e2e"));
  ASSERT_NO_FATAL_FAILURE(barIsInTheMode(hub, "switched to night"));
  windows.closeWindow(hubWindow);
  ASSERT_TRUE(app.waitFor([&] { return shown<app::SettingsPage>(app) == nullptr; }));

  hub = openHub();
  ASSERT_TRUE(hub);
  app.shot(QStringLiteral("settings_hub_scroll_e2e"));
  ASSERT_NO_FATAL_FAILURE(barIsInTheMode(hub, "made by night"));
  app.stop();
  app::FColors::nightMode = false;
  app::FColors::setColors();
}
