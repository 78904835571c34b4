#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "api/aws_api.h"
#include "api_test_support.h"
#include "testsupport/temp_dir.h"
#include "testsupport/time_scale.h"

namespace {

using apitest::await;
using apitest::toQt;
using api::AwsApi;
using api::Json;

constexpr std::int64_t kMb = AwsApi::mb;
constexpr std::int64_t kPart = AwsApi::partSize;

// What one upload reported, in order: 'a' a cancel question, 'p' progress, 'e' error, 'f' finished.
struct Outcome {
  std::optional<std::string> result;
  std::string events;
  std::vector<std::string> locations;
  std::vector<std::int64_t> sent;
  std::vector<std::int64_t> totals;
  std::vector<double> thirds;
  int errors() const { return static_cast<int>(std::count(events.begin(), events.end(), 'e')); }
};

class AwsApiTest : public apitest::ApiWorld {
 protected:
  void SetUp() override {
    ApiWorld::SetUp();
    tokens_ = login();
  }

  // A file of `size` bytes whose every MiB differs from the others.
  QString makeFile(const QString& name, std::int64_t size) {
    const QString path = dir.file(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    QByteArray block(static_cast<qsizetype>(kMb), '\0');
    std::uint32_t seed = 2463534242u;
    for (char& c : block) {
      seed ^= seed << 13;
      seed ^= seed >> 17;
      seed ^= seed << 5;
      c = static_cast<char>(seed);
    }
    for (std::int64_t at = 0, n = 0; at < size; at += kMb, ++n) {
      std::memcpy(block.data(), &n, sizeof n);
      file.write(block.constData(), std::min<std::int64_t>(kMb, size - at));
    }
    return path;
  }

  // Runs one upload to its end; `cancelAt` answers true from that question on (counted from 1).
  Outcome upload(const QString& path, int type = 2, int cancelAt = 0) {
    Outcome out;
    int asked = 0;
    api::UploadCallbacks callbacks{
        .onCanceled =
            [&] {
              out.events += 'a';
              return cancelAt > 0 && ++asked >= cancelAt;
            },
        .onError = [&] { out.events += 'e'; },
        .onFinished =
            [&](const std::string& location) {
              out.events += 'f';
              out.locations.push_back(location);
            },
        .onProgress =
            [&](std::int64_t sent, std::int64_t total, double third) {
              out.events += 'p';
              out.sent.push_back(sent);
              out.totals.push_back(total);
              out.thirds.push_back(third);
            }};
    out.result = await(api->awsApi().uploadFile(path.toStdString(), type, tokens_.first, tokens_.second,
                                                std::move(callbacks)));
    // Whatever is still on its way must not reach the callbacks any more.
    settle(200);
    return out;
  }

  static void settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
  }

  QJsonObject lastUpload() {
    const QJsonArray all = world.get(QStringLiteral("uploads")).toArray();
    return all.isEmpty() ? QJsonObject() : all.last().toObject();
  }

  // The last upload once the double has seen every part request end: a request the client cut
  // is marked when the double's socket closes, which may come after the client has given up.
  QJsonObject lastUploadEnded() {
    QJsonObject record;
    QElapsedTimer clock;
    clock.start();
    while (true) {
      record = lastUpload();
      const QJsonArray attempts = record.value("attempts").toArray();
      const bool ended = std::all_of(attempts.begin(), attempts.end(),
                                     [](const QJsonValue& a) { return !a.toObject().value("endedAt").isNull(); });
      if (ended || clock.elapsed() > 10000 * testsupport::timeScale()) return record;
      settle(20);
    }
  }

  std::vector<Json> partRequests() {
    std::vector<Json> out;
    for (const QJsonValue& entry : world.requests()) {
      if (entry.toObject().value("path").toString().startsWith("/storage/part/")) out.push_back(apitest::toJson(entry));
    }
    return out;
  }

  static std::string md5(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toStdString();
  }

  static std::vector<std::string> partHashes(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    std::vector<std::string> out;
    while (!file.atEnd()) out.push_back(md5(file.read(kPart)));
    return out;
  }

  testsupport::TempDir dir;
  std::pair<std::string, std::string> tokens_;
};

// Part boundaries, the start and finish bodies, the stored object and the progress reports.
TEST_F(AwsApiTest, SendsTheFileInFiveMebibytePartsAndAnswersTheLocation) {
  struct Case {
    std::int64_t size;
    std::vector<std::int64_t> parts;
  };
  const std::vector<Case> cases = {
      {0, {}},
      {kPart, {kPart}},
      {kPart + 1, {kPart, 1}},
      {10485760, {kPart, kPart}},
      {27262983, {kPart, kPart, kPart, kPart, kPart, 1048583}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    world.del(QStringLiteral("requests"));
    const QString path = makeFile(QStringLiteral("photo-%1.jpg").arg(c.size), c.size);
    const Outcome out = upload(path);

    ASSERT_TRUE(out.result.has_value());
    EXPECT_EQ(out.locations, std::vector<std::string>{*out.result});
    EXPECT_EQ(out.errors(), 0);
    EXPECT_TRUE(errors.empty());

    const std::vector<Json> starts = requests("upload/start");
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0]["body"], (Json{{"mime", "image/jpeg"},
                                      {"parts", c.parts.size()},
                                      {"size", c.size},
                                      {"type", 2}}));

    // Each part once, of its own length, with a plain storage request: no token.
    std::vector<std::int64_t> sizes(c.parts.size(), -1);
    for (const Json& put : partRequests()) {
      EXPECT_EQ(put["method"], "PUT");
      EXPECT_EQ(put["headers"]["content-type"], "application/octet-stream");
      EXPECT_FALSE(put["headers"].contains("authorization"));
      const std::size_t n = std::stoul(put["path"].get<std::string>().substr(std::string("/storage/part/").size()));
      ASSERT_TRUE(n >= 1 && n <= sizes.size());
      EXPECT_EQ(sizes[n - 1], -1) << "part " << n << " sent twice";
      sizes[n - 1] = put["body"]["bytes"].get<std::int64_t>();
      EXPECT_EQ(put["headers"]["content-length"], std::to_string(sizes[n - 1]));
    }
    EXPECT_EQ(sizes, c.parts);

    // The storage's quoted MD5s reach finish unquoted, in part order.
    const std::vector<Json> finishes = requests("upload/finish");
    ASSERT_EQ(finishes.size(), 1u);
    const QJsonObject record = lastUpload();
    Json listed = Json::array();
    const std::vector<std::string> hashes = partHashes(path);
    for (std::size_t n = 0; n < hashes.size(); ++n) listed.push_back({{"ETag", hashes[n]}, {"PartNumber", n + 1}});
    EXPECT_EQ(finishes[0]["body"], (Json{{"fileId", record.value("id").toString().toStdString()},
                                         {"fileKey", record.value("fileKey").toString().toStdString()},
                                         {"parts", listed}}));

    // The object is stored whole under the location.
    const QString location = QString::fromStdString(*out.result);
    ASSERT_TRUE(location.startsWith(world.baseUrl()));
    const auto served = world.call("GET", location.mid(world.baseUrl().size()));
    EXPECT_EQ(served.status, 200);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(served.body == file.readAll());

    // Progress: rising, at most once per MiB plus once per part end, ending at the size.
    const std::int64_t bound = c.size / kMb + static_cast<std::int64_t>(c.parts.size());
    EXPECT_LE(static_cast<std::int64_t>(out.sent.size()), bound);
    EXPECT_TRUE(std::is_sorted(out.sent.begin(), out.sent.end(), std::less_equal<>()));
    if (c.size > 0) {
      ASSERT_FALSE(out.sent.empty());
      EXPECT_EQ(out.sent.back(), c.size);
    } else {
      EXPECT_TRUE(out.sent.empty());
    }
    for (std::int64_t total : out.totals) EXPECT_EQ(total, c.size);
    for (double third : out.thirds) EXPECT_EQ(third, 0.0);
    EXPECT_EQ(out.events.back(), 'f');
  }
}

// Eleven parts go as 5, 5 and 1; a slow part holds the next batch back.
TEST_F(AwsApiTest, SendsAtMostFivePartsAtOnceBatchAfterBatch) {
  fault(QJsonObject{{"path", "storage/part/3"}, {"delay", 400}, {"times", 1}});
  fault(QJsonObject{{"path", "storage/part/6"}, {"delay", 300}, {"times", 1}});
  const Outcome out = upload(makeFile(QStringLiteral("video.mp4"), 57671680));
  ASSERT_TRUE(out.result.has_value());

  const QJsonObject record = lastUpload();
  EXPECT_EQ(record.value("parts").toInt(), 11);
  EXPECT_EQ(record.value("maxInFlight").toInt(), 5);
  std::vector<std::pair<qint64, qint64>> spans(11, {-1, -1});
  for (const QJsonValue& a : record.value("attempts").toArray()) {
    const QJsonObject attempt = a.toObject();
    const int n = attempt.value("partNumber").toInt();
    ASSERT_TRUE(n >= 1 && n <= 11);
    EXPECT_EQ(spans[n - 1].first, -1) << "part " << n << " sent twice";
    spans[n - 1] = {attempt.value("startedAt").toInteger(), attempt.value("endedAt").toInteger()};
  }
  const auto batchEnd = [&](int from, int to) {
    qint64 end = 0;
    for (int n = from; n <= to; ++n) end = std::max(end, spans[n - 1].second);
    return end;
  };
  for (int n = 6; n <= 10; ++n) EXPECT_GT(spans[n - 1].first, batchEnd(1, 5)) << "part " << n;
  EXPECT_GT(spans[10].first, batchEnd(6, 10));
}

// The media type comes from the extension; documents and audio also name the file.
TEST_F(AwsApiTest, StartBodyCarriesTypeMimeAndDocumentNames) {
  struct Case {
    const char* name;
    Json mime;  // a text, null, true for any text, false for not looked at
    bool named;
  };
  const std::vector<Case> cases = {
      {"scan.PDF", "application/pdf", true},
      {"voice.ogg", true, true},
      {"notes.Md", true, true},
      {"photo.jpg", "image/jpeg", false},
      {"blob.zz9", nullptr, false},
      {".pdf", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world.del(QStringLiteral("requests"));
    const Outcome out = upload(makeFile(QString::fromUtf8(c.name), 10), 3);
    EXPECT_TRUE(out.result.has_value());

    // Keys as sent, in order.
    const auto log = world.call("GET", QStringLiteral("__test/requests?path=upload/start"));
    const Json entries = Json::parse(log.body.toStdString());
    ASSERT_EQ(entries.size(), 1u);
    const Json& body = entries[0]["body"];
    std::vector<std::string> keys;
    for (const auto& item : body.items()) keys.push_back(item.key());
    std::vector<std::string> expected = {"type", "mime", "parts", "size"};
    if (c.named) expected.push_back("metadata");
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(body["type"], 3);
    EXPECT_EQ(body["parts"], 1);
    EXPECT_EQ(body["size"], 10);
    if (c.mime == true) {
      EXPECT_TRUE(body["mime"].is_string());
    } else if (c.mime != false) {
      EXPECT_EQ(body["mime"], c.mime);
    }
    if (c.named) {
      EXPECT_EQ(body["metadata"], (Json{{"name", c.name}}));
    }
  }
}

// A part answered without an ETag is listed with an empty one; the storage then refuses finish.
TEST_F(AwsApiTest, MissingPartTagIsSentEmpty) {
  fault(QJsonObject{{"path", "storage/part/2"}, {"status", 200}, {"body", ""}, {"times", 1}});
  const QString path = makeFile(QStringLiteral("two.bin"), kPart + 7);
  const Outcome out = upload(path);

  const std::vector<Json> finishes = requests("upload/finish");
  ASSERT_EQ(finishes.size(), 1u);
  EXPECT_EQ(finishes[0]["body"]["parts"],
            (Json{{{"ETag", partHashes(path)[0]}, {"PartNumber", 1}}, {{"ETag", ""}, {"PartNumber", 2}}}));
  EXPECT_FALSE(out.result.has_value());
  EXPECT_EQ(out.events.back(), 'e');
  EXPECT_EQ(out.errors(), 1);
  EXPECT_EQ(errors.size(), 1u);  // the refused finish, shown by the connection
}

// Cancelling while part 2 is on its way: one error, its request cut, nothing afterwards.
TEST_F(AwsApiTest, CancelStopsEveryRunningPartAndSkipsFinish) {
  // A part is asked about at most once per 16 KiB chunk Qt reads, so by the 400th question the
  // second part is being read whatever the order of the two.
  const Outcome out = upload(makeFile(QStringLiteral("big.bin"), 2 * kPart), 2, 400);

  EXPECT_FALSE(out.result.has_value());
  EXPECT_EQ(out.errors(), 1);
  EXPECT_EQ(out.events.back(), 'e');
  EXPECT_TRUE(out.locations.empty());
  EXPECT_TRUE(requests("upload/finish").empty());
  EXPECT_TRUE(errors.empty());

  const QJsonObject record = lastUploadEnded();
  EXPECT_LT(record.value("received").toArray().size(), 2);
  const QJsonArray attempts = record.value("attempts").toArray();
  EXPECT_EQ(attempts.size(), 2);
  int cut = 0;
  for (const QJsonValue& a : attempts) cut += a.toObject().value("aborted").toBool() ? 1 : 0;
  EXPECT_GE(cut, 1);
  EXPECT_EQ(cut + record.value("received").toArray().size(), 2);
}

// Failures before, during and after the parts: onError once, none answered, nothing further sent.
TEST_F(AwsApiTest, FailuresEndWithOneErrorAndNoLocation) {
  struct Case {
    const char* what;
    QJsonArray faults;
    std::int64_t size;
    bool fileExists = true;
    std::size_t starts = 1;
    int shown = 1;  // errors the connection showed
    bool finishSent = false;
  };
  const auto startAnswer = [](const QJsonValue& parts) {
    return QJsonObject{{"path", "upload/start"},
                       {"status", 200},
                       {"body", QJsonObject{{"statusCode", 200},
                                            {"data", QJsonObject{{"fileId", "f"}, {"fileKey", "k"}, {"parts", parts}}}}}};
  };
  const std::vector<Case> cases = {
      {"missing file", {}, 0, false, 0, 0},
      {"refused start", {QJsonObject{{"path", "upload/start"}, {"status", 500}}}, 10},
      {"finish without location",
       {QJsonObject{{"path", "upload/finish"}, {"status", 200},
                    {"body", QJsonObject{{"statusCode", 200}, {"data", QJsonObject{}}}}}},
       10, true, 1, 0, true},
      {"start without part URLs", {startAnswer(QJsonArray{})}, 10, true, 1, 0},
      {"part URL of another scheme",
       {startAnswer(QJsonArray{QJsonObject{{"signedUrl", "file:///etc/hostname"}}})}, 10, true, 1, 0},
      {"storage unreachable", {startAnswer(QJsonArray{QJsonObject{{"signedUrl", "http://127.0.0.1:1/part"}}})},
       10, true, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    world.del(QStringLiteral("faults"));
    world.del(QStringLiteral("requests"));
    errors.clear();
    for (const QJsonValue& f : c.faults) fault(f.toObject());
    const QString path = c.fileExists ? makeFile(QStringLiteral("f.pdf"), c.size) : dir.file("absent.pdf");

    const Outcome out = upload(path);
    EXPECT_FALSE(out.result.has_value());
    EXPECT_EQ(out.errors(), 1);
    EXPECT_EQ(out.events.back(), 'e');
    EXPECT_TRUE(out.locations.empty());
    EXPECT_EQ(requests("upload/start").size(), c.starts);
    EXPECT_EQ(requests("upload/finish").empty(), !c.finishSent);
    EXPECT_EQ(static_cast<int>(errors.size()), c.shown);
  }

}

// A part refused by the storage ends its batch: one error, no next batch, no finish.
TEST_F(AwsApiTest, RefusedPartStopsTheUpload) {
  fault(QJsonObject{{"path", "storage/part/2"}, {"status", 403}});
  const Outcome out = upload(makeFile(QStringLiteral("eleven.bin"), 11 * kPart));

  EXPECT_FALSE(out.result.has_value());
  EXPECT_EQ(out.errors(), 1);
  EXPECT_EQ(out.events.back(), 'e');
  EXPECT_TRUE(requests("upload/finish").empty());
  EXPECT_TRUE(errors.empty());
  const QJsonArray attempts = lastUpload().value("attempts").toArray();
  EXPECT_FALSE(attempts.isEmpty());
  for (const QJsonValue& a : attempts) EXPECT_LE(a.toObject().value("partNumber").toInt(), 5);
}

}  // namespace
