#pragma once

#include <objectstore/objectstore.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace localdb {

class FolvanDatabase;

// The base of every DAO: holds the database object and offers the generic store
// operations on any entity type, named at the call:
//
//   class NoteDao : public CollectionDao {        // records of an account
//    public:
//     using CollectionDao::CollectionDao;          // (FolvanDatabase&, UserDao&)
//     std::optional<Note> findByServerId(const std::string& id) {
//       return getQuery<Note>(Note_.serverId.equals(id)).build().findFirst();
//     }
//   };
//   BaseDao(db).putMany(notes);                     // a bulk store needing no user
//
// A DAO keeps no store handle: each call asks the database for the store that is
// open now, so a DAO never outlives a reopening in a stale state. Store errors
// pass through unchanged. A DAO operation that writes more than one record wraps
// its writes in runInTransaction, so that it commits whole or not at all.
//
// A DAO that stores some entity in its own way (companions first, caches) adds
// an overload `int64_t save(Entity&)` next to `using BaseDao::save;`.
class BaseDao {
 public:
  explicit BaseDao(FolvanDatabase& db) : db_(&db) {}
  virtual ~BaseDao() = default;

  FolvanDatabase& database() const { return *db_; }
  // The open store of the database; throws std::logic_error when none is open.
  objectstore::Store& store() const;

  template <class T>
  objectstore::Box<T> getBox() const {
    return store().template box<T>();
  }
  // A query over all records of T, or over those meeting `condition`.
  template <class T>
  objectstore::QueryBuilder<T> getQuery(const objectstore::Condition<T>& condition = {}) const {
    return getBox<T>().query(condition);
  }
  // Id 0 inserts and writes the new id into the object; returns the id.
  template <class T>
  int64_t save(T& object) {
    return getBox<T>().put(object);
  }
  // Whether a record was removed.
  template <class T>
  bool remove(int64_t id) {
    return getBox<T>().remove(id);
  }
  // All or nothing; ids in list order.
  template <class T>
  std::vector<int64_t> putMany(std::vector<T>& objects) {
    return getBox<T>().putMany(objects);
  }
  // The number of records removed.
  template <class T>
  uint64_t removeMany(const std::vector<int64_t>& ids) {
    return getBox<T>().removeMany(ids);
  }
  template <class T>
  std::optional<T> findById(int64_t id) const {
    return getBox<T>().get(id);
  }
  // In the order asked; missing ids are left out.
  template <class T>
  std::vector<T> findByIds(const std::vector<int64_t>& ids) const {
    return getBox<T>().getMany(ids);
  }
  template <class T>
  std::vector<T> findAll() const {
    return getBox<T>().getAll();
  }

  // Runs `fn` in one write transaction (joining the caller's, if any) and returns
  // its result; when `fn` throws, nothing of the transaction is stored.
  template <class F>
  auto runInTransaction(F&& fn) const {
    return store().runInTransaction(objectstore::TxMode::Write, std::forward<F>(fn));
  }
  // The same for several reads that must see one state of the store.
  template <class F>
  auto runInReadTransaction(F&& fn) const {
    return store().runInTransaction(objectstore::TxMode::Read, std::forward<F>(fn));
  }

  // The target of a to-one link: the held object, or the stored one by id; none
  // when the link is empty or its target is not stored.
  template <class U>
  std::optional<U> targetOf(const objectstore::ToOne<U>& link) const {
    if (auto target = link.target()) return *target;
    if (link.targetId() != 0) return findById<U>(link.targetId());
    return std::nullopt;
  }

 private:
  FolvanDatabase* db_;
};

}  // namespace localdb
