/*
 * Carries the log page's file id as JSON text, written and read under the one key file_id.
 */
#include "app/file/log/model/file_log_open_model.h"

#include <nlohmann/json.hpp>

#include "platform/json_input.h"

namespace app {

QString FileLogOpenModel::toJsonText() const {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  if (fileId) json["file_id"] = *fileId;
  return QString::fromStdString(json.dump());
}

std::optional<FileLogOpenModel> FileLogOpenModel::fromJsonText(const QString& text) {
  const nlohmann::ordered_json json = platform::parseJsonInput(text.toStdString());
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  FileLogOpenModel model;
  const auto it = json.find("file_id");
  // A missing or null id still gives a model, with fileId unset; an id of another type, such as
  // 12, gives nullopt.
  if (it != json.end() && !it->is_null()) {
    if (!it->is_string()) return std::nullopt;
    model.fileId = it->get<std::string>();
  }
  return model;
}

}  // namespace app
