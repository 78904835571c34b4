/*
 * Runs the player on a real clip fetched from the development server, to check which sources it
 * opens and what it reports while playing. Its signals arrive through the Qt event loop, so the
 * tests wait with qWaitFor, which keeps the loop running, and give up after a time limit.
 */
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "platform/mpv_player.h"
#include "testsupport/dev_server_world.h"

#include <gtest/gtest.h>

namespace {

using platform::MpvPlayer;

// Gives each test the same clip twice: in a folder the tests can allow, and in a second one that
// stays outside. If a step of SetUp fails, googletest does not run the test body.
class MpvPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(world.ok()) << world.error().toStdString();
    const auto reply = world.call("GET", "files/clip.mp4");
    ASSERT_EQ(reply.status, 200);
    ASSERT_TRUE(QDir().mkpath(allowed.filePath("cachevideo")));
    clip = allowed.filePath("cachevideo/clip.mp4");
    QFile f(clip);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reply.body);
    f.close();
    outsideClip = outside.filePath("clip.mp4");
    ASSERT_TRUE(QFile::copy(clip, outsideClip));
  }

  testsupport::DevServerWorld world;
  QTemporaryDir allowed;
  QTemporaryDir outside;
  QString clip;
  QString outsideClip;
};

TEST_F(MpvPlayerTest, OnlyWebAddressesAndFilesOfItsFoldersAreOpened) {
  MpvPlayer player(true, nullptr);
  ASSERT_TRUE(player.isValid());
  player.setAllowedFolders({allowed.path()});
  // The link lies in the allowed folder but leads to the outside clip, so it is refused only if
  // links are resolved before the folders are compared.
  ASSERT_TRUE(QFile::link(outsideClip, allowed.filePath("cachevideo/link.mp4")));
  // The "../../" case climbs out of the allowed folder to its parent, where the other temporary
  // folder lies too, and so names the outside clip. The upper-case HTTPS shows that the scheme's
  // case does not matter; a relative path and a file URL are refused even though both name the
  // allowed clip.
  const struct {
    QString source;
    bool allowed;
  } cases[] = {
      {clip, true},
      {world.files().toString() + "clip.mp4", true},
      {"HTTPS://example.org/v.mp4", true},
      {outsideClip, false},
      {allowed.filePath("cachevideo/link.mp4"), false},
      {allowed.filePath("cachevideo/../../") + QFileInfo(outside.path()).fileName() + "/clip.mp4", false},
      {"cachevideo/clip.mp4", false},
      {QUrl::fromLocalFile(clip).toString(), false},
      {"ftp://127.0.0.1/clip.mp4", false},
      {"av://lavfi:testsrc", false},
      {"ytdl://x", false},
      {"-", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(player.isAllowed(c.source), c.allowed) << c.source.toStdString();
  }
  EXPECT_FALSE(player.open(outsideClip));
  // A refused open must not leave the source behind as if it were playing.
  EXPECT_TRUE(player.source().isEmpty());
}

TEST_F(MpvPlayerTest, PlaysAFileFromWhereItIsAsked) {
  MpvPlayer player(true, nullptr);
  player.setAllowedFolders({allowed.path()});
  QSignalSpy loaded(&player, &MpvPlayer::fileLoaded);
  QList<double> positions;
  QObject::connect(&player, &MpvPlayer::positionChanged, [&](double s) { positions << s; });
  ASSERT_TRUE(player.open(clip, 2.0));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !loaded.isEmpty() && !positions.isEmpty(); }, 10000));
  // Even the first position reported has to be near the 2 seconds asked for: playing from 0 and
  // jumping afterwards would report a smaller one first.
  EXPECT_GE(positions.first(), 1.9);
  EXPECT_TRUE(QTest::qWaitFor([&] { return player.duration() > 3.5; }, 5000));
  EXPECT_FALSE(player.paused());
}

TEST_F(MpvPlayerTest, TheEndIsReportedOnceAndTheFileStaysOpenPaused) {
  MpvPlayer player(true, nullptr);
  player.setAllowedFolders({allowed.path()});
  QSignalSpy ended(&player, &MpvPlayer::endOfFile);
  ASSERT_TRUE(player.open(clip));
  // The seek below is counted back from the end, so the duration has to be known first.
  ASSERT_TRUE(QTest::qWaitFor([&] { return player.duration() > 1; }, 10000));
  // Near the end, so that the test does not wait for the whole clip.
  player.seek(player.duration() - 0.5);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !ended.isEmpty(); }, 10000));
  // The pause may be reported after the end, so it is waited for; the count of signals is checked
  // only then.
  EXPECT_TRUE(QTest::qWaitFor([&] { return player.paused(); }, 5000));
  EXPECT_EQ(ended.size(), 1);
  // Played again from the start, it ends again.
  player.seek(player.duration() - 0.5);
  // The player paused itself at the end, so the seek alone would not bring it there again.
  player.play();
  ASSERT_TRUE(QTest::qWaitFor([&] { return ended.size() == 2; }, 10000));
}

// No folders are allowed here, as a web address does not need them.
TEST_F(MpvPlayerTest, StreamsAWebAddress) {
  MpvPlayer player(true, nullptr);
  QSignalSpy loaded(&player, &MpvPlayer::fileLoaded);
  QSignalSpy failed(&player, &MpvPlayer::failed);
  ASSERT_TRUE(player.open(world.files().toString() + "clip.mp4"));
  // Waiting for either signal lets a failed load end the wait at once instead of after ten
  // seconds.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !loaded.isEmpty() || !failed.isEmpty(); }, 10000));
  EXPECT_TRUE(failed.isEmpty());
  int gets = 0;
  for (const auto& entry : world.requests()) {
    const QJsonObject r = entry.toObject();
    if (r.value("method").toString() == "GET" && r.value("path").toString().endsWith("files/clip.mp4")) ++gets;
  }
  EXPECT_GE(gets, 1);
}

}  // namespace
