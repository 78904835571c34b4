#pragma once

#include <QByteArray>
#include <QColor>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <optional>

#include "app/common/common_export.h"

namespace app {

// Attachments and local files: their kinds by extension, their names, the folders they go to,
// and handing them to the system. Extensions are compared in lower case with the dot.
class FOLVAN_APP_EXPORT FileUtil {
 public:
  // Folders. The temporary folder is the user's own cache folder (it holds the picture and
  // video caches); support is the data directory; Downloads falls back to the home folder.
  static QString temporaryDir();
  static QString supportDir();
  static QString documentsDir();
  static QString downloadsDir();

  // The MD5 of the text's UTF-8 bytes as 32 lowercase hexadecimal digits.
  static QString md5Hex(const QString& text);
  // The file name a copy of the address is kept under: the digest of the address, followed
  // by its extension only when that is a dot and 1 to 5 letters or digits, so that a name
  // chosen by whoever made the address never shapes a path.
  static QString copyName(const QString& address);

  // From the last "." of the last segment (after the last "/" or "\") to its end, case kept; an
  // address's query and fragment are not part of it. Empty when that segment has no ".": a dot
  // of a host or a folder ("127.0.0.1:8767/files/6") names no type.
  static QString getFileExtension(const QString& path);
  // After the last "/", every "\" read as "/".
  static QString getFileName(const QString& path);
  // The extension without dots in capitals ("PDF"); "FILE" without one.
  static QString getDocumentLabel(const QString& path);

  static bool isImage(const QString& path);
  static bool isVideo(const QString& path);
  static bool isAudio(const QString& path);
  static bool isDocument(const QString& path);

  // Without the dot, for the file picker's filter.
  static const QStringList& imageExtensions();
  static const QStringList& documentExtensions();
  static const QStringList& audioExtensions();

  // The badge of a document kind.
  static QColor getDocumentColor(const QString& path);
  static QString getDocumentIcon(const QString& path);

  static QFileInfo getFile(const QString& path);
  // Replace the file's content; the path, or nothing when it could not be written.
  static std::optional<QString> writeAsString(const QString& text, const QString& path);
  static std::optional<QString> writeToFile(const QByteArray& bytes, const QString& path);
  // The notice that a file was saved: the sentence, then on a line of its own the path as a
  // left-to-right isolate, so that its slashes and name read in order inside Persian text.
  static QString savedAtText(const QString& path);

  // Copies a local picture into "folvan" of the Downloads folder under its own name; a name
  // already taken there gets " (2)", " (3)", ... before its extension, so nothing is
  // overwritten. The new path, or nothing when the copy failed.
  static std::optional<QString> saveToPicturesDir(const QString& path);

  // Asks the system to show the folder holding the file; only for a file that exists.
  static bool openImage(const QString& path);
  // An http(s) address goes to the link opener; any other text is a local file, opened by the
  // system when it exists. Nothing for the empty text.
  static bool openAudio(const QString& pathOrAddress);
  // Opens a local file (an export) with the system's handler; false when it is not a file or
  // no program opened it.
  static bool openLocalFile(const QString& path);
  // Shows a local folder with the system's file manager; false when it is not a folder or no
  // program opened it.
  static bool openFolder(const QString& path);
};

}  // namespace app
