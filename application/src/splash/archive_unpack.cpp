/*
 * Unpacks a ZIP archive held in memory into a folder, optionally going through an archive stored
 * inside it first. run() opens the bytes, checks the entry count and all names, and only then
 * writes entry by entry, reporting progress and looking at the stop flag between entries. An empty
 * string means success and any other result is the error text. Files written before a failure or a
 * stop stay on disk.
 */
#include "app/splash/archive_unpack.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <zip.h>

#include <memory>
#include <sys/stat.h>

namespace app {

namespace {

// zip_discard closes the archive without trying to write changes back, which fits an archive that
// is only read.
struct ZipCloser {
  void operator()(zip_t* z) const {
    if (z) zip_discard(z);
  }
};
struct FileCloser {
  void operator()(zip_file_t* f) const {
    if (f) zip_fclose(f);
  }
};
using Zip = std::unique_ptr<zip_t, ZipCloser>;
using ZipFile = std::unique_ptr<zip_file_t, FileCloser>;

// Opens ZIP bytes held in memory; `bytes` must outlive the archive.
Zip openBuffer(const QByteArray& bytes, QString& error) {
  zip_error_t ze;
  zip_error_init(&ze);
  // The 0 tells libzip not to free the buffer, which still belongs to the QByteArray.
  zip_source_t* source = zip_source_buffer_create(bytes.constData(), static_cast<zip_uint64_t>(bytes.size()), 0, &ze);
  if (!source) {
    error = QStringLiteral("cannot read the archive: ") + QString::fromUtf8(zip_error_strerror(&ze));
    zip_error_fini(&ze);
    return nullptr;
  }
  zip_t* z = zip_open_from_source(source, ZIP_RDONLY, &ze);
  if (!z) {
    error = QStringLiteral("not a ZIP archive: ") + QString::fromUtf8(zip_error_strerror(&ze));
    // The archive takes over the source only when opening succeeds, so on failure it has to be
    // freed here.
    zip_source_free(source);
    zip_error_fini(&ze);
    return nullptr;
  }
  zip_error_fini(&ze);
  return Zip(z);
}

bool isSymlink(zip_t* z, zip_uint64_t index) {
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(z, index, 0, &system, &attributes) != 0) return false;
  // For entries made on Unix the upper 16 bits of the attributes hold the file mode: 0xA1FF0000
  // gives 0xA1FF, whose type bits 0xA000 mean a symbolic link.
  return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// A relative name that stays where it is put.
bool safeName(const QString& name) {
  static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
  if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
      name.contains(QChar(0)) || drive.match(name).hasMatch())
    return false;
  // Only a whole part equal to ".." is refused: "a/../b" fails, "a..b" passes.
  const QStringList parts = name.split(QLatin1Char('/'));
  for (const QString& part : parts)
    if (part == QLatin1String("..")) return false;
  return true;
}

// The added slash keeps "/data/app2/x" from counting as inside "/data/app". The root itself does
// not count as inside either, so callers that allow it must compare for it separately.
bool inside(const QString& path, const QString& root) { return path.startsWith(root + QLatin1Char('/')); }

// Reads one entry whole, failing once it passes `budget` bytes.
bool readEntry(zip_t* z, zip_uint64_t index, std::int64_t& budget, QByteArray& out, QString& error) {
  ZipFile file(zip_fopen_index(z, index, 0));
  if (!file) {
    error = QStringLiteral("cannot open an entry: ") + QString::fromUtf8(zip_strerror(z));
    return false;
  }
  out.clear();
  char buffer[65536];
  for (;;) {
    const zip_int64_t n = zip_fread(file.get(), buffer, sizeof buffer);
    if (n < 0) {
      error = QStringLiteral("cannot read an entry: ") + QString::fromUtf8(zip_file_strerror(file.get()));
      return false;
    }
    if (n == 0) return true;
    // The budget is the caller's and shrinks across entries, so it limits their sum. It counts
    // bytes really unpacked and is tested before the append, so out never grows past it.
    budget -= n;
    if (budget < 0) {
      error = QStringLiteral("the archive unpacks to more than its limit");
      return false;
    }
    out.append(buffer, static_cast<qsizetype>(n));
  }
}

}  // namespace

QString ArchiveUnpack::run(const QByteArray& archive) const {
  QString error;
  Zip outer = openBuffer(archive, error);
  if (!outer) return error;
  if (!password.isEmpty() && zip_set_default_password(outer.get(), password.constData()) != 0)
    return QStringLiteral("cannot set the archive password");

  std::int64_t budget = maxBytes;
  // Declared before inner so that it is destroyed after it: the inner archive reads straight from
  // these bytes.
  QByteArray innerBytes;
  Zip inner;
  zip_t* z = outer.get();
  if (nested) {
    if (zip_get_num_entries(outer.get(), 0) < 1) return QStringLiteral("the archive holds no inner archive");
    if (!readEntry(outer.get(), 0, budget, innerBytes, error)) return error;
    // Only entry 0 of the outer archive is used. Its size was held to maxBytes, and the inner
    // archive's entries then get a full budget of their own.
    budget = maxBytes;
    inner = openBuffer(innerBytes, error);
    if (!inner) return error;
    z = inner.get();
  }

  const zip_int64_t count = zip_get_num_entries(z, 0);
  if (count < 0) return QStringLiteral("cannot count the entries");
  if (count > maxEntries) return QStringLiteral("the archive holds more entries than its limit");

  const QString base = QDir::cleanPath(QDir(root).absolutePath());
  if (!QDir().mkpath(base)) return QStringLiteral("cannot make the folder to unpack into");
  // Must follow mkpath, because canonicalFilePath gives an empty string for a path that does not
  // exist.
  const QString canonicalBase = QFileInfo(base).canonicalFilePath();

  // Every name is checked before anything is written.
  QStringList targets;
  // No entry is skipped, so targets[i] belongs to entry i in the writing loop. A name that cannot
  // be read becomes empty and is refused by safeName.
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* raw = zip_get_name(z, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
    const QString name = raw ? QString::fromUtf8(raw) : QString();
    if (!safeName(name)) return QStringLiteral("an entry name leaves the folder: ") + name;
    if (isSymlink(z, static_cast<zip_uint64_t>(i))) return QStringLiteral("an entry is a symbolic link: ") + name;
    const QString target = QDir::cleanPath(base + QLatin1Char('/') + name);
    if (!inside(target, base)) return QStringLiteral("an entry name leaves the folder: ") + name;
    targets << target;
  }

  if (progress) progress(count, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    if (stop && *stop) return QStringLiteral("the unpack was stopped");
    const QString& target = targets[static_cast<qsizetype>(i)];
    // cleanPath removed the trailing slash from the target, so the entry's own name is asked again
    // to tell a folder from a file.
    const bool folder = QString::fromUtf8(zip_get_name(z, static_cast<zip_uint64_t>(i), 0)).endsWith(QLatin1Char('/'));
    const QString folderPath = folder ? target : QFileInfo(target).absolutePath();
    if (!QDir().mkpath(folderPath)) return QStringLiteral("cannot make a folder: ") + folderPath;
    // A folder already there may be a link made by someone else: it must still lead inside.
    const QString real = QFileInfo(folderPath).canonicalFilePath();
    // Both sides are canonical paths here; comparing with base would fail whenever the root is
    // itself reached through a link.
    if (real != canonicalBase && !inside(real, canonicalBase)) return QStringLiteral("a folder leads outside: ") + folderPath;
    if (!folder) {
      QByteArray content;
      if (!readEntry(z, static_cast<zip_uint64_t>(i), budget, content, error)) return error;
      // Opening a link would write to the file it points at, so the link is removed and a plain
      // file takes its place.
      if (QFileInfo(target).isSymLink()) QFile::remove(target);
      QFile file(target);
      if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        return QStringLiteral("cannot write ") + target;
    }
    if (progress) progress(count, i + 1);
  }
  return {};
}

}  // namespace app
