/*
 * Creates, edits and removes notes on files through the server, and keeps the local copies in step
 * with its answers. Each write takes the tokens from the database, sends its request and leaves a
 * lambda to store or remove the note once the answer is there. Lookups read the local store.
 */
#include "repository/file_note_repository.h"

#include "api/file_note_api.h"
#include "api/folvan_api.h"
#include "record_requests.h"

namespace repository {

using localdb::FileNote;
using localdb::FileNoteDbApi;
using localdb::FolvanDatabase;
using support::guarded;

namespace {

// Takes the api and the database rather than the repository, so the task does not need the object
// that started it. The lambda holds its own copy of the id.
QCoro::Task<bool> sendFileNoteRemoval(api::FolvanApi& api, FolvanDatabase& database, std::string serverId) {
  const auto tokens = support::tokensOf(database);
  auto request = api.fileNoteApi().remove(tokens.access, tokens.refresh, serverId);
  return support::removeAccepted(api.connection(), "removeFileNote", std::move(request), [&database, serverId] {
    // The result is true whatever was there to remove, so a note that is already gone locally does
    // not make the removal fail.
    FileNoteDbApi(database).remove(serverId);
    return true;
  });
}

}  // namespace

QCoro::Task<std::optional<FileNote>> FileNoteRepository::saveFileNote(std::string fileServerId,
                                                                      std::int64_t propertyType,
                                                                      std::optional<std::string> repliedTo,
                                                                      std::int64_t type, std::optional<std::string> id,
                                                                      std::vector<std::string> media,
                                                                      std::string message) const {
  const auto tokens = support::tokensOf(database_);
  // An id selects an edit. The note replied to is passed with a new note alone, so an edit ignores
  // repliedTo.
  auto request = id ? api_.fileNoteApi().edit(tokens.access, tokens.refresh, *id, propertyType, std::move(fileServerId),
                                              type, std::move(message), std::move(media))
                    : api_.fileNoteApi().create(tokens.access, tokens.refresh, propertyType, std::move(fileServerId),
                                                type, std::move(message), std::move(media), std::move(repliedTo));
  // Captured in place of this, as the store step runs after the call has returned.
  FolvanDatabase& database = database_;
  return support::storeRecord<FileNote>(
      api_.connection(), "saveFileNote", std::move(request),
      [&database](const support::Json& record) { return FileNoteDbApi(database).save(record); });
}

QCoro::Task<bool> FileNoteRepository::remove(std::string serverId) const {
  return sendFileNoteRemoval(api_, database_, std::move(serverId));
}

std::vector<FileNote> FileNoteRepository::getFileNotes(const std::string& fileServerId) const {
  return guarded("getFileNotes", std::vector<FileNote>(), [&] { return fileNoteDbApi_.getFileNotes(fileServerId); });
}

std::optional<FileNote> FileNoteRepository::findByServerId(const std::string& serverId) const {
  return guarded("findByServerId", std::optional<FileNote>(), [&] { return fileNoteDbApi_.findByServerId(serverId); });
}

}  // namespace repository
