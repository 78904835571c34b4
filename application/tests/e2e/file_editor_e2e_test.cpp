// The file editor on the demo agency: a new sale recorded from the taskbar, its customer typed,
// saved on the server double, and the saved file opened from the after-save sheet.

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QLineEdit>
#include <QTest>

#include "app/app/router.h"
#include "app/app/window_manager_taskbar.h"
#include "app/common/dialog/bottom_sheets.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_text_field.h"
#include "app/common/widget/form_toggle_view.h"
#include "app/file/create/file_page.h"
#include "app/file/create/form_input_view.h"
#include "app/main/main_view.h"
#include "e2e_harness.h"

#include <gtest/gtest.h>

namespace {

// The first shown chip of the form under that group whose title holds `title`.
app::FormToggleView* chip(e2e::E2eApp& app, const char* group, const QString& title) {
  for (auto* c : app.window().findChildren<app::FormToggleView*>())
    if (c->isVisible() && c->option().parentKey == group && c->title().contains(title)) return c;
  return nullptr;
}

}  // namespace

TEST(FileEditorE2e, ANewSaleFromTheTaskbarIsSavedAndOpened) {
  e2e::E2eApp app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signInThroughPage(app.logins().at(0).toObject()));
  ASSERT_NE(app.openMainScreen(), nullptr);
  app::Router* desktop = app::WindowManagerTaskbar::instance().desktop()->router();
  // A manager without a place of business may be sent to his profile first.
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

  // The cards of the chosen types are laid out after the state that shows the buttons.
  app::FormInputView* name = nullptr;
  app::FormInputView* mobile = nullptr;
  ASSERT_TRUE(app.waitFor([&] {
    name = app.find<app::FormInputView>("formInput_customer_name_family");
    mobile = app.find<app::FormInputView>("formInput_customer_mobile_1");
    return name && mobile;
  }));
  for (auto [view, text] : {std::pair{name, QStringLiteral("مالک آزمایشی")}, std::pair{mobile, QStringLiteral("09120001122")}}) {
    QLineEdit* line = view->field()->lineEdit();
    line->setFocus();
    for (const QChar c : text) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(line, &press);
    }
  }
  ASSERT_TRUE(app.waitFor([&] { return page->bloc().inputValue(mobile->input()) == "09120001122"; }));

  ASSERT_TRUE(app.click("fileSubmit"));
  const char* sheetName = app::ConfirmBottomSheet::sheetName;
  ASSERT_TRUE(app.waitFor([&] { return app.find(sheetName) != nullptr; }, 15000));
  const auto code = page->bloc().state().insertedAutoCode;
  ASSERT_TRUE(code.has_value());
  EXPECT_GT(*code, 0);
  bool shown = false;
  for (auto* label : app.find(sheetName)->findChildren<QLabel*>())
    shown = shown || label->text() == QStringLiteral("فایل با کد %1 با موفقیت ثبت شد.").arg(*code);
  EXPECT_TRUE(shown);
  app.shot(QStringLiteral("file_editor_saved"));

  // The editor's own router: a window of its own in multi-window mode.
  QPointer<app::Router> router = app::Router::of(page);
  ASSERT_TRUE(router);
  ASSERT_TRUE(app.click(app::ConfirmBottomSheet::confirmName));
  EXPECT_TRUE(app.waitFor([&] { return router && router->location().contains(QStringLiteral("file_details")); }));
  app.stop();
}
