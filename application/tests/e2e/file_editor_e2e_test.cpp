// The file editor on the demo agency: a new sale recorded from the taskbar, its customer typed,
// saved on the server double, and the saved file opened from the after-save sheet.

#include <QLabel>
#include <QPointer>
#include <QTest>

#include "app/navigation/router.h"
#include "app/common/dialog/bottom_sheets.h"
#include "app/common/widget/f_button.h"
#include "app/file/create/file_page.h"
#include "app/main/main_view.h"
#include "e2e_harness.h"
#include "new_file_road.h"

#include <gtest/gtest.h>

TEST(FileEditorE2e, ANewSaleFromTheTaskbarIsSavedAndOpened) {
  e2e::E2eApp app;
  app::FilePage* page = e2e::openNewSaleWithOwner(app, QStringLiteral("مالک آزمایشی"), QStringLiteral("09120001122"));
  ASSERT_TRUE(page);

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
