/*
 * Checks how the file helper sorts names, paths and web addresses by extension, picks badges,
 * names and saves copies, writes files and hands local files to the system. The name and badge
 * tests compare texts and colours and touch no disk. The tests that write files each work inside
 * their own MediaFolders object. The last one also takes over the "file" scheme, so the addresses
 * can be read back instead of being opened.
 */
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QUrl>

#include "app/common/util/file_util.h"
#include "app/common/values/f_colors.h"
#include "media_test_env.h"

#include <gtest/gtest.h>

namespace {

using app::FileUtil;

// A name and the answers expected for it. The extension keeps its dot and its case; the label is
// the same text in upper case without the dot, or "FILE" when nothing is left, as for "README" and
// "name.". A name may be of no kind at all, like the archive.
struct Kind {
  const char* name;
  const char* extension;
  bool image, video, audio, document;
  const char* label;
};

TEST(FileUtil, KindsNamesAndLabelsComeFromTheExtension) {
  const Kind cases[] = {
      {"Photo.JPEG", ".JPEG", true, false, false, false, "JPEG"},
      {"README", "", false, false, false, false, "FILE"},
      {"clip.m4v", ".m4v", false, true, false, false, "M4V"},
      {"voice.OPUS", ".OPUS", false, false, true, false, "OPUS"},
      {"sheet.ods", ".ods", false, false, false, true, "ODS"},
      {"slides.odp", ".odp", false, false, false, false, "ODP"},
      {"https://cdn.example.org/a/b.c/picture.webp", ".webp", true, false, false, false, "WEBP"},
      {"archive.tar.gz", ".gz", false, false, false, false, "GZ"},
      {"name.", ".", false, false, false, false, "FILE"},
      // Only the last segment names a type: never the host, a folder, a query or a fragment.
      {"http://127.0.0.1:8767/files/uploads/00000001/6", "", false, false, false, false, "FILE"},
      {"https://cdn.example.org/v1.2/plan", "", false, false, false, false, "FILE"},
      {"https://x.org/docs/lease.PDF?v=1.5#p.2", ".PDF", false, false, false, true, "PDF"},
      {"C:\\work.d\\README", "", false, false, false, false, "FILE"},
  };
  for (const Kind& k : cases) {
    const QString name = QString::fromUtf8(k.name);
    EXPECT_EQ(FileUtil::getFileExtension(name), QString::fromUtf8(k.extension)) << k.name;
    EXPECT_EQ(FileUtil::isImage(name), k.image) << k.name;
    EXPECT_EQ(FileUtil::isVideo(name), k.video) << k.name;
    EXPECT_EQ(FileUtil::isAudio(name), k.audio) << k.name;
    EXPECT_EQ(FileUtil::isDocument(name), k.document) << k.name;
    EXPECT_EQ(FileUtil::getDocumentLabel(name), QString::fromUtf8(k.label)) << k.name;
  }
  EXPECT_EQ(FileUtil::getFileName(QStringLiteral("C:\\a\\b.pdf")), "b.pdf");
  EXPECT_EQ(FileUtil::getFileName(QStringLiteral("https://x.org/v/clip.mp4")), "clip.mp4");
  EXPECT_EQ(FileUtil::getFileName(QStringLiteral("plain")), "plain");
  EXPECT_EQ(FileUtil::documentExtensions().first(), "pdf");
  EXPECT_EQ(FileUtil::documentExtensions().size(), 13);
  EXPECT_EQ(FileUtil::audioExtensions().last(), "mpga");
}

TEST(FileUtil, DocumentBadgesByExtension) {
  // The day colours must be set before the table is built, because its "a.txt" entry copies
  // secondaryTextColor at that moment.
  app::FColors::nightMode = false;
  app::FColors::setColors();
  const struct {
    const char* name;
    QColor color;
    const char* icon;
  } cases[] = {
      {"a.PDF", QColor(0xFF5252), "file-pdf-box"},
      {"a.rtf", QColor(0x448AFF), "file-word"},
      {"a.ods", QColor(0x4CAF50), "file-excel"},
      {"a.odp", QColor(0xFF5722), "file-powerpoint"},
      {"a.7z", QColor(0xFFC107), "folder-zip"},
      {"a.txt", app::FColors::secondaryTextColor, "file-document-outline"},
  };
  // A badge does not depend on isDocument: ".odp" has its own colour and icon here, though the
  // table above does not count it as a document.
  for (const auto& c : cases) {
    EXPECT_EQ(FileUtil::getDocumentColor(QString::fromUtf8(c.name)), c.color) << c.name;
    EXPECT_EQ(FileUtil::getDocumentIcon(QString::fromUtf8(c.name)), c.icon) << c.name;
  }
}

TEST(FileUtil, CopyNamesNeverCarryAPeersPathText) {
  // The stem is the MD5 of the whole address in 32 hex digits, so pictures of the same name from
  // different addresses get different stems.
  const QString digest = FileUtil::md5Hex(QStringLiteral("https://x.org/a.png"));
  EXPECT_EQ(digest.size(), 32);
  EXPECT_EQ(FileUtil::copyName(QStringLiteral("https://x.org/a.png")), digest + ".png");
  // Anything beyond a short plain extension is dropped.
  for (const char* address : {"https://x.org/a.b/../../etc", "https://x.org/a./x", "https://x.org/clip.abcdef",
                              "https://x.org/noext", "https://x.org/a.p g"}) {
    // "etc", "x" and "noext" have no extension in their last segment, "abcdef" is too long, and "p
    // g" contains a space, so the bare digest remains.
    const QString name = FileUtil::copyName(QString::fromUtf8(address));
    EXPECT_EQ(name, FileUtil::md5Hex(QString::fromUtf8(address))) << address;
  }
}

TEST(FileUtil, SavedPicturesNeverOverwriteAnEarlierCopy) {
  app::testing::MediaFolders folders;
  const QString source = folders.path(QStringLiteral("photo.png"));
  ASSERT_TRUE(FileUtil::writeToFile(QByteArray("first"), source));
  const auto first = FileUtil::saveToPicturesDir(source);
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, folders.path(QStringLiteral("Downloads/folvan/photo.png")));
  // The source gets new content before the next save, so an overwritten first copy would show by
  // reading "second".
  ASSERT_TRUE(FileUtil::writeAsString(QStringLiteral("second"), source));
  const auto second = FileUtil::saveToPicturesDir(source);
  const auto third = FileUtil::saveToPicturesDir(source);
  ASSERT_TRUE(second && third);
  // The number goes before the extension and starts at 2, the first copy counting as 1.
  EXPECT_EQ(*second, folders.path(QStringLiteral("Downloads/folvan/photo (2).png")));
  EXPECT_EQ(*third, folders.path(QStringLiteral("Downloads/folvan/photo (3).png")));
  QFile kept(*first);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), "first");
  EXPECT_FALSE(FileUtil::saveToPicturesDir(folders.path(QStringLiteral("missing.png"))));
}

TEST(FileUtil, WritingReplacesAndReportsAFolderThatIsNotThere) {
  app::testing::MediaFolders folders;
  const QString path = folders.path(QStringLiteral("note.txt"));
  ASSERT_TRUE(FileUtil::writeAsString(QStringLiteral("a longer first text"), path));
  // The second text is shorter on purpose: if the old content were not cut off, its tail would
  // still be there.
  ASSERT_TRUE(FileUtil::writeAsString(QStringLiteral("short"), path));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), "short");
  // Missing parent folders are not created; the write just reports false.
  EXPECT_FALSE(FileUtil::writeToFile("x", folders.path(QStringLiteral("no/such/dir/file"))));
}

// Receives what the system would have opened.
class Opened : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> urls;
 public slots:
  // Qt calls this by its name, given as text to setUrlHandler, so it must stay a slot that takes a
  // QUrl. That is also why the class needs Q_OBJECT and the moc include at the end.
  void open(const QUrl& url) { urls << url; }
};

TEST(FileUtil, OnlyExistingLocalFilesGoToTheSystem) {
  app::testing::MediaFolders folders;
  Opened opened;
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
  const QString song = folders.path(QStringLiteral("song.mp3"));
  ASSERT_TRUE(FileUtil::writeToFile("ID3", song));
  EXPECT_FALSE(FileUtil::openAudio(QString()));
  EXPECT_FALSE(FileUtil::openAudio(folders.path(QStringLiteral("gone.mp3"))));
  EXPECT_FALSE(FileUtil::openImage(folders.path(QStringLiteral("gone.png"))));
  EXPECT_TRUE(FileUtil::openAudio(song));
  EXPECT_TRUE(FileUtil::openImage(song));
  // The handler has to be removed before the local receiver is destroyed, and so that later tests
  // do not inherit it.
  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
  // Five calls but two addresses: the empty path and the two missing files sent nothing. For a
  // song the file itself is handed over, for a picture the folder it lies in.
  ASSERT_EQ(opened.urls.size(), 2);
  EXPECT_EQ(opened.urls[0], QUrl::fromLocalFile(song));
  EXPECT_EQ(opened.urls[1], QUrl::fromLocalFile(folders.path()));
}

}  // namespace

#include "media_file_util_test.moc"
