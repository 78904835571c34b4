// The image templates on the demo agency: from the main screen a file's details, its menu's
// story template, the first template, and a save with the window maximized that leaves the
// picture once, in Documents (under a temporary HOME).

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include "app/navigation/router.h"
#include "app/navigation/window_manager_taskbar.h"
#include "app/common/util/utility.h"
#include "app/file/details/file_details_page.h"
#include "app/file/details/model/file_details_open_model.h"
#include "app/file/instagram/instagram_page.h"
#include "app/main/main_view.h"
#include "e2e_harness.h"
#include "file_values_road.h"
#include "platform/services.h"
#include "platform/window_control.h"

#include <gtest/gtest.h>

TEST(InstagramE2e, FromAFilesDetailsTheFirstTemplateSavesOnceToDocuments) {
  e2e::ScopedHome home;
  ASSERT_TRUE(home.isValid());

  e2e::E2eApp app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn());
  app::Main* main = app.openMainScreen();
  ASSERT_NE(main, nullptr);
  // A manager without a place of business may be sent to his profile first.
  app::Router* desktop = app::WindowManagerTaskbar::instance().desktop()->router();
  app.waitFor([&] { return desktop->location().startsWith(QStringLiteral("/profile")); }, 1500);
  while (desktop->depth() > 1 && !desktop->location().startsWith(QStringLiteral("/main"))) desktop->pop();

  // The binder of sales of flats, as its list opens the details of its first file.
  app::FileDetailsOpenModel open;
  open.tradeType = 1;
  open.propertyType = 50;
  open.pageType = app::FileListPageType::folvan;
  open.requiresAccessCheck = false;
  open.folvanName = "فروش آپارتمان";
  app::Utility::pushPage(main, QStringLiteral("file_details"), {{QStringLiteral("params"), open.toJsonText()}});
  ASSERT_TRUE(app.waitFor([&] {
    auto* details = app.find<app::FileDetailsPage>(QStringLiteral("page_file_details"));
    return details && details->bloc().state().status == app::FileDetailsStatus::normal &&
           app.find<QWidget>(QStringLiteral("detailsMenuIcon"));
  }, 15000));
  ASSERT_TRUE(app.click(QStringLiteral("detailsMenuIcon")));
  ASSERT_TRUE(app.waitFor([&] { return app.find<QWidget>(QStringLiteral("detailsMenu_instagram")) != nullptr; }));
  ASSERT_TRUE(app.click(QStringLiteral("detailsMenu_instagram")));

  app::InstagramPage* page = nullptr;
  ASSERT_TRUE(app.waitFor([&] {
    page = app.find<app::InstagramPage>(QStringLiteral("page_instagram"));
    return page && page->bloc().state().status == app::InstagramStatus::selectTemplate &&
           app.find<QWidget>(QStringLiteral("instagramTemplate1"));
  }, 15000));
  ASSERT_TRUE(page->bloc().state().file);
  ASSERT_TRUE(app.click(QStringLiteral("instagramTemplate1")));
  ASSERT_TRUE(app.waitFor([&] { return app.find<QWidget>(QStringLiteral("instagramSave")) != nullptr; }));
  app.shot(QStringLiteral("instagram_road"));

  platform::WindowControl& control = platform::Services::current()->windowControl();
  control.maximize();
  ASSERT_TRUE(app.waitFor([&] { return control.isMaximized(); }));
  ASSERT_TRUE(app.click(QStringLiteral("instagramSave")));

  const QDir documents(home.path() + QStringLiteral("/Documents/folvan"));
  const QDir downloads(home.path() + QStringLiteral("/Downloads/folvan"));
  ASSERT_TRUE(app.waitFor([&] { return !documents.entryList({QStringLiteral("*.png")}, QDir::Files).isEmpty(); }, 15000));
  const QStringList written = documents.entryList({QStringLiteral("*.png")}, QDir::Files);
  ASSERT_EQ(written.size(), 1);
  // One picture, in the one folder the message names: no second copy elsewhere.
  EXPECT_TRUE(downloads.entryList({QStringLiteral("*.png")}, QDir::Files).isEmpty());
  const QImage picture(documents.filePath(written.front()));
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(picture.width(), picture.height()) << "template 1 is square";
  app.stop();
}
