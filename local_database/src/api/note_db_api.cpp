/*
 * Passes note requests on to the NoteDao, which is asked for from the database on each call, so
 * nothing is held here. Records come in as JSON and go out as Note values.
 */
#include "local_database/api/note_db_api.h"

#include <nlohmann/json.hpp>

#include "local_database/dao/note_dao.h"
#include "local_database/folvan_database.h"

namespace localdb {

NoteDao& NoteDbApi::notes() const { return db_.getDao<NoteDao>(); }

Note NoteDbApi::saveNote(const Json& record) { return notes().saveNote(record); }

std::vector<Note> NoteDbApi::searchNotes(const std::optional<std::string>& keyword, bool todayOnly) const {
  return notes().search(todayOnly, keyword);
}

int64_t NoteDbApi::getNoteCount(std::optional<bool> today) const {
  // An empty optional does not equal true, so both no value and false give the count of the user's
  // notes.
  return today == true ? notes().todayCount() : notes().myNotesCount();
}

std::optional<Note> NoteDbApi::findByServerId(const std::string& serverId) const {
  return notes().findByServerId(serverId);
}

std::optional<Note> NoteDbApi::findByLocalId(int64_t id) const { return notes().findById<Note>(id); }

bool NoteDbApi::removeNote(const std::string& serverId) { return notes().removeByServerId(serverId); }

}  // namespace localdb
