/*
 * Uploads one file through the API's storage client, given either as a path or as bytes in memory.
 * Bytes are first written to a temp folder under the data directory, because the client takes a
 * path. The tokens are read from the signed-in user before the coroutine starts. An empty optional
 * is the answer when nothing could be sent.
 */
#include "repository/upload_repository.h"

#include <QDir>
#include <QTemporaryFile>

#include "api/folvan_api.h"
#include "local_database/folvan_database.h"

namespace repository {

namespace {

// A new file under `folder` holding `data`; empty when the folder or the file cannot be written.
QString writeTemporary(const QString& folder, const QByteArray& data) {
  if (!QDir().mkpath(folder)) return {};
  // A unique name each time: two calls in the same millisecond never share a file.
  QTemporaryFile file(folder + QStringLiteral("/XXXXXXXX.jpg"));
  // Without this the destructor would delete the file on return, before the upload could open the
  // returned path.
  file.setAutoRemove(false);
  if (!file.open()) return {};
  // A short write or a failed flush leaves a truncated file, which must be removed by hand because
  // auto-removal is off.
  if (file.write(data) != data.size() || !file.flush()) {
    file.remove();
    return {};
  }
  file.close();
  return file.fileName();
}

// The parameters are taken by value so that they live in the coroutine's frame: upload() is a
// plain function and its locals are gone once it returns the task.
QCoro::Task<std::optional<std::string>> send(api::AwsApi aws, std::string path, int type, std::string accessToken,
                                             std::string refreshToken, api::UploadCallbacks callbacks) {
  co_return co_await aws.uploadFile(std::move(path), type, std::move(accessToken), std::move(refreshToken),
                                    std::move(callbacks));
}

QCoro::Task<std::optional<std::string>> noLink() { co_return std::nullopt; }

}  // namespace

QString UploadRepository::tempDir() const { return dataDir_ + QStringLiteral("/temp"); }

QCoro::Task<std::optional<std::string>> UploadRepository::upload(int type, Source source,
                                                                 api::UploadCallbacks callbacks) const {
  QString path = source.path;
  if (path.isEmpty()) {
    if (!source.data) return noLink();
    path = writeTemporary(tempDir(), *source.data);
    if (path.isEmpty()) {
      if (callbacks.onError) callbacks.onError();
      return noLink();
    }
  }
  std::string accessToken;
  std::string refreshToken;
  if (const auto& user = database_.currentUser()) {
    accessToken = user->accessToken.value_or(std::string());
    refreshToken = user->refreshToken.value_or(std::string());
  }
  return send(api_.awsApi(), path.toStdString(), type, std::move(accessToken), std::move(refreshToken),
              std::move(callbacks));
}

}  // namespace repository
