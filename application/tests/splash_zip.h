#pragma once

// ZIP archives made in memory with libzip for the splash tests: entries in the given order, a
// name ending in "/" as a folder, optionally encrypted with a password (AES-256 when this
// libzip can write it) and optionally marked as a symbolic link.

#include <QByteArray>

#include <zip.h>

#include <sys/stat.h>
#include <vector>

namespace splashtest {

struct Entry {
  const char* name;
  QByteArray content;
  bool symlink = false;
};

inline bool encrypts() { return zip_encryption_method_supported(ZIP_EM_AES_256, 1) != 0; }

inline QByteArray makeZip(const std::vector<Entry>& entries, const QByteArray& password) {
  // libzip writes nothing for an archive without entries: its end record alone is one.
  if (entries.empty()) return QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0');
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t* z = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  zip_source_keep(buffer);
  std::vector<QByteArray> keep;
  for (const Entry& e : entries) {
    const QByteArray name(e.name);
    zip_int64_t index = 0;
    if (name.endsWith('/')) {
      index = zip_dir_add(z, e.name, ZIP_FL_ENC_UTF_8);
    } else {
      keep.push_back(e.content);
      zip_source_t* data = zip_source_buffer(z, keep.back().constData(), static_cast<zip_uint64_t>(keep.back().size()), 0);
      index = zip_file_add(z, e.name, data, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
      if (!password.isEmpty() && encrypts()) zip_file_set_encryption(z, static_cast<zip_uint64_t>(index), ZIP_EM_AES_256, password.constData());
    }
    if (e.symlink)
      zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                       static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16);
  }
  zip_close(z);
  QByteArray out;
  zip_stat_t st;
  if (zip_source_stat(buffer, &st) == 0 && zip_source_open(buffer) == 0) {
    out.resize(static_cast<qsizetype>(st.size));
    zip_source_read(buffer, out.data(), st.size);
    zip_source_close(buffer);
  }
  zip_source_free(buffer);
  zip_error_fini(&error);
  return out;
}

}  // namespace splashtest
