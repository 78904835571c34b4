/*
 * Sends note creations, edits and removals to the server and answers lookups and counts from the
 * local database. A write takes its tokens from the database, builds the request and hands both
 * the task and a storing or removing callback to the support helpers, which run the callback only
 * once the server has answered with acceptance. An edit made from an opened editor also syncs
 * first, so that it can be merged with the server's present note.
 */
#include "repository/note_repository.h"

#include "api/folvan_api.h"
#include "api/note_api.h"
#include "local_database/util/util.h"
#include "record_merge.h"
#include "record_requests.h"
#include "repository/initial_repository.h"

namespace repository {

using localdb::FolvanDatabase;
using localdb::Note;
using localdb::NoteDbApi;
using support::guarded;

namespace {

// Not a coroutine itself: it returns the task of removeAccepted, whose callback runs after this
// call has ended. The callback therefore holds its own copy of serverId, while the database is
// held by reference and must outlive the task.
QCoro::Task<bool> sendNoteRemoval(api::FolvanApi& api, FolvanDatabase& database, std::string serverId) {
  const auto tokens = support::tokensOf(database);
  auto request = api.noteApi().removeNote(tokens.access, tokens.refresh, serverId);
  // Gone is the outcome asked for, also when the server's notification removed it first.
  return support::removeAccepted(api.connection(), "removeNote", std::move(request), [&database, serverId] {
    NoteDbApi records(database);
    records.removeNote(serverId);
    return !records.findByServerId(serverId);
  });
}

// Lets saveNote, which is no coroutine, turn down an edit with a finished task and no request
// sent.
QCoro::Task<std::optional<Note>> noNote() { co_return std::nullopt; }

QCoro::Task<std::optional<Note>> sendNoteEdit(api::FolvanApi& api, FolvanDatabase& database,
                                              std::shared_ptr<SyncGate> gate, std::int64_t localId, NoteFields opened,
                                              NoteFields edited) {
  // The note as the server holds it now: the delta brings another device's change.
  co_await InitialRepository(api, database, std::move(gate)).sync();
  // Read only after the sync, since the sync may have changed or removed the row.
  const auto stored = guarded("editNote", std::optional<Note>(), [&] { return NoteDbApi(database).findByLocalId(localId); });
  // Removed meanwhile (the delta took it away): nothing to edit.
  if (!stored || !stored->serverId || stored->serverId->empty()) co_return std::nullopt;
  // A colour or alarm missing from the stored note counts as unchanged since opening, whereas a
  // missing title or body counts as empty text.
  const NoteFields current{stored->title.value_or(""), stored->body.value_or(""),
                           stored->color.value_or(opened.color), stored->alarmDate.value_or(opened.alarm)};
  // Each field is decided alone. With title opened "A", left "A" and now "B" on the server, "B"
  // goes out; with body opened "x", edited to "y" and now "z", "y" goes out.
  NoteFields out{support::laidOver(opened.title, edited.title, current.title),
                 support::laidOver(opened.body, edited.body, current.body),
                 support::laidOver(opened.color, edited.color, current.color),
                 support::laidOver(opened.alarm, edited.alarm, current.alarm)};
  const auto tokens = support::tokensOf(database);
  auto request = api.noteApi().editNote(tokens.access, tokens.refresh, *stored->serverId, std::move(out.title),
                                        std::move(out.body), std::move(out.color), out.alarm);
  co_return co_await support::storeRecord<Note>(
      api.connection(), "editNote", std::move(request),
      [&database](const support::Json& record) { return NoteDbApi(database).saveNote(record); });
}

}  // namespace

// Without localId a note is created, with it the stored one is edited. The values go out whole,
// with no merge as in editNote.
QCoro::Task<std::optional<Note>> NoteRepository::saveNote(std::int64_t alarm, std::string body, std::string color,
                                                          std::optional<std::int64_t> localId,
                                                          std::string title) const {
  std::optional<std::string> serverId;
  if (localId) {
    // Edited under the server id of the stored note; one that is gone has nothing to edit.
    const auto stored = guarded("saveNote", std::optional<Note>(), [&] { return noteDbApi_.findByLocalId(*localId); });
    if (!stored || !stored->serverId || stored->serverId->empty()) return noNote();
    serverId = stored->serverId;
  }
  const auto tokens = support::tokensOf(database_);
  // serverId is set only on the edit path, so it picks the call. Only the chosen branch is
  // evaluated, so the strings are moved once.
  auto request = serverId ? api_.noteApi().editNote(tokens.access, tokens.refresh, *serverId, std::move(title),
                                                    std::move(body), std::move(color), alarm)
                          : api_.noteApi().createNote(tokens.access, tokens.refresh, std::move(title), std::move(body),
                                                      std::move(color), alarm);
  // The callback captures this reference and not the repository, so storing the answer needs only
  // the database alive.
  FolvanDatabase& database = database_;
  return support::storeRecord<Note>(
      api_.connection(), "saveNote", std::move(request),
      [&database](const support::Json& record) { return NoteDbApi(database).saveNote(record); });
}

QCoro::Task<std::optional<Note>> NoteRepository::editNote(std::int64_t localId, NoteFields opened,
                                                          NoteFields edited) const {
  return sendNoteEdit(api_, database_, gate_, localId, std::move(opened), std::move(edited));
}

QCoro::Task<bool> NoteRepository::removeNote(std::string serverId) const {
  return sendNoteRemoval(api_, database_, std::move(serverId));
}

std::int64_t NoteRepository::getNoteCount(bool today) const {
  return guarded("getNoteCount", std::int64_t{0}, [&] { return noteDbApi_.getNoteCount(today); });
}

// No keyword stays distinct from an empty one: the first reaches the query as nullopt, the second
// as a string passed through fixNumbers.
std::vector<Note> NoteRepository::searchNotes(bool today, const std::optional<std::string>& keyword) const {
  return guarded("searchNotes", std::vector<Note>(), [&] {
    const auto text = keyword ? std::optional<std::string>(localdb::Util::fixNumbers(*keyword)) : std::nullopt;
    return noteDbApi_.searchNotes(text, today);
  });
}

std::optional<Note> NoteRepository::findByServerId(const std::string& serverId) const {
  return guarded("findByServerId", std::optional<Note>(), [&] { return noteDbApi_.findByServerId(serverId); });
}

std::optional<Note> NoteRepository::findByLocalId(std::int64_t id) const {
  return guarded("findByLocalId", std::optional<Note>(), [&] { return noteDbApi_.findByLocalId(id); });
}

}  // namespace repository
