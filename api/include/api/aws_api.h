#pragma once

#include <QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace api {

class Connection;

// What one upload reports to its caller (each may be empty). Everything is called on the
// thread that started the upload.
struct UploadCallbacks {
  // Asked before each chunk of a part is handed to the network; true cancels the upload.
  std::function<bool()> onCanceled;
  // Called once on any failure or cancel; nothing of the upload is called after it.
  std::function<void()> onError;
  // Called once with the stored object's address.
  std::function<void(const std::string& location)> onFinished;
  // The bytes sent so far over all parts, the file size, and always 0.0.
  std::function<void(std::int64_t sent, std::int64_t total, double)> onProgress;
};

// One multipart upload of a local file to object storage: the server opens it and answers one
// presigned URL per part, the parts are streamed from the file straight to those URLs
// (`partSize` each, at most five in flight, batch after batch), and the server completes it
// with the parts' tags and answers the stored object's location.
//
// One object per upload: `fileKey` and `fileId` hold what the server's start answer gave.
// The upload keeps what it needs alive itself, so the object may go before it ends.
class AwsApi {
 public:
  static constexpr std::int64_t mb = 1048576;  // also the progress step
  static constexpr std::int64_t partSize = 5 * mb;
  static constexpr const char* startPath = "upload/start";
  static constexpr const char* finishPath = "upload/finish";

  explicit AwsApi(std::shared_ptr<Connection> connection);

  // Sends the file at `path` (UTF-8) as an upload of kind `type`. Answers the location, or
  // nothing after `onError`; exactly one of `onFinished` and `onError` runs. A start or finish
  // refused by the server has also been shown through the connection's error report.
  [[nodiscard]] QCoro::Task<std::optional<std::string>> uploadFile(std::string path, int type,
                                                                   std::string accessToken,
                                                                   std::string refreshToken,
                                                                   UploadCallbacks callbacks = {});

  // Empty until the server's start answer has arrived.
  std::string fileKey() const;
  std::string fileId() const;

 private:
  struct Opened;

  static QCoro::Task<std::optional<std::string>> upload(std::shared_ptr<Connection> connection,
                                                        std::shared_ptr<Opened> opened, std::string path, int type,
                                                        std::string accessToken, std::string refreshToken,
                                                        UploadCallbacks callbacks);

  std::shared_ptr<Connection> connection_;
  std::shared_ptr<Opened> opened_;
};

}  // namespace api
