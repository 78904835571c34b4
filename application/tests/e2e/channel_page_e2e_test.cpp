// The channel page on the demo agency: the vice-manager (identity verified, no channel) opens
// "کانال من" from the drawer, gives a picture, a title and a link, submits; the page says the
// channel was made and the channel's file list opens in its place, as the same drawer item then
// opens it.

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QKeyEvent>
#include <QTest>

#include "app/app/bootstrap.h"
#include "app/channel/bloc/channel_bloc.h"
#include "app/channel/view/channel_page.h"
#include "app/image_cropper/image_cropper.h"
#include "app/common/widget/f_scaffold.h"
#include "app/common/widget/f_text_field.h"
#include "app/file/list/view/file_list_view.h"
#include "app/main/main_view.h"
#include "app/navigation/window_manager_taskbar.h"
#include "e2e_harness.h"
#include "local_database/config.h"
#include "local_database/folvan_database.h"
#include "repository/application_repository.h"
#include "testsupport/paths.h"

#include <gtest/gtest.h>

namespace {

void channelPageType(QWidget* field, const QString& text) {
  QWidget* editor = static_cast<app::FTextField*>(field)->editor();
  editor->setFocus();
  for (const QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(editor, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(editor, &release);
  }
}

bool openChannelItem(e2e::E2eApp& app, app::Main* main) {
  if (!app.click("mainAvatar")) return false;
  if (!app.waitFor([&] { return main->body()->frame()->isDrawerOpen() && app.find("mainDrawerItem_1"); })) return false;
  return app.click("mainDrawerItem_1");
}

// The channel's file lists shown now.
int shownChannelLists(e2e::E2eApp& app) {
  int shown = 0;
  for (auto* list : app.window().findChildren<app::FileListView*>(QStringLiteral("page_file_list")))
    if (list->isVisible()) ++shown;
  return shown;
}

bool toastSays(e2e::E2eApp& app, const QString& text) {
  for (QWidget* toast : app.window().findChildren<QWidget*>(QStringLiteral("toast")))
    if (toast->isVisible() && toast->accessibleName() == text) return true;
  return false;
}

}  // namespace

class ChannelPageE2e : public ::testing::TestWithParam<bool> {};

// By day and by night.
TEST_P(ChannelPageE2e, TheViceManagerMakesHerChannelWhichThenOpensWithAWord) {
  const QString picture =
      QString::fromStdString(testsupport::sourceDir()) + QStringLiteral("/devserver/fixtures/media/images/property_1.png");
  const auto picker = app::ChannelPage::imagePicker();
  app::ChannelPage::imagePicker() = [picture](QWidget*) { return picture; };

  e2e::E2eApp app;
  const bool night = GetParam();
  app.preferences([night](localdb::Config& c) { c.setNightMode(night); });
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signInThroughPage(app.logins().at(1).toObject()));
  app::Main* main = app.openMainScreen();
  ASSERT_TRUE(main);
  ASSERT_TRUE(openChannelItem(app, main));
  // Verified already: no identity dialog, the channel page to make one.
  ASSERT_TRUE(app.waitFor([&] { return app.find<app::ChannelPage>("page_channel") != nullptr; }, 10000));
  auto* page = app.find<app::ChannelPage>("page_channel");
  ASSERT_TRUE(app.waitFor([&] { return page->bloc().state().status == app::ChannelStatus::normal; }, 10000));
  // In a window of its own, as the channel's list opens: its title bar's close and minimise act on it.
  const app::WindowEntry* window = app::WindowScope::of(page);
  ASSERT_TRUE(window && window->id != QLatin1String("desktop"));
  // The window's bar is laid out a turn or more after the page has its state.
  for (const char* button : {"actionBarClose", "actionBarMinimise"}) {
    EXPECT_TRUE(app.waitFor([&] {
      for (QWidget* w : page->findChildren<QWidget*>(QLatin1String(button)))
        if (w->isVisible()) return true;
      return false;
    }, 10000)) << button;
  }

  // The loaded page is built anew, and its widgets show a turn of the event loop later.
  ASSERT_TRUE(app.waitFor([&] { return app.find(QLatin1String(app::ChannelPage::cameraName)) != nullptr; }));
  ASSERT_TRUE(app.click(QLatin1String(app::ChannelPage::cameraName)));
  // The picked picture goes through the square cropper; its tick hands the crop back.
  ASSERT_TRUE(app.waitFor([&] { return app.find(QLatin1String(app::ImageCropperView::tickName)) != nullptr; }, 10000));
  QTest::qWait(400);  // the cropper's page has slid in
  ASSERT_TRUE(app.click(QLatin1String(app::ImageCropperView::tickName)));
  ASSERT_TRUE(app.waitFor([&] {
    const auto& image = page->bloc().state().image;
    return image && image->uploadState == 1 && image->url;
  }, 15000));
  channelPageType(app.find(QLatin1String(app::ChannelPage::titleName)), QStringLiteral("املاک سارا"));
  channelPageType(app.find(QLatin1String(app::ChannelPage::linkName)), QStringLiteral("sara_estate"));
  ASSERT_TRUE(app.waitFor([&] { return page->bloc().state().linkValidity; }, 10000));
  app.shot(QStringLiteral("channel_page_e2e"));
  const qint64 since = QDateTime::currentMSecsSinceEpoch();
  ASSERT_TRUE(app.click(QLatin1String(app::ChannelPage::submitName)));
  ASSERT_TRUE(app.waitFor([&] { return app.find("page_channel") == nullptr; }, 10000));
  const QJsonArray posts = app.world().requests(since, QStringLiteral("channel"));
  ASSERT_EQ(posts.size(), 1);
  const QJsonObject body = posts.at(0).toObject().value("body").toObject();
  EXPECT_EQ(body.value("title").toString(), QStringLiteral("املاک سارا"));
  EXPECT_EQ(body.value("link").toString(), QStringLiteral("sara_estate"));
  EXPECT_FALSE(body.value("image").toString().isEmpty());
  // What the double holds now: the channel the page made, under her link.
  repository::ApplicationRepository* root = app::rootRepository();
  ASSERT_TRUE(root);
  const auto held = app.world().call(
      "GET", QStringLiteral("v1/channel/"), {},
      QByteArray::fromStdString(root->folvanDatabase().currentUser()->accessToken.value_or("")));
  ASSERT_EQ(held.status, 200);
  EXPECT_EQ(held.json().toObject().value("data").toObject().value("link").toString(), QStringLiteral("sara_estate"));

  // Said, and the new channel's files open in the page's place, in a window of their own.
  EXPECT_TRUE(app.waitFor([&] { return toastSays(app, app::ChannelBloc::createdMessage()); }, 10000));
  ASSERT_TRUE(app.waitFor([&] { return shownChannelLists(app) == 1; }, 10000));
  const auto& windows = app::WindowManagerTaskbar::instance().windows();
  ASSERT_FALSE(windows.empty());
  EXPECT_EQ(windows.back()->title, QStringLiteral("آگهی های کانال"));
  app.shot(QStringLiteral("channel_created_e2e"));

  // The same drawer item opens the channel's files from now on.
  const auto channelWindows = [] {
    int n = 0;
    for (const auto& w : app::WindowManagerTaskbar::instance().windows())
      if (w->title == QStringLiteral("آگهی های کانال")) ++n;
    return n;
  };
  EXPECT_EQ(channelWindows(), 1);
  app::WindowManagerTaskbar::instance().activateWindow(QStringLiteral("desktop"));
  ASSERT_TRUE(openChannelItem(app, main));
  EXPECT_TRUE(app.waitFor([&] { return channelWindows() == 2 && shownChannelLists(app) >= 1; }, 10000));
  app.stop();
  app::ChannelPage::imagePicker() = picker;
}

INSTANTIATE_TEST_SUITE_P(DayAndNight, ChannelPageE2e, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Night" : "Day"; });
