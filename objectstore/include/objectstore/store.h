#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "objectstore/entity.h"
#include "objectstore/errors.h"
#include "objectstore/model.h"
#include "objectstore/relations.h"

namespace objectstore {

enum class TxMode { Read, Write };

struct StoreOptions {
  // The LMDB map size to start with; it grows (doubling) when the store
  // fills. Only address space: the file grows with the data.
  uint64_t initialMapSize = 1ull << 30;
  uint32_t maxReaders = 126;
};

namespace detail {

// Runs fn inside a transaction of the calling thread. A call inside another
// transaction of the same store joins it (a write inside a read is refused);
// the outermost one commits, or aborts when fn throws. With `atomic` (the
// store's own operations), a write joining an outer one runs as a nested
// transaction, so a failure of fn leaves nothing of fn behind while the outer
// transaction goes on; and when the map fills during an outermost atomic fn,
// the map is grown and fn runs again (it must undo its changes to objects on
// failure, see UndoScope). A full map in any other case grows the map and
// fails with StoreError: nothing of the transaction is stored.
void runTx(StoreImpl& store, TxMode mode, bool atomic, const std::function<void()>& fn);

// Changes that a store operation made to the caller's objects (new ids,
// applied to-many changes), undone when the operation fails so that it can
// run again or be retried by the caller.
void recordUndo(std::function<void()> undo);
class UndoScope {
 public:
  UndoScope();
  ~UndoScope();
  UndoScope(const UndoScope&) = delete;
  UndoScope& operator=(const UndoScope&) = delete;
  void done();

 private:
  std::size_t mark_;
  bool done_ = false;
};

// Entity and record operations; they need a transaction of the calling thread.
const BindingBase& bindingFor(StoreImpl& store, std::type_index type);
uint32_t entityIdFor(StoreImpl& store, std::type_index type);
int64_t reserveId(StoreImpl& store, uint32_t entityId);
// Stores the record under id (not 0): unique checks, indexes, id sequence.
void putRecord(StoreImpl& store, uint32_t entityId, int64_t id, const uint8_t* data,
               std::size_t size);
// A new value for one scalar property (Long, Relation or Bool: 0 or 1) of a stored record.
struct ScalarChange {
  uint32_t propertyId;
  int64_t value;
};
// Changes scalar properties of the record under id without reading it into an object: the
// values are overwritten in the stored bytes (the record is written anew from its own fields
// when one of them is absent, written while null), and only the entries of the indexes over
// the changed properties are touched. False, with nothing changed, when there is no such
// record or it is damaged: the caller then writes the object whole. `stored`, when given, sees
// the bytes as written (valid during the call).
bool patchScalars(StoreImpl& store, uint32_t entityId, int64_t id, const ScalarChange* changes,
                  std::size_t count,
                  const std::function<void(const uint8_t*, std::size_t)>* stored = nullptr);
// Points data at the stored bytes (valid until the transaction ends).
bool getRecord(StoreImpl& store, uint32_t entityId, int64_t id, const uint8_t** data,
               std::size_t* size);
void forEachRecord(StoreImpl& store, uint32_t entityId,
                   const std::function<void(int64_t, const uint8_t*, std::size_t)>& fn);
bool removeRecord(StoreImpl& store, uint32_t entityId, int64_t id);
uint64_t removeAllRecords(StoreImpl& store, uint32_t entityId);
uint64_t countRecords(StoreImpl& store, uint32_t entityId);

void addRelationPair(StoreImpl& store, uint32_t relationId, int64_t owner, int64_t target);
void removeRelationPair(StoreImpl& store, uint32_t relationId, int64_t owner, int64_t target);
std::vector<int64_t> relationTargets(StoreImpl& store, uint32_t relationId, int64_t owner);
// Ids of the source objects whose to-one property holds ownerId.
std::vector<int64_t> backlinkSources(StoreImpl& store, uint32_t sourceEntityId,
                                     uint32_t propertyId, int64_t ownerId);

// The writer of the calling thread, reset for a new record.
RecordWriter& threadWriter();

// The ids of the records of one entity that verify and pass keep, read from a
// store directory in a child process; nothing when the child failed.
std::optional<std::vector<int64_t>> salvageInChild(
    const std::string& directory, uint32_t entityId,
    const std::function<bool(const uint8_t*, std::size_t)>& keep);

}  // namespace detail

// An open store over one directory. At most one Store per directory is open
// in a process at a time; close it (or destroy it) before opening another,
// which may then be done on any thread.
class Store {
 public:
  // Opens (creating when needed) the store in directory with the model; the
  // directory is made 0700 and its files 0600. Throws StoreAlreadyOpenError
  // when this or another process has the directory open, StoreCorruptError
  // when its files are damaged (the structure of every page checked before
  // they are mapped, every record read in a child process when the last close
  // was not clean, damage found while it was last open), StoreFormatError for
  // a store of the earlier record format, ModelMismatchError for a model that
  // contradicts the stored data, ModelError for a broken model, StoreError
  // otherwise.
  Store(const std::string& directory, const ModelDefinition& model, StoreOptions options = {});
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Closes the store; objects read from it can no longer load relations.
  // Idempotent. Must not run inside one of its transactions.
  void close();
  bool isClosed() const;
  const std::string& directory() const;
  const Model& model() const;
  // What the opening found wrong and mended (an index that disagreed with its
  // records after a close that was not clean, built again), for the log.
  const std::vector<std::string>& repairs() const;

  // The box of entity class T (defined in box.h).
  template <class T>
  Box<T> box();

  // Runs fn in a transaction and returns its result. Re-entrant: an inner
  // call joins the outer transaction, which commits once when the outermost
  // call returns, or aborts entirely when fn throws (the exception passes on).
  template <class F>
  auto runInTransaction(TxMode mode, F&& fn) -> std::invoke_result_t<F&> {
    using R = std::invoke_result_t<F&>;
    if constexpr (std::is_void_v<R>) {
      detail::runTx(*impl(), mode, false, [&] { fn(); });
    } else {
      std::optional<R> result;
      detail::runTx(*impl(), mode, false, [&] { result.emplace(fn()); });
      return std::move(*result);
    }
  }

  // Removes the store files of a directory that no store of this or another
  // process has open (throws StoreAlreadyOpenError otherwise); the directory
  // and its lock file stay.
  static void removeDbFiles(const std::string& directory);
  static bool isOpen(const std::string& directory);

  // What can still be read of a store that was refused as damaged (which
  // must not be open): the ids of the records of T that verify and pass
  // keep. They are read in a child process, so that a damaged page ends the
  // child and not the caller; nothing when they cannot be read at all.
  template <class T>
  static std::optional<std::vector<int64_t>> salvageIds(const std::string& directory,
                                                        const ModelDefinition& model,
                                                        const std::function<bool(const T&)>& keep) {
    for (const auto& binding : model.bindings()) {
      if (binding->type() != std::type_index(typeid(T))) continue;
      const auto& def = static_cast<const EntityDef<T>&>(*binding);
      return detail::salvageInChild(directory, def.entity().id.id,
                                    [&](const uint8_t* data, std::size_t size) {
                                      return keep(def.read(data, size));
                                    });
    }
    throw ModelError("entity class not in the model");
  }

  // For the templates of this package.
  const detail::StoreRef& impl() const;

 private:
  detail::StoreRef impl_;
};

}  // namespace objectstore
