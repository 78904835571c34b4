#include <QByteArray>

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "gzip.h"

using broadcast::gunzip;

namespace {

QByteArray gzip(const QByteArray& data) {
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8,
                         Z_DEFAULT_STRATEGY),
            Z_OK);
  QByteArray out(static_cast<qsizetype>(deflateBound(&stream, data.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(static_cast<qsizetype>(stream.total_out));
  deflateEnd(&stream);
  return out;
}

}  // namespace

TEST(Gunzip, ReadsMembersOfAnySize) {
  QByteArray big;
  for (int i = 0; i < 20000; ++i) big += QByteArray::number(i * 7919 % 104729) + ',';
  const QByteArray persian = QByteArray(R"({"title":"آپارتمان ۱۲۰ متری"})");
  for (const QByteArray& text : {QByteArray(), persian, big}) {
    const auto out = gunzip(gzip(text));
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, text);
  }
  // Two members in a row read as one text.
  const auto both = gunzip(gzip("ab") + gzip("cd"));
  ASSERT_TRUE(both);
  EXPECT_EQ(*both, "abcd");
}

TEST(Gunzip, RefusesWhatIsNotWholeGzip) {
  const QByteArray good = gzip(R"({"a":1})");
  QByteArray corrupt = good;
  corrupt[corrupt.size() - 6] = static_cast<char>(corrupt[corrupt.size() - 6] ^ 0x55);  // CRC
  const QByteArray cases[] = {
      QByteArray(),
      QByteArray(R"({"a":1})"),                      // plain text
      qCompress(QByteArray("zlib, not gzip")),      // Qt's own wrapping
      good.left(good.size() - 3),                    // cut short
      corrupt,
      good + "trailing",
  };
  for (const QByteArray& data : cases) EXPECT_FALSE(gunzip(data)) << data.toHex().toStdString();
}
