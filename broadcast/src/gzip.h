#pragma once

#include <QByteArray>

#include "platform/gzip.h"

namespace broadcast {

// The most a live notice may inflate to: a notice carries one change (its largest, a file
// record with its documents, is tens of KiB).
inline constexpr qsizetype kMaxNoticeBytes = 4 * 1024 * 1024;

using platform::Gunzipped;

// A live notice's gzip data inflated within the bound of a notice (see platform::gunzip).
inline Gunzipped gunzip(const QByteArray& data, qsizetype maxSize = kMaxNoticeBytes) {
  return platform::gunzip(data, maxSize);
}

}  // namespace broadcast
