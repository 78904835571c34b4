#pragma once

#include <QCoroTask>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "local_database/api/note_db_api.h"
#include "local_database/entities/note.h"

namespace api {
class FolvanApi;
}
namespace localdb {
class FolvanDatabase;
}

namespace repository {

class SyncGate;

// What the note editor sends of a note. `alarm`: the reminder, milliseconds since the epoch.
struct NoteFields {
  std::string title;
  std::string body;
  std::string color;
  std::int64_t alarm = 0;
  bool operator==(const NoteFields&) const = default;
};

// The signed-in user's notes with reminders: reads from the store at once; creating, editing and
// removing go to the server first and reach the store when it accepted them. Holds references
// only; made anew by the root repository for each use, and a task it started runs on after it is
// gone.
//
// Failures: a failed request or a store error gives nothing, false, an empty list or 0, and the
// store is as it was; nothing is thrown.
class NoteRepository {
 public:
  // `gate`: the root repository's, so that the synchronisation an edit asks for waits for one
  // that runs; without one the repository has its own.
  NoteRepository(api::FolvanApi& api, localdb::FolvanDatabase& database, std::shared_ptr<SyncGate> gate = {})
      : api_(api), database_(database), noteDbApi_(database), gate_(std::move(gate)) {}

  // Without a local id a new note; with one, the stored note of that id is edited under its
  // server id. A local id whose note is gone (or has no server id) sends nothing and gives nothing.
  // `alarm`: the reminder, milliseconds since the epoch.
  [[nodiscard]] QCoro::Task<std::optional<localdb::Note>> saveNote(std::int64_t alarm, std::string body,
                                                                   std::string color,
                                                                   std::optional<std::int64_t> localId,
                                                                   std::string title) const;
  // Edits the stored note of that local id: the user's changes (`edited` against `opened`, the
  // values the editor opened with) laid over the note as the server holds it now, asked for
  // first. Nothing when the note is gone or the server refused (shown).
  [[nodiscard]] QCoro::Task<std::optional<localdb::Note>> editNote(std::int64_t localId, NoteFields opened,
                                                                   NoteFields edited) const;
  // True when the server accepted and the note is no longer stored.
  [[nodiscard]] QCoro::Task<bool> removeNote(std::string serverId) const;

  // Today's notes (alarm between local 00:00 and 23:59) with `today`, else all of the user's.
  std::int64_t getNoteCount(bool today) const;
  // At most 300, latest alarm first.
  std::vector<localdb::Note> searchNotes(bool today, const std::optional<std::string>& keyword = std::nullopt) const;
  std::optional<localdb::Note> findByServerId(const std::string& serverId) const;
  std::optional<localdb::Note> findByLocalId(std::int64_t id) const;

 private:
  api::FolvanApi& api_;
  localdb::FolvanDatabase& database_;
  mutable localdb::NoteDbApi noteDbApi_;
  std::shared_ptr<SyncGate> gate_;
};

}  // namespace repository
