#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <optional>
#include <string>

#include "api/aws_api.h"

namespace api {
class FolvanApi;
}
namespace localdb {
class FolvanDatabase;
}

namespace repository {

// Puts a local file, or bytes, into object storage through the server's multipart upload and
// answers the stored file's address. Holds references to the facade and the database (for the
// current user's tokens) and the data directory.
class UploadRepository {
 public:
  // What to upload: `path` when not empty, else `data` when given.
  struct Source {
    QString path;
    std::optional<QByteArray> data;
  };

  UploadRepository(api::FolvanApi& api, localdb::FolvanDatabase& database, QString dataDir)
      : api_(api), database_(database), dataDir_(std::move(dataDir)) {}

  // Uploads as kind `type` (1 profile picture, 2 media, 3 voice message). Bytes are first
  // written to a new file under <data>/temp with the suffix ".jpg" (kept afterwards); when that
  // fails `onError` runs once. Neither path nor bytes: answers nothing and calls nothing. The
  // callbacks are those of the upload itself.
  [[nodiscard]] QCoro::Task<std::optional<std::string>> upload(int type, Source source,
                                                               api::UploadCallbacks callbacks = {}) const;

  QString tempDir() const;

 private:
  api::FolvanApi& api_;
  localdb::FolvanDatabase& database_;
  QString dataDir_;
};

}  // namespace repository
