#pragma once

#include <QString>

#include <optional>
#include <string>

#include "app/common/common_export.h"

namespace app {

// The argument of the file history page, carried as JSON text in the route's "query":
// {"file_id": the file's server id}, the key only when there is an id.
struct FOLVAN_APP_EXPORT FileLogOpenModel {
  std::optional<std::string> fileId;

  bool operator==(const FileLogOpenModel&) const = default;

  QString toJsonText() const;
  // Nothing when the text is not a JSON object or "file_id" is there but not a text.
  static std::optional<FileLogOpenModel> fromJsonText(const QString& text);
};

}  // namespace app
