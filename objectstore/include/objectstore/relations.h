#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <typeindex>
#include <utility>
#include <vector>

namespace objectstore {

namespace detail {
class StoreImpl;
using StoreRef = std::shared_ptr<StoreImpl>;
using WeakStoreRef = std::weak_ptr<StoreImpl>;
// Defined in box.h: load one object by id / several by ids (missing ones skipped).
template <class U>
std::shared_ptr<U> loadObject(const StoreRef& store, int64_t id);
template <class U>
std::vector<std::shared_ptr<U>> loadObjects(const StoreRef& store, const std::vector<int64_t>& ids);
template <class U>
int64_t putInCurrentTx(const StoreRef& store, U& object);
StoreRef lockStore(const WeakStoreRef& store);  // throws StoreError when closed
}  // namespace detail

// Entities are plain structs whose first member is `int64_t id` (0 until the
// object is first stored); the relation holders rely on that member.

// The part of a to-one holder that does not depend on the target type.
class ToOneBase {
 public:
  int64_t targetId() const { return targetId_; }
  bool isAttached() const { return !store_.expired(); }

 protected:
  int64_t targetId_ = 0;
  detail::WeakStoreRef store_;
};

// One related object: keeps the target's id (0 for none), may hold a target
// that is not stored yet (stored first by the owner's put), and once attached
// to a store loads the target by id on first access.
template <class U>
class ToOne : public ToOneBase {
 public:
  ToOne() = default;

  bool hasTarget() const { return targetId_ != 0 || target_ != nullptr; }

  // The target object, loaded on first access; nullptr when there is none or
  // it is not in the store.
  std::shared_ptr<U> target() const {
    if (!loaded_) {
      loaded_ = true;
      if (targetId_ != 0 && !store_.expired()) {
        target_ = detail::loadObject<U>(detail::lockStore(store_), targetId_);
      }
    }
    return target_;
  }

  void setTarget(std::shared_ptr<U> target) {
    target_ = std::move(target);
    targetId_ = target_ ? target_->id : 0;
    loaded_ = true;
  }
  void setTarget(const U& target) { setTarget(std::make_shared<U>(target)); }
  void setTargetId(int64_t id) {
    if (id != targetId_ || (target_ && target_->id != id)) {
      target_.reset();
      loaded_ = false;
    }
    targetId_ = id;
  }

  // Used by the store on put and read.
  void attach(const detail::WeakStoreRef& store) { store_ = store; }
  // Stores a target that was never stored and takes its id.
  void storePendingTarget(const detail::StoreRef& store) {
    if (target_ && loaded_) {
      if (target_->id == 0) detail::putInCurrentTx<U>(store, *target_);
      targetId_ = target_->id;
    }
  }
  // Set by the reader: the stored target id, nothing loaded yet.
  void resetFromRecord(int64_t id) {
    targetId_ = id;
    target_.reset();
    loaded_ = false;
  }

 private:
  mutable std::shared_ptr<U> target_;
  mutable bool loaded_ = false;
};

// How a to-many holder finds its items in the store.
struct RelationDescriptor {
  enum class Kind { Standalone, Backlink };
  Kind kind = Kind::Standalone;
  // Standalone: the owning entity. Backlink: the entity holding the to-one.
  std::type_index sourceClass = typeid(void);
  // Standalone: the relation id. Backlink: the source's to-one property id.
  uint32_t number = 0;
  // The id of the object whose holder this is.
  int64_t ownerId = 0;
};

// A list of related objects. Loaded from the store on first access once
// attached; additions and removals are kept until the owner is put (or
// applyToDb is called), then written.
template <class U>
class ToMany {
 public:
  using Items = std::vector<std::shared_ptr<U>>;

  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = U;
    using difference_type = std::ptrdiff_t;
    using pointer = const U*;
    using reference = const U&;
    const_iterator() = default;
    explicit const_iterator(typename Items::const_iterator it) : it_(it) {}
    reference operator*() const { return **it_; }
    pointer operator->() const { return it_->get(); }
    const_iterator& operator++() {
      ++it_;
      return *this;
    }
    const_iterator operator++(int) {
      auto old = *this;
      ++it_;
      return old;
    }
    difference_type operator-(const const_iterator& o) const { return it_ - o.it_; }
    bool operator==(const const_iterator& o) const { return it_ == o.it_; }

   private:
    typename Items::const_iterator it_;
  };

  ToMany() = default;

  std::size_t size() const { return items().size(); }
  std::size_t length() const { return size(); }
  bool empty() const { return items().empty(); }
  const U& operator[](std::size_t index) const { return *items().at(index); }
  U& operator[](std::size_t index) { return *items().at(index); }
  std::shared_ptr<U> at(std::size_t index) const { return items().at(index); }
  const_iterator begin() const { return const_iterator(items().begin()); }
  const_iterator end() const { return const_iterator(items().end()); }
  // The items as values (copies).
  std::vector<U> toVector() const {
    std::vector<U> out;
    out.reserve(size());
    for (const auto& p : items()) out.push_back(*p);
    return out;
  }
  // Index of the first item with this id, or -1.
  long indexOfId(int64_t id) const {
    const auto& list = items();
    for (std::size_t i = 0; i < list.size(); ++i)
      if (list[i]->id == id) return static_cast<long>(i);
    return -1;
  }

  void add(std::shared_ptr<U> item) {
    items();
    items_.push_back(item);
    added_.push_back(std::move(item));
  }
  void add(const U& item) { add(std::make_shared<U>(item)); }
  void addAll(const std::vector<U>& list) {
    for (const auto& item : list) add(item);
  }
  void removeAt(std::size_t index) {
    items();
    auto item = items_.at(index);
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
    for (auto it = added_.begin(); it != added_.end(); ++it) {
      if (*it == item) {
        added_.erase(it);
        return;
      }
    }
    removed_.push_back(std::move(item));
  }
  // Removes the first item with this id; false when there is none.
  bool removeById(int64_t id) {
    long i = indexOfId(id);
    if (i < 0) return false;
    removeAt(static_cast<std::size_t>(i));
    return true;
  }
  void clear() {
    while (!empty()) removeAt(size() - 1);
  }

  bool hasPendingChanges() const { return !added_.empty() || !removed_.empty(); }
  // Writes the pending changes now; the holder must be attached (its owner
  // stored or read).
  void applyToDb();

  // Used by the store on put and read.
  const RelationDescriptor& descriptor() const { return descriptor_; }
  // For a backlink, setSourceTarget points a source object's to-one at an id.
  void attach(const detail::WeakStoreRef& store, RelationDescriptor descriptor,
              std::function<void(U&, int64_t)> setSourceTarget = {}) {
    // A holder of a new object (owner id 0) already holds its whole list;
    // one moved to another owner must load that owner's list.
    if (descriptor_.ownerId != 0 && descriptor_.ownerId != descriptor.ownerId) loaded_ = false;
    store_ = store;
    descriptor_ = std::move(descriptor);
    setSourceTarget_ = std::move(setSourceTarget);
  }
  void applyPending(const detail::StoreRef& store);
  // Set by the reader: nothing loaded, nothing pending.
  void resetFromRecord() {
    items_.clear();
    added_.clear();
    removed_.clear();
    loaded_ = false;
  }

 private:
  const Items& items() const {
    if (!loaded_) {
      loaded_ = true;
      if (!store_.expired() && descriptor_.ownerId != 0) {
        auto loadedItems = load(detail::lockStore(store_));
        // Items added before the first load stay after the stored ones.
        for (auto& p : items_) loadedItems.push_back(p);
        items_ = std::move(loadedItems);
      }
    }
    return items_;
  }
  Items& items() {
    static_cast<const ToMany*>(this)->items();
    return items_;
  }
  Items load(const detail::StoreRef& store) const;

  mutable Items items_;
  mutable bool loaded_ = false;
  Items added_;
  Items removed_;
  RelationDescriptor descriptor_;
  std::function<void(U&, int64_t)> setSourceTarget_;
  detail::WeakStoreRef store_;
};

}  // namespace objectstore
