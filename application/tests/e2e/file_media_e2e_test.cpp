// The file editor on the demo agency with a picture and a district: the picture chosen in the
// editor's file picker is uploaded to the double before the sale is saved, and the saved file
// carries it; its details, opened from the sheet, still answer after the picture viewer, and
// closing them names the window as the editor again.

#include <QFileDialog>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include "app/app/bootstrap.h"
#include "app/navigation/router.h"
#include "app/common/dialog/bottom_sheets.h"
#include "app/common/widget/f_button.h"
#include "app/file/create/file_media_view.h"
#include "app/file/create/file_page.h"
#include "app/file/create/file_sections.h"
#include "e2e_harness.h"
#include "app/common/overlay/modal_route.h"
#include "app/file/details/file_details_page.h"
#include "app/media/media_full_screen_page.h"
#include "app/navigation/window_manager_taskbar.h"
#include "new_file_road.h"
#include "working_day_road.h"

#include <gtest/gtest.h>

TEST(FileMediaE2e, ASaleWithAPictureAndADistrictIsSavedWithThePicture) {
  e2e::E2eApp app;
  app::FilePage* page = e2e::openNewSaleWithOwner(app, QStringLiteral("مالک با تصویر"), QStringLiteral("09120003344"));
  ASSERT_TRUE(page);

  // The district, as the form's district chooser hands it over.
  const auto districts = page->bloc().state().districts;
  ASSERT_FALSE(districts.empty());
  page->bloc().add(app::FileDistrictsSelectedEvent{std::vector<localdb::District>{districts.front()}});

  // The picture, through the editor's own picker.
  QTemporaryDir dir;
  QImage picture(320, 240, QImage::Format_RGB32);
  picture.fill(Qt::darkGreen);
  ASSERT_TRUE(picture.save(dir.filePath(QStringLiteral("living-room.png"))));
  ASSERT_TRUE(app.waitFor([&] { return app.find<app::FButton>("fileMediaButton") != nullptr; }));
  auto* button = dynamic_cast<app::FileMediaButton*>(app.find<app::FButton>("fileMediaButton")->parentWidget());
  ASSERT_TRUE(button);
  ASSERT_TRUE(app.waitFor([&] { return app::rootRepository() && app::rootRepository()->isOnline(); }, 10000));
  QTest::mouseClick(button->button(), Qt::LeftButton);
  ASSERT_TRUE(app.waitFor([&] { return button->picker() != nullptr; }));
  button->picker()->setDirectory(dir.path());
  button->picker()->selectFile(QStringLiteral("living-room.png"));
  static_cast<QDialog*>(button->picker())->accept();
  ASSERT_EQ(page->bloc().state().media->size(), 1u);
  const auto item = page->bloc().state().media->front();
  ASSERT_TRUE(app.waitFor([&] { return !page->bloc().state().loading; }, 20000));
  ASSERT_TRUE(item->url.has_value());
  const QString address = *item->url;
  EXPECT_FALSE(app.world().requests(0, QStringLiteral("upload/finish")).isEmpty());
  app.shot(QStringLiteral("file_editor_media"));

  ASSERT_TRUE(app.click("fileSubmit"));
  ASSERT_TRUE(app.waitFor([&] { return app.find(app::ConfirmBottomSheet::sheetName) != nullptr; }, 15000));
  // What the double received for the new file: the picture and the district.
  const QJsonArray saved = app.world().requests(0, QStringLiteral("property"));
  ASSERT_FALSE(saved.isEmpty());
  const QString body = QString::fromUtf8(QJsonDocument(saved.last().toObject()).toJson(QJsonDocument::Compact));
  EXPECT_TRUE(body.contains(address)) << body.toStdString();
  EXPECT_TRUE(body.contains(QString::fromStdString(districts.front().serverId.value_or(std::string()))));

  // The details of the saved file open from the sheet ("نمایش").
  QPointer<app::Router> router = app::Router::of(page);
  ASSERT_TRUE(router);
  app::WindowEntry* window = app::WindowScope::of(page);
  ASSERT_TRUE(window);
  const QString editorName = window->title;
  ASSERT_TRUE(app.click(app::ConfirmBottomSheet::confirmName));
  EXPECT_TRUE(app.waitFor([&] { return router && router->location().contains(QStringLiteral("file_details")); }));
  app::FileDetailsPage* details = nullptr;
  ASSERT_TRUE(app.waitFor([&] {
    details = app.find<app::FileDetailsPage>(QStringLiteral("page_file_details"));
    return details && !details->pager()->cards().isEmpty();
  }, 10000));

  // Its picture opened in the viewer and the viewer closed again: the bottom bar still answers.
  app::ImagePreview* thumbnail = nullptr;
  ASSERT_TRUE(app.waitFor([&] { return (thumbnail = details->findChild<app::ImagePreview*>()) != nullptr; }));
  testsupport::clickThroughTheWindow(thumbnail);
  ASSERT_TRUE(app.waitFor([&] { return thumbnail->openedPage() && thumbnail->openedPage()->isVisible(); }))
      << "the picture opened no viewer";
  QPointer<app::MediaFullScreenPage> viewer = thumbnail->openedPage();
  testsupport::clickThroughTheWindow(viewer->findChild<QWidget*>(QStringLiteral("mediaBack")));
  ASSERT_TRUE(app.waitFor([&] { return !viewer || !viewer->isVisible(); }));
  testsupport::clickThroughTheWindow(details->findChild<QWidget*>(QStringLiteral("detailsBottom2")));
  EXPECT_TRUE(app.waitFor([] { return app::ModalRoute::top() != nullptr; })) << "the contacts did not open";
  while (app::ModalRoute::top()) app::ModalRoute::top()->pop();
  testsupport::clickThroughTheWindow(details->findChild<QWidget*>(QStringLiteral("detailsBottom1")));
  EXPECT_TRUE(app.waitFor([&] { return router && router->location().contains(QStringLiteral("file_note")); }))
      << "the notes did not open";
  if (router && router->location().contains(QStringLiteral("file_note"))) router->pop();

  // Closed, the details leave the editor's window named as the editor again.
  ASSERT_TRUE(app.waitFor([&] { return app.find(QStringLiteral("detailsBack")) != nullptr; }));
  testsupport::clickThroughTheWindow(app.find(QStringLiteral("detailsBack")));
  EXPECT_TRUE(app.waitFor([&] { return router && router->location().contains(QStringLiteral("/file?")); }));
  EXPECT_TRUE(app.waitFor([&] { return window->title == editorName; })) << window->title.toStdString();
  app.stop();
}
