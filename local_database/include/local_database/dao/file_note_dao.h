#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <vector>

#include "local_database/dao/collection_dao.h"
#include "local_database/entities/file_note.h"

namespace localdb {

// The conversation of each property file: notes tied to the file by its server id,
// built from the server's note objects with their author and media links.
class FileNoteDao : public CollectionDao {
 public:
  using Json = nlohmann::ordered_json;

  FileNoteDao(FolvanDatabase& db, UserDao& userDao);

  std::optional<FileNote> findByServerId(const std::string& serverId) const;
  // Builds or updates the note and stores it.
  FileNote saveFileNote(const Json& json);
  // Builds or updates the note without storing it (stored in batches by the caller).
  FileNote saveFileNoteSync(const Json& json) const;
  FileNote initialSave(const Json& json) const;
  void removeFileNote(const std::string& serverId);
  // Removes the first occurrence of `link` from the note's media; nothing when absent.
  void removeMedia(const std::string& serverId, const std::string& link);
  // The file's notes, newest first.
  std::vector<FileNote> getFileNotes(const std::string& fileServerId) const;

 private:
  FileNote build(const Json& json) const;
};

}  // namespace localdb
