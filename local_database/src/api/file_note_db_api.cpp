/*
 * Forwards file note calls to the FileNoteDao that the database hands out, fetching the DAO anew
 * on each call and keeping no state of its own.
 */
#include "local_database/api/file_note_db_api.h"

#include <nlohmann/json.hpp>

#include "local_database/dao/file_note_dao.h"
#include "local_database/folvan_database.h"

namespace localdb {

FileNoteDao& FileNoteDbApi::fileNotes() const { return db_.getDao<FileNoteDao>(); }

FileNote FileNoteDbApi::save(const Json& record) { return fileNotes().saveFileNote(record); }

std::vector<FileNote> FileNoteDbApi::getFileNotes(const std::string& fileServerId) const {
  return fileNotes().getFileNotes(fileServerId);
}

std::optional<FileNote> FileNoteDbApi::findByServerId(const std::string& serverId) const {
  return fileNotes().findByServerId(serverId);
}

// Returns nothing, so a caller that must know whether the note existed has to ask findByServerId
// first.
void FileNoteDbApi::remove(const std::string& serverId) { fileNotes().removeFileNote(serverId); }

void FileNoteDbApi::removeMedia(const std::string& serverId, const std::string& link) {
  fileNotes().removeMedia(serverId, link);
}

}  // namespace localdb
