#pragma once

#include <QByteArray>

namespace platform {

struct Gunzipped {
  enum class Status { ok, malformed, tooLarge };
  Status status = Status::malformed;
  QByteArray content;  // the whole content when ok, empty otherwise
  explicit operator bool() const { return status == Status::ok; }
};

// The content of gzip data (one member or several in a row), inflated piece by piece and
// given up as soon as it would pass `maxSize` bytes; `malformed` when the data is not gzip, is
// damaged or ends early.
Gunzipped gunzip(const QByteArray& data, qsizetype maxSize);

}  // namespace platform
