#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace objectstore {

// A schema id with its 64-bit uid. An id of 0 means "none".
struct IdUid {
  uint32_t id = 0;
  uint64_t uid = 0;
  bool operator==(const IdUid&) const = default;
};

// Property type codes as stored in the model.
enum class PropertyType : int32_t {
  Bool = 1,
  Long = 6,
  Double = 8,
  String = 9,
  Relation = 11,
  StringVector = 30,
};

// Property flag bits; a property's flags are their sum.
namespace PropertyFlags {
inline constexpr uint32_t Id = 1;
inline constexpr uint32_t Indexed = 8;
inline constexpr uint32_t Unique = 32;
inline constexpr uint32_t IdSelfAssignable = 128;
inline constexpr uint32_t IndexPartialSkipZero = 512;
inline constexpr uint32_t IndexHash = 2048;
}  // namespace PropertyFlags

struct ModelProperty {
  std::string name;
  IdUid id;
  PropertyType type = PropertyType::Long;
  uint32_t flags = 0;
  IdUid index;               // id 0: not indexed
  std::string targetEntity;  // to-one relations only: the target entity's name

  bool isIndexed() const { return index.id != 0; }
  bool isUnique() const { return (flags & PropertyFlags::Unique) != 0; }
};

// A standalone to-many relation; the store keeps its (owner, target) pairs.
struct ModelRelation {
  std::string name;
  IdUid id;
  IdUid targetEntity;
};

// The objects of `sourceEntity` whose to-one `sourceRelation` points at the
// owner. Not stored and not handed to the store's schema checks.
struct ModelBacklink {
  std::string name;
  std::string sourceEntity;
  std::string sourceRelation;    // relation name, the property is this + "Id"
  uint32_t sourcePropertyId = 0;  // that to-one's property id
};

// An index over several properties of one entity:
// - Composite: equal values of all its properties (integers, flags, to-ones) in one key, so that
//   conditions that come in pairs read only the records of the pair;
// - Text: the three-character sequences of its text properties, so that a search for a part of
//   a text reads only the records that may hold it. Decimal digits of the Arabic and Persian
//   blocks count as the ASCII digits, as the application's digit normalisation has it.
struct ModelEntityIndex {
  enum class Kind { Composite, Text };
  Kind kind = Kind::Composite;
  IdUid id;
  std::vector<uint32_t> propertyIds;
};

struct ModelEntity {
  std::string name;
  IdUid id;
  IdUid lastProperty;
  uint32_t flags = 0;
  std::vector<ModelProperty> properties;  // ascending ids, the first is `id`
  std::vector<ModelRelation> relations;
  std::vector<ModelBacklink> backlinks;
  std::vector<ModelEntityIndex> entityIndexes;  // ids from the same range as property indexes

  const ModelProperty* property(uint32_t propertyId) const;
  const ModelProperty* property(const std::string& propertyName) const;
  // The number of FlatBuffers field slots of a record: last property id + 1.
  uint32_t fieldCount() const { return lastProperty.id + 1; }
};

// The persisted schema: the entity list and the three model-wide last ids.
struct Model {
  std::vector<ModelEntity> entities;
  IdUid lastEntity;
  IdUid lastIndex;
  IdUid lastRelation;

  const ModelEntity* entity(uint32_t entityId) const;
  const ModelEntity* entity(const std::string& entityName) const;
  // Throws ModelError on the first broken invariant: unique entity, index and
  // relation ids, unique uids across the model, property ids ascending with
  // `id` first, last ids not below the ids in use, known relation targets.
  void validate() const;
};

}  // namespace objectstore
