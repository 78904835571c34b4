/*
 * Tests the full-screen viewer and its video preview: moving between items, the overlays, saving
 * and sharing, and playing from a cache. Pictures are put into the cache by hand, while documents
 * and the clip come from a local server double whose request log shows what was fetched. Saving
 * and sharing are coroutines, which the tests either wait for or detach to close the viewer under
 * them. The system opener and the player's output mode are shared by the whole process, so the
 * fixtures set them up and put them back.
 */
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <qcoro/qcorotask.h>

#include "app/common/util/file_util.h"
#include "app/common/util/utility.h"
#include "app/navigation/owned_task.h"
#include "app/common/widget/network_image_cache.h"
#include "app/media/media_full_screen_page.h"
#include "media_test_env.h"
#include "platform/mpv_player.h"
#include "testsupport/dev_server_world.h"

#include <gtest/gtest.h>

namespace {

using app::MediaFullScreenPage;
using app::VideoPreview;

// The viewer inside a shown window, as it is opened from a page.
struct Viewer {
  explicit Viewer(const QStringList& urls, int index = 0, const QStringList& names = {}) {
    // The window is sized and exposed before the viewer opens, so the viewer has a real area to
    // cover and can receive keys and clicks.
    window.resize(800, 600);
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
    page = MediaFullScreenPage::open(&window, urls, index, names);
  }
  QWidget window;
  // The viewer goes away by itself after closing; QPointer then turns null, which tests can wait
  // for without touching a dead object.
  QPointer<MediaFullScreenPage> page;
};

TEST(MediaFullScreenPage, ArrowsWrapAroundAndEscCloses) {
  app::testing::MediaFolders folders;
  // Starts at the last of four, so the first step right must wrap to 0 and the step left after it
  // back to 3.
  Viewer v({"/d/a.pdf", "/d/b.txt", "/d/c.docx", "/d/d.xlsx"}, 3);
  ASSERT_TRUE(v.page);
  // A child's geometry is given in its parent's coordinates, so equality with the window's rect
  // means it covers the whole window.
  EXPECT_EQ(v.page->geometry(), v.window.rect());
  EXPECT_TRUE(v.page->findChild<QWidget*>("mediaNext"));
  QTest::keyClick(v.page, Qt::Key_Right);
  EXPECT_EQ(v.page->currentIndex(), 0);
  QTest::keyClick(v.page, Qt::Key_Left);
  EXPECT_EQ(v.page->currentIndex(), 3);
  QTest::keyClick(v.page, Qt::Key_Left);
  EXPECT_EQ(v.page->currentIndex(), 2);
  // A held key repeats nothing.
  QTest::keyClick(v.page, Qt::Key_Left, {}, -1);
  // keyClick cannot mark a press as auto-repeated, so the event is built by hand with its last
  // argument true. The click before it moved from 2 to 1; had the repeat counted, the index would
  // be 0.
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier, QString(), true);
  QApplication::sendEvent(v.page, &repeat);
  EXPECT_EQ(v.page->currentIndex(), 1);
  v.window.resize(640, 480);
  EXPECT_EQ(v.page->geometry(), v.window.rect());
  QSignalSpy closed(v.page.data(), &MediaFullScreenPage::closed);
  QTest::keyClick(v.page, Qt::Key_Escape);
  EXPECT_EQ(closed.size(), 1);
  // The viewer is destroyed a little after the signal, not within the key press, so this has to
  // wait.
  EXPECT_TRUE(QTest::qWaitFor([&] { return v.page.isNull(); }, 1000));
}

TEST(MediaFullScreenPage, OneItemHasNoChevrons) {
  app::testing::MediaFolders folders;
  Viewer v({"/d/a.pdf"});
  EXPECT_FALSE(v.page->findChild<QWidget*>("mediaNext"));
  EXPECT_FALSE(v.page->findChild<QWidget*>("mediaPrevious"));
  // The keys must do nothing here as well; the index would show a step beyond the only item.
  QTest::keyClick(v.page, Qt::Key_Right);
  QTest::keyClick(v.page, Qt::Key_Left);
  EXPECT_EQ(v.page->currentIndex(), 0);
}

TEST(MediaFullScreenPage, OverlaysHideAfterThreeSecondsAndAClickTogglesThem) {
  app::testing::MediaFolders folders;
  Viewer v({"/d/a.pdf", "/d/b.pdf"});
  EXPECT_TRUE(v.page->overlayShown());
  QTest::qWait(2500);
  EXPECT_TRUE(v.page->overlayShown());
  // Brackets the three-second timer: still shown after 2.5 seconds, gone before 4.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !v.page->overlayShown(); }, 1500));
  // Faded out, the buttons take no clicks.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !v.page->findChild<QWidget*>("mediaBack")->isVisible(); }, 1000));
  QTest::mouseClick(v.page, Qt::LeftButton, {}, QPoint(400, 300));
  EXPECT_TRUE(QTest::qWaitFor([&] { return v.page->overlayShown(); }, 2000));
  // The timer ran once only: the overlays stay.
  QTest::qWait(3300);
  // 3.3 seconds is longer than the timer, so a restart by the click would have hidden them again.
  EXPECT_TRUE(v.page->overlayShown());
  QTest::mouseClick(v.page, Qt::LeftButton, {}, QPoint(400, 300));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !v.page->overlayShown(); }, 2000));
}

TEST(MediaFullScreenPage, SavingCopiesACachedPictureOnceAndSaysSoEachTime) {
  app::testing::MediaFolders folders;
  const QString png = QStringLiteral("https://files.example.org/p/photo.png");
  const QString gif = QStringLiteral("https://files.example.org/p/anim.gif");
  const QString missing = QStringLiteral("https://files.example.org/p/none.jpg");
  // QImage::save creates no folders, so the cache folder has to exist first.
  QDir().mkpath(app::NetworkImageCache::cacheDir());
  for (const QString& url : {png, gif}) {
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::yellow);
    // The format is named because a cache path has no extension to take it from. The gif's entry
    // holds PNG bytes too; its lookup goes by the address.
    ASSERT_TRUE(picture.save(app::NetworkImageCache::cachePath(url), "PNG"));
  }
  Viewer v({png, gif, missing});
  QSignalSpy notices(v.page.data(), &MediaFullScreenPage::notice);
  QCoro::waitFor(v.page->save());
  QCoro::waitFor(v.page->save());
  const QDir saved(folders.path("Downloads/Folvan"));
  // The name is the digest of the address plus its extension, so the second save meets the same
  // name and leaves one file, though both saves give a notice.
  EXPECT_EQ(saved.entryList(QDir::Files), QStringList({app::FileUtil::md5Hex(png) + ".png"}));
  ASSERT_EQ(notices.size(), 2);
  EXPECT_EQ(notices[0][0].toString(), "تصویر فایل در پوشه Downloads ذخیره شد.");
  // A gif is a picture too: found in the picture cache.
  v.page->goTo(1);
  QCoro::waitFor(v.page->save());
  EXPECT_EQ(saved.entryList(QDir::Files).size(), 2);
  v.page->goTo(2);
  QCoro::waitFor(v.page->save());
  // Two notices for the png and one for the gif: the picture that is not cached adds neither a
  // notice nor a file.
  EXPECT_EQ(notices.size(), 3);
  EXPECT_EQ(saved.entryList(QDir::Files).size(), 2);
  // Saving after the viewer closed does nothing.
  auto late = v.page->save();
  // The save has already been called when the viewer closes. Waiting for it afterwards shows that
  // it still ends and does not hang on the closed page.
  v.page->close();
  QCoro::waitFor(std::move(late));
  EXPECT_EQ(notices.size(), 3);
}

// A document of a file or a chat at the server double: the viewer has no copy of it until it is
// saved or shared, and the system's opener is the test's.
class DocumentViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(world.ok());
    kept = app::Utility::systemOpener();
    // systemOpener() returns a reference, so assigning replaces the opener for the whole process.
    // The lambda holds this fixture's address and must be gone before the fixture is, which
    // TearDown sees to.
    app::Utility::systemOpener() = [this](const QUrl& url) {
      opened << url;
      // Reports success while only recording the address, so nothing opens on the machine running
      // the tests.
      return true;
    };
  }
  void TearDown() override { app::Utility::systemOpener() = kept; }

  QString blob(const QString& name, int size) {
    // Has the server double make up a file of this name and size, which is then served under
    // files/.
    world.post("media/blobs", QJsonObject{{"name", name}, {"size", size}});
    return world.files().toString() + name;
  }
  int gets(const QString& name) const {
    int n = 0;
    for (const auto& e : world.requests()) {
      const QJsonObject r = e.toObject();
      if (r.value("method").toString() == "GET" && r.value("path").toString().endsWith("files/" + name)) ++n;
    }
    return n;
  }

  testsupport::DevServerWorld world;
  app::testing::MediaFolders folders;
  app::Utility::SystemOpener kept;
  QList<QUrl> opened;
};

// Download fetches the document once and saves it into Downloads saying so, typed by the name it
// was chosen under (an upload's address has no extension); share then finds it cached and opens
// its folder; a document the server does not have is said to have failed, and nothing is saved
// or opened.
TEST_F(DocumentViewerTest, ADocumentIsFetchedToBeSavedAndSharedAndAFailureIsSaid) {
  // The address ends in a bare 6, so the .pdf of the saved copy can come only from the chosen name
  // passed to the viewer.
  const QString pdf = blob("uploads/00000001/6", 5000);
  const QString gone = world.files().toString() + "missing.docx";
  Viewer v({pdf, gone}, 0, {QStringLiteral("قرارداد اجاره.pdf"), QString()});
  QSignalSpy notices(v.page.data(), &MediaFullScreenPage::notice);
  // Empties the log, so the count of GETs below starts with the viewer's own.
  world.del("requests");

  QCoro::waitFor(v.page->save());
  ASSERT_EQ(notices.size(), 1);
  EXPECT_EQ(notices[0][0].toString(), "سند در پوشه Downloads ذخیره شد.");
  const QDir saved(folders.path("Downloads/Folvan"));
  EXPECT_EQ(saved.entryList(QDir::Files), QStringList({app::FileUtil::md5Hex(pdf) + ".pdf"}));
  QFile copy(saved.filePath(app::FileUtil::md5Hex(pdf) + ".pdf"));
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  // Fetches the same document directly to compare the saved bytes; this adds one GET to the log.
  const auto served = world.call("GET", "files/uploads/00000001/6");
  ASSERT_EQ(served.status, 200);
  EXPECT_EQ(copy.readAll(), served.body);

  QCoro::waitFor(v.page->share());
  const QString cache = app::FileUtil::temporaryDir() + "/cachevideo";
  EXPECT_TRUE(cache.startsWith(folders.path("cache")));
  // What is opened is the folder, not the document in it.
  EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(cache)});
  EXPECT_TRUE(QFileInfo::exists(cache + '/' + app::FileUtil::md5Hex(pdf) + ".pdf"));
  EXPECT_EQ(gets("uploads/00000001/6"), 2) << "fetched once, then taken from its cache (the other GET is the test's)";

  v.page->goTo(1);
  QCoro::waitFor(v.page->save());
  // Save and share each try and each report their own failure, which makes three notices together
  // with the successful save.
  QCoro::waitFor(v.page->share());
  ASSERT_EQ(notices.size(), 3);
  EXPECT_EQ(notices[1][0].toString(), "دریافت سند انجام نشد.");
  EXPECT_EQ(notices[2][0].toString(), "دریافت سند انجام نشد.");
  EXPECT_EQ(saved.entryList(QDir::Files).size(), 1);
  EXPECT_EQ(opened.size(), 1);
}

// A viewer closed while its document is still coming takes the download with it: what waited
// for it ends at once, though the server has not answered, and says nothing.
TEST_F(DocumentViewerTest, ClosingTheViewerEndsADocumentStillComing) {
  const QString pdf = blob("slow.pdf", 5000);
  // The server takes the request but leaves it unanswered while the fault stands, so the download
  // cannot finish on its own.
  world.post("faults", QJsonObject{{"path", "files/slow.pdf"}, {"hold", true}});
  Viewer v({pdf});
  QSignalSpy notices(v.page.data(), &MediaFullScreenPage::notice);
  // The counter covers more than this viewer, so the test compares with its value beforehand and
  // not with zero.
  const int before = app::ownedCoroutinesRunning();
  // Detached and not awaited: waiting here would block on the held reply, and the viewer could
  // never be closed.
  v.page->share().detach();
  v.page->save().detach();
  // Makes sure the request has reached the server, so that closing interrupts a running download
  // and not one yet to start.
  ASSERT_TRUE(QTest::qWaitFor([&] { return world.heldRequests() == 1; }, 10000));
  ASSERT_GT(app::ownedCoroutinesRunning(), before) << "the share waits for its document";
  v.page->close();
  // The fault is still in place here, so the coroutines can have ended only through the closing
  // and not through an answer.
  EXPECT_TRUE(QTest::qWaitFor([&] { return v.page.isNull() && app::ownedCoroutinesRunning() == before; }, 5000))
      << app::ownedCoroutinesRunning() - before << " coroutines never ended";
  EXPECT_TRUE(notices.isEmpty());
  EXPECT_TRUE(opened.isEmpty());
  world.del("faults");
}

class VideoPreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(world.ok());
    // Shared by the whole process: set before a preview is built, and switched off again in
    // TearDown.
    platform::MpvPlayer::defaultNullOutput() = true;
    const auto reply = world.call("GET", "files/clip.mp4");
    ASSERT_EQ(reply.status, 200);
    // Kept as the reference for what a full cache file must contain, and cut short to make partial
    // ones.
    clip = reply.body;
    url = world.files().toString() + "clip.mp4";
    // The tests write cache files before a preview exists, and QFile::open does not create
    // folders.
    QDir().mkpath(QFileInfo(VideoPreview::cachePath(url)).path());
    // Drops the GET made above, so gets() shows only what the preview asked for.
    world.del("requests");
  }
  void TearDown() override { platform::MpvPlayer::defaultNullOutput() = false; }

  // Returns the whole records and not a count, because the resume test reads their headers.
  QJsonArray gets() const {
    QJsonArray out;
    for (const auto& e : world.requests()) {
      const QJsonObject r = e.toObject();
      if (r.value("method").toString() == "GET" && r.value("path").toString().endsWith("files/clip.mp4")) out << r;
    }
    return out;
  }

  testsupport::DevServerWorld world;
  app::testing::MediaFolders folders;
  QByteArray clip;
  QString url;
};

TEST_F(VideoPreviewTest, AWholeCachedVideoPlaysFromDiskWithoutADownload) {
  const QString cached = VideoPreview::cachePath(url);
  // Unlike a cached picture, a cached video keeps the extension of its address after the digest.
  EXPECT_EQ(QFileInfo(cached).fileName(), app::FileUtil::md5Hex(url) + ".mp4");
  EXPECT_TRUE(cached.startsWith(folders.path("cache")));
  QFile f(cached);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(clip);
  f.close();
  VideoPreview preview(url, nullptr);
  preview.resize(640, 400);
  // player() is used only once ready() holds; the order of the two conditions matters.
  ASSERT_TRUE(QTest::qWaitFor([&] { return preview.ready() && preview.player()->loaded(); }, 10000));
  EXPECT_EQ(preview.player()->source(), cached);
  EXPECT_TRUE(gets().isEmpty());
}

TEST_F(VideoPreviewTest, APartlyCachedVideoResumesAndSwitchesToTheFile) {
  const QString cached = VideoPreview::cachePath(url);
  // An unfinished download lies beside the final name with .part added, so the final name stands
  // only for a finished file.
  QFile part(cached + ".part");
  ASSERT_TRUE(part.open(QIODevice::WriteOnly));
  part.write(clip.left(20000));
  part.close();
  VideoPreview preview(url, nullptr);
  QSignalSpy switched(&preview, &VideoPreview::switchedToCache);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !switched.isEmpty(); }, 10000));
  EXPECT_EQ(preview.player()->source(), cached);
  EXPECT_GE(preview.switchedAt(), 0);
  QFile whole(cached);
  ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
  // Equal bytes show that the rest was joined on exactly at 20000: a repeated or lost stretch
  // would differ here.
  EXPECT_EQ(whole.readAll(), clip);
  bool resumed = false;
  for (const auto& g : gets()) {
    // The stored bytes are numbers 0 to 19999, so the first one missing is 20000. The log may hold
    // other GETs of the clip, and one with this range is enough.
    if (g.toObject().value("headers").toObject().value("range").toString() == "bytes=20000-") resumed = true;
  }
  EXPECT_TRUE(resumed);
}

TEST_F(VideoPreviewTest, AVideoCachedAtAnUnknownLengthIsNotTakenAsWhole) {
  // The host that ignores ranges still reports a length; a cache file shorter than it is no cache.
  const QString cached = VideoPreview::cachePath(url);
  QFile f(cached);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // A short file under the final name, without .part, looks finished; only a comparison with the
  // length the server reports can tell that it is not.
  f.write(clip.left(1000));
  f.close();
  VideoPreview preview(url, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return preview.ready(); }, 10000));
  // Playing from the address and not from the path shows that the short file was passed over.
  EXPECT_EQ(preview.player()->source(), url);
}

}  // namespace
