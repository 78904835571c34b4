// The files export on the demo agency: the manager on the main screen opens the spreadsheet
// dialog over it (the settings screen will open it later), runs the export, and the workbook
// written under Documents holds the manager's files.

#include <QDir>
#include <QTemporaryDir>

#include <set>

#include "app/app/bootstrap.h"
#include "app/common/overlay/modal_route.h"
#include "app/main/main_view.h"
#include "app/settings/dialog/export_dialogs.h"
#include "e2e_harness.h"
#include "repository/application_repository.h"
#include "repository/file_repository.h"
#include "repository/form_repository.h"
#include "workbook_reader.h"

#include <gtest/gtest.h>

TEST(ExportE2e, TheManagersFilesExportToAWorkbookUnderDocuments) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  const QByteArray oldHome = qgetenv("HOME");
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral(".config")).toUtf8());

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
  ASSERT_TRUE(app.click(QStringLiteral("excelFiles")));
  ASSERT_TRUE(app.waitFor([&] { return app.find<QWidget>(QStringLiteral("excelOpen")) != nullptr; }, 60000));

  const QDir files(home.filePath(QStringLiteral("Documents/files")));
  const QStringList written = files.entryList({QStringLiteral("files_*.xlsx")}, QDir::Files);
  ASSERT_EQ(written.size(), 1) << files.entryList().join(QLatin1Char(' ')).toStdString();
  const auto sheets = wbtest::readWorkbook(files.filePath(written.front()));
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
  app.stop();
  qputenv("HOME", oldHome);
  qunsetenv("XDG_CONFIG_HOME");
}
