#pragma once

// Picture files the tests write to the disk to be chosen by a page.

#include <QByteArray>
#include <QDataStream>
#include <QFile>
#include <QString>

namespace testsupport {

// A 24-bit BMP whose header names width x height pixels and holds none of them: a small file
// that asks a decoder for a very large picture.
inline bool writeBmpHeaderOnly(const QString& path, qint32 width, qint32 height) {
  QByteArray header(54, 0);
  QDataStream out(&header, QIODevice::WriteOnly);
  out.setByteOrder(QDataStream::LittleEndian);
  out.writeRawData("BM", 2);
  out << quint32(54 + 3 * quint64(width) * quint64(height)) << quint32(0) << quint32(54) << quint32(40) << width
      << height << quint16(1) << quint16(24) << quint32(0) << quint32(0) << qint32(2835) << qint32(2835) << quint32(0)
      << quint32(0);
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(header) == header.size();
}

}  // namespace testsupport
