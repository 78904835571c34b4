// The exports over a signed-in world of the server double and a real store: names, sheet names
// and progress texts; the files and phone-book workbooks read back from their XML; the vCard
// text; a folder that cannot be written; the dialog's buttons by role; and the shots.

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <optional>

#include "app/common/dialog/base_dialog.h"
#include "app/common/dialog/bottom_sheets.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/util/file_util.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/settings/dialog/export_dialogs.h"
#include "local_database/dao/contact_dao.h"
#include "local_database/dao/file_dao.h"
#include "local_database/entities/contact.h"
#include "local_database/entities/file.h"
#include "e2e/workbook_reader.h"
#include "main_shelves_test_bed.h"
#include "testsupport/paths.h"
#include "testsupport/scoped_home.h"
#include "repository/contact_repository.h"
#include "repository/file_repository.h"
#include "repository/form_repository.h"

#include <gtest/gtest.h>
#include "contrast_check.h"
#include "widget_shots.h"

using app::ExcelDialog;
using app::ExportJob;
using app::VcfDialog;

namespace {

// Sales, rents and purchase requests of flats; the property toggles (one title needing a clean
// sheet name).
const char* const kExportForm = R"([
  {"trade_type": 0, "property_type": 0, "title": "نوع ملک", "single_select": 1, "inputs": [],
   "toggles": [{"key": 50, "parent_key": "property", "title": "آپارتمان", "request_title": "آپارتمان"},
               {"key": 51, "parent_key": "property", "title": "دفتر[کار]", "request_title": "دفتر"}]},
  {"trade_type": 1, "property_type": 50, "title": "", "single_select": 0, "toggles": [],
   "inputs": [
     {"id": 1, "key": "name_family", "parent_key": "customer", "title": "نام مالک", "request_title": "نام متقاضی", "input_type": 1, "max_length": 15, "filter": 0},
     {"id": 2, "key": "mobile_1", "parent_key": "customer", "title": "موبایل", "request_title": "موبایل", "input_type": 1, "max_length": 15, "filter": 0},
     {"id": 3, "key": "mobile_2", "parent_key": "customer", "title": "موبایل دوم", "request_title": "موبایل دوم", "input_type": 1, "max_length": 15, "filter": 0},
     {"id": 4, "key": "area", "parent_key": "meter", "title": "متراژ", "request_title": "متراژ", "input_type": 2, "max_length": 15, "filter": 0},
     {"id": 5, "key": "district", "parent_key": "district", "title": "محله", "request_title": "محله", "input_type": 1, "max_length": 15, "filter": 0},
     {"id": 6, "key": "address", "parent_key": "info", "title": "آدرس", "request_title": "آدرس", "input_type": 1, "max_length": 15, "filter": 0},
     {"id": 11, "key": "city", "parent_key": "info", "title": "شهر", "request_title": "شهر", "input_type": 1, "max_length": 50, "filter": 1}]},
  {"trade_type": 1, "property_type": 50, "title": "امکانات", "single_select": 0, "inputs": [],
   "toggles": [{"key": 701, "parent_key": "condition", "title": "آسانسور", "request_title": "آسانسور",
                "attachedToggles": [{"key": 1, "parent_key": "parking", "title": "مسقف", "request_title": "مسقف"}]},
               {"key": 702, "parent_key": "condition", "title": "پارکینگ", "request_title": "پارکینگ"}],
   "stepper": {"id": 10, "key": "room", "parent_key": "info", "title": "تعداد اتاق", "request_title": "تعداد اتاق", "input_type": 2, "max_length": 2, "filter": 0}},
  {"trade_type": 2, "property_type": 50, "title": "", "single_select": 0, "toggles": [],
   "inputs": [
     {"id": 7, "key": "area", "parent_key": "meter", "title": "متراژ", "request_title": "متراژ", "input_type": 2, "max_length": 15, "filter": 0},
     {"id": 8, "key": "price_1", "parent_key": "price", "title": "رهن", "request_title": "رهن", "input_type": 2, "max_length": 15, "currency": 1, "filter": 0}]},
  {"trade_type": 5, "property_type": 50, "title": "", "single_select": 0, "toggles": [],
   "inputs": [{"id": 9, "key": "area", "parent_key": "meter", "title": "متراژ", "request_title": "متراژ", "input_type": 2, "max_length": 15, "filter": 0}]}
])";

using testshots::shotsDir;

// The name and progress helpers need no store or window, so this runs without the fixture. Each
// helper is checked by value, including the inputs where a plain cut or division would go wrong.
TEST(ExportNames, NamesSheetNamesAndProgress) {
  // 24 April 2024 is 5 Ordibehesht 1403 in the Persian solar calendar, hence 1403-02-05 in the
  // names. The date is padded with zeros but the time is not: 09:05 gives 9_5. The later tests
  // rely on this exact text.
  const QDateTime at(QDate(2024, 4, 24), QTime(9, 5));
  EXPECT_EQ(app::exportutil::fileName(QStringLiteral("files_"), at, QStringLiteral(".xlsx")), QStringLiteral("files_1403-02-05_9_5.xlsx"));
  EXPECT_EQ(app::exportutil::fileName(QStringLiteral("contacts_"), QDateTime(QDate(2024, 4, 24), QTime(23, 59)), QStringLiteral(".vcf")),
            QStringLiteral("contacts_1403-02-05_23_59.vcf"));

  // Names given to earlier sheets of the same workbook. Excel treats sheet names that differ only
  // in case as the same, so "shop" collides with "Shop" and then with "Shop (2)", and ends as
  // "shop (3)".
  const QStringList taken = {QStringLiteral("آپارتمان"), QStringLiteral("Shop"), QStringLiteral("Shop (2)")};
  // Characters Excel forbids in a sheet name each turn into one blank, and a blank at the end
  // stays: the closing bracket of the first title leaves the trailing blank that the workbook test
  // expects too. An empty title becomes "-", because a sheet must have a name, and 40 letters are
  // cut to Excel's limit of 31.
  const std::vector<std::pair<QString, QString>> names = {
      {QStringLiteral("دفتر[کار]"), QStringLiteral("دفتر کار ")},
      {QStringLiteral("a:b*c?d/e\\f"), QStringLiteral("a b c d e f")},
      {QString(), QStringLiteral("-")},
      {QStringLiteral("آپارتمان"), QStringLiteral("آپارتمان (2)")},
      {QStringLiteral("shop"), QStringLiteral("shop (3)")},
      {QString(40, QLatin1Char('x')), QString(31, QLatin1Char('x'))},
  };
  for (const auto& [title, expected] : names) EXPECT_EQ(app::exportutil::sheetName(title, taken), expected) << title.toStdString();
  // The suffix has to fit inside the 31 as well. " (2)" takes 4 units, so the title is cut to 27
  // before it is added; a suffix put after the full 31 would make a name of 35.
  EXPECT_EQ(app::exportutil::sheetName(QString(31, QLatin1Char('y')), {QString(31, QLatin1Char('y'))}),
            QString(27, QLatin1Char('y')) + QStringLiteral(" (2)"));

  // Handled, expected, and the text shown. The percentage is cut, not rounded: 2 of 3 is 66.6 and
  // shows 66. An expected count of zero gives 0 % instead of a division by zero, and a handled
  // count past the expected one stays at 100.
  const std::vector<std::tuple<int, int, QString>> progress = {
      {2, 3, QStringLiteral("66 %")}, {0, 0, QStringLiteral("0 %")}, {5, 0, QStringLiteral("0 %")},
      {4, 3, QStringLiteral("100 %")}, {1, 100, QStringLiteral("1 %")}};
  for (const auto& [handled, expected, text] : progress) EXPECT_EQ(app::exportutil::progressText(handled, expected), text);
  // The finer form rounds to two decimals and drops zeros at the end: 2 of 3 is 66.67, 1 of 8 is
  // 12.5, and a half is plain 50. It has the same rule for an expected count of zero.
  EXPECT_EQ(app::exportutil::prettyProgressText(2, 3), QStringLiteral("66.67 %"));
  EXPECT_EQ(app::exportutil::prettyProgressText(1, 2), QStringLiteral("50 %"));
  EXPECT_EQ(app::exportutil::prettyProgressText(1, 8), QStringLiteral("12.5 %"));
  EXPECT_EQ(app::exportutil::prettyProgressText(0, 0), QStringLiteral("0 %"));

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  EXPECT_EQ(app::exportutil::freePath(dir.path(), QStringLiteral("a.xlsx")), dir.filePath(QStringLiteral("a.xlsx")));
  // The unnamed QFile creates the file and closes it again at the end of the statement, which is
  // enough to take the name. The next call must then put the number before the suffix, so that the
  // file keeps its type.
  QFile(dir.filePath(QStringLiteral("a.xlsx"))).open(QIODevice::WriteOnly);
  EXPECT_EQ(app::exportutil::freePath(dir.path(), QStringLiteral("a.xlsx")), dir.filePath(QStringLiteral("a (2).xlsx")));
}


// Titles Excel or the workbook's XML would refuse, and cells a reader would read otherwise than
// written, written by the workbook writer and read back from the file.
TEST(ExportWorkbook, SheetNamesAndCellsComeBackAsWritten) {
  // The length matters, so it is asserted. With 30 units, a two-unit emoji behind them makes 32,
  // and a cut at 31 would fall between its two surrogates and leave half a character, which cannot
  // be written as valid XML.
  const QString thirty = QStringLiteral("آپارتمان های شمال شهر تهران ها");
  ASSERT_EQ(thirty.size(), 30);
  const QString emoji = QString::fromUcs4(U"\U0001F3E0");  // two UTF-16 units
  const QString mark = QStringLiteral("e\u0301");          // a letter and its accent, two units
  struct NameCase {
    const char* name;
    QString title;
    QString expected;
  };
  // Each title sits on an edge of the 31 units. 29 letters and the emoji are exactly 31 and stay.
  // 30 letters, an "e" and its accent are 32, and the "e" goes together with its accent instead of
  // staying bare. 30 letters and "'d" are cut to 31, which leaves an apostrophe at the end; Excel
  // refuses that, so the trimming must also come after the cut. "History" is a name Excel
  // reserves, so it gets a number even with nothing taken.
  const std::vector<NameCase> names = {
      {"thirty characters and an emoji", thirty + emoji, thirty},
      {"an emoji that fits", QString(29, QLatin1Char('a')) + emoji, QString(29, QLatin1Char('a')) + emoji},
      {"a letter and its accent over the edge", QString(30, QLatin1Char('b')) + mark, QString(30, QLatin1Char('b'))},
      {"control characters and a NUL", QStringLiteral("a\u0001b") + QChar(0) + QStringLiteral("c\td"), QStringLiteral("a b c d")},
      {"apostrophes at the ends, also after the cut", QStringLiteral("'x'"), QStringLiteral("x")},
      {"an apostrophe left last by the cut", QString(30, QLatin1Char('c')) + QStringLiteral("'d"), QString(30, QLatin1Char('c'))},
      {"Excel's own sheet", QStringLiteral("history"), QStringLiteral("history (2)")},
      {"only apostrophes", QStringLiteral("''"), QStringLiteral("-")},
  };
  for (const NameCase& c : names) EXPECT_EQ(app::exportutil::sheetName(c.title, {}), c.expected) << c.name;

  // Two titles alike in their first 31 units: the second is told apart within 31.
  QStringList taken;
  std::vector<app::ExportSheet> sheets;
  // Each name joins the taken ones before the next is made, as a caller building several sheets
  // must do. Otherwise the first two titles, which are both cut to the same 30 units, would give
  // two sheets of one name.
  for (const QString& title : {thirty + emoji, thirty + emoji + QStringLiteral("2"), QStringLiteral("History"), QStringLiteral("a\u0001b")}) {
    app::ExportSheet sheet;
    sheet.name = app::exportutil::sheetName(title, taken);
    taken << sheet.name;
    sheets.push_back(sheet);
  }
  EXPECT_EQ(taken, (QStringList{thirty, thirty.left(27) + QStringLiteral(" (2)"), QStringLiteral("History (2)"), QStringLiteral("a b")}));

  // 32765 letters, 2 units of emoji and 4 of "tail" make 32771, which is 4 over the limit of a
  // cell. Keeping 32766 units and an ellipsis would split the emoji, so the expected text keeps
  // 32765 and the ellipsis.
  const QString longValue = QString(32765, QLatin1Char('z')) + emoji + QStringLiteral("tail");
  struct CellCase {
    const char* name;
    QString value;
    QString read;  // what a reader shows
  };
  // XML 1.0 has no way to hold a NUL or U+0001 directly. The NUL is dropped while the text behind
  // it stays, and the control character has to survive through the workbook format's _xHHHH_
  // escape. A text that already looks like such an escape must therefore be escaped itself, or a
  // reader would show _x0041_ as "A".
  const std::vector<CellCase> cells = {
      {"a NUL keeps the rest of the cell", QStringLiteral("before") + QChar(0) + QStringLiteral("after"), QStringLiteral("beforeafter")},
      {"a control character", QStringLiteral("a\u0001b"), QStringLiteral("a\u0001b")},
      {"a text that looks like an escape", QStringLiteral("code _x0041_ and _x005F_"), QStringLiteral("code _x0041_ and _x005F_")},
      {"a value past a cell's 32767 characters, cut before the emoji", longValue, QString(32765, QLatin1Char('z')) + QStringLiteral("…")},
      {"Persian with an emoji", QStringLiteral("آدرس ") + emoji, QStringLiteral("آدرس ") + emoji},
  };
  // The cells go into the first sheet under a header row. Case i therefore stands in row i + 1,
  // which is how it is read back below.
  app::ExportSheet& first = sheets.front();
  first.rows.push_back({QStringLiteral("head")});
  for (const CellCase& c : cells) first.rows.push_back({c.value});

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const auto path = app::writeWorkbook(sheets, dir.path(), QStringLiteral("hostile.xlsx"));
  ASSERT_TRUE(path) << "the workbook is written whole";
  const auto read = wbtest::readWorkbook(*path);
  // This has to stop the test on a mismatch, because the loops below index the expected names and
  // the first sheet by position.
  ASSERT_EQ(read.size(), sheets.size());
  for (std::size_t i = 0; i < read.size(); ++i) EXPECT_EQ(read[i].name, taken[qsizetype(i)]);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    SCOPED_TRACE(cells[i].name);
    const QString text = read[0].row(int(i) + 1).value(0);
    EXPECT_LE(text.size(), 32767);
    EXPECT_EQ(text, cells[i].read) << text.left(200).toStdString();
  }
}

TEST(ExportVcard, CardTextOfAContact) {
  localdb::Contact contact;
  contact.fullName = "A B";
  contact.typeList = std::vector<std::string>{"1"};
  contact.mobile = "09120001111";
  const QDateTime at(QDate(2024, 4, 24), QTime(9, 5, 7));
  // The first word of the name goes into the given-name field. The rest goes into the family-name
  // field, followed by the contact's role, the property and the app's name, so "A B" gives family
  // "B - …" and given "A". Lines end in CRLF, as the vCard format requires, and the time of
  // writing goes into REV with its milliseconds.
  EXPECT_EQ(VcfDialog::cardText(contact, QStringLiteral("آپارتمان"), at),
            QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nFN;CHARSET=UTF-8:A B\r\n"
                           "N;CHARSET=UTF-8:B - فروشنده آپارتمان - فولوان;A;;;\r\nTEL;TYPE=CELL:09120001111\r\n"
                           "REV:2024-04-24T09:05:07.000\r\nEND:VCARD\r\n"));

  struct Case {
    const char* name;
    std::vector<std::string> types;
    const char* property;
    const char* expected;  // the N line
  };
  // Runs of blanks in a name shrink to one: "A  B   C" gives given "A" and family "B C". A
  // one-word name leaves the family part empty before the dash. An empty property, a contact
  // without types and type 18 add no word but keep their separators, which is why several blanks
  // stand together in the expected lines.
  const std::vector<Case> cases = {
      {"A  B   C", {"5"}, "", "N;CHARSET=UTF-8:B C - خریدار  - فولوان;A;;;"},
      {"Solo", {"18"}, "زمین", "N;CHARSET=UTF-8: -  زمین - فولوان;Solo;;;"},
      {"X Y", {}, "", "N;CHARSET=UTF-8:Y -   - فولوان;X;;;"},
      {"X Y", {"17"}, "", "N;CHARSET=UTF-8:Y - نگهبان  - فولوان;X;;;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    localdb::Contact other;
    other.fullName = c.name;
    other.typeList = c.types;
    other.mobile = "1";
    other.mobile2 = "2";
    const QString text = VcfDialog::cardText(other, QString::fromUtf8(c.property), at);
    // The line end belongs to the search, so nothing may follow the expected N line. Without it, a
    // line that merely starts like the expected one would pass.
    EXPECT_TRUE(text.contains(QString::fromUtf8(c.expected) + QStringLiteral("\r\n"))) << text.toStdString();
    // The two mobile numbers give one CELL line each. The landline fields are left unset, and an
    // unset number must give no HOME line at all, not an empty one.
    EXPECT_EQ(text.count(QStringLiteral("TEL;TYPE=CELL:")), 2);
    EXPECT_EQ(text.count(QStringLiteral("TEL;TYPE=HOME")), 0);
  }
}

class ExportTest : public mainshelves::SignedInScreen {
 protected:
  // The form is stored after the first download, so the tests read kExportForm and not what the
  // download brought. The home folder is replaced before a test creates its dialog, since the
  // dialog takes its documents folder from HOME.
  void SetUp() override {
    // An ASSERT in a called function returns from that function alone. The wrapper stops this
    // set-up too when the base fails, before `app` is used.
    ASSERT_NO_FATAL_FAILURE(SignedInScreen::SetUp());
    app::loadFonts();
    app::FColors::setColors();
    app::ModalRoute::animate = false;
    ASSERT_TRUE(repotest::await(app->initialRepository().runFirstDownload()).succeeded());
    ASSERT_TRUE(repository::FormRepository(app->folvanDatabase()).initDb(kExportForm));
    home.emplace(false);
    ASSERT_TRUE(home->isValid());
  }
  // Undoes the set-up from the inside out: dialogs close while the app still exists, the home
  // folder goes next, and the base comes last. The animation flag and the night mode are static
  // and outlive the fixture, so they are put back for the tests that follow.
  void TearDown() override {
    while (app::ModalRoute::top()) app::ModalRoute::top()->pop();
    // Objects released with deleteLater go when their DeferredDelete event is delivered. No event
    // loop is running here to do that, so the events are sent by hand before the base takes the
    // rest down.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    home.reset();
    app::ModalRoute::animate = true;
    app::FColors::nightMode = false;
    app::FColors::setColors();
    SignedInScreen::TearDown();
  }
  localdb::FolvanDatabase& db() const { return app->folvanDatabase(); }
  QString documents() const { return home->documents(); }

  // The clock is fixed at 24 April 2024, 09:05, so file names can be compared as whole texts, and
  // two exports in one test always meet in the same minute. The dialog is held by a shared pointer
  // because the static export functions take it that way.
  std::shared_ptr<ExcelDialog> excel() {
    auto dialog = std::make_shared<ExcelDialog>(*app);
    dialog->now = [] { return QDateTime(QDate(2024, 4, 24), QTime(9, 5)); };
    return dialog;
  }
  std::shared_ptr<VcfDialog> vcf() {
    auto dialog = std::make_shared<VcfDialog>(*app);
    dialog->now = [] { return QDateTime(QDate(2024, 4, 24), QTime(9, 5)); };
    return dialog;
  }
  // Copies the stored file out, lets the caller change the copy and saves it. The copy keeps its
  // id, so the save lands on the same record, and an export started afterwards reads the change
  // from the store.
  void changeFile(const std::string& serverId, const std::function<void(localdb::File&)>& change) {
    auto file = app->fileRepository().findByServerId(serverId);
    ASSERT_TRUE(file);
    localdb::File f = *file->file();
    change(f);
    db().getDao<localdb::FileDao>().save(f);
  }
  // Stores `n` more contacts of the agency, like its first one.
  void addContacts(int n, const std::function<void(localdb::Contact&, int)>& shape = {}) {
    const auto contacts = app->contactRepository().getMyContacts();
    ASSERT_FALSE(contacts.empty());
    for (int i = 0; i < n; ++i) {
      // The copy brings along the first contact's fields, which `shape` may then change. The id is
      // cleared so that the copy is not saved under the id of its model, and the server id is made
      // different by a counter that runs on over several calls in one test.
      localdb::Contact c = contacts.front();
      c.id = 0;
      c.serverId = "added" + std::to_string(added++);
      c.fullName = "مخاطب " + std::to_string(1000 + i);
      c.typeList = std::vector<std::string>{"2"};
      // Runs after the defaults are set, so a test can replace the name and the type "2" given
      // here.
      if (shape) shape(c, i);
      db().getDao<localdb::ContactDao>().save(c);
    }
  }

  int added = 0;
  std::optional<testsupport::ScopedHome> home;  // Documents left for the program to make
};

TEST_F(ExportTest, FilesWorkbookHoldsASheetPerPropertyWithTheManagersFiles) {
  // Each value aims at one column: a description that looks like a formula, two districts in their
  // stored form with separators behind each name, a room count, and a city held as a relation. An
  // option is stored as its parent key and its key, so "parking.1" is the option attached to 701
  // in the form.
  changeFile("5e0000000000000000001001", [](localdb::File& f) {
    f.description = "=1+1";
    f.toggles = std::vector<std::string>{"condition.701", "condition.702", "parking.1"};
    f.districtNames = "ونک#,#,#,#تجریش#,#,#,#";
    f.room = 3;
    auto city = std::make_shared<localdb::City>();
    city->serverId = "5e0600000000000000000009";
    city->title = "تهران";
    f.city.setTarget(city);
  });
  // A purchase request: its form names neither districts nor a city, its details show both.
  const auto tehran = app->fileRepository().findByServerId("5e0000000000000000001001")->file()->city.target();
  // The city is read back from the store, so the request below refers to the saved city and not to
  // a second one of the same name.
  ASSERT_TRUE(tehran);
  changeFile("5e0000000000000000001005", [&](localdb::File& f) {
    f.districtNames = "یوسف آباد#,#,#,#";
    f.city.setTarget(tehran);
  });
  auto dialog = excel();
  EXPECT_EQ(dialog->documents, documents()) << "the documents folder under HOME";
  // Runs the event loop until the coroutine has finished, so step, error and path can be read
  // directly afterwards.
  QCoro::waitFor(ExcelDialog::exportFiles(dialog));
  ASSERT_EQ(dialog->step(), ExportJob::done);
  ASSERT_FALSE(dialog->error());
  EXPECT_EQ(dialog->path(), documents() + QStringLiteral("/files/files_1403-02-05_9_5.xlsx"));
  const auto sheets = wbtest::readWorkbook(dialog->path());
  ASSERT_EQ(sheets.size(), 2u);
  EXPECT_EQ(sheets[0].name, QStringLiteral("آپارتمان"));
  EXPECT_EQ(sheets[1].name, QStringLiteral("دفتر کار "));
  for (const auto& sheet : sheets) {
    EXPECT_TRUE(sheet.rightToLeft) << sheet.name.toStdString();
    // Type "s" marks a shared string. A cell written as a number or a formula would carry another
    // type, so this is also what shows that "=1+1" stayed a text and is not calculated when the
    // workbook is opened.
    for (const auto& [at, cell] : sheet.cells) EXPECT_EQ(cell.type, QStringLiteral("s")) << cell.text.toStdString();
  }
  // One set of columns serves sales, rents and requests alike. The area stands in three of the
  // form's cards but gets a single column, and the form's second mobile number gets none.
  const QStringList header = {"کد فایل", "تاریخ", "نوع معامله", "ثبت کننده", "نام مالک", "متراژ", "موبایل", "مبلغ رهن", "محله", "آدرس", "شهر", "ویژگی ها", "توضیحات"};
  EXPECT_EQ(sheets[0].row(0), header);
  EXPECT_EQ(sheets[1].rows(), 1) << "no form card for offices: no rows";

  // Data rows over all sheets are the manager's files that have a form card.
  std::set<QString> codes;
  // Row 0 is the header, so the data starts at 1. The codes go into a set because the order of the
  // rows is not part of what is promised here; the single rows below are searched by code for the
  // same reason.
  for (const auto& sheet : sheets)
    for (int r = 1; r < sheet.rows(); ++r) codes.insert(sheet.row(r).value(0));
  EXPECT_EQ(codes, (std::set<QString>{"1001", "1002", "1004", "1005"}));
  EXPECT_EQ(dialog->handled(), dialog->expected());

  QStringList sale;
  for (int r = 1; r < sheets[0].rows(); ++r)
    if (sheets[0].row(r).value(0) == QStringLiteral("1001")) sale = sheets[0].row(r);
  ASSERT_FALSE(sale.isEmpty());
  EXPECT_EQ(sale.value(2), QStringLiteral("فروش"));
  EXPECT_EQ(sale.value(3), QStringLiteral("مدیر")) << "no agent";
  EXPECT_EQ(sale.value(4), QStringLiteral("مالک اول"));
  EXPECT_EQ(sale.value(6), QStringLiteral("09351110001"));
  EXPECT_EQ(sale.value(8), QStringLiteral("ونک تجریش")) << "the names, one blank between, none after";
  EXPECT_EQ(sale.value(9), QStringLiteral("تهران، خیابان نمونه 1"));
  EXPECT_EQ(sale.value(10), QStringLiteral("تهران")) << "the file's city, by its relation";
  // The order follows the form and not the file: "parking.1" was stored last but stands directly
  // behind 701, the option it is attached to. The counter of the same card comes after its
  // options, as its title and the number.
  EXPECT_EQ(sale.value(11), QStringLiteral("آسانسور , مسقف , پارکینگ , تعداد اتاق 3")) << "options, attached options, counts";
  EXPECT_EQ(sale.value(12), QStringLiteral("=1+1"));

  QStringList request;
  for (int r = 1; r < sheets[0].rows(); ++r)
    if (sheets[0].row(r).value(0) == QStringLiteral("1005")) request = sheets[0].row(r);
  ASSERT_FALSE(request.isEmpty());
  EXPECT_EQ(request.value(2), QStringLiteral("متقاضی خرید"));
  EXPECT_EQ(request.value(8), QStringLiteral("یوسف آباد")) << "the request's districts under the offers' title";
  EXPECT_EQ(request.value(10), QStringLiteral("تهران")) << "and its city";
  EXPECT_EQ(request.value(9), QString()) << "a request has no address of its own";

  // A second export in the same minute keeps the first workbook.
  auto again = excel();
  // The clock stands still, so this export asks for the name the first one has taken and must
  // receive a numbered one.
  QCoro::waitFor(ExcelDialog::exportFiles(again));
  EXPECT_EQ(again->path(), documents() + QStringLiteral("/files/files_1403-02-05_9_5 (2).xlsx"));
  EXPECT_TRUE(QFile::exists(dialog->path()));
}

// Two programs of one user may export beside each other in the same minute: neither removes the
// other's workbook while it is written, nor takes a name the other has just written.
TEST_F(ExportTest, AnExportOfTheSameMinuteBesideAnotherLeavesTheOthersFilesAlone) {
  // The folders exist beforehand, as they would when another program has already exported into
  // them.
  ASSERT_TRUE(QDir().mkpath(documents() + QStringLiteral("/files")));
  ASSERT_TRUE(QDir().mkpath(documents() + QStringLiteral("/folvan")));
  // A hidden file beside the target, named after it, stands for the other program's unfinished
  // work. An export that used this fixed name for its own unfinished file, or cleared such files
  // away, would destroy it.
  const QString writing = documents() + QStringLiteral("/files/.files_1403-02-05_9_5.xlsx.part");
  {
    QFile other(writing);
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("another program's workbook, half written");
  }
  auto dialog = excel();
  QCoro::waitFor(ExcelDialog::exportFiles(dialog));
  ASSERT_FALSE(dialog->error());
  EXPECT_EQ(dialog->path(), documents() + QStringLiteral("/files/files_1403-02-05_9_5.xlsx"));
  QFile other(writing);
  ASSERT_TRUE(other.open(QIODevice::ReadOnly)) << "another program's workbook was removed while written";
  EXPECT_EQ(other.readAll(), QByteArray("another program's workbook, half written"));
  // Temporary files are commonly created readable by their owner alone, and they keep that when
  // renamed. The finished workbook must have the read right of an ordinary document instead.
  EXPECT_EQ(QFileInfo(dialog->path()).permissions() & QFileDevice::ReadOther, QFileDevice::ReadOther);

  // The address book twice in one minute: two files, the first one kept.
  auto first = vcf();
  QCoro::waitFor(VcfDialog::exportContacts(first));
  auto second = vcf();
  QCoro::waitFor(VcfDialog::exportContacts(second));
  ASSERT_FALSE(first->error());
  ASSERT_FALSE(second->error());
  EXPECT_NE(first->path(), second->path());
  EXPECT_TRUE(QFile::exists(first->path()));
  EXPECT_TRUE(second->path().endsWith(QStringLiteral(" (2).vcf"))) << second->path().toStdString();
  // Nothing of theirs left beside them but the other program's.
  EXPECT_EQ(QDir(documents() + QStringLiteral("/folvan")).entryList(QDir::Files | QDir::Hidden).size(), 2);
  EXPECT_EQ(QDir(documents() + QStringLiteral("/files")).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST_F(ExportTest, AnEmojiInAPropertyTitleAndANulInADescriptionStillGiveTheWholeWorkbook) {
  const std::string title = "آپارتمان های شمال شهر تهران ها\U0001F3E0";
  std::string form = kExportForm;
  // Replaces the title of the second property toggle, the one that normally gives the sheet with
  // the cleaned name. The new title has 32 units, so its emoji must fall away whole, as in the
  // sheet-name test.
  form.replace(form.find("دفتر[کار]"), std::string("دفتر[کار]").size(), title);
  ASSERT_TRUE(repository::FormRepository(app->folvanDatabase()).initDb(form));
  // The length is given because a string built from the literal alone would end at the NUL: 6
  // letters, the NUL and 5 more make 12.
  changeFile("5e0000000000000000001001", [](localdb::File& f) { f.description = std::string("before\0after", 12); });
  auto dialog = excel();
  QCoro::waitFor(ExcelDialog::exportFiles(dialog));
  ASSERT_EQ(dialog->step(), ExportJob::done);
  ASSERT_FALSE(dialog->error()) << dialog->error()->toStdString();
  const auto sheets = wbtest::readWorkbook(dialog->path());
  ASSERT_EQ(sheets.size(), 2u);
  EXPECT_EQ(sheets[1].name, QStringLiteral("آپارتمان های شمال شهر تهران ها"));
  QStringList sale;
  for (int r = 1; r < sheets[0].rows(); ++r)
    if (sheets[0].row(r).value(0) == QStringLiteral("1001")) sale = sheets[0].row(r);
  ASSERT_FALSE(sale.isEmpty());
  // The description is the last column. The NUL is gone, but the text behind it is still there.
  EXPECT_EQ(sale.last(), QStringLiteral("beforeafter"));
}

TEST_F(ExportTest, PhoneBookWorkbookHasSixRoleSheets) {
  // A contact with nothing to show: the fields the workbook prints are unset, empty or hold blanks
  // alone. It keeps the type "2", so it would stand on the second sheet if blank contacts were not
  // left out.
  addContacts(1, [](localdb::Contact& c, int) {
    c.fullName = " ";
    c.mobile = "";
    c.phone.reset();
    c.mobile2.reset();
    c.phone2.reset();
    c.job = "  ";
    c.address.reset();
  });
  // Owners and applicants under their other codes: the phone book lists them as sellers and buyers.
  addContacts(2, [](localdb::Contact& c, int i) {
    c.fullName = i == 0 ? "فروشنده سه" : "خریدار هفت";
    c.typeList = std::vector<std::string>{i == 0 ? "3" : "7"};
  });
  auto dialog = excel();
  QCoro::waitFor(ExcelDialog::exportContacts(dialog));
  ASSERT_EQ(dialog->step(), ExportJob::done);
  EXPECT_EQ(dialog->path(), documents() + QStringLiteral("/files/contacts_1403-02-05_9_5.xlsx"));
  const auto sheets = wbtest::readWorkbook(dialog->path());
  QStringList names;
  for (const auto& sheet : sheets) names << sheet.name;
  EXPECT_EQ(names, (QStringList{"فروشندگان", "موجرین", "مستاجران", "خریداران", "نگهبانان", "متفرقه"}));
  for (const auto& sheet : sheets) {
    EXPECT_TRUE(sheet.rightToLeft);
    EXPECT_EQ(sheet.row(0), (QStringList{"نام و نام خانوادگی", "تلفن همراه", "شماره ثابت", "شماره همراه 2", "شماره ثابت 2", "شغل", "آدرس"}));
  }
  // The first column of a sheet without its header, in the order of the rows.
  const auto names_of = [&](int sheet) {
    QStringList out;
    for (int r = 1; r < sheets[std::size_t(sheet)].rows(); ++r) out << sheets[std::size_t(sheet)].row(r).value(0);
    return out;
  };
  EXPECT_TRUE(names_of(0).contains(QStringLiteral("مریم کریمی")));
  EXPECT_TRUE(names_of(0).contains(QStringLiteral("فروشنده سه")));
  EXPECT_TRUE(names_of(3).contains(QStringLiteral("خریدار هفت")));
  // Every sheet holds what its phone-book column lists.
  const std::pair<int, std::int64_t> columns[] = {{0, 1}, {1, 2}, {2, 6}, {3, 5}, {4, 17}, {5, 18}};
  for (const auto& [sheet, type] : columns) {
    QStringList listed;
    for (const auto& contact : app->contactRepository().searchContacts(std::nullopt, type))
      if (!QString::fromStdString(contact.fullName.value_or(std::string())).trimmed().isEmpty())
        listed << QString::fromStdString(*contact.fullName);
    EXPECT_EQ(names_of(sheet), listed) << "sheet " << sheet;
  }
  EXPECT_TRUE(names_of(5).contains(QStringLiteral("مریم کریمی"))) << "a seller who is also other stands on both";
  // The repository still counts the blank contact under type 2, so the sheet must be shorter by
  // exactly that one.
  EXPECT_EQ(names_of(1).size(), app->contactRepository().findByType(2).size() - 1) << "the blank contact gets no row";
  QStringList ali;
  for (int r = 1; r < sheets[5].rows(); ++r)
    if (sheets[5].row(r).value(0) == QStringLiteral("علی احمدی")) ali = sheets[5].row(r);
  EXPECT_EQ(ali, (QStringList{"علی احمدی", "09121110001", "02188000001", "", "", "مهندس", "تهران، ونک"}));
}

TEST_F(ExportTest, AnEmptyPhoneBookGivesHeaderSheetsAndAnEmptyVcard) {
  std::vector<std::int64_t> ids;
  for (const auto& contact : app->contactRepository().getMyContacts()) ids.push_back(contact.id);
  ASSERT_FALSE(ids.empty());
  // The contacts are removed straight from the store. The form and the files stay, so nothing but
  // the phone book is empty.
  db().getDao<localdb::ContactDao>().removeMany<localdb::Contact>(ids);
  ASSERT_EQ(app->contactRepository().getMyContactsCount(), 0);

  auto dialog = excel();
  QCoro::waitFor(ExcelDialog::exportContacts(dialog));
  ASSERT_FALSE(dialog->error());
  // With nothing to export the expected count is zero. The export still ends without an error,
  // although its progress reads 0 %.
  EXPECT_EQ(app::exportutil::progressText(dialog->handled(), dialog->expected()), QStringLiteral("0 %"));
  const auto sheets = wbtest::readWorkbook(dialog->path());
  ASSERT_EQ(sheets.size(), 6u);
  for (const auto& sheet : sheets) EXPECT_EQ(sheet.rows(), 1) << sheet.name.toStdString();

  auto card = vcf();
  QCoro::waitFor(VcfDialog::exportContacts(card));
  ASSERT_EQ(card->step(), ExportJob::done);
  ASSERT_FALSE(card->error());
  // The first page is read even when there are no contacts, since its emptiness is what ends the
  // reading. The file is created all the same, with no bytes in it.
  EXPECT_EQ(card->pagesRead(), 1);
  EXPECT_TRUE(QFile::exists(card->path()));
  EXPECT_EQ(QFileInfo(card->path()).size(), 0);
  // Each export tells where it wrote its file.
  for (const QString& path : {dialog->path(), card->path()}) {
    EXPECT_TRUE(shownToasts().contains(QStringLiteral("ToastStatus.message|") + ExportJob::savedText(path)))
        << shownToasts().join(QLatin1Char('\n')).toStdString();
  }
  EXPECT_TRUE(ExportJob::savedText(card->path()).contains(card->path()));
}

TEST_F(ExportTest, AFolderThatCannotBeWrittenGivesTheErrorAndNoFile) {
  ASSERT_TRUE(QDir().mkpath(documents()));
  for (const char* blocked : {"files", "folvan"}) {
    QFile file(documents() + QLatin1Char('/') + QLatin1String(blocked));
    // Opening for writing creates the file. A folder of the same name can then no longer be made,
    // which fails for any user, whereas a folder without write permission would not stop an
    // administrator.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));  // a file where the folder should be
  }
  auto dialog = excel();
  QCoro::waitFor(ExcelDialog::exportFiles(dialog));
  EXPECT_EQ(dialog->step(), ExportJob::done);
  EXPECT_EQ(dialog->error(), ExportJob::failedText());
  EXPECT_TRUE(dialog->path().isEmpty());
  auto card = vcf();
  QCoro::waitFor(VcfDialog::exportContacts(card));
  EXPECT_EQ(card->error(), ExportJob::failedText());
  EXPECT_TRUE(card->path().isEmpty());
  // The search is for the words "was saved": a failed export must not tell the user of a stored
  // file.
  EXPECT_FALSE(shownToasts().join(QLatin1Char('\n')).contains(QStringLiteral("ذخیره شد")));
  // The two blocking files are all that may be there. Hidden entries are included, so an
  // unfinished file left in the documents folder would be noticed.
  EXPECT_EQ(QDir(documents()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 2);
}

TEST_F(ExportTest, VcardFileHoldsEveryContactAndPagesByHundred) {
  auto dialog = vcf();
  QCoro::waitFor(VcfDialog::exportContacts(dialog));
  ASSERT_EQ(dialog->step(), ExportJob::done);
  ASSERT_FALSE(dialog->error());
  EXPECT_EQ(dialog->path(), documents() + QStringLiteral("/folvan/contacts_1403-02-05_9_5.vcf"));
  QFile file(dialog->path());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // A long vCard line is folded by a line break and a blank, which may fall inside the name. The
  // folds are taken out first so that the N line can be searched for whole.
  const QString text = QString::fromUtf8(file.readAll()).replace(QStringLiteral("\r\n "), QString());  // unfolded
  const auto count = app->contactRepository().getMyContactsCount();
  EXPECT_EQ(text.count(QStringLiteral("BEGIN:VCARD\r\n")), count);
  EXPECT_TRUE(text.contains(QStringLiteral("N;CHARSET=UTF-8:اول - فروشنده آپارتمان - فولوان;مالک;;;\r\n"))) << text.toStdString();
  EXPECT_EQ(dialog->pagesRead(), 1);

  // Reading ends with a page that is not full. 99 contacts are one short page; 100 fill the first
  // page exactly, so a second is read and found empty. The smaller total comes first because the
  // contacts are only added to, never removed, between the rounds.
  const std::vector<std::pair<int, int>> paging = {{99, 1}, {100, 2}};
  for (const auto& [total, pages] : paging) {
    addContacts(int(total - app->contactRepository().getMyContactsCount()));
    ASSERT_EQ(app->contactRepository().getMyContactsCount(), total);
    auto more = vcf();
    QCoro::waitFor(VcfDialog::exportContacts(more));
    EXPECT_EQ(more->pagesRead(), pages) << total;
    EXPECT_EQ(more->handled(), total);
  }
}

TEST_F(ExportTest, ClosingTheDialogCancelsTheExportAndWritesNothing) {
  auto dialog = excel();
  // The route may be deleted once it is closed. A QPointer turns null then, where a plain pointer
  // would dangle.
  QPointer<app::ModalRoute> route = dialog->open(window.get());
  ASSERT_TRUE(route);
  auto task = ExcelDialog::exportFiles(dialog);  // runs to its first pause
  route->pop();
  // The cancelled export must still run to its end. It stops at its next check, and waiting here
  // keeps it from resuming after the fixture is gone.
  QCoro::waitFor(std::move(task));
  EXPECT_TRUE(dialog->cancelled());
  EXPECT_NE(dialog->step(), ExportJob::done);
  // Not even the folder may exist: a cancelled export has to stop before it creates anything on
  // disk.
  EXPECT_FALSE(QDir(documents() + QStringLiteral("/files")).exists());
}

// "مشاهده فایل اکسل" where the system opens what it is given, where no program opens a
// workbook (the user is told so and offered its folder), and where nothing shows a folder either
// (the folder's path is copied and the user told so).
TEST_F(ExportTest, AWorkbookNoProgramOpensOffersItsFolder) {
  QList<QUrl> asked;
  bool files = true;
  bool folders = true;
  const app::Utility::SystemOpener kept = app::Utility::systemOpener();
  // Stands in for the system's opener: it records each request and answers by the kind of path, so
  // files and folders can be refused separately. It holds references to local variables and must
  // not stay in place beyond this test.
  app::Utility::systemOpener() = [&](const QUrl& url) {
    asked << url;
    return QFileInfo(url.toLocalFile()).isDir() ? folders : files;
  };
  // Puts the former opener back when the test ends, also when an ASSERT returns early. A plain
  // assignment on the last line would be passed over in that case.
  struct Restore {
    app::Utility::SystemOpener kept;
    ~Restore() { app::Utility::systemOpener() = kept; }
  } restore{kept};

  auto dialog = excel();
  QPointer<app::ModalRoute> route = dialog->open(window.get());
  ASSERT_TRUE(route);
  QCoro::waitFor(ExcelDialog::exportFiles(dialog));
  ASSERT_EQ(dialog->step(), ExportJob::done);
  const QString folder = QFileInfo(dialog->path()).absolutePath();
  // Pending events are handled first, so the widgets of the finished step are there to be found
  // and laid out. The button is looked up anew for each tap.
  const auto tapOpen = [&] {
    QApplication::processEvents();
    auto* open = route->findChild<QWidget*>(QStringLiteral("excelOpen"));
    ASSERT_NE(open, nullptr);
    QTest::mouseClick(open, Qt::LeftButton, {}, open->rect().center());
  };
  const auto sheet = mainshelves::shownConfirmSheet;
  const auto says = mainshelves::labelSays;

  // A program opens it: nothing more is asked.
  tapOpen();
  ASSERT_EQ(asked, (QList<QUrl>{QUrl::fromLocalFile(dialog->path())}));
  QApplication::processEvents();
  EXPECT_EQ(sheet(), nullptr);

  // None does: the sheet says so, names the file's place and opens its folder.
  files = false;
  asked.clear();
  tapOpen();
  QWidget* offer = nullptr;
  // The sheet may come some turns of the event loop after the click, so it is polled for. The
  // condition also keeps the sheet it found in `offer`.
  ASSERT_TRUE(repotest::waitFor([&] { return (offer = sheet()) != nullptr; }));
  EXPECT_TRUE(says(offer, ExportJob::noProgramTitle()));
  EXPECT_TRUE(says(offer, QDir::toNativeSeparators(dialog->path())));
  ASSERT_TRUE(QDir().mkpath(shotsDir()));
  const auto shoot = [&](const char* mode) {
    QApplication::processEvents();
    EXPECT_TRUE(window->grab().save(QStringLiteral("%1/export_no_program_%2.png").arg(shotsDir(), QLatin1String(mode))));
  };
  shoot("day");
  auto* confirm = offer->findChild<QWidget*>(QString::fromLatin1(app::ConfirmBottomSheet::confirmName));
  ASSERT_NE(confirm, nullptr);
  QTest::mouseClick(confirm, Qt::LeftButton, {}, confirm->rect().center());
  // The first request was for the workbook, which was refused; the second comes from the confirm
  // button and must be for the folder that holds it.
  ASSERT_TRUE(repotest::waitFor([&] { return asked.size() == 2; }));
  EXPECT_EQ(asked.back(), QUrl::fromLocalFile(folder));

  // Nothing shows a folder either: its path goes to the clipboard, and the user hears so.
  folders = false;
  asked.clear();
  // The earlier sheet has to be gone before the next tap, or the search below would find it and
  // not the new one.
  ASSERT_TRUE(repotest::waitFor([&] { return sheet() == nullptr; }));
  app::FColors::nightMode = true;  // the sheet comes by night this time
  app::FColors::setColors();
  tapOpen();
  ASSERT_TRUE(repotest::waitFor([&] { return (offer = sheet()) != nullptr; }));
  shoot("night");
  confirm = offer->findChild<QWidget*>(QString::fromLatin1(app::ConfirmBottomSheet::confirmName));
  QTest::mouseClick(confirm, Qt::LeftButton, {}, confirm->rect().center());
  ASSERT_TRUE(repotest::waitFor([&] { return QGuiApplication::clipboard()->text() == QDir::toNativeSeparators(folder); }));
  EXPECT_TRUE(repotest::waitFor([&] { return shownToasts().join(QLatin1Char('\n')).contains(ExportJob::folderCopiedText()); }))
      << shownToasts().join(QLatin1Char('\n')).toStdString();
}

// A dialog shown at a given step, for the shots.
template <class D>
struct StepShown : D {
  using D::D;
  // Sets the job's state directly and reports the change, so the dialog shows a step without an
  // export running. The members are reached through `this` because the base is a template
  // parameter, and its names are not looked up otherwise.
  void at(int step, int handled, int expected, std::optional<QString> error = std::nullopt) {
    this->_step = step;
    this->_handled = handled;
    this->_expected = expected;
    this->_error = std::move(error);
    this->changed();
  }
};

TEST_F(ExportTest, DialogShots) {
  ASSERT_TRUE(QDir().mkpath(shotsDir()));
  // The animation as the asset download leaves it.
  const QString lottie = app::Utility::assetsRootFolder() + QStringLiteral("/lottie");
  ASSERT_TRUE(QDir().mkpath(lottie));
  QFile::remove(lottie + QStringLiteral("/anim_excel.json"));  // a copy left by an earlier run is not the current one
  // QFile::copy does not replace an existing file but returns false, so an old copy has to be
  // removed first.
  ASSERT_TRUE(QFile::copy(QString::fromStdString(testsupport::standInAssetsDir()) + QStringLiteral("/lottie/anim_excel.json"),
                          lottie + QStringLiteral("/anim_excel.json")));
  // A generic lambda, because the Excel and vCard dialogs are different types. Each dialog is
  // opened once by day and once by night, after the colours are set, and taken through its steps
  // while it stays open.
  const auto shoot = [&](auto dialog, const QString& name) {
    for (int mode = 0; mode < 2; ++mode) {
      app::FColors::nightMode = mode == 1;
      app::FColors::setColors();
      // Step, handled, expected, error, and the label for the picture's name. The last two share
      // the finished step and differ in the error alone, so both endings are drawn.
      const QList<std::tuple<int, int, int, std::optional<QString>, QString>> steps = {
          {0, 0, 0, std::nullopt, QStringLiteral("step0")},
          {1, 2, 3, std::nullopt, QStringLiteral("step1")},
          {2, 3, 3, std::nullopt, QStringLiteral("step2")},
          {2, 3, 3, ExportJob::failedText(), QStringLiteral("error")}};
      QPointer<app::ModalRoute> route = dialog->open(window.get());
      ASSERT_TRUE(route);
      for (const auto& [step, handled, expected, error, label] : steps) {
        dialog->at(step, handled, expected, error);
        QApplication::processEvents();
        QWidget* card = route->findChild<QWidget*>(QLatin1String(app::BaseDialog::cardName));
        ASSERT_NE(card, nullptr);
        if (step == 1) {
          auto* bar = route->findChild<app::ExportProgressBar*>(QStringLiteral("exportProgress"));
          ASSERT_NE(bar, nullptr);
          // The two dialogs write their progress differently: for the same 2 of 3 the vCard dialog
          // shows two decimals and the Excel dialog whole percents.
          EXPECT_EQ(bar->text(), name.contains(QStringLiteral("vcf")) ? QStringLiteral("66.67 %") : QStringLiteral("66 %"));
        }
        const QString mode = app::FColors::nightMode ? QStringLiteral("night") : QStringLiteral("day");
        EXPECT_TRUE(card->grab().save(QStringLiteral("%1/%2_%3_%4.png").arg(shotsDir(), name, label, mode)));
        // The shots are written for people to look at; this is the part that can fail by itself,
        // when a text stands out too little from its background in either mode.
        const auto illegible = contrastcheck::illegibleTexts(card);
        EXPECT_TRUE(illegible.empty()) << name.toStdString() << " " << QString(label).toStdString() << " " << mode.toStdString()
                                       << contrastcheck::describe(illegible);
      }
      route->pop();
      // The closed dialog's widgets are deleted at once, so the next mode starts with new ones and
      // none of the old colours.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  };
  auto excelDialog = std::make_shared<StepShown<ExcelDialog>>(*app);
  shoot(excelDialog, QStringLiteral("export_excel"));
  auto vcfDialog = std::make_shared<StepShown<VcfDialog>>(*app);
  shoot(vcfDialog, QStringLiteral("export_vcf"));
}

// Which buttons each role sees at step 0.
class ExportRoleTest : public ExportTest, public ::testing::WithParamInterface<std::pair<const char*, bool>> {
 protected:
  // The first half of the parameter is the role signed in with, the second half whether the
  // phone-book button is expected.
  QString role() const override { return QString::fromLatin1(GetParam().first); }
};

TEST_P(ExportRoleTest, ThePhoneBookButtonFollowsTheRight) {
  auto dialog = excel();
  // The dialog's own answer and the button actually shown are checked separately, since one could
  // change without the other. The button for the files is expected for each of the roles.
  EXPECT_EQ(dialog->showsContactsButton(), GetParam().second);
  QPointer<app::ModalRoute> route = dialog->open(window.get());
  ASSERT_TRUE(route);
  EXPECT_NE(route->findChild<QWidget*>(QStringLiteral("excelFiles")), nullptr);
  EXPECT_EQ(route->findChild<QWidget*>(QStringLiteral("excelContacts")) != nullptr, GetParam().second);
  // "ثبت کننده" only for the agency manager.
  EXPECT_EQ(dialog->header(50).contains(QStringLiteral("ثبت کننده")), QString::fromLatin1(GetParam().first) == QStringLiteral("manager"));
}

INSTANTIATE_TEST_SUITE_P(Roles, ExportRoleTest,
                         ::testing::Values(std::make_pair("agent-no-rights", false), std::make_pair("agent-all-rights", true),
                                           std::make_pair("vice-manager", true), std::make_pair("manager", true)),
                         [](const auto& info) {
                           // GoogleTest allows letters, digits and underscores in the name of a
                           // case, so the hyphens are taken out: "agent-no-rights" becomes
                           // "agentnorights".
                           QString name = QString::fromLatin1(info.param.first);
                           return name.remove(QLatin1Char('-')).toStdString();
                         });

class ExportAgentTest : public ExportTest {
 protected:
  // The role without rights again, this time to look into the workbook and not at the buttons.
  QString role() const override { return QStringLiteral("agent-no-rights"); }
};

// The columns stay in the header and their cells are blank, so the sheet has the same shape
// whether or not the user may see the owner.
TEST_F(ExportAgentTest, WithoutTheSensitiveRightTheOwnerColumnsStayEmpty) {
  auto dialog = excel();
  QCoro::waitFor(ExcelDialog::exportFiles(dialog));
  ASSERT_FALSE(dialog->error());
  const auto sheets = wbtest::readWorkbook(dialog->path());
  ASSERT_FALSE(sheets.empty());
  // Without a row of data the loop below would check nothing and still pass.
  ASSERT_GE(sheets[0].rows(), 2) << "the agent's own file";
  const QStringList header = sheets[0].row(0);
  EXPECT_FALSE(header.contains(QStringLiteral("ثبت کننده")));
  const int owner = int(header.indexOf(QStringLiteral("نام مالک")));
  const int mobile = int(header.indexOf(QStringLiteral("موبایل")));
  // A missing column would give -1, and QStringList::value returns an empty text for an index out
  // of range, so the check for an empty cell would pass without having looked at anything.
  ASSERT_GE(owner, 0);
  for (int r = 1; r < sheets[0].rows(); ++r) {
    EXPECT_TRUE(sheets[0].row(r).value(owner).isEmpty());
    EXPECT_TRUE(sheets[0].row(r).value(mobile).isEmpty());
  }
}

}  // namespace
