/*
 * Unpacks a gzip buffer held in memory chunk by chunk, up to a size bound. The content comes back
 * whole with an ok status and empty with any other. Members joined end to end give one joined
 * content.
 */
#include "platform/gzip.h"

#include <zlib.h>

#include <algorithm>

namespace platform {

Gunzipped gunzip(const QByteArray& data, qsizetype maxSize) {
  using Status = Gunzipped::Status;
  // The two magic bytes are looked at before zlib is set up, so shorter or other input costs
  // nothing.
  if (data.size() < 2 || static_cast<unsigned char>(data[0]) != 0x1f ||
      static_cast<unsigned char>(data[1]) != 0x8b)
    return {};

  z_stream stream{};
  // 16 + MAX_WBITS: gzip wrapping only.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return {};
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
  stream.avail_in = static_cast<uInt>(data.size());

  Gunzipped result;
  QByteArray& out = result.content;
  char chunk[16384];
  int status = Z_OK;
  for (;;) {
    // Never more than one byte past the bound, which is how a larger content is told.
    const qsizetype room = std::min<qsizetype>(sizeof chunk, maxSize - out.size() + 1);
    stream.next_out = reinterpret_cast<Bytef*>(chunk);
    stream.avail_out = static_cast<uInt>(room);
    status = inflate(&stream, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) break;
    out.append(chunk, room - static_cast<qsizetype>(stream.avail_out));
    // With maxSize 10, ten bytes pass, while an eleventh lands in the spare room and ends the loop
    // here.
    if (out.size() > maxSize) {
      result.status = Status::tooLarge;
      break;
    }
    // Bytes after a finished member must form another one, so other trailing bytes make the whole
    // input malformed.
    if (status == Z_STREAM_END) {
      if (stream.avail_in == 0) break;
      // Another member follows.
      if (inflateReset(&stream) != Z_OK) {
        status = Z_DATA_ERROR;
        break;
      }
      continue;
    }
    if (stream.avail_in == 0 && stream.avail_out != 0) {
      status = Z_BUF_ERROR;  // input ended inside a member
      break;
    }
  }
  inflateEnd(&stream);
  if (result.status != Status::tooLarge) result.status = status == Z_STREAM_END ? Status::ok : Status::malformed;
  if (result.status != Status::ok) out.clear();
  return result;
}

}  // namespace platform
