/*
 * Exercises picture shrinking at two levels: the bare size rules, by a table of dimensions and
 * weights given to Luban::plan, and whole runs of Luban::compressImage on real files. The fixture
 * draws its sources into one temporary folder and sends results to another, so listing the second
 * shows what a run left behind. A run yields the source's own path when the picture is kept, the
 * path of a new WebP when it is re-encoded, or nothing when the input cannot be used. The encoder
 * path is shared by the whole process, so a test that overrides it must also put it back.
 */
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <qcoro/qcorotask.h>

#include "app/common/util/luban.h"

#include <gtest/gtest.h>

namespace {

using app::Luban;

TEST(Luban, SizeRulesChooseTheBox) {
  // bw and bh are compared only where keep is false. 1201x901 comes out as 1202x902, each odd side
  // one up, while divisions drop the fraction: 4989 halves to 2494 and 12000x9000 comes to
  // 1333x1000. One pixel more, 4990, is quartered to 1247. A side of 1664 is halved even at 10 KB,
  // but 1663x1663 at 149 KB is kept.
  const struct {
    int w, h;
    double kb;
    bool keep;
    int bw, bh;
  } cases[] = {
      {1200, 900, 120, true, 1200, 900},
      {1201, 901, 300, false, 1202, 902},
      {901, 1201, 300, false, 902, 1202},
      {3000, 2000, 50, false, 1500, 1000},
      {2000, 3000, 50, false, 1000, 1500},
      {6000, 4000, 50, false, 1500, 1000},
      {12000, 9000, 50, false, 1333, 1000},
      {2600, 1400, 10, false, 1300, 700},
      {1200, 650, 150, true, 1200, 650},
      // Below 1280 on its long side, 200 KB or more: re-encoded at its own size.
      {1200, 660, 300, false, 1200, 660},
      {4000, 1000, 10, false, 4000, 1000},
      {8000, 3000, 10, false, 2666, 1000},
      {6000, 1500, 10, false, 3000, 750},
      {1664, 1664, 10, false, 832, 832},
      {4989, 4989, 10, false, 2494, 2494},
      {4990, 4990, 10, false, 1247, 1247},
      {1663, 1663, 149, true, 1663, 1663},
  };
  for (const auto& c : cases) {
    const Luban::Plan p = Luban::plan(c.w, c.h, c.kb);
    EXPECT_EQ(p.keep, c.keep) << c.w << "x" << c.h;
    if (!c.keep) {
      EXPECT_EQ(p.width, c.bw) << c.w << "x" << c.h;
      EXPECT_EQ(p.height, c.bh) << c.w << "x" << c.h;
    }
  }
  // The box is an upper bound: ffmpeg fits the picture inside 1202x902 and keeps its proportions.
  // With -y it overwrites an existing output without asking.
  EXPECT_EQ(Luban::encoderArguments(1202, 902, "/a/src.png", "/t/out.webp"),
            QStringList({"-y", "-i", "/a/src.png", "-vf", "scale=1202:902:force_original_aspect_ratio=decrease", "-q:v",
                         "80", "/t/out.webp"}));
  EXPECT_EQ(Luban::encoderPath(), "/usr/bin/ffmpeg");
}

class LubanFiles : public ::testing::Test {
 protected:
  // A PNG of the size; noisy pictures weigh hundreds of KB, plain ones a few.
  QString picture(const QString& name, int w, int h, bool noisy) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    if (noisy) {
      auto* rng = QRandomGenerator::global();
      for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        // The top byte stays ff and only the colour bits are random; noise hardly compresses,
        // which is what makes the file heavy.
        for (int x = 0; x < w; ++x) line[x] = 0xff000000u | (rng->generate() & 0xffffff);
      }
    }
    const QString path = source.filePath(name);
    // EXPECT_ and not ASSERT_, because ASSERT_ returns without a value and this helper must return
    // the path.
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
  }
  QStringList written() const { return QDir(target.path()).entryList(QDir::Files); }
  app::CompressObject request(const QString& path) const { return {path, target.path(), 80}; }

  QTemporaryDir source;
  QTemporaryDir target;
};

TEST_F(LubanFiles, SmallPicturesComeBackAsTheyAre) {
  const QString small = picture("small.png", 1000, 800, false);
  // A precondition: were the plain picture heavier than this, the test would no longer be about a
  // small one.
  ASSERT_LT(QFileInfo(small).size(), 150 * 1024);
  EXPECT_EQ(QCoro::waitFor(Luban::compressImage(request(small))), QFileInfo(small).absoluteFilePath());
  EXPECT_TRUE(written().isEmpty());
}

TEST_F(LubanFiles, LargerPicturesBecomeWebPInTheirBox) {
  // 5200x3900 is quartered to 1300x975. The two noisy rows keep their size and change only in
  // format, since their weight alone calls for re-encoding.
  const struct {
    int w, h;
    bool noisy;
    QSize out;
  } cases[] = {
      {1000, 800, true, {1000, 800}},
      {3200, 2400, false, {1600, 1200}},
      {5200, 3900, false, {1300, 975}},
      {6000, 1500, false, {3000, 750}},
      {1200, 660, true, {1200, 660}},
  };
  for (const auto& c : cases) {
    const QString path = picture(QStringLiteral("p%1x%2.png").arg(c.w).arg(c.h), c.w, c.h, c.noisy);
    const auto out = QCoro::waitFor(Luban::compressImage(request(path)));
    ASSERT_TRUE(out) << c.w << "x" << c.h;
    EXPECT_TRUE(out->startsWith(target.path() + "/img_")) << out->toStdString();
    EXPECT_TRUE(out->endsWith(".webp"));
    QImageReader reader(*out);
    EXPECT_EQ(reader.format(), "webp");
    EXPECT_EQ(reader.size(), c.out) << c.w << "x" << c.h;
  }
}

TEST_F(LubanFiles, WhatIsNoPictureYieldsNothing) {
  const QString text = source.filePath("notes.txt");
  QFile f(text);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // 400 KB is well above the 150 KB the size table still keeps, so a low weight cannot explain the
  // outcome.
  f.write(QByteArray(400 * 1024, 'x'));
  f.close();
  EXPECT_FALSE(QCoro::waitFor(Luban::compressImage(request(text))));
  EXPECT_FALSE(QCoro::waitFor(Luban::compressImage(request(source.filePath("gone.png")))));
  EXPECT_TRUE(written().isEmpty());
  // HEIC is uploaded as it came: nothing here decodes it.
  const QString heic = source.filePath("photo.HEIC");
  QFile h(heic);
  ASSERT_TRUE(h.open(QIODevice::WriteOnly));
  h.write(QByteArray::fromHex("0000001c6674797068656963"));
  h.close();
  EXPECT_EQ(QCoro::waitFor(Luban::compressImage(request(heic))), QFileInfo(heic).absoluteFilePath());
}

// Without a usable ffmpeg (none there, or one that fails) an ordinary photo is still shrunk into
// its box, by Qt's own writer.
TEST_F(LubanFiles, WithoutAUsableEncoderQtsWriterShrinksThePhoto) {
  const QString path = picture("photo.png", 2000, 1500, true);
  for (const char* program : {"/nonexistent/ffmpeg", "/bin/false"}) {
    SCOPED_TRACE(program);
    Luban::overrideEncoderPath(QString::fromLatin1(program));
    const auto out = QCoro::waitFor(Luban::compressImage(request(path)));
    // Reset before the assertions: a failing ASSERT_ leaves the test at once and would hand the
    // override on to later tests.
    Luban::overrideEncoderPath({});
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->startsWith(target.path() + "/img_")) << out->toStdString();
    QImageReader reader(*out);
    EXPECT_EQ(reader.format(), "webp");
    EXPECT_EQ(reader.size(), QSize(1000, 750));
  }
  EXPECT_EQ(written().size(), 2) << "nothing left behind by the failed encoder";
  EXPECT_EQ(Luban::encoderPath(), "/usr/bin/ffmpeg");
}

TEST_F(LubanFiles, TwoCallsAtOnceWriteTwoFiles) {
  const QString path = picture("big.png", 3200, 2400, false);
  // Both runs are started before either is awaited, with the same source and target folder, so
  // only distinct output names keep one from overwriting the other.
  auto first = Luban::compressImage(request(path));
  auto second = Luban::compressImage(request(path));
  const auto a = QCoro::waitFor(std::move(first));
  const auto b = QCoro::waitFor(std::move(second));
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  EXPECT_EQ(written().size(), 2);
}

}  // namespace
