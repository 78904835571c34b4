#include "api/aws_api.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QLoggingCategory>
#include <QMimeDatabase>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <QCoroNetworkReply>

#include <algorithm>
#include <array>
#include <exception>
#include <string_view>
#include <vector>

#include "api/connection.h"

Q_LOGGING_CATEGORY(lcUpload, "folvan.api.upload")

namespace api {

struct AwsApi::Opened {
  std::string fileKey;
  std::string fileId;
};

AwsApi::AwsApi(std::shared_ptr<Connection> connection)
    : connection_(std::move(connection)), opened_(std::make_shared<Opened>()) {}

std::string AwsApi::fileKey() const { return opened_->fileKey; }
std::string AwsApi::fileId() const { return opened_->fileId; }

namespace {

constexpr int kPartsInFlight = 5;
// Qt has no connect-only time-out: a stall of this long in any part fails it.
constexpr int kPartTimeoutMs = 10000;

// Documents and audio carry their file name to the server.
constexpr std::array<std::string_view, 23> kNamedExtensions = {
    ".pdf", ".doc", ".docx", ".rtf", ".txt", ".md",  ".odt", ".xls", ".xlsx", ".csv", ".ods",  ".ppt",
    ".pptx", ".mp3", ".wav", ".m4a", ".aac", ".ogg", ".oga", ".flac", ".wma", ".opus", ".mpga"};

// The last dot and what follows it, in lower case; none for a name that only starts with a dot.
std::string extensionOf(const QString& fileName) {
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  return dot > 0 ? fileName.mid(dot).toLower().toStdString() : std::string();
}

Json mimeOf(const QString& path) {
  const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
  if (!type.isValid() || type.isDefault()) return nullptr;
  return type.name().toStdString();
}

// A scalar of an answer as text; none when absent, null or not a scalar.
std::optional<std::string> textOf(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number() || it->is_boolean()) return it->dump();
  return std::nullopt;
}

const Json* dataOf(const std::optional<Json>& answer) {
  if (!answer) return nullptr;
  const auto it = answer->find("data");
  return it != answer->end() && it->is_object() ? &*it : nullptr;
}

// The part URLs of a start answer: at least `count` http(s) URLs, else none.
std::optional<std::vector<QUrl>> partUrlsOf(const Json& data, std::int64_t count) {
  const auto parts = data.find("parts");
  if (parts == data.end() || !parts->is_array() || static_cast<std::int64_t>(parts->size()) < count) {
    return std::nullopt;
  }
  std::vector<QUrl> urls;
  for (std::int64_t n = 0; n < count; ++n) {
    const Json& part = (*parts)[static_cast<std::size_t>(n)];
    if (!part.is_object()) return std::nullopt;
    const auto signedUrl = part.find("signedUrl");
    if (signedUrl == part.end() || !signedUrl->is_string()) return std::nullopt;
    QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(signedUrl->get<std::string>()), QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
      return std::nullopt;
    }
    urls.push_back(std::move(url));
  }
  return urls;
}

// One part's byte range of the file, read on demand, asking before each chunk whether to go on.
// Never reads past its range, so the request sends exactly the part.
class PartDevice final : public QIODevice {
 public:
  PartDevice(const QString& path, qint64 offset, qint64 length, std::function<bool()> mayRead)
      : file_(path), offset_(offset), length_(length), mayRead_(std::move(mayRead)) {}

  bool openRange() { return file_.open(QIODevice::ReadOnly) && open(QIODevice::ReadOnly | QIODevice::Unbuffered); }

  bool isSequential() const override { return false; }
  qint64 size() const override { return length_; }
  // Lets the file and the transfer go while Qt may still hold the device: later reads just
  // find nothing (the question whether to go on asked the transfer, which may be gone).
  void release() {
    file_.close();
    mayRead_ = nullptr;
  }

 protected:
  qint64 readData(char* data, qint64 maxSize) override {
    const qint64 left = length_ - pos();
    if (left <= 0 || maxSize <= 0) return 0;
    // Nothing more once the upload has stopped; its requests are being aborted.
    if (!mayRead_ || !mayRead_()) return 0;
    if (!file_.isOpen() || !file_.seek(offset_ + pos())) return -1;
    return file_.read(data, std::min(maxSize, left));
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  QFile file_;
  qint64 offset_;
  qint64 length_;
  std::function<bool()> mayRead_;
};

struct Part {
  qint64 offset = 0;
  qint64 length = 0;
  qint64 sent = 0;
  std::string etag;
  QNetworkReply* reply = nullptr;  // owned by the upload's client
  PartDevice* device = nullptr;    // owned by its reply
};

// The state of one upload's part transfers, shared by its coroutine and the reply handlers.
struct Transfer {
  Transfer() = default;
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // The receiver of every reply handler and of the deferred abort: they end with the transfer.
  QObject context;
  UploadCallbacks callbacks;
  QString path;
  qint64 size = 0;
  qint64 total = 0;     // bytes sent over all parts
  qint64 reported = 0;  // `total` at the last progress report
  bool stopped = false;  // a part failed or the caller cancelled: nothing more is read or reported
  QNetworkAccessManager* client = nullptr;
  std::vector<Part> parts;

  // Marks the upload stopped and aborts the running part requests as soon as control returns
  // to the event loop (not from inside Qt's own reply or device calls).
  void stop() {
    if (stopped) return;
    stopped = true;
    // An abort finishes its reply at once, which may resume the upload and end this transfer:
    // the replies are gathered first and nothing of the transfer is touched afterwards.
    std::vector<QPointer<QNetworkReply>> running;
    for (Part& part : parts) {
      if (part.reply && !part.reply->isFinished()) running.emplace_back(part.reply);
    }
    QMetaObject::invokeMethod(
        &context,
        [running = std::move(running)] {
          for (const QPointer<QNetworkReply>& reply : running) {
            if (reply && !reply->isFinished()) reply->abort();
          }
        },
        Qt::QueuedConnection);
  }

  bool mayRead() {
    if (stopped) return false;
    if (callbacks.onCanceled && callbacks.onCanceled()) {
      qCDebug(lcUpload) << "cancelled";
      stop();
      return false;
    }
    return true;
  }

  void advance(Part& part, qint64 sent) {
    if (stopped || sent <= part.sent) return;
    total += std::min(sent, part.length) - part.sent;
    part.sent = std::min(sent, part.length);
    if (total - reported >= AwsApi::mb || part.sent == part.length) {
      reported = total;
      if (callbacks.onProgress) callbacks.onProgress(total, size, 0.0);
    }
  }

  void landed(Part& part) {
    if (stopped) return;
    const QVariant status = part.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || status.toInt() >= 400 || part.reply->error() != QNetworkReply::NoError) {
      qCDebug(lcUpload) << "part failed:" << status.toInt() << part.reply->error();
      stop();
      return;
    }
    part.etag = part.reply->rawHeader("etag").replace('"', QByteArray()).toStdString();
    // The whole part has gone, whatever the last progress signal said.
    advance(part, part.length);
  }

  void begin(std::size_t index, const QUrl& url) {
    Part& part = parts[index];
    auto* device = new PartDevice(path, part.offset, part.length, [this] { return mayRead(); });
    if (!device->openRange()) {
      delete device;
      stop();
      return;
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
    request.setHeader(QNetworkRequest::ContentLengthHeader, part.length);
    request.setTransferTimeout(kPartTimeoutMs);
    // A status below 400 is the storage's answer as it stands; nothing is sent on elsewhere.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    part.reply = client->put(request, device);
    part.device = device;
    device->setParent(part.reply);
    QObject::connect(part.reply, &QNetworkReply::uploadProgress, &context,
                     [this, index](qint64 sent, qint64) { advance(parts[index], sent); });
    QObject::connect(part.reply, &QNetworkReply::finished, &context, [this, index] { landed(parts[index]); });
  }

  // Runs the batches; true when every part was stored.
  QCoro::Task<bool> run(std::vector<QUrl> urls) {
    for (std::size_t first = 0; first < parts.size() && !stopped; first += kPartsInFlight) {
      const std::size_t end = std::min(parts.size(), first + kPartsInFlight);
      for (std::size_t i = first; i < end && !stopped; ++i) begin(i, urls[i]);
      // The first failure aborts the rest, so this wait ends soon after it.
      for (std::size_t i = first; i < end; ++i) {
        if (parts[i].reply && !parts[i].reply->isFinished()) co_await parts[i].reply;
      }
    }
    co_return !stopped;
  }

  // Leaves nothing running or open: no handler runs again, every file is closed, and the
  // client with its replies goes once control is back in the event loop.
  ~Transfer() {
    stopped = true;
    for (Part& part : parts) {
      if (!part.reply) continue;
      QObject::disconnect(part.reply, nullptr, &context, nullptr);
      if (!part.reply->isFinished()) part.reply->abort();
      part.device->release();
    }
    if (client) client->deleteLater();
  }
};

Json startBody(const QFileInfo& info, int type, std::int64_t partCount, qint64 size) {
  Json body = Json::object();
  body["type"] = type;
  body["mime"] = mimeOf(info.filePath());
  body["parts"] = partCount;
  body["size"] = size;
  const std::string extension = extensionOf(info.fileName());
  if (std::find(kNamedExtensions.begin(), kNamedExtensions.end(), extension) != kNamedExtensions.end()) {
    body["metadata"] = {{"name", info.fileName().toStdString()}};
  }
  return body;
}

Json finishBody(const std::string& fileKey, const std::string& fileId, const std::vector<Part>& parts) {
  Json listed = Json::array();
  for (std::size_t n = 0; n < parts.size(); ++n) listed.push_back({{"ETag", parts[n].etag}, {"PartNumber", n + 1}});
  return {{"fileKey", fileKey}, {"fileId", fileId}, {"parts", std::move(listed)}};
}

}  // namespace

QCoro::Task<std::optional<std::string>> AwsApi::upload(std::shared_ptr<Connection> connection,
                                                       std::shared_ptr<Opened> opened, std::string path, int type,
                                                       std::string accessToken, std::string refreshToken,
                                                       UploadCallbacks callbacks) {
  bool ended = false;
  const auto fail = [&]() -> std::optional<std::string> {
    if (!ended && callbacks.onError) callbacks.onError();
    ended = true;
    return std::nullopt;
  };

  try {
    const QString filePath = QString::fromStdString(path);
    const QFileInfo info(filePath);
    qint64 size = -1;
    if (info.isFile()) {
      QFile file(filePath);
      if (file.open(QIODevice::ReadOnly)) size = file.size();
    }
    if (size < 0) {
      qCDebug(lcUpload) << "file missing or unreadable";
      co_return fail();
    }

    const std::int64_t partCount = (size + AwsApi::partSize - 1) / AwsApi::partSize;
    Request start{.accessToken = accessToken, .refreshToken = refreshToken};
    start.data = startBody(info, type, partCount, size);
    const std::optional<Json> started = co_await connection->send(AwsApi::startPath, std::move(start));
    const Json* data = dataOf(started);
    if (!data) co_return fail();
    const std::optional<std::string> fileId = textOf(*data, "fileId");
    const std::optional<std::string> fileKey = textOf(*data, "fileKey");
    std::optional<std::vector<QUrl>> urls = partUrlsOf(*data, partCount);
    if (!fileId || !fileKey || !urls) {
      qCDebug(lcUpload) << "start answer unusable";
      co_return fail();
    }
    opened->fileId = *fileId;
    opened->fileKey = *fileKey;

    Transfer transfer;
    transfer.callbacks = callbacks;
    transfer.path = filePath;
    transfer.size = size;
    transfer.client = new QNetworkAccessManager();
    transfer.parts.resize(static_cast<std::size_t>(partCount));
    for (std::int64_t n = 0; n < partCount; ++n) {
      Part& part = transfer.parts[static_cast<std::size_t>(n)];
      part.offset = n * AwsApi::partSize;
      part.length = std::min<qint64>(AwsApi::partSize, size - part.offset);
    }
    if (!co_await transfer.run(std::move(*urls))) co_return fail();

    // Built apart from the awaiting expressions: g++ 12 mishandles braced lists held across co_await.
    Request finish{.accessToken = std::move(accessToken), .refreshToken = std::move(refreshToken)};
    finish.data = finishBody(*fileKey, *fileId, transfer.parts);
    const std::optional<Json> finished = co_await connection->send(AwsApi::finishPath, std::move(finish));
    const Json* result = dataOf(finished);
    const auto location = result ? result->find("location") : Json::const_iterator();
    if (!result || location == result->end() || !location->is_string()) co_return fail();

    std::string answer = location->get<std::string>();
    ended = true;
    if (callbacks.onFinished) callbacks.onFinished(answer);
    co_return answer;
  } catch (const std::exception& e) {
    qCWarning(lcUpload) << "upload failed:" << e.what();
  }
  co_return fail();
}

QCoro::Task<std::optional<std::string>> AwsApi::uploadFile(std::string path, int type, std::string accessToken,
                                                           std::string refreshToken, UploadCallbacks callbacks) {
  return upload(connection_, opened_, std::move(path), type, std::move(accessToken), std::move(refreshToken),
                std::move(callbacks));
}

}  // namespace api
