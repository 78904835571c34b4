/*
 * Drives the network picture widget against a local server double, then checks decoding, the
 * spinner and the fitted painting on their own. A widget starts loading when it is built and the
 * tests spin the event loop until its status leaves loading; the server's request log then tells
 * how often a file was really asked for, and the cache folder tells what was kept. A picture that
 * fails ends at a placeholder, except that an avatar first tries the default picture on the file
 * host. The cache has a memory and a disk side, so a test of the disk side must clear memory
 * first.
 */
#include <QBuffer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QTest>

#include "app/common/util/file_util.h"
#include "app/common/values/material_colors.h"
#include "app/common/widget/circular_loading.h"
#include "app/common/widget/f_network_image.h"
#include "app/common/widget/network_image_cache.h"
#include "media_test_env.h"
#include "testsupport/dev_server_world.h"

#include <gtest/gtest.h>

namespace {

using app::FNetworkImage;
using Status = app::FNetworkImage::Status;

class NetworkImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes GoogleTest skip the test body, so no test runs against a server
    // that did not start.
    ASSERT_TRUE(world.ok()) << world.error().toStdString();
    // The default avatar is looked up under this host, so it has to be set before an avatar is
    // built.
    folders.setFileHost(world.files());
  }

  QString fileUrl(const QString& name) const { return world.files().toString() + name; }

  // The GETs of one served file.
  QList<qint64> getsOf(const QString& name) const {
    // Times come back in the order of the log, so neighbours can be subtracted to get the pause
    // between two attempts. JSON numbers are doubles, hence the conversion.
    QList<qint64> times;
    for (const auto& entry : world.requests()) {
      const QJsonObject r = entry.toObject();
      if (r.value("method").toString() == "GET" && r.value("path").toString().endsWith("/files/" + name)) {
        times << qint64(r.value("time").toDouble());
      }
    }
    return times;
  }

  static bool settled(const FNetworkImage& image) {
    // Replies arrive only while the event loop runs, which qWaitFor does. False means the picture
    // was still loading after ten seconds, so callers assert on it.
    return QTest::qWaitFor([&] { return image.status() != Status::loading; }, 10000);
  }

  testsupport::DevServerWorld world;
  app::testing::MediaFolders folders;
};

FNetworkImage::Options sized(const QString& url) {
  FNetworkImage::Options o;
  o.url = url;
  o.width = 80;
  o.height = 60;
  o.fit = app::ImageFit::cover;
  return o;
}

TEST_F(NetworkImageTest, BlankOrForeignAddressesShowThePlaceholderWithoutARequest) {
  for (const char* url : {"  ", "", "file:///etc/hostname", "ftp://127.0.0.1/x.png", "/tmp/x.png"}) {
    auto o = sized(QString::fromUtf8(url));
    o.placeholderIcon = QStringLiteral("image-album");
    FNetworkImage image(o);
    ASSERT_TRUE(settled(image)) << url;
    EXPECT_EQ(image.status(), Status::placeholder) << url;
    EXPECT_EQ(image.placeholderIconShown(), "image-album") << url;
  }
  // A real picture asked for after them: once it has come, any request of theirs came before it.
  FNetworkImage real(sized(fileUrl(QStringLiteral("images/property_1.png"))));
  ASSERT_TRUE(settled(real));
  for (const auto& entry : world.requests()) {
    const QString path = entry.toObject().value("path").toString();
    // Requests outside files/ are let through; what fails is any served file other than the real
    // picture.
    EXPECT_FALSE(path.contains("files/") && !path.endsWith("images/property_1.png")) << "asked for a file";
  }
}

TEST_F(NetworkImageTest, APictureShownTwiceIsFetchedOnceAndKeptUnderItsDigest) {
  const QString url = fileUrl(QStringLiteral("images/property_1.png"));
  {
    // The inner scope destroys this widget before memory is cleared below, so the second one
    // cannot profit from a picture the first still holds.
    FNetworkImage first(sized(url));
    EXPECT_EQ(first.status(), Status::loading);
    ASSERT_TRUE(settled(first));
    EXPECT_EQ(first.status(), Status::completed);
    EXPECT_FALSE(first.image().isNull());
  }
  const QString path = app::NetworkImageCache::cachePath(url);
  // The file name is the bare digest of the address, without an extension.
  EXPECT_TRUE(path.endsWith("/cacheimage/" + app::FileUtil::md5Hex(url)));
  EXPECT_TRUE(path.startsWith(folders.path("cache")));
  EXPECT_TRUE(QFileInfo(path).isFile());
  // A fresh process would have nothing in memory: only the disk cache serves the second one.
  app::NetworkImageCache::instance().clearMemory();
  FNetworkImage second(sized(url));
  ASSERT_TRUE(settled(second));
  EXPECT_EQ(second.status(), Status::completed);
  // Still one GET after two showings: the second was served without the network.
  EXPECT_EQ(getsOf(QStringLiteral("images/property_1.png")).size(), 1);
  // No temporary leftovers beside the cache file.
  EXPECT_EQ(QDir(app::NetworkImageCache::cacheDir()).entryList(QDir::Files).size(), 1);
}

TEST_F(NetworkImageTest, AMissingPictureIsAskedThreeTimesThenShowsThePlaceholderFile) {
  const QString placeholder = folders.path("stand-by.png");
  QImage stand(4, 4, QImage::Format_ARGB32);
  stand.fill(Qt::green);
  ASSERT_TRUE(stand.save(placeholder));
  auto o = sized(fileUrl(QStringLiteral("images/none.png")));
  o.placeholder = placeholder;
  FNetworkImage image(o);
  ASSERT_TRUE(settled(image));
  EXPECT_EQ(image.status(), Status::placeholder);
  EXPECT_FALSE(image.placeholderImage().isNull());
  const QList<qint64> times = getsOf(QStringLiteral("images/none.png"));
  // Three attempts give two pauses, and both must be at least 100 in the log's time. The server
  // may see a request late, so only a lower bound is checked.
  ASSERT_EQ(times.size(), 3);
  EXPECT_GE(times[1] - times[0], 100);
  EXPECT_GE(times[2] - times[1], 100);
  // A cache file left by a failure would be taken for the picture the next time this address is
  // shown.
  EXPECT_FALSE(QFileInfo::exists(app::NetworkImageCache::cachePath(o.url)));
}

TEST_F(NetworkImageTest, BytesThatAreNoPictureAreNotKept) {
  // The double now serves 2048 bytes under a .png name. The address looks right and the download
  // succeeds, so only the content can turn it down.
  world.post("media/blobs", QJsonObject{{"name", "noise.png"}, {"size", 2048}});
  FNetworkImage image(sized(fileUrl(QStringLiteral("noise.png"))));
  ASSERT_TRUE(settled(image));
  EXPECT_EQ(image.status(), Status::placeholder);
  // sized() sets no icon, and none is made up for it.
  EXPECT_EQ(image.placeholderIconShown(), "");
  EXPECT_FALSE(QFileInfo::exists(app::NetworkImageCache::cachePath(fileUrl(QStringLiteral("noise.png")))));
}

TEST_F(NetworkImageTest, AnAvatarWithoutAPictureShowsTheDefaultAvatar) {
  // "MISSING" is only a marker: the real address depends on the running server and is put in
  // below. Both an absent address and one that fails must end at the same default picture.
  for (const char* url : {"", "MISSING"}) {
    const QString address = QString::fromUtf8(url) == "MISSING" ? fileUrl(QStringLiteral("images/gone.png")) : "";
    std::unique_ptr<FNetworkImage> avatar(FNetworkImage::avatar(address, 50, 50));
    // Waits for completed itself and not merely for the end of loading, so a state passed through
    // on the way to the default picture does not end the wait early.
    ASSERT_TRUE(QTest::qWaitFor([&] { return avatar->status() == Status::completed; }, 10000)) << url;
    EXPECT_EQ(avatar->shownUrl(), fileUrl(QStringLiteral("profile.webp")));
    EXPECT_FALSE(avatar->image().isNull());
    EXPECT_EQ(avatar->options().shape, app::ImageShape::circle);
    // The colour is optional; asserting it first keeps the next line from dereferencing an empty
    // one.
    ASSERT_TRUE(avatar->options().iconColor);
    EXPECT_EQ(avatar->options().iconColor->value(), QColor(0x546E7A));
  }
}

TEST_F(NetworkImageTest, AnAvatarWhoseDefaultFailsTooShowsTheIconAndStopsAsking) {
  // Moves the file host to a folder the server does not have, so the default picture fails as
  // well.
  folders.setFileHost(QUrl(fileUrl(QStringLiteral("nowhere/"))));
  std::unique_ptr<FNetworkImage> avatar(FNetworkImage::avatar(QString(), 38, 38));
  ASSERT_TRUE(QTest::qWaitFor([&] { return avatar->status() == Status::placeholder; }, 10000));
  // Longer than the pause between attempts, so a fourth request, or a new round for the default
  // picture, would have reached the log by now.
  QTest::qWait(400);
  EXPECT_EQ(avatar->status(), Status::placeholder);
  EXPECT_EQ(avatar->placeholderIconShown(), "account-circle");
  // Three is the count for one missing picture. Falling back from the default to the default again
  // would raise it.
  EXPECT_EQ(getsOf(QStringLiteral("nowhere/profile.webp")).size(), 3);
}

// What a hostile host sends where a picture is expected: each is refused within the picture
// bounds (set small here) and shows the placeholder; the cache keeps what it had and gains
// nothing; a picture refused is asked for again the next time it is shown.
TEST_F(NetworkImageTest, HostilePicturesAreRefusedAndTheCacheKeepsWhatItHad) {
  platform::Deployment d = platform::Deployment::current();
  // Replaces the download bounds but carries maxPixels over. It is set before the first widget is
  // built, so the good picture has to pass the same bounds as the hostile ones.
  d.pictureDownload = {256 * 1024, 60000, 300, 1024, d.pictureDownload.maxPixels};
  platform::Deployment::setCurrent(d);
  const QString good = fileUrl(QStringLiteral("images/property_1.png"));
  {
    FNetworkImage first(sized(good));
    ASSERT_TRUE(settled(first));
    ASSERT_EQ(first.status(), Status::completed);
  }
  const QString goodPath = app::NetworkImageCache::cachePath(good);
  QFile goodFile(goodPath);
  ASSERT_TRUE(goodFile.open(QIODevice::ReadOnly));
  // Read before the hostile rounds, to be compared byte for byte after them.
  const QByteArray goodBytes = goodFile.readAll();
  goodFile.close();

  const QString hostile = world.url(QStringLiteral("__test/hostile/")).toString();
  for (const char* route : {"endless/a.png", "drip/a.png?ms=20", "wrong-type/a.png", "svg/a.svg", "huge-png/a.png"}) {
    SCOPED_TRACE(route);
    const QString url = hostile + QString::fromLatin1(route);
    auto o = sized(url);
    o.placeholderIcon = QStringLiteral("image-album");
    FNetworkImage image(o);
    ASSERT_TRUE(settled(image));
    EXPECT_EQ(image.status(), Status::placeholder);
    EXPECT_EQ(image.placeholderIconShown(), "image-album");
    EXPECT_FALSE(QFileInfo::exists(app::NetworkImageCache::cachePath(url)));
  }
  // The listing must hold the good picture's file and nothing else, which also catches partial
  // downloads left under other names.
  EXPECT_EQ(QDir(app::NetworkImageCache::cacheDir()).entryList(QDir::Files), QStringList{QFileInfo(goodPath).fileName()});
  QFile after(goodPath);
  ASSERT_TRUE(after.open(QIODevice::ReadOnly));
  EXPECT_EQ(after.readAll(), goodBytes);

  // A refusal is not tried again at once.
  int endless = 0;
  for (const QJsonValue& v : world.get(QStringLiteral("hostile/sent")).toArray())
    endless += v.toObject().value("path").toString().startsWith(QStringLiteral("/hostile/endless")) ? 1 : 0;
  // Unlike a missing picture, which is asked for three times, a refused one is asked for once per
  // showing: the loop showed this address once, so the log has one entry.
  EXPECT_EQ(endless, 1);
}

// Pictures are decoded only as raster formats within the pixel cap, whatever their name.
TEST(RasterImage, OnlyRasterPicturesWithinThePixelCapAreDecoded) {
  QImage small(40, 30, QImage::Format_RGB32);
  small.fill(Qt::darkCyan);
  // Encodes into memory, so the cases need no files and the decoder has no file name to go by.
  const auto encoded = [&](const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(small.save(&buffer, format)) << format;
    return bytes;
  };
  const QByteArray svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"30\"><rect width=\"40\" height=\"30\"/></svg>";
  // 40 x 30 is 1200 pixels, so a cap of 1200 still passes and 1199 refuses: the cap is inclusive.
  // The SVG and the text get a cap of a million, so their size cannot be what refuses them.
  const struct Case {
    const char* what;
    QByteArray bytes;
    qint64 maxPixels;
    bool ok;
  } cases[] = {
      {"png", encoded("PNG"), 1200, true},
      {"jpeg", encoded("JPEG"), 1200, true},
      {"png past the cap by one pixel", encoded("PNG"), 1199, false},
      {"svg", svg, 1'000'000, false},
      {"text", QByteArray("hello, this is no picture at all"), 1'000'000, false},
      {"nothing", QByteArray(), 1'000'000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // check() looks at bytes in memory and decode() reads from a device; the two must agree in
    // every case.
    EXPECT_EQ(app::RasterImage::check(c.bytes, c.maxPixels).ok(), c.ok);
    QBuffer buffer;
    buffer.setData(c.bytes);
    buffer.open(QIODevice::ReadOnly);
    QString error;
    // Asks for half the size in each direction. The cap is held against the picture's own 1200
    // pixels and not the 300 asked for, or the 1199 case would pass.
    const QImage image = app::RasterImage::decode(&buffer, QSize(20, 15), c.maxPixels, &error);
    EXPECT_EQ(!image.isNull(), c.ok) << error.toStdString();
    if (c.ok) EXPECT_EQ(image.size(), QSize(20, 15));
  }
}

TEST(CircularLoading, SizesAndColours) {
  // Built without arguments, the spinner has the side of IndicatorSize::normal.
  const app::CircularLoading plain;
  EXPECT_EQ(plain.color(), QColor(0x0D47A1));
  EXPECT_EQ(plain.side(), 25);
  const struct {
    app::IndicatorSize size;
    int side;
  } cases[] = {{app::IndicatorSize::small, 18},
               {app::IndicatorSize::normal, 25},
               {app::IndicatorSize::big, 35},
               {app::IndicatorSize::humongous, 55},
               {app::IndicatorSize::giant, 85}};
  for (const auto& c : cases) {
    app::CircularLoading spinner(c.size, QColor(Qt::red), 2);
    // The widget itself takes the size, not only the drawing in it, so layouts get a square of
    // that side.
    EXPECT_EQ(spinner.size(), QSize(c.side, c.side));
    EXPECT_EQ(spinner.color(), QColor(Qt::red));
  }
}

// A 200 × 100 picture: left half red, right half blue.
QImage halves() {
  // Two flat halves let a single pixel tell which part of the picture landed where.
  QImage image(200, 100, QImage::Format_ARGB32);
  image.fill(Qt::red);
  QPainter p(&image);
  p.fillRect(100, 0, 100, 100, Qt::blue);
  return image;
}

QImage painted(app::ImageFit fit, QSize box, app::ImageShape shape = app::ImageShape::rectangle) {
  QImage canvas(box, QImage::Format_ARGB32);
  // Starts transparent, so a pixel with alpha 0 is one the painting never touched.
  canvas.fill(Qt::transparent);
  QPainter p(&canvas);
  app::paintFitted(p, QRectF(QPointF(0, 0), QSizeF(box)), halves(), fit, app::FilterQuality::low, shape, 0, {});
  return canvas;
}

TEST(PaintFitted, FitsPlaceThePictureAsTheNamesSay) {
  // Cover crops the sides: the middle of a square box straddles the halves.
  const QImage cover = painted(app::ImageFit::cover, {50, 50});
  // The 200x100 picture is scaled by a half to 100x50 and loses 25 on each side. The colours then
  // meet at x = 25, so x = 2 is red and x = 47 is blue.
  EXPECT_EQ(cover.pixelColor(2, 25), QColor(Qt::red));
  EXPECT_EQ(cover.pixelColor(47, 25), QColor(Qt::blue));
  EXPECT_EQ(cover.pixelColor(2, 2).alpha(), 255);
  // Contain leaves bands above and below.
  const QImage contain = painted(app::ImageFit::contain, {100, 100});
  // Scaled to 100x50 and centred, the picture covers y from 25 to 75; y = 10 lies in the upper
  // band.
  EXPECT_EQ(contain.pixelColor(50, 10).alpha(), 0);
  EXPECT_EQ(contain.pixelColor(10, 50), QColor(Qt::red));
  // Scale down never enlarges.
  const QImage down = painted(app::ImageFit::scaleDown, {400, 300});
  // Kept at 200x100 and centred in 400x300, the picture begins at x = 100: 99 is outside and 101
  // is inside its red half.
  EXPECT_EQ(down.pixelColor(99, 150).alpha(), 0);
  EXPECT_EQ(down.pixelColor(101, 150), QColor(Qt::red));
  // A circle leaves the corners empty.
  const QImage circle = painted(app::ImageFit::cover, {50, 50}, app::ImageShape::circle);
  // This pixel lies about 33 from the centre, beyond the circle's radius of 25.
  EXPECT_EQ(circle.pixelColor(1, 1).alpha(), 0);
  EXPECT_EQ(circle.pixelColor(25, 25).alpha(), 255);
}

}  // namespace
