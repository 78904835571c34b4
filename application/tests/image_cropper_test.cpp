// The image cropper: the native edit the editor's state asks for (clip, left-right flip, turn,
// JPEG), the square crop frame, and the page handing back one result through the page-result slot.

#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QImageWriter>
#include <QPainter>
#include <QTest>

#include <atomic>
#include <stdexcept>

#include "app/common/util/statics.h"
#include "app/common/util/luban.h"
#include "app/image_cropper/image_cropper.h"
#include "frame_test_bed.h"
#include "widget_shots.h"

#include "testsupport/picture_files.h"

#include <gtest/gtest.h>

namespace image_cropper_test {

using app::ImageCropper;
using app::ImageCropperBloc;
using app::ImageEditOptions;
using app::ImageEditor;

// Four solid quadrants: red top-left, green top-right, blue bottom-left, yellow bottom-right.
QImage quadrants(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  QPainter p(&image);
  p.fillRect(0, 0, w / 2, h / 2, Qt::red);
  p.fillRect(w / 2, 0, w - w / 2, h / 2, Qt::green);
  p.fillRect(0, h / 2, w / 2, h - h / 2, Qt::blue);
  p.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, Qt::yellow);
  return image;
}

QByteArray png(const QImage& image) {
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return out;
}

// The colours at the centres of the four quadrants, as names of the nearest pure colour.
QString corners(const QByteArray& jpeg) {
  const QImage image = QImage::fromData(jpeg, "JPEG");
  if (image.isNull()) return QStringLiteral("none");
  const auto name = [](QColor c) {
    const int r = c.red() > 128, g = c.green() > 128, b = c.blue() > 128;
    if (r && g && !b) return QStringLiteral("Y");
    if (r && !g && !b) return QStringLiteral("R");
    if (!r && g && !b) return QStringLiteral("G");
    if (!r && !g && b) return QStringLiteral("B");
    return QStringLiteral("?");
  };
  const int w = image.width(), h = image.height();
  return name(image.pixelColor(w / 4, h / 4)) + name(image.pixelColor(3 * w / 4, h / 4)) +
         name(image.pixelColor(w / 4, 3 * h / 4)) + name(image.pixelColor(3 * w / 4, 3 * h / 4));
}

TEST(ImageCropperEdit, EditorStateGivesTheEditAndTheResultLooksAsOnScreen) {
  const QByteArray square = png(quadrants(200, 200));
  struct Case {
    const char* name;
    std::function<void(ImageEditor&)> edit;
    bool flip;
    std::optional<int> rotation;
    QString shown;  // quadrant colours of the result, reading order
  };
  const std::vector<Case> cases = {
      {"untouched", [](ImageEditor&) {}, false, std::nullopt, "RGBY"},
      {"mirrored once", [](ImageEditor& e) { e.flip(); }, true, std::nullopt, "GRYB"},
      {"mirrored twice", [](ImageEditor& e) { e.flip(); e.flip(); }, false, std::nullopt, "RGBY"},
      {"turned clockwise", [](ImageEditor& e) { e.rotate(90); }, false, 90, "BRYG"},
      {"turned counter-clockwise", [](ImageEditor& e) { e.rotate(-90); }, false, -90, "GYRB"},
      {"turned full circle", [](ImageEditor& e) { for (int i = 0; i < 4; ++i) e.rotate(90); }, false, std::nullopt, "RGBY"},
      // Turned clockwise, then mirrored on screen: the turned picture's left and right swap.
      {"turned then mirrored", [](ImageEditor& e) { e.rotate(90); e.flip(); }, true, -90, "RBGY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageEditor editor(square);
    ASSERT_TRUE(editor.hasPicture());
    c.edit(editor);
    const ImageEditOptions options = ImageEditOptions::fromEditor(editor);
    EXPECT_FALSE(options.clip.has_value());
    EXPECT_EQ(options.flipHorizontal, c.flip);
    EXPECT_EQ(options.rotation, c.rotation);
    EXPECT_EQ(options.quality, 95);
    const std::optional<QByteArray> out = app::editImage(square, options);
    ASSERT_TRUE(out.has_value());
    EXPECT_TRUE(out->startsWith("\xFF\xD8")) << "JPEG";
    EXPECT_EQ(corners(*out), c.shown);
  }
}

TEST(ImageCropperEdit, CropFrameStaysSquareInsideThePicture) {
  const QByteArray wide = png(quadrants(400, 200));
  ImageEditor editor(wide);
  editor.resize(300, 300);
  EXPECT_EQ(editor.cropRect(), QRect(100, 0, 200, 200));
  ImageEditOptions options = ImageEditOptions::fromEditor(editor);
  ASSERT_TRUE(options.clip.has_value());
  const std::optional<QByteArray> out = app::editImage(wide, options);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(QImage::fromData(*out).size(), QSize(200, 200));

  // Zoomed past the limit the frame holds an eighth of the short side; dragged past the edge it stops there.
  editor.zoomBy(100);
  EXPECT_EQ(editor.cropRect().width(), 25);
  EXPECT_EQ(editor.cropRect().height(), 25);
  editor.panBy(QPointF(10000, 10000));  // picture dragged right and down: the frame reaches the top left
  EXPECT_EQ(editor.cropRect().topLeft(), QPoint(0, 0));
  editor.zoomBy(0.001);
  EXPECT_EQ(editor.cropRect().size(), QSize(200, 200));
  editor.rotate(90);  // turning keeps the frame on the same part of the picture
  EXPECT_EQ(editor.cropRect().size(), QSize(200, 200));
  editor.reset();
  EXPECT_EQ(editor.cropRect(), QRect(100, 0, 200, 200));

  EXPECT_FALSE(app::editImage(QByteArray("not a picture"), {}).has_value());
}

// A picture whose metadata turns it is cropped as it is shown, not as it is stored.
TEST(ImageCropperEdit, APictureTurnedByItsMetadataIsCroppedAsShown) {
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setTransformation(QImageIOHandler::TransformationRotate90);
  ASSERT_TRUE(writer.write(quadrants(400, 200)));
  buffer.close();
  ImageEditor editor(jpeg);
  editor.resize(300, 300);
  EXPECT_EQ(editor.pictureSize(), QSize(200, 400));
  EXPECT_EQ(editor.cropRect(), QRect(0, 100, 200, 200));
  const std::optional<QByteArray> out = app::editImage(jpeg, ImageEditOptions::fromEditor(editor));
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(QImage::fromData(*out).size(), QSize(200, 200));
  EXPECT_EQ(corners(*out), QStringLiteral("BRYG"));
}

// The cropper as the second page of a single-window router, opened on a file.
class CropperPage : public ::testing::Test {
 protected:
  void open(const QString& path) {
    bed = std::make_unique<frametest::FrameBed>([path](const QString& name) -> QWidget* {
      if (name == QLatin1String("second")) return new ImageCropper(path);
      return new QWidget;
    });
    ASSERT_TRUE(bed->router->pushNamed(QStringLiteral("second")));
    page = qobject_cast<ImageCropper*>(bed->router->currentPage());
    ASSERT_NE(page, nullptr);
    frametest::settle();  // a refused file has closed the page by now
  }
  void TearDown() override {
    app::pageResultCallback() = nullptr;
    ImageCropperBloc::editFunction() = app::editImage;
    bed.reset();
  }
  QString writePicture(const QImage& image) {
    const QString path = dir.path() + QStringLiteral("/picture.png");
    image.save(path, "PNG");
    return path;
  }
  static QStringList toasts() {
    QStringList shown;
    for (QWidget* w : QApplication::allWidgets())
      if (w->objectName() == QLatin1String("toast")) shown << w->accessibleName();
    return shown;
  }

  testsupport::TempDir dir;
  std::unique_ptr<frametest::FrameBed> bed;
  QPointer<ImageCropper> page;
};

TEST_F(CropperPage, TwoQuickCropsHandBackOneResultAndThePageCloses) {
  open(writePicture(quadrants(120, 120)));
  ASSERT_NE(page->view()->editor(), nullptr);
  int calls = 0;
  QByteArray received;
  app::pageResultCallback() = [&](const QVariant& value) {
    ++calls;
    received = value.toByteArray();
  };
  page->view()->tapCrop();
  page->view()->tapCrop();
  ASSERT_TRUE(QTest::qWaitFor([&] { return calls > 0 && bed->router->depth() == 1; }, 5000));
  frametest::settle();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(corners(received), QStringLiteral("RGBY"));
  // The cropper leaves the opener's routine where it was.
  EXPECT_TRUE(static_cast<bool>(app::pageResultCallback()));
}

// Each rotate button turns the picture the way its arrow shows: the right one (a clockwise
// arrow) clockwise, the left one counter-clockwise; the cropped result is turned so.
TEST_F(CropperPage, EachRotateButtonTurnsThePictureTheWayItsArrowShows) {
  struct Case {
    const char* button;
    QString shown;  // quadrant colours of the result, reading order
  };
  for (const Case& c : {Case{"cropperRotateRight", QStringLiteral("BRYG")}, Case{"cropperRotateLeft", QStringLiteral("GYRB")}}) {
    SCOPED_TRACE(c.button);
    open(writePicture(quadrants(120, 120)));
    ASSERT_NE(page->view()->editor(), nullptr);
    QByteArray received;
    app::pageResultCallback() = [&](const QVariant& value) { received = value.toByteArray(); };
    auto* button = page->findChild<QWidget*>(QLatin1String(c.button));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    page->view()->tapCrop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !received.isEmpty() && bed->router->depth() == 1; }, 5000));
    EXPECT_EQ(corners(received), c.shown);
  }
}

// A file the cropper cannot take does not leave it open and empty with a tick that does nothing:
// it goes back to the page that picked the file, with the reason, handing nothing back.
TEST_F(CropperPage, AnUnreadablePathClosesTheCropperWithTheReason) {
  int calls = 0;
  app::pageResultCallback() = [&](const QVariant&) { ++calls; };
  open(dir.path() + QStringLiteral("/missing.jpg"));
  EXPECT_TRUE(toasts().contains(ImageCropperBloc::unreadableMessage()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return bed->router->depth() == 1; }, 5000));
  frametest::settle();
  EXPECT_TRUE(page.isNull());
  EXPECT_EQ(calls, 0);
}

TEST_F(CropperPage, FailedEditTellsTheUserAndLetsHimTryAgain) {
  open(writePicture(quadrants(120, 120)));
  int calls = 0;
  app::pageResultCallback() = [&](const QVariant&) { ++calls; };
  const std::vector<ImageCropperBloc::Editor> failures = {
      [](const QByteArray&, const ImageEditOptions&) { return std::optional<QByteArray>(); },
      [](const QByteArray&, const ImageEditOptions&) -> std::optional<QByteArray> { throw std::runtime_error("x"); },
  };
  for (const auto& failure : failures) {
    ImageCropperBloc::editFunction() = failure;
    page->view()->tapCrop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->bloc().cropping(); }, 5000));
    frametest::settle();
    EXPECT_TRUE(toasts().contains(ImageCropperBloc::failedMessage()));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(bed->router->depth(), 2);
  }
  ImageCropperBloc::editFunction() = app::editImage;
  page->view()->tapCrop();
  ASSERT_TRUE(QTest::qWaitFor([&] { return calls == 1 && bed->router->depth() == 1; }, 5000));
}

// A photo larger than Qt decodes whole by default (36 megapixels, 144 MB as RGB32) opens scaled
// for the screen and still crops at the size the edit allows. (A PNG so large is refused: its
// reader decodes it whole.)
TEST_F(CropperPage, ALargePhotoOpensAndCropsWithinWhatADecodeMayTake) {
  for (const char* format : {"JPEG"}) {
  SCOPED_TRACE(format);
  QImage photo(6000, 6000, QImage::Format_RGB888);
  {
    QPainter p(&photo);
    p.fillRect(0, 0, 3000, 3000, Qt::red);
    p.fillRect(3000, 0, 3000, 3000, Qt::green);
    p.fillRect(0, 3000, 3000, 3000, Qt::blue);
    p.fillRect(3000, 3000, 3000, 3000, Qt::yellow);
  }
  const QString path = dir.path() + QStringLiteral("/photo.") + QString::fromLatin1(format).toLower();
  ASSERT_TRUE(photo.save(path, format, 80));
  photo = QImage();
  open(path);
  ASSERT_NE(page->view()->editor(), nullptr);
  EXPECT_TRUE(page->view()->editor()->hasPicture());
  EXPECT_EQ(page->view()->editor()->pictureSize(), QSize(6000, 6000));
  QByteArray received;
  app::pageResultCallback() = [&](const QVariant& value) { received = value.toByteArray(); };
  page->view()->tapCrop();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !received.isEmpty(); }, 60000));
  EXPECT_EQ(QImage::fromData(received).size(), QSize(ImageEditOptions::maxSide, ImageEditOptions::maxSide));
  EXPECT_EQ(corners(received), QStringLiteral("RGBY"));
  app::pageResultCallback() = nullptr;
  bed.reset();
  }
}

// A file past the stated bounds is reduced as a file's pictures are before it is read: a PNG
// whose whole decode takes more than Qt lets a reader take (36 megapixels with an alpha channel,
// 144 MB), which showed and then gave nothing when cropped, opens reduced. What cannot be reduced,
// and a file that is not a raster picture (an SVG, whatever its name), is refused in the words of
// every picked picture.
TEST_F(CropperPage, AFilePastTheBoundsIsReducedAndWhatCannotBeIsRefused) {
  const QString heavy = dir.path() + QStringLiteral("/heavy.png");
  {
    QImage photo(6000, 6000, QImage::Format_ARGB32);
    photo.fill(QColor(10, 20, 30, 200));
    ASSERT_TRUE(photo.save(heavy, "PNG", 0));
  }
  open(heavy);
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->view()->editor() != nullptr; }, 60000));
  EXPECT_TRUE(page->view()->editor()->hasPicture());
  const QSize reduced = page->view()->editor()->pictureSize();
  EXPECT_TRUE(reduced.width() < 6000 && reduced.width() == reduced.height()) << reduced.width();
  EXPECT_TRUE(bed->router->pop());
  bed.reset();

  const QString svg = dir.path() + QStringLiteral("/blur.jpg");
  {
    QFile f(svg);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<svg xmlns='http://www.w3.org/2000/svg' width='4096' height='4096'><filter id='b'><feGaussianBlur "
            "stdDeviation='50'/></filter><rect width='4096' height='4096' fill='red' filter='url(#b)'/></svg>");
  }
  // A file larger than allowed (sparse: nothing is written).
  const QString big = dir.path() + QStringLiteral("/big.jpg");
  {
    QFile f(big);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(ImageCropperBloc::maxFileBytes + 1));
  }
  // A small file naming more pixels than allowed: a BMP header of 10001 x 10000.
  const QString wide = dir.path() + QStringLiteral("/wide.bmp");
  ASSERT_TRUE(testsupport::writeBmpHeaderOnly(wide, 10001, 10000));
  for (const QString& path : {svg, big, wide}) {
    SCOPED_TRACE(path.toStdString());
    open(path);
    EXPECT_TRUE(QTest::qWaitFor([&] { return toasts().contains(app::Luban::refusedText()); }, 30000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return bed->router->depth() == 1; }, 5000)) << "the cropper goes with the reason";
    bed.reset();
  }
}

class CropperShots : public CropperPage, public ::testing::WithParamInterface<bool> {};

TEST_P(CropperShots, Page) {
  QImage picture = quadrants(480, 320);
  {
    QPainter p(&picture);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(240, 160), 70, 70);
  }
  const QString path = writePicture(picture);
  bed = std::make_unique<frametest::FrameBed>(
      [path](const QString& name) -> QWidget* {
        if (name == QLatin1String("second")) return new ImageCropper(path);
        return new QWidget;
      },
      QSize(500, 760), GetParam());
  ASSERT_TRUE(bed->router->pushNamed(QStringLiteral("second")));
  frametest::settle();
  page = qobject_cast<ImageCropper*>(bed->router->currentPage());
  ASSERT_NE(page, nullptr);
  page->view()->tapRotateLeft();
  QTest::qWait(100);
  ASSERT_TRUE(QDir().mkpath(testshots::shotsDir()));
  const QString file = testshots::shotsDir() +
                       QStringLiteral("/image_cropper_%1.png").arg(GetParam() ? QStringLiteral("night") : QStringLiteral("day"));
  EXPECT_TRUE(bed->window()->grab().save(file));
  app::FColors::nightMode = false;
  app::FColors::setColors();
}

INSTANTIATE_TEST_SUITE_P(DayNight, CropperShots, ::testing::Bool());

}  // namespace image_cropper_test
