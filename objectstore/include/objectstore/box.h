#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "objectstore/condition.h"
#include "objectstore/entity.h"
#include "objectstore/query.h"
#include "objectstore/relations.h"
#include "objectstore/store.h"

namespace objectstore {

// The objects of entity class T in one store. Cheap to copy; each operation
// runs in its own transaction or joins the calling thread's one.
template <class T>
class Box {
 public:
  explicit Box(detail::StoreRef store)
      : store_(std::move(store)),
        binding_(&static_cast<const EntityDef<T>&>(detail::bindingFor(*store_, typeid(T)))),
        entityId_(binding_->entity().id.id) {}

  // Id 0 inserts and writes the new id into the object; another id replaces
  // (or, for ids the caller assigns, inserts under) that record. New to-one
  // targets are stored first, pending to-many changes after. On an error
  // nothing of this put is stored. Returns the id.
  int64_t put(T& object) {
    detail::runTx(*store_, TxMode::Write, true, [&] {
      detail::UndoScope undo;
      putInTx(object);
      undo.done();
    });
    return object.id;
  }
  // All or nothing; ids in list order.
  std::vector<int64_t> putMany(std::vector<T>& objects) {
    std::vector<int64_t> ids;
    detail::runTx(*store_, TxMode::Write, true, [&] {
      detail::UndoScope undo;
      ids.clear();
      ids.reserve(objects.size());
      for (auto& o : objects) ids.push_back(putInTx(o));
      undo.done();
    });
    return ids;
  }

  std::optional<T> get(int64_t id) {
    std::optional<T> out;
    detail::runTx(*store_, TxMode::Read, false, [&] {
      out.reset();
      const uint8_t* data = nullptr;
      std::size_t size = 0;
      if (id != 0 && detail::getRecord(*store_, entityId_, id, &data, &size)) {
        out.emplace(binding_->read(data, size));
        binding_->attach(*out, store_);
      }
    });
    return out;
  }
  // Missing ids are skipped.
  std::vector<T> getMany(const std::vector<int64_t>& ids) {
    std::vector<T> out;
    detail::runTx(*store_, TxMode::Read, false, [&] {
      out.clear();
      for (int64_t id : ids) {
        const uint8_t* data = nullptr;
        std::size_t size = 0;
        if (id != 0 && detail::getRecord(*store_, entityId_, id, &data, &size)) {
          out.push_back(binding_->read(data, size));
          binding_->attach(out.back(), store_);
        }
      }
    });
    return out;
  }
  std::vector<T> getAll() {
    std::vector<T> out;
    detail::runTx(*store_, TxMode::Read, false, [&] {
      out.clear();
      detail::forEachRecord(*store_, entityId_,
                            [&](int64_t, const uint8_t* data, std::size_t size) {
                              out.push_back(binding_->read(data, size));
                              binding_->attach(out.back(), store_);
                            });
    });
    return out;
  }

  // Whether a record was removed.
  bool remove(int64_t id) {
    bool removed = false;
    detail::runTx(*store_, TxMode::Write, true,
                  [&] { removed = detail::removeRecord(*store_, entityId_, id); });
    return removed;
  }
  // The number removed.
  uint64_t removeMany(const std::vector<int64_t>& ids) {
    uint64_t n = 0;
    detail::runTx(*store_, TxMode::Write, true, [&] {
      n = 0;
      for (int64_t id : ids)
        if (detail::removeRecord(*store_, entityId_, id)) ++n;
    });
    return n;
  }
  uint64_t removeAll() {
    uint64_t n = 0;
    detail::runTx(*store_, TxMode::Write, true,
                  [&] { n = detail::removeAllRecords(*store_, entityId_); });
    return n;
  }
  uint64_t count() {
    uint64_t n = 0;
    detail::runTx(*store_, TxMode::Read, false,
                  [&] { n = detail::countRecords(*store_, entityId_); });
    return n;
  }

  QueryBuilder<T> query(const Condition<T>& condition = {}) {
    return QueryBuilder<T>(store_, binding_, condition);
  }

  // The put without a transaction of its own; the caller holds a write one.
  int64_t putInTx(T& object) {
    if (binding_->hasToOnes()) binding_->storeToOneTargets(object, store_);
    if (object.id == 0) {
      object.id = detail::reserveId(*store_, entityId_);
      detail::recordUndo([&object] { object.id = 0; });
    }
    auto& writer = detail::threadWriter();
    binding_->write(object, writer);
    detail::putRecord(*store_, entityId_, object.id, writer.data(), writer.size());
    if (binding_->hasToManys()) binding_->applyToManys(object, store_);
    return object.id;
  }
  // Changes scalar properties of the stored object `id` without reading it into an object
  // (detail::patchScalars); the caller holds a write transaction. `out`, when given, receives
  // the object as stored. False when nothing was changed: put it whole.
  bool patchScalarsInTx(int64_t id, const std::vector<detail::ScalarChange>& changes, T* out = nullptr) {
    if (!out) return detail::patchScalars(*store_, entityId_, id, changes.data(), changes.size());
    const std::function<void(const uint8_t*, std::size_t)> read = [&](const uint8_t* data, std::size_t size) {
      *out = binding_->readVerified(data, size);
      binding_->attach(*out, store_);
    };
    return detail::patchScalars(*store_, entityId_, id, changes.data(), changes.size(), &read);
  }
  const EntityDef<T>& binding() const { return *binding_; }

 private:
  detail::StoreRef store_;
  const EntityDef<T>* binding_;
  uint32_t entityId_;
};

template <class T>
Box<T> Store::box() {
  return Box<T>(impl());
}

namespace detail {

template <class U>
std::shared_ptr<U> loadObject(const StoreRef& store, int64_t id) {
  auto object = Box<U>(store).get(id);
  return object ? std::make_shared<U>(std::move(*object)) : nullptr;
}

template <class U>
std::vector<std::shared_ptr<U>> loadObjects(const StoreRef& store, const std::vector<int64_t>& ids) {
  std::vector<std::shared_ptr<U>> out;
  for (auto& o : Box<U>(store).getMany(ids)) out.push_back(std::make_shared<U>(std::move(o)));
  return out;
}

template <class U>
int64_t putInCurrentTx(const StoreRef& store, U& object) {
  return Box<U>(store).putInTx(object);
}

}  // namespace detail

template <class U>
typename ToMany<U>::Items ToMany<U>::load(const detail::StoreRef& store) const {
  std::vector<int64_t> ids;
  detail::runTx(*store, TxMode::Read, false, [&] {
    if (descriptor_.kind == RelationDescriptor::Kind::Standalone) {
      ids = detail::relationTargets(*store, descriptor_.number, descriptor_.ownerId);
    } else {
      ids = detail::backlinkSources(*store, detail::entityIdFor(*store, descriptor_.sourceClass),
                                    descriptor_.number, descriptor_.ownerId);
    }
  });
  return detail::loadObjects<U>(store, ids);
}

template <class U>
void ToMany<U>::applyPending(const detail::StoreRef& store) {
  if (added_.empty() && removed_.empty()) return;
  if (descriptor_.ownerId == 0) throw StoreError("to-many changes of an object without id");
  const bool standalone = descriptor_.kind == RelationDescriptor::Kind::Standalone;
  // Removals first: an item taken out and put back (clear, then add the same records) stays.
  for (auto& item : removed_) {
    if (standalone) {
      if (item->id != 0)
        detail::removeRelationPair(*store, descriptor_.number, descriptor_.ownerId, item->id);
    } else {
      setSourceTarget_(*item, 0);
      if (item->id != 0) detail::putInCurrentTx<U>(store, *item);
    }
  }
  for (auto& item : added_) {
    if (standalone) {
      if (item->id == 0) detail::putInCurrentTx<U>(store, *item);
      detail::addRelationPair(*store, descriptor_.number, descriptor_.ownerId, item->id);
    } else {
      setSourceTarget_(*item, descriptor_.ownerId);
      detail::putInCurrentTx<U>(store, *item);
    }
  }
  detail::recordUndo([this, added = added_, removed = removed_]() mutable {
    added_ = std::move(added);
    removed_ = std::move(removed);
  });
  added_.clear();
  removed_.clear();
}

template <class U>
void ToMany<U>::applyToDb() {
  if (!hasPendingChanges()) return;
  auto store = detail::lockStore(store_);
  detail::runTx(*store, TxMode::Write, true, [&] {
    detail::UndoScope undo;
    applyPending(store);
    undo.done();
  });
}

}  // namespace objectstore
