/*
 * Inflates gzip data held in memory with zlib, joining the output of concatenated members, and
 * gives no result for data that is not gzip, is damaged or ends early, even if part of it was
 * already inflated.
 */
#include "gzip.h"

#include <zlib.h>

namespace broadcast {

std::optional<QByteArray> gunzip(const QByteArray& data) {
  if (data.size() < 2 || static_cast<unsigned char>(data[0]) != 0x1f ||
      static_cast<unsigned char>(data[1]) != 0x8b)
    return std::nullopt;

  z_stream stream{};
  // 16 + MAX_WBITS: gzip wrapping only.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return std::nullopt;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
  stream.avail_in = static_cast<uInt>(data.size());

  QByteArray out;
  char chunk[16384];
  int status = Z_OK;
  for (;;) {
    stream.next_out = reinterpret_cast<Bytef*>(chunk);
    stream.avail_out = sizeof chunk;
    status = inflate(&stream, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) break;
    out.append(chunk, static_cast<qsizetype>(sizeof chunk - stream.avail_out));
    if (status == Z_STREAM_END) {
      if (stream.avail_in == 0) break;
      // Another member follows.
      if (inflateReset(&stream) != Z_OK) {
        status = Z_DATA_ERROR;
        break;
      }
      continue;
    }
    // Room left in the chunk means zlib has nothing more to give. After a full chunk of 16384
    // bytes output may still be pending though the input is used up, so the loop goes on.
    if (stream.avail_in == 0 && stream.avail_out != 0) {
      status = Z_BUF_ERROR;  // input ended inside a member
      break;
    }
  }
  inflateEnd(&stream);
  if (status != Z_STREAM_END) return std::nullopt;
  return out;
}

}  // namespace broadcast
