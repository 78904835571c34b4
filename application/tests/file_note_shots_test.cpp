// Renders the file notes page day and night into <build>/application/widget-shots/: wide with
// the details pane and the palette open, narrow with the reply strip and visit cards, the visit
// dialog with and without candidates, and the media dialog with a picture and a document.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>

#include "app/common/dialog/base_dialog.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/file/note/dialog/media_note_dialog.h"
#include "app/file/note/dialog/visit_note_dialog.h"
#include "app/file/note/file_note_page.h"
#include "app/file/note/model/file_note_open_model.h"
#include "local_database/api/file_db_api.h"
#include "local_database/api/file_note_db_api.h"
#include "local_database/entities/file.h"
#include "main_shelves_test_bed.h"
#include "repository/file_repository.h"
#include "contrast_check.h"

#include <gtest/gtest.h>

namespace {

using app::FColors;
using app::FileNotePage;

// Server id that open() uses by default. It must be among the files SetUp saves, or open() stops
// at its has_value check.
const std::string kShotFile = "5e0000000000000000001001";

// The bool parameter is the night flag, so every test body runs once per colour set. It picks both
// the colours and the file name suffix, which keeps the two runs from overwriting each other's
// pictures.
class FileNoteShots : public mainshelves::SignedInScreen, public ::testing::WithParamInterface<bool> {
 protected:
  // The order matters: the base class signs in first, because the request below needs the current
  // user's token. The files are then written to the local database, the notes are fetched through
  // the repository, and the picture folder is made last.
  void SetUp() override {
    // A fatal failure inside a called function only returns from that function; the wrapper makes
    // it end this one too.
    ASSERT_NO_FATAL_FAILURE(SignedInScreen::SetUp());
    app::loadFonts();
    FColors::nightMode = GetParam();
    FColors::setColors();
    FileNotePage::animate = false;
    const auto reply = world.call("GET", QStringLiteral("v1/initial/property?page=1"), {},
                                  QByteArray::fromStdString(
                                      app->folvanDatabase().currentUser()->accessToken.value_or("")));
    ASSERT_EQ(reply.status, 200);
    const repotest::Json files = repotest::toJson(reply.json());
    for (const repotest::Json& record : files.at("data")) localdb::FileDbApi(app->folvanDatabase()).saveFile(record);
    ASSERT_TRUE(repotest::await(app->initialRepository().getFileNotes(1)).succeeded());
    QDir().mkpath(dir());
  }
  void TearDown() override {
    // The page was built on app and window, so it has to go before the base class tears down.
    page.reset();
    // The flag is static and would otherwise carry the night colours into the next test of the
    // process.
    FColors::nightMode = false;
    FColors::setColors();
    SignedInScreen::TearDown();
  }
  static QString dir() { return QCoreApplication::applicationDirPath() + QStringLiteral("/widget-shots"); }
  // At night "file_note_wide" becomes <dir>/file_note_wide_night.png, by day
  // <dir>/file_note_wide_day.png.
  QString path(const QString& name) const {
    return dir() + QLatin1Char('/') + name + (GetParam() ? QStringLiteral("_night.png") : QStringLiteral("_day.png"));
  }

  // Looks up the local id behind the server id, since the page's argument carries the local one,
  // and returns only once the bloc reports normal. The width decides the layout: at 1300 the
  // details pane shows, at 760 it does not.
  void open(int width, const std::string& serverId = kShotFile) {
    const auto file = localdb::FileDbApi(app->folvanDatabase()).findByServerId(serverId);
    ASSERT_TRUE(file.has_value());
    page = std::make_unique<FileNotePage>(*app, app::FileNoteOpenModel{file->id}.toJsonText(), window.get());
    page->setGeometry(0, 0, width, 800);
    window->resize(width, 800);
    page->show();
    ASSERT_TRUE(repotest::waitFor([&] { return page->bloc().state().status == app::FileNoteStatus::normal; }));
  }
  // Sends a visit through the page's bloc and waits for the note list to grow by exactly one. An
  // empty code makes a phone visit, a filled one a field visit.
  void visit(const std::string& code, const std::string& description) {
    app::VisitNoteMessage v;
    v.applicantCode = code;
    v.visitType = code.empty() ? app::VisitNoteType::phone : app::VisitNoteType::field;
    v.description = description;
    // A fixed moment, so the visit card carries the same time on every run.
    v.visitTimestamp = QDateTime(QDate(2024, 6, 2), QTime(10, 30)).toMSecsSinceEpoch();
    // Counted before the event is added; counted later, the new note could already be included and
    // the wait would never end well.
    const auto before = page->bloc().state().notes.size();
    page->bloc().add(app::FileNoteVisitMessageEvent{v});
    ASSERT_TRUE(repotest::waitFor([&] { return page->bloc().state().notes.size() == before + 1; }));
  }
  // Writes the picture before checking contrast, so a failed check still leaves an image to look
  // at. The contrast check is an EXPECT and lets the test go on.
  void save(QWidget& w, const QString& name) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window()));
    // qWait keeps the event loop running, so pending layout and paint work is done before the
    // grab.
    QTest::qWait(400);
    ASSERT_TRUE(w.grab().toImage().save(path(name))) << path(name).toStdString();
    // The notes' times read on their bubbles, a visit's kind on its chip.
    const auto illegible = contrastcheck::named(contrastcheck::illegibleTexts(&w),
                                                {QStringLiteral("chatTime"), QStringLiteral("chatSeen"), QStringLiteral("bubbleTimeText"), QStringLiteral("bubbleSeen"), QStringLiteral("visitChipText")});
    EXPECT_TRUE(illegible.empty()) << name.toStdString() << contrastcheck::describe(illegible);
  }
  // Searches all widgets of the application, so it does not matter which parent a dialog's card
  // hangs on. Gives null when no card is visible.
  QWidget* dialogCard() const {
    for (QWidget* w : QApplication::allWidgets())
      if (w->objectName() == QLatin1String(app::BaseDialog::cardName) && w->isVisible()) return w;
    return nullptr;
  }
  // Grabs the whole window, so the page behind the dialog is in the picture. It then closes the
  // card and waits until none is visible; otherwise the next call could find the old card and save
  // the wrong dialog.
  void saveDialog(const QString& name) {
    QWidget* card = nullptr;
    // The inner parentheses store the pointer first and compare it afterwards.
    ASSERT_TRUE(repotest::waitFor([&] { return (card = dialogCard()) != nullptr; }));
    QTest::qWait(400);
    ASSERT_TRUE(window->grab().toImage().save(path(name)));
    app::BaseDialog::close(card);
    ASSERT_TRUE(repotest::waitFor([&] { return dialogCard() == nullptr; }));
  }

  std::unique_ptr<FileNotePage> page;
};

TEST_P(FileNoteShots, WideWithDetailsAndPalette) {
  ASSERT_NO_FATAL_FAILURE(open(1300));
  ASSERT_NO_FATAL_FAILURE(visit("512", "مشتری از نور پذیرایی راضی بود."));
  page->bloc().add(app::FileNoteShowPaletteEvent{true});
  ASSERT_TRUE(repotest::waitFor([&] { return page->bloc().state().showPalette; }));
  EXPECT_TRUE(page->detailsPane()->isVisible());
  save(*window, QStringLiteral("file_note_wide"));
}

// A file with no note yet says so; its words read on the page, by night as by day.
TEST_P(FileNoteShots, NoNoteYet) {
  std::string bare;
  // Starts just after kShotFile's 1001: n = 1002 gives 5e0000000000000000001002. The loop ends at
  // the first match.
  for (int n = 1002; n < 1030 && bare.empty(); ++n) {
    const std::string id = "5e000000000000000000" + std::to_string(n);
    // The file must exist as well, or an id that belongs to no file could pass for a file without
    // notes.
    if (localdb::FileDbApi(app->folvanDatabase()).findByServerId(id) &&
        localdb::FileNoteDbApi(app->folvanDatabase()).getFileNotes(id).empty())
      bare = id;
  }
  ASSERT_FALSE(bare.empty()) << "no file without notes in the world";
  ASSERT_NO_FATAL_FAILURE(open(1300, bare));
  QWidget* words = nullptr;
  ASSERT_TRUE(repotest::waitFor([&] {
    words = page->findChild<QWidget*>(QStringLiteral("fileNoteEmptyText"));
    return words && words->isVisible();
  }));
  save(*window, QStringLiteral("file_note_empty"));
  // save() does not look at this label, so its contrast is checked here.
  const auto illegible = contrastcheck::named(contrastcheck::illegibleTexts(window.get()), {QStringLiteral("fileNoteEmptyText")});
  EXPECT_TRUE(illegible.empty()) << contrastcheck::describe(illegible);
}

TEST_P(FileNoteShots, NarrowWithReplyStripAndVisits) {
  ASSERT_NO_FATAL_FAILURE(open(760));
  // No code gives a phone visit and "1001" below a field visit, so both kinds of card are in the
  // picture.
  ASSERT_NO_FATAL_FAILURE(visit("", ""));
  ASSERT_NO_FATAL_FAILURE(visit("1001", "بازدید دوم با همسرشان."));
  // The double's echoes of the visits come first; they leave no reply prepared.
  const auto stored = [&] {
    return localdb::FileNoteDbApi(app->folvanDatabase()).getFileNotes(kShotFile).size();
  };
  ASSERT_TRUE(repotest::waitFor([&] { return stored() >= page->bloc().state().notes.size(); }));
  QTest::qWait(300);
  // back() needs a non-empty list, which the two visits above guarantee.
  page->bloc().add(app::FileNotePrepareReplyEvent{page->bloc().state().notes.back()});
  ASSERT_TRUE(repotest::waitFor([&] {
    auto* strip = page->findChild<QWidget*>(QStringLiteral("chatEditStripTitle"));
    return page->bloc().state().repliedMessage.has_value() && strip && strip->isVisible();
  }));
  EXPECT_FALSE(page->detailsPane()->isVisible());
  save(*window, QStringLiteral("file_note_narrow"));
}

TEST_P(FileNoteShots, Dialogs) {
  ASSERT_NO_FATAL_FAILURE(open(900));
  save(*window, QStringLiteral("file_note_loaded"));
  app::VisitNoteDialog none({}, [](app::VisitNoteMessage) {});
  none.show(page.get());
  saveDialog(QStringLiteral("file_note_visit_dialog_empty"));
  localdb::File f;
  f.autoCode = 512;
  f.customerName = "رضا احمدی";
  // The candidate is built from an entity in memory; it is never saved to the database.
  app::VisitNoteDialog some({repository::FileRepository::getFileModel(f)}, [](app::VisitNoteMessage) {});
  some.show(page.get());
  saveDialog(QStringLiteral("file_note_visit_dialog_candidates"));

  // The picture's extension is in capitals and the document further down has none, so the dialog
  // meets both kinds of name.
  const QString picture = dir() + QStringLiteral("/file_note_picture.PNG");
  QImage image(600, 400, QImage::Format_RGB32);
  image.fill(QColor(0x4D, 0x8F, 0xC4));
  ASSERT_TRUE(image.save(picture, "PNG"));
  app::MediaNoteDialog media(picture, [](const QString&, const QString&) {});
  media.show(page.get());
  saveDialog(QStringLiteral("file_note_media_dialog_picture"));
  const QString document = dir() + QStringLiteral("/file_note_contract");
  QFile doc(document);
  ASSERT_TRUE(doc.open(QIODevice::WriteOnly));
  doc.write("contract");
  // Closing flushes the text to disk before the dialog is given the path.
  doc.close();
  app::MediaNoteDialog other(document, [](const QString&, const QString&) {});
  other.show(page.get());
  saveDialog(QStringLiteral("file_note_media_dialog_document"));
}

// Names the runs Day and Night instead of 0 and 1, as in DayAndNight/FileNoteShots.Dialogs/Night.
INSTANTIATE_TEST_SUITE_P(DayAndNight, FileNoteShots, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Night" : "Day"; });

}  // namespace
