/*
 * Shrinks pictures before upload. compressNow() checks the file by its content, lets plan() choose
 * the target size, then tries the external encoder and after it Qt's writer, falling back to the
 * source file where the pixel cap allows. fitPictureNow() builds on it to return bytes within
 * given pixel and byte limits. compressImage() and fitPicture() run these two on the global thread
 * pool and await the result, so the encoder path override they share is guarded by a mutex.
 */
#include "app/common/util/luban.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QImageReader>
#include <QImageWriter>
#include <QMutex>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>
#include <QPromise>
#include <QThreadPool>
#include <QtMath>
#include <atomic>
#include <qcoro/qcorofuture.h>

#include "app/common/util/file_util.h"
#include "app/common/widget/network_image_cache.h"
#include "platform/deployment.h"

Q_LOGGING_CATEGORY(lcLuban, "folvan.compress")

namespace app {

namespace {

constexpr int encoderTimeoutMs = 120000;

// Pictures decoded nowhere here: they are uploaded as they are.
bool undecodableKind(const QString& path) {
  const QString ext = FileUtil::getFileExtension(path).toLower();
  return ext == QLatin1String(".heic") || ext == QLatin1String(".heif");
}

QString outputPath(const QString& folder) {
  // The time alone would give two calls of one millisecond the same file.
  static std::atomic<int> counter{0};
  return folder + QStringLiteral("/img_%1_%2.webp").arg(QDateTime::currentMSecsSinceEpoch()).arg(++counter);
}

QMutex encoderOverrideMutex;
QString encoderOverride;

// Blocks the calling thread until the encoder ends or the timeout runs out. True means a clean
// exit with code 0 and an output file that exists; on false a partial file may remain, which
// compressNow() removes.
bool runEncoder(const QStringList& arguments, const QString& output) {
  const QString program = Luban::encoderPath();
  if (!QFileInfo(program).isExecutable()) {
    qCDebug(lcLuban).noquote() << "no encoder at " + program;
    return false;
  }
  QProcess process;
  process.setProcessChannelMode(QProcess::SeparateChannels);
  // With null input the encoder cannot wait for an answer from a terminal. Only the error channel
  // stays piped, as its text is logged on failure.
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardOutputFile(QProcess::nullDevice());
  process.start(program, arguments);
  if (!process.waitForStarted()) {
    qCDebug(lcLuban).noquote() << "FFmpeg process exception: " + process.errorString();
    return false;
  }
  if (!process.waitForFinished(encoderTimeoutMs)) {
    process.kill();
    // Waits again after the kill so that the process is reaped before QProcess is destroyed.
    process.waitForFinished();
    qCDebug(lcLuban).noquote() << "FFmpeg process exception: " + process.errorString();
    return false;
  }
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    qCDebug(lcLuban).noquote() << "FFmpeg error: " + QString::fromUtf8(process.readAllStandardError());
    return false;
  }
  return QFileInfo(output).isFile();
}

// Without a usable encoder: Qt's own writer, WebP where its plugin is there, else JPEG, decoded
// straight to the box's size so that a large photo never sits whole in memory.
std::optional<QString> encodeWithQt(const QString& source, const Luban::Plan& p, const QString& folder, int quality) {
  QImageReader reader(source);
  reader.setDecideFormatFromContent(true);
  reader.setAutoTransform(true);
  const QSize stored = reader.size();
  // Both the box and this size are in the stored orientation; read() applies the scaling first and
  // the automatic turn after it.
  const QSize fitted = stored.scaled(QSize(p.width, p.height), Qt::KeepAspectRatio);
  if (fitted.isEmpty()) return std::nullopt;
  if (fitted != stored) reader.setScaledSize(fitted);
  const QImage image = reader.read();
  if (image.isNull()) {
    qCDebug(lcLuban) << "cannot decode for Qt's writer:" << reader.errorString();
    return std::nullopt;
  }
  const bool webp = QImageWriter::supportedImageFormats().contains("webp");
  QString output = outputPath(folder);
  // outputPath() ends in ".webp", five characters, which are swapped so that the name matches the
  // JPEG content.
  if (!webp) output.replace(output.size() - 5, 5, QStringLiteral(".jpg"));
  QImageWriter writer(output, webp ? QByteArray("webp") : QByteArray("jpeg"));
  writer.setQuality(quality);
  // JPEG has no alpha channel, so the image is turned into plain RGB first.
  if (!writer.write(webp ? image : image.convertToFormat(QImage::Format_RGB888))) {
    qCDebug(lcLuban) << "Qt's writer failed:" << writer.errorString();
    QFile::remove(output);
    return std::nullopt;
  }
  return output;
}

}  // namespace

// An empty path removes the override and brings back the lookup in encoderPath().
void Luban::overrideEncoderPath(const QString& path) {
  QMutexLocker lock(&encoderOverrideMutex);
  encoderOverride = path;
}

// Chooses the output size from the sides and the file size in kilobytes; keep means the file is
// small enough to go as it is. Both sides must be positive, since the ratio divides by the longer
// one; compressNow() checks that before calling.
Luban::Plan Luban::plan(int w, int h, double sizeKb) {
  const int longSide = qMax(w, h);
  const int shortSide = qMin(w, h);
  const double r = double(shortSide) / longSide;
  double targetLong = longSide;
  double targetShort = shortSide;
  const auto divide = [&](double by) {
    targetLong = longSide / by;
    targetShort = shortSide / by;
  };
  // Ratios above 9:16, the squarer pictures. 4000 x 3000 has ratio 0.75 and a long side below
  // 4990, so it is halved to 2000 x 1500.
  if (r > 0.5625) {
    if (longSide < 1664) {
      if (sizeKb < 150) return {true, w, h};
      // Re-encoded at its own size, each side made even.
      return {false, w + (w % 2), h + (h % 2)};
    }
    if (longSide < 4990) {
      divide(2);
    } else if (longSide < 10240) {
      divide(4);
    } else {
      // An integer division: a long side of 12000 gives 9, and so a new long side of 1333.
      divide(longSide / 1280);
    }
  } else if (r > 0.5) {
    if (longSide < 1280 && sizeKb < 200) return {true, w, h};
    // Below 1280 the quotient would be 0: such a picture is re-encoded at its size.
    divide(qMax(1, longSide / 1280));
  } else {
    // Long, narrow pictures are divided by the short side over 1280, rounded up. 12000 x 2000
    // gives 2000 / 1280 = 1.56, so 2, and becomes 6000 x 1000; 4000 x 1000 gives 1 and keeps its
    // size.
    divide(qCeil(longSide / (1280.0 / r)));
  }
  // Puts the long side back on the axis it came from; fractions are cut off.
  if (w > h) return {false, int(targetLong), int(targetShort)};
  return {false, int(targetShort), int(targetLong)};
}

// The override wins, then an ffmpeg beside the application, then the system path. The last is
// returned without a look at the disk; runEncoder() tests whether the file can be executed.
QString Luban::encoderPath() {
  {
    QMutexLocker lock(&encoderOverrideMutex);
    if (!encoderOverride.isEmpty()) return encoderOverride;
  }
  const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/ffmpeg");
  if (QFileInfo(beside).isFile()) return beside;
  return QStringLiteral("/usr/bin/ffmpeg");
}

QStringList Luban::encoderArguments(int width, int height, const QString& source, const QString& output,
                                    int quality) {
  return {QStringLiteral("-y"),
          QStringLiteral("-i"),
          source,
          QStringLiteral("-vf"),
          QStringLiteral("scale=%1:%2:force_original_aspect_ratio=decrease").arg(width).arg(height),
          QStringLiteral("-q:v"),
          QString::number(quality),
          output};
}

// An empty result means the picture is refused or the target folder cannot be made. Otherwise the
// path is either a new file in the target folder or the source itself, so a caller must compare
// the two before deleting what it gets.
std::optional<QString> Luban::compressNow(const CompressObject& request) {
  const QFileInfo source(request.sourceFile);
  if (!source.isFile()) return std::nullopt;
  const QString sourcePath = source.absoluteFilePath();
  {
    // Raster pictures by their content, as wherever else a picture is read: a vector drawing
    // (an SVG, whatever its name) is no picture to send.
    QFile probe(sourcePath);
    if (!probe.open(QIODevice::ReadOnly)) return std::nullopt;
    if (RasterImage::formatOf(&probe).isEmpty()) {
      if (undecodableKind(sourcePath)) return sourcePath;
      qCDebug(lcLuban) << "not a raster picture:" << sourcePath;
      return std::nullopt;
    }
  }
  QImageReader reader(sourcePath);
  reader.setDecideFormatFromContent(true);
  reader.setAutoTransform(false);
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty() || !reader.canRead()) {
    if (undecodableKind(sourcePath)) return sourcePath;
    qCDebug(lcLuban) << "not a picture:" << reader.errorString();
    return std::nullopt;
  }
  const Plan p = plan(size.width(), size.height(), source.size() / 1024.0);
  if (p.keep) return sourcePath;
  if (p.width < 1 || p.height < 1) return std::nullopt;
  if (!QDir().mkpath(request.targetFolder)) return std::nullopt;
  const QString output = outputPath(request.targetFolder);
  if (runEncoder(encoderArguments(p.width, p.height, sourcePath, output, request.quality), output)) return output;
  // A failed run may leave a partial file behind. encodeWithQt() writes under a new name from
  // outputPath().
  QFile::remove(output);
  if (auto own = encodeWithQt(sourcePath, p, request.targetFolder, request.quality)) return own;
  // A picture past the pixel cap that neither encoder could reduce is refused, as it would be
  // anywhere else it was picked; a smaller one is never kept from its upload for want of an
  // encoder.
  if (qint64(size.width()) * size.height() > platform::Deployment::current().pictureDownload.maxPixels)
    return std::nullopt;
  return sourcePath;
}

const QString& Luban::refusedText() {
  static const QString text =
      QStringLiteral("این تصویر خوانده نشد: فقط تصاویر PNG، JPEG، WebP، GIF یا BMP و نه بزرگ‌تر از حد مجاز");
  return text;
}

std::optional<QByteArray> Luban::fitPictureNow(const QString& path, qint64 maxPixels, qint64 maxBytes) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const RasterImage::Check checked = RasterImage::check(&file, maxPixels);
  // check() puts the device back where it was, at the start, so readAll() gets the whole file.
  if (checked.ok() && file.size() <= maxBytes) return file.readAll();
  file.close();
  // Not a raster picture by its content (an SVG among them), or no size: nothing to reduce.
  if (checked.format.isEmpty() || !checked.size.isValid() || checked.size.isEmpty()) return std::nullopt;
  // The folder and the reduced copy in it are deleted on return, so the bytes are read into memory
  // first.
  const QTemporaryDir folder;
  if (!folder.isValid()) return std::nullopt;
  CompressObject request;
  request.sourceFile = path;
  request.targetFolder = folder.path();
  const std::optional<QString> reduced = compressNow(request);
  // Getting the source back means nothing was reduced, and the source has already failed the
  // limits above.
  if (!reduced || QFileInfo(*reduced) == QFileInfo(path)) return std::nullopt;
  QFile copy(*reduced);
  if (!copy.open(QIODevice::ReadOnly)) return std::nullopt;
  if (copy.size() > maxBytes) return std::nullopt;
  const QByteArray bytes = copy.readAll();
  // plan() knows nothing of maxPixels, so the reduced copy is measured again.
  if (!RasterImage::check(bytes, maxPixels).ok()) return std::nullopt;
  return bytes;
}

// The path is taken by value because the coroutine can outlive the caller's argument.
QCoro::Task<std::optional<QByteArray>> Luban::fitPicture(QString path, qint64 maxPixels, qint64 maxBytes) {
  // QPromise can only be moved, while the pool's task must be copyable, hence the shared pointer.
  // It also keeps the promise alive until the worker has finished it.
  auto promise = std::make_shared<QPromise<std::optional<QByteArray>>>();
  QFuture<std::optional<QByteArray>> future = promise->future();
  promise->start();
  QThreadPool::globalInstance()->start([promise, path, maxPixels, maxBytes] {
    promise->addResult(fitPictureNow(path, maxPixels, maxBytes));
    promise->finish();
  });
  co_return co_await future;
}

QCoro::Task<std::optional<QString>> Luban::compressImage(CompressObject request) {
  auto promise = std::make_shared<QPromise<std::optional<QString>>>();
  QFuture<std::optional<QString>> future = promise->future();
  promise->start();
  QThreadPool::globalInstance()->start([promise, request] {
    promise->addResult(compressNow(request));
    promise->finish();
  });
  co_return co_await future;
}

}  // namespace app
