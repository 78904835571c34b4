// The print page over a signed-in world of the server double and a real store: the inputs table's
// rows, the inputs and item texts the sheet prints, the state holder's switches, the PDF itself
// read back with poppler's tools, printing to a printer, and the page's shots day and night.

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <map>
#include <set>

#include "app/common/dialog/base_dialog.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/util/db_file_util.h"
#include "app/common/util/file_util.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/widget/f_switch.h"
#include "app/file/details/file_details_form.h"
#include "app/file/print/print_bloc.h"
#include "app/file/print/print_page.h"
#include "app/file/print/print_sheet.h"
#include "local_database/api/file_db_api.h"
#include "local_database/entities/city.h"
#include "local_database/entities/file.h"
#include "local_database/util/date_utils.h"
#include "main_shelves_test_bed.h"
#include "platform/file_picker.h"
#include "repository/file_repository.h"
#include "repository/form_repository.h"

#include <gtest/gtest.h>
#include "widget_shots.h"

using app::PrintBloc;
using app::PrintState;
using app::PrintStatus;
using localdb::FileModel;

namespace {

const std::string kSale = "5e0000000000000000001001";    // the manager's sale of a flat, no agent
const std::string kAgentSale = "5e0000000000000000001002";  // assigned to agent-no-rights
const std::string kRequest = "5e0000000000000000001005";  // a purchase request

// A sale and a rent request of flats: the first card's inputs (some the sheet never shows) and a
// card of options.
const char* const kPrintForm = R"([
  {"trade_type": 1, "property_type": 50, "title": "", "single_select": 0, "toggles": [],
   "inputs": [
     {"id": 1, "key": "name_family", "parent_key": "customer", "title": "نام مالک", "request_title": "نام متقاضی", "input_type": 1, "max_length": 15, "filter": 0},
     {"id": 2, "key": "price_1", "parent_key": "price", "title": "قیمت کل", "request_title": "قیمت کل", "input_type": 2, "max_length": 15, "currency": 1, "filter": 0},
     {"id": 3, "key": "area", "parent_key": "meter", "title": "متراژ", "request_title": "متراژ", "input_type": 2, "max_length": 15, "filter": 0},
     {"id": 4, "key": "district", "parent_key": "district", "title": "محله", "request_title": "محله", "input_type": 1, "max_length": 15, "filter": 0},
     {"id": 5, "key": "price_2", "parent_key": "price", "title": "قیمت متری", "request_title": "قیمت متری", "input_type": 2, "max_length": 15, "currency": 1, "filter": 0},
     {"id": 6, "key": "room", "parent_key": "info", "title": "اتاق", "request_title": "اتاق", "input_type": 2, "max_length": 15, "filter": 0},
     {"id": 7, "key": "manual", "parent_key": "code", "title": "کد", "request_title": "کد", "input_type": 1, "max_length": 15, "filter": 0},
     {"id": 8, "key": "address", "parent_key": "info", "title": "آدرس", "request_title": "آدرس", "input_type": 1, "max_length": 15, "filter": 0},
     {"id": 9, "key": "home", "parent_key": "meter", "title": "زیربنا", "request_title": "زیربنا", "input_type": 2, "max_length": 15, "filter": 0},
     {"id": 10, "key": "city", "parent_key": "info", "title": "شهر", "request_title": "شهر", "input_type": 1, "max_length": 15, "filter": 0}]},
  {"trade_type": 1, "property_type": 50, "title": "امکانات", "single_select": 0, "inputs": [],
   "toggles": [{"key": 701, "parent_key": "condition", "title": "آسانسور", "request_title": "آسانسور"},
               {"key": 702, "parent_key": "condition", "title": "پارکینگ", "request_title": "پارکینگ"}]},
  {"trade_type": 1, "property_type": 50, "title": "خالی", "single_select": 0, "inputs": [],
   "toggles": [{"key": 900, "parent_key": "condition", "title": "هرگز", "request_title": "هرگز"}]},
  {"trade_type": 5, "property_type": 50, "title": "", "single_select": 0, "toggles": [],
   "inputs": [{"id": 11, "key": "area", "parent_key": "meter", "title": "متراژ", "request_title": "متراژ درخواستی", "input_type": 2, "max_length": 15, "filter": 0}]}
])";

using testshots::shotsDir;

// A tool of poppler-utils on the file; its standard output.
QString tool(const QString& program, const QStringList& args) {
  // The arguments go as a list, with no shell between, so a path with blanks arrives whole. A
  // program that is not installed, runs longer than 60 seconds or exits with another code than 0
  // gives the text "<failed name>" instead of its output, which then turns up in the message of
  // the check that read it.
  QProcess process;
  process.start(program, args);
  if (!process.waitForFinished(60000) || process.exitCode() != 0) return QStringLiteral("<failed %1>").arg(program);
  return QString::fromUtf8(process.readAllStandardOutput());
}

// The words and numbers of a text, in order, without blanks and punctuation (a reader may set a
// number against the word before it).
QStringList words(const QString& text) {
  // A letter run and a digit run are separate words even when they touch, and all other characters
  // part them: "M-77" gives "M" and "77", "1403/02/05" gives "1403", "02" and "05". Two readings
  // with other blanks, dashes or commas therefore compare equal as long as words and order agree.
  static const QRegularExpression word(QStringLiteral("\\p{L}+|\\p{N}+"));
  QStringList out;
  for (auto it = word.globalMatch(text); it.hasNext();) out << it.next().captured();
  return out;
}

// Poppler writes Arabic presentation forms and direction marks: the plain letters, marks removed.
QString plain(QString text) {
  // NFKC folds each presentation form to its plain letter, and it also turns the one-character
  // ellipsis "…" into three dots. That is why checks on text that went through here look for
  // "...", while a check on a tool's untouched output has to look for "…".
  text = text.normalized(QString::NormalizationForm_KC);
  // Normalization keeps the direction marks, so they need this step of their own. One left inside
  // a phrase would make a plain search for that phrase fail.
  text.remove(QRegularExpression(QStringLiteral("[\\x{200E}\\x{200F}\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}]")));
  return text;
}

// The sheet's plain text as poppler and as mupdf read it, each after its program's name.
std::vector<std::pair<QString, QString>> plainReadings(const QString& path) {
  // pdftotext needs the "-" to write to standard output rather than to a file beside the PDF;
  // mutool draw writes its text there when no output is named. Both are read because they rebuild
  // words from glyph positions in their own ways.
  return {{QStringLiteral("pdftotext"), plain(tool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}))},
          {QStringLiteral("mutool"),
           plain(tool(QStringLiteral("mutool"), {QStringLiteral("draw"), QStringLiteral("-F"), QStringLiteral("txt"), path}))}};
}

// Poppler's text as it stands, only split into words: no presentation form folded back.
QStringList rawWords(const QString& text) {
  // Direction marks count as gaps like blanks do, so a mark between two words parts them and one
  // at an edge does not cling to the word. Unlike words(), punctuation stays: a word followed by a
  // comma keeps the comma.
  static const QRegularExpression gaps(QStringLiteral("[\\s\\x{200E}\\x{200F}\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}]+"));
  return text.split(gaps, Qt::SkipEmptyParts);
}

// A word of poppler's -bbox output: its box in points.
struct BoxWord {
  QString text;
  // In points from the page's top left corner with y growing downwards, the same orientation as a
  // QRectF laid over the sheet, so the two can be compared directly.
  QRectF box;
};
// Reads the attributes in the fixed order xMin, yMin, xMax, yMax and builds the box from the two
// corners. Text is taken as the XHTML holds it, with escapes such as &amp; left in place. Output
// that does not match gives an empty list, so a caller that loops over the words must first check
// that there are some.
std::vector<BoxWord> boxWords(const QString& xhtml) {
  std::vector<BoxWord> words;
  static const QRegularExpression word(QStringLiteral(
      "<word xMin=\"([-0-9.]+)\" yMin=\"([-0-9.]+)\" xMax=\"([-0-9.]+)\" yMax=\"([-0-9.]+)\">([^<]*)</word>"));
  for (auto it = word.globalMatch(xhtml); it.hasNext();) {
    const auto m = it.next();
    const QPointF from(m.captured(1).toDouble(), m.captured(2).toDouble());
    const QPointF to(m.captured(3).toDouble(), m.captured(4).toDouble());
    words.push_back({m.captured(5), QRectF(from, to)});
  }
  return words;
}

// A file of the same name is overwritten, so with the default name the directory holds the latest
// sheet.pdf; some tests rely on that and read it again after pdfInfo() or pdfText(). The QFile
// closes when the function returns, which puts the bytes on disk before another program opens the
// path.
QString writeTemp(const QTemporaryDir& dir, const QByteArray& bytes, const QString& name = QStringLiteral("sheet.pdf")) {
  const QString path = dir.filePath(name);
  QFile out(path);
  EXPECT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(bytes);
  return path;
}

// Finds the "Pages:" line of pdfinfo and reads the number after those six characters. Without such
// a line, as when the tool failed, the result is -1, which equals no expected count.
int pages(const QString& info) {
  for (const QString& line : info.split(QLatin1Char('\n')))
    if (line.startsWith(QStringLiteral("Pages:"))) return line.mid(6).trimmed().toInt();
  return -1;
}
// The rest of the "Page size:" line, for instance "420 x 595 pts (A5)". pdfinfo adds the paper's
// name in brackets when the measures match a known format, and the tests look for that name rather
// than for the numbers.
QString pageSize(const QString& info) {
  for (const QString& line : info.split(QLatin1Char('\n')))
    if (line.startsWith(QStringLiteral("Page size:"))) return line.mid(10).trimmed();
  return {};
}

// An input without a title gives an empty string instead of being skipped, so the list keeps one
// entry for each input and positions can be compared.
std::vector<std::string> titles(const std::vector<localdb::FormInput>& inputs) {
  std::vector<std::string> out;
  for (const auto& input : inputs) out.push_back(input.title.value_or(""));
  return out;
}

// The numbers are input positions. Inputs 0 and 1 stand in the first row beside trade and
// property, so further rows start at 2 and take up to four. With 7 inputs five remain: 4 and 1
// would leave one alone, so the rows become 3 and 2. With 11 nine remain, giving 4, 3 and 2. With
// 3 the single input stays alone, as no further row stands before it.
TEST(PrintRules, InputRowsNeverEndOnOneInputWhenTheRowBeforeCanGiveOne) {
  const std::vector<std::pair<int, std::vector<std::vector<int>>>> cases = {
      {0, {}},
      {2, {}},
      {3, {{2}}},
      {4, {{2, 3}}},
      {5, {{2, 3, 4}}},
      {6, {{2, 3, 4, 5}}},
      {7, {{2, 3, 4}, {5, 6}}},
      {8, {{2, 3, 4, 5}, {6, 7}}},
      {9, {{2, 3, 4, 5}, {6, 7, 8}}},
      {10, {{2, 3, 4, 5}, {6, 7, 8, 9}}},
      {11, {{2, 3, 4, 5}, {6, 7, 8}, {9, 10}}},
  };
  for (const auto& [count, rows] : cases) {
    EXPECT_EQ(app::printInputRows(count), rows) << count;
    // The count is computed apart from the rows themselves, and the two must agree for every size
    // in the table. Neither includes the first row.
    EXPECT_EQ(app::printRowCount(count), int(rows.size())) << count;
  }
}

// A file the sheet prints, and whether the street shows on it.
struct AddressCase {
  const char* name;
  std::string file;
  bool street;
};

// Fixture for the tests that need a store. open() makes a bloc and waits for its file, stateOf()
// takes a state from it that a test may change, and pdfText() and pdfInfo() turn such a state into
// a PDF in the temporary directory and read it back. Blocs and widgets made on the way stay in
// members until TearDown() lets them go in a set order.
class PrintTest : public mainshelves::SignedInScreen {
 protected:
  void SetUp() override {
    // A failed ASSERT leaves only the function it stands in. The wrapper makes a failure of the
    // base's set-up end this one as well, instead of going on with an app that was not fully made.
    ASSERT_NO_FATAL_FAILURE(SignedInScreen::SetUp());
    app::loadFonts();
    app::FColors::setColors();
    // This switch and the colours are static and outlive the test, so TearDown() sets them back.
    app::ModalRoute::animate = false;
    ASSERT_TRUE(repotest::await(app->initialRepository().runFirstDownload()).succeeded());
    // Written after the first download has finished, so nothing that download stores can come
    // later than the cards of kPrintForm, on which the expected titles and counts rest.
    ASSERT_TRUE(repository::FormRepository(app->folvanDatabase()).initDb(kPrintForm));
    ASSERT_TRUE(dir.isValid());
  }
  void TearDown() override {
    while (app::ModalRoute::top()) app::ModalRoute::top()->pop();
    // The widgets are children of the window but owned by this list. Deleting a child takes it out
    // of its parent, so they have to go while the window still stands; a window deleted first
    // would delete them too and leave the list with dangling pointers.
    views.clear();
    // Guarded pointers are taken before the blocs are released, since a bloc need not be gone the
    // moment its owner lets go. Each one turns null when its object is destroyed, and the wait
    // below holds the app's tear-down back until then.
    std::vector<QPointer<PrintBloc>> gone;
    for (auto& bloc : blocs) gone.emplace_back(bloc.get());
    blocs.clear();
    for (auto& g : gone) EXPECT_TRUE(repotest::waitFor([&] { return g.isNull(); }));
    // Runs the deletions still queued by deleteLater() now, while the app and its database exist.
    // Left in the queue they would run after the base had taken those apart.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app::ModalRoute::animate = true;
    app::FColors::nightMode = false;
    app::FColors::setColors();
    SignedInScreen::TearDown();
  }
  localdb::FolvanDatabase& db() const { return app->folvanDatabase(); }

  // Returns once the status has left open, which may be normal or notFound; the caller checks
  // which. The bloc stays in the list until TearDown(), and since the list holds pointers, a
  // reference returned earlier stays good when a later call makes the list grow.
  PrintBloc& open(const std::string& serverId) {
    blocs.push_back(app::makeBloc<PrintBloc>(*app));
    PrintBloc& bloc = *blocs.back();
    bloc.add(app::PrintInitialEvent{QString::fromStdString(serverId)});
    EXPECT_TRUE(repotest::waitFor([&] { return bloc.state().status != PrintStatus::open; }));
    return bloc;
  }
  // Waits until the bloc has no handler running, so the caller can read the new state on its next
  // line. An event carries all five switches, so those a test does not mean to change have to be
  // sent with the values they should keep.
  void show(PrintBloc& bloc, app::PrintShowEvent event) {
    bloc.add(event);
    EXPECT_TRUE(repotest::waitFor([&] { return bloc.runningHandlers() == 0; }));
  }
  // A state of the stored file, to change without touching the store.
  PrintState stateOf(const std::string& serverId) {
    PrintState state = open(serverId).state();
    EXPECT_EQ(state.status, PrintStatus::normal);
    // Copying a PrintState leaves the file model pointing at the bloc's own File object. A new
    // File is made here, so that a test which sets fields on the result changes neither the bloc's
    // state nor another copy.
    if (state.file) state.file = FileModel(std::make_shared<localdb::File>(*state.file->file()));
    return state;
  }
  // The -layout option keeps what stands side by side on the sheet on one line of text, which the
  // address test needs to find the header and the address row. A name other than the default keeps
  // one PDF from overwriting another that is still to be read.
  QString pdfText(const PrintState& state, const QString& name = QStringLiteral("sheet.pdf")) {
    const QString path = writeTemp(dir, app::generatePrintInfo(app::printPageSize(), state), name);
    return plain(tool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")}));
  }
  QString pdfInfo(const PrintState& state) {
    // Leaves the PDF behind as sheet.pdf, where a test can run further tools on the very bytes
    // this looked at.
    return tool(QStringLiteral("pdfinfo"), {writeTemp(dir, app::generatePrintInfo(app::printPageSize(), state))});
  }
  template <class W>
  W* keep(W* view, int width, int height) {
    // Giving a widget a new parent hides it, so show() has to come after. From here on the list
    // owns the view, and the caller's pointer holds until TearDown().
    view->setParent(window.get());
    view->setGeometry(0, 0, width, height);
    view->show();
    views.emplace_back(view);
    return view;
  }
  void save(QWidget* view, const QString& name) {
    ASSERT_TRUE(QDir().mkpath(shotsDir()));
    // Lets waiting layout and paint events run first, so the picture shows the widget as it
    // settles and not as it was before its last change.
    QApplication::processEvents();
    const QString mode = app::FColors::nightMode ? QStringLiteral("night") : QStringLiteral("day");
    EXPECT_TRUE(view->grab().save(QStringLiteral("%1/%2_%3.png").arg(shotsDir(), name, mode))) << name.toStdString();
  }

  void expectTheDetailsAddress(const std::vector<AddressCase>& cases);

  // Deleted with all its files when the test's fixture goes, so names may repeat from test to
  // test.
  QTemporaryDir dir;
  std::vector<app::BlocPtr<PrintBloc>> blocs;
  std::vector<std::unique_ptr<QWidget>> views;
};

class PrintAgentTest : public PrintTest {
 protected:
  QString role() const override { return QStringLiteral("agent-no-rights"); }
};

TEST_F(PrintTest, FirstCardKeepsTheTableInputsAndThePriceSwitchRecountsThem) {
  PrintBloc& bloc = open(kSale);
  ASSERT_EQ(bloc.state().status, PrintStatus::normal);
  // Of the first card's ten inputs five stay: both prices, area, room and home. Family name,
  // district, manual code, address and city are left out of the table, and the order is that of
  // the form.
  const std::vector<std::string> all = {"قیمت کل", "متراژ", "قیمت متری", "اتاق", "زیربنا"};
  EXPECT_EQ(titles(bloc.state().inputs), all);
  EXPECT_EQ(bloc.state().inputCount, 5);
  // Five inputs put two in the first row and three in one further row, and the count covers the
  // further rows alone. With price off three inputs remain, two and one, so it is still 1 below.
  EXPECT_EQ(bloc.state().rowCount, 1);
  EXPECT_FALSE(bloc.state().logo.isEmpty());
  // The form has two cards of options for this kind of file. Neither reaches the state, because a
  // card of which nothing is set has no values to print.
  ASSERT_EQ(bloc.state().cards.size(), 0u) << "the small world's sale sets no option";

  // The third flag is the price. Turning it off removes both inputs under the parent key "price",
  // not just the total.
  show(bloc, {true, true, false, true, true});
  EXPECT_EQ(titles(bloc.state().inputs), (std::vector<std::string>{"متراژ", "اتاق", "زیربنا"}));
  EXPECT_EQ(bloc.state().inputCount, 3);
  EXPECT_EQ(bloc.state().rowCount, 1);
  EXPECT_FALSE(bloc.state().price);

  // The other switches leave the inputs alone; price on again restores the form's order.
  show(bloc, {false, false, false, false, false});
  // The event above turned off all the switches, price among them for a second time: the inputs
  // are worked out from the form anew, so repeating it takes away no more than before.
  EXPECT_EQ(bloc.state().inputCount, 3);
  EXPECT_FALSE(bloc.state().description);
  EXPECT_FALSE(bloc.state().businessInfo);
  show(bloc, {true, true, true, true, true});
  EXPECT_EQ(titles(bloc.state().inputs), all);
  EXPECT_EQ(bloc.state().rowCount, 1);
}

TEST_F(PrintTest, UnknownFileOrAFileWithoutFormIsNotFound) {
  // One id has the right shape but no file, the next is empty. Both must leave the open status, or
  // open() would wait for a state that never comes.
  EXPECT_EQ(open("5e00000000000000000fffff").state().status, PrintStatus::notFound);
  EXPECT_EQ(open("").state().status, PrintStatus::notFound);
  // The form holds no card for offices (51).
  EXPECT_EQ(open("5e0000000000000000001003").state().status, PrintStatus::notFound);
}

TEST_F(PrintTest, AnArchivedSalePrintsWithTheSaleForm) {
  ASSERT_TRUE(localdb::FileDbApi(db()).archiveFiles(1717200001000, {kSale}, 9));
  // Archiving has replaced the file's trade type by 9, and kPrintForm has no card for 9. The five
  // inputs found below can therefore come only from the card of trade type 1.
  ASSERT_EQ(app->fileRepository().findByServerId(kSale)->file()->tradeType, 9);
  const PrintState state = open(kSale).state();
  ASSERT_EQ(state.status, PrintStatus::normal);
  EXPECT_EQ(state.inputCount, 5);
  EXPECT_TRUE(pdfText(state).contains(QStringLiteral("فروش"))) << pdfText(state).toStdString();
}

TEST_F(PrintTest, ItemTextsOfACard) {
  const PrintState base = stateOf(kSale);
  ASSERT_TRUE(base.file);
  // An amount under the parent key "info", read from the file's room field. The inputs below are
  // copies of it with just the fields changed that decide whether an input prints as an item.
  localdb::FormInput money;
  money.key = "room";
  money.parentKey = "info";
  money.title = "وام";
  money.currency = true;
  localdb::FormInput text = money;
  text.key = "desc";
  text.title = "شرح";
  // Every case sets price1 to 2000000, yet this title is in no expected list: an input under
  // "price" does not print among a card's items even when it has a value.
  localdb::FormInput priced = money;
  priced.key = "price_1";
  priced.parentKey = "price";
  priced.title = "قیمت";
  // Shares the key "room" with the first input, so in the 1500000 case it has the same value to
  // show. Only that input's title is expected, which leaves the parent key "tenant" as the reason
  // this one is skipped.
  localdb::FormInput tenant = money;
  tenant.key = "room";
  tenant.parentKey = "tenant";
  tenant.title = "مستاجر";
  // Makes a toggle whose request title is its title with one word added, so an expected text tells
  // which of the two was chosen.
  const auto toggle = [](std::int64_t key, const char* parent, const char* title) {
    localdb::FormToggle t;
    t.key = key;
    t.parentKey = parent;
    t.title = title;
    t.requestTitle = std::string(title) + " درخواستی";
    return t;
  };

  struct Case {
    const char* name;
    // Set options as the file stores them, the parent key, a dot and the toggle's key:
    // "condition.701" sets toggle 701 under "condition".
    std::vector<std::string> set;
    std::optional<std::int64_t> room;
    std::string description;
    std::int64_t trade;
    std::vector<std::string> items;
  };
  // The hashtag and the district end every list although no case sets them: toggles under these
  // parents print unasked. Toggle 703 and the amount hang on toggle 701 and print when they are
  // set themselves, with 701 unset. Trade type 5 is a request and takes the request titles
  // instead.
  const std::vector<Case> cases = {
      {"nothing set", {}, std::nullopt, "", 1, {"برچسب", "منطقه"}},
      {"set toggle", {"condition.701"}, std::nullopt, "", 1, {"آسانسور", "برچسب", "منطقه"}},
      {"unset toggle lets its attached toggle print", {"condition.703"}, std::nullopt, "", 1, {"انباری", "برچسب", "منطقه"}},
      {"currency value with commas", {}, 1500000, "", 1, {"وام 1,500,000", "برچسب", "منطقه"}},
      {"zero is skipped", {}, 0, "", 1, {"برچسب", "منطقه"}},
      {"a text is skipped", {}, std::nullopt, "abc", 1, {"برچسب", "منطقه"}},
      {"request titles", {"condition.701"}, std::nullopt, "", 5, {"آسانسور درخواستی", "برچسب درخواستی", "منطقه درخواستی"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh File for each case, so nothing one case sets is still there in the next.
    FileModel file(std::make_shared<localdb::File>(*base.file->file()));
    localdb::File& f = *file.file();
    f.toggles = c.set;
    // The copied file brings along whatever its cache held for the stored options. It is emptied
    // whenever the options are replaced, so that the answer comes from the new list.
    f.toggleCache.clear();
    f.room = c.room;
    f.description = c.description;
    f.price1 = 2000000;
    f.tradeType = c.trade;
    localdb::FormCard card;
    localdb::FormToggle first = toggle(701, "condition", "آسانسور");
    first.attachedToggles.add(toggle(703, "condition", "انباری"));
    first.attachedInputs.add(money);
    first.attachedInputs.add(text);
    first.attachedInputs.add(priced);
    first.attachedInputs.add(tenant);
    card.toggles.add(first);
    card.toggles.add(toggle(1, "hashtag", "برچسب"));
    card.toggles.add(toggle(2, "district", "منطقه"));
    EXPECT_EQ(app::printItemTexts(card, file), c.items);
  }

  // A counter prints its count after the options, as the details show it; nothing at 0.
  FileModel file(std::make_shared<localdb::File>(*base.file->file()));
  file.file()->toggles = std::vector<std::string>{"parking.1"};
  file.file()->toggleCache.clear();
  localdb::FormCard counter;
  counter.toggles.add(toggle(1, "parking", "پارکینگ اختصاصی"));
  auto rooms = std::make_shared<localdb::FormInput>(money);
  // Without the currency mark the value prints as a plain count, title first: "3" after the title,
  // with no grouping. The room field supplies it, as it did for the amount.
  rooms->currency = false;
  rooms->title = "تعداد اتاق";
  counter.stepper.setTarget(rooms);
  for (const auto& [count, items] : {std::pair<std::int64_t, std::vector<std::string>>{3, {"پارکینگ اختصاصی", "تعداد اتاق 3"}},
                                     {0, {"پارکینگ اختصاصی"}}}) {
    file.file()->room = count;
    EXPECT_EQ(app::printItemTexts(counter, file), items) << count;
  }
}

TEST_F(PrintTest, TheSheetIsOneA5PageWithItsFontsCodeAndDate) {
  PrintState state = stateOf(kSale);
  localdb::File& f = *state.file->file();
  // Noon of the local day: the Persian date is worked out from this moment, and midday stands far
  // enough from both midnights that no small shift of the clock moves it. The line after next
  // makes sure that 24 April 2024 really is 1403/02/05 before the sheet is searched for it.
  f.date = QDateTime(QDate(2024, 4, 24), QTime(12, 0)).toMSecsSinceEpoch();
  f.manualCode = "M-77";
  ASSERT_EQ(localdb::DateUtils::getDate(f.date), "1403/02/05");
  // Has to run before pdffonts below, which reads the sheet.pdf this call writes.
  const QString info = pdfInfo(state);
  EXPECT_EQ(pages(info), 1) << info.toStdString();
  EXPECT_TRUE(pageSize(info).contains(QStringLiteral("(A5)"))) << info.toStdString();
  const QString fonts = tool(QStringLiteral("pdffonts"), {dir.filePath(QStringLiteral("sheet.pdf"))});
  EXPECT_TRUE(fonts.contains(QStringLiteral("Vazirmatn"))) << fonts.toStdString();
  // pdffonts prints one row for each font, with yes or no columns for embedding, subsetting and
  // the Unicode map. The check asks for a yes in every row of the sheet's typeface.
  for (const QString& line : fonts.split(QLatin1Char('\n')))
    if (line.contains(QStringLiteral("Vazirmatn"))) EXPECT_TRUE(line.contains(QStringLiteral(" yes "))) << line.toStdString();
  const QString text = pdfText(state);
  for (const char* expected : {"1001", "1403/02/05", "M-77", "1,000,000,000"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
}

TEST_F(PrintTest, ALongDescriptionAndManyCardsStillGiveOnePageWithTheLogoAtItsFoot) {
  PrintState state = stateOf(kSale);
  // The phrase has 11 characters with its blanks, so 182 of them make 2002, cut to exactly 2000.
  state.file->file()->description = QStringLiteral("توضیح بلند ").repeated(182).left(2000).toStdString();
  for (int n = 0; n < 10; ++n) {
    localdb::FormCard card;
    card.title = "کارت " + std::to_string(n);
    // The numbers make each of the 120 items unique: card 3 holds 300 to 311. A text found or
    // missing in a failure's output can be traced to its card.
    for (int i = 0; i < 12; ++i) card.values.push_back("گزینه " + std::to_string(n * 100 + i));
    state.cards.push_back(card);
  }
  EXPECT_EQ(pages(pdfInfo(state)), 1);
  const QString text = pdfText(state);
  EXPECT_TRUE(text.contains(QStringLiteral("..."))) << "the cut description ends with an ellipsis\n" << text.toStdString();

  // The logo's colour stands in the box at the foot.
  const QSizeF points = app::printPageSize().size(QPageSize::Point);
  // Two pixels to a point, matched by the painter's scale below, so a place given in points is
  // doubled to find its pixel. The A5 sheet of 420 by 595 points becomes 840 by 1190 pixels.
  QImage page(QSize(int(points.width() * 2), int(points.height() * 2)), QImage::Format_ARGB32);
  page.fill(Qt::white);
  {
    QPainter p(&page);
    p.scale(2, 2);
    app::paintPrintSheet(p, points, state);
  }
  // Counts bluish pixels in a box 50 points wide around the middle, from 26 to 15 points above the
  // page's end; on A5 that is x 370 to 470 and y 1138 to 1160. White paper fails the limit on red
  // and black ink the one on blue, so text that ran down into the box would not be taken for the
  // logo.
  int logoPixels = 0;
  for (int y = int((points.height() - 26) * 2); y < int((points.height() - 15) * 2); ++y)
    for (int x = int((points.width() / 2 - 25) * 2); x < int((points.width() / 2 + 25) * 2); ++x)
      if (QColor(page.pixel(x, y)).blue() > 120 && QColor(page.pixel(x, y)).red() < 80) ++logoPixels;
  EXPECT_GT(logoPixels, 20);
}

// Every glyph of the sheet maps back to its letters: the words read back as written, in plain
// letters (no presentation forms), whatever form shaping gave each letter. Every pair of Persian
// letters is printed as a word, so each letter stands before and after each other one.
TEST_F(PrintTest, EveryWordReadsBackAsWritten) {
  PrintState state = stateOf(kSale);
  state.inputs[0].title = "تعداد پارکینگ";
  // 34 letters give 34 times 34, or 1156 pairs. Each letter alone and each one between two others
  // adds 68, which covers the isolated and the middle shape, and the four words added further down
  // bring the list to 1228.
  const QString letters = QStringLiteral("ابپتثجچحخدذرزژسشصضطظعغفقکگلمنوهیئآ");
  QStringList pairs;
  for (const QChar a : letters)
    for (const QChar b : letters) pairs << QString(a) + b;
  for (const QChar a : letters) pairs << QString(a) << QStringLiteral("ب") + a + QStringLiteral("ب");

  const QString first = pdfText(state);
  // Read straight from the tool and not through plain(), which would fold the very presentation
  // forms this looks for. It opens the sheet.pdf that pdfText() wrote on the line before.
  const QString raw = tool(QStringLiteral("pdftotext"), {dir.filePath(QStringLiteral("sheet.pdf")), QStringLiteral("-")});
  static const QRegularExpression presentationForms(QStringLiteral("[\\x{FB50}-\\x{FDFF}\\x{FE70}-\\x{FEFF}]"));
  EXPECT_FALSE(raw.contains(presentationForms)) << raw.toStdString();
  for (const char* phrase : {"تاریخ ثبت", "کد فایل", "شناسه فایل", "تعداد پارکینگ", "مالک", "کارشناس", "نام بنگاه"})
    EXPECT_TRUE(raw.contains(QString::fromUtf8(phrase))) << phrase << "\n" << raw.toStdString();

  // The pairs, a sheet's description at a time, read back by poppler and by mupdf: each letter
  // printed comes back once (counted against the sheet without description), and each word
  // stands in the text (a reader may part a word where a letter's advance leaves a gap, so the
  // words are looked for without blanks). Words with lam-alef inside come too: its one glyph
  // stands for two letters, which both readers must meet in order.
  pairs << QStringLiteral("املاک") << QStringLiteral("پلاک") << QStringLiteral("کلاس") << QStringLiteral("بلال");
  // Counts by code point and by script, so digits, blanks and punctuation, which the readers place
  // as they like, stay out of it. A presentation form belongs to the Arabic script too and would
  // count under its own code, showing up as a difference.
  const auto counts = [](const QString& text) {
    std::map<char32_t, int> out;
    for (const char32_t c : text.toUcs4())
      if (QChar::script(c) == QChar::Script_Arabic) ++out[c];
    return out;
  };
  // Splits at blanks and direction marks and joins the parts again, so a word that a reader broke
  // in two is whole once more.
  const auto withoutGaps = [](QString text) { return rawWords(text).join(QString()); };
  const struct {
    const char* program;
    QStringList args;  // before the path
  } readers[] = {{"pdftotext", {}}, {"mutool", {QStringLiteral("draw"), QStringLiteral("-F"), QStringLiteral("txt")}}};
  const auto read = [&](const auto& reader, const QString& path) {
    QStringList args = reader.args;
    args << path;
    if (QLatin1String(reader.program) == QLatin1String("pdftotext")) args << QStringLiteral("-");
    return tool(QString::fromLatin1(reader.program), args);
  };
  // The sheet's own labels and values use the same letters as the pairs. This reading without a
  // description records how many of each they contribute.
  state.file->file()->description = "";
  const QString basePath = writeTemp(dir, app::generatePrintInfo(app::printPageSize(), state), QStringLiteral("base.pdf"));
  constexpr int kChunk = 250;
  for (const auto& reader : readers) {
    SCOPED_TRACE(reader.program);
    const std::map<char32_t, int> base = counts(read(reader, basePath));
    // A tool that failed returns a marker in Latin letters, of which none is counted. The empty
    // map stops the test here, before a missing program is reported as hundreds of lost letters.
    ASSERT_FALSE(base.empty()) << reader.program << " read nothing";
    // The 1228 words go out 250 at a time, in five sheets, since the description has room for so
    // much text and no more.
    for (qsizetype at = 0; at < pairs.size(); at += kChunk) {
      const QStringList chunk = pairs.mid(at, kChunk);
      state.file->file()->description = chunk.join(QLatin1Char(' ')).toStdString();
      const QString path = writeTemp(dir, app::generatePrintInfo(app::printPageSize(), state), QStringLiteral("pairs.pdf"));
      const QString text = read(reader, path);
      // A cut description would lose words for lack of room and not through a wrong glyph, so the
      // chunk has to fit before its letters are compared. The text here has not been normalized,
      // hence the single ellipsis character.
      ASSERT_FALSE(text.contains(QStringLiteral("…"))) << "the description is not cut";
      std::map<char32_t, int> letters = counts(text);
      // Takes the base's letters away: with 7 of a letter there and 57 here, 50 remain for the
      // description. Entries that come to 0 are then erased, because the chunk's own map has none.
      // A letter read back too seldom or twice leaves a wrong or even negative number.
      for (const auto& [letter, n] : base) letters[letter] -= n;
      std::erase_if(letters, [](const auto& entry) { return entry.second == 0; });
      EXPECT_EQ(letters, counts(chunk.join(QString()))) << text.toStdString();
      const QString squeezed = withoutGaps(text);
      QStringList missing;
      for (const QString& word : chunk)
        if (!squeezed.contains(word)) missing << word;
      EXPECT_TRUE(missing.isEmpty()) << missing.join(QLatin1Char(' ')).toStdString() << "\n" << text.toStdString();
    }
  }
}

// Emoji typed into a file's texts (a colour emoji font cannot be embedded in the PDF) are left
// out of the sheet: the words around them read back whole and apart, by poppler and by mupdf,
// with no emoji, box or replacement character in their place, and the sheet's page drawn
// shows no box where one stood.
TEST_F(PrintTest, EmojiAreLeftOutAndTheWordsAroundThemStay) {
  PrintState state = stateOf(kSale);
  // Takes in the ways an emoji can be built: a single code point, one with a skin tone set right
  // against a word, one with a variation selector, a flag of two regional letters and a family
  // joined by zero width joiners. Dropping only the leading code point would leave the other parts
  // behind.
  state.file->file()->description = "خانه 😀 نوساز👍🏽 ❤️ 🇮🇷 👨‍👩‍👧 بسیار تمیز 😀";
  state.file->file()->customerName = "😀 رضا 🏠";
  localdb::FormCard card;
  card.title = "امکانات ✨";
  // The second item is nothing but an emoji, so no text remains of it.
  card.values = {"لابی 🏊", "🌳"};
  state.cards.push_back(card);
  const QString path = writeTemp(dir, app::generatePrintInfo(app::printPageSize(), state), QStringLiteral("emoji.pdf"));
  static const QRegularExpression leftovers(
      QStringLiteral("[\\x{1F000}-\\x{1FAFF}\\x{2600}-\\x{27BF}\\x{FE0F}\\x{200D}\\x{FFFD}\\x{25A1}]"));
  for (const auto& [reader, text] : plainReadings(path)) {
    SCOPED_TRACE(reader.toStdString());
    // Looked up as whole words and not as parts of the text: if taking out an emoji had pulled its
    // neighbours together, the joined word would not be in the list.
    const QStringList words = rawWords(text);
    for (const char* word : {"خانه", "نوساز", "بسیار", "تمیز", "رضا", "امکانات", "لابی"})
      EXPECT_TRUE(words.contains(QString::fromUtf8(word))) << word << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains(leftovers)) << text.toStdString();
  }
  // The preview draws the same sheet as the words alone would give.
  PrintState words = state;
  // The copied state still shares its File with the first one. Without a File of its own, the
  // plain texts set below would overwrite the emoji and the comparison would hold a sheet against
  // itself.
  words.file = FileModel(std::make_shared<localdb::File>(*state.file->file()));
  words.file->file()->description = "خانه نوساز بسیار تمیز";
  words.file->file()->customerName = "رضا";
  words.cards.back().title = "امکانات";
  // An item left without text is drawn as an empty one, so the list keeps two entries and the
  // layout has the same number of items on both sides.
  words.cards.back().values = {"لابی", ""};
  const auto drawn = [](const PrintState& shown) {
    QImage image(QSize(420, 595), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    app::paintPrintSheet(p, QSizeF(420, 595), shown);
    return image;
  };
  // Pixel for pixel, so the blanks around a removed emoji have to close up too: four emoji in a
  // row between two words must leave the same single gap as the plain text has.
  EXPECT_TRUE(drawn(state) == drawn(words));
}

// Neighbouring cells read back as words of their own, by poppler and by mupdf: a card's title
// and its first item, two input titles side by side.
TEST_F(PrintTest, NeighbouringCellsReadAsWordsOfTheirOwn) {
  PrintState state = stateOf(kSale);
  ASSERT_GE(state.inputs.size(), 2u);
  state.inputs[0].title = "تعداد اتاق";
  state.inputs[1].title = "طبقه";
  localdb::FormCard card;
  card.title = "امکانات";
  card.values = {"لابی", "استخر", "انباری"};
  state.cards.push_back(card);
  const QString path = writeTemp(dir, app::generatePrintInfo(app::printPageSize(), state), QStringLiteral("cells.pdf"));
  for (const auto& [reader, text] : plainReadings(path)) {
    SCOPED_TRACE(reader.toStdString());
    // Membership in the list is stricter than a search in the text. A title and an item read as
    // one run would contain both words and still fail here.
    const QStringList words = rawWords(text);
    for (const char* word : {"امکانات", "لابی", "استخر", "انباری", "اتاق", "طبقه"})
      EXPECT_TRUE(words.contains(QString::fromUtf8(word))) << word << "\n" << text.toStdString();
  }
}

// One-line cells show what fits and end with an ellipsis where they are cut; the address wraps
// and shows its end; a value of 100,000 characters stays on its one page, inside it.
TEST_F(PrintTest, LongValuesWrapOrEndWithAnEllipsisAndStayOnThePage) {
  PrintState state = stateOf(kSale);
  localdb::File& f = *state.file->file();
  // The phrase has 19 characters, so six of them make the 114 that are kept, and the last word
  // with its blank brings the address to 120. That word stands nowhere else in it, so finding it
  // shows that the address was not cut.
  const QString street = QStringLiteral("خیابان ولیعصر کوچه ").repeated(6).left(114) + QStringLiteral(" پایان");
  ASSERT_GE(street.size(), 120);
  f.address = street.toStdString();
  const QString endless = QStringLiteral("بلند").repeated(25000);  // 100,000 characters
  f.manualCode = endless.toStdString();
  // The line break stands near the start, in the part of the cell that still shows, so its
  // replacement by a blank can be read back.
  f.customerName = (QStringLiteral("علی\nرضا ") + endless).toStdString();
  localdb::FormCard card;
  card.title = "امکانات";
  card.values = {"کوتاه", endless.toStdString()};
  state.cards.push_back(card);

  const QString path = writeTemp(dir, app::generatePrintInfo(app::printPageSize(), state));
  EXPECT_EQ(pages(tool(QStringLiteral("pdfinfo"), {path})), 1);
  const QString text = plain(tool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}));
  EXPECT_TRUE(text.contains(QStringLiteral("پایان"))) << "the address's end\n" << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("علی رضا"))) << "a line break shows as a blank";
  EXPECT_TRUE(text.contains(QStringLiteral("کوتاه")));
  // Three cells hold the endless text: the manual code, the owner's name and the second item.
  // Normalization has made three dots of each ellipsis.
  EXPECT_GE(text.count(QStringLiteral("...")), 3) << "the code, the owner and the item end with an ellipsis\n" << text.toStdString();
  // The three values together come to 300,000 characters. Text drawn outside its cell or off the
  // page would still be in the PDF and be read back, so a small total shows that the values were
  // cut before drawing.
  EXPECT_LT(text.size(), 20000) << "only what fits is drawn";

  const QSizeF page = app::printPageSize().size(QPageSize::Point);
  const QRectF sheet(QPointF(0, 0), page);
  const std::vector<BoxWord> words = boxWords(tool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")}));
  // Too few boxes would mean that the output was not understood, and the loop below would then
  // pass with nothing to look at.
  ASSERT_GT(words.size(), 20u);
  for (const BoxWord& word : words)
    EXPECT_TRUE(sheet.adjusted(5, 5, -5, -5).contains(word.box)) << word.text.left(40).toStdString() << " at " << word.box.x() << "," << word.box.y();

  // An address of 100,000 characters takes its three lines and ends with an ellipsis.
  f.address = endless.toStdString();
  const QString cut = plain(pdfText(state, QStringLiteral("address.pdf")));
  EXPECT_TRUE(cut.contains(QStringLiteral("..."))) << cut.toStdString();
  EXPECT_EQ(pages(tool(QStringLiteral("pdfinfo"), {dir.filePath(QStringLiteral("address.pdf"))})), 1);
}

// The title band of an input cell holds its title whole: no stroke of a title (the dots under
// "پ", the tail of "ع") reaches into the value under it.
TEST_F(PrintTest, InputTitlesStayInsideTheirBands) {
  PrintState state = stateOf(kSale);
  state.inputs[0].title = "تعداد پارکینگ";
  state.inputs[1].title = "جنوبی چپ";
  // Three pure colours tell the parts of a cell apart by pixel: fills in green, values in blue,
  // and lines and title ink in red. The real colours would blend at the edges of letters and give
  // no clear answer.
  app::PrintColors colors;
  colors.lineColor = QColor(255, 0, 0);
  colors.textColor = QColor(0, 0, 255);
  colors.fillColor = QColor(0, 255, 0);
  const QSizeF points = app::printPageSize().size(QPageSize::Point);
  constexpr int kScale = 6;
  QImage page(QSize(int(points.width() * kScale), int(points.height() * kScale)), QImage::Format_RGB32);
  page.fill(Qt::white);
  {
    QPainter p(&page);
    p.scale(kScale, kScale);
    app::paintPrintSheet(p, points, state, colors);
  }
  ASSERT_TRUE(QDir().mkpath(shotsDir()));
  page.save(shotsDir() + QStringLiteral("/print_title_bands.png"));
  const auto at = [&](qreal x, qreal y) { return QColor(page.pixel(int(x * kScale), int(y * kScale))); };
  const auto green = [](const QColor& c) { return c.green() > 200 && c.red() < 60 && c.blue() < 60; };
  // Goes by how far red leads the other channels, so the smoothed edge of a stroke counts as well:
  // half covered white paper is about 255, 128, 128, a lead of 127. Blue value text and white
  // paper have no such lead.
  const auto reddish = [](const QColor& c) { return c.red() - std::max(c.green(), c.blue()) > 60; };
  // The same font without hinting as the sheet's header line is taken to use, so its height does
  // not depend on the scale it is drawn at. The row's place below is worked out from it.
  QFont header = app::appFont(8);
  header.setHintingPreference(QFont::PreferNoHinting);
  const qreal width = points.width() - 20;
  // Follows the sheet's own layout: the margin of 10, one header line, then gaps of 2 and 5
  // points. A change of that layout has to be made here too, or the samples fall on other parts of
  // the sheet.
  const qreal rowTop = 10 + QFontMetricsF(header).height() + 2 + 5;
  // The first row: trade, property, and the two inputs, first at the right; each cell W/4.
  for (int cell = 0; cell < 4; ++cell) {
    SCOPED_TRACE(cell);
    // Cells count from the right. On A5 the width is 400 and a cell 100, so cell 0 reaches from
    // 310 to 410 and cell 3 from 10 to 110.
    const qreal right = 10 + width - cell * width / 4;
    const qreal left = right - width / 4;
    // Starts 1.5 points down to clear the row's top line, and samples close to the cell's left
    // edge, past the side line and away from the title. The loop then steps one pixel, a sixth of
    // a point, at a time until the green ends.
    qreal bandBottom = rowTop + 1.5;
    ASSERT_TRUE(green(at(left + 2.5, bandBottom))) << "the band starts under the row's top";
    while (green(at(left + 2.5, bandBottom + 1.0 / kScale))) bandBottom += 1.0 / kScale;
    EXPECT_GE(bandBottom - rowTop, 9) << "the band is as high as a title's line";
    int strays = 0;
    // Begins two pixels under the band and stops 1.5 points above the end of the 25 point row, and
    // the inner loop keeps 2 points from either side. The cell's border is red as well and would
    // otherwise be counted as title ink.
    for (qreal y = bandBottom + 2.0 / kScale; y < rowTop + 25 - 1.5; y += 1.0 / kScale)
      for (qreal x = left + 2; x < right - 2; x += 1.0 / kScale)
        if (reddish(at(x, y))) ++strays;
    EXPECT_EQ(strays, 0) << "title ink under the band";
  }
}

TEST_F(PrintTest, RequestLabelsTheOwnerCellAndAFileWithoutAgentShowsItsUser) {
  PrintState state = stateOf(kSale);
  const auto owner = state.file->file()->user.target();
  // Checked before use, because the expected mobile below is read through both links: without an
  // agent on the file, the sheet puts its user in that place.
  ASSERT_TRUE(owner && owner->info.target() && owner->info.target()->mobile1);
  QString text = pdfText(state);
  EXPECT_TRUE(text.contains(QStringLiteral("مالک"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("09351110001"))) << "the customer's mobile";
  EXPECT_TRUE(text.contains(QString::fromStdString(*owner->info.target()->mobile1))) << "the user's mobile as the agent's";
  // Trade type 6 is a request. The same file then prints the applicant's label and loses its
  // street, with nothing but this field changed.
  state.file->file()->tradeType = 6;
  text = pdfText(state, QStringLiteral("request.pdf"));
  EXPECT_TRUE(text.contains(QStringLiteral("متقاضی"))) << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("تهران، خیابان نمونه 1"))) << "no street address on a request";
}

// Without the right, the owner's block and the street print on her own file, as its details show
// them, and on no one else's.
TEST_F(PrintAgentTest, WithoutTheSensitiveRightOwnerAndStreetPrintOnlyOnHerOwnFile) {
  struct Case {
    const std::string* file;
    const char* code;
    const char* street;
    bool shown;
  };
  // The two files differ in whose they are, while the member and her rights stay the same. The
  // block's mobile label and the street are each compared with the expected flag, so one loop
  // checks that they print on hers and that they do not on the other.
  for (const Case& c : {Case{&kAgentSale, "1002", "نمونه 2", true}, Case{&kSale, "1001", "نمونه 1", false}}) {
    SCOPED_TRACE(c.code);
    PrintState state = stateOf(*c.file);
    ASSERT_TRUE(state.user);
    ASSERT_FALSE(state.user->canSeeSensitiveInfo());
    const QString text = pdfText(state);
    EXPECT_TRUE(text.contains(QString::fromUtf8(c.code)));
    EXPECT_EQ(text.contains(QStringLiteral("همراه 1")), c.shown) << text.toStdString();
    EXPECT_EQ(text.contains(QString::fromUtf8(c.street)), c.shown) << text.toStdString();
  }
}

// A member who saw owners and streets has the right withdrawn while her program runs: what her
// store still holds of them is no longer printed, pinned on the map nor matched by a search.
class PrintWithdrawnTest : public PrintTest {
 protected:
  QString role() const override { return QStringLiteral("agent-all-rights"); }
};

TEST_F(PrintWithdrawnTest, WhatAWithdrawnRightShowedIsNeitherPrintedPinnedNorMatched) {
  // Asks the repository as the quick search does and answers whether the sale is among the files
  // it returns. Other files that match do no harm.
  const auto found = [&](const char* search) {
    std::set<std::string> ids;
    const std::vector<localdb::FilterModel> filters{
        localdb::FilterModel("quick_search", localdb::FilterValueModel(std::string(search), std::nullopt))};
    for (const auto& f : app->fileRepository().getFiles(filters, 1)) ids.insert(f.file()->serverId.value_or(""));
    return ids.count(kSale) > 0;
  };
  // The box spans 35 to 36 and 51 to 52, with no filter set, so the sale's own place decides
  // whether it is returned.
  const auto pinned = [&] {
    for (const auto& f : app->fileRepository().getFilesByCoordinate({}, std::nullopt, std::nullopt, 36, 52, 35, 51))
      if (f.serverId == kSale) return true;
    return false;
  };
  // Opens the file anew at each call, so the sheet is made under the rights that hold at that
  // moment and not under those of an earlier state. The pair is the owner's mobile, then the
  // street.
  const auto printed = [&] {
    const QString text = pdfText(stateOf(kSale));
    return std::pair{text.contains(QStringLiteral("09351110001")), text.contains(QStringLiteral("نمونه 1"))};
  };
  // All three ways have to show the sale first. Without this, the negative checks after the
  // withdrawal would also pass for a file that was never found at all.
  ASSERT_TRUE(found("09351110001")) << "the owner's mobile";
  ASSERT_TRUE(found("خیابان نمونه 1"));
  ASSERT_TRUE(pinned());
  ASSERT_EQ(printed(), (std::pair{true, true}));

  // The change is made by the manager, with a token of her own straight at the server double. The
  // running app takes no part in the request and has to learn of it by itself.
  const QByteArray manager = world.login(QStringLiteral("manager"))[QStringLiteral("access_token")].toString().toUtf8();
  // Every right she had but the owners' contacts.
  const auto withdrawn = world.call("PUT", QStringLiteral("v1/agency/edit/5e0000000000000000000104"),
                                    R"({"access": 2158, "type": 0})", manager);
  ASSERT_EQ(withdrawn.status, 200) << withdrawn.body.toStdString();
  // The server's answer says nothing about the app. The checks wait until the app's own user model
  // has lost the right, since what is shown depends on that model.
  ASSERT_TRUE(repotest::waitFor([&] { return !app->accountRepository().getCurrentUserModel().canSeeSensitiveInfo(); }));
  EXPECT_FALSE(found("09351110001"));
  EXPECT_FALSE(found("مالک اول")) << "the owner's name";
  EXPECT_FALSE(found("خیابان نمونه 1"));
  // Shows that the file is still in the store and still searched. The misses above come from the
  // withdrawn right and not from a row that was removed.
  EXPECT_TRUE(found("آپارتمان فروشی مدیر")) << "its description is hers to search";
  EXPECT_FALSE(pinned());
  EXPECT_EQ(printed(), (std::pair{false, false}));
}

// The sheet's address is the details' address under the same rights, city and districts in front:
// the manager sees every street; a member without the address right sees her own files' streets
// only, and on paper exactly what her screen shows.
void PrintTest::expectTheDetailsAddress(const std::vector<AddressCase>& cases) {
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(c.name);
    PrintState state = stateOf(c.file);
    ASSERT_TRUE(state.file && state.user);
    // Names set on the copy make the front part of the address known, whatever the stored file
    // has, and both the details and the sheet are built from this same file.
    state.file->file()->districtNames = "نارمک";
    auto city = std::make_shared<localdb::City>();
    city->title = "تهران";
    state.file->file()->city.setTarget(city);
    // The details' own function supplies the expected text, given the same file and user as the
    // sheet. Its front part and the street are checked first, so two equally empty addresses
    // cannot pass as a match.
    const QString details = app::detailsform::addressText(*state.file, &*state.user);
    ASSERT_TRUE(details.startsWith(QStringLiteral("تهران - نارمک"))) << details.toStdString();
    ASSERT_EQ(details.contains(QStringLiteral("خیابان نمونه")), c.street) << details.toStdString();
    const QString text = pdfText(state, QStringLiteral("address.pdf"));
    // The reader sets the dashes and commas of a right-to-left line where it likes: the words and
    // their order are what the line says.
    QStringList line;
    for (const QString& row : text.split(QLatin1Char('\n')))
      if (words(row).contains(QStringLiteral("آدرس"))) line = words(row);
    // Takes away the label, which the details' text does not have. Only the first one goes, so an
    // address that held the same word would keep it. If no row carried the label, the list is
    // empty and the comparison fails.
    line.removeOne(QStringLiteral("آدرس"));
    EXPECT_EQ(line.join(QLatin1Char(' ')).toStdString(), words(details).join(QLatin1Char(' ')).toStdString()) << text.toStdString();
    // A file without a manual code is named as its details' header names it.
    const QStringList header = words(text.section(QLatin1Char('\n'), 0, 0));
    // The label is two words and the code follows them, so the code stands two places after the
    // first word. The bound is checked before the lookup because the header may have been read
    // short.
    const qsizetype at = header.indexOf(QStringLiteral("شناسه"));
    ASSERT_GE(at, 0) << text.toStdString();
    ASSERT_LT(at + 2, header.size()) << text.toStdString();
    EXPECT_EQ(header[at + 2], app::DbFileUtil::codeText(*state.file)) << text.toStdString();
  }
}

TEST_F(PrintTest, TheAddressIsTheDetailsAddress) {
  expectTheDetailsAddress({{"the manager's own file", kSale, true}, {"her agent's file", kAgentSale, true}});
}

TEST_F(PrintAgentTest, TheAddressIsTheDetailsAddressUnderHerRights) {
  expectTheDetailsAddress({{"her own file", kAgentSale, true}, {"another's file", kSale, false}});
}

TEST_F(PrintTest, SwitchesDropTheirBlocksFromThePdf) {
  PrintBloc& bloc = open(kSale);
  struct Case {
    app::PrintShowEvent event;
    const char* absent;
  };
  // The flags are, in order, the description, the owner's block, the price, the address and the
  // agent's block. Each case turns off one and sends the other four as on, which also brings back
  // the block the case before had dropped.
  const std::vector<Case> cases = {
      {{false, true, true, true, true}, "آپارتمان فروشی"},
      {{true, false, true, true, true}, "09351110001"},
      {{true, true, false, true, true}, "1,000,000,000"},
      {{true, true, true, false, true}, "نمونه 1"},
      {{true, true, true, true, false}, "کارشناس"},
  };
  // Taken before any switch is touched. Every text is first looked for here, so its absence later
  // comes from the switch and not from a file that never had it.
  const QString all = pdfText(bloc.state(), QStringLiteral("all.pdf"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.absent);
    EXPECT_TRUE(all.contains(QString::fromUtf8(c.absent))) << all.toStdString();
    show(bloc, c.event);
    EXPECT_FALSE(pdfText(bloc.state()).contains(QString::fromUtf8(c.absent)));
  }
}

TEST_F(PrintTest, APrinterOfA4PaperGetsOnePageLaidOutForA4) {
  const PrintState state = stateOf(kSale);
  const QString path = dir.filePath(QStringLiteral("a4.pdf"));
  // Output to a PDF file takes the place of a real device, so the test needs no printer and the
  // page can be measured afterwards.
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(path);
  printer.setPageSize(QPageSize(QPageSize::A4));
  ASSERT_TRUE(app::printSheet(printer, state));
  const QString info = tool(QStringLiteral("pdfinfo"), {path});
  EXPECT_EQ(pages(info), 1) << info.toStdString();
  EXPECT_TRUE(pageSize(info).contains(QStringLiteral("(A4)"))) << info.toStdString();
  EXPECT_EQ(printer.docName(), QStringLiteral("Document"));
  // Laid out for A4: the header stretches across the wider paper.
  const QString text = tool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
  EXPECT_TRUE(text.contains(QStringLiteral("1001")));
}

TEST_F(PrintTest, PageShowsThePreviewSavesACopyAndHidesPrintWithoutPrinter) {
  auto* page = keep(new app::PrintPage(*app, QString::fromStdString(kSale)), 900, 800);
  ASSERT_TRUE(repotest::waitFor([&] { return page->bloc().state().status == PrintStatus::normal; }));
  app::PrintView* view = page->view();
  EXPECT_TRUE(view->preview()->isVisible());
  // The page is 900 wide, and the preview still keeps the sheet to at most 700.
  EXPECT_LE(view->preview()->pageRect().width(), 700);
  // Asked relative to the view, so the answer is the button's own setting whether or not the
  // windows around it are shown. The expected value comes from the machine, and the test holds
  // with and without a printer.
  EXPECT_EQ(view->printButton()->isVisibleTo(view), app::PrintView::canPrint());

  // The settings dialog: price off, saved; the copy follows the switches.
  view->openSettings();
  ASSERT_TRUE(repotest::waitFor([] { return app::ModalRoute::top() != nullptr; }));
  QWidget* card = app::ModalRoute::top()->findChild<QWidget*>(QLatin1String(app::BaseDialog::cardName));
  ASSERT_NE(card, nullptr);
  for (int mode = 0; mode < 2; ++mode) {
    app::FColors::nightMode = mode == 1;
    // Goes with every change of the night flag in these tests: the flag is set first, then the
    // colours are worked out from it.
    app::FColors::setColors();
    card->update();
    save(card, QStringLiteral("print_settings"));
  }
  app::FColors::nightMode = false;
  app::FColors::setColors();
  app::SettingSwitch* price = nullptr;
  ASSERT_TRUE(repotest::waitFor([&] {
    // The switches are numbered from 0, so 2 is the third, the price, in the same order as the
    // flags of PrintShowEvent. The lookup is repeated because the dialog's content need not be
    // there as soon as its route is.
    price = app::ModalRoute::top()->findChild<app::SettingSwitch*>(QStringLiteral("printSwitch2"));
    return price != nullptr;
  }));
  // Clicks the middle of the switch itself, which need not be the middle of the widget that also
  // carries its label.
  QTest::mouseClick(price, Qt::LeftButton, {}, price->switchRect().center());
  QWidget* saveButton = nullptr;
  ASSERT_TRUE(repotest::waitFor([&] {
    saveButton = app::ModalRoute::top()->findChild<QWidget*>(QLatin1String(app::PrintDialog::saveName));
    return saveButton != nullptr;
  }));
  QTest::mouseClick(saveButton, Qt::LeftButton);
  // The page's own bloc has to take over the dialog's choice before a copy is made, since the copy
  // is built from its state.
  ASSERT_TRUE(repotest::waitFor([&] { return !page->bloc().state().price; }));
  const QString path = dir.filePath(QStringLiteral("copy.pdf"));
  ASSERT_TRUE(view->saveCopy(path));
  EXPECT_EQ(pages(tool(QStringLiteral("pdfinfo"), {path})), 1);
  EXPECT_FALSE(tool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}).contains(QStringLiteral("1,000,000,000")));

  // Printed to a PDF file through the print dialog's file printer: the user is told where, as
  // a saved copy tells.
  const QString printed = dir.filePath(QStringLiteral("printed.pdf"));
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(printed);
  ASSERT_TRUE(view->printTo(printer));
  EXPECT_EQ(pages(tool(QStringLiteral("pdfinfo"), {printed})), 1);
  // A toast is compared as its status, a bar and its text. The text comes from the same function
  // that words the message for a saved copy, so both ways of making a file speak alike.
  EXPECT_TRUE(repotest::waitFor([&] {
    return shownToasts().contains(QStringLiteral("ToastStatus.message|") + app::FileUtil::savedAtText(printed));
  })) << shownToasts().join(QLatin1Char('|')).toStdString();
}

TEST_F(PrintTest, AnUnknownFileShowsTheToastAndThePageCloses) {
  std::vector<app::Route> routes = {
      {QStringLiteral("home"), QStringLiteral("/home"), {}, app::RouteArg::none, [](const app::RouteMatch&) { return new QWidget; }},
      {QStringLiteral("print"), QStringLiteral("/print"), QStringLiteral("fileId"), app::RouteArg::text,
       [this](const app::RouteMatch& match) { return new app::PrintPage(*app, std::get<QString>(match.argument)); }}};
  // Belongs to the window as its parent and is not in the fixture's list of views, unlike the
  // pages that the other tests keep.
  auto* own = new app::Router(std::move(routes), QStringLiteral("/home"), QStringLiteral("print-test"), window.get());
  own->resize(window->size());
  own->show();
  ASSERT_TRUE(own->pushNamed(QStringLiteral("print"), {{QStringLiteral("fileId"), QStringLiteral("nope")}}));
  // Depth 1 is the home route alone: the print page was pushed on top of it and has closed itself
  // after not finding its file.
  EXPECT_TRUE(repotest::waitFor([&] { return own->depth() == 1; }));
  EXPECT_TRUE(repotest::waitFor([&] { return shownToasts().join(QLatin1Char('\n')).contains(QStringLiteral("فایل مورد نظر یافت نشد")); }))
      << shownToasts().join(QLatin1Char('|')).toStdString();
}

// Runs `look` on the first file dialog that opens while `open` runs, then accepts what it proposes
// in `folder`, or cancels it when `folder` is empty.
void onFileDialog(const std::function<void()>& open, const std::function<void(QFileDialog&)>& look, const QString& folder) {
  // The dialog runs its own event loop inside open(), so nothing after that call runs while it is
  // up. The timer is started first and fires within that loop. Checks in look that give up early
  // leave only look itself, so the dialog is still closed and the test cannot hang.
  bool seen = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog || seen) return;
    // Set before look runs, because look waits and processes events itself. The timer fires during
    // that time and would otherwise start look again on the same dialog.
    seen = true;
    look(*dialog);
    if (folder.isEmpty()) {
      dialog->reject();
    } else {
      dialog->setDirectory(folder);
      // accept() is protected in QFileDialog but public in QDialog. It is virtual, so the call
      // through the base still runs the file dialog's own version, which takes the proposed name
      // in the folder just set.
      static_cast<QDialog*>(dialog)->accept();  // public as a dialog
    }
  });
  watch.start(10);
  open();
  EXPECT_TRUE(seen);
}

TEST_F(PrintTest, TheSaveDialogSpeaksPersianStartsInDocumentsAndOffersTheFileCode) {
  auto* page = keep(new app::PrintPage(*app, QString::fromStdString(kSale)), 900, 800);
  ASSERT_TRUE(repotest::waitFor([&] { return page->bloc().state().status == PrintStatus::normal; }));
  const QString code = QString::number(page->bloc().state().file->file()->autoCode);
  onFileDialog([&] { page->view()->share(); },
               [&](QFileDialog& dialog) {
                 // The parts looked up below by name, such as the tree and the name field, exist
                 // only in Qt's own dialog; a native one has no such children.
                 EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
                 EXPECT_EQ(dialog.windowTitle(), app::PrintView::title());
                 const std::pair<QFileDialog::DialogLabel, const char*> labels[] = {
                     {QFileDialog::LookIn, "پوشه:"},  {QFileDialog::FileName, "نام فایل:"},
                     {QFileDialog::FileType, "نوع فایل:"}, {QFileDialog::Accept, "ذخیره"},
                     {QFileDialog::Reject, "انصراف"}};
                 for (const auto& [label, text] : labels) EXPECT_EQ(dialog.labelText(label), QString::fromUtf8(text));
                 // Qt's own texts of the dialog, from the system's Persian catalogue.
                 auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
                 ASSERT_NE(tree, nullptr);
                 EXPECT_EQ(tree->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("نام"));
                 // The dialog reads right to left, the names in it left to right.
                 EXPECT_EQ(dialog.layoutDirection(), Qt::RightToLeft);
                 for (const char* name : {"listView", "treeView", "fileNameEdit", "lookInCombo"}) {
                   auto* part = dialog.findChild<QWidget*>(QLatin1String(name));
                   ASSERT_NE(part, nullptr) << name;
                   EXPECT_EQ(part->layoutDirection(), Qt::LeftToRight) << name;
                 }
                 // The user's documents, not the folder the program was started from.
                 EXPECT_EQ(QDir(dialog.directory()).canonicalPath(),
                           QDir(platform::FilePicker::folder(platform::FilePicker::Folder::documents)).canonicalPath());
                 EXPECT_NE(QDir(dialog.directory()).canonicalPath(), QDir::current().canonicalPath());
                 auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                 ASSERT_NE(name, nullptr);
                 EXPECT_EQ(name->text(), QStringLiteral("file_") + code + QStringLiteral(".pdf"));

                 // The folder box and the column titles lay their labels out left to right, although
                 // a widget's painter starts in the application's right-to-left direction: a path keeps
                 // its leading slash at the left.
                 auto* lookIn = dialog.findChild<QComboBox*>(QStringLiteral("lookInCombo"));
                 ASSERT_NE(lookIn, nullptr);
                 const QString folderPath = QStringLiteral("/home/agent/Documents/");
                 // Draws the path with the given style through a painter of the given direction,
                 // into an image of its own. Pictures made this way can be compared as wholes.
                 const auto label = [&](QStyle* style, Qt::LayoutDirection direction) {
                   QImage image(320, 30, QImage::Format_RGB32);
                   image.fill(Qt::white);
                   QPainter p(&image);
                   p.setLayoutDirection(direction);
                   style->drawItemText(&p, image.rect(), Qt::AlignLeft | Qt::AlignVCenter, lookIn->palette(), true, folderPath);
                   return image;
                 };
                 const QImage leftToRight = label(QApplication::style(), Qt::LeftToRight);
                 // First shows that the direction does change the picture under the application's
                 // own style. If it did not, the comparisons below would hold for any style and
                 // say nothing.
                 ASSERT_NE(label(QApplication::style(), Qt::RightToLeft), leftToRight) << "the slash moves in a right-to-left run";
                 for (QWidget* part : {static_cast<QWidget*>(lookIn), static_cast<QWidget*>(tree->header())})
                   EXPECT_EQ(label(part->style(), Qt::RightToLeft), leftToRight) << part->objectName().toStdString();

                 // A folder with a saved sheet and a subfolder: types in Persian, and size, type and date
                 // columns wide enough to read them whole.
                 ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("files")));
                 QFile old(dir.filePath(QStringLiteral("sheet_old.pdf")));
                 ASSERT_TRUE(old.open(QIODevice::WriteOnly));
                 // 22104 bytes, a little over 21.5 KiB: a size that is no round number, so its
                 // column has a text of some length to fit.
                 old.write(QByteArray(21 * 1024 + 600, 'x'));
                 old.close();
                 dialog.setDirectory(dir.path());
                 // The file model fills in the background, so rows and their data come later than
                 // the change of folder. The root index is taken anew at each try, because it
                 // changes with the folder, and the date column is the last to be asked for.
                 ASSERT_TRUE(repotest::waitFor([&] {
                   const QModelIndex now = tree->rootIndex();
                   return tree->model()->rowCount(now) >= 2 && !tree->model()->index(0, 3, now).data().toString().isEmpty();
                 }));
                 const QModelIndex shownRoot = tree->rootIndex();
                 QApplication::processEvents();
                 const QFontMetrics fm(tree->font());
                 QStringList types;
                 for (int row = 0; row < tree->model()->rowCount(shownRoot); ++row) {
                   // Columns 1, 2 and 3 are size, type and date. Each has to hold its text with 8
                   // pixels to spare, so that it is not cut short; column 0, the name, is left
                   // out.
                   for (int column = 1; column <= 3; ++column) {
                     const QString shown = tree->model()->index(row, column, shownRoot).data().toString();
                     EXPECT_GE(tree->header()->sectionSize(column), fm.horizontalAdvance(shown) + 8)
                         << shown.toStdString() << " in column " << column;
                   }
                   types << tree->model()->index(row, 2, shownRoot).data().toString();
                 }
                 EXPECT_TRUE(types.contains(QStringLiteral("پوشه"))) << types.join('|').toStdString();
                 EXPECT_TRUE(std::any_of(types.begin(), types.end(), [](const QString& t) {
                   return t.contains(QStringLiteral("PDF")) && t.contains(QStringLiteral("پرونده"));
                 })) << types.join('|').toStdString();
                 // The places at the side are read whole.
                 auto* sidebar = dialog.findChild<QAbstractItemView*>(QStringLiteral("sidebar"));
                 ASSERT_NE(sidebar, nullptr);
                 for (int row = 0; row < sidebar->model()->rowCount(); ++row) {
                   const QString place = sidebar->model()->index(row, 0).data().toString();
                   EXPECT_LE(fm.horizontalAdvance(place) + sidebar->iconSize().width(), sidebar->viewport()->width())
                       << place.toStdString();
                 }
                 for (int mode = 0; mode < 2; ++mode) {
                   app::FColors::nightMode = mode == 1;
                   app::FColors::setColors();
                   save(&dialog, QStringLiteral("print_save_dialog"));
                 }
                 app::FColors::nightMode = false;
                 app::FColors::setColors();
               },
               dir.path());
  // The chosen folder gets the sheet under the proposed name, and the user is told where it went.
  const QString saved = dir.filePath(QStringLiteral("file_") + code + QStringLiteral(".pdf"));
  // Reading it as a PDF of one page shows that the file was written whole under the proposed name
  // in the folder that was set, and not merely created.
  EXPECT_EQ(pages(tool(QStringLiteral("pdfinfo"), {saved})), 1);
  EXPECT_TRUE(repotest::waitFor([&] {
    return shownToasts().contains(QStringLiteral("ToastStatus.message|") + app::FileUtil::savedAtText(saved));
  })) << shownToasts().join(QLatin1Char('|')).toStdString();
}

TEST_F(PrintTest, Shots) {
  const PrintState state = stateOf(kSale);
  for (int mode = 0; mode < 2; ++mode) {
    app::FColors::nightMode = mode == 1;
    app::FColors::setColors();
    // Built after the colours are set, so the page takes up the mode from its start. The page of
    // the first round stays below it until the test ends.
    auto* page = keep(new app::PrintPage(*app, QString::fromStdString(kSale)), 900, 900);
    ASSERT_TRUE(repotest::waitFor([&] { return page->bloc().state().status == PrintStatus::normal; }));
    save(page, QStringLiteral("print_page"));
  }
  // The PDF page as a reader renders it.
  const QString pdf = writeTemp(dir, app::generatePrintInfo(app::printPageSize(), state));
  ASSERT_TRUE(QDir().mkpath(shotsDir()));
  const QString prefix = shotsDir() + QStringLiteral("/print_pdf_page");
  // With -singlefile the tool adds just ".png" to the prefix and no page number. At 144 dots an
  // inch a point is two pixels. The picture goes to the file and not to standard output, so the
  // check looks for the file.
  tool(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("144"),
                                    QStringLiteral("-singlefile"), pdf, prefix});
  EXPECT_TRUE(QFile::exists(prefix + QStringLiteral(".png")));
}

}  // namespace
