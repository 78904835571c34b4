#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

#include "app/common/common_export.h"

namespace app {

// A compression request: the picture, the folder that receives the compressed file, the quality.
struct CompressObject {
  QString sourceFile;
  QString targetFolder;
  int quality = 80;
};

// Shrinks a picture before upload by fixed size rules and re-encodes it as WebP with the
// ffmpeg program, or with Qt's own image writer when that program is missing or fails (WebP
// where Qt's plugin is there, else JPEG). Small pictures are left as they are.
class FOLVAN_APP_EXPORT Luban {
 public:
  // What the size rules decide for a picture of w × h pixels and `sizeKb` kibibytes: keep it,
  // or encode it into a box of width × height.
  struct Plan {
    bool keep = false;
    int width = 0;
    int height = 0;
  };
  static Plan plan(int width, int height, double sizeKb);

  // Off the interface thread: the path to upload, which is a new file in the target folder, the
  // source path itself (a picture that needs no compression, one this system cannot decode such
  // as HEIC, or one that neither encoder could write), or nothing when the source is missing or
  // no picture.
  [[nodiscard]] static QCoro::Task<std::optional<QString>> compressImage(CompressObject request);

  // The same work on the calling thread.
  static std::optional<QString> compressNow(const CompressObject& request);

  // A picture picked from the disk to be shown or cropped (an image template's background or
  // portrait, an avatar) takes the road of a file's pictures: one past the pixel cap, past what a
  // decode may take or past `maxBytes`, is reduced by the size rules above, not refused. Off the
  // interface thread: the picture's bytes, those of a reduced copy when it did not fit (the copy
  // is gone again); nothing when it is no raster picture or could not be reduced.
  [[nodiscard]] static QCoro::Task<std::optional<QByteArray>> fitPicture(QString path, qint64 maxPixels,
                                                                        qint64 maxBytes);
  static std::optional<QByteArray> fitPictureNow(const QString& path, qint64 maxPixels, qint64 maxBytes);
  // Said wherever a picture picked from the disk is refused, whatever it was picked for.
  static const QString& refusedText();

  // "ffmpeg" beside the running program, else the system's /usr/bin/ffmpeg; the search path is
  // never consulted.
  static QString encoderPath();
  // Another program in place of the encoder (a missing one in tests); empty: the default again.
  static void overrideEncoderPath(const QString& path);
  static QStringList encoderArguments(int width, int height, const QString& source, const QString& output,
                                      int quality = 80);
};

}  // namespace app
