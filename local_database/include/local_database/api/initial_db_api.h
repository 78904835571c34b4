#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "local_database/entities/contact.h"
#include "local_database/entities/district.h"
#include "local_database/entities/folvan.h"
#include "local_database/entities/hashtag.h"

namespace platform {
class JsonText;
}

namespace localdb {

class FolvanDatabase;
class DeltaList;

// Writes what the server sends in bulk into the store: a synchronisation delta (every
// record of the account changed since the last synchronisation, deletions included) and
// the pages of the first full download.
//
// Made anew per use; holds only the database object. Operations complete before they
// return. A malformed delta or page throws JsonTypeError, a store failure the store's
// error; what has been stored by then is described at each operation. A record whose id is a
// text but no server id (Util::isServerId) is left out of its list and logged, the rest stored.
class InitialDbApi {
 public:
  using Json = nlohmann::ordered_json;

  explicit InitialDbApi(FolvanDatabase& db) : db_(db) {}

  // --- synchronisation delta ---

  // Applies {"data": {...}, "timestamp": T}, kind by kind, each kind in one write
  // transaction; at the end the account owner's updatedDate becomes T and syncData true.
  // A failure leaves the kinds applied before it stored, nothing of the kind in progress,
  // and the last-update time unchanged, so the next synchronisation asks again from the
  // old time. Applying a delta twice leaves the store as applying it once.
  // Needs a signed-in user (std::runtime_error otherwise).
  // The delta is read from its text one record at a time, each kind's records applied as they
  // are read, so that applying a delta of any size builds no more than one record at once.
  void syncText(const platform::JsonText& delta);
  // The same from the delta's text (JsonTypeError when it is no JSON value within the bounds
  // of JSON input), or from a delta already built.
  void syncText(std::string_view delta);
  void sync(const Json& delta);

  // --- first full download ---

  // Removes what the store holds of the account before a download: its agents that are
  // not signed in on this machine, contacts, districts, hashtags, binders and shelves with
  // their positions, tasks, the signed-in user's notes, and its files in passes of at most
  // 250; local drafts stay. Returns the number of file passes.
  int removeUserData();
  // The page savers read the page's "data" list; a page without it, or with an item that
  // is not an object, throws and stores nothing of the page. Each returns the number of
  // items, or the map the later kinds refer to (server id -> record, first one winning).
  std::map<std::string, int64_t> saveAgents(const Json& page);
  int64_t saveNotes(const Json& page);
  int64_t saveTasks(const Json& page);
  std::map<std::string, Contact> saveContacts(const Json& page);
  std::map<std::string, District> saveDistricts(const Json& page);
  std::map<std::string, Hashtag> saveHashtags(const Json& page);
  std::map<std::string, Folvan> saveFolvans(const Json& page);
  int64_t saveShelves(const Json& page, const std::map<std::string, Folvan>& folvans);
  int64_t saveFiles(const Json& page, const std::map<std::string, int64_t>& agents,
                    const std::map<std::string, Contact>& contacts,
                    const std::map<std::string, Hashtag>& hashtags,
                    const std::map<std::string, District>& districts);
  int64_t saveUnseen(const Json& page);
  int64_t saveFileNotes(const Json& page);
  // The account owner's updatedDate becomes `time` and syncData true.
  void finish(int64_t time);

 private:
  // The kinds of a delta, in the order they are applied.
  void syncContacts(const DeltaList& items);
  void syncDistricts(const DeltaList& items);
  void syncHashtags(const DeltaList& items);
  // Places on shelves (shelf local id and binder server id to position), as ShelvesDao has them.
  using Places = std::map<std::pair<int64_t, std::string>, int64_t>;
  // Binders removed here leave their places on shelves in `removedPlaces`, for a binder that
  // the delta creates again and a shelf of it lists.
  void syncFolvans(const DeltaList& items, Places& removedPlaces);
  void syncUnseen(const DeltaList& items);
  void syncShelves(const DeltaList& items, Places& removedPlaces);
  void syncNotes(const DeltaList& items);
  void syncTasks(const DeltaList& items);
  void syncFiles(const DeltaList& items);
  void syncFileNotes(const DeltaList& items);

  FolvanDatabase& db_;
};

}  // namespace localdb
