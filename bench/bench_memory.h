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

// Lets the high-water mark ("VmHWM") start again from the present size.
inline void resetPeak() {
  QFile clear(QStringLiteral("/proc/self/clear_refs"));
  if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

}  // namespace bench
