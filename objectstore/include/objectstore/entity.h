#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <memory_resource>
#include <optional>
#include <string>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "objectstore/errors.h"
#include "objectstore/model.h"
#include "objectstore/record.h"
#include "objectstore/relations.h"

namespace objectstore {

namespace detail {

template <class V>
struct IsOptional : std::false_type {};
template <class V>
struct IsOptional<std::optional<V>> : std::true_type {
  using Inner = V;
};

// The stored type of a member type; members of other types do not compile.
template <class V>
constexpr PropertyType storedType() {
  if constexpr (IsOptional<V>::value) {
    return storedType<typename IsOptional<V>::Inner>();
  } else if constexpr (std::is_same_v<V, bool>) {
    return PropertyType::Bool;
  } else if constexpr (std::is_same_v<V, double>) {
    return PropertyType::Double;
  } else if constexpr (std::is_same_v<V, std::string>) {
    return PropertyType::String;
  } else if constexpr (std::is_same_v<V, std::vector<std::string>>) {
    return PropertyType::StringVector;
  } else {
    static_assert(std::is_same_v<V, int64_t> || std::is_same_v<V, int>,
                  "stored members are int64_t, int, bool, double, std::string, "
                  "std::vector<std::string> or std::optional of these");
    return PropertyType::Long;
  }
}

template <class V>
uint32_t prepareValue(RecordWriter& w, const V& v) {
  if constexpr (IsOptional<V>::value) {
    return v ? prepareValue(w, *v) : 0;
  } else if constexpr (std::is_same_v<V, std::string>) {
    return w.createString(v);
  } else if constexpr (std::is_same_v<V, std::vector<std::string>>) {
    return w.createStringList(v);
  } else {
    return 0;
  }
}

// Reads a field straight into a member of a freshly built object: a text is copied once into
// its place, a list is sized once, and no temporary is built and moved. Same values as
// readValue.
template <class V>
void readInto(const RecordView& r, uint32_t slot, V& out) {
  if constexpr (IsOptional<V>::value) {
    using Inner = typename IsOptional<V>::Inner;
    if (!r.has(slot)) {
      out.reset();
    } else if constexpr (std::is_same_v<Inner, std::string> ||
                         std::is_same_v<Inner, std::vector<std::string>>) {
      readInto<Inner>(r, slot, out.emplace());
    } else {
      out = readValue<Inner>(r, slot);
    }
  } else if constexpr (std::is_same_v<V, std::string>) {
    const auto s = r.getString(slot);
    if (s) out.assign(s->data(), s->size()); else out.clear();
  } else if constexpr (std::is_same_v<V, std::vector<std::string>>) {
    out.clear();
    r.readStringList(slot, out);
  } else {
    out = readValue<V>(r, slot);
  }
}

// Non-nullable values are always written (zeros, false and "" included);
// nullable ones only when set.
template <class V>
void writeValue(RecordWriter& w, uint32_t slot, const V& v, uint32_t offset) {
  if constexpr (IsOptional<V>::value) {
    if (v) writeValue(w, slot, *v, offset);
  } else if constexpr (std::is_same_v<V, std::string> ||
                       std::is_same_v<V, std::vector<std::string>>) {
    w.addOffset(slot, offset);
  } else if constexpr (std::is_same_v<V, bool>) {
    w.addBool(slot, v);
  } else if constexpr (std::is_same_v<V, double>) {
    w.addDouble(slot, v);
  } else {
    w.addLong(slot, static_cast<int64_t>(v));
  }
}

// An absent field reads 0, 0.0, false, "" or an empty list for non-nullable
// members and null for nullable ones.
template <class V>
V readValue(const RecordView& r, uint32_t slot) {
  if constexpr (IsOptional<V>::value) {
    if (!r.has(slot)) return std::nullopt;
    return readValue<typename IsOptional<V>::Inner>(r, slot);
  } else if constexpr (std::is_same_v<V, std::string>) {
    auto s = r.getString(slot);
    return s ? std::string(*s) : std::string();
  } else if constexpr (std::is_same_v<V, std::vector<std::string>>) {
    auto l = r.getStringList(slot);
    return l ? std::move(*l) : std::vector<std::string>();
  } else if constexpr (std::is_same_v<V, bool>) {
    return r.getBool(slot).value_or(false);
  } else if constexpr (std::is_same_v<V, double>) {
    return r.getDouble(slot).value_or(0.0);
  } else {
    return static_cast<V>(r.getLong(slot).value_or(0));
  }
}

// Blocks for objects read into shared storage that are too large for the allocator's quick
// ways; blocks freed by any thread are used again, and the pool lives as long as the program.
std::pmr::memory_resource* largeObjectPool();

// Throws CorruptRecordError unless the record is a FlatBuffers table whose
// fields of the entity's properties all lie inside the bytes.
void verifyRecord(const ModelEntity& entity, const uint8_t* data, std::size_t size);

// The type-independent part of an entity binding.
class BindingBase {
 public:
  BindingBase(std::type_index type, ModelEntity entity)
      : type_(type), entity_(std::move(entity)) {}
  virtual ~BindingBase() = default;
  std::type_index type() const { return type_; }
  const ModelEntity& entity() const { return entity_; }

 protected:
  std::type_index type_;
  ModelEntity entity_;
};

}  // namespace detail

template <class T>
class Box;

// The one declaration of an entity: its schema entry and, derived from the
// same lines, the record writer, the record reader and the relation holders.
// See objectstore.h for an example.
template <class T>
class EntityDef : public detail::BindingBase {
 public:
  EntityDef(std::string name, IdUid id, IdUid lastProperty)
      : detail::BindingBase(typeid(T), makeEntity(std::move(name), id, lastProperty)) {}

  // A property stored from a member: int64_t, int, bool, double, std::string,
  // std::vector<std::string> or std::optional of these (nullable).
  template <class M>
    requires(!std::is_function_v<M>)
  EntityDef& property(IdUid id, std::string name, PropertyType type, uint32_t flags,
                      M T::*member, IdUid index = {}) {
    checkType(name, type, detail::storedType<M>());
    addAccess<M>(id, std::move(name), type, flags, index,
                 [member](const T& o) -> const M& { return o.*member; },
                 [member](T& o, M v) { o.*member = std::move(v); });
    // A member is read in place rather than through the setter.
    access_.back().read = [member, slot = id.id - 1](T& o, const detail::RecordView& r) {
      detail::readInto<M>(r, slot, o.*member);
    };
    return *this;
  }

  // A property reached through a getter and a setter (any callables, member
  // functions included), e.g. an enumeration stored as its integer code:
  //   .property({22, 6631508934550478114}, "dbAgentType", PropertyType::Long, 0,
  //             &User::dbAgentType, &User::setDbAgentType)
  // with std::optional<int64_t> dbAgentType() const and
  // void setDbAgentType(std::optional<int64_t>).
  template <class Get, class Set>
    requires(!std::is_member_object_pointer_v<Get> && std::is_invocable_v<Get, const T&>)
  EntityDef& property(IdUid id, std::string name, PropertyType type, uint32_t flags, Get getter,
                      Set setter, IdUid index = {}) {
    using V = std::decay_t<std::invoke_result_t<Get, const T&>>;
    static_assert(std::is_invocable_v<Set, T&, V>, "the setter takes the getter's type");
    checkType(name, type, detail::storedType<V>());
    return addAccess<V>(
        id, std::move(name), type, flags, index,
        [getter](const T& o) -> V { return std::invoke(getter, o); },
        [setter](T& o, V v) { std::invoke(setter, o, std::move(v)); });
  }

  // A to-one relation (type Relation): the target id is stored, 0 for none.
  template <class U>
  EntityDef& toOne(IdUid id, std::string name, std::string targetEntity, uint32_t flags,
                   ToOne<U> T::*member, IdUid index = {}) {
    ModelProperty p{std::move(name), id, PropertyType::Relation, flags, index,
                    std::move(targetEntity)};
    addProperty(std::move(p));
    const uint32_t slot = id.id - 1;
    Access a;
    a.slot = slot;
    a.write = [member, slot](const T& o, detail::RecordWriter& w, uint32_t) {
      w.addLong(slot, (o.*member).targetId());
    };
    a.read = [member, slot](T& o, const detail::RecordView& r) {
      (o.*member).resetFromRecord(r.getLong(slot).value_or(0));
    };
    access_.push_back(std::move(a));
    toOnes_.push_back(ToOneAccess{
        [member](T& o, const detail::WeakStoreRef& s) { (o.*member).attach(s); },
        [member](T& o, const detail::StoreRef& s) { (o.*member).storePendingTarget(s); }});
    return *this;
  }

  // A standalone to-many relation; its pairs are kept by the store.
  template <class U>
  EntityDef& toMany(IdUid relation, std::string name, IdUid targetEntity, ToMany<U> T::*member) {
    entity_.relations.push_back(ModelRelation{std::move(name), relation, targetEntity});
    const uint32_t number = relation.id;
    toManys_.push_back(ToManyAccess{
        [member, number](T& o, const detail::WeakStoreRef& s) {
          (o.*member).attach(s, RelationDescriptor{RelationDescriptor::Kind::Standalone,
                                                   typeid(T), number, o.id});
        },
        [member](T& o, const detail::StoreRef& s) { (o.*member).applyPending(s); },
        [member](T& o) { (o.*member).resetFromRecord(); }});
    return *this;
  }

  // A backlink: the S objects whose to-one `sourceToOne` (property id
  // sourcePropertyId, relation name sourceRelation) points at this object.
  template <class S>
  EntityDef& backlink(std::string name, std::string sourceEntity, std::string sourceRelation,
                      uint32_t sourcePropertyId, ToMany<S> T::*member, ToOne<T> S::*sourceToOne) {
    entity_.backlinks.push_back(ModelBacklink{std::move(name), std::move(sourceEntity),
                                              std::move(sourceRelation), sourcePropertyId});
    toManys_.push_back(ToManyAccess{
        [member, sourcePropertyId, sourceToOne](T& o, const detail::WeakStoreRef& s) {
          (o.*member).attach(
              s,
              RelationDescriptor{RelationDescriptor::Kind::Backlink, typeid(S), sourcePropertyId,
                                 o.id},
              [sourceToOne](S& source, int64_t id) { (source.*sourceToOne).setTargetId(id); });
        },
        [member](T& o, const detail::StoreRef& s) { (o.*member).applyPending(s); },
        [member](T& o) { (o.*member).resetFromRecord(); }});
    return *this;
  }

  // An index over several properties (see ModelEntityIndex), by their ids.
  EntityDef& compositeIndex(IdUid id, std::vector<uint32_t> propertyIds) {
    entity_.entityIndexes.push_back(
        ModelEntityIndex{ModelEntityIndex::Kind::Composite, id, std::move(propertyIds)});
    return *this;
  }
  EntityDef& textIndex(IdUid id, std::vector<uint32_t> propertyIds) {
    entity_.entityIndexes.push_back(
        ModelEntityIndex{ModelEntityIndex::Kind::Text, id, std::move(propertyIds)});
    return *this;
  }

  // --- used by the store ---
  bool hasToOnes() const { return !toOnes_.empty(); }
  bool hasToManys() const { return !toManys_.empty(); }
  bool idSelfAssignable() const { return idSelfAssignable_; }

  void write(const T& object, detail::RecordWriter& w) const {
    thread_local std::vector<uint32_t> offsets;
    offsets.assign(access_.size(), 0);
    for (std::size_t i = 0; i < access_.size(); ++i) {
      if (access_[i].prepare) offsets[i] = access_[i].prepare(object, w);
    }
    w.startTable();
    for (std::size_t i = 0; i < access_.size(); ++i) access_[i].write(object, w, offsets[i]);
    w.finish();
  }
  // Verifies the record, then builds a new object from it.
  T read(const uint8_t* data, std::size_t size) const {
    T object{};
    readInto(object, data, size);
    return object;
  }
  // Verifies the record, then fills a default-built object from it in place (no object is
  // built first and moved into its place).
  void readInto(T& object, const uint8_t* data, std::size_t size) const {
    detail::verifyRecord(entity_, data, size);
    readVerifiedInto(object, data, size);
  }
  // Builds an object from a record the store has just checked or written itself.
  T readVerified(const uint8_t* data, std::size_t size) const {
    T object{};
    readVerifiedInto(object, data, size);
    return object;
  }
  void readVerifiedInto(T& object, const uint8_t* data, std::size_t size) const {
    detail::RecordView view(data, size);
    for (const auto& a : access_) a.read(object, view);
    for (const auto& m : toManys_) m.reset(object);
  }
  // A new shared object read from the record, built in its own place. Objects of a kilobyte or
  // more come from a pool of blocks of their size: the allocator takes a slow way for each such
  // block, and merges the small blocks freed so far first (which the object's texts then pay for).
  std::shared_ptr<T> readShared(const uint8_t* data, std::size_t size) const {
    std::shared_ptr<T> object;
    if constexpr (sizeof(T) >= 1000) {
      object = std::allocate_shared<T>(std::pmr::polymorphic_allocator<T>(detail::largeObjectPool()));
    } else {
      object = std::make_shared<T>();
    }
    readInto(*object, data, size);
    return object;
  }
  void attach(T& object, const detail::WeakStoreRef& store) const {
    for (const auto& t : toOnes_) t.attach(object, store);
    for (const auto& m : toManys_) m.attach(object, store);
  }
  void storeToOneTargets(T& object, const detail::StoreRef& store) const {
    for (const auto& t : toOnes_) {
      t.attach(object, store);
      t.storePending(object, store);
    }
  }
  void applyToManys(T& object, const detail::StoreRef& store) const {
    for (const auto& m : toManys_) {
      m.attach(object, store);
      m.apply(object, store);
    }
  }

 private:
  struct Access {
    uint32_t slot = 0;
    std::function<uint32_t(const T&, detail::RecordWriter&)> prepare;  // strings, lists
    std::function<void(const T&, detail::RecordWriter&, uint32_t)> write;
    std::function<void(T&, const detail::RecordView&)> read;
  };
  struct ToOneAccess {
    std::function<void(T&, const detail::WeakStoreRef&)> attach;
    std::function<void(T&, const detail::StoreRef&)> storePending;
  };
  struct ToManyAccess {
    std::function<void(T&, const detail::WeakStoreRef&)> attach;
    std::function<void(T&, const detail::StoreRef&)> apply;
    std::function<void(T&)> reset;
  };

  static ModelEntity makeEntity(std::string name, IdUid id, IdUid lastProperty) {
    ModelEntity e;
    e.name = std::move(name);
    e.id = id;
    e.lastProperty = lastProperty;
    return e;
  }

  void checkType(const std::string& name, PropertyType declared, PropertyType member) const {
    if (declared != member) {
      throw ModelError(entity_.name + "." + name + ": declared type " +
                       std::to_string(static_cast<int>(declared)) + " does not match member type " +
                       std::to_string(static_cast<int>(member)));
    }
  }

  void addProperty(ModelProperty p) {
    if (p.id.id == 0) throw ModelError(entity_.name + "." + p.name + ": property id 0");
    if (!entity_.properties.empty() && entity_.properties.back().id.id >= p.id.id) {
      throw ModelError(entity_.name + "." + p.name + ": property ids must ascend");
    }
    if ((p.flags & PropertyFlags::Id) != 0 &&
        (p.flags & PropertyFlags::IdSelfAssignable) != 0) {
      idSelfAssignable_ = true;
    }
    entity_.properties.push_back(std::move(p));
  }

  template <class V, class Get, class Set>
  EntityDef& addAccess(IdUid id, std::string name, PropertyType type, uint32_t flags, IdUid index,
                       Get get, Set set) {
    addProperty(ModelProperty{std::move(name), id, type, flags, index, {}});
    const uint32_t slot = id.id - 1;
    Access a;
    a.slot = slot;
    if constexpr (detail::storedType<V>() == PropertyType::String ||
                  detail::storedType<V>() == PropertyType::StringVector) {
      a.prepare = [get](const T& o, detail::RecordWriter& w) {
        return detail::prepareValue<V>(w, get(o));
      };
    }
    a.write = [get, slot](const T& o, detail::RecordWriter& w, uint32_t offset) {
      detail::writeValue<V>(w, slot, get(o), offset);
    };
    a.read = [set, slot](T& o, const detail::RecordView& r) {
      set(o, detail::readValue<V>(r, slot));
    };
    access_.push_back(std::move(a));
    return *this;
  }

  std::vector<Access> access_;
  std::vector<ToOneAccess> toOnes_;
  std::vector<ToManyAccess> toManys_;
  bool idSelfAssignable_ = false;
};

// What a store is opened with: the schema (entities in list order and the
// three model-wide last ids) and, for each entity class, its binding.
class ModelDefinition {
 public:
  template <class T>
  ModelDefinition& add(const EntityDef<T>& def) {
    bindings_.push_back(std::make_shared<EntityDef<T>>(def));
    model_.entities.push_back(def.entity());
    return *this;
  }
  ModelDefinition& lastEntityId(IdUid v) {
    model_.lastEntity = v;
    return *this;
  }
  ModelDefinition& lastIndexId(IdUid v) {
    model_.lastIndex = v;
    return *this;
  }
  ModelDefinition& lastRelationId(IdUid v) {
    model_.lastRelation = v;
    return *this;
  }

  const Model& model() const { return model_; }
  const std::vector<std::shared_ptr<const detail::BindingBase>>& bindings() const {
    return bindings_;
  }

 private:
  Model model_;
  std::vector<std::shared_ptr<const detail::BindingBase>> bindings_;
};

}  // namespace objectstore
