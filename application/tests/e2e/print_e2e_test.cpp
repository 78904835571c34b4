// The print page on the demo agency: from the main screen a file's details, its print button,
// the preview, and a copy of the sheet saved as a one-page PDF.

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "app/common/util/utility.h"
#include "app/file/details/file_details_page.h"
#include "app/file/details/model/file_details_open_model.h"
#include "app/file/print/print_page.h"
#include "app/main/main_view.h"
#include "e2e_harness.h"

#include <gtest/gtest.h>

TEST(PrintE2e, FromAFilesDetailsThePrintPageShowsAndSavesAOnePagePdf) {
  e2e::E2eApp app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn());
  app::Main* main = app.openMainScreen();
  ASSERT_NE(main, nullptr);

  // The binder of sales of flats, as its list opens the details of its first file.
  app::FileDetailsOpenModel open;
  open.tradeType = 1;
  open.propertyType = 50;
  open.pageType = app::FileListPageType::folvan;
  open.requiresAccessCheck = false;
  open.folvanName = "فروش آپارتمان";
  app::Utility::pushPage(main, QStringLiteral("file_details"), {{QStringLiteral("params"), open.toJsonText()}});
  app::FileDetailsPage* details = nullptr;
  ASSERT_TRUE(app.waitFor([&] {
    details = app.find<app::FileDetailsPage>(QStringLiteral("page_file_details"));
    return details && details->bloc().state().status == app::FileDetailsStatus::normal &&
           !details->bloc().state().files.empty() && app.find<QWidget>(QStringLiteral("detailsBottom5"));
  }, 15000));
  ASSERT_TRUE(app.click(QStringLiteral("detailsBottom5")));

  app::PrintPage* page = nullptr;
  ASSERT_TRUE(app.waitFor([&] {
    page = app.find<app::PrintPage>(QStringLiteral("page_print"));
    return page && page->bloc().state().status == app::PrintStatus::normal;
  }, 15000));
  EXPECT_TRUE(page->view()->preview()->isVisible());
  app.shot(QStringLiteral("print_road"));

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("document.pdf"));
  ASSERT_TRUE(page->view()->saveCopy(path));
  QProcess info;
  info.start(QStringLiteral("pdfinfo"), {path});
  ASSERT_TRUE(info.waitForFinished(60000));
  const QString out = QString::fromUtf8(info.readAllStandardOutput());
  EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")))) << out.toStdString();
  EXPECT_TRUE(out.contains(QStringLiteral("(A5)"))) << out.toStdString();
  app.stop();
}
