#pragma once

#include <QCoroTask>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "local_database/api/file_note_db_api.h"
#include "local_database/entities/file_note.h"

namespace api {
class FolvanApi;
}
namespace localdb {
class FolvanDatabase;
}

namespace repository {

// The notes and messages kept on a property file: reads from the store at once; writing and
// removing go to the server first and reach the store when it accepted them. Holds references
// only; made anew by the root repository for each use, and a task it started runs on after it is
// gone.
//
// Failures: a failed request or a store error gives nothing or false, and the store is as it
// was; nothing is thrown.
class FileNoteRepository {
 public:
  FileNoteRepository(api::FolvanApi& api, localdb::FolvanDatabase& database)
      : api_(api), database_(database), fileNoteDbApi_(database) {}

  // Without `id` a new note on the file `fileServerId`; with one, that note edited (an edit
  // sends "replied_to" null, and the server keeps the note's reply link). `repliedTo`: the note
  // answered, for a new note.
  [[nodiscard]] QCoro::Task<std::optional<localdb::FileNote>> saveFileNote(
      std::string fileServerId, std::int64_t propertyType, std::optional<std::string> repliedTo, std::int64_t type,
      std::optional<std::string> id = std::nullopt, std::vector<std::string> media = {},
      std::string message = {}) const;
  // True when the server accepted and the stored note is gone.
  [[nodiscard]] QCoro::Task<bool> remove(std::string serverId) const;

  // Newest first.
  std::vector<localdb::FileNote> getFileNotes(const std::string& fileServerId) const;
  std::optional<localdb::FileNote> findByServerId(const std::string& serverId) const;

 private:
  api::FolvanApi& api_;
  localdb::FolvanDatabase& database_;
  mutable localdb::FileNoteDbApi fileNoteDbApi_;
};

}  // namespace repository
