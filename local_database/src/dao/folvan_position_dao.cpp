/*
 * Keeps the records that give a binder its place on a shelf. A pair of binder and shelf is looked
 * up by both ids, and -1 is the answer when there is no place. setPosition updates the pair's
 * record or creates it, while renumber rewrites the shelf as 0, 1, 2 and so on after places were
 * added or removed.
 */
#include "local_database/dao/folvan_position_dao.h"

#include "local_database/entities/folvan.h"
#include "local_database/model/query_handles.h"

namespace localdb {

namespace {

// Ties of equal positions go by record id, so that a shelf always reads in one order.
constexpr objectstore::IntegerProperty<FolvanPosition> kRecordId{1};

objectstore::Condition<FolvanPosition> pairCondition(int64_t folvanId, int64_t shelvesId) {
  return FolvanPosition_.folvan.equals(folvanId) & FolvanPosition_.shelves.equals(shelvesId);
}

}  // namespace

FolvanPositionDao::FolvanPositionDao(FolvanDatabase& db, UserDao& userDao) : CollectionDao(db, userDao) {}

// Should a pair have more than one record, the one with the lowest record id is taken, so repeated
// calls agree.
std::optional<FolvanPosition> FolvanPositionDao::findPosition(int64_t folvanId, int64_t shelvesId) const {
  return getQuery<FolvanPosition>(pairCondition(folvanId, shelvesId)).order(kRecordId).build().findFirst();
}

int64_t FolvanPositionDao::findFolvanPosition(int64_t shelvesId, int64_t folvanId) const {
  auto record = findPosition(folvanId, shelvesId);
  return record ? record->position : -1;
}

// The -1 of an empty shelf lets callers append at last + 1 without a special case.
int64_t FolvanPositionDao::findLastPosition(int64_t shelvesId) const {
  auto last = getQuery<FolvanPosition>(FolvanPosition_.shelves.equals(shelvesId))
                  .order(FolvanPosition_.position, objectstore::Order::Descending)
                  .build()
                  .findFirst();
  return last ? last->position : -1;
}

// Returns the whole records, for callers that change positions or follow the binder link; the
// int64_t form below returns the record ids in the same order.
template <>
std::vector<FolvanPosition> FolvanPositionDao::findByShelves<FolvanPosition>(int64_t shelvesId) const {
  return getQuery<FolvanPosition>(FolvanPosition_.shelves.equals(shelvesId))
      .order(FolvanPosition_.position)
      .order(kRecordId)
      .build()
      .find();
}

template <>
std::vector<int64_t> FolvanPositionDao::findByShelves<int64_t>(int64_t shelvesId) const {
  return getQuery<FolvanPosition>(FolvanPosition_.shelves.equals(shelvesId))
      .order(FolvanPosition_.position)
      .order(kRecordId)
      .build()
      .findIds();
}

void FolvanPositionDao::removePosition(int64_t folvanId, std::optional<int64_t> shelvesId) {
  objectstore::Condition<FolvanPosition> condition = FolvanPosition_.folvan.equals(folvanId);
  // Without a shelf the condition names the binder alone, and its places on all shelves are
  // removed.
  if (shelvesId) condition &= FolvanPosition_.shelves.equals(*shelvesId);
  getQuery<FolvanPosition>(condition).build().remove();
}

void FolvanPositionDao::removePositionsByShelves(int64_t shelvesId) {
  getQuery<FolvanPosition>(FolvanPosition_.shelves.equals(shelvesId)).build().remove();
}

// Writes one record and does not move its neighbours, so it can leave gaps or equal positions;
// renumber puts the shelf right afterwards.
FolvanPosition FolvanPositionDao::setPosition(int64_t shelvesId, int64_t folvanId, int64_t position) {
  return runInTransaction([&] {
    FolvanPosition record;
    if (auto found = findPosition(folvanId, shelvesId)) {
      record = std::move(*found);
    } else {
      record.shelves.setTargetId(shelvesId);
      record.folvan.setTargetId(folvanId);
    }
    record.position = position;
    save(record);
    return record;
  });
}

void FolvanPositionDao::renumber(int64_t shelvesId) {
  runInTransaction([&] {
    std::vector<FolvanPosition> changed;
    int64_t next = 0;
    for (auto& record : findByShelves<FolvanPosition>(shelvesId)) {
      // A record whose binder is gone takes no number and is left as it is. With places 0, 2, 5
      // and no binder behind 2, the record at 5 moves to 1.
      if (!findById<Folvan>(record.folvan.targetId())) continue;
      if (record.position != next) {
        record.position = next;
        changed.push_back(std::move(record));
      }
      ++next;
    }
    if (!changed.empty()) putMany(changed);
  });
}

}  // namespace localdb
