// Reading and writing records (with their index entries), and standalone relations.

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "record_verify.h"
#include "store_shared.h"

namespace objectstore::detail {

// ---- records ----

void StoreImpl::reportDamage(const std::string& what) {
  if (!damaged.exchange(true)) markDamaged(directory, what);
}

namespace {

// Tells the entity's summary that record `id` was stored as `data`.
void summaryStored(EntityInfo& e, int64_t id, const uint8_t* data, std::size_t size) {
  if (e.summary) summaryTouchedWith(*e.summary, id, data, size);
}

// The bits of one block of a text index as this write transaction leaves them.
std::string& pendingTextBlock(StoreImpl& s, MDB_txn* txn, const TextIndexInfo& ix, int64_t block) {
  Frame* f = currentFrame(&s);
  if (!f->text) f->text = std::make_unique<TextPending>();
  auto [it, added] = f->text->blocks.try_emplace({&ix, block});
  if (added) {
    MDB_val k = valOf(&block, sizeof block), v;
    const int rc = mdb_get(txn, ix.dbi, &k, &v);
    if (rc == 0 && v.mv_size == kTextBlockBytes) {
      it->second.assign(static_cast<const char*>(v.mv_data), v.mv_size);
    } else {
      if (rc != 0 && rc != MDB_NOTFOUND) check(rc, "read text index");
      it->second.assign(kTextBlockBytes, '\0');
    }
  }
  return it->second;
}

void setTextBits(std::string& bits, int64_t id, const std::vector<uint32_t>& slices, bool on) {
  const auto local = static_cast<std::size_t>(id % kTextBlockIds);
  const auto mask = static_cast<char>(1u << (local % 8));
  for (uint32_t slice : slices) {
    char& byte = bits[slice * kTextSliceBytes + local / 8];
    byte = on ? static_cast<char>(byte | mask) : static_cast<char>(byte & ~mask);
  }
}

// Replaces a record's bits in every text index of its entity (old or new may be absent).
void updateTextIndexes(StoreImpl& s, MDB_txn* txn, const EntityInfo& e, int64_t id,
                       const RecordView* oldRecord, const RecordView* newRecord) {
  thread_local std::vector<uint32_t> before, after;
  for (const auto& ix : e.texts) {
    // A write that leaves the texts alone (a pin, a bin, an assignment) leaves the bits alone:
    // no slices are cut and sorted.
    if (oldRecord && newRecord &&
        std::all_of(ix.properties.begin(), ix.properties.end(), [&](const ModelProperty* p) {
          return oldRecord->getString(p->id.id - 1) == newRecord->getString(p->id.id - 1);
        }))
      continue;
    before.clear();
    after.clear();
    // Unsorted: clearing the old bits and then setting the new ones gives the same bits in any
    // order and with repeats, and a removal of thousands of records sorted each one's slices.
    if (oldRecord) recordTextSlices(ix, *oldRecord, before, false);
    if (newRecord) recordTextSlices(ix, *newRecord, after, false);
    if (before.empty() && after.empty()) continue;
    std::string& bits = pendingTextBlock(s, txn, ix, id / kTextBlockIds);
    setTextBits(bits, id, before, false);
    setTextBits(bits, id, after, true);
  }
}

void updateComposites(MDB_txn* txn, const EntityInfo& e, int64_t id, const RecordView* oldRecord,
                      const RecordView* newRecord) {
  for (const auto& ix : e.composites) {
    std::string before, after;
    const bool hadOld = oldRecord && compositeKeyOf(ix, *oldRecord, &before);
    const bool hasNew = newRecord && compositeKeyOf(ix, *newRecord, &after);
    if (hadOld && hasNew && before == after) continue;
    uint8_t idBytes[8];
    encodeId(id, idBytes);
    if (hadOld) {
      MDB_val k = valOf(before.data(), before.size()), v = valOf(idBytes, 8);
      const int rc = mdb_del(txn, ix.dbi, &k, &v);
      if (rc != MDB_NOTFOUND) check(rc, "update index");
    }
    if (hasNew) {
      MDB_val k = valOf(after.data(), after.size()), v = valOf(idBytes, 8);
      const int rc = mdb_put(txn, ix.dbi, &k, &v, MDB_NODUPDATA);
      if (rc != MDB_KEYEXIST) check(rc, "write index");
    }
  }
}

// Whether the record holds `id` in its id field (the model makes `id` the first property).
// Read with every bound checked: the checksum has passed, but it does not prove that the
// bytes were written as a record.
bool recordHoldsId(const uint8_t* data, std::size_t size, int64_t id) {
  constexpr std::size_t slot = 0;
  auto read32 = [&](std::size_t at, uint32_t* v) {
    if (at > size || size - at < 4) return false;
    std::memcpy(v, data + at, 4);
    return true;
  };
  uint32_t root = 0, back = 0;
  if (!read32(0, &root) || !read32(root, &back)) return false;
  const int64_t vtable = static_cast<int64_t>(root) - static_cast<int32_t>(back);
  if (vtable < 0 || static_cast<uint64_t>(vtable) + 4 > size) return false;
  uint16_t vtableSize = 0, field = 0;
  std::memcpy(&vtableSize, data + vtable, 2);
  const std::size_t entry = 4 + 2 * slot;
  if (entry + 2 > vtableSize || static_cast<uint64_t>(vtable) + vtableSize > size) return false;
  std::memcpy(&field, data + vtable + entry, 2);
  if (field == 0 || root + std::size_t{field} + 8 > size) return false;
  int64_t stored = 0;
  std::memcpy(&stored, data + root + field, 8);
  return stored == id;
}

// Checks a stored value and cuts off its checksum. Damage is reported (and described in
// `why`): the store is refused at its next opening, even after a clean close.
bool soundRecord(const EntityInfo& e, const MDB_val& key, MDB_val& value, std::string* why = nullptr) {
  const char* damage = nullptr;
  int64_t id = 0;
  if (key.mv_size != sizeof id) {
    damage = "its key is damaged";
  } else if (!e.store->valueFits(value)) {
    damage = "its size reaches past its page";
  } else if (!unwrapRecord(value)) {
    damage = "its checksum does not match";
  } else {
    std::memcpy(&id, key.mv_data, sizeof id);
    if (!recordHoldsId(static_cast<const uint8_t*>(value.mv_data), value.mv_size, id)) {
      damage = "it is stored under another id than its own";
    }
  }
  if (!damage) return true;
  const std::string what = "corrupt record of " + e.model->name + ": " + damage;
  e.store->reportDamage(what);
  if (why) *why = what;
  return false;
}

}  // namespace

void checkedRecord(const EntityInfo& e, const MDB_val& key, MDB_val& value) {
  std::string why;
  if (!soundRecord(e, key, value, &why)) throw CorruptRecordError(why);
}

bool getRaw(MDB_txn* txn, const EntityInfo& e, int64_t id, MDB_val* out) {
  MDB_val k = valOf(&id, sizeof id);
  int rc = mdb_get(txn, e.dbi, &k, out);
  if (rc == MDB_NOTFOUND) return false;
  check(rc, "read record");
  checkedRecord(e, k, *out);
  return true;
}

namespace {

// The stored record for index maintenance: a damaged old record counts as none,
// so that it can still be replaced or removed; the damage is reported.
bool getRawTolerant(MDB_txn* txn, const EntityInfo& e, int64_t id, MDB_val* out) {
  MDB_val k = valOf(&id, sizeof id);
  int rc = mdb_get(txn, e.dbi, &k, out);
  if (rc == MDB_NOTFOUND) return false;
  check(rc, "read record");
  return soundRecord(e, k, *out);
}

const std::vector<const ModelProperty*>& indexedProperties(const EntityInfo& e) {
  return e.indexedProperties;
}

void putIndexEntry(MDB_txn* txn, const IndexInfo& ix, const IndexKey& key, int64_t id) {
  uint8_t idBytes[8];
  encodeId(id, idBytes);
  MDB_val k = valOf(key.data(), 8), v = valOf(idBytes, 8);
  int rc = mdb_put(txn, ix.dbi, &k, &v, MDB_NODUPDATA);
  if (rc != MDB_KEYEXIST) check(rc, "write index");
}

void deleteIndexEntry(MDB_txn* txn, const IndexInfo& ix, const IndexKey& key, int64_t id) {
  uint8_t idBytes[8];
  encodeId(id, idBytes);
  MDB_val k = valOf(key.data(), 8), v = valOf(idBytes, 8);
  int rc = mdb_del(txn, ix.dbi, &k, &v);
  if (rc != MDB_NOTFOUND) check(rc, "update index");
}

void checkUnique(MDB_txn* txn, const EntityInfo& e, const IndexInfo& ix, const IndexKey& key,
                 int64_t id, const RecordView& record) {
  // Read as stored: a put must still go through entries that are damaged.
  std::vector<int64_t> holders;
  lookupDups(txn, ix.dbi, key.data(), holders);
  for (int64_t other : holders) {
    if (other == id) continue;
    bool same = true;
    if (ix.property->type == PropertyType::String) {
      // A hash key: compare the texts themselves.
      MDB_val raw;
      if (!getRawTolerant(txn, e, other, &raw)) continue;
      const ModelProperty* p = ix.property;
      const auto* data = static_cast<const uint8_t*>(raw.mv_data);
      if (!verifyProperties(data, raw.mv_size, &p, 1)) continue;
      RecordView otherRecord(data, raw.mv_size);
      same = otherRecord.getString(ix.slot) == record.getString(ix.slot);
    }
    if (same) {
      throw UniqueViolationError("unique property " + e.model->name + "." + ix.property->name +
                                 " already holds this value (object " + std::to_string(other) +
                                 ")");
    }
  }
}

// Whether a record rewritten keeps the value it held under a unique index: no other record can
// hold that value, since its own write was checked against this one.
bool keepsUniqueValue(const IndexInfo& ix, const std::optional<RecordView>& old, const RecordView& record,
                      const IndexKey& key) {
  IndexKey oldKey;
  if (!old || !indexKeyOf(ix, *old, &oldKey) || oldKey != key) return false;
  // A text's key is a hash of it: the texts themselves decide.
  return ix.property->type != PropertyType::String || old->getString(ix.slot) == record.getString(ix.slot);
}

void removeRelationsOf(StoreImpl& s, MDB_txn* txn, const EntityInfo& e, int64_t id) {
  uint8_t idBytes[8];
  encodeId(id, idBytes);
  auto dropSide = [&](MDB_dbi from, MDB_dbi other) {
    std::vector<int64_t> peers;
    lookupDups(txn, from, idBytes, peers);
    if (peers.empty()) return;
    for (int64_t peer : peers) {
      uint8_t peerBytes[8];
      encodeId(peer, peerBytes);
      MDB_val k = valOf(peerBytes, 8), v = valOf(idBytes, 8);
      int rc = mdb_del(txn, other, &k, &v);
      if (rc != MDB_NOTFOUND) check(rc, "update relation");
    }
    MDB_val k = valOf(idBytes, 8);
    int rc = mdb_del(txn, from, &k, nullptr);
    if (rc != MDB_NOTFOUND) check(rc, "update relation");
  };
  for (uint32_t r : e.ownedRelations) {
    auto& rel = s.relation(r);
    dropSide(rel.forward, rel.backward);
  }
  for (uint32_t r : e.targetRelations) {
    auto& rel = s.relation(r);
    dropSide(rel.backward, rel.forward);
  }
}

}  // namespace

namespace {

// Reads the id sequence and the largest key of an entity from the state of
// the write transaction txn, once per outermost write transaction.
void syncSequence(StoreImpl& s, EntityInfo& e, MDB_txn* txn) {
  if (e.sequenceTx == s.writeTx) return;
  int64_t maxKey = 0;
  {
    Cursor cursor(txn, e.dbi);
    MDB_val k, v;
    const int rc = mdb_cursor_get(cursor.c, &k, &v, MDB_LAST);
    if (rc == 0) {
      if (k.mv_size != 8) {
        s.reportDamage("corrupt key in the records of " + e.model->name);
        throw StoreCorruptError("corrupt key in the records of " + e.model->name);
      }
      std::memcpy(&maxKey, k.mv_data, 8);
    } else if (rc != MDB_NOTFOUND) {
      check(rc, "read the id sequence");
    }
  }
  const std::string key = "S" + std::to_string(e.id);
  MDB_val k = valOf(key.data(), key.size()), v;
  int64_t stored = 0;
  const int rc = mdb_get(txn, s.meta, &k, &v);
  if (rc == 0 && v.mv_size == 8) std::memcpy(&stored, v.mv_data, 8);
  else if (rc != 0 && rc != MDB_NOTFOUND) check(rc, "read the id sequence");
  // The sequence never goes back, also after the last objects are removed.
  e.lastId = std::max(stored, maxKey);
  e.maxKey = maxKey;
  e.lastIdDirty = false;
  e.sequenceTx = s.writeTx;
}

}  // namespace

int64_t reserveId(StoreImpl& store, uint32_t entityId) {
  MDB_txn* txn = currentWriteTxn(store);
  EntityInfo& e = store.entity(entityId);
  syncSequence(store, e, txn);
  e.lastIdDirty = true;
  return ++e.lastId;
}

void putRecord(StoreImpl& store, uint32_t entityId, int64_t id, const uint8_t* data,
               std::size_t size) {
  MDB_txn* txn = currentWriteTxn(store);
  EntityInfo& e = store.entity(entityId);
  if (id <= 0) throw StoreError("cannot store an object under id " + std::to_string(id));
  syncSequence(store, e, txn);
  if (e.hasIndexes()) {
    const auto& props = indexedProperties(e);
    if (!verifyProperties(data, size, props.data(), props.size())) {
      throw CorruptRecordError("refusing to store a corrupt record of " + e.model->name);
    }
    RecordView record(data, size);
    MDB_val old;
    std::optional<RecordView> oldRecord;
    // Above the largest key there is no old record whose entries to replace.
    if (id <= e.maxKey && getRawTolerant(txn, e, id, &old)) {
      const auto* oldData = static_cast<const uint8_t*>(old.mv_data);
      if (verifyProperties(oldData, old.mv_size, props.data(), props.size())) {
        oldRecord.emplace(oldData, old.mv_size);
      }
    }
    // Every unique check before any change, so a refused put changes nothing.
    thread_local std::vector<std::pair<bool, IndexKey>> newKeys;
    newKeys.assign(e.indexes.size(), {false, IndexKey{}});
    for (std::size_t i = 0; i < e.indexes.size(); ++i) {
      const IndexInfo& ix = e.indexes[i];
      newKeys[i].first = indexKeyOf(ix, record, &newKeys[i].second);
      if (newKeys[i].first && ix.unique && !keepsUniqueValue(ix, oldRecord, record, newKeys[i].second))
        checkUnique(txn, e, ix, newKeys[i].second, id, record);
    }
    for (std::size_t i = 0; i < e.indexes.size(); ++i) {
      const IndexInfo& ix = e.indexes[i];
      IndexKey oldKey;
      const bool hadOld = oldRecord && indexKeyOf(ix, *oldRecord, &oldKey);
      if (hadOld && newKeys[i].first && oldKey == newKeys[i].second) continue;
      if (hadOld) deleteIndexEntry(txn, ix, oldKey, id);
      if (newKeys[i].first) putIndexEntry(txn, ix, newKeys[i].second, id);
    }
    const RecordView* before = oldRecord ? &*oldRecord : nullptr;
    updateComposites(txn, e, id, before, &record);
    updateTextIndexes(store, txn, e, id, before, &record);
  }
  // The record is stored with its checksum after it.
  const std::size_t stored = size + kChecksumSize;
  MDB_val k = valOf(&id, sizeof id), v = valOf(nullptr, stored);
  int rc = MDB_KEYEXIST;
  if (id > e.maxKey) rc = mdb_put(txn, e.dbi, &k, &v, MDB_APPEND | MDB_RESERVE);
  if (rc == MDB_KEYEXIST) {
    v = valOf(nullptr, stored);
    rc = mdb_put(txn, e.dbi, &k, &v, MDB_RESERVE);
  }
  check(rc, "write record");
  auto* out = static_cast<uint8_t*>(v.mv_data);
  std::memcpy(out, data, size);
  writeChecksum(data, size, out + size);
  summaryStored(e, id, data, size);
  if (id > e.maxKey) e.maxKey = id;
  if (id > e.lastId) {
    e.lastId = id;
    e.lastIdDirty = true;
  }
}

namespace {

// The record written anew from its own fields with the changes set, for a change to a field
// the record lacks (written while null), which has no bytes to overwrite.
void rebuildWith(const ModelEntity& model, const RecordView& old, const ScalarChange* changes,
                 std::size_t count, std::vector<uint8_t>& out) {
  RecordWriter& w = threadWriter();
  thread_local std::vector<uint32_t> offsets;
  offsets.assign(model.properties.size(), 0);
  for (std::size_t i = 0; i < model.properties.size(); ++i) {
    const ModelProperty& p = model.properties[i];
    const uint32_t slot = p.id.id - 1;
    if (p.type == PropertyType::String) {
      if (const auto text = old.getString(slot)) offsets[i] = w.createString(*text);
    } else if (p.type == PropertyType::StringVector) {
      if (const auto list = old.getStringList(slot)) offsets[i] = w.createStringList(*list);
    }
  }
  w.startTable();
  for (std::size_t i = 0; i < model.properties.size(); ++i) {
    const ModelProperty& p = model.properties[i];
    const uint32_t slot = p.id.id - 1;
    const ScalarChange* change = nullptr;
    for (std::size_t c = 0; c < count; ++c)
      if (changes[c].propertyId == p.id.id) change = &changes[c];
    switch (p.type) {
      case PropertyType::Long:
      case PropertyType::Relation:
        if (change) w.addLong(slot, change->value);
        else if (const auto v = old.getLong(slot)) w.addLong(slot, *v);
        break;
      case PropertyType::Bool:
        if (change) w.addBool(slot, change->value != 0);
        else if (const auto v = old.getBool(slot)) w.addBool(slot, *v);
        break;
      case PropertyType::Double:
        if (const auto v = old.getDouble(slot)) w.addDouble(slot, *v);
        break;
      case PropertyType::String:
      case PropertyType::StringVector:
        if (offsets[i]) w.addOffset(slot, offsets[i]);
        break;
    }
  }
  w.finish();
  out.assign(w.data(), w.data() + w.size());
}

}  // namespace

bool patchScalars(StoreImpl& store, uint32_t entityId, int64_t id, const ScalarChange* changes,
                  std::size_t count, const std::function<void(const uint8_t*, std::size_t)>* stored) {
  MDB_txn* txn = currentWriteTxn(store);
  EntityInfo& e = store.entity(entityId);
  if (id <= 0) return false;
  MDB_val old;
  if (!getRawTolerant(txn, e, id, &old)) return false;
  const auto* oldData = static_cast<const uint8_t*>(old.mv_data);
  // The kept bytes are written back unread, so they are checked whole first, as a read of the
  // object would check them; a record that fails is left to the whole path to refuse.
  try {
    verifyRecord(*e.model, oldData, old.mv_size);
  } catch (const CorruptRecordError&) {
    return false;
  }
  const RecordView before(oldData, old.mv_size);
  uint32_t root = 0;
  std::memcpy(&root, oldData, 4);
  thread_local std::vector<uint8_t> bytes;
  thread_local std::vector<std::pair<std::size_t, const ScalarChange*>> at;  // byte position
  at.clear();
  bool inPlace = true;  // every changed field is in the record
  for (std::size_t i = 0; i < count; ++i) {
    const auto found = e.propertyById.find(changes[i].propertyId);
    if (found == e.propertyById.end()) {
      throw StoreError("no property " + std::to_string(changes[i].propertyId) + " in " + e.model->name);
    }
    const PropertyType type = found->second->type;
    if (type != PropertyType::Long && type != PropertyType::Relation && type != PropertyType::Bool) {
      throw StoreError("property " + found->second->name + " of " + e.model->name + " is no integer or flag");
    }
    if (changes[i].propertyId == 1) throw StoreError("the id of " + e.model->name + " is not changed in place");
    const uint16_t field = before.fieldOffset(changes[i].propertyId - 1);
    if (field == 0) inPlace = false;
    at.emplace_back(std::size_t{root} + field, &changes[i]);
  }
  if (inPlace) {
    bytes.assign(oldData, oldData + old.mv_size);
    for (const auto& [position, change] : at) {
      if (e.propertyById.at(change->propertyId)->type == PropertyType::Bool) {
        bytes[position] = change->value != 0 ? 1 : 0;
      } else {
        std::memcpy(bytes.data() + position, &change->value, 8);
      }
    }
  } else {
    rebuildWith(*e.model, before, changes, count, bytes);
  }
  const RecordView after(bytes.data(), bytes.size());
  // The entries of the changed properties only: every unique check before any change.
  thread_local std::vector<std::pair<const IndexInfo*, std::array<std::pair<bool, IndexKey>, 2>>> moved;
  moved.clear();
  for (std::size_t i = 0; i < count; ++i) {
    const auto index = e.indexByProperty.find(changes[i].propertyId);
    if (index == e.indexByProperty.end()) continue;
    const IndexInfo& ix = e.indexes[index->second];
    std::array<std::pair<bool, IndexKey>, 2> keys{};
    keys[0].first = indexKeyOf(ix, before, &keys[0].second);
    keys[1].first = indexKeyOf(ix, after, &keys[1].second);
    if (keys[0].first == keys[1].first && (!keys[0].first || keys[0].second == keys[1].second)) continue;
    if (keys[1].first && ix.unique) checkUnique(txn, e, ix, keys[1].second, id, after);
    moved.emplace_back(&ix, keys);
  }
  for (const auto& [ix, keys] : moved) {
    if (keys[0].first) deleteIndexEntry(txn, *ix, keys[0].second, id);
    if (keys[1].first) putIndexEntry(txn, *ix, keys[1].second, id);
  }
  updateComposites(txn, e, id, &before, &after);
  // Text indexes read texts only, which an integer or a flag never is.
  const std::size_t size = bytes.size();
  MDB_val k = valOf(&id, sizeof id), v = valOf(nullptr, size + kChecksumSize);
  check(mdb_put(txn, e.dbi, &k, &v, MDB_RESERVE), "write record");
  auto* out = static_cast<uint8_t*>(v.mv_data);
  std::memcpy(out, bytes.data(), size);
  writeChecksum(bytes.data(), size, out + size);
  summaryStored(e, id, bytes.data(), size);
  if (stored) (*stored)(bytes.data(), size);
  return true;
}

bool getRecord(StoreImpl& store, uint32_t entityId, int64_t id, const uint8_t** data,
               std::size_t* size) {
  MDB_txn* txn = currentTxn(store);
  MDB_val v;
  if (!getRaw(txn, store.entity(entityId), id, &v)) return false;
  *data = static_cast<const uint8_t*>(v.mv_data);
  *size = v.mv_size;
  return true;
}

void forEachRecord(StoreImpl& store, uint32_t entityId,
                   const std::function<void(int64_t, const uint8_t*, std::size_t)>& fn) {
  MDB_txn* txn = currentTxn(store);
  Cursor cursor(txn, store.entity(entityId).dbi);
  MDB_val k, v;
  int rc = mdb_cursor_get(cursor.c, &k, &v, MDB_FIRST);
  while (rc == 0) {
    checkedRecord(store.entity(entityId), k, v);
    int64_t id;
    std::memcpy(&id, k.mv_data, 8);
    fn(id, static_cast<const uint8_t*>(v.mv_data), v.mv_size);
    rc = mdb_cursor_get(cursor.c, &k, &v, MDB_NEXT);
  }
  if (rc != MDB_NOTFOUND) check(rc, "read records");
}

bool removeRecord(StoreImpl& store, uint32_t entityId, int64_t id) {
  MDB_txn* txn = currentWriteTxn(store);
  EntityInfo& e = store.entity(entityId);
  MDB_val old;
  if (id <= 0) return false;
  bool sound = false;
  {
    MDB_val k = valOf(&id, sizeof id);
    const int rc = mdb_get(txn, e.dbi, &k, &old);
    if (rc == MDB_NOTFOUND) return false;
    check(rc, "read record");
    sound = soundRecord(e, k, old);
  }
  // A damaged record can still be removed; its index entries cannot be read.
  if (e.hasIndexes() && sound) {
    const auto& props = indexedProperties(e);
    const auto* oldData = static_cast<const uint8_t*>(old.mv_data);
    if (verifyProperties(oldData, old.mv_size, props.data(), props.size())) {
      RecordView record(oldData, old.mv_size);
      for (const auto& ix : e.indexes) {
        IndexKey key;
        if (indexKeyOf(ix, record, &key)) deleteIndexEntry(txn, ix, key, id);
      }
      updateComposites(txn, e, id, &record, nullptr);
      updateTextIndexes(store, txn, e, id, &record, nullptr);
    }
  }
  removeRelationsOf(store, txn, e, id);
  MDB_val k = valOf(&id, sizeof id);
  check(mdb_del(txn, e.dbi, &k, nullptr), "remove record");
  if (e.summary) summaryTouched(*e.summary, id);
  return true;
}

uint64_t removeAllRecords(StoreImpl& store, uint32_t entityId) {
  MDB_txn* txn = currentWriteTxn(store);
  EntityInfo& e = store.entity(entityId);
  MDB_stat stat;
  check(mdb_stat(txn, e.dbi, &stat), "count records");
  check(mdb_drop(txn, e.dbi, 0), "remove records");
  if (e.summary) summaryTouched(*e.summary, 0);
  for (const auto& ix : e.indexes) check(mdb_drop(txn, ix.dbi, 0), "clear index");
  for (const auto& ix : e.composites) check(mdb_drop(txn, ix.dbi, 0), "clear index");
  if (Frame* f = currentFrame(&store); f && f->text) {
    for (auto it = f->text->blocks.begin(); it != f->text->blocks.end();) {
      const bool mine = std::any_of(e.texts.begin(), e.texts.end(),
                                    [&](const TextIndexInfo& t) { return &t == it->first.first; });
      it = mine ? f->text->blocks.erase(it) : std::next(it);
    }
  }
  for (const auto& ix : e.texts) check(mdb_drop(txn, ix.dbi, 0), "clear text index");
  for (uint32_t r : e.ownedRelations) {
    auto& rel = store.relation(r);
    check(mdb_drop(txn, rel.forward, 0), "clear relation");
    check(mdb_drop(txn, rel.backward, 0), "clear relation");
  }
  for (uint32_t r : e.targetRelations) {
    auto& rel = store.relation(r);
    check(mdb_drop(txn, rel.forward, 0), "clear relation");
    check(mdb_drop(txn, rel.backward, 0), "clear relation");
  }
  return stat.ms_entries;
}

uint64_t countRecords(StoreImpl& store, uint32_t entityId) {
  MDB_txn* txn = currentTxn(store);
  MDB_stat stat;
  check(mdb_stat(txn, store.entity(entityId).dbi, &stat), "count records");
  return stat.ms_entries;
}

// ---- standalone relations ----

namespace {

// Both directions of a pair, so that either side finds the other; `apply` returns the LMDB code
// and `tolerated` is the one that means the pair was already as wanted.
template <class Apply>
void eachDirection(StoreImpl& store, uint32_t relationId, int64_t owner, int64_t target, Apply apply,
                   int tolerated, const char* what) {
  MDB_txn* txn = currentWriteTxn(store);
  auto& rel = store.relation(relationId);
  uint8_t o[8], t[8];
  encodeId(owner, o);
  encodeId(target, t);
  MDB_val k = valOf(o, 8), v = valOf(t, 8);
  int rc = apply(txn, rel.forward, &k, &v);
  if (rc != tolerated) check(rc, what);
  k = valOf(t, 8);
  v = valOf(o, 8);
  rc = apply(txn, rel.backward, &k, &v);
  if (rc != tolerated) check(rc, what);
}

}  // namespace

void addRelationPair(StoreImpl& store, uint32_t relationId, int64_t owner, int64_t target) {
  eachDirection(
      store, relationId, owner, target,
      [](MDB_txn* txn, MDB_dbi dbi, MDB_val* k, MDB_val* v) { return mdb_put(txn, dbi, k, v, MDB_NODUPDATA); },
      MDB_KEYEXIST, "write relation");
}

void removeRelationPair(StoreImpl& store, uint32_t relationId, int64_t owner, int64_t target) {
  eachDirection(store, relationId, owner, target, mdb_del, MDB_NOTFOUND, "remove relation");
}

namespace {

// The peers of `id` in one direction of a relation, each checked: it names a record of the
// peer entity, and the other direction holds the same pair. A pair the two directions
// disagree on is damage in one of them (which one cannot be told).
std::vector<int64_t> relationPeers(StoreImpl& store, const RelationInfo& rel, bool forward, int64_t id) {
  MDB_txn* txn = currentTxn(store);
  uint8_t self[8];
  encodeId(id, self);
  std::vector<int64_t> out;
  lookupDups(txn, forward ? rel.forward : rel.backward, self, out);
  if (out.empty()) {
    // An id damaged into another one stands beside the place of this one; its pair is missing
    // from the other direction.
    besideMissingKey(txn, forward ? rel.forward : rel.backward, self, 8, [&](const MDB_val& k, const MDB_val& v) {
      MDB_val back = v, backValue = k;
      Cursor reverse(txn, forward ? rel.backward : rel.forward);
      const int rc = k.mv_size == 8 && v.mv_size == 8 ? mdb_cursor_get(reverse.c, &back, &backValue, MDB_GET_BOTH)
                                                      : MDB_NOTFOUND;
      if (rc == MDB_NOTFOUND) {
        derivedDamage(store, "a pair of relation " + std::to_string(rel.id) + " is missing from its other direction");
      }
      check(rc, "read relation");
    });
    return out;
  }
  const EntityInfo& peers = store.entity(forward ? rel.targetEntity : rel.ownerEntity);
  Cursor reverse(txn, forward ? rel.backward : rel.forward);
  for (std::size_t i = 0; i < out.size(); ++i) {
    auto damage = [&](const char* why) {
      derivedDamage(store, "a pair of relation " + std::to_string(rel.id) + " (objects " +
                               std::to_string(forward ? id : out[i]) + " and " +
                               std::to_string(forward ? out[i] : id) + ") " + why);
    };
    if (i > 0 && out[i - 1] >= out[i]) damage("is out of order");
    if (!recordExists(txn, peers, out[i])) damage("names no record");
    uint8_t peer[8];
    encodeId(out[i], peer);
    MDB_val k = valOf(peer, 8), v = valOf(self, 8);
    const int rc = mdb_cursor_get(reverse.c, &k, &v, MDB_GET_BOTH);
    if (rc == MDB_NOTFOUND) damage("is missing from its other direction");
    check(rc, "read relation");
  }
  return out;
}

}  // namespace

std::vector<int64_t> relationTargets(StoreImpl& store, uint32_t relationId, int64_t owner) {
  return relationPeers(store, store.relation(relationId), true, owner);
}

std::vector<int64_t> relationOwners(StoreImpl& store, uint32_t relationId, int64_t target) {
  return relationPeers(store, store.relation(relationId), false, target);
}

std::vector<int64_t> backlinkSources(StoreImpl& store, uint32_t sourceEntityId,
                                     uint32_t propertyId, int64_t ownerId) {
  MDB_txn* txn = currentTxn(store);
  EntityInfo& e = store.entity(sourceEntityId);
  const ModelProperty* p = e.property(propertyId);
  if (!p || p->type != PropertyType::Relation) {
    throw StoreError("backlink through a property that is no to-one");
  }
  const uint32_t slot = propertyId - 1;
  auto holds = [&](const uint8_t* data, std::size_t size) {
    if (!verifyProperties(data, size, &p, 1)) {
      throw CorruptRecordError("corrupt record of " + e.model->name);
    }
    return RecordView(data, size).getLong(slot).value_or(0) == ownerId;
  };
  std::vector<int64_t> out;
  const IndexInfo* ix = e.indexOf(propertyId);
  if (ix && !(ix->skipZero && ownerId == 0)) {
    std::vector<int64_t> candidates;
    indexLookup(txn, *ix, keyOfInt(ownerId), candidates);
    for (int64_t id : candidates) {
      MDB_val v;
      if (getRaw(txn, e, id, &v) && holds(static_cast<const uint8_t*>(v.mv_data), v.mv_size)) {
        out.push_back(id);
      }
    }
    return out;
  }
  forEachRecord(store, sourceEntityId, [&](int64_t id, const uint8_t* data, std::size_t size) {
    if (holds(data, size)) out.push_back(id);
  });
  return out;
}

}  // namespace objectstore::detail
