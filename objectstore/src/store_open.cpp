// Opening a store: its tables, the model checked against what the store recorded, and the
// indexes built or checked against the records.

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "record_verify.h"
#include "store_shared.h"

namespace objectstore::detail {

// ---- opening ----

namespace {

std::string metaGet(MDB_txn* txn, MDB_dbi meta, const std::string& key, bool* found) {
  MDB_val k = valOf(key.data(), key.size()), v;
  int rc = mdb_get(txn, meta, &k, &v);
  *found = rc == 0;
  if (rc == MDB_NOTFOUND) return {};
  check(rc, "read store metadata");
  return std::string(static_cast<const char*>(v.mv_data), v.mv_size);
}

void metaPut(StoreImpl& s, MDB_txn* txn, const std::string& key, const std::string& value) {
  const MDB_dbi meta = s.meta;
  MDB_val k = valOf(key.data(), key.size()), v = valOf(value.data(), value.size());
  check(mdb_put(txn, meta, &k, &v, 0), "write store metadata");
}

std::string uidBytes(uint64_t uid, int32_t type = 0) {
  std::string s(12, '\0');
  std::memcpy(s.data(), &uid, 8);
  std::memcpy(s.data() + 8, &type, 4);
  return s;
}

// A stored entity, property or relation under the same id must carry the
// same uid (and a property the same type): otherwise the records would be
// read with the wrong layout. Returns whether the metadata held it already.
bool checkAndRecord(StoreImpl& s, MDB_txn* txn, const std::string& key, const std::string& value,
                    const std::string& what) {
  bool found = false;
  std::string stored = metaGet(txn, s.meta, key, &found);
  if (found && stored != value) {
    throw ModelMismatchError("the stored data does not match the model: " + what + " changed");
  }
  if (!found) metaPut(s, txn, key, value);
  return found;
}

[[noreturn]] void damaged(const StoreImpl& s, const std::string& why) {
  throw StoreCorruptError("the store in " + s.directory + " is damaged: " + why);
}

// Opens a table. One the metadata names (`recorded`) was made together with that record and
// must be there: a fresh empty one in its place would hide its entries.
MDB_dbi openDbi(StoreImpl& s, MDB_txn* txn, const std::string& name, unsigned flags, bool recorded) {
  MDB_dbi dbi;
  const int rc = mdb_dbi_open(txn, name.c_str(), flags | (recorded ? 0 : MDB_CREATE), &dbi);
  if (rc == MDB_NOTFOUND) damaged(s, "its table " + name + " is missing");
  check(rc, "open table");
  return dbi;
}

// The entries of an index (key, then id, as LMDB orders them).
using IndexEntries = std::vector<std::pair<std::string, std::string>>;

// What an entity's indexes hold as its records call for it, read in one pass over them.
struct DerivedEntries {
  std::vector<IndexEntries> indexes;     // as e.indexes
  std::vector<IndexEntries> composites;  // as e.composites
  std::vector<std::map<int64_t, std::string>> texts;  // as e.texts
};

DerivedEntries entriesOfRecords(MDB_txn* txn, const EntityInfo& e) {
  DerivedEntries out;
  out.indexes.resize(e.indexes.size());
  out.composites.resize(e.composites.size());
  out.texts.resize(e.texts.size());
  auto add = [](IndexEntries& to, const std::string& key, int64_t id) {
    uint8_t idBytes[8];
    encodeId(id, idBytes);
    to.emplace_back(key, std::string(reinterpret_cast<const char*>(idBytes), 8));
  };
  Cursor cursor(txn, e.dbi);
  MDB_val k, v;
  int rc = mdb_cursor_get(cursor.c, &k, &v, MDB_FIRST);
  std::string key;
  while (rc == 0) {
    checkedRecord(e, k, v);
    int64_t id;
    std::memcpy(&id, k.mv_data, 8);
    const auto* data = static_cast<const uint8_t*>(v.mv_data);
    for (std::size_t i = 0; i < e.indexes.size(); ++i) {
      const IndexInfo& ix = e.indexes[i];
      const ModelProperty* p = ix.property;
      IndexKey fixed;
      if (verifyProperties(data, v.mv_size, &p, 1) && indexKeyOf(ix, RecordView(data, v.mv_size), &fixed)) {
        add(out.indexes[i], std::string(reinterpret_cast<const char*>(fixed.data()), fixed.size()), id);
      }
    }
    for (std::size_t i = 0; i < e.composites.size(); ++i) {
      const auto& props = e.composites[i].properties;
      if (verifyProperties(data, v.mv_size, props.data(), props.size()) &&
          compositeKeyOf(e.composites[i], RecordView(data, v.mv_size), &key)) {
        add(out.composites[i], key, id);
      }
    }
    for (std::size_t i = 0; i < e.texts.size(); ++i) addTextBits(e.texts[i], id, data, v.mv_size, out.texts[i]);
    rc = mdb_cursor_get(cursor.c, &k, &v, MDB_NEXT);
  }
  if (rc != MDB_NOTFOUND) check(rc, "read records");
  for (auto& entries : out.indexes) std::sort(entries.begin(), entries.end());
  for (auto& entries : out.composites) std::sort(entries.begin(), entries.end());
  return out;
}

// Every pair of a table of sorted duplicates, in order.
IndexEntries storedPairs(MDB_txn* txn, MDB_dbi dbi) {
  IndexEntries out;
  Cursor cursor(txn, dbi);
  MDB_val k, v;
  int rc = mdb_cursor_get(cursor.c, &k, &v, MDB_FIRST);
  while (rc == 0) {
    out.emplace_back(std::string(static_cast<const char*>(k.mv_data), k.mv_size),
                     std::string(static_cast<const char*>(v.mv_data), v.mv_size));
    rc = mdb_cursor_get(cursor.c, &k, &v, MDB_NEXT);
  }
  if (rc != MDB_NOTFOUND) check(rc, "read index");
  return out;
}

void writeEntries(MDB_txn* txn, MDB_dbi dbi, const IndexEntries& entries) {
  for (const auto& [key, id] : entries) {
    MDB_val k = valOf(key.data(), key.size()), v = valOf(id.data(), id.size());
    const int rc = mdb_put(txn, dbi, &k, &v, MDB_NODUPDATA);
    if (rc != MDB_KEYEXIST) check(rc, "build index");
  }
}

void writeTextBlocks(MDB_txn* txn, MDB_dbi dbi, const std::map<int64_t, std::string>& blocks) {
  for (const auto& [block, bits] : blocks) writeTextBlock(txn, dbi, block, bits);
}

// The indexes of an entity that the store has not built yet (added to the model after
// records were written, or a text index of another layout), built from the records.
void buildNewIndexes(StoreImpl& s, MDB_txn* txn, const EntityInfo& e) {
  bool found = false;
  std::vector<std::size_t> indexes, composites, texts;
  for (std::size_t i = 0; i < e.indexes.size(); ++i) {
    metaGet(txn, s.meta, "B" + std::to_string(e.indexes[i].property->index.id), &found);
    if (!found) indexes.push_back(i);
  }
  for (std::size_t i = 0; i < e.composites.size(); ++i) {
    metaGet(txn, s.meta, "B" + std::to_string(e.composites[i].model->id.id), &found);
    if (!found) composites.push_back(i);
  }
  // The layout of the bits is part of the stored value: another layout is built again.
  const std::string layout = "trigrams/" + std::to_string(kTextSlices) + "/" + std::to_string(kTextBlockIds);
  for (std::size_t i = 0; i < e.texts.size(); ++i) {
    if (metaGet(txn, s.meta, "B" + std::to_string(e.texts[i].model->id.id), &found) != layout || !found) {
      texts.push_back(i);
    }
  }
  if (indexes.empty() && composites.empty() && texts.empty()) return;
  const DerivedEntries wanted = entriesOfRecords(txn, e);
  for (std::size_t i : indexes) {
    writeEntries(txn, e.indexes[i].dbi, wanted.indexes[i]);
    metaPut(s, txn, "B" + std::to_string(e.indexes[i].property->index.id), "1");
  }
  for (std::size_t i : composites) {
    writeEntries(txn, e.composites[i].dbi, wanted.composites[i]);
    metaPut(s, txn, "B" + std::to_string(e.composites[i].model->id.id), "1");
  }
  for (std::size_t i : texts) {
    check(mdb_drop(txn, e.texts[i].dbi, 0), "clear text index");
    writeTextBlocks(txn, e.texts[i].dbi, wanted.texts[i]);
    metaPut(s, txn, "B" + std::to_string(e.texts[i].model->id.id), layout);
  }
}

// After a close that was not clean, the walk has checked every record; what is derived from
// them carries no checksum of its own. An index that disagrees with its records is built
// again (and named in the store's repairs); the two directions of a relation must name the
// same pairs, or the relation is damaged: neither tells which one is right.
void checkDerivedTables(StoreImpl& s, MDB_txn* txn) {
  for (auto& entry : s.entities) {
    auto& e = entry.second;
    if (!e.hasIndexes()) continue;
    const DerivedEntries wanted = entriesOfRecords(txn, e);
    auto rebuilt = [&](MDB_dbi dbi, const std::string& name) {
      check(mdb_drop(txn, dbi, 0), "clear index");
      s.repairs.push_back("the index " + name + " of " + e.model->name +
                          " disagreed with its records and was built again");
    };
    for (std::size_t i = 0; i < e.indexes.size(); ++i) {
      if (storedPairs(txn, e.indexes[i].dbi) == wanted.indexes[i]) continue;
      rebuilt(e.indexes[i].dbi, "of " + e.indexes[i].property->name);
      writeEntries(txn, e.indexes[i].dbi, wanted.indexes[i]);
    }
    for (std::size_t i = 0; i < e.composites.size(); ++i) {
      if (storedPairs(txn, e.composites[i].dbi) == wanted.composites[i]) continue;
      rebuilt(e.composites[i].dbi, std::to_string(e.composites[i].model->id.id));
      writeEntries(txn, e.composites[i].dbi, wanted.composites[i]);
    }
    for (std::size_t i = 0; i < e.texts.size(); ++i) {
      if (storedTextBlocks(txn, e.texts[i]) == wanted.texts[i]) continue;
      rebuilt(e.texts[i].dbi, std::to_string(e.texts[i].model->id.id));
      writeTextBlocks(txn, e.texts[i].dbi, wanted.texts[i]);
    }
  }
  for (const auto& [relationId, rel] : s.relations) {
    IndexEntries forward = storedPairs(txn, rel.forward), backward = storedPairs(txn, rel.backward);
    for (auto& [target, owner] : backward) std::swap(target, owner);
    std::sort(backward.begin(), backward.end());
    if (forward != backward) damaged(s, "the two directions of relation " + std::to_string(relationId) + " disagree");
  }
}

// The record format of this build: each record is followed by its checksum.
constexpr const char* kFormatKey = "F";
constexpr const char* kFormat = "flatbuffers+crc32c";

// Whether a store without a format record was written in the earlier format, before records
// carried their checksum: metadata of the kinds that format wrote and nothing else, and
// records that are FlatBuffers tables as they stand, without a checksum after them. Anything
// else is a store whose format record was lost to damage, not a format to wipe.
bool writtenInEarlierFormat(StoreImpl& s, MDB_txn* txn) {
  {
    Cursor cursor(txn, s.meta);
    MDB_val k, v;
    int rc = mdb_cursor_get(cursor.c, &k, &v, MDB_FIRST);
    while (rc == 0) {
      const std::string_view key(static_cast<const char*>(k.mv_data), k.mv_size);
      const bool known = key.size() >= 2 && std::string_view("EPXRSB").find(key[0]) != std::string_view::npos &&
                         key.find_first_not_of("0123456789/", 1) == std::string_view::npos;
      if (!known) return false;
      rc = mdb_cursor_get(cursor.c, &k, &v, MDB_NEXT);
    }
    if (rc != MDB_NOTFOUND) check(rc, "read store metadata");
  }
  for (const ModelEntity& m : s.model.entities) {
    MDB_dbi dbi;
    const int rc = mdb_dbi_open(txn, ("e" + std::to_string(m.id.id)).c_str(), MDB_INTEGERKEY, &dbi);
    if (rc == MDB_NOTFOUND) continue;
    check(rc, "open table");
    Cursor cursor(txn, dbi);
    MDB_val k, v;
    const int first = mdb_cursor_get(cursor.c, &k, &v, MDB_FIRST);
    if (first == MDB_NOTFOUND) continue;
    check(first, "read records");
    MDB_val withoutChecksum = v;
    if (unwrapRecord(withoutChecksum)) return false;  // a record of this format
    try {
      verifyRecord(m, static_cast<const uint8_t*>(v.mv_data), v.mv_size);
    } catch (const StoreError&) {
      return false;
    }
  }
  return true;
}

}  // namespace

void openTables(StoreImpl& s, bool walked) {
  MDB_txn* txn = beginWrite(s, nullptr);
  try {
    {
      // The metadata lost while other tables remain is damage, not a new store.
      MDB_dbi main;
      check(mdb_dbi_open(txn, nullptr, 0, &main), "open store");
      MDB_stat tables;
      check(mdb_stat(txn, main, &tables), "read store metadata");
      s.meta = openDbi(s, txn, "meta", 0, tables.ms_entries > 0);
    }
    {
      MDB_stat stat;
      check(mdb_stat(txn, s.meta, &stat), "read store metadata");
      bool found = false;
      const std::string format = metaGet(txn, s.meta, kFormatKey, &found);
      if (found && format != kFormat) damaged(s, "it names a format this build cannot read");
      if (!found && stat.ms_entries > 0) {
        if (!writtenInEarlierFormat(s, txn)) damaged(s, "its format record is missing");
        throw StoreFormatError("the store in " + s.directory + " was written in an earlier format");
      }
      if (!found) metaPut(s, txn, kFormatKey, kFormat);
    }
    for (std::size_t i = 0; i < s.model.entities.size(); ++i) {
      const ModelEntity& m = s.model.entities[i];
      const std::string eid = std::to_string(m.id.id);
      const bool entityKnown = checkAndRecord(s, txn, "E" + eid, uidBytes(m.id.uid), "entity " + m.name);
      EntityInfo& e = s.entities[m.id.id];
      e.store = &s;
      e.model = &m;
      e.binding = s.bindings[i].get();
      e.id = m.id.id;
      e.dbi = openDbi(s, txn, "e" + eid, MDB_INTEGERKEY, entityKnown);
      for (const auto& p : m.properties) {
        checkAndRecord(s, txn, "P" + eid + "/" + std::to_string(p.id.id),
                       uidBytes(p.id.uid, static_cast<int32_t>(p.type)),
                       "property " + m.name + "." + p.name);
        e.propertyById[p.id.id] = &p;
        if (p.index.id == 0 || p.type == PropertyType::StringVector) continue;
        IndexInfo ix;
        ix.entity = &e;
        ix.property = &p;
        ix.slot = p.id.id - 1;
        ix.unique = (p.flags & PropertyFlags::Unique) != 0;
        ix.skipZero = (p.flags & PropertyFlags::IndexPartialSkipZero) != 0;
        const std::string iid = std::to_string(p.index.id);
        const bool known = checkAndRecord(s, txn, "X" + iid, uidBytes(p.index.uid, ix.skipZero ? 1 : 0),
                                          "index of " + m.name + "." + p.name);
        ix.dbi = openDbi(s, txn, "i" + iid, MDB_DUPSORT | MDB_DUPFIXED, known);
        e.indexByProperty[p.id.id] = e.indexes.size();
        e.indexes.push_back(ix);
        e.indexedProperties.push_back(&p);
      }
      for (const auto& x : m.entityIndexes) {
        const std::string iid = std::to_string(x.id.id);
        const bool text = x.kind == ModelEntityIndex::Kind::Text;
        std::string shape = text ? "T" : "C";
        std::vector<const ModelProperty*> props;
        for (uint32_t pid : x.propertyIds) {
          props.push_back(e.property(pid));
          shape += "/" + std::to_string(pid);
        }
        const bool known = checkAndRecord(s, txn, "X" + iid, uidBytes(x.id.uid) + shape,
                                          "index " + iid + " of " + m.name);
        for (const ModelProperty* p : props) {
          if (std::find(e.indexedProperties.begin(), e.indexedProperties.end(), p) ==
              e.indexedProperties.end()) {
            e.indexedProperties.push_back(p);
          }
        }
        if (text) {
          e.texts.push_back(TextIndexInfo{&x, props, openDbi(s, txn, "t" + iid, MDB_INTEGERKEY, known)});
        } else {
          e.composites.push_back(
              CompositeIndexInfo{&e, &x, props, openDbi(s, txn, "c" + iid, MDB_DUPSORT | MDB_DUPFIXED, known)});
        }
      }
      // Indexes added to the model after records were written are built now.
      buildNewIndexes(s, txn, e);
      s.entitiesByType.emplace(e.binding->type(), &e);
    }
    for (const auto& m : s.model.entities) {
      for (const auto& r : m.relations) {
        const std::string rid = std::to_string(r.id.id);
        const bool known =
            checkAndRecord(s, txn, "R" + rid, uidBytes(r.id.uid), "relation " + m.name + "." + r.name);
        RelationInfo& rel = s.relations[r.id.id];
        rel.id = r.id.id;
        rel.ownerEntity = m.id.id;
        rel.targetEntity = r.targetEntity.id;
        rel.forward = openDbi(s, txn, "r" + rid, MDB_DUPSORT | MDB_DUPFIXED, known);
        rel.backward = openDbi(s, txn, "b" + rid, MDB_DUPSORT | MDB_DUPFIXED, known);
        s.entity(m.id.id).ownedRelations.push_back(r.id.id);
        s.entity(r.targetEntity.id).targetRelations.push_back(r.id.id);
      }
    }
    if (walked) checkDerivedTables(s, txn);
    check(mdb_txn_commit(txn), "commit");
  } catch (...) {
    mdb_txn_abort(txn);
    throw;
  }
}

}  // namespace objectstore::detail
