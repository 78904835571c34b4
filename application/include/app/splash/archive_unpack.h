#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>

#include "app/common/common_export.h"

namespace app {

// Unpacks a downloaded ZIP archive (the form structure or the assets) into a folder.
//
// The archive is opened with `password`; a nested archive holds one entry, itself a ZIP without
// a password, whose entries are unpacked instead. Entries are written in archive order: a
// folder entry makes the folder, a file entry is written whole (created or truncated), missing
// folders on its way are made. Nothing may land outside `root`: a name holding "..", a
// backslash or a drive letter, a name starting with "/", and a symbolic link each fail the whole
// unpack; so do more than `maxEntries` entries or more than `maxBytes` unpacked bytes.
struct FOLVAN_APP_EXPORT ArchiveUnpack {
  static constexpr std::int64_t defaultMaxEntries = 50000;
  static constexpr std::int64_t defaultMaxBytes = std::int64_t(1) << 30;

  QString root;
  QByteArray password;
  bool nested = false;
  std::int64_t maxEntries = defaultMaxEntries;
  std::int64_t maxBytes = defaultMaxBytes;
  // (number of entries, entries done): once with 0 before the first entry, then after each.
  std::function<void(std::int64_t total, std::int64_t done)> progress;
  // Set from another thread to end the unpack before its next entry (what is written stays).
  const std::atomic_bool* stop = nullptr;

  // An empty text when every entry was unpacked, else what went wrong (no secret in it).
  [[nodiscard]] QString run(const QByteArray& archive) const;
};

}  // namespace app
