/*
 * Turns a deadline and a size limit into the download guard's bounds and attaches the guard to a
 * reply.
 */
#include "reply_bounds.h"

#include <algorithm>
#include <climits>

namespace api {

DownloadGuard* attachReplyBounds(QNetworkReply* reply, std::chrono::milliseconds deadline, qint64 maxBytes) {
  // The deadline is capped at INT_MAX milliseconds, about 24.8 days, to fit the guard's int.
  const DownloadBounds bounds{.maxBytes = maxBytes,
                              .deadlineMs = static_cast<int>(std::min<qint64>(deadline.count(), INT_MAX)),
                              .stallMs = 0,
                              .stallBytes = 0,
                              .maxPixels = 0};
  return DownloadGuard::attach(reply, bounds);
}

}  // namespace api
