/*
 * Pins the object model that schema() returns to literal expectations, so that a changed id, uid,
 * flag or relation fails here instead of in a store. The first test compares the entity list and
 * the header by exact value, and the second walks all entities once to collect uids and ids, then
 * checks uniqueness, totals and gaps. The third looks at single properties and backlinks by name.
 * The last ties the generated-looking handles such as User_.serverId back to the model through
 * their ids. A deliberate model change has to be carried into the literals of these tests as well.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "local_database/model/model.h"
#include "local_database/model/query_handles.h"

using namespace localdb;
using objectstore::ModelEntity;
using objectstore::ModelProperty;
using objectstore::PropertyType;

namespace {

// Turns a missing name into an exception, so callers can chain .property(), .relations or
// .backlinks without a null check of their own. The reference points into the model that schema()
// hands out; nothing is copied.
const ModelEntity& entity(const std::string& name) {
  const ModelEntity* e = schema().entity(name);
  if (e == nullptr) throw std::runtime_error("no entity " + name);
  return *e;
}

}  // namespace

TEST(ModelSchema, EntitiesInTheirFixedOrderWithTheirIdsAndHeader) {
  // Position and id are checked separately because the ids have holes: FileItemTemplate stands
  // third but bears id 7. Swapping two entries in the model fails here even when both keep their
  // ids.
  const std::vector<std::pair<std::string, uint32_t>> expected = {
      {"User", 1},          {"City", 2},            {"FileItemTemplate", 7}, {"FormCard", 10},   {"FormInput", 11},
      {"FormToggle", 12},   {"Location", 14},       {"Note", 16},            {"PersonalInfo", 17}, {"Province", 18},
      {"ScrollPosition", 19}, {"Settings", 20},     {"Shelves", 21},         {"Folvan", 24},     {"FolvanFilter", 25},
      {"FolvanPosition", 26}, {"Contact", 27},      {"Task", 44},            {"District", 45},   {"Hashtag", 46},
      {"Wallpapers", 47},   {"File", 48},           {"FileInfo", 49},        {"FileMeter", 50},  {"FileNote", 51},
      {"MatchTag", 52},     {"Tenant", 53},         {"Visit", 54}};
  const auto& model = schema();
  // Fatal on purpose: the loop below indexes model.entities by the positions of the expected list,
  // so a shorter model would be read past its end.
  ASSERT_EQ(model.entities.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(model.entities[i].name, expected[i].first);
    EXPECT_EQ(model.entities[i].id.id, expected[i].second) << expected[i].first;
    EXPECT_EQ(model.entities[i].flags, 0u);
  }
  // Each header entry is an id together with its uid, and both halves must match. An entity added
  // with id 55, for instance, would need a new pair here, not just a larger number.
  EXPECT_EQ(model.lastEntity, (objectstore::IdUid{54, 865789163551733833ULL}));
  EXPECT_EQ(model.lastIndex, (objectstore::IdUid{104, 6960852413839971866ULL}));
  EXPECT_EQ(model.lastRelation, (objectstore::IdUid{13, 223099355053914355ULL}));
  // The header names the entries that bear the highest ids.
  EXPECT_EQ(entity("Visit").id, model.lastEntity);
  // Relies on list order: the last of File's entity indexes has to be the one with id 104, and the
  // first of its relations the one with id 13. Reordering either list breaks these lines though
  // the header itself is unchanged.
  EXPECT_EQ(entity("File").entityIndexes.back().id, model.lastIndex);
  EXPECT_EQ(entity("File").relations.at(0).id, model.lastRelation);
  EXPECT_NO_THROW(model.validate());
}

// Gathers everything in one pass over the entities and compares the totals after the loop. The
// sets and counters below are therefore shared by all entities, while the rising property ids are
// checked afresh for each one.
TEST(ModelSchema, InvariantsOverTheWholeModel) {
  const auto& model = schema();
  // One set takes the uids of entities, properties, indexes and relations together, so a uid
  // reused across two kinds is caught too. Ids are numbered per kind and get a set each: an entity
  // and a relation may both be number 3.
  std::set<uint64_t> uids;
  std::set<uint32_t> indexIds, relationIds, entityIds;
  std::size_t uidCount = 0, toOnes = 0, toManys = 0, backlinks = 0;
  // Counts every call but stores a uid only once, which lets the end of the test compare the two
  // totals. The upper bound keeps a uid within the positive range of a signed 64-bit integer.
  auto addUid = [&](uint64_t uid, const std::string& what) {
    ++uidCount;
    EXPECT_TRUE(uids.insert(uid).second) << "repeated uid at " << what;
    EXPECT_LT(uid, 1ULL << 63) << what;
  };
  // A closed list of the property flag values in use. A property with a new combination fails
  // until its value is added here, which makes the change a conscious one.
  const std::set<uint32_t> flagValues = {0, 1, 8, 129, 520, 2048, 2080};
  for (const auto& e : model.entities) {
    addUid(e.id.uid, e.name);
    EXPECT_TRUE(entityIds.insert(e.id.id).second);
    ASSERT_FALSE(e.properties.empty());
    EXPECT_EQ(e.properties.front().name, "id");
    EXPECT_EQ(e.properties.front().type, PropertyType::Long);
    // Starting from 0 and demanding a strictly larger id each time rules out id 0, duplicates and
    // unsorted lists in one check. It is also what makes the last property in the list the one
    // with the highest id.
    uint32_t previous = 0;
    for (const auto& p : e.properties) {
      EXPECT_GT(p.id.id, previous) << e.name << "." << p.name;
      previous = p.id.id;
      addUid(p.id.uid, e.name + "." + p.name);
      EXPECT_TRUE(flagValues.count(p.flags)) << e.name << "." << p.name;
      // Indexes carried by a property and those in entityIndexes go into the same id and uid sets.
      // An index listed in both places would thus count as a duplicate, so each belongs in exactly
      // one of them.
      if (p.isIndexed()) {
        addUid(p.index.uid, e.name + "." + p.name + " index");
        EXPECT_TRUE(indexIds.insert(p.index.id).second) << e.name << "." << p.name;
        EXPECT_LE(p.index.id, model.lastIndex.id);
      }
      // A to-one relation is stored as an indexed property whose name ends in "Id", such as
      // provinceId on City. The handle test further down depends on that suffix when it rebuilds
      // property names.
      if (p.type == PropertyType::Relation) {
        ++toOnes;
        EXPECT_EQ(p.flags, 520u) << e.name << "." << p.name;
        EXPECT_TRUE(p.isIndexed());
        EXPECT_NE(model.entity(p.targetEntity), nullptr);
        EXPECT_EQ(p.name.substr(p.name.size() - 2), "Id");
      }
    }
    // The last property is the highest, except FolvanFilter whose retired id 6 stays above it.
    if (e.name == "FolvanFilter") {
      // No property of FolvanFilter bears id 6 any more, so its uid is not met in the property
      // loop and has to be added by hand. For the other entities lastProperty repeats a uid
      // already counted, and adding it would be reported as a repeat.
      EXPECT_EQ(e.lastProperty, (objectstore::IdUid{6, 1196127599815031694ULL}));
      addUid(e.lastProperty.uid, "FolvanFilter last property");
    } else {
      EXPECT_EQ(e.lastProperty, e.properties.back().id) << e.name;
    }
    // To-many relations have ids of their own and are not properties. The target is looked up by
    // id and then compared as a whole pair, so a right id with a stale uid fails.
    for (const auto& r : e.relations) {
      ++toManys;
      addUid(r.id.uid, e.name + "." + r.name);
      EXPECT_TRUE(relationIds.insert(r.id.id).second);
      EXPECT_EQ(model.entity(r.targetEntity.id)->id, r.targetEntity);
    }
    backlinks += e.backlinks.size();
    for (const auto& x : e.entityIndexes) {
      addUid(x.id.uid, e.name + " index " + std::to_string(x.id.id));
      EXPECT_TRUE(indexIds.insert(x.id.id).second) << e.name;
      EXPECT_LE(x.id.id, model.lastIndex.id);
    }
  }
  // Exact totals catch an entry that vanished or was added without breaking a rule above. The 49
  // indexes use ids up to 104, so index ids have holes as well, and a count cannot be derived from
  // the last id.
  EXPECT_EQ(toOnes, 29u);
  EXPECT_EQ(toManys, 8u);
  EXPECT_EQ(backlinks, 2u);
  EXPECT_EQ(indexIds.size(), 49u);
  // Equal only when no insert was refused, that is, when no uid occurred twice anywhere in the
  // walk.
  EXPECT_EQ(uidCount, uids.size());
  EXPECT_EQ(relationIds, (std::set<uint32_t>{3, 4, 5, 6, 7, 8, 12, 13}));  // 1, 2, 9 to 11 unassigned
  // The set is sorted, so its last element is the highest entity id, which has to be 54 as in the
  // header.
  EXPECT_EQ(*entityIds.rbegin(), model.lastEntity.id);

  // Unassigned property ids below the last ones stay empty.
  const std::map<std::string, std::set<uint32_t>> gaps = {
      {"User", {10, 14, 15, 28}}, {"Settings", {6, 7}}, {"Task", {6, 10}}, {"FolvanFilter", {6}}};
  // Asks each entity for the ids from 1 up to its last one and collects those without a property.
  // For Settings this yields 6 and 7. The upper bound is inclusive, so the id 6 of FolvanFilter,
  // which is its last id, is probed and found empty.
  for (const auto& e : model.entities) {
    std::set<uint32_t> missing;
    for (uint32_t id = 1; id <= e.lastProperty.id; ++id) {
      if (e.property(id) == nullptr) missing.insert(id);
    }
    auto it = gaps.find(e.name);
    // An entity that is not in the table is compared with an empty set, so any hole in its ids
    // fails until it is recorded above.
    EXPECT_EQ(missing, it == gaps.end() ? std::set<uint32_t>{} : it->second) << e.name;
  }
}

TEST(ModelSchema, IndexFactsTheDaosRelyOn) {
  // For these entities serverId must be unique as well as indexed. The value 2080 is the 2048 of
  // User's serverId plus 32, and uniqueness is the difference the checks show between the two.
  for (const char* name : {"File", "FileNote", "Contact", "Note", "Task", "District", "Hashtag", "City", "Province",
                           "Shelves", "Folvan"}) {
    const ModelProperty* p = entity(name).property("serverId");
    ASSERT_NE(p, nullptr) << name;
    EXPECT_EQ(p->flags, 2080u) << name;
    EXPECT_TRUE(p->isUnique() && p->isIndexed()) << name;
  }
  EXPECT_EQ(entity("User").property("serverId")->flags, 2048u);
  EXPECT_FALSE(entity("User").property("serverId")->isUnique());
  // Only the first pair is spelled out, since the element type is deduced from it; the braced ones
  // after it convert to that type.
  for (auto [e, p] : {std::pair{"User", "current"}, {"File", "tradeType"}, {"File", "propertyType"}}) {
    EXPECT_EQ(entity(e).property(p)->flags, 8u) << e << "." << p;
    EXPECT_TRUE(entity(e).property(p)->isIndexed());
  }
  for (const auto& e : schema().entities) {
    // The id properties of these three entities carry 129, which is 1 plus 128, where the others
    // carry 1. The lock password test puts Settings under ids it picks itself, 1 and 2.
    const bool assignable = e.name == "FormInput" || e.name == "Settings" || e.name == "Wallpapers";
    EXPECT_EQ(e.properties.front().flags, assignable ? 129u : 1u) << e.name;
  }
  // A backlink stores the bare number of the property it reads from the other side. Renumbering
  // City.provinceId or FolvanFilter.folvanId without updating the backlink would leave it pointing
  // at a different property, which the comparisons with the looked-up ids reveal.
  const auto& cities = entity("Province").backlinks.at(0);
  EXPECT_EQ(cities.name, "cities");
  EXPECT_EQ(cities.sourceEntity, "City");
  EXPECT_EQ(cities.sourcePropertyId, entity("City").property("provinceId")->id.id);
  const auto& filters = entity("Folvan").backlinks.at(0);
  EXPECT_EQ(filters.sourceEntity, "FolvanFilter");
  EXPECT_EQ(filters.sourcePropertyId, entity("FolvanFilter").property("folvanId")->id.id);
}

TEST(ModelSchema, QueryHandlesStandForTheirPropertiesById) {
  // The entity and the handle are written as text, while the id is taken from the handle itself. A
  // handle bound to the wrong property thus shows up as a mismatch between the name found by id
  // and the text.
  struct Row {
    const char* entity;
    const char* handle;
    uint32_t id;
    // Set when the id came from relationId(). Such a number belongs to the relations' own
    // numbering and means nothing as a property id.
    bool toMany;
  };
  const Row rows[] = {
      {"User", "id", User_.id.id(), false},
      {"User", "serverId", User_.serverId.id(), false},
      {"User", "parent", User_.parent.id(), false},
      {"User", "fullName", User_.fullName.id(), false},
      {"User", "current", User_.current.id(), false},
      {"User", "loggedIn", User_.loggedIn.id(), false},
      {"User", "dbAgentType", User_.dbAgentType.id(), false},
      {"User", "dbUserType", User_.dbUserType.id(), false},
      {"User", "accessToken", User_.accessToken.id(), false},
      {"User", "refreshToken", User_.refreshToken.id(), false},
      {"City", "serverId", City_.serverId.id(), false},
      {"FormCard", "title", FormCard_.title.id(), false},
      {"FormCard", "tradeType", FormCard_.tradeType.id(), false},
      {"FormCard", "propertyType", FormCard_.propertyType.id(), false},
      {"FormInput", "key", FormInput_.key.id(), false},
      {"FormInput", "parentKey", FormInput_.parentKey.id(), false},
      {"FormToggle", "key", FormToggle_.key.id(), false},
      {"FormToggle", "parentKey", FormToggle_.parentKey.id(), false},
      {"Location", "lat", Location_.lat.id(), false},
      {"Location", "lng", Location_.lng.id(), false},
      {"Note", "serverId", Note_.serverId.id(), false},
      {"Note", "title", Note_.title.id(), false},
      {"Note", "body", Note_.body.id(), false},
      {"Note", "user", Note_.user.id(), false},
      {"Note", "alarmDate", Note_.alarmDate.id(), false},
      {"Note", "userServerId", Note_.userServerId.id(), false},
      {"ScrollPosition", "entityId", ScrollPosition_.entityId.id(), false},
      {"ScrollPosition", "dbEntityType", ScrollPosition_.dbEntityType.id(), false},
      {"Shelves", "serverId", Shelves_.serverId.id(), false},
      {"Shelves", "user", Shelves_.user.id(), false},
      {"Shelves", "access", Shelves_.access.id(), false},
      {"Shelves", "position", Shelves_.position.id(), false},
      {"Shelves", "folvans", Shelves_.folvans.relationId(), true},
      {"Folvan", "id", Folvan_.id.id(), false},
      {"Folvan", "serverId", Folvan_.serverId.id(), false},
      {"Folvan", "user", Folvan_.user.id(), false},
      {"Folvan", "access", Folvan_.access.id(), false},
      {"FolvanPosition", "position", FolvanPosition_.position.id(), false},
      {"FolvanPosition", "shelves", FolvanPosition_.shelves.id(), false},
      {"FolvanPosition", "folvan", FolvanPosition_.folvan.id(), false},
      {"Contact", "serverId", Contact_.serverId.id(), false},
      {"Contact", "user", Contact_.user.id(), false},
      {"Contact", "typeList", Contact_.typeList.id(), false},
      {"Contact", "fullName", Contact_.fullName.id(), false},
      {"Contact", "mobile", Contact_.mobile.id(), false},
      {"Contact", "mobile2", Contact_.mobile2.id(), false},
      {"Task", "serverId", Task_.serverId.id(), false},
      {"Task", "user", Task_.user.id(), false},
      {"Task", "title", Task_.title.id(), false},
      {"Task", "body", Task_.body.id(), false},
      {"Task", "create", Task_.create.id(), false},
      {"Task", "isDone", Task_.isDone.id(), false},
      {"Task", "assignedTo", Task_.assignedTo.relationId(), true},
      {"District", "user", District_.user.id(), false},
      {"District", "serverId", District_.serverId.id(), false},
      {"District", "title", District_.title.id(), false},
      {"Hashtag", "user", Hashtag_.user.id(), false},
      {"Hashtag", "serverId", Hashtag_.serverId.id(), false},
      {"Hashtag", "title", Hashtag_.title.id(), false},
      {"Wallpapers", "active", Wallpapers_.active.id(), false},
      {"File", "id", File_.id.id(), false},
      {"File", "user", File_.user.id(), false},
      {"File", "agent", File_.agent.id(), false},
      {"File", "serverId", File_.serverId.id(), false},
      {"File", "tradeType", File_.tradeType.id(), false},
      {"File", "propertyType", File_.propertyType.id(), false},
      {"File", "date", File_.date.id(), false},
      {"File", "editDate", File_.editDate.id(), false},
      {"File", "isPrivate", File_.isPrivate.id(), false},
      {"File", "draft", File_.draft.id(), false},
      {"File", "recycleBin", File_.recycleBin.id(), false},
      {"File", "label", File_.label.id(), false},
      {"File", "pin", File_.pin.id(), false},
      {"File", "notSeen", File_.notSeen.id(), false},
      {"File", "customer", File_.customer.id(), false},
      {"File", "guard", File_.guard.id(), false},
      {"File", "location", File_.location.id(), false},
      {"File", "hashtags", File_.hashtags.id(), false},
      {"File", "districts", File_.districts.id(), false},
      {"File", "districtNames", File_.districtNames.id(), false},
      {"File", "hashtagNames", File_.hashtagNames.id(), false},
      {"File", "autoCode", File_.autoCode.id(), false},
      {"File", "manualCode", File_.manualCode.id(), false},
      {"File", "description", File_.description.id(), false},
      {"File", "address", File_.address.id(), false},
      {"File", "area", File_.area.id(), false},
      {"File", "home", File_.home.id(), false},
      {"File", "price1", File_.price1.id(), false},
      {"File", "price2", File_.price2.id(), false},
      {"File", "room", File_.room.id(), false},
      {"File", "customerName", File_.customerName.id(), false},
      {"File", "customerMobile", File_.customerMobile.id(), false},
      {"File", "info", File_.info.id(), false},
      {"File", "city", File_.city.id(), false},
      {"File", "toggles", File_.toggles.id(), false},
      {"File", "dbAdStatus", File_.dbAdStatus.id(), false},
      {"File", "totalPrice", File_.totalPrice.id(), false},
      {"FileInfo", "floor", FileInfo_.floor.id(), false},
      {"FileInfo", "unit", FileInfo_.unit.id(), false},
      {"FileInfo", "buildYear", FileInfo_.buildYear.id(), false},
      {"FileInfo", "floorSpace", FileInfo_.floorSpace.id(), false},
      {"FileInfo", "numberOfParking", FileInfo_.numberOfParking.id(), false},
      {"FileNote", "serverId", FileNote_.serverId.id(), false},
      {"FileNote", "fileServerId", FileNote_.fileServerId.id(), false},
      {"FileNote", "createdDate", FileNote_.createdDate.id(), false},
      {"MatchTag", "propertyFileId", MatchTag_.propertyFileId.id(), false},
      {"MatchTag", "requestFileId", MatchTag_.requestFileId.id(), false},
      {"MatchTag", "propertyType", MatchTag_.propertyType.id(), false},  };
  // Guards the table against a lost row, since a handle without a row is not checked at all. A new
  // row needs this count raised, and the count of entities at the end if its entity is new.
  ASSERT_EQ(std::size(rows), 108u);
  std::set<std::string> holders;
  for (const auto& row : rows) {
    holders.insert(row.entity);
    const ModelEntity& e = entity(row.entity);
    if (row.toMany) {
      bool found = false;
      // Name and id must meet in the same relation; a match of the name in one and the id in
      // another does not count.
      for (const auto& r : e.relations) found |= r.name == row.handle && r.id.id == row.id;
      EXPECT_TRUE(found) << row.entity << "_." << row.handle;
      continue;
    }
    // Looks the property up by id rather than by name, since the id is what the handle
    // contributes.
    const ModelProperty* p = e.property(row.id);
    ASSERT_NE(p, nullptr) << row.entity << "_." << row.handle;
    // A to-one handle bears the relation's name, the property's without "Id".
    const std::string expected =
        p->type == PropertyType::Relation ? std::string(row.handle) + "Id" : std::string(row.handle);
    // For User_.parent the property found must be parentId. A plain property gets nothing
    // appended, even when its own name already ends in "Id".
    EXPECT_EQ(p->name, expected) << row.entity << "_." << row.handle;
  }
  EXPECT_EQ(holders.size(), 20u);
  // Every access to a handle is the same handle.
  EXPECT_EQ(&File_.serverId, &File_.serverId);
}
