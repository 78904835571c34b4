/*
 * Recognises and decodes raster pictures by their content, limited to a short list of formats and
 * a pixel cap. check() reads only the format and size and restores the device position; decode()
 * relies on both, going on from the same position with the format already found. decodeFile() and
 * the byte-array check() wrap these for other sources.
 */
#include "app/common/util/raster_image.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QtMath>

namespace app {

QByteArray RasterImage::formatOf(QIODevice* device) {
  const QByteArray format = QImageReader::imageFormat(device).toLower();
  return allowedFormat(format) ? format : QByteArray();
}

bool RasterImage::allowedFormat(const QByteArray& format) {
  static const QByteArray taken[] = {"png", "jpeg", "jpg", "webp", "gif", "bmp"};
  for (const QByteArray& f : taken) {
    if (format == f) return true;
  }
  return false;
}

RasterImage::Check RasterImage::check(QIODevice* device, qint64 maxPixels) {
  Check result;
  const qint64 at = device->pos();
  result.format = formatOf(device);
  // Detection may move the position, and the size reader below must start at the same byte.
  device->seek(at);
  if (result.format.isEmpty()) {
    result.error = QStringLiteral("not a raster picture");
    return result;
  }
  QImageReader reader(device, result.format);
  // Keeps the reader to the format just allowed instead of letting it detect another.
  reader.setAutoDetectImageFormat(false);
  result.size = reader.size();
  device->seek(at);
  if (!result.size.isValid() || result.size.isEmpty()) {
    result.error = QStringLiteral("picture without a size");
  } else if (qint64(result.size.width()) * result.size.height() > maxPixels) {
    result.error = QStringLiteral("picture of %1 x %2 pixels, more than allowed")
                       .arg(result.size.width())
                       .arg(result.size.height());
  }
  return result;
}

RasterImage::Check RasterImage::check(const QByteArray& bytes, qint64 maxPixels) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  return check(&buffer, maxPixels);
}

QImage RasterImage::decode(QIODevice* device, QSize box, qint64 maxPixels, QString* error) {
  const Check checked = check(device, maxPixels);
  if (!checked.ok()) {
    if (error) *error = checked.error;
    return {};
  }
  QImageReader reader(device, checked.format);
  reader.setAutoDetectImageFormat(false);
  reader.setAutoTransform(true);
  QSize size = checked.size;
  // The quarter-turn bit is also set in the 270-degree and the mirrored quarter-turn values, so
  // this covers each case where width and height swap.
  const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
  if (!box.isEmpty()) {
    if (turned) size.transpose();
    // The larger factor makes the result cover the box: 800 x 400 for a 200 x 200 box gives
    // max(0.25, 0.5) = 0.5, so 400 x 200. A factor of 1 or more leaves the size alone, so nothing
    // is enlarged.
    const qreal scale = qMax(qreal(box.width()) / size.width(), qreal(box.height()) / size.height());
    if (scale < 1) {
      QSize scaled(qMax(1, qCeil(size.width() * scale)), qMax(1, qCeil(size.height() * scale)));
      // The reader scales before it turns, so the size goes back to the stored orientation.
      if (turned) scaled.transpose();
      reader.setScaledSize(scaled);
    }
  }
  QImage image = reader.read();
  if (image.isNull() && error) *error = reader.errorString();
  return image;
}

QImage RasterImage::decodeFile(const QString& path, QSize box, qint64 maxPixels, QString* error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    if (error) *error = file.errorString();
    return {};
  }
  return decode(&file, box, maxPixels, error);
}

}  // namespace app
