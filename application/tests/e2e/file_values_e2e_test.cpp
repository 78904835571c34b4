// A file's amounts and metres wherever a user reads them, on the demo agency with the form the
// server double serves: a file of each offer trade (sale, rent, partnership, pre-sale) through its
// details, its printed sheet (read back with pdftotext) and the workbook of the files export (read
// back from its XML); and the editor of a new rent, which asks the deposit and the rent and each
// input once.

#include <QDir>
#include <QScrollArea>

#include <map>

#include "app/app/bootstrap.h"
#include "app/navigation/router.h"
#include "app/navigation/window_manager_taskbar.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/util/utility.h"
#include "app/common/widget/form_toggle_view.h"
#include "app/file/create/file_page.h"
#include "app/file/create/form_input_view.h"
#include "app/file/details/file_details_form.h"
#include "app/file/details/file_details_page.h"
#include "app/file/details/model/file_details_open_model.h"
#include "app/file/print/print_page.h"
#include "app/main/main_view.h"
#include "app/settings/dialog/export_dialogs.h"
#include "e2e_harness.h"
#include "file_values_road.h"
#include "local_database/util/util.h"
#include "new_file_road.h"
#include "repository/application_repository.h"
#include "repository/file_repository.h"
#include "repository/form_repository.h"

#include <gtest/gtest.h>

namespace valuese2e {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// A demo file of each offer trade with both amounts and its metres set.
std::map<std::int64_t, localdb::FileModel> oneFileATrade(repository::ApplicationRepository& root) {
  std::map<std::int64_t, localdb::FileModel> out;
  repository::FormRepository form(root.folvanDatabase());
  for (const auto& type : form.getPropertyTypes()) {
    for (const localdb::FileModel& file : root.fileRepository().getMyFiles(type.key.value_or(0))) {
      const localdb::File& f = *file.file();
      // A shop is measured by its floor space, which the demo does not fill.
      if (f.tradeType < 1 || f.tradeType > 4 || f.propertyType == 55 || f.recycleBin || f.draft || out.count(f.tradeType)) continue;
      if (e2e::hasAmountsAndMetres(file)) out.emplace(f.tradeType, file);
    }
  }
  return out;
}

// Back to the main screen: a demo manager may be sent to his profile once the shelves show.
void toMainScreen(e2e::E2eApp& app) {
  app::Router* desktop = app::WindowManagerTaskbar::instance().desktop()->router();
  app.waitFor([&] { return desktop->location().startsWith(QStringLiteral("/profile")); }, 1500);
  while (desktop->depth() > 1 && !desktop->location().startsWith(QStringLiteral("/main"))) desktop->pop();
}

// The details of one file: the accessible texts of its form's rows once they are built.
QStringList detailsTexts(e2e::E2eApp& app, app::Main* main, const localdb::FileModel& file) {
  app::Utility::pushPage(main, QStringLiteral("file_details"),
                         {{QStringLiteral("params"), app::FileDetailsOpenModel::forFile(file.file()->id).toJsonText()}});
  app::FileDetailsPage* page = nullptr;
  app::FileDetailsForm* form = nullptr;
  app.waitFor([&] {
    page = app.find<app::FileDetailsPage>(QStringLiteral("page_file_details"));
    if (!page || page->bloc().state().status != app::FileDetailsStatus::normal) return false;
    app::FileDetailsCard* card = page->pager()->cardAt(0);
    form = card ? card->form() : nullptr;
    return form && form->rows().size() > 2;
  }, 15000);
  QStringList texts;
  if (!form) return texts;
  for (QWidget* row : form->rows()) texts << row->accessibleName().split(QLatin1Char('\n'));
  app.shot(QStringLiteral("file_values_details_%1").arg(file.file()->tradeType));
  app::Router::of(page)->pop();
  return texts;
}

// The printed sheet of one file, as pdftotext reads it.
QString printedText(e2e::E2eApp& app, app::Main* main, const localdb::FileModel& file, const QString& dir) {
  app::Utility::pushPage(main, QStringLiteral("print"), {{QStringLiteral("fileId"), qs(file.file()->serverId.value_or(""))}});
  app::PrintPage* page = nullptr;
  if (!app.waitFor([&] {
        page = app.find<app::PrintPage>(QStringLiteral("page_print"));
        return page && page->bloc().state().status == app::PrintStatus::normal;
      }, 15000))
    return {};
  EXPECT_TRUE(page->bloc().state().price) << "amounts are printed unless switched off";
  const QString pdf = QDir(dir).filePath(QStringLiteral("sheet_%1.pdf").arg(file.file()->tradeType));
  if (!page->view()->saveCopy(pdf)) return {};
  app.shot(QStringLiteral("file_values_print_%1").arg(file.file()->tradeType));
  app::Router::of(page)->pop();
  return e2e::pdfText(pdf);
}

}  // namespace valuese2e

TEST(FileValuesE2e, EachTradesAmountsAndMetresShowInDetailsPrintAndWorkbook) {
  using namespace valuese2e;
  e2e::ScopedHome home;
  ASSERT_TRUE(home.isValid());

  e2e::E2eApp app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn());
  app::Main* main = app.openMainScreen();
  ASSERT_NE(main, nullptr);
  toMainScreen(app);
  repository::ApplicationRepository* root = app::rootRepository();
  ASSERT_NE(root, nullptr);
  const std::map<std::int64_t, localdb::FileModel> files = oneFileATrade(*root);
  ASSERT_EQ(files.size(), 4u) << "a demo file of each offer trade";

  for (const auto& [trade, file] : files) {
    SCOPED_TRACE("trade " + std::to_string(trade) + ", file " + file.getAutoFileCode());
    const QStringList details = detailsTexts(app, main, file);
    for (const e2e::ShownValue& s : e2e::amountsAndMetres(file)) {
      const QString line = s.title + QStringLiteral(": ") + e2e::groupedValue(s);
      EXPECT_TRUE(details.contains(line)) << line.toStdString() << " in\n" << details.join(QLatin1Char('\n')).toStdString();
    }
    const QString printed = printedText(app, main, file, home.path());
    ASSERT_FALSE(printed.isEmpty());
    for (const e2e::ShownValue& s : e2e::amountsAndMetres(file))
      EXPECT_TRUE(e2e::holdsNumber(printed, e2e::groupedValue(s)))
          << e2e::groupedValue(s).toStdString() << " in\n" << printed.toStdString();
  }

  QPointer<app::ModalRoute> route = app::ExcelDialog::show(main, *root);
  ASSERT_TRUE(route);
  const QString book = e2e::exportFilesWorkbook(app, home.documents());
  ASSERT_FALSE(book.isEmpty());
  const auto sheets = wbtest::readWorkbook(book);
  for (const auto& [trade, file] : files) {
    SCOPED_TRACE("trade " + std::to_string(trade) + ", file " + file.getAutoFileCode());
    std::map<QString, QString> row = e2e::workbookRow(sheets, qs(file.getAutoFileCode()));
    ASSERT_FALSE(row.empty()) << "the file's row";
    for (const e2e::ShownValue& s : e2e::workbookValues(file)) {
      ASSERT_FALSE(s.value.empty()) << s.title.toStdString();
      EXPECT_EQ(row[s.title], qs(s.value)) << s.title.toStdString();
    }
  }
  app.stop();
}

// A new rent asks the deposit and the rent, the floor, the floors, the year and the parking
// places, and each input once: the description only in its own section. Day and night.
class FileValuesEditor : public ::testing::TestWithParam<bool> {};

TEST_P(FileValuesEditor, ANewRentAsksItsDepositAndRentAndEachInputOnce) {
  e2e::E2eApp app;
  const bool night = GetParam();
  app.preferences([night](localdb::Config& c) { c.setNightMode(night); });
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signInThroughPage(app.logins().at(0).toObject()));
  ASSERT_TRUE(app.openMainScreen());
  valuese2e::toMainScreen(app);
  ASSERT_TRUE(app.click(QStringLiteral("taskbarNewFile")));
  ASSERT_TRUE(app.waitFor([&] { return app.find<app::FilePage>(QStringLiteral("page_file")) != nullptr; }, 10000));
  auto* page = app.find<app::FilePage>(QStringLiteral("page_file"));
  for (const auto& [group, title] : {std::pair{"trade", QStringLiteral("اجاره")}, std::pair{"property", QStringLiteral("آپارتمان")}}) {
    ASSERT_TRUE(app.waitFor([&, group = group, title = title] { return e2e::formChip(app, group, title) != nullptr; })) << title.toStdString();
    QTest::mouseClick(e2e::formChip(app, group, title), Qt::LeftButton);
  }
  ASSERT_TRUE(app.waitFor([&] { return page->submitButton()->isVisible() && app.find<app::FormInputView>("formInput_price_price_1"); }));
  // The trade stays on show to be changed.
  EXPECT_NE(e2e::formChip(app, "trade", QStringLiteral("فروش")), nullptr);

  std::map<QString, int> labels;
  std::map<QString, QString> byKey;
  for (auto* input : app.window().findChildren<app::FormInputView*>()) {
    if (!input->isVisible()) continue;
    labels[input->label()] += 1;
    byKey[valuese2e::qs(input->input().parentKey.value_or("") + "." + input->input().key.value_or(""))] = input->label();
  }
  for (const auto& [label, count] : labels) EXPECT_EQ(count, 1) << label.toStdString();
  EXPECT_EQ(byKey[QStringLiteral("price.price_1")], QStringLiteral("مبلغ رهن"));
  EXPECT_EQ(byKey[QStringLiteral("price.price_2")], QStringLiteral("مبلغ اجاره"));
  for (const char* key : {"info.floor_one", "info.floor_all", "info.build_year", "meter.home", "info.address"})
    EXPECT_TRUE(byKey.count(QString::fromLatin1(key))) << key;
  EXPECT_FALSE(labels.count(QStringLiteral("قیمت کل")) || labels.count(QStringLiteral("قیمت هر متر")));
  EXPECT_FALSE(labels.count(QStringLiteral("توضیحات"))) << "the description has its own section";
  EXPECT_EQ(app.countShown(QStringLiteral("fileDescription")), 1);
  EXPECT_EQ(app.countShown(QStringLiteral("formStepper")), 1) << "the parking places' counter";
  app.shot(QStringLiteral("file_values_new_rent"));
  // The amounts and the building's numbers, scrolled into view.
  auto* deposit = app.find<app::FormInputView>("formInput_price_price_1");
  for (QWidget* w = deposit; w; w = w->parentWidget()) {
    if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
      scroll->ensureWidgetVisible(deposit, 0, 150);
      break;
    }
  }
  app.shot(QStringLiteral("file_values_new_rent_amounts"));
  app.stop();
}

INSTANTIATE_TEST_SUITE_P(DayAndNight, FileValuesEditor, ::testing::Bool());
