// The process's resident memory as the kernel counts it, for the benchmarks' memory lines.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QIODevice>

#include <cstdint>

namespace bench {

// A line of /proc/self/status in bytes ("VmRSS", "VmHWM"); 0 when it cannot be read.
inline std::int64_t statusBytes(const char* key) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (!line.startsWith(key)) continue;
    return line.mid(line.indexOf(':') + 1).trimmed().split(' ').first().toLongLong() * 1024;
  }
  return 0;
}

// The resident size of this process's mappings of files named `fileName` (the "Rss" lines of
// /proc/self/smaps), in bytes: how much of a memory figure is a file's mapped pages, not heap.
inline std::int64_t mappedFileBytes(const QByteArray& fileName) {
  QFile maps(QStringLiteral("/proc/self/smaps"));
  if (!maps.open(QIODevice::ReadOnly)) return 0;
  std::int64_t kilobytes = 0;
  bool inFile = false;
  for (const QByteArray& line : maps.readAll().split('\n')) {
    // A mapping's header line: "start-end perms offset dev inode [path]"; its fields follow.
    const int colon = line.indexOf(':');
    const int dash = line.indexOf('-');
    if (dash > 0 && (colon < 0 || dash < colon)) {
      inFile = line.endsWith('/' + fileName);
      continue;
    }
    if (inFile && line.startsWith("Rss:"))
      kilobytes += line.mid(colon + 1).trimmed().split(' ').first().toLongLong();
  }
  return kilobytes * 1024;
}

// Lets the high-water mark ("VmHWM") start again from the present size.
inline void resetPeak() {
  QFile clear(QStringLiteral("/proc/self/clear_refs"));
  if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

}  // namespace bench
