/*
 * Carries what an editor page needs to open as JSON text, written by toJsonText and read back by
 * fromJsonText. Optional fields that are absent are left out, and values of the wrong type read as
 * absent. A note without a colour is refused whole, while a task always yields a model, if need be
 * an empty one.
 */
#include "app/note/model/note_open_models.h"

#include <QDateTime>

#include <nlohmann/json.hpp>

#include "app/common/util/hex_color.h"
#include "app/note/util/note_util.h"

namespace app {

namespace {

using OpenJson = nlohmann::ordered_json;

std::optional<OpenJson> parseOpenModel(const QString& text) {
  // The last argument turns exceptions off, so broken text comes back as a discarded value.
  const OpenJson json = OpenJson::parse(text.toStdString(), nullptr, false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  return json;
}

std::optional<std::int64_t> openModelInteger(const OpenJson& json, const char* key) {
  const auto it = json.find(key);
  // A fraction or a number in quotes counts as absent: 5 is read, 5.0 and "5" are not.
  if (it == json.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<std::int64_t>();
}

std::optional<QString> openModelText(const OpenJson& json, const char* key) {
  const auto it = json.find(key);
  if (it == json.end() || !it->is_string()) return std::nullopt;
  return QString::fromStdString(it->get<std::string>());
}

}  // namespace

QString NoteCreateOpenModel::toJsonText() const {
  OpenJson json = OpenJson::object();
  // Written even when no colour is set, because fromJsonText refuses a note without one.
  json["color"] = HexColor::toHex(getBackColor(getColor(color))).toStdString();
  // A missing date becomes the present moment here, so the reader gets the time of writing and not
  // of opening.
  json["date"] = date.value_or(QDateTime::currentMSecsSinceEpoch());
  if (noteId) json["note_id"] = *noteId;
  if (title) json["title"] = title->toStdString();
  if (body) json["body"] = body->toStdString();
  return QString::fromStdString(json.dump());
}

std::optional<NoteCreateOpenModel> NoteCreateOpenModel::fromJsonText(const QString& text) {
  const auto json = parseOpenModel(text);
  if (!json) return std::nullopt;
  NoteCreateOpenModel model;
  model.color = openModelText(*json, "color");
  if (!model.color) return std::nullopt;
  model.noteId = openModelInteger(*json, "note_id");
  model.date = openModelInteger(*json, "date");
  model.title = openModelText(*json, "title");
  model.body = openModelText(*json, "body");
  return model;
}

QString TaskCreateOpenModel::toJsonText() const {
  OpenJson json = OpenJson::object();
  // A new task gives an empty object, which reads back as a model without an id.
  if (noteId) json["note_id"] = *noteId;
  return QString::fromStdString(json.dump());
}

TaskCreateOpenModel TaskCreateOpenModel::fromJsonText(const QString& text) {
  const auto json = parseOpenModel(text);
  if (!json) return {};
  return TaskCreateOpenModel{openModelInteger(*json, "note_id")};
}

}  // namespace app
