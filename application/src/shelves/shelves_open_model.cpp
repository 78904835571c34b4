/*
 * Carries the editor's argument to and from JSON text, with a default model standing in for text
 * that cannot be read.
 */
#include "app/shelves/shelves_open_model.h"

#include <QLoggingCategory>

#include <nlohmann/json.hpp>

#include "local_database/util/get_members.h"

namespace app {

Q_LOGGING_CATEGORY(lcShelvesOpenModel, "folvan.shelves")

QString ShelvesOpenModel::toJson() const {
  nlohmann::ordered_json json{{"first_shelves", firstShelves}};
  // An unset id leaves the key out rather than writing null.
  if (shelvesId) json["shelves_id"] = *shelvesId;
  return QString::fromStdString(json.dump());
}

ShelvesOpenModel ShelvesOpenModel::fromJson(const QString& text) {
  using localdb::GetMembers;
  // With exceptions off, broken text parses to a discarded value, which is not an object and so
  // ends in the default model.
  const auto json = nlohmann::ordered_json::parse(text.toStdString(), nullptr, false);
  if (!json.is_object()) return {};
  try {
    ShelvesOpenModel model;
    model.firstShelves = GetMembers::getBoolNullable(json, "first_shelves").value_or(false);
    model.shelvesId = GetMembers::getIntNullable(json, "shelves_id");
    return model;
  } catch (const localdb::JsonTypeError& error) {
    qCDebug(lcShelvesOpenModel) << "unreadable editor argument:" << error.what();
    return {};
  }
}

}  // namespace app
