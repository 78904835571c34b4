#pragma once

#include <QByteArray>

namespace broadcast {

// The most a live notice may inflate to: a notice carries one change (its largest, a file
// record with its documents, is tens of KiB).
inline constexpr qsizetype kMaxNoticeBytes = 4 * 1024 * 1024;

struct Gunzipped {
  enum class Status { ok, malformed, tooLarge };
  Status status = Status::malformed;
  QByteArray content;  // the whole content when ok, empty otherwise
  explicit operator bool() const { return status == Status::ok; }
};

// The content of gzip data (one member or several in a row), inflated piece by piece and
// given up as soon as it would pass `maxSize` bytes; `malformed` when the data is not gzip, is
// damaged or ends early.
Gunzipped gunzip(const QByteArray& data, qsizetype maxSize = kMaxNoticeBytes);

}  // namespace broadcast
