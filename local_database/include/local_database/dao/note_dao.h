#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "local_database/dao/collection_dao.h"
#include "local_database/entities/note.h"

namespace localdb {

// The signed-in user's notes: built from the server's note objects, searched and
// counted for the notes page. Only the notes whose author (userServerId) is the
// signed-in user are ever listed or counted; others are stored but stay hidden.
class NoteDao : public CollectionDao {
 public:
  using Json = nlohmann::ordered_json;
  // The most notes one search returns.
  static constexpr uint64_t kSearchLimit = 300;

  NoteDao(FolvanDatabase& db, UserDao& userDao);

  std::optional<Note> findByServerId(const std::string& serverId) const;
  // Builds or updates the note of the object without storing it; an absent "date"
  // object means no alarm.
  Note initialSave(const Json& json) const;
  // Builds or updates the note and stores it; "date" is required here.
  Note saveNote(const Json& json);
  bool removeByServerId(const std::string& serverId);
  void removeByUser(int64_t userId);

  // The signed-in user's notes, newest alarm first; `today` keeps those whose alarm
  // is today, `text` (digits normalised) those holding it in title or body.
  std::vector<Note> search(std::optional<bool> today, const std::optional<std::string>& text) const;
  int64_t myNotesCount() const;
  int64_t todayCount() const;

  // Today's window in local time: [midnight, next midnight) in ms.
  static std::pair<int64_t, int64_t> todayWindow();

 private:
  Note build(const Json& json, bool requireDate) const;
  std::string currentServerId() const;
};

}  // namespace localdb
