/*
 * Checks the media model, the upload tile, the small overlays and the upload controller that ties
 * them to the server. A model is shared by pointer: the controller and the tile work on the same
 * object, so tests read the outcome from either. The first tests drive a tile by its setters,
 * without a controller; the UploadTest ones send real files to the test server and look at the
 * requests it received. There the tile is made before the upload starts, so that it follows the
 * whole run.
 */
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QTest>
#include <qcoro/qcorotask.h>

#include "app/navigation/owned_task.h"
#include "app/common/util/luban.h"
#include "app/common/values/f_colors.h"
#include "app/common/widget/media_model.h"
#include "app/common/widget/small_overlays.h"
#include "app/common/widget/upload_image_view.h"
#include "media_test_env.h"
#include "repository_test_bed.h"
#include "testsupport/time_scale.h"

#include <gtest/gtest.h>

namespace {

using app::MediaModel;
using app::MediaType;
using app::UploadController;
using app::UploadImageView;

TEST(MediaModel, JsonAndEquality) {
  MediaModel m(MediaType::video, QStringLiteral("/tmp/a.mp4"));
  const QJsonObject json = m.toJson();
  // QJsonObject returns its keys sorted, so this list is alphabetical whatever order toJson()
  // fills them in.
  EXPECT_EQ(json.keys(), QStringList({"localUrl", "placeHolder", "type", "url"}));
  EXPECT_EQ(json.value("type").toString(), "video");
  // A medium not yet uploaded still writes the key, with a null value.
  EXPECT_TRUE(json.value("url").isNull());
  EXPECT_EQ(app::toString(MediaType::document), "MediaType.document");
  EXPECT_TRUE(m.removable);
  EXPECT_EQ(m.uploadState, 0);

  // Differs from m in type and upload state and still equals it: with a local path on both sides,
  // the path decides.
  MediaModel same(MediaType::image, QStringLiteral("/tmp/a.mp4"));
  same.uploadState = 2;
  EXPECT_EQ(m, same);
  MediaModel other(MediaType::video, QStringLiteral("/tmp/b.mp4"));
  EXPECT_NE(m, other);
  // Blank media: only a copy is the same medium.
  MediaModel blank(MediaType::image);
  blank.bytes = QByteArray("x");
  const MediaModel copy = blank;
  EXPECT_EQ(blank, copy);
  EXPECT_NE(blank, MediaModel(MediaType::image));
}

std::shared_ptr<MediaModel> medium(MediaType type, std::optional<QString> local = {}, std::optional<QString> url = {}) {
  return std::make_shared<MediaModel>(type, std::move(local), std::move(url));
}

TEST(UploadImageView, WhatATileShowsInEachState) {
  app::FColors::setColors();
  // The tile keeps this same object, so its setters show up in m.
  auto m = medium(MediaType::image, QStringLiteral("/nowhere/a.png"));
  m->uploadState = -2;
  UploadImageView tile(m, nullptr, {});
  tile.resize(120, 120);
  EXPECT_EQ(tile.statusText(), "");
  EXPECT_FALSE(tile.showsRing());
  EXPECT_FALSE(tile.showsFailure());
  EXPECT_TRUE(tile.showsRemove());

  tile.setUploadState(0);
  EXPECT_TRUE(m->uploading);
  // Sizes are shown in units of 1048576 bytes with one decimal: 524288 is 0.5 and 3145728 is 3.0.
  tile.setProgress(524288, 3145728);
  EXPECT_EQ(tile.statusText(), "0.5/3.0 Mb");
  EXPECT_TRUE(tile.showsRing());
  // Nothing sent yet would be a ring of 0, but it is drawn at 0.05, so it can be seen from the
  // start.
  tile.setProgress(0, 2621440);
  EXPECT_EQ(tile.statusText(), "0.0/2.5 Mb");
  EXPECT_DOUBLE_EQ(tile.ringValue(), 0.05);
  // A total of zero must not be divided by; the ring stands at the same 0.05.
  tile.setProgress(10, 0);
  EXPECT_DOUBLE_EQ(tile.ringValue(), 0.05);
  tile.setCompressing(true);
  // In the user's language, as every other word of the tile.
  EXPECT_EQ(tile.statusText(), QStringLiteral("در حال فشرده سازی"));

  // An uploaded medium loses its remove button, and the failed state after it brings the button
  // back.
  tile.setUploadState(1);
  EXPECT_FALSE(m->uploading);
  EXPECT_FALSE(tile.showsRemove());
  EXPECT_FALSE(tile.showsRing());
  EXPECT_EQ(tile.statusText(), "");
  tile.setUploadState(2);
  EXPECT_TRUE(tile.showsFailure());
  EXPECT_TRUE(tile.showsRemove());
}

// Asks each tile for its source right after it is built, without waiting for a picture to load;
// that is why the address in the first case needs no server.
TEST(UploadImageView, PictureSourcesAndKindIcons) {
  app::testing::MediaFolders folders;
  const QString png = folders.path("p.png");
  QImage(8, 8, QImage::Format_RGB32).save(png);
  QByteArray bytes;
  {
    QFile f(png);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    bytes = f.readAll();
  }
  struct Case {
    std::shared_ptr<MediaModel> media;
    const char* source;
  };
  auto withBytes = medium(MediaType::image);
  withBytes->bytes = bytes;
  auto withPlaceholder = medium(MediaType::image);
  withPlaceholder->placeHolder = png;
  // The first case has both an address and a local file, and the address wins. The others each
  // fill a single field, down to an image with none, whose source is empty.
  const Case cases[] = {
      {medium(MediaType::image, png, QStringLiteral("http://127.0.0.1:1/x.png")), "url"},
      {medium(MediaType::image, png), "localUrl"},
      {withBytes, "bytes"},
      {withPlaceholder, "placeHolder"},
      {medium(MediaType::image), ""},
      {medium(MediaType::video, QStringLiteral("/a/clip.mp4")), "icon"},
  };
  for (const Case& c : cases) {
    UploadImageView tile(c.media, nullptr, {});
    EXPECT_EQ(tile.pictureSource(), c.source);
  }
  // Documents are told apart by extension, hence the two of them; audio and video have one row
  // each.
  const struct {
    MediaType type;
    const char* path;
    const char* icon;
  } icons[] = {{MediaType::document, "/a/b.pdf", "file-pdf-box"},
               {MediaType::document, "/a/b.zip", "folder-zip"},
               {MediaType::audio, "/a/b.m4a", "voicemail"},
               {MediaType::video, "/a/b.mp4", "video"}};
  for (const auto& i : icons) {
    UploadImageView tile(medium(i.type, QString::fromUtf8(i.path)), nullptr, {});
    EXPECT_EQ(tile.iconName(), i.icon) << i.path;
  }
}

TEST(SmallOverlays, UploadLayerAndDashes) {
  QWidget picture;
  picture.resize(120, 120);
  // Nothing sent of a total of 1 gives no layer at all.
  app::CircularUploadOverlay none(1, 0, 60, &picture);
  EXPECT_EQ(none.layerHeight(), 0);
  // 500 of 1000 over a picture 120 high gives a layer of 60.
  app::CircularUploadOverlay overlay(1000, 500, 60, &picture);
  EXPECT_EQ(overlay.geometry(), picture.rect());
  EXPECT_EQ(overlay.layerHeight(), 60);
  // The target jumps to the full 120 at once, while the drawn height grows towards it; that is why
  // the one is checked directly and the other waited for.
  overlay.setProgress(1000, 1000);
  EXPECT_EQ(overlay.targetHeight(), 120);
  EXPECT_TRUE(QTest::qWaitFor([&] { return overlay.layerHeight() == 120; }, 1000));

  QList<qreal> starts;
  // Dashes are 5 long with gaps of 4, so one starts every 9: 0, 9, 18 and 27 for a width of 30, as
  // 36 would lie beyond it. The last is not cut at the width: for 20 it runs from 18 to 23.
  for (const QLineF& l : app::LineDashedPainter::dashes(30)) {
    starts << l.x1();
    EXPECT_EQ(l.x2() - l.x1(), 5);
  }
  EXPECT_EQ(starts, QList<qreal>({0, 9, 18, 27}));
  EXPECT_EQ(app::LineDashedPainter::dashes(20).last(), QLineF(18, 0, 23, 0));
}

class UploadTest : public repotest::SignedInRepository {
 protected:
  // The base has to be set up first, since it makes the app whose address the options take.
  void SetUp() override {
    repotest::SignedInRepository::SetUp();
    options.repository = app.get();
  }

  // Writes a file of the given size that holds only the letter v. It will do as a video to send,
  // but no decoder can read it as a picture.
  QString file(const QString& name, qsizetype size) {
    const QString path = folders.path(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(size, 'v'));
    return path;
  }

  struct Result {
    int calls = 0;
    std::optional<QString> address;
  };
  // The callback keeps a reference, so the Result has to outlive the upload. The count shows that
  // the end is reported once, which the address alone could not.
  UploadController::OnDone recorder(Result& r) {
    return [&r](const std::optional<QString>& a) {
      ++r.calls;
      r.address = a;
    };
  }

  app::testing::MediaFolders folders;
  UploadImageView::Options options;
};

TEST_F(UploadTest, APictureIsSentAndTheTileShowsItUploaded) {
  const QString png = folders.path("small.png");
  QImage(64, 48, QImage::Format_RGB32).save(png);
  auto m = medium(MediaType::image, png);
  UploadController controller;
  UploadImageView tile(m, &controller, options);
  Result r;
  // Runs the event loop until the upload ends. The same address comes back twice, as the task's
  // value and through the callback, and both are compared.
  const auto address = QCoro::waitFor(controller.upload(recorder(r)));
  ASSERT_TRUE(address);
  EXPECT_EQ(r.calls, 1);
  EXPECT_EQ(r.address, address);
  EXPECT_EQ(m->uploadState, 1);
  EXPECT_FALSE(m->uploading);
  EXPECT_FALSE(tile.showsRemove());
  EXPECT_EQ(requests("upload/finish").size(), 1u);
}

TEST_F(UploadTest, AFailedUploadOffersARetryThatSendsAgain) {
  // The fault is used up by the first start request, so the retry below gets through.
  fault({{"path", "upload/start"}, {"status", 500}, {"times", 1}});
  auto m = medium(MediaType::video, file("clip.mp4", 1000));
  UploadController controller;
  Result retried;
  auto o = options;
  int retries = 0;
  // The retry reports to onUploaded and not to the callback of the first upload, so the two
  // outcomes are kept in separate Results.
  o.onRetry = [&] { ++retries; };
  o.onUploaded = recorder(retried);
  UploadImageView tile(m, &controller, o);
  tile.resize(120, 120);
  Result r;
  EXPECT_FALSE(QCoro::waitFor(controller.upload(recorder(r))));
  EXPECT_EQ(r.calls, 1);
  EXPECT_FALSE(r.address);
  EXPECT_TRUE(tile.showsFailure());
  EXPECT_EQ(UploadImageView::failureText(), "خطا در ارسال فایل");
  EXPECT_EQ(UploadImageView::retryText(), "تلاش مجدد");
  QWidget* overlay = tile.findChild<QWidget*>("uploadOverlay");
  ASSERT_TRUE(overlay);
  // The tile was resized to 120 by 120 before, so this point is its centre.
  QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(60, 60));
  EXPECT_EQ(retries, 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return retried.calls == 1; }, 10000));
  EXPECT_TRUE(retried.address);
  EXPECT_EQ(m->uploadState, 1);
}

TEST_F(UploadTest, RemovingDuringTheUploadStopsItWithoutTheFailure) {
  // Six megabytes, so that the upload is still on its way when the remove button is clicked.
  auto m = medium(MediaType::video, file("big.mp4", 6 * 1048576));
  UploadController controller;
  int removed = 0;
  auto o = options;
  o.onRemove = [&] { ++removed; };
  UploadImageView tile(m, &controller, o);
  tile.resize(120, 120);
  Result r;
  // The task starts running here, not when it is awaited, so the medium already counts as
  // uploading when the second call comes.
  auto task = controller.upload(recorder(r));
  // A second upload of the same medium is refused at once.
  Result second;
  EXPECT_FALSE(QCoro::waitFor(controller.upload(recorder(second))));
  EXPECT_EQ(second.calls, 1);
  EXPECT_FALSE(second.address);
  QTest::mouseClick(tile.findChild<QWidget*>("removeMedia"), Qt::LeftButton);
  EXPECT_EQ(removed, 1);
  EXPECT_TRUE(m->canceled);
  // A task can only be moved, not copied. Waiting for it lets the cancelled upload run to its end
  // before the checks on its result.
  EXPECT_FALSE(QCoro::waitFor(std::move(task)));
  EXPECT_EQ(r.calls, 1);
  EXPECT_FALSE(r.address);
  // A cancelled upload returns no address, just as a failed one does, but must not offer a retry.
  EXPECT_FALSE(tile.showsFailure());
  EXPECT_TRUE(requests("upload/finish").empty());
}

// A controller that goes while its picture is being reduced (the editor's section laid out again)
// leaves the medium free to be sent by the next one, not marked as on its way for ever. The
// reduction is held until the controller has gone: its encoder waits for a gate file.
TEST_F(UploadTest, AControllerGoneWhileItsPictureIsReducedLeavesItFreeToSend) {
  const QString png = folders.path("reduced.png");
  QImage big(3200, 2400, QImage::Format_RGB32);
  big.fill(Qt::darkCyan);
  ASSERT_TRUE(big.save(png));
  const QString gate = folders.path("gate");
  const QString encoder = folders.path("gated-ffmpeg");
  // The gate hands over to the encoder the program would use, wherever it stands.
  const QString realEncoder = app::Luban::encoderPath();
  ASSERT_TRUE(QFileInfo(realEncoder).isExecutable()) << realEncoder.toStdString();
  {
    QFile script(encoder);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script polls until the gate file exists, then replaces itself with the real encoder,
    // passing on its arguments; the output and exit status are therefore the encoder's own.
    script.write(QStringLiteral("#!/bin/sh\nwhile [ ! -e '%1' ]; do sleep 0.01; done\nexec '%2' \"$@\"\n")
                     .arg(gate, realEncoder)
                     .toUtf8());
    script.close();
    ASSERT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  }
  app::Luban::overrideEncoderPath(encoder);
  // A guard rather than a last line, because a failing ASSERT returns early and the override is
  // static: later tests would be left with the gated script.
  const auto restore = qScopeGuard([] { app::Luban::overrideEncoderPath({}); });
  auto m = medium(MediaType::image, png);
  // Taken as a base, since coroutines of earlier work may still be counted.
  const int before = app::ownedCoroutinesRunning();
  auto* controller = new UploadController;
  UploadImageView tile(m, controller, options);
  // Nobody awaits the task, so it can go on after the controller is deleted.
  controller->upload().detach();
  ASSERT_TRUE(m->uploading);
  delete controller;
  EXPECT_GT(app::ownedCoroutinesRunning(), before) << "the reduction is still held";
  QFile opened(gate);
  // Opening for writing creates the file, and its mere existence lets the script go on.
  ASSERT_TRUE(opened.open(QIODevice::WriteOnly));
  // Once the reduction ends, the upload finds its controller gone and lets the medium go.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !m->uploading; }, 30000 * testsupport::timeScale()))
      << "the medium stays marked as on its way";
}

TEST_F(UploadTest, APictureThatCannotBeCompressedFailsWithRetry) {
  // The content is no picture, so the reduction fails before anything is sent: the server must not
  // see even a start request.
  auto m = medium(MediaType::image, file("broken.png", 300 * 1024));
  UploadController controller;
  UploadImageView tile(m, &controller, options);
  Result r;
  EXPECT_FALSE(QCoro::waitFor(controller.upload(recorder(r))));
  EXPECT_EQ(r.calls, 1);
  EXPECT_TRUE(tile.showsFailure());
  // The failure has to end the compressing state too, or the tile would go on saying that it is
  // reducing the picture.
  EXPECT_FALSE(tile.compressing());
  EXPECT_TRUE(requests("upload/start").empty());
}

TEST_F(UploadTest, ALargePictureIsSentCompressed) {
  const QString png = folders.path("large.png");
  QImage big(3200, 2400, QImage::Format_RGB32);
  big.fill(Qt::darkCyan);
  ASSERT_TRUE(big.save(png));
  auto m = medium(MediaType::image, png);
  UploadController controller;
  UploadImageView tile(m, &controller, options);
  Result r;
  ASSERT_TRUE(QCoro::waitFor(controller.upload(recorder(r))));
  const auto starts = requests("upload/start");
  ASSERT_EQ(starts.size(), 1u);
  // The PNG is announced to the server as WebP, so it is the reduced copy that is sent.
  EXPECT_NE(starts[0].dump().find("image/webp"), std::string::npos) << starts[0].dump();
  // Exactly one reduced copy lies in the data directory, which MediaFolders points into the test's
  // own folder.
  EXPECT_EQ(QDir(folders.path("data/temp")).entryList({"img_*.webp"}, QDir::Files).size(), 1);
}

}  // namespace
