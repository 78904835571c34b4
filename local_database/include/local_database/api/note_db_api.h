#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "local_database/entities/note.h"

namespace localdb {

class FolvanDatabase;
class NoteDao;

// The store's entry for the signed-in user's notes.
//
// Made anew wherever needed; holds only the database object. Operations complete before
// they return. Nothing is caught: a malformed record ends the call with JsonTypeError.
class NoteDbApi {
 public:
  using Json = nlohmann::ordered_json;

  explicit NoteDbApi(FolvanDatabase& db) : db_(db) {}

  Note saveNote(const Json& record);
  // At most 300, latest alarm first; `todayOnly` keeps those whose alarm falls today.
  std::vector<Note> searchNotes(const std::optional<std::string>& keyword, bool todayOnly) const;
  // Only true counts today's notes; false or none counts all of the user's notes.
  int64_t getNoteCount(std::optional<bool> today = std::nullopt) const;
  std::optional<Note> findByServerId(const std::string& serverId) const;
  std::optional<Note> findByLocalId(int64_t id) const;
  // True when a record was removed.
  bool removeNote(const std::string& serverId);

 private:
  NoteDao& notes() const;

  FolvanDatabase& db_;
};

}  // namespace localdb
