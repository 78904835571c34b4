#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "local_database/dao/collection_dao.h"
#include "local_database/entities/folvan_position.h"

namespace localdb {

// The places of binders on shelves: one FolvanPosition per binder per shelf. A shelf lists its
// binders by ascending `position` (equal positions by record id); a negative position means
// the binder has no place yet. The binders and shelves DAOs create and renumber the records
// through setPosition and renumber, so that a pair never gets a second record.
class FolvanPositionDao : public CollectionDao {
 public:
  FolvanPositionDao(FolvanDatabase& db, UserDao& userDao);

  // The binder's record on the shelf, or none.
  std::optional<FolvanPosition> findPosition(int64_t folvanId, int64_t shelvesId) const;
  // The position of that record, or -1 when there is none.
  int64_t findFolvanPosition(int64_t shelvesId, int64_t folvanId) const;
  // The highest position on the shelf, or -1 when it has no records.
  int64_t findLastPosition(int64_t shelvesId) const;
  // The shelf's records in shelf order: T is FolvanPosition for the records, int64_t for
  // their ids.
  template <class T>
  std::vector<T> findByShelves(int64_t shelvesId) const;

  // Removes the binder's records on that shelf, or on every shelf without `shelvesId`.
  void removePosition(int64_t folvanId, std::optional<int64_t> shelvesId = std::nullopt);
  void removePositionsByShelves(int64_t shelvesId);

  // Gives the binder `position` on the shelf: its record there is updated (whatever it held),
  // or a new one is made. Returns the record.
  FolvanPosition setPosition(int64_t shelvesId, int64_t folvanId, int64_t position);
  // Numbers the shelf's records 0..n-1 in shelf order, whoever may see the binders, so that
  // no two collide and a move cannot leave them out of order. Records whose binder is gone
  // are left as they are. One write.
  void renumber(int64_t shelvesId);
};

template <>
std::vector<FolvanPosition> FolvanPositionDao::findByShelves<FolvanPosition>(int64_t shelvesId) const;
template <>
std::vector<int64_t> FolvanPositionDao::findByShelves<int64_t>(int64_t shelvesId) const;

}  // namespace localdb
