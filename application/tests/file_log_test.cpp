// The file history page over a signed-in world of the server double: its open model, the
// state holder's one read (asked once, in the server's order, nothing for a file without a
// server id, an empty history without an answer) and the page's rich text, which shows markup
// formatted and loads nothing the text names.

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QLabel>
#include <QDesktopServices>
#include <QImage>
#include <QPointer>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <nlohmann/json.hpp>

#include "app/file/log/model/file_log_open_model.h"
#include "app/file/log/state/file_log_bloc.h"
#include "app/file/log/view/file_log_view.h"
#include "app/common/values/f_colors.h"
#include "app/common/widget/f_scaffold.h"
#include "main_shelves_test_bed.h"
#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>
#include "contrast_check.h"
#include "widget_shots.h"

using app::FileLogBloc;
using app::FileLogOpenModel;
using app::FileLogStatus;
using app::HtmlTextView;
using repotest::Json;

namespace {

// One id for the open model, the request path and the entries' file_ref: the double's answers and
// faults are matched on the path built from it, so the parts of a test agree only while they share
// it.
const std::string kF1 = "5e0000000000000000001001";

TEST(FileLogOpenModelTest, CarriesTheServerIdAndLeavesTheKeyOutWithoutOne) {
  EXPECT_EQ(FileLogOpenModel{kF1}.toJsonText(), QStringLiteral("{\"file_id\":\"5e0000000000000000001001\"}"));
  EXPECT_EQ(FileLogOpenModel{}.toJsonText(), QStringLiteral("{}"));
  // An empty optional means the text has to be refused, while FileLogOpenModel{} is a valid model
  // without an id; a missing key and a null give the second, a wrong type or broken JSON the
  // first.
  struct Case {
    QString text;
    std::optional<FileLogOpenModel> model;
  };
  const std::vector<Case> cases = {
      {QStringLiteral("{\"file_id\":\"abc\"}"), FileLogOpenModel{"abc"}},
      {QStringLiteral("{\"file_id\":null}"), FileLogOpenModel{}},
      {QStringLiteral("{}"), FileLogOpenModel{}},
      {QStringLiteral("{\"file_id\":12}"), std::nullopt},
      {QStringLiteral("[]"), std::nullopt},
      {QString(), std::nullopt},
      {QStringLiteral("{\"file_id\":"), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(FileLogOpenModel::fromJsonText(c.text), c.model) << c.text.toStdString();
}

class FileLogBlocTest : public mainshelves::SignedInScreen {
 protected:
  // The QPointers are taken before the list is cleared, because afterwards nothing else would tell
  // when a bloc is gone. Its deletion may come later than the release, so the wait keeps the app
  // alive until then, and only afterwards does the base take the world down.
  void TearDown() override {
    std::vector<QPointer<FileLogBloc>> gone;
    for (auto& bloc : blocs) gone.emplace_back(bloc.get());
    blocs.clear();
    for (auto& g : gone) EXPECT_TRUE(repotest::waitFor([&] { return g.isNull(); }));
    SignedInScreen::TearDown();
  }
  // Runs one read to its end and hands back the bloc. The reference stays good when later calls
  // grow the vector, since only the owning pointers move. A timeout is noted as a failure but
  // still returns the bloc.
  FileLogBloc& load(const QString& query) {
    blocs.push_back(app::makeBloc<FileLogBloc>(*app));
    FileLogBloc& bloc = *blocs.back();
    bloc.add(app::FileLogInitialEvent{query});
    EXPECT_TRUE(repotest::waitFor([&] { return bloc.runningHandlers() == 0; }));
    return bloc;
  }
  static Json entry(const std::string& id, Json desc) {
    return Json{{"_id", id}, {"file_ref", kF1}, {"user_ref", repotest::kManager}, {"type", 2}, {"platform", 64},
                {"desc", std::move(desc)}};
  }
  std::vector<app::BlocPtr<FileLogBloc>> blocs;
};

// Takes the steps of load() one by one, because the state has to be looked at before and during
// the read. The ids come as l3, l1, l2 so that a sort by id would show.
TEST_F(FileLogBlocTest, ReadsTheHistoryOnceInTheServersOrder) {
  answerOnce("GET", "property/logs/" + kF1,
             Json::array({entry("l3", "<b>سوم</b>"), entry("l1", nullptr), entry("l2", "<p>دوم</p>")}));
  blocs.push_back(app::makeBloc<FileLogBloc>(*app));
  FileLogBloc& bloc = *blocs.back();
  EXPECT_EQ(bloc.state().status, FileLogStatus::open);
  EXPECT_TRUE(bloc.state().loading);
  bloc.add(app::FileLogInitialEvent{FileLogOpenModel{kF1}.toJsonText()});
  // No wait lies between add() and this check, so it sees the state from before the answer was
  // handled.
  EXPECT_TRUE(bloc.state().loading) << "loading lasts until the answer";
  ASSERT_TRUE(repotest::waitFor([&] { return bloc.runningHandlers() == 0; }));
  EXPECT_EQ(bloc.state().status, FileLogStatus::normal);
  EXPECT_FALSE(bloc.state().loading);
  ASSERT_EQ(bloc.state().logs.size(), 3u);
  EXPECT_EQ(bloc.state().logs[0].serverId, "l3");
  // A null text stays a missing value and does not turn into an empty string.
  EXPECT_EQ(bloc.state().logs[1].desc, std::nullopt);
  EXPECT_EQ(bloc.state().logs[2].desc, "<p>دوم</p>");
  const auto asked = requests(QString::fromStdString("property/logs/" + kF1));
  // One request proves the single read, and the assertion guards the indexing below.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].at("method"), "GET");
  EXPECT_EQ(asked[0].at("path"), "/v1/property/logs/" + kF1);
}

TEST_F(FileLogBlocTest, NoAnswerOrNoServerIdGivesAnEmptyHistory) {
  // The fault is good for one request, so a second try would show as a second entry in the count
  // below.
  fault({{"path", "property/logs/" + kF1}, {"status", 500}, {"times", 1}});
  FileLogBloc& failed = load(FileLogOpenModel{kF1}.toJsonText());
  EXPECT_EQ(failed.state().status, FileLogStatus::normal);
  EXPECT_FALSE(failed.state().loading);
  EXPECT_TRUE(failed.state().logs.empty());
  EXPECT_EQ(requests(QString::fromStdString("property/logs/" + kF1)).size(), 1u);

  // Never sent to the server: nothing is asked.
  clearRequests();
  // Four ways to have no id: no key, an empty id, an empty query and text that is no JSON. Each
  // has to end like a finished read with no entries, not stay loading.
  for (const QString& query : {QStringLiteral("{}"), QStringLiteral("{\"file_id\":\"\"}"), QString(),
                               QStringLiteral("not json")}) {
    FileLogBloc& bloc = load(query);
    EXPECT_EQ(bloc.state().status, FileLogStatus::normal) << query.toStdString();
    EXPECT_FALSE(bloc.state().loading);
    EXPECT_TRUE(bloc.state().logs.empty());
  }
  // Other requests of the signed-in world are allowed here; only the history's path is forbidden.
  // The list was cleared above, since the failed read's request would be found otherwise.
  for (const Json& entry : requests())
    EXPECT_EQ(entry.at("path").get<std::string>().find("property/logs"), std::string::npos) << entry.dump();
}


// ---- the page ----

using testshots::shotsDir;

class FileLogPageTest : public FileLogBlocTest {
 protected:
  // An ASSERT ends only the function it stands in, so the wrapper is what stops this set-up when
  // the base's fails.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(FileLogBlocTest::SetUp());
    app::FScaffold::animate = false;
  }
  // The pages go first, while the app and the window they were built on still exist.
  void TearDown() override {
    pages.clear();
    FileLogBlocTest::TearDown();
  }
  // A page over the window, as its route builds it.
  app::FileLogPage* show(const QString& query) {
    pages.push_back(std::make_unique<app::FileLogPage>(*app, query, window.get()));
    app::FileLogPage* shown = pages.back().get();
    // The page covers the window and lies over the ones shown before it, which stay in the list; a
    // grab of the window therefore shows the newest page.
    shown->resize(window->size());
    shown->show();
    shown->raise();
    return shown;
  }
  // Both conditions are needed: the handler may be done before the view has changed over from its
  // waiting state. Gives false on a timeout, so callers assert it.
  bool loaded(app::FileLogPage* shown) const {
    return repotest::waitFor([&] { return shown->bloc().runningHandlers() == 0 && shown->view()->shown() != "loading"; });
  }
  std::vector<std::unique_ptr<app::FileLogPage>> pages;
};

TEST_F(FileLogPageTest, ShowsWaitingThenTheEntriesInOrderOrTheEmptyBox) {
  // The delay of 1500 ms holds the answer back long enough for the waiting state to be seen.
  // Unlike answerOnce, which is given the data alone, a fault's body carries the whole envelope.
  fault({{"path", "property/logs/" + kF1}, {"method", "GET"}, {"status", 200}, {"times", 1}, {"delay", 1500},
         {"body", {{"statusCode", 200}, {"data", Json::array({entry("l1", "<b>x</b><br>y"), entry("l2", nullptr),
                                                              entry("l3", "سوم")})}, {"timestamp", 1}}}});
  app::FileLogPage* withEntries = show(FileLogOpenModel{kF1}.toJsonText());
  EXPECT_EQ(withEntries->view()->shown(), QStringLiteral("loading"));
  EXPECT_TRUE(withEntries->findChild<QLabel*>() != nullptr);
  ASSERT_TRUE(loaded(withEntries));
  EXPECT_EQ(withEntries->view()->shown(), QStringLiteral("entries"));
  const auto entries = withEntries->view()->entries();
  ASSERT_EQ(entries.size(), 3);
  EXPECT_EQ(entries[0]->plainText(), QStringLiteral("x\ny"));
  EXPECT_EQ(entries[1]->plainText(), QString()) << "a missing text gives an empty card";
  EXPECT_EQ(entries[2]->plainText(), QStringLiteral("سوم"));
  // Both positions are mapped to the page, because y values relative to different parents could
  // not be compared.
  EXPECT_LT(entries[0]->mapTo(withEntries, QPoint()).y(), entries[2]->mapTo(withEntries, QPoint()).y());

  app::FileLogPage* empty = show(QStringLiteral("{}"));
  ASSERT_TRUE(loaded(empty));
  EXPECT_EQ(empty->view()->shown(), QStringLiteral("empty"));
  bool said = false;
  for (QLabel* label : empty->findChildren<QLabel*>()) said |= label->text() == app::FileLogView::emptyText();
  EXPECT_TRUE(said);
}

TEST_F(FileLogPageTest, Shots) {
  QDir().mkpath(shotsDir());
  // The colour mode is shared by all tests of the process, so it is kept here and put back at the
  // end.
  const bool night = app::FColors::nightMode;
  const Json entries = Json::array(
      {entry("l1", "<b>فایل ثبت شد</b><br>کد فایل: 1001<br><i>توسط بهرام کیانی</i><br>1402/10/11 ساعت 14:00"),
       entry("l2", "<b>قیمت</b> تغییر کرد<br>از 2,600,000,000 به 2,500,000,000 تومان<br><i>توسط سارا احمدی</i><br>"
                   "1402/10/11 ساعت 15:00"),
       entry("l3", "<b>آدرس</b> ویرایش شد<br>خیابان ولیعصر، پلاک 12<br><i>توسط سارا احمدی</i><br>1402/10/11 ساعت 16:00"),
       entry("l4", nullptr)});
  for (const bool mode : {false, true}) {
    app::FColors::nightMode = mode;
    // The colours are set before the page is built, so its widgets have this mode's colours from
    // the start.
    app::FColors::setColors();
    const QString suffix = mode ? QStringLiteral("_night") : QStringLiteral("_day");
    // Set anew in each pass, as it serves one request. Of its 2000 ms the wait below uses 100,
    // which leaves time to grab the waiting page.
    fault({{"path", "property/logs/" + kF1}, {"method", "GET"}, {"status", 200}, {"times", 1}, {"delay", 2000},
           {"body", {{"statusCode", 200}, {"data", entries}, {"timestamp", 1}}}});
    app::FileLogPage* shown = show(FileLogOpenModel{kF1}.toJsonText());
    QTest::qWait(100);
    ASSERT_EQ(shown->view()->shown(), QStringLiteral("loading"));
    EXPECT_TRUE(window->grab().toImage().save(shotsDir() + QStringLiteral("/file_log_loading") + suffix + ".png"));
    ASSERT_TRUE(loaded(shown));
    EXPECT_TRUE(window->grab().toImage().save(shotsDir() + QStringLiteral("/file_log_entries") + suffix + ".png"));
    app::FileLogPage* empty = show(QStringLiteral("{}"));
    ASSERT_TRUE(loaded(empty));
    EXPECT_TRUE(window->grab().toImage().save(shotsDir() + QStringLiteral("/file_log_empty") + suffix + ".png"));
    // The words of the empty page read on its ground, by night as by day.
    const auto illegible = contrastcheck::illegibleTexts(window.get());
    EXPECT_TRUE(illegible.empty()) << "file_log_empty" << suffix.toStdString() << contrastcheck::describe(illegible);
    // Removes this mode's pages before the next pass builds its own in other colours.
    pages.clear();
  }
  app::FColors::nightMode = night;
  app::FColors::setColors();
}

// ---- the rich text ----

// Takes the addresses the system would have opened.
class UrlRecorder : public QObject {
  Q_OBJECT
 public:
  // QDesktopServices calls its handler by name through the meta-object, so the method has to be
  // invokable and the class needs Q_OBJECT, and with it the moc include at the end.
  Q_INVOKABLE void open(const QUrl& url) { urls << url; }
  QList<QUrl> urls;
};

class HtmlTextViewTest : public ::testing::Test {
 protected:
  // A cursor's charFormat is that of the character before it, hence the + 1: in "x\ny" the y is at
  // 2, and position 3 reads its format. The text has to occur in the document, or the font at the
  // start is returned. The cast is there because QTextCursor wants a mutable document; nothing is
  // changed.
  static QFont fontAt(const QTextDocument& document, const QString& text) {
    const int at = document.toPlainText().indexOf(text);
    QTextCursor cursor(const_cast<QTextDocument*>(&document));
    cursor.setPosition(at + 1);
    return cursor.charFormat().font();
  }
};

TEST_F(HtmlTextViewTest, MarkupShowsFormattedNotAsTags) {
  HtmlTextView view(QStringLiteral("<b>x</b><br>y"));
  EXPECT_EQ(view.plainText(), QStringLiteral("x\ny"));
  EXPECT_GE(fontAt(*view.document(), QStringLiteral("x")).weight(), QFont::Bold);
  EXPECT_LT(fontAt(*view.document(), QStringLiteral("y")).weight(), QFont::Bold);
  // Two lines high: the break is a line break.
  HtmlTextView one(QStringLiteral("xy"));
  // One and a half lines is the border: if one line takes 20 pixels, two take about 40 and pass
  // 30, while a break that was ignored would stay at 20.
  EXPECT_GT(view.heightForWidth(300), one.heightForWidth(300) * 3 / 2);
  // Braces, because with parentheses this would declare a function.
  HtmlTextView empty{QString()};
  EXPECT_EQ(empty.plainText(), QString());
}

TEST_F(HtmlTextViewTest, PicturesStyleSheetsAndLinksLoadAndOpenNothing) {
  testsupport::TempDir dir;
  const QString picture = dir.path() + QStringLiteral("/big.png");
  // Large enough that a loaded picture, even one scaled to the width of 300, would pass the height
  // limit of 200 below.
  QImage image(400, 400, QImage::Format_RGB32);
  image.fill(Qt::red);
  ASSERT_TRUE(image.save(picture));
  const QString css = dir.path() + QStringLiteral("/look.css");
  {
    // The block closes the file, so the rule is on disk before the view could look for it.
    QFile file(css);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("b { font-size: 80px; }");
  }
  const QString url = QUrl::fromLocalFile(picture).toString();
  // The pictures are named as a file URL, as a plain path and over HTTP. The arguments are filled
  // in by one call, so a percent sign in a path is not taken for a placeholder.
  const QString html = QStringLiteral("<html><head><link rel=\"stylesheet\" type=\"text/css\" href=\"%1\"></head><body>"
                                      "<b>تصویر</b><img src=\"%2\"><img src=\"%3\"><img src=\"http://127.0.0.1:1/x.png\">"
                                      "<a href=\"%2\">پیوند</a></body></html>")
                           .arg(QUrl::fromLocalFile(css).toString(), url, picture);
  HtmlTextView view(html);
  view.resize(300, view.heightForWidth(300));
  EXPECT_LT(view.heightForWidth(300), 200) << "a picture was loaded";
  // Shows that the view was asked for resources and turned them down; the small height alone would
  // also fit markup that was dropped.
  EXPECT_GT(view.refusedResources(), 0);
  EXPECT_TRUE(view.document()->resource(QTextDocument::ImageResource, QUrl(url)).isNull());
  // The sheet would make bold text 80 pixels high. A font sized in points reports -1 and passes as
  // well.
  EXPECT_LT(fontAt(*view.document(), QStringLiteral("تصویر")).pixelSize(), 40) << "a style sheet was loaded";

  // A click on the link opens nothing.
  UrlRecorder opened;
  // For these schemes the recorder stands in for the system, so an opened address would land in
  // its list instead of starting a program.
  for (const char* scheme : {"file", "http", "https"}) QDesktopServices::setUrlHandler(scheme, &opened, "open");
  view.show();
  // Clicks on a grid of 20 by 10 pixels, so the link is hit without the test knowing where the
  // layout put it.
  for (int x = 5; x < view.width(); x += 20)
    for (int y = 2; y < view.height(); y += 10) QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(x, y));
  // Gives the schemes back to the system, since handlers are set for the whole process.
  for (const char* scheme : {"file", "http", "https"}) QDesktopServices::unsetUrlHandler(scheme);
  EXPECT_TRUE(opened.urls.isEmpty());
}

}  // namespace

#include "file_log_test.moc"
