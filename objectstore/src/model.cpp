/*
 * Finds entities and properties of a schema by id or name, and checks that a whole model is
 * consistent. The look-ups scan linearly and return a pointer into the model's own lists, or null
 * when nothing matches. `validate` first checks each entity by itself while gathering the uids,
 * ids and highest ids seen, then resolves the references between entities, and last compares the
 * highest ids with the model's counters. The first broken rule ends it with a ModelError; the
 * model is never changed.
 */
#include "objectstore/model.h"

#include <set>
#include <string>

#include "objectstore/errors.h"

namespace objectstore {

const ModelProperty* ModelEntity::property(uint32_t propertyId) const {
  for (const auto& p : properties)
    if (p.id.id == propertyId) return &p;
  return nullptr;
}

const ModelProperty* ModelEntity::property(const std::string& propertyName) const {
  for (const auto& p : properties)
    if (p.name == propertyName) return &p;
  return nullptr;
}

const ModelEntity* Model::entity(uint32_t entityId) const {
  for (const auto& e : entities)
    if (e.id.id == entityId) return &e;
  return nullptr;
}

const ModelEntity* Model::entity(const std::string& entityName) const {
  for (const auto& e : entities)
    if (e.name == entityName) return &e;
  return nullptr;
}

namespace {

[[noreturn]] void fail(const std::string& what) { throw ModelError("invalid model: " + what); }

// `uids` is shared by the whole model, so an entity and a property cannot both have uid 7. Ids are
// only checked for zero here; their uniqueness is left to the caller, as its scope differs by
// kind.
void checkIdUid(const IdUid& v, const std::string& what, std::set<uint64_t>& uids) {
  if (v.id == 0) fail(what + " has id 0");
  if (v.uid == 0) fail(what + " has uid 0");
  if (!uids.insert(v.uid).second) fail(what + " reuses uid " + std::to_string(v.uid));
}

// An enum can hold a number that none of these cases names; it falls out of the switch and is
// refused.
bool knownType(PropertyType t) {
  switch (t) {
    case PropertyType::Bool:
    case PropertyType::Long:
    case PropertyType::Double:
    case PropertyType::String:
    case PropertyType::Relation:
    case PropertyType::StringVector:
      return true;
  }
  return false;
}

}  // namespace

void Model::validate() const {
  std::set<uint64_t> uids;
  // Indexes on one property and those over several draw from the same set of index ids.
  std::set<uint32_t> entityIds, indexIds, relationIds;
  std::set<std::string> entityNames;
  uint32_t maxEntity = 0, maxIndex = 0, maxRelation = 0;
  for (const auto& e : entities) {
    const std::string en = "entity " + e.name;
    checkIdUid(e.id, en, uids);
    if (!entityIds.insert(e.id.id).second) fail(en + " reuses entity id");
    if (!entityNames.insert(e.name).second) fail(en + " is declared twice");
    maxEntity = std::max(maxEntity, e.id.id);
    if (e.properties.empty()) fail(en + " has no properties");
    const auto& first = e.properties.front();
    // The flag is tested as a bit, so other flags may be set beside it.
    if (first.id.id != 1 || first.name != "id" || first.type != PropertyType::Long ||
        (first.flags & PropertyFlags::Id) == 0) {
      fail(en + ": the first property must be `id`, id 1, type long, with the id flag");
    }
    uint32_t previous = 0;
    for (const auto& p : e.properties) {
      const std::string pn = e.name + "." + p.name;
      checkIdUid(p.id, "property " + pn, uids);
      // Gaps are fine: 1, 2, 5 passes, while 1, 3, 3 fails at the second 3. Ascending order also
      // rules out duplicates and leaves the highest id in `previous` for the check after the loop.
      if (p.id.id <= previous) fail("property " + pn + ": property ids must ascend");
      previous = p.id.id;
      if (!knownType(p.type)) fail("property " + pn + " has an unknown type");
      // Index id 0 means no index, and its uid is then not looked at.
      if (p.index.id != 0) {
        checkIdUid(p.index, "index of " + pn, uids);
        if (!indexIds.insert(p.index.id).second) fail("index of " + pn + " reuses index id");
        maxIndex = std::max(maxIndex, p.index.id);
      }
      if (p.type == PropertyType::Relation) {
        if (p.targetEntity.empty()) fail("relation " + pn + " has no target");
        if (p.index.id == 0) fail("relation " + pn + " has no index");
      }
      if (p.isUnique() && p.index.id == 0) fail("unique property " + pn + " has no index");
    }
    if (e.lastProperty.id < previous) fail(en + ": last property id below a property id");
    // The last id may belong to no property: with properties 1, 2, 5 a last id of 7 passes without
    // a uid to compare, but a last id of 5 must carry property 5's uid.
    if (const ModelProperty* last = e.property(e.lastProperty.id);
        last && last->id.uid != e.lastProperty.uid) {
      fail(en + ": last property uid differs from that property's uid");
    }
    for (const auto& x : e.entityIndexes) {
      const std::string xn = "index " + std::to_string(x.id.id) + " of " + e.name;
      checkIdUid(x.id, xn, uids);
      if (!indexIds.insert(x.id.id).second) fail(xn + " reuses index id");
      maxIndex = std::max(maxIndex, x.id.id);
      if (x.propertyIds.empty()) fail(xn + " names no property");
      // A text index may cover a single property, but only strings; a composite one takes only
      // integers, flags and to-one relations.
      const bool text = x.kind == ModelEntityIndex::Kind::Text;
      if (!text && x.propertyIds.size() < 2) fail(xn + ": a composite index needs two properties");
      for (uint32_t id : x.propertyIds) {
        const ModelProperty* p = e.property(id);
        if (!p) fail(xn + " names an unknown property");
        const bool fits = text ? p->type == PropertyType::String
                               : (p->type == PropertyType::Long || p->type == PropertyType::Bool ||
                                  p->type == PropertyType::Relation);
        if (!fits) fail(xn + ": property " + p->name + " does not fit the index");
      }
    }
    for (const auto& r : e.relations) {
      const std::string rn = "relation " + e.name + "." + r.name;
      checkIdUid(r.id, rn, uids);
      if (!relationIds.insert(r.id.id).second) fail(rn + " reuses relation id");
      maxRelation = std::max(maxRelation, r.id.id);
    }
  }
  // A second pass, because a relation may target an entity declared later in the list.
  for (const auto& e : entities) {
    for (const auto& p : e.properties) {
      if (p.type == PropertyType::Relation && !entity(p.targetEntity)) {
        fail("relation " + e.name + "." + p.name + " targets unknown entity " + p.targetEntity);
      }
    }
    for (const auto& r : e.relations) {
      const ModelEntity* target = entity(r.targetEntity.id);
      // Id and uid must both match, so an id held by a different entity is refused.
      if (!target || target->id.uid != r.targetEntity.uid) {
        fail("relation " + e.name + "." + r.name + " targets an unknown entity");
      }
    }
    for (const auto& b : e.backlinks) {
      const ModelEntity* source = entity(b.sourceEntity);
      const ModelProperty* p = source ? source->property(b.sourcePropertyId) : nullptr;
      // The property's name must be the relation's name plus "Id": `customer` needs `customerId`.
      if (!p || p->type != PropertyType::Relation || p->targetEntity != e.name ||
          p->name != b.sourceRelation + "Id") {
        fail("backlink " + e.name + "." + b.name + " names no to-one of " + b.sourceEntity +
             " pointing at " + e.name);
      }
    }
  }
  // A counter may run ahead of the ids in use: with a highest id of 4, a last id of 6 passes and 3
  // fails.
  if (maxEntity > 0 && lastEntity.id < maxEntity) fail("last entity id below an entity id");
  if (maxIndex > 0 && lastIndex.id < maxIndex) fail("last index id below an index id");
  if (maxRelation > 0 && lastRelation.id < maxRelation) fail("last relation id below a relation id");
}

}  // namespace objectstore
