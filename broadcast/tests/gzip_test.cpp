/*
 * Tests gunzip on data packed here with zlib: it must return whole gzip content unchanged, stop as
 * soon as the content passes a size limit, and refuse damaged or foreign data. The three outcomes
 * are the statuses ok, tooLarge and malformed, and the refusals are also expected to leave the
 * content empty.
 */
#include <QByteArray>

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "gzip.h"

using broadcast::gunzip;

namespace {

QByteArray gzip(const QByteArray& data) {
  z_stream stream{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
  // wrapping.
  EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8,
                         Z_DEFAULT_STRATEGY),
            Z_OK);
  // deflateBound gives the worst-case size, so a single deflate call with Z_FINISH reaches
  // Z_STREAM_END. The buffer is cut to the written length afterwards.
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
  // The products stay below 159 million, within int, and the changing digits give well over
  // 100,000 bytes that are not one repeated pattern.
  for (int i = 0; i < 20000; ++i) big += QByteArray::number(i * 7919 % 104729) + ',';
  const QByteArray persian = QByteArray(R"({"title":"آپارتمان ۱۲۰ متری"})");
  for (const QByteArray& text : {QByteArray(), persian, big}) {
    const auto out = gunzip(gzip(text));
    ASSERT_TRUE(out);
    EXPECT_EQ(out.content, text);
  }
  // Two members in a row read as one text.
  const auto both = gunzip(gzip("ab") + gzip("cd"));
  ASSERT_TRUE(both);
  EXPECT_EQ(both.content, "abcd");
}

TEST(Gunzip, GivesUpOnceTheContentPassesTheBound) {
  using Status = broadcast::Gunzipped::Status;
  // A few KiB of gzip that would inflate to 64 MiB.
  const QByteArray bomb = gzip(QByteArray(64 * 1024 * 1024, '\0'));
  // Makes sure the input itself is small, so that the refusal comes from what it inflates to.
  ASSERT_LT(bomb.size(), 128 * 1024);
  const auto refused = gunzip(bomb);
  EXPECT_EQ(refused.status, Status::tooLarge);
  EXPECT_TRUE(refused.content.isEmpty());

  const QByteArray text(1000, 'x');
  QByteArray cut = gzip(text);
  // A gzip trailer is 8 bytes, a CRC and then the length. Without the last 4 the 1000 content
  // bytes can still be inflated, but the member is incomplete.
  cut.chop(4);  // inside its trailer, after the whole content
  struct Case {
    QByteArray data;
    qsizetype maxSize;
    Status status;
  };
  const Case cases[] = {
      {gzip(text), 1000, Status::ok},  // exactly the bound
      {gzip(text), 999, Status::tooLarge},
      {gzip(text.left(600)) + gzip(text.left(600)), 1000, Status::tooLarge},  // counted over members
      {gzip(QByteArray()), 0, Status::ok},
      {cut, 10, Status::tooLarge},  // cut short, but too large before the cut
      {cut, 5000, Status::malformed},
  };
  for (const Case& c : cases) {
    const auto out = gunzip(c.data, c.maxSize);
    EXPECT_EQ(out.status, c.status) << c.maxSize;
    // Cutting the text to maxSize gives the expected content for both ok rows: all 1000 bytes at
    // 1000, nothing at 0.
    if (c.status == Status::ok) EXPECT_EQ(out.content, text.left(c.maxSize));
  }
  EXPECT_TRUE(gunzip(gzip(QByteArray(broadcast::kMaxNoticeBytes, 'a'))));
  // Without a second argument the limit is kMaxNoticeBytes, which is itself still accepted.
  EXPECT_EQ(gunzip(gzip(QByteArray(broadcast::kMaxNoticeBytes + 1, 'a'))).status, Status::tooLarge);
}

TEST(Gunzip, RefusesWhatIsNotWholeGzip) {
  const QByteArray good = gzip(R"({"a":1})");
  QByteArray corrupt = good;
  // The last 8 bytes are 4 of CRC and 4 of length, so the sixth from the end lies in the CRC. The
  // content inflates as before and only the checksum tells.
  corrupt[corrupt.size() - 6] = static_cast<char>(corrupt[corrupt.size() - 6] ^ 0x55);  // CRC
  const QByteArray cases[] = {
      QByteArray(),
      QByteArray(R"({"a":1})"),                      // plain text
      qCompress(QByteArray("zlib, not gzip")),      // Qt's own wrapping
      good.left(good.size() - 3),                    // cut short
      corrupt,
      good + "trailing",
  };
  for (const QByteArray& data : cases) {
    const auto out = gunzip(data);
    EXPECT_EQ(out.status, broadcast::Gunzipped::Status::malformed) << data.toHex().toStdString();
    EXPECT_TRUE(out.content.isEmpty());
  }
}
