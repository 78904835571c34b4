// The file editor on the demo agency with a picture and a district: the picture chosen in the
// editor's file picker is uploaded to the double before the sale is saved, and the saved file
// carries it.

#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include "app/app/bootstrap.h"
#include "app/app/router.h"
#include "app/app/window_manager_taskbar.h"
#include "app/common/dialog/bottom_sheets.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_text_field.h"
#include "app/common/widget/form_toggle_view.h"
#include "app/file/create/file_media_view.h"
#include "app/file/create/file_page.h"
#include "app/file/create/file_sections.h"
#include "app/file/create/form_input_view.h"
#include "e2e_harness.h"

#include <gtest/gtest.h>

namespace {

app::FormToggleView* chip(e2e::E2eApp& app, const char* group, const QString& title) {
  for (auto* c : app.window().findChildren<app::FormToggleView*>())
    if (c->isVisible() && c->option().parentKey == group && c->title().contains(title)) return c;
  return nullptr;
}

}  // namespace

TEST(FileMediaE2e, ASaleWithAPictureAndADistrictIsSavedWithThePicture) {
  e2e::E2eApp app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signInThroughPage(app.logins().at(0).toObject()));
  ASSERT_NE(app.openMainScreen(), nullptr);
  app::Router* desktop = app::WindowManagerTaskbar::instance().desktop()->router();
  app.waitFor([&] { return desktop->location().startsWith(QStringLiteral("/profile")); }, 1500);
  while (desktop->depth() > 1 && !desktop->location().startsWith(QStringLiteral("/main"))) desktop->pop();

  ASSERT_TRUE(app.click("taskbarNewFile"));
  ASSERT_TRUE(app.waitFor([&] { return app.find<app::FilePage>("page_file") != nullptr; }, 10000));
  auto* page = app.find<app::FilePage>("page_file");
  ASSERT_TRUE(app.waitFor([&] { return chip(app, "trade", QStringLiteral("فروش")) != nullptr; }));
  QTest::mouseClick(chip(app, "trade", QStringLiteral("فروش")), Qt::LeftButton);
  ASSERT_TRUE(app.waitFor([&] { return chip(app, "property", QStringLiteral("آپارتمان")) != nullptr; }));
  QTest::mouseClick(chip(app, "property", QStringLiteral("آپارتمان")), Qt::LeftButton);
  ASSERT_TRUE(app.waitFor([&] { return page->submitButton()->isVisible(); }));

  app::FormInputView* name = nullptr;
  app::FormInputView* mobile = nullptr;
  ASSERT_TRUE(app.waitFor([&] {
    name = app.find<app::FormInputView>("formInput_customer_name_family");
    mobile = app.find<app::FormInputView>("formInput_customer_mobile_1");
    return name && mobile;
  }));
  for (auto [view, text] : {std::pair{name, QStringLiteral("مالک با تصویر")}, std::pair{mobile, QStringLiteral("09120003344")}}) {
    QLineEdit* line = view->field()->lineEdit();
    line->setFocus();
    for (const QChar c : text) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(line, &press);
    }
  }
  ASSERT_TRUE(app.waitFor([&] { return page->bloc().inputValue(mobile->input()) == "09120003344"; }));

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

  // The details of the saved file open from the sheet.
  QPointer<app::Router> router = app::Router::of(page);
  ASSERT_TRUE(router);
  ASSERT_TRUE(app.click(app::ConfirmBottomSheet::confirmName));
  EXPECT_TRUE(app.waitFor([&] { return router && router->location().contains(QStringLiteral("file_details")); }));
  app.stop();
}
