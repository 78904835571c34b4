#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <vector>

#include "local_database/entities/file_note.h"

namespace localdb {

class FileNoteDao;
class FolvanDatabase;

// The store's entry for the conversation of a property file (its activity notes).
//
// Made anew wherever needed; holds only the database object. Operations complete before
// they return. Nothing is caught: a malformed record ends the call with JsonTypeError.
class FileNoteDbApi {
 public:
  using Json = nlohmann::ordered_json;

  explicit FileNoteDbApi(FolvanDatabase& db) : db_(db) {}

  FileNote save(const Json& record);
  // Newest first.
  std::vector<FileNote> getFileNotes(const std::string& fileServerId) const;
  std::optional<FileNote> findByServerId(const std::string& serverId) const;
  void remove(const std::string& serverId);
  void removeMedia(const std::string& serverId, const std::string& link);

 private:
  FileNoteDao& fileNotes() const;

  FolvanDatabase& db_;
};

}  // namespace localdb
