// The animation view over real Lottie files: frames drawn by rlottie, the three ways of
// playing, and a file that is missing or broken.

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/common/widget/lottie_view.h"

#include <gtest/gtest.h>

namespace {

using app::LottieView;

// A 10-frame square that moves from the left edge to the right at 100 frames a second.
const char* kMovingSquare = R"({"v":"5.7.4","fr":100,"ip":0,"op":10,"w":100,"h":100,"nm":"t","ddd":0,"assets":[],
"layers":[{"ddd":0,"ind":1,"ty":4,"nm":"sq","sr":1,"ks":{"o":{"a":0,"k":100},"r":{"a":0,"k":0},
"p":{"a":1,"k":[{"t":0,"s":[20,50,0],"e":[80,50,0],"i":{"x":[1],"y":[1]},"o":{"x":[0],"y":[0]}},{"t":9}]},
"a":{"a":0,"k":[0,0,0]},"s":{"a":0,"k":[100,100,100]}},"ao":0,
"shapes":[{"ty":"rc","nm":"r","d":1,"s":{"a":0,"k":[20,20]},"p":{"a":0,"k":[0,0]},"r":{"a":0,"k":0}},
{"ty":"fl","nm":"f","c":{"a":0,"k":[1,0,0,1]},"o":{"a":0,"k":100},"r":1}],"ip":0,"op":10,"st":0,"bm":0}]})";

// GoogleTest builds a new fixture for each test, so each has its own directory with a fresh
// square.json. The directory is removed when the fixture is destroyed.
class LottieViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    path_ = write(QStringLiteral("square.json"), kMovingSquare);
  }
  // EXPECT is used because ASSERT can't be used in a function that returns a value. The file is
  // closed when this returns, so the content is on disk before a view reads it.
  QString write(const QString& name, const QByteArray& content) {
    const QString path = dir_.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path;
  }
  // The thresholds of 200 leave out faint, blended edge pixels.
  static int redPixels(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (qRed(image.pixel(x, y)) > 200 && qAlpha(image.pixel(x, y)) > 200) ++n;
    return n;
  }
  QTemporaryDir dir_;
  QString path_;
};

TEST_F(LottieViewTest, FramesAreDrawnWhereTheKeyframesPutTheShape) {
  const QImage first = LottieView::renderFile(path_, 0, QSize(100, 100));
  const QImage last = LottieView::renderFile(path_, 9, QSize(100, 100));
  ASSERT_FALSE(first.isNull());
  // The square covers 20 by 20, or 400 pixels, so 300 leaves room for soft edges.
  EXPECT_GT(redPixels(first), 300);
  EXPECT_EQ(qRed(first.pixel(20, 50)), 255);
  EXPECT_EQ(qAlpha(first.pixel(80, 50)), 0);
  EXPECT_EQ(qRed(last.pixel(80, 50)), 255);
  EXPECT_EQ(qAlpha(last.pixel(20, 50)), 0);
  // Scaled to fit with the aspect ratio kept: a wide picture centres the square field.
  const QImage wide = LottieView::renderFile(path_, 0, QSize(200, 100));
  // The 100 wide field sits 50 pixels in from the left, so the square's centre moves from x 20 to
  // x 70, and x 20 falls in the empty margin.
  EXPECT_EQ(qRed(wide.pixel(70, 50)), 255);
  EXPECT_EQ(qAlpha(wide.pixel(20, 50)), 0);
}

TEST_F(LottieViewTest, OncePlaysToTheLastFrameAndStaysThere) {
  LottieView view(path_, LottieView::Mode::once);
  view.resize(100, 100);
  QSignalSpy finished(&view, &LottieView::finished);
  ASSERT_TRUE(view.isLoaded());
  EXPECT_EQ(view.frameCount(), 10);
  EXPECT_TRUE(view.isPlaying());
  // Ten frames at 100 a second last about 0.1 seconds; the two seconds are only an upper limit.
  ASSERT_TRUE(finished.wait(2000));
  EXPECT_EQ(view.currentFrame(), 9);
  EXPECT_FALSE(view.isPlaying());
  // This wait is as long as a whole run, enough for an unwanted second round or signal to show.
  QTest::qWait(100);
  EXPECT_EQ(view.currentFrame(), 9);
  EXPECT_EQ(finished.count(), 1);
  view.restart();
  EXPECT_EQ(view.currentFrame(), 0);
  EXPECT_TRUE(view.isPlaying());
}

TEST_F(LottieViewTest, LoopStartsOverAndFirstFrameStaysStill) {
  LottieView loop(path_, LottieView::Mode::loop);
  QSignalSpy finished(&loop, &LottieView::finished);
  int wrapped = 0, last = 0;
  QElapsedTimer timer;
  timer.start();
  // A round takes about 0.1 seconds, so 600 ms hold about six. A drop in the frame number counts
  // as one wrap; slow polling can miss some, which is why only two are required.
  while (timer.elapsed() < 600) {
    QTest::qWait(5);
    if (loop.currentFrame() < last) ++wrapped;
    last = loop.currentFrame();
  }
  EXPECT_GE(wrapped, 2);
  EXPECT_TRUE(loop.isPlaying());
  EXPECT_EQ(finished.count(), 0);

  LottieView still(path_, LottieView::Mode::firstFrame);
  EXPECT_FALSE(still.isPlaying());
  // In this mode a request to play has no effect, and frame 0 is still drawn.
  still.setPlaying(true);
  QTest::qWait(100);
  EXPECT_EQ(still.currentFrame(), 0);
  still.resize(100, 100);
  const QImage shown = still.grab().toImage();
  EXPECT_GT(redPixels(shown), 300);

  loop.setPlaying(false);
  const int stopped = loop.currentFrame();
  // A running loop would move about eight frames in this time, so it could not land on the same
  // frame by completing a round.
  QTest::qWait(80);
  EXPECT_EQ(loop.currentFrame(), stopped);
}

TEST_F(LottieViewTest, AMissingOrBrokenFileShowsNothing) {
  // Three kinds of failure are covered: no file, JSON cut off in the middle, and an empty file.
  // Each must leave the view unloaded with no frames, and the static renderFile must return a null
  // image.
  for (const QString& path : {dir_.filePath(QStringLiteral("absent.json")),
                              write(QStringLiteral("broken.json"), "{\"v\":\"5.7\",\"layers\":["),
                              write(QStringLiteral("empty.json"), "")}) {
    LottieView view(path, LottieView::Mode::loop);
    EXPECT_FALSE(view.isLoaded()) << path.toStdString();
    EXPECT_FALSE(view.isPlaying());
    EXPECT_EQ(view.frameCount(), 0);
    view.resize(50, 50);
    (void)view.grab();  // draws nothing, does not crash
    EXPECT_TRUE(LottieView::renderFile(path, 0, QSize(50, 50)).isNull());
  }
  // A later good source plays.
  LottieView view(dir_.filePath(QStringLiteral("absent.json")));
  // No mode was given to this view, so playing after setSource also shows that the default mode
  // starts by itself.
  view.setSource(path_);
  EXPECT_TRUE(view.isLoaded());
  EXPECT_TRUE(view.isPlaying());
}

}  // namespace
