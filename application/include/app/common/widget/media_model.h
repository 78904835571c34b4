#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <optional>

#include "app/common/common_export.h"

namespace app {

// The kinds of an attached medium; only the value's name is stored or sent.
enum class MediaType { image, video, audio, document };

FOLVAN_APP_EXPORT QString name(MediaType type);
// "MediaType.image".
FOLVAN_APP_EXPORT QString toString(MediaType type);
// Unknown names read as image.
FOLVAN_APP_EXPORT MediaType mediaTypeFromName(const QString& name);

// One attached medium, shared by its tile, its upload controller and the page (held by a
// shared pointer, so the upload status survives a rebuilt tile).
struct FOLVAN_APP_EXPORT MediaModel {
  MediaModel();
  MediaModel(MediaType type, std::optional<QString> localUrl = {}, std::optional<QString> url = {});

  std::optional<QString> placeHolder;  // asset shown when there is nothing else
  std::optional<QString> localUrl;     // the local file chosen for upload
  std::optional<QString> url;          // the uploaded medium's address
  std::optional<QByteArray> bytes;     // picture content sent when there is no local file
  MediaType type = MediaType::image;
  bool removable = true;
  // 0 uploading, 1 uploaded, 2 failed; anything else: not started, shown without status.
  int uploadState = 0;
  bool uploading = false;  // an upload runs: a second one is refused
  bool canceled = false;   // removed while uploading; the upload stops
  std::optional<QString> name;  // a document's display name

  // Exactly "placeHolder", "localUrl", "url" (null when absent) and "type" (the name).
  QJsonObject toJson() const;
  QString toString() const;

  // Equal local file and address. Two media with neither are equal only when one is a copy of
  // the other: blank media are told apart by a key of their own.
  bool operator==(const MediaModel& other) const;
  bool operator!=(const MediaModel& other) const { return !(*this == other); }

 private:
  std::uint64_t _key;
};

}  // namespace app
