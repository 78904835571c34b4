#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "app/common/common_export.h"

namespace app {

// The argument of the file notes page, carried as JSON text in the route's "query":
// {"file_id": the file's local id}, the key only when there is an id.
struct FOLVAN_APP_EXPORT FileNoteOpenModel {
  std::optional<std::int64_t> fileId;

  bool operator==(const FileNoteOpenModel&) const = default;

  QString toJsonText() const;
  // Nothing when the text is not a JSON object or "file_id" is there but not an integer.
  static std::optional<FileNoteOpenModel> fromJsonText(const QString& text);
};

}  // namespace app
