#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include "app/common/common_export.h"

class QIODevice;

namespace app {

// Pictures that came from outside: raster formats only (an SVG or any other vector or document
// format is refused, since Qt would follow what it names), never decoded past a pixel cap, and
// decoded only as large as they are shown. Safe to call off the interface thread.
class FOLVAN_APP_EXPORT RasterImage {
 public:
  // The format the content shows (never the name or the announced type), when it is one taken.
  [[nodiscard]] static QByteArray formatOf(QIODevice* device);
  [[nodiscard]] static bool allowedFormat(const QByteArray& format);

  struct Check {
    QByteArray format;
    QSize size;     // as stored, before any rotation its metadata asks for
    QString error;  // empty when the picture may be decoded
    bool ok() const { return error.isEmpty(); }
  };
  // Reads only the header: a taken format, a size, and no more than `maxPixels` pixels.
  [[nodiscard]] static Check check(QIODevice* device, qint64 maxPixels);
  [[nodiscard]] static Check check(const QByteArray& bytes, qint64 maxPixels);

  // Decodes after `check`, turned as its metadata says and scaled down to just cover `box` (device
  // pixels) when one is given; a null image with `error` set when refused or broken.
  [[nodiscard]] static QImage decode(QIODevice* device, QSize box, qint64 maxPixels, QString* error = nullptr);
  [[nodiscard]] static QImage decodeFile(const QString& path, QSize box, qint64 maxPixels, QString* error = nullptr);
};

}  // namespace app
