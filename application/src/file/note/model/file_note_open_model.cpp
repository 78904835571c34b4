/*
 * Converts the argument for opening a note page to and from a small JSON text; a missing or null
 * file_id leaves the id unset.
 */
#include "app/file/note/model/file_note_open_model.h"

#include <nlohmann/json.hpp>

#include "platform/json_input.h"

namespace app {

QString FileNoteOpenModel::toJsonText() const {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  if (fileId) json["file_id"] = *fileId;
  return QString::fromStdString(json.dump());
}

std::optional<FileNoteOpenModel> FileNoteOpenModel::fromJsonText(const QString& text) {
  const nlohmann::ordered_json json = platform::parseJsonInput(text.toStdString());
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  FileNoteOpenModel model;
  const auto it = json.find("file_id");
  if (it != json.end() && !it->is_null()) {
    // The library counts unsigned numbers as integers too, so 9223372036854775808 passes the first
    // test and is refused by the second.
    if (!it->is_number_integer() || (it->is_number_unsigned() && it->get<std::uint64_t>() > std::uint64_t(INT64_MAX)))
      return std::nullopt;
    model.fileId = it->get<std::int64_t>();
  }
  return model;
}

}  // namespace app
