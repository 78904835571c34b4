/*
 * Describes one media item by type, local path and address, turns it into JSON and compares it
 * with others. The type is written by name, and mediaTypeFromName reads it back through the same
 * table. Both constructors draw a key from a process-wide counter, which equality falls back on.
 */
#include "app/common/widget/media_model.h"

#include <QJsonDocument>
#include <atomic>

namespace app {

namespace {
std::uint64_t nextKey() {
  static std::atomic<std::uint64_t> key{0};
  // The atomic increment hands each caller its own value, starting at 1, also across threads.
  return ++key;
}

// An absent value becomes a JSON null, so the key is still written.
QJsonValue orNull(const std::optional<QString>& value) { return value ? QJsonValue(*value) : QJsonValue(); }
}  // namespace

QString name(MediaType type) {
  switch (type) {
    case MediaType::image: return QStringLiteral("image");
    case MediaType::video: return QStringLiteral("video");
    case MediaType::audio: return QStringLiteral("audio");
    case MediaType::document: return QStringLiteral("document");
  }
  return QStringLiteral("image");
}

QString toString(MediaType type) { return QStringLiteral("MediaType.") + name(type); }

MediaType mediaTypeFromName(const QString& text) {
  for (MediaType t : {MediaType::image, MediaType::video, MediaType::audio, MediaType::document}) {
    if (name(t) == text) return t;
  }
  // Unknown text falls back to image; the match is case-sensitive, so "Video" ends here too.
  return MediaType::image;
}

MediaModel::MediaModel() : _key(nextKey()) {}

MediaModel::MediaModel(MediaType type, std::optional<QString> local, std::optional<QString> address)
    : localUrl(std::move(local)), url(std::move(address)), type(type), _key(nextKey()) {}

QJsonObject MediaModel::toJson() const {
  return QJsonObject{{QStringLiteral("placeHolder"), orNull(placeHolder)},
                     {QStringLiteral("localUrl"), orNull(localUrl)},
                     {QStringLiteral("url"), orNull(url)},
                     {QStringLiteral("type"), app::name(type)}};
}

QString MediaModel::toString() const {
  return QString::fromUtf8(QJsonDocument(toJson()).toJson(QJsonDocument::Compact));
}

bool MediaModel::operator==(const MediaModel& other) const {
  // Two items with neither path nor address would otherwise compare equal. Type and placeholder
  // take no part in the comparison.
  if (!localUrl && !url && !other.localUrl && !other.url) return _key == other._key;
  return localUrl == other.localUrl && url == other.url;
}

}  // namespace app
