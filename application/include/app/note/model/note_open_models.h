#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "app/common/common_export.h"

namespace app {

// The note editor's argument, as JSON in the route's "query".
struct FOLVAN_APP_EXPORT NoteCreateOpenModel {
  std::optional<std::int64_t> noteId;
  std::optional<QString> color;  // as stored on the note
  std::optional<std::int64_t> date;
  std::optional<QString> title;
  std::optional<QString> body;

  // "color" (the active palette's variant, with alpha) and "date" (now when none) always, then
  // "note_id", "title" and "body" when set.
  QString toJsonText() const;
  // None when the text is no object or "color" is missing or no text.
  static std::optional<NoteCreateOpenModel> fromJsonText(const QString& text);
  bool operator==(const NoteCreateOpenModel&) const = default;
};

// The task editor's argument: the local id of the task to edit under "note_id"; {} for a new one.
struct FOLVAN_APP_EXPORT TaskCreateOpenModel {
  std::optional<std::int64_t> noteId;

  QString toJsonText() const;
  // An unreadable text reads as a new task.
  static TaskCreateOpenModel fromJsonText(const QString& text);
  bool operator==(const TaskCreateOpenModel&) const = default;
};

}  // namespace app
