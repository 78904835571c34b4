#pragma once

// The two bounds every REST answer is held to, whatever its pace: a total deadline (the transfer
// time-out only notices a stall, so a drip of one byte at a time would hold a request for ever)
// and a size (an answer is read into memory whole). The download guard's own, without its stall
// bound: a REST request's stalls are its transfer time-out's.

#include <chrono>

#include "api/bounded_fetch.h"

class QNetworkReply;

namespace api {

// Aborts `reply` once it outlives `deadline` or its answer passes `maxBytes` (announced by its
// length or received). Owned by the reply.
DownloadGuard* attachReplyBounds(QNetworkReply* reply, std::chrono::milliseconds deadline, qint64 maxBytes);

}  // namespace api
