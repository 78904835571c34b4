// The files export on the demo agency: the manager on the main screen opens the spreadsheet
// dialog over it (the settings screen will open it later), runs the export, and the workbook
// written under Documents holds the manager's files, each with the city and the districts its
// details show.

#include <set>

#include "app/app/bootstrap.h"
#include "app/common/overlay/modal_route.h"
#include "app/main/main_view.h"
#include "app/settings/dialog/export_dialogs.h"
#include "e2e_harness.h"
#include "file_values_road.h"
#include "repository/application_repository.h"
#include "repository/file_repository.h"
#include "repository/form_repository.h"

#include <gtest/gtest.h>

TEST(ExportE2e, TheManagersFilesExportToAWorkbookUnderDocuments) {
  e2e::ScopedHome home;
  ASSERT_TRUE(home.isValid());

  e2e::E2eApp app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn());
  app::Main* main = app.openMainScreen();
  ASSERT_NE(main, nullptr);
  repository::ApplicationRepository* root = app::rootRepository();
  ASSERT_NE(root, nullptr);

  QPointer<app::ModalRoute> route = app::ExcelDialog::show(main, *root);
  ASSERT_TRUE(route);
  ASSERT_TRUE(app.waitFor([&] { return app.find<QWidget>(QStringLiteral("excelContacts")) != nullptr; }));
  app.shot(QStringLiteral("export_road"));
  const QString book = e2e::exportFilesWorkbook(app, home.documents());
  ASSERT_FALSE(book.isEmpty());
  const auto sheets = wbtest::readWorkbook(book);
  ASSERT_FALSE(sheets.empty());

  // Every data row is one of the manager's files, each once.
  std::set<QString> expected;
  repository::FormRepository form(root->folvanDatabase());
  for (const auto& type : form.getPropertyTypes())
    for (const auto& file : root->fileRepository().getMyFiles(type.key.value_or(0)))
      if (!form.findCards(file.tradeType(), file.file()->propertyType).empty()) expected.insert(QString::fromStdString(file.getAutoFileCode()));
  ASSERT_FALSE(expected.empty());
  std::multiset<QString> rows;
  for (const auto& sheet : sheets) {
    EXPECT_TRUE(sheet.rightToLeft);
    for (int r = 1; r < sheet.rows(); ++r) rows.insert(sheet.row(r).value(0));
  }
  EXPECT_EQ(rows.size(), expected.size());
  EXPECT_EQ(std::set<QString>(rows.begin(), rows.end()), expected);

  // Requests too, whose form names neither: their details show both.
  int requests = 0;
  for (const auto& type : form.getPropertyTypes()) {
    for (const auto& file : root->fileRepository().getMyFiles(type.key.value_or(0))) {
      const QString code = QString::fromStdString(file.getAutoFileCode());
      if (!expected.count(code)) continue;
      std::map<QString, QString> row = e2e::workbookRow(sheets, code);
      EXPECT_EQ(row[QStringLiteral("شهر")], QString::fromStdString(file.getCityName())) << code.toStdString();
      EXPECT_EQ(row[QStringLiteral("محله")], QString::fromStdString(file.getDistrict()).trimmed()) << code.toStdString();
      const std::int64_t trade = file.tradeType();
      requests += trade >= 5 && trade <= 8 && !file.getCityName().empty() && !file.getDistrict().empty();
    }
  }
  EXPECT_GT(requests, 0) << "no demo request with a city and districts";
  app.stop();
}
