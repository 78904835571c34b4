/*
 * Finds folders, names and classifies files by extension, writes them to disk and hands them to
 * the system to open. The class tests, labels, colours and icons all start from getFileExtension,
 * which reads only the path's text and never the file's content. Writing and copying return the
 * final path, or nothing on failure, and the opening methods return false when the target is
 * missing. Extension lists are built once and shared by reference.
 */
#include "app/common/util/file_util.h"

#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "local_database/util/util.h"
#include "platform/deployment.h"
#include "platform/written_text.h"

namespace app {

namespace {

// Entries in the class lists are lower case and keep their dot, because inClass compares them with
// a lowered extension that has one. An entry written otherwise would never match.
const QStringList& videoClass() {
  static const QStringList list{".mp4", ".mov", ".mkv", ".avi", ".wmv", ".flv", ".webm", ".m4v"};
  return list;
}
const QStringList& audioClass() {
  static const QStringList list{".mp3", ".wav", ".m4a", ".aac", ".ogg", ".oga", ".flac", ".wma", ".opus", ".mpga"};
  return list;
}
const QStringList& documentClass() {
  static const QStringList list{".pdf", ".doc", ".docx", ".rtf", ".txt", ".md", ".odt",
                                ".xls", ".xlsx", ".csv", ".ods", ".ppt", ".pptx"};
  return list;
}

QStringList withoutDots(const QStringList& list) {
  QStringList out;
  // mid(1) drops the first character unseen, so each entry must begin with its dot.
  for (const QString& e : list) out << e.mid(1);
  return out;
}

QString lowerExtension(const QString& path) { return FileUtil::getFileExtension(path).toLower(); }

bool inClass(const QString& path, const QStringList& list) {
  const QString ext = lowerExtension(path);
  return !ext.isEmpty() && list.contains(ext);
}

std::optional<QString> writeBytes(const QByteArray& bytes, const QString& path) {
  QSaveFile file(path);
  // QSaveFile writes to a temporary file and puts it in place on commit, so a failed or short
  // write leaves an existing file at the path untouched. It does not create folders; the parent
  // must already exist.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) return std::nullopt;
  return path;
}

}  // namespace

// Qt only names this folder, so it may have to be created before the first write.
QString FileUtil::temporaryDir() { return QStandardPaths::writableLocation(QStandardPaths::CacheLocation); }

QString FileUtil::supportDir() { return platform::Deployment::current().dataDir; }

QString FileUtil::documentsDir() {
  const QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  // Qt returns an empty string when it cannot determine the location; the home folder then keeps
  // callers from building paths at the root.
  return dir.isEmpty() ? QDir::homePath() : dir;
}

QString FileUtil::downloadsDir() {
  const QString dir = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  return dir.isEmpty() ? QDir::homePath() : dir;
}

QString FileUtil::md5Hex(const QString& text) {
  return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

// The hash covers the whole address, query included, so the same address always gives the same
// name and another query gives another one. The extension is kept only when it is a dot and one to
// five ASCII letters or digits; anything else is dropped so that it cannot end up in a file name.
QString FileUtil::copyName(const QString& address) {
  static const QRegularExpression plain(QStringLiteral("^\\.[A-Za-z0-9]{1,5}$"));
  const QString ext = getFileExtension(address);
  return md5Hex(address) + (plain.match(ext).hasMatch() ? ext : QString());
}

QString FileUtil::getFileExtension(const QString& path) {
  QString address = path;
  // Only web addresses lose their query and fragment, since a local name may contain "#", as in
  // "plan#2.pdf". Without the cut, "photo.jpg?v=1.2" would yield ".2".
  if (address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
      address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
    static const QRegularExpression tail(QStringLiteral("[?#].*$"));
    address.remove(tail);
  }
  const QString name = getFileName(address);
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  // The search covers the file name alone, so the dot in "v1.2/readme" does not count. The dot is
  // kept in the result: "a.tar.gz" gives ".gz".
  return dot < 0 ? QString() : name.mid(dot);
}

QString FileUtil::getFileName(const QString& path) {
  QString p = path;
  p.replace(QLatin1Char('\\'), QLatin1Char('/'));
  // With no slash, lastIndexOf gives -1 and the whole text is returned; a path ending in a slash
  // gives an empty name.
  return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
}

QString FileUtil::getDocumentLabel(const QString& path) {
  QString ext = getFileExtension(path);
  ext.remove(QLatin1Char('.'));
  // A name ending in a bare dot has the extension ".", which is empty once the dot is removed and
  // so also gets "FILE".
  return ext.isEmpty() ? QStringLiteral("FILE") : ext.toUpper();
}

// The store's rule, so that a page never calls a picture what the store does not, or the other
// way round.
bool FileUtil::isImage(const QString& path) {
  return localdb::Util::isPictureExtension(lowerExtension(path).toStdString());
}
bool FileUtil::isVideo(const QString& path) { return inClass(path, videoClass()); }
bool FileUtil::isAudio(const QString& path) { return inClass(path, audioClass()); }
bool FileUtil::isDocument(const QString& path) { return inClass(path, documentClass()); }

const QStringList& FileUtil::imageExtensions() {
  static const QStringList list = [] {
    QStringList out;
    // A string_view need not end in a null character, so its size is passed along.
    for (std::string_view e : localdb::Util::pictureExtensions()) out << QString::fromLatin1(e.data(), qsizetype(e.size()));
    return out;
  }();
  return list;
}

const QStringList& FileUtil::documentExtensions() {
  static const QStringList list = withoutDots(documentClass());
  return list;
}

const QStringList& FileUtil::audioExtensions() {
  static const QStringList list = withoutDots(audioClass());
  return list;
}

// getDocumentIcon sorts extensions into the same groups, so a new one belongs in both methods to
// keep colour and icon in step.
QColor FileUtil::getDocumentColor(const QString& path) {
  const QString ext = lowerExtension(path);
  if (ext == QLatin1String(".pdf")) return QColor(0xFF5252);  // red accent
  if (QStringList{".doc", ".docx", ".rtf", ".odt"}.contains(ext)) return QColor(0x448AFF);  // blue accent
  if (QStringList{".xls", ".xlsx", ".csv", ".ods"}.contains(ext)) return QColor(0x4CAF50);  // green
  if (QStringList{".ppt", ".pptx", ".odp"}.contains(ext)) return QColor(0xFF5722);  // deep orange
  if (QStringList{".zip", ".rar", ".7z"}.contains(ext)) return QColor(0xFFC107);  // amber
  return FColors::secondaryTextColor;
}

QString FileUtil::getDocumentIcon(const QString& path) {
  const QString ext = lowerExtension(path);
  if (ext == QLatin1String(".pdf")) return QStringLiteral("file-pdf-box");
  if (QStringList{".doc", ".docx", ".rtf", ".odt"}.contains(ext)) return QStringLiteral("file-word");
  if (QStringList{".xls", ".xlsx", ".csv", ".ods"}.contains(ext)) return QStringLiteral("file-excel");
  if (QStringList{".ppt", ".pptx", ".odp"}.contains(ext)) return QStringLiteral("file-powerpoint");
  if (QStringList{".zip", ".rar", ".7z"}.contains(ext)) return QStringLiteral("folder-zip");
  return QStringLiteral("file-document-outline");
}

// The result is returned even when nothing exists at the path; callers have to ask it.
QFileInfo FileUtil::getFile(const QString& path) { return QFileInfo(path); }

std::optional<QString> FileUtil::writeAsString(const QString& text, const QString& path) {
  // Text is stored as UTF-8 without a byte order mark.
  return writeBytes(text.toUtf8(), path);
}

std::optional<QString> FileUtil::writeToFile(const QByteArray& bytes, const QString& path) {
  return writeBytes(bytes, path);
}

QString FileUtil::savedAtText(const QString& path) {
  return QStringLiteral("فایل در این مسیر ذخیره شد:\n") + platform::pathAsWritten(path);
}

// Copies the file into a "folvan" folder under the downloads folder and returns the path of the
// copy.
std::optional<QString> FileUtil::saveToPicturesDir(const QString& path) {
  const QFileInfo source(path);
  if (!source.isFile()) return std::nullopt;
  const QString folder = downloadsDir() + QStringLiteral("/folvan");
  if (!QDir().mkpath(folder)) return std::nullopt;
  const QString base = source.completeBaseName();
  const QString suffix = source.suffix().isEmpty() ? QString() : QStringLiteral(".") + source.suffix();
  QString target = folder + QLatin1Char('/') + source.fileName();
  // A taken name gets a number instead of being overwritten: "house.jpg", then "house (2).jpg",
  // then "house (3).jpg". The complete base name keeps inner dots, so "a.b.jpg" becomes "a.b
  // (2).jpg".
  for (int n = 2; QFileInfo::exists(target); ++n) {
    target = folder + QLatin1Char('/') + base + QStringLiteral(" (%1)").arg(n) + suffix;
  }
  // QFile::copy refuses to replace an existing file, so a target that appears after the loop's
  // test makes the save fail rather than be overwritten.
  if (!QFile::copy(path, target)) return std::nullopt;
  return target;
}

bool FileUtil::openImage(const QString& path) {
  const QFileInfo file(path);
  if (!file.exists()) return false;
  // absolutePath leaves out the file name, so this opens the folder that holds the picture.
  return QDesktopServices::openUrl(QUrl::fromLocalFile(file.absolutePath()));
}

bool FileUtil::openAudio(const QString& pathOrAddress) {
  if (pathOrAddress.isEmpty()) return false;
  if (pathOrAddress.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
      pathOrAddress.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
    return Utility::openLink(pathOrAddress);
  }
  // What is not a web address must be an existing file; a folder is refused.
  if (!QFileInfo(pathOrAddress).isFile()) return false;
  return QDesktopServices::openUrl(QUrl::fromLocalFile(pathOrAddress));
}

bool FileUtil::openLocalFile(const QString& path) {
  if (path.isEmpty() || !QFileInfo(path).isFile()) return false;
  const Utility::SystemOpener& opener = Utility::systemOpener();
  // The opener may be unset, so it is tested before the call and gives false in that case.
  return opener && opener(QUrl::fromLocalFile(path));
}

bool FileUtil::openFolder(const QString& path) {
  // Accepts folders only, the counterpart of openLocalFile, which accepts files only.
  if (path.isEmpty() || !QFileInfo(path).isDir()) return false;
  const Utility::SystemOpener& opener = Utility::systemOpener();
  return opener && opener(QUrl::fromLocalFile(path));
}

}  // namespace app
