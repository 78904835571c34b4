#pragma once

#include <lmdb.h>

#include <array>
#include <bit>
#include <functional>
#include <map>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "objectstore/condition.h"
#include "objectstore/entity.h"
#include "objectstore/errors.h"
#include "objectstore/model.h"
#include "objectstore/record.h"
#include "objectstore/store.h"
#include "sorted_orders.h"
#include "store_files.h"

namespace objectstore::detail {

class StoreImpl;
struct EntityInfo;

struct IndexInfo {
  const EntityInfo* entity = nullptr;  // whose records the entries name
  const ModelProperty* property = nullptr;
  uint32_t slot = 0;
  bool unique = false;
  bool skipZero = false;
  MDB_dbi dbi = 0;
};

class Summary;  // summary.cpp
// Equal values of all its properties under one key: the keys of the values one after the other.
struct CompositeIndexInfo {
  const EntityInfo* entity = nullptr;
  const ModelEntityIndex* model = nullptr;
  std::vector<const ModelProperty*> properties;
  MDB_dbi dbi = 0;
};

// Three-character sequences of texts, hashed into kTextSlices slices; for each block of
// kTextBlockIds ids one stored bit set per slice (the bit of a record is set when one of its
// texts holds a sequence of that slice). A search reads the slices of its own sequences.
inline constexpr uint32_t kTextSlices = 512;
inline constexpr int64_t kTextBlockIds = 512;
inline constexpr std::size_t kTextSliceBytes = kTextBlockIds / 8;
inline constexpr std::size_t kTextBlockBytes = kTextSlices * kTextSliceBytes;

struct TextIndexInfo {
  const ModelEntityIndex* model = nullptr;
  std::vector<const ModelProperty*> properties;
  MDB_dbi dbi = 0;
};

struct EntityInfo {
  StoreImpl* store = nullptr;
  const ModelEntity* model = nullptr;
  const BindingBase* binding = nullptr;
  uint32_t id = 0;
  MDB_dbi dbi = 0;
  std::vector<IndexInfo> indexes;
  std::vector<CompositeIndexInfo> composites;
  std::vector<TextIndexInfo> texts;
  // Every property an index reads (verified before a record's index entries are read).
  std::vector<const ModelProperty*> indexedProperties;
  std::unordered_map<uint32_t, std::size_t> indexByProperty;
  std::unordered_map<uint32_t, const ModelProperty*> propertyById;
  std::vector<uint32_t> ownedRelations;   // relation ids this entity owns
  std::vector<uint32_t> targetRelations;  // relation ids pointing at this entity
  // Last id handed out and the largest key stored, read from the committed
  // state at the first use in each write transaction (sequenceTx), so that
  // nothing cached before it decides an id; the sequence is written to the
  // meta table on commit.
  int64_t lastId = 0;
  bool lastIdDirty = false;
  // Largest key that may be stored: puts above it append.
  int64_t maxKey = 0;
  uint64_t sequenceTx = 0;
  // Kept by keepSummary; every put and remove of this entity tells it the id.
  std::shared_ptr<Summary> summary;
  // The sort orders of the summary's exact queries read past their first page.
  std::shared_ptr<SortedOrders> sortedOrders = std::make_shared<SortedOrders>();

  bool hasIndexes() const { return !indexes.empty() || !composites.empty() || !texts.empty(); }
  const IndexInfo* indexOf(uint32_t propertyId) const {
    auto it = indexByProperty.find(propertyId);
    return it == indexByProperty.end() ? nullptr : &indexes[it->second];
  }
  const ModelProperty* property(uint32_t propertyId) const {
    auto it = propertyById.find(propertyId);
    return it == propertyById.end() ? nullptr : it->second;
  }
};

struct RelationInfo {
  uint32_t id = 0;
  uint32_t ownerEntity = 0;
  uint32_t targetEntity = 0;
  MDB_dbi forward = 0;   // owner -> targets
  MDB_dbi backward = 0;  // target -> owners
};

class StoreImpl {
 public:
  std::string directory;
  StoreOptions options;
  MDB_env* env = nullptr;
  Model model;
  std::vector<std::shared_ptr<const BindingBase>> bindings;
  std::unordered_map<uint32_t, EntityInfo> entities;
  std::unordered_map<std::type_index, EntityInfo*> entitiesByType;
  std::unordered_map<uint32_t, RelationInfo> relations;
  MDB_dbi meta = 0;

  // Keeps other processes out of the directory while the store is open.
  std::unique_ptr<DirectoryLock> directoryLock;
  // Counts outermost write transactions (see EntityInfo::sequenceTx).
  uint64_t writeTx = 0;

  std::atomic<bool> closed{false};
  // Set once damage has been found in the open store (and marked for the next opening).
  std::atomic<bool> damaged{false};
  // What the opening found wrong and mended (see Store::repairs).
  std::vector<std::string> repairs;

  // Where LMDB maps the data file in this process, to keep the reads of values within their
  // pages (0 when unknown). Values outside it lie on pages a write transaction copied.
  uintptr_t mapStart = 0, mapEnd = 0;
  uint32_t pageSize = 0;
  mutable std::atomic<uint64_t> fileBytes{0};  // the data file's size as last seen; it only grows
  // Held shared by every outermost transaction, exclusively to resize the map.
  std::shared_mutex mapMutex;
  std::mutex readersMutex;
  std::vector<MDB_txn*> idleReaders;
  std::atomic<int> activeTransactions{0};

  EntityInfo& entity(uint32_t entityId);
  RelationInfo& relation(uint32_t relationId);
  // Damage found while the store is open: marked (once) so that the next opening refuses the
  // store and it is moved aside, instead of being read again after a clean close.
  void reportDamage(const std::string& what);
  // Whether a value LMDB returned lies within its page, or within its overflow pages.
  bool valueFits(const MDB_val& value) const;
};

// LMDB result check: throws StoreError with LMDB's message.
void check(int rc, const char* what);
// Finds where LMDB maps the data file (StoreImpl::mapStart), after it maps it anew.
void locateMap(StoreImpl& s);


// Index keys: 8 bytes whose byte order is the value order (integers,
// booleans, doubles) or a stable 64-bit hash of a text.
using IndexKey = std::array<uint8_t, 8>;
IndexKey keyOfInt(int64_t v);
IndexKey keyOfDouble(double v);
IndexKey keyOfText(std::string_view text);
// The index key of a property in a record; false when the record has no
// entry for it (absent field, or 0 in an index that leaves out zeros).
bool indexKeyOf(const IndexInfo& index, const RecordView& record, IndexKey* key);

inline void encodeId(int64_t id, uint8_t* out) {
  uint64_t v = static_cast<uint64_t>(id);
  for (int i = 7; i >= 0; --i) {
    out[i] = static_cast<uint8_t>(v & 0xff);
    v >>= 8;
  }
}
inline int64_t decodeId(const void* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return static_cast<int64_t>(v);
}

// A cursor over one database, closed with its scope.
struct Cursor {
  MDB_cursor* c = nullptr;
  Cursor(MDB_txn* txn, MDB_dbi dbi) { check(mdb_cursor_open(txn, dbi, &c), "open cursor"); }
  ~Cursor() { mdb_cursor_close(c); }
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;
};

// The innermost transaction of the calling thread on this store.
MDB_txn* currentTxn(StoreImpl& store);
MDB_txn* currentWriteTxn(StoreImpl& store);

// The look-ups below check every entry they return against its record: an entry whose id
// names no record, or a record whose value does not give the entry's key, is damage (reported,
// StoreCorruptError). The entries carry no checksum; this is what keeps a damaged one from
// turning into a silently wrong answer.
// Ids stored under one index key, ascending.
void indexLookup(MDB_txn* txn, const IndexInfo& index, const IndexKey& key,
                 std::vector<int64_t>& out);
// The same, the entries not checked: for a reader that checks each with recordGivesKey as it
// reads its record, and the ones it does not read with checkIndexEntries.
void indexLookupUnchecked(MDB_txn* txn, const IndexInfo& index, const IndexKey& key,
                          std::vector<int64_t>& out);
// The unchecked entries (id, key) of each of the keys, in no set order.
void indexLookupManyUnchecked(MDB_txn* txn, const IndexInfo& index, std::vector<IndexKey> keys,
                              std::vector<std::pair<int64_t, IndexKey>>& out);
bool recordGivesKey(const IndexInfo& index, const IndexKey& key, const uint8_t* data, std::size_t size);
void checkIndexEntries(MDB_txn* txn, const IndexInfo& index, const uint8_t* key,
                       const std::vector<int64_t>& ids, std::size_t from = 0);
// The number of entries under the key, unchecked: for choosing among indexes, not an answer.
// With `only`, the id of a key's one entry, as indexLookupUnchecked would give it (a code's
// file is then not looked up twice).
std::size_t indexCount(MDB_txn* txn, const IndexInfo& index, const IndexKey& key, int64_t* only = nullptr);
// The number of entries under the key, each checked against its record (an answer).
std::size_t checkedIndexCount(MDB_txn* txn, const IndexInfo& index, const IndexKey& key);
// Ids whose index key lies in [low, high], unsorted; false (and out partly
// filled) when there are more than maxCount.
bool indexRange(MDB_txn* txn, const IndexInfo& index, const IndexKey& low, const IndexKey& high,
                std::size_t maxCount, std::vector<int64_t>& out);
// Walks an index in key order (descending: from the largest key), the ids of each key ascending;
// fn gets the ids of one key and returns false to stop.
void indexWalk(MDB_txn* txn, const IndexInfo& index, bool descending,
               const std::function<bool(const std::vector<int64_t>&)>& fn);
// Entries of an index (key and id pairs).
std::size_t indexEntries(MDB_txn* txn, const IndexInfo& index);
// The key of a composite index in a record; false when one of its values is absent.
bool compositeKeyOf(const CompositeIndexInfo& index, const RecordView& record, std::string* key);
// Ids stored under one composite key, ascending; their number without reading them.
void compositeLookup(MDB_txn* txn, const CompositeIndexInfo& index, const std::string& key,
                     std::vector<int64_t>& out);
std::size_t compositeCount(MDB_txn* txn, const CompositeIndexInfo& index, const std::string& key);

// The sorted, distinct slices of the sequences of the index's texts in a record; with
// `distinct` false, as they come (repeats and all), for a caller that only sets or clears bits.
void recordTextSlices(const TextIndexInfo& index, const RecordView& record,
                      std::vector<uint32_t>& out, bool distinct = true);
// The slices a record must have set to hold text; false when the text is too short (under
// three characters) or not well-formed, so the index cannot answer.
bool searchTextSlices(std::string_view text, std::vector<uint32_t>& out);
// Ids (ascending) of the records whose bits are set in all of the slices.
std::vector<int64_t> textCandidates(StoreImpl& store, MDB_txn* txn, const EntityInfo& e,
                                    const TextIndexInfo& index,
                                    const std::vector<uint32_t>& slices);
// The stored blocks of a text index (block number to bits), written changes included, and the
// blocks built afresh from the records: the two are equal unless the index went wrong.
std::map<int64_t, std::string> textIndexBlocks(StoreImpl& store, uint32_t entityId,
                                               uint32_t indexId);
std::map<int64_t, std::string> textIndexRebuilt(StoreImpl& store, uint32_t entityId,
                                                uint32_t indexId);
// The stored blocks of a text index in a transaction; the bits of one record added to blocks.
std::map<int64_t, std::string> storedTextBlocks(MDB_txn* txn, const TextIndexInfo& index);
void addTextBits(const TextIndexInfo& index, int64_t id, const uint8_t* data, std::size_t size,
                 std::map<int64_t, std::string>& blocks);
// Writes the text index changes pending in the calling thread's innermost write transaction.
void flushTextIndexes(StoreImpl& store);

// Damage found in an index or relation entry while reading: reported, then thrown.
[[noreturn]] void derivedDamage(StoreImpl& store, const std::string& what);
// Whether a record is stored under the id (its bytes are not read).
bool recordExists(MDB_txn* txn, const EntityInfo& e, int64_t id);
// Owners of the pairs of a standalone relation that point at target.
std::vector<int64_t> relationOwners(StoreImpl& store, uint32_t relationId, int64_t target);
// The stored bytes of a record (its checksum checked and cut off), false when
// there is none; throws CorruptRecordError (and reports the damage) when the
// checksum does not match or the record names another id than its key.
bool getRaw(MDB_txn* txn, const EntityInfo& e, int64_t id, MDB_val* out);
// A stored record read by a cursor under `key`, checked and cut the same way.
void checkedRecord(const EntityInfo& e, const MDB_val& key, MDB_val& value);

// Summaries (summary.cpp). Write transactions tell them what they touched (id 0: every
// record), and commit through summariesCommit, which brings them up to date with the commit.
void summaryTouched(Summary& summary, int64_t id);
// As summaryTouched, for a record just stored as `data`: the summary takes its values from those
// bytes now rather than reading the record back before the commit.
void summaryTouchedWith(Summary& summary, int64_t id, const uint8_t* data, std::size_t size);
// A nested write transaction was undone: the values handed since the outermost one began may
// be gone with it, so the touched records are read back at the commit.
void summariesUndone(StoreImpl& store);
void summariesBegin(StoreImpl& store);
void summariesPrepare(StoreImpl& store, MDB_txn* txn);
int summariesCommit(StoreImpl& store, MDB_txn* txn);
// What the running write transaction wrote of an entity with a summary: false for nothing,
// else every record (`all`) or the ids it put or removed (sorted, distinct), with the entity's
// last committed change (the version of the orders kept for it).
bool summaryWrites(EntityInfo& e, bool& all, std::vector<int64_t>& ids, uint64_t& lastChange);
// Kept query orders (query.cpp): patched before a write transaction commits for the records it
// wrote, and kept under its version once it has committed (none: it did not commit).
void keptOrdersPrepare(StoreImpl& store, MDB_txn* txn);
void keptOrdersCommitted(StoreImpl& store, std::optional<uint64_t> version);
// Ends the builds under way on threads of their own (the store closes).
void stopSummaries(StoreImpl& store);
bool inWriteTransaction(StoreImpl& store);
// Counts the link-free queries (conditions, null for none) that the entity's summary can
// answer in the calling thread's transaction, marking them answered; leaves the others.
void summaryCount(StoreImpl& store, EntityInfo& e,
                  const std::vector<const ConditionNode*>& conditions,
                  std::vector<uint64_t>& counts, std::vector<bool>& answered);
// The ids (ascending) of the rows that meet the parts of a condition the entity's summary can
// read, when the condition picks its groups by equalities on all of their properties (or is a
// disjunction of such conditions, each read on its own groups): a superset of the records that
// meet the whole condition, read without touching a record, and exactly those records when
// `exact` comes back true (the summary read every part). False when the summary cannot answer
// in the calling thread's transaction.
// With an order property the summary holds, also its value for each id (in the ids' order).
struct SummarySortKey {
  bool null = true;
  int64_t i = 0;
  double d = 0;
};
// Whether the entity's summary, read in the calling thread's transaction `txn`, shows that every id of
// ids[from..] (ascending) names a record whose values of `properties` (integers or flags it
// holds) give `key`, as an index entry's check would read them from the records: false when it
// cannot tell or finds one that does not, which the records then decide.
bool summaryGivesKeys(StoreImpl& store, MDB_txn* txn, const EntityInfo& e, const std::vector<const ModelProperty*>& properties,
                      const uint8_t* key, std::size_t keySize, const std::vector<int64_t>& ids, std::size_t from);
// Whether the summary shows that every id names a stored record (false: the records decide).
bool summaryHoldsIds(StoreImpl& store, MDB_txn* txn, const EntityInfo& e, const std::vector<int64_t>& ids);
// The last committed transaction that wrote records of an entity with a summary (0: none since
// the store opened), when the calling thread's read transaction sees it: while it stays the
// same, so do the entity's records.
std::optional<uint64_t> summaryChangeVersion(StoreImpl& store, EntityInfo& e);
bool summaryCandidates(StoreImpl& store, EntityInfo& e, const ConditionNode& condition,
                       std::vector<int64_t>& ids, uint32_t orderProperty = 0,
                       std::vector<SummarySortKey>* keys = nullptr, bool* exact = nullptr);
// The ids of the rows meeting a whole condition (null: every row), in the order of one integer
// or real column the summary holds (ascending: absent values first; descending: largest first,
// absent last; equal values by ascending id), for a condition that does not pick the summary's
// groups (summaryCandidates reads those): of the first `wanted`, the first `offset` are passed
// over (`skipped`) and the rest come back. The summary keeps the column's order, so only the
// rows before the page's end are walked. False when the summary cannot answer in the calling
// thread's transaction, does not read the whole condition, or finds matches too rare among the
// rows it walks (an index of the condition does better then).
bool summaryOrderedPage(StoreImpl& store, EntityInfo& e, const ConditionNode* condition, uint32_t orderProperty,
                        bool descending, uint64_t offset, uint64_t wanted, std::vector<int64_t>& ids,
                        uint64_t& skipped);

}  // namespace objectstore::detail
