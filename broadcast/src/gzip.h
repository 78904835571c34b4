#pragma once

#include <QByteArray>

#include <optional>

namespace broadcast {

// The content of gzip data (one member or several in a row); nothing when the data is not
// gzip, is damaged or ends early.
std::optional<QByteArray> gunzip(const QByteArray& data);

}  // namespace broadcast
