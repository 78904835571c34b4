// A compact copy of some properties of an entity's records, in memory, grouped by the values of
// up to two integer properties, from which counts are made without reading the records.
//
// Consistency: a write transaction notes the ids it puts and removes; just before it commits it
// reads those records back (prepare), and it commits and applies them under the summary's lock.
// A count uses the summary only when its read transaction sees at least the state the summary
// holds (and no later write of the entity is committed but not yet applied, which the lock
// rules out); inside a write transaction it never does. Anything the summary cannot hold
// exactly (a value equal to one of its null markers, an id beyond its table) retires it, and the
// counts go back to the records.

#include "objectstore/summary.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <string>
#include <tuple>
#include <unordered_map>

#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "record_verify.h"
#include "store_impl.h"

namespace objectstore::detail {

namespace {

using Op = ConditionNode::Op;

constexpr int64_t kNullLong = std::numeric_limits<int64_t>::min();
constexpr int32_t kNullNarrow = std::numeric_limits<int32_t>::min();
constexpr uint64_t kNullRealBits = 0x7ff4000000000badull;
constexpr uint16_t kNullList = 0xffff;
constexpr uint8_t kNullFlag = 2;
// Ids index a table of row places; the store hands them out in sequence, so they stay within a
// small multiple of the records (removed ones leave gaps). Beyond that the summary retires.
constexpr int64_t kIdsPerRow = 16;
constexpr int64_t kIdsAlways = 1 << 18;
// A transaction that touches more rows than this (and a quarter of them) rebuilds the summary
// at the next count instead of applying each row.
constexpr std::size_t kApplyRows = 4096;
// A build reads every record once; the store's mapped pages it reads are let go after every so
// many bytes, so that the process does not keep the whole store resident for one pass.
constexpr std::size_t kBuildResidentBytes = std::size_t(256) << 10;

// Lets the kernel take back the mapped pages of the store this process holds. The map is
// read-only and shared (writes go through the file), so a page dropped is read again from the
// page cache by whoever touches it next, another thread's open cursor included.
void releaseMappedPages(const StoreImpl& store) {
  if (store.mapStart == 0 || store.mapEnd <= store.mapStart) return;
  // Only the file's part of the map can hold pages; the rest would only be walked.
  uintptr_t end = store.mapEnd;
  int fd = -1;
  struct stat st {};
  if (mdb_env_get_fd(store.env, &fd) == 0 && ::fstat(fd, &st) == 0 && st.st_size > 0) {
    const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    end = std::min(end, store.mapStart + (static_cast<uintptr_t>(st.st_size) + page - 1) / page * page);
  }
  ::madvise(reinterpret_cast<void*>(store.mapStart), end - store.mapStart, MADV_DONTNEED);
}

// Ends a build asked to stop (the store closes).
struct BuildStopped {};

double nullReal() {
  double d;
  std::memcpy(&d, &kNullRealBits, 8);
  return d;
}
bool isNullReal(double d) {
  uint64_t b;
  std::memcpy(&b, &d, 8);
  return b == kNullRealBits;
}

enum class Kind { Id, Part, Long, Flag, Real, List };

struct Column {
  Kind kind = Kind::Long;
  uint32_t index = 0;  // among the columns of its kind
};

// Room for `more` elements, grown by a quarter rather than doubled: a build fills every column at
// once, and doubling left as much memory behind as the summary itself takes.
template <class V>
void roomFor(V& v, std::size_t more = 1) {
  if (v.size() + more <= v.capacity()) return;
  v.reserve(std::max(v.size() + more, v.capacity() + v.capacity() / 4 + 64));
}

// The integer values of one column of one group: 4 bytes each while every value fits.
struct LongColumn {
  bool wide = false;
  std::vector<int32_t> narrow;
  std::vector<int64_t> values;

  int64_t get(std::size_t row) const {
    if (wide) return values[row];
    const int32_t v = narrow[row];
    return v == kNullNarrow ? kNullLong : v;
  }
  void push(int64_t v) {
    if (!wide && v != kNullLong && (v <= kNullNarrow || v > std::numeric_limits<int32_t>::max()))
      widen();
    if (wide) {
      roomFor(values);
      values.push_back(v);
    } else {
      roomFor(narrow);
      narrow.push_back(v == kNullLong ? kNullNarrow : static_cast<int32_t>(v));
    }
  }
  void moveLastTo(std::size_t row) {
    if (wide) {
      values[row] = values.back();
      values.pop_back();
    } else {
      narrow[row] = narrow.back();
      narrow.pop_back();
    }
  }
  std::size_t size() const { return wide ? values.size() : narrow.size(); }
  void shrink() {
    narrow.shrink_to_fit();
    values.shrink_to_fit();
  }
  std::size_t bytes() const { return narrow.capacity() * 4 + values.capacity() * 8; }

 private:
  void widen() {
    std::vector<int64_t> out;
    out.reserve(narrow.capacity());
    for (std::size_t i = 0; i < narrow.size(); ++i) out.push_back(get(i));
    values = std::move(out);
    narrow = {};
    wide = true;
  }
};

// One record as the summary holds it.
struct Row {
  int64_t id = 0;
  std::array<std::optional<int64_t>, 2> part;
  std::vector<int64_t> longs;
  std::vector<uint8_t> flags;
  std::vector<double> reals;
  std::vector<uint16_t> listLens;  // kNullList: no list stored
  std::vector<uint32_t> elements;  // the lists' element codes, one list after the other

  bool operator==(const Row& o) const {
    if (id != o.id || part != o.part || longs != o.longs || flags != o.flags ||
        listLens != o.listLens || elements != o.elements || reals.size() != o.reals.size())
      return false;
    // Bit for bit: NaN markers compare equal to themselves.
    return reals.empty() || std::memcmp(reals.data(), o.reals.data(), reals.size() * 8) == 0;
  }
};

// The records whose partition properties hold the same values.
struct Group {
  std::array<std::optional<int64_t>, 2> part;
  LongColumn ids;
  std::vector<LongColumn> longs;
  std::vector<std::vector<uint8_t>> flags;
  std::vector<std::vector<double>> reals;
  std::vector<uint32_t> listStart;  // per row: its first element in the arena
  std::vector<uint16_t> listLens;   // per row and list column
  std::vector<uint32_t> arena;
  std::size_t garbage = 0;  // arena elements of rows gone or replaced
};

using GroupKey = std::tuple<uint8_t, int64_t, int64_t>;

// Looks texts up by view, so that reading a record copies only the texts met for the first time.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

GroupKey keyOf(const std::array<std::optional<int64_t>, 2>& part) {
  return {static_cast<uint8_t>((part[0] ? 1 : 0) | (part[1] ? 2 : 0)), part[0].value_or(0),
          part[1].value_or(0)};
}

// A condition over the summary's columns.
struct SNode {
  Op op = Op::And;
  Column column;
  int64_t int1 = 0;
  int64_t int2 = 0;
  double double1 = 0;
  double double2 = 0;
  int64_t code = -1;  // list element; -1: in no list
  std::vector<SNode> children;
};

// Every row's id in the order of one column's values (absent values first, equal values by
// ascending id), made at the first page asked in that order with no groups picked. Rows written
// since are noted and sorted in at the next read, so a commit never pays for an order.
struct ColumnOrder {
  std::vector<int64_t> ids;
  std::vector<int64_t> changed;  // put or removed since the ids were last brought up to date
};

// Notes beyond which an order is dropped and made again rather than patched.
constexpr std::size_t kOrderChangesKept = 16384;
// Rows of one transaction up to which the orders take each row at its place as it commits.
constexpr std::size_t kOrderPatchRows = 64;

}  // namespace

class Summary {
 public:
  EntityInfo* entity = nullptr;
  std::vector<uint32_t> propertyIds;   // as asked, for comparison
  std::vector<uint32_t> partitionIds;
  std::vector<const ModelProperty*> verified;  // every property read
  std::unordered_map<uint32_t, Column> columns;
  uint32_t idSlot = 0;
  bool hasId = false;
  std::array<uint32_t, 2> partSlots{};
  std::size_t partCount = 0;
  std::vector<uint32_t> longSlots, flagSlots, realSlots, listSlots;

  std::mutex mutex;
  // Under the mutex.
  bool built = false;
  bool retired = false;
  uint64_t applied = 0;     // the transaction whose state the summary holds
  uint64_t lastChange = 0;  // the last committed transaction that wrote the entity
  std::vector<Group> groups;
  std::map<GroupKey, uint32_t> groupIndex;
  std::vector<uint64_t> where;  // by id: (group + 1) << 32 | row; 0: no row
  std::unordered_map<std::string, uint32_t, TextHash, std::equal_to<>> codes;
  uint64_t rows = 0;
  uint64_t expected = 0;  // records when last built
  std::unordered_map<uint32_t, ColumnOrder> orders;  // by property id

  // A build on a thread of its own is under way; counts read the records meanwhile. Under the
  // mutex, as are the calls waiting for it.
  bool building = false;
  std::vector<std::function<void()>> waiters;
  std::thread worker;
  std::atomic<bool> stop{false};

  ~Summary() {
    stop = true;
    if (worker.joinable()) worker.join();
  }

  // The same properties and columns as `o`, nothing built.
  void copyShape(const Summary& o) {
    entity = o.entity;
    propertyIds = o.propertyIds;
    partitionIds = o.partitionIds;
    verified = o.verified;
    columns = o.columns;
    idSlot = o.idSlot;
    hasId = o.hasId;
    partSlots = o.partSlots;
    partCount = o.partCount;
    longSlots = o.longSlots;
    flagSlots = o.flagSlots;
    realSlots = o.realSlots;
    listSlots = o.listSlots;
  }

  // Takes what `o` built (under this summary's mutex).
  void adopt(Summary& o) {
    ++generation;
    groups = std::move(o.groups);
    groupIndex = std::move(o.groupIndex);
    where = std::move(o.where);
    codes = std::move(o.codes);
    rows = o.rows;
    expected = o.expected;
    orders.clear();
    built = true;
  }

  // The writing thread's; one write transaction at a time.
  bool dirty = false;
  bool touchedAll = false;
  std::vector<int64_t> touched;
  bool prepared = false;
  bool pendingFailed = false;
  std::vector<std::pair<int64_t, std::optional<Row>>> pending;
  // Rows read from the bytes a write stored (summaryTouchedWith), by id; prepare takes them
  // instead of reading those records back. Valid for the summary as it stood at `generation`.
  std::unordered_map<int64_t, Row> handed;
  uint64_t handedGeneration = 0;
  // Under the mutex: changes whenever the summary is cleared or takes another's rows, which
  // may number list elements differently.
  uint64_t generation = 0;

  // Reads a record's values; false when the summary cannot hold them exactly.
  bool readRow(int64_t id, const uint8_t* data, std::size_t size, Row& row) {
    if (!verifyProperties(data, size, verified.data(), verified.size())) return false;
    const RecordView r(data, size);
    // Cleared, not replaced: a build reads every record into the same row.
    row.id = id;
    row.part = {};
    row.longs.clear();
    row.flags.clear();
    row.reals.clear();
    row.listLens.clear();
    row.elements.clear();
    if (hasId && r.getLong(idSlot) != id) return false;
    for (std::size_t k = 0; k < partCount; ++k) row.part[k] = r.getLong(partSlots[k]);
    for (uint32_t slot : longSlots) {
      const int64_t v = r.getLong(slot).value_or(kNullLong);
      if (r.has(slot) && v == kNullLong) return false;
      row.longs.push_back(v);
    }
    for (uint32_t slot : flagSlots) {
      const auto v = r.getBool(slot);
      row.flags.push_back(v ? (*v ? 1 : 0) : kNullFlag);
    }
    for (uint32_t slot : realSlots) {
      const auto v = r.getDouble(slot);
      if (v && isNullReal(*v)) return false;
      row.reals.push_back(v ? *v : nullReal());
    }
    for (uint32_t slot : listSlots) {
      if (!r.has(slot)) {
        row.listLens.push_back(kNullList);
        continue;
      }
      std::size_t n = 0;
      r.anyListElement(slot, [&](std::string_view element) {
        auto it = codes.find(element);
        if (it == codes.end())
          it = codes.emplace(std::string(element), static_cast<uint32_t>(codes.size())).first;
        row.elements.push_back(it->second);
        return ++n >= kNullList;
      });
      if (n >= kNullList) return false;
      row.listLens.push_back(static_cast<uint16_t>(n));
    }
    return true;
  }

  void clear() {
    ++generation;
    built = false;
    groups = {};
    groupIndex = {};
    where = {};
    codes = {};
    orders = {};
    rows = 0;
  }

  void retire() {
    clear();
    retired = true;
  }

  bool insert(const Row& row) {
    const int64_t most = kIdsPerRow * static_cast<int64_t>(std::max(rows, expected)) + kIdsAlways;
    if (row.id <= 0 || row.id >= most) return false;
    const GroupKey key = keyOf(row.part);
    auto [it, added] = groupIndex.try_emplace(key, static_cast<uint32_t>(groups.size()));
    if (added) {
      Group g;
      g.part = row.part;
      g.longs.resize(longSlots.size());
      g.flags.resize(flagSlots.size());
      g.reals.resize(realSlots.size());
      groups.push_back(std::move(g));
    }
    Group& g = groups[it->second];
    const std::size_t at = g.ids.size();
    g.ids.push(row.id);
    for (std::size_t c = 0; c < row.longs.size(); ++c) g.longs[c].push(row.longs[c]);
    for (std::size_t c = 0; c < row.flags.size(); ++c) {
      roomFor(g.flags[c]);
      g.flags[c].push_back(row.flags[c]);
    }
    for (std::size_t c = 0; c < row.reals.size(); ++c) {
      roomFor(g.reals[c]);
      g.reals[c].push_back(row.reals[c]);
    }
    roomFor(g.listStart);
    g.listStart.push_back(static_cast<uint32_t>(g.arena.size()));
    roomFor(g.listLens, row.listLens.size());
    g.listLens.insert(g.listLens.end(), row.listLens.begin(), row.listLens.end());
    roomFor(g.arena, row.elements.size());
    g.arena.insert(g.arena.end(), row.elements.begin(), row.elements.end());
    if (static_cast<std::size_t>(row.id) >= where.size())
      where.resize(std::max<std::size_t>(static_cast<std::size_t>(row.id) + 1, where.size() * 3 / 2));
    where[static_cast<std::size_t>(row.id)] = (uint64_t(it->second) + 1) << 32 | at;
    ++rows;
    return true;
  }

  void remove(int64_t id) {
    if (id <= 0 || static_cast<std::size_t>(id) >= where.size() || !where[id]) return;
    const uint64_t place = where[id];
    Group& g = groups[(place >> 32) - 1];
    const std::size_t row = place & 0xffffffffu;
    const std::size_t last = g.ids.size() - 1;
    const std::size_t lists = listSlots.size();
    for (std::size_t c = 0; c < lists; ++c)
      if (g.listLens[row * lists + c] != kNullList) g.garbage += g.listLens[row * lists + c];
    if (row != last) {
      const int64_t moved = g.ids.get(last);
      where[moved] = (place & ~uint64_t(0xffffffffu)) | row;
      g.listStart[row] = g.listStart[last];
      std::copy_n(g.listLens.begin() + static_cast<std::ptrdiff_t>(last * lists), lists,
                  g.listLens.begin() + static_cast<std::ptrdiff_t>(row * lists));
    }
    g.ids.moveLastTo(row);
    for (auto& c : g.longs) c.moveLastTo(row);
    for (auto& c : g.flags) {
      c[row] = c.back();
      c.pop_back();
    }
    for (auto& c : g.reals) {
      c[row] = c.back();
      c.pop_back();
    }
    g.listStart.pop_back();
    g.listLens.resize(g.listLens.size() - lists);
    where[id] = 0;
    --rows;
    if (g.garbage > 1024 && g.garbage * 2 > g.arena.size()) compact(g);
  }

  void compact(Group& g) const {
    const std::size_t lists = listSlots.size();
    std::vector<uint32_t> arena;
    arena.reserve(g.arena.size() - g.garbage);
    for (std::size_t row = 0; row < g.ids.size(); ++row) {
      std::size_t n = 0;
      for (std::size_t c = 0; c < lists; ++c)
        if (g.listLens[row * lists + c] != kNullList) n += g.listLens[row * lists + c];
      const uint32_t start = g.listStart[row];
      g.listStart[row] = static_cast<uint32_t>(arena.size());
      arena.insert(arena.end(), g.arena.begin() + start, g.arena.begin() + start + static_cast<std::ptrdiff_t>(n));
    }
    g.arena = std::move(arena);
    g.garbage = 0;
  }

  Row rowAt(const Group& g, std::size_t row) const {
    Row r;
    r.id = g.ids.get(row);
    r.part = g.part;
    for (const auto& c : g.longs) r.longs.push_back(c.get(row));
    for (const auto& c : g.flags) r.flags.push_back(c[row]);
    for (const auto& c : g.reals) r.reals.push_back(c[row]);
    const std::size_t lists = listSlots.size();
    std::size_t n = 0;
    for (std::size_t c = 0; c < lists; ++c) {
      const uint16_t len = g.listLens[row * lists + c];
      r.listLens.push_back(len);
      if (len != kNullList) n += len;
    }
    r.elements.assign(g.arena.begin() + g.listStart[row], g.arena.begin() + g.listStart[row] + static_cast<std::ptrdiff_t>(n));
    return r;
  }

  // Every record, read in the transaction; false (and nothing built) when one cannot be held.
  bool build(StoreImpl& store, const std::atomic<bool>* stopAsked = nullptr) {
    clear();
    expected = countRecords(store, entity->id);
    bool ok = true;
    Row row;
    std::size_t read = 0;
    forEachRecord(store, entity->id, [&](int64_t id, const uint8_t* data, std::size_t size) {
      if (ok) ok = readRow(id, data, size, row) && insert(row);
      read += size;
      if (read < kBuildResidentBytes) return;
      read = 0;
      if (stopAsked && *stopAsked) throw BuildStopped{};
      releaseMappedPages(store);
    });
    releaseMappedPages(store);
    if (!ok) {
      retire();
      return false;
    }
    // Built once, changed a row at a time: no room kept for growth.
    where.shrink_to_fit();
    for (Group& g : groups) {
      g.ids.shrink();
      for (auto& c : g.longs) c.shrink();
      for (auto& c : g.flags) c.shrink_to_fit();
      for (auto& c : g.reals) c.shrink_to_fit();
      g.listStart.shrink_to_fit();
      g.listLens.shrink_to_fit();
      g.arena.shrink_to_fit();
    }
    built = true;
    return true;
  }

  // The condition over the columns; false when it reads anything else.
  bool compile(const ConditionNode& n, SNode& out) const {
    out.op = n.op;
    if (n.op == Op::And || n.op == Op::Or) {
      out.children.resize(n.children.size());
      for (std::size_t i = 0; i < n.children.size(); ++i)
        if (!compile(*n.children[i], out.children[i])) return false;
      // The answer does not depend on the order: flags and numbers first, lists and groups last.
      const auto cost = [](const SNode& c) {
        if (c.op == Op::And || c.op == Op::Or) return 3;
        if (c.column.kind == Kind::List) return 2;
        return c.column.kind == Kind::Long || c.column.kind == Kind::Real ? 1 : 0;
      };
      std::stable_sort(out.children.begin(), out.children.end(),
                       [&](const SNode& a, const SNode& b) { return cost(a) < cost(b); });
      return true;
    }
    const auto it = columns.find(n.propertyId);
    if (it == columns.end()) return false;
    out.column = it->second;
    const Kind kind = out.column.kind;
    out.int1 = n.int1;
    out.int2 = n.int2;
    out.double1 = n.double1;
    out.double2 = n.double2;
    switch (n.op) {
      case Op::IsNull:
      case Op::NotNull:
        return true;
      case Op::IntEquals:
      case Op::IntGreater:
      case Op::IntGreaterOrEqual:
      case Op::IntLess:
      case Op::IntLessOrEqual:
      case Op::IntBetween:
        return kind == Kind::Id || kind == Kind::Part || kind == Kind::Long;
      case Op::BoolEquals:
        return kind == Kind::Flag;
      case Op::DoubleGreater:
      case Op::DoubleGreaterOrEqual:
      case Op::DoubleLess:
      case Op::DoubleLessOrEqual:
      case Op::DoubleBetween:
        return kind == Kind::Real;
      case Op::StringListContains: {
        if (kind != Kind::List) return false;
        const auto code = codes.find(n.text);
        out.code = code == codes.end() ? -1 : code->second;
        return true;
      }
      default:
        return false;
    }
  }

  // The integer of a column at a row; kNullLong when none is stored.
  static int64_t intAt(const SNode& n, const Group& g, std::size_t row) {
    switch (n.column.kind) {
      case Kind::Id:
        return g.ids.get(row);
      case Kind::Part:
        return g.part[n.column.index].value_or(kNullLong);
      default:
        return g.longs[n.column.index].get(row);
    }
  }

  bool isNull(const SNode& n, const Group& g, std::size_t row) const {
    switch (n.column.kind) {
      case Kind::Id:
        return false;
      case Kind::Part:
        return !g.part[n.column.index];
      case Kind::Long:
        return g.longs[n.column.index].get(row) == kNullLong;
      case Kind::Flag:
        return g.flags[n.column.index][row] == kNullFlag;
      case Kind::Real:
        return isNullReal(g.reals[n.column.index][row]);
      case Kind::List:
        return g.listLens[row * listSlots.size() + n.column.index] == kNullList;
    }
    return false;
  }

  // The same answers as the store's evaluation of the record.
  bool eval(const SNode& n, const Group& g, std::size_t row) const {
    switch (n.op) {
      case Op::And:
        for (const auto& c : n.children)
          if (!eval(c, g, row)) return false;
        return true;
      case Op::Or:
        for (const auto& c : n.children)
          if (eval(c, g, row)) return true;
        return false;
      case Op::IsNull:
        return isNull(n, g, row);
      case Op::NotNull:
        return !isNull(n, g, row);
      case Op::IntEquals:
      case Op::IntGreater:
      case Op::IntGreaterOrEqual:
      case Op::IntLess:
      case Op::IntLessOrEqual:
      case Op::IntBetween: {
        const int64_t v = intAt(n, g, row);
        if (v == kNullLong && isNull(n, g, row)) return false;
        switch (n.op) {
          case Op::IntEquals:
            return v == n.int1;
          case Op::IntGreater:
            return v > n.int1;
          case Op::IntGreaterOrEqual:
            return v >= n.int1;
          case Op::IntLess:
            return v < n.int1;
          case Op::IntLessOrEqual:
            return v <= n.int1;
          default:
            return v >= n.int1 && v <= n.int2;
        }
      }
      case Op::BoolEquals: {
        const uint8_t v = g.flags[n.column.index][row];
        return v != kNullFlag && v == (n.int1 != 0 ? 1 : 0);
      }
      case Op::DoubleGreater:
      case Op::DoubleGreaterOrEqual:
      case Op::DoubleLess:
      case Op::DoubleLessOrEqual:
      case Op::DoubleBetween: {
        const double v = g.reals[n.column.index][row];
        if (isNullReal(v)) return false;
        switch (n.op) {
          case Op::DoubleGreater:
            return v > n.double1;
          case Op::DoubleGreaterOrEqual:
            return v >= n.double1;
          case Op::DoubleLess:
            return v < n.double1;
          case Op::DoubleLessOrEqual:
            return v <= n.double1;
          default:
            return v >= n.double1 && v <= n.double2;
        }
      }
      case Op::StringListContains: {
        if (n.code < 0) return false;
        const std::size_t lists = listSlots.size();
        const uint16_t* lens = &g.listLens[row * lists];
        if (lens[n.column.index] == kNullList) return false;
        std::size_t at = g.listStart[row];
        for (std::size_t c = 0; c < n.column.index; ++c)
          if (lens[c] != kNullList) at += lens[c];
        const uint32_t code = static_cast<uint32_t>(n.code);
        for (std::size_t i = 0; i < lens[n.column.index]; ++i)
          if (g.arena[at + i] == code) return true;
        return false;
      }
      default:
        return false;
    }
  }

  // The rows that meet the condition; the groups its partition equalities leave out are skipped.
  uint64_t count(const SNode* root) const {
    std::array<std::optional<int64_t>, 2> wanted;
    const auto pin = [&](const SNode& leaf) {
      if (leaf.op != Op::IntEquals || leaf.column.kind != Kind::Part) return false;
      // Two different values for one key: no group has both.
      if (wanted[leaf.column.index] && *wanted[leaf.column.index] != leaf.int1) return false;
      wanted[leaf.column.index] = leaf.int1;
      return true;
    };
    // The rest of a conjunction, without the equalities that only pick the groups.
    SNode rest;
    if (root && root->op == Op::And) {
      for (const auto& c : root->children)
        if (!pin(c)) rest.children.push_back(c);
      root = &rest;
    } else if (root && pin(*root)) {
      root = nullptr;
    }
    uint64_t n = 0;
    for (const Group& g : groups) {
      bool skip = false;
      for (std::size_t k = 0; k < 2; ++k)
        if (wanted[k] && g.part[k] != wanted[k]) skip = true;
      if (skip) continue;
      if (!root) {
        n += g.ids.size();
        continue;
      }
      for (std::size_t row = 0; row < g.ids.size(); ++row)
        if (eval(*root, g, row)) ++n;
    }
    return n;
  }

  // The value of a sortable column (an integer or a real) for the stored id.
  SummarySortKey sortKeyOf(const SNode& column, int64_t id) const {
    const uint64_t place = where[static_cast<std::size_t>(id)];
    const Group& g = groups[(place >> 32) - 1];
    const std::size_t row = place & 0xffffffffu;
    SummarySortKey key;
    if (isNull(column, g, row)) return key;
    key.null = false;
    if (column.column.kind == Kind::Real) {
      key.d = g.reals[column.column.index][row];
    } else {
      key.i = intAt(column, g, row);
    }
    return key;
  }

  // The order of the rows by one sortable column (`column` made for it), made or brought up to
  // date with the rows written since it was last read.
  // Whether a row comes before another in a column's order: absent values first, equal values by
  // ascending id.
  static bool orderBefore(bool real, const SummarySortKey& a, int64_t ida, const SummarySortKey& b, int64_t idb) {
    if (a.null || b.null) {
      if (a.null != b.null) return a.null;
    } else if (real ? a.d != b.d : a.i != b.i) {
      return real ? a.d < b.d : a.i < b.i;
    }
    return ida < idb;
  }

  // The place of a row with the value `key` in an order of the column (made for it) that the
  // summary's rows stand in.
  std::vector<int64_t>::iterator placeInOrder(std::vector<int64_t>& ids, const SNode& column,
                                              const SummarySortKey& key, int64_t id) const {
    const bool real = column.column.kind == Kind::Real;
    return std::lower_bound(ids.begin(), ids.end(), id, [&](int64_t at, int64_t) {
      return orderBefore(real, sortKeyOf(column, at), at, key, id);
    });
  }

  // Applies the pending rows. The orders kept up to date take each changed row out where its
  // old value put it and back in where its new one does (a binary search each, no walk of the
  // group); an order with changes noted already, or a transaction of many rows, is noted instead
  // and sorted in at the next read. False when a row cannot be held.
  bool applyPending() {
    std::vector<std::pair<ColumnOrder*, SNode>> patched;
    if (pending.size() <= kOrderPatchRows) {
      for (auto& [property, o] : orders) {
        if (!o.changed.empty()) continue;
        SNode column;
        column.column = columns.at(property);
        patched.emplace_back(&o, column);
      }
    }
    const auto stored = [&](int64_t id) {
      return id > 0 && static_cast<std::size_t>(id) < where.size() && where[static_cast<std::size_t>(id)] != 0;
    };
    // One row rewritten (what a live notification writes): each order moves it from its old place
    // to its new one, so that only the ids between them move, none when it stays (a price
    // written to a file ordered by date).
    if (pending.size() == 1 && pending.front().second && stored(pending.front().first)) {
      const int64_t id = pending.front().first;
      std::vector<std::ptrdiff_t> places;
      for (auto& [o, column] : patched) {
        auto at = placeInOrder(o->ids, column, sortKeyOf(column, id), id);
        if (at == o->ids.end() || *at != id) at = std::find(o->ids.begin(), o->ids.end(), id);
        places.push_back(at - o->ids.begin());
      }
      remove(id);
      if (!insert(*pending.front().second)) return false;
      for (std::size_t k = 0; k < patched.size(); ++k) {
        // Named, not bound: a lambda below uses the column (clang captures no structured binding).
        std::vector<int64_t>& ids = patched[k].first->ids;
        const SNode& column = patched[k].second;
        const bool real = column.column.kind == Kind::Real;
        const SummarySortKey key = sortKeyOf(column, id);
        const auto comesBefore = [&](int64_t other) { return orderBefore(real, sortKeyOf(column, other), other, key, id); };
        moveInOrder(ids, ids.begin() + places[k], id, comesBefore);
      }
      noteChanges(patched);
      return true;
    }
    for (auto& [o, column] : patched) {
      for (const auto& change : pending) {
        const int64_t id = change.first;
        if (!stored(id)) continue;
        auto at = placeInOrder(o->ids, column, sortKeyOf(column, id), id);
        if (at == o->ids.end() || *at != id) at = std::find(o->ids.begin(), o->ids.end(), id);
        if (at != o->ids.end()) o->ids.erase(at);
      }
    }
    bool ok = true;
    for (const auto& [id, row] : pending) {
      remove(id);
      if (row && !insert(*row)) ok = false;
    }
    if (!ok) return false;
    for (auto& [o, column] : patched) {
      for (const auto& change : pending) {
        const int64_t id = change.first;
        if (!change.second || !stored(id)) continue;
        o->ids.insert(placeInOrder(o->ids, column, sortKeyOf(column, id), id), id);
      }
    }
    noteChanges(patched);
    return true;
  }

  // The pending rows noted in the orders not patched (sorted in at their next read); an order
  // with too many notes is dropped.
  void noteChanges(const std::vector<std::pair<ColumnOrder*, SNode>>& patched) {
    for (auto it = orders.begin(); it != orders.end();) {
      ColumnOrder& o = it->second;
      const bool isPatched = std::any_of(patched.begin(), patched.end(), [&](const auto& p) { return p.first == &o; });
      if (isPatched) {
        ++it;
        continue;
      }
      for (const auto& change : pending) o.changed.push_back(change.first);
      if (o.changed.size() > kOrderChangesKept && o.changed.size() * 4 > o.ids.size()) {
        it = orders.erase(it);
      } else {
        ++it;
      }
    }
  }

  const std::vector<int64_t>& orderBy(uint32_t propertyId, const SNode& column) {
    const bool real = column.column.kind == Kind::Real;
    const auto before = [real](const SummarySortKey& a, int64_t ida, const SummarySortKey& b, int64_t idb) {
      return orderBefore(real, a, ida, b, idb);
    };
    const auto sorted = [&](std::vector<int64_t> ids) {
      std::vector<std::pair<SummarySortKey, int64_t>> keyed;
      keyed.reserve(ids.size());
      for (int64_t id : ids) keyed.emplace_back(sortKeyOf(column, id), id);
      std::sort(keyed.begin(), keyed.end(),
                [&](const auto& a, const auto& b) { return before(a.first, a.second, b.first, b.second); });
      for (std::size_t i = 0; i < keyed.size(); ++i) ids[i] = keyed[i].second;
      return ids;
    };
    auto [it, added] = orders.try_emplace(propertyId);
    ColumnOrder& o = it->second;
    if (added) {
      std::vector<int64_t> all;
      all.reserve(rows);
      for (const Group& g : groups)
        for (std::size_t row = 0; row < g.ids.size(); ++row) all.push_back(g.ids.get(row));
      o.ids = sorted(std::move(all));
      o.ids.shrink_to_fit();
      return o.ids;
    }
    if (o.changed.empty()) return o.ids;
    // The changed rows leave their old places; those still stored go back in at their new ones.
    std::sort(o.changed.begin(), o.changed.end());
    o.changed.erase(std::unique(o.changed.begin(), o.changed.end()), o.changed.end());
    const auto isChanged = [&](int64_t id) { return std::binary_search(o.changed.begin(), o.changed.end(), id); };
    o.ids.erase(std::remove_if(o.ids.begin(), o.ids.end(), isChanged), o.ids.end());
    std::vector<int64_t> stored;
    for (int64_t id : o.changed)
      if (static_cast<std::size_t>(id) < where.size() && where[static_cast<std::size_t>(id)]) stored.push_back(id);
    stored = sorted(std::move(stored));
    const std::size_t middle = o.ids.size();
    o.ids.insert(o.ids.end(), stored.begin(), stored.end());
    std::inplace_merge(o.ids.begin(), o.ids.begin() + static_cast<std::ptrdiff_t>(middle), o.ids.end(),
                       [&](int64_t a, int64_t b) { return before(sortKeyOf(column, a), a, sortKeyOf(column, b), b); });
    o.changed.clear();
    o.changed.shrink_to_fit();
    return o.ids;
  }

  uint64_t bytes() const {
    uint64_t b = sizeof(Summary) + where.capacity() * 8 + groups.capacity() * sizeof(Group);
    for (const Group& g : groups) {
      b += g.ids.bytes() + g.listStart.capacity() * 4 + g.listLens.capacity() * 2 +
           g.arena.capacity() * 4;
      for (const auto& c : g.longs) b += c.bytes();
      for (const auto& c : g.flags) b += c.capacity();
      for (const auto& c : g.reals) b += c.capacity() * 8;
    }
    b += groupIndex.size() * 64;
    for (const auto& [property, order] : orders) b += (order.ids.capacity() + order.changed.capacity()) * 8;
    // A hash node: the text, its code, the link and the bucket slot.
    for (const auto& [text, code] : codes) b += 48 + (text.capacity() > 15 ? text.capacity() + 1 : 0);
    return b;
  }
};

void keepSummary(StoreImpl& store, uint32_t entityId, const std::vector<uint32_t>& properties,
                 const std::vector<uint32_t>& partition) {
  EntityInfo& e = store.entity(entityId);
  if (e.summary && e.summary->propertyIds == properties && e.summary->partitionIds == partition)
    return;
  if (partition.size() > 2) throw StoreError("a summary is grouped by at most two properties");
  auto s = std::make_shared<Summary>();
  s->entity = &e;
  s->propertyIds = properties;
  s->partitionIds = partition;
  const auto find = [&](uint32_t id) {
    const ModelProperty* p = e.property(id);
    if (!p) throw StoreError("summary of " + e.model->name + ": no property with id " + std::to_string(id));
    return p;
  };
  for (uint32_t id : partition) {
    const ModelProperty* p = find(id);
    if (p->type != PropertyType::Long && p->type != PropertyType::Relation)
      throw StoreError("summary of " + e.model->name + ": groups by integers only");
    s->columns[id] = Column{Kind::Part, static_cast<uint32_t>(s->partCount)};
    s->partSlots[s->partCount++] = id - 1;
    s->verified.push_back(p);
  }
  for (uint32_t id : properties) {
    const ModelProperty* p = find(id);
    if (s->columns.count(id)) continue;
    s->verified.push_back(p);
    if (p->flags & PropertyFlags::Id) {
      s->columns[id] = Column{Kind::Id, 0};
      s->hasId = true;
      s->idSlot = id - 1;
      continue;
    }
    switch (p->type) {
      case PropertyType::Long:
      case PropertyType::Relation:
        s->columns[id] = Column{Kind::Long, static_cast<uint32_t>(s->longSlots.size())};
        s->longSlots.push_back(id - 1);
        break;
      case PropertyType::Bool:
        s->columns[id] = Column{Kind::Flag, static_cast<uint32_t>(s->flagSlots.size())};
        s->flagSlots.push_back(id - 1);
        break;
      case PropertyType::Double:
        s->columns[id] = Column{Kind::Real, static_cast<uint32_t>(s->realSlots.size())};
        s->realSlots.push_back(id - 1);
        break;
      case PropertyType::StringVector:
        s->columns[id] = Column{Kind::List, static_cast<uint32_t>(s->listSlots.size())};
        s->listSlots.push_back(id - 1);
        break;
      default:
        throw StoreError("summary of " + e.model->name + "." + p->name + ": texts are not summarised");
    }
  }
  e.summary = std::move(s);
}

SummaryInfo summaryInfo(StoreImpl& store, uint32_t entityId) {
  SummaryInfo info;
  EntityInfo& e = store.entity(entityId);
  if (!e.summary) return info;
  Summary& s = *e.summary;
  std::lock_guard lock(s.mutex);
  info.kept = true;
  info.built = s.built;
  info.rows = s.rows;
  info.bytes = s.built ? s.bytes() : 0;
  return info;
}

bool summaryMatchesRecords(StoreImpl& store, uint32_t entityId) {
  EntityInfo& e = store.entity(entityId);
  if (!e.summary) return true;
  Summary& s = *e.summary;
  bool same = true;
  runTx(store, TxMode::Read, false, [&] {
    std::lock_guard lock(s.mutex);
    if (!s.built) return;
    uint64_t records = 0;
    Row fresh;
    forEachRecord(store, entityId, [&](int64_t id, const uint8_t* data, std::size_t size) {
      ++records;
      if (!same) return;
      if (!s.readRow(id, data, size, fresh) || static_cast<std::size_t>(id) >= s.where.size() ||
          !s.where[id]) {
        same = false;
        return;
      }
      const uint64_t place = s.where[id];
      same = s.rowAt(s.groups[(place >> 32) - 1], place & 0xffffffffu) == fresh;
    });
    same = same && records == s.rows;
  });
  return same;
}

namespace {

// Builds `s` on the calling (worker) thread in a read transaction of its own, and installs it
// when no write of the entity committed after that transaction's snapshot; else it reads the
// records again (a few times: a store written without pause is left to the counts).
void buildAside(StoreImpl& store, Summary& s) {
  constexpr int kAttempts = 3;
  for (int attempt = 0; attempt < kAttempts && !s.stop; ++attempt) {
    Summary fresh;
    fresh.copyShape(s);
    uint64_t snapshot = 0;
    bool ok = false;
    bool readable = true;
    try {
      runTx(store, TxMode::Read, false, [&] {
        snapshot = mdb_txn_id(currentTxn(store));
        ok = fresh.build(store, &s.stop);
      });
    } catch (const BuildStopped&) {
      break;
    } catch (const std::exception&) {
      readable = false;  // the records' own reading reports it
    }
    std::lock_guard lock(s.mutex);
    if (s.built || s.retired || !readable) break;
    if (!ok) {
      s.retire();
      break;
    }
    if (s.lastChange > snapshot) continue;
    s.adopt(fresh);
    s.applied = snapshot;
    break;
  }
  // The columns grew by doubling on this thread: the memory they left behind goes back.
  ::malloc_trim(0);
  std::vector<std::function<void()>> waiting;
  {
    std::lock_guard lock(s.mutex);
    s.building = false;
    waiting.swap(s.waiters);
  }
  for (auto& call : waiting) call();
}

}  // namespace

void buildSummaryAside(StoreImpl& store, uint32_t entityId, std::function<void()> onReady) {
  EntityInfo& e = store.entity(entityId);
  if (!e.summary) {
    onReady();
    return;
  }
  Summary& s = *e.summary;
  std::unique_lock lock(s.mutex);
  if (s.built || s.retired || s.stop) {
    lock.unlock();
    onReady();
    return;
  }
  s.waiters.push_back(std::move(onReady));
  if (s.building) return;
  s.building = true;
  // An earlier build has handed over its summary and its waiters, and is ending (or is this
  // very thread, calling back).
  if (s.worker.joinable()) {
    if (s.worker.get_id() == std::this_thread::get_id()) {
      s.worker.detach();
    } else {
      s.worker.join();
    }
  }
  s.worker = std::thread([&store, &s] { buildAside(store, s); });
}

void stopSummaries(StoreImpl& store) {
  for (auto& [id, e] : store.entities) {
    if (!e.summary) continue;
    e.summary->stop = true;
    if (e.summary->worker.joinable()) e.summary->worker.join();
  }
}

namespace {
// Whether the rows a transaction touched are too many to apply one by one (kApplyRows).
bool rebuildsInstead(const Summary& s) { return s.touched.size() > kApplyRows && s.touched.size() * 4 > s.rows; }
}  // namespace

void summaryTouched(Summary& s, int64_t id) {
  s.dirty = true;
  if (id == 0) {
    s.touchedAll = true;
    s.handed.clear();
  } else {
    s.touched.push_back(id);
    if (!s.handed.empty()) s.handed.erase(id);
  }
}

void summaryTouchedWith(Summary& s, int64_t id, const uint8_t* data, std::size_t size) {
  summaryTouched(s, id);
  if (id == 0 || s.touchedAll) return;
  std::lock_guard lock(s.mutex);
  if (!s.built) return;
  // A transaction this large rebuilds the summary instead (summariesPrepare): nothing to keep.
  if (rebuildsInstead(s)) {
    s.handed.clear();
    return;
  }
  if (s.handed.empty() || s.handedGeneration != s.generation) {
    s.handed.clear();
    s.handedGeneration = s.generation;
  }
  Row row;
  // A record the summary cannot hold is read back at the commit, which then retires it.
  if (s.readRow(id, data, size, row)) s.handed.emplace(id, std::move(row));
}

void summariesUndone(StoreImpl& store) {
  for (auto& [id, e] : store.entities)
    if (e.summary) e.summary->handed.clear();
}

void summariesBegin(StoreImpl& store) {
  for (auto& [id, e] : store.entities) {
    if (!e.summary) continue;
    Summary& s = *e.summary;
    s.dirty = s.touchedAll = s.prepared = s.pendingFailed = false;
    s.touched.clear();
    s.pending.clear();
    s.handed.clear();
  }
}

void summariesPrepare(StoreImpl& store, MDB_txn* txn) {
  for (auto& [entityId, e] : store.entities) {
    if (!e.summary || !e.summary->dirty) continue;
    Summary& s = *e.summary;
    std::lock_guard lock(s.mutex);
    s.prepared = false;
    if (!s.built || s.touchedAll) continue;
    std::sort(s.touched.begin(), s.touched.end());
    s.touched.erase(std::unique(s.touched.begin(), s.touched.end()), s.touched.end());
    if (rebuildsInstead(s)) continue;
    if (s.handedGeneration != s.generation) s.handed.clear();
    for (int64_t id : s.touched) {
      if (const auto given = s.handed.find(id); given != s.handed.end()) {
        s.pending.emplace_back(id, std::move(given->second));
        continue;
      }
      MDB_val v;
      bool present = false;
      try {
        present = getRaw(txn, e, id, &v);
      } catch (const CorruptRecordError&) {
        s.pendingFailed = true;
        break;
      }
      if (!present) {
        s.pending.emplace_back(id, std::nullopt);
        continue;
      }
      Row row;
      if (!s.readRow(id, static_cast<const uint8_t*>(v.mv_data), v.mv_size, row)) {
        s.pendingFailed = true;
        break;
      }
      s.pending.emplace_back(id, std::move(row));
    }
    s.handed.clear();
    s.prepared = true;
  }
}

int summariesCommit(StoreImpl& store, MDB_txn* txn) {
  std::vector<Summary*> dirty;
  std::vector<std::unique_lock<std::mutex>> locks;
  for (auto& [id, e] : store.entities) {
    if (!e.summary || !e.summary->dirty) continue;
    dirty.push_back(e.summary.get());
    locks.emplace_back(e.summary->mutex);
  }
  const uint64_t txnId = mdb_txn_id(txn);
  const int rc = mdb_txn_commit(txn);
  if (rc != 0) return rc;
  for (Summary* s : dirty) {
    s->lastChange = txnId;
    if (!s->built) continue;
    if (!s->prepared) {
      s->clear();  // built again at the next count
      continue;
    }
    if (s->pendingFailed) {
      s->retire();
      continue;
    }
    const bool ok = s->applyPending();
    if (!ok) {
      s->retire();
      continue;
    }
    s->applied = txnId;
    s->pending.clear();
  }
  return rc;
}

void summaryCount(StoreImpl& store, EntityInfo& e, const std::vector<const ConditionNode*>& conditions,
                  std::vector<uint64_t>& counts, std::vector<bool>& answered) {
  Summary& s = *e.summary;
  // Writes of this transaction that are not committed yet are not in the summary.
  if (inWriteTransaction(store)) return;
  MDB_txn* txn = currentTxn(store);
  const uint64_t snapshot = mdb_txn_id(txn);
  std::lock_guard lock(s.mutex);
  if (s.retired) return;
  if (!s.built) {
    // Being built aside: the records answer until it is ready.
    if (s.building) return;
    // A later write already applied elsewhere would be missing from this snapshot's summary.
    if (s.lastChange > snapshot) return;
    try {
      if (!s.build(store)) return;
    } catch (const StoreError&) {
      s.clear();
      return;  // the records' own reading reports it
    }
    s.applied = snapshot;
  }
  if (snapshot < s.applied) return;
  SNode root;
  for (std::size_t i = 0; i < conditions.size(); ++i) {
    if (!conditions[i]) {
      counts[i] = s.count(nullptr);
      answered[i] = true;
      continue;
    }
    root = SNode{};
    if (!s.compile(*conditions[i], root)) continue;
    counts[i] = s.count(&root);
    answered[i] = true;
  }
}

bool summaryWrites(EntityInfo& e, bool& all, std::vector<int64_t>& ids, uint64_t& lastChange) {
  if (!e.summary || !e.summary->dirty) return false;
  Summary& s = *e.summary;
  all = s.touchedAll;
  ids = s.touched;
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  std::lock_guard lock(s.mutex);
  lastChange = s.lastChange;
  return true;
}

std::optional<uint64_t> summaryChangeVersion(StoreImpl& store, EntityInfo& e) {
  if (!e.summary || inWriteTransaction(store)) return std::nullopt;
  Summary& s = *e.summary;
  const uint64_t snapshot = mdb_txn_id(currentTxn(store));
  // Every write of the entity's records marks the summary, built or not, and its commit sets
  // lastChange under this lock.
  std::lock_guard lock(s.mutex);
  if (snapshot < s.lastChange) return std::nullopt;
  return s.lastChange;
}

bool summaryCandidates(StoreImpl& store, EntityInfo& e, const ConditionNode& condition,
                       std::vector<int64_t>& ids, uint32_t orderProperty,
                       std::vector<SummarySortKey>* keys, bool* exact) {
  Summary& s = *e.summary;
  if (exact) *exact = false;
  // Writes of this transaction that are not committed yet are not in the summary.
  if (inWriteTransaction(store)) return false;
  const uint64_t snapshot = mdb_txn_id(currentTxn(store));
  std::lock_guard lock(s.mutex);
  // Built by the counts; a page does not pay for a build of its own.
  if (s.retired || !s.built || snapshot < s.applied) return false;
  // A condition that leaves a group property free in some alternative is not read here: told
  // before anything is compiled (a look-up by a code asks this too).
  const auto picks = [&](const ConditionNode& node) {
    for (uint32_t property : s.partitionIds) {
      const auto pinned = [&](const ConditionNode& part) {
        return part.op == Op::IntEquals && part.propertyId == property;
      };
      bool found = pinned(node);
      if (node.op == Op::And)
        for (const auto& c : node.children) found = found || pinned(*c);
      if (!found) return false;
    }
    return true;
  };
  if (condition.op == Op::Or) {
    for (const auto& c : condition.children)
      if (!picks(*c)) return false;
  } else if (!picks(condition)) {
    return false;
  }
  // One branch per alternative of a disjunction (the lists of several binders at once), else
  // one for the whole condition: the groups it picks and the conjuncts the summary reads.
  struct Branch {
    std::array<std::optional<int64_t>, 2> wanted;
    SNode rest;
  };
  std::vector<Branch> branches;
  bool whole = true;  // every conjunct of every branch read here
  const auto addBranch = [&](const ConditionNode& node) {
    std::vector<const ConditionNode*> parts;
    if (node.op == Op::And) {
      for (const auto& c : node.children) parts.push_back(c.get());
    } else {
      parts.push_back(&node);
    }
    Branch b;
    for (const ConditionNode* part : parts) {
      SNode n;
      if (!s.compile(*part, n)) {
        whole = false;  // the record itself answers it
        continue;
      }
      if (n.op == Op::IntEquals && n.column.kind == Kind::Part) {
        if (!b.wanted[n.column.index]) {
          b.wanted[n.column.index] = n.int1;
          continue;
        }
        if (*b.wanted[n.column.index] != n.int1) return true;  // two values: no group has both
        continue;
      }
      b.rest.children.push_back(std::move(n));
    }
    // Without its groups picked, the walk would pass every row: the indexes do better.
    for (std::size_t k = 0; k < s.partCount; ++k)
      if (!b.wanted[k]) return false;
    branches.push_back(std::move(b));
    return true;
  };
  if (condition.op == Op::Or) {
    for (const auto& c : condition.children)
      if (!addBranch(*c)) return false;
  } else if (!addBranch(condition)) {
    return false;
  }
  // The order property's column, when the summary holds one that sorts.
  std::optional<SNode> order;
  if (keys && orderProperty) {
    const auto it = s.columns.find(orderProperty);
    if (it != s.columns.end() && it->second.kind != Kind::List) {
      order.emplace();
      order->column = it->second;
    }
  }
  std::vector<std::pair<int64_t, SummarySortKey>> found;
  std::vector<const SNode*> here;
  for (const Group& g : s.groups) {
    here.clear();
    for (const Branch& b : branches) {
      bool skip = false;
      for (std::size_t k = 0; k < 2; ++k)
        if (b.wanted[k] && g.part[k] != b.wanted[k]) skip = true;
      if (!skip) here.push_back(&b.rest);
    }
    if (here.empty()) continue;
    for (std::size_t row = 0; row < g.ids.size(); ++row) {
      bool any = false;
      for (const SNode* rest : here)
        if ((any = s.eval(*rest, g, row))) break;
      if (!any) continue;
      SummarySortKey key;
      if (order && !s.isNull(*order, g, row)) {
        key.null = false;
        switch (order->column.kind) {
          case Kind::Real:
            key.d = g.reals[order->column.index][row];
            break;
          case Kind::Flag:
            key.i = g.flags[order->column.index][row] != 0 ? 1 : 0;
            break;
          default:
            key.i = Summary::intAt(*order, g, row);
            break;
        }
      }
      found.emplace_back(g.ids.get(row), key);
    }
  }
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [id, key] : found) {
    ids.push_back(id);
    if (order) keys->push_back(key);
  }
  if (exact) *exact = whole;
  return true;
}

namespace {

// Whether a condition picks the summary's groups by equalities on all of their properties (in
// each alternative of a disjunction), as summaryCandidates reads it.
bool picksGroups(const SNode& n, std::size_t partCount) {
  if (n.op == Op::Or) {
    for (const SNode& c : n.children)
      if (!picksGroups(c, partCount)) return false;
    return true;
  }
  std::array<bool, 2> picked{};
  const auto pick = [&](const SNode& leaf) {
    if (leaf.op == Op::IntEquals && leaf.column.kind == Kind::Part) picked[leaf.column.index] = true;
  };
  if (n.op == Op::And) {
    for (const SNode& c : n.children) pick(c);
  } else {
    pick(n);
  }
  for (std::size_t k = 0; k < partCount; ++k)
    if (!picked[k]) return false;
  return true;
}

}  // namespace

bool summaryOrderedPage(StoreImpl& store, EntityInfo& e, const ConditionNode* condition, uint32_t orderProperty,
                        bool descending, uint64_t offset, uint64_t wanted, std::vector<int64_t>& ids,
                        uint64_t& skipped) {
  if (!e.summary || wanted == 0 || inWriteTransaction(store)) return false;
  Summary& s = *e.summary;
  const uint64_t snapshot = mdb_txn_id(currentTxn(store));
  std::lock_guard lock(s.mutex);
  if (s.retired || !s.built || snapshot < s.applied) return false;
  const auto column = s.columns.find(orderProperty);
  if (column == s.columns.end() || (column->second.kind != Kind::Long && column->second.kind != Kind::Real))
    return false;
  SNode key;
  key.column = column->second;
  SNode root;
  if (condition && (!s.compile(*condition, root) || picksGroups(root, s.partCount))) return false;
  const std::vector<int64_t>& order = s.orderBy(orderProperty, key);
  // Rows that rarely match would be walked for long: an index of the condition does better.
  const uint64_t budget = std::max<uint64_t>(64 * wanted, s.rows / 8);
  uint64_t walked = 0;
  uint64_t found = 0;
  // Whether the walk goes on after the row.
  const auto visit = [&](int64_t id) {
    ++walked;
    const uint64_t place = s.where[static_cast<std::size_t>(id)];
    if (!condition || s.eval(root, s.groups[(place >> 32) - 1], place & 0xffffffffu)) {
      if (found < offset) {
        ++skipped;
      } else {
        ids.push_back(id);
      }
      if (++found >= wanted) return false;
    }
    return walked < budget;
  };
  ids.clear();
  skipped = 0;
  bool more = true;
  if (!descending) {
    for (std::size_t at = 0; more && at < order.size(); ++at) more = visit(order[at]);
  } else {
    // Runs of equal values from the largest, each in ascending id as the order holds it.
    const auto lessKey = [&](int64_t id, const SummarySortKey& k) {
      const SummarySortKey v = s.sortKeyOf(key, id);
      if (v.null || k.null) return v.null && !k.null;
      return key.column.kind == Kind::Real ? v.d < k.d : v.i < k.i;
    };
    for (std::size_t end = order.size(); more && end > 0;) {
      const SummarySortKey k = s.sortKeyOf(key, order[end - 1]);
      // The run's start: stepping back by doubling steps (most runs are short, a date's one
      // row), then a binary search within the last step.
      std::size_t low = end - 1;
      std::size_t step = 1;
      while (low > 0 && !lessKey(order[low - 1], k)) {
        const std::size_t next = low > step ? low - step : 0;
        if (lessKey(order[next], k)) {
          low = static_cast<std::size_t>(
              std::lower_bound(order.begin() + static_cast<std::ptrdiff_t>(next), order.begin() + static_cast<std::ptrdiff_t>(low), k,
                               lessKey) -
              order.begin());
          break;
        }
        low = next;
        step *= 2;
      }
      const std::size_t start = low;
      for (std::size_t at = start; more && at < end; ++at) more = visit(order[at]);
      end = start;
    }
  }
  if (found < wanted && walked >= budget && walked < order.size()) {
    ids.clear();
    skipped = 0;
    return false;
  }
  return true;
}

namespace {

// Whether the summary holds the state the calling thread's transaction reads (a read
// transaction: the writes of a write transaction are not in it yet); under its lock.
bool summaryReadable(MDB_txn* txn, const Summary& s) {
  return !s.retired && s.built && mdb_txn_id(txn) >= s.applied;
}

}  // namespace

bool summaryGivesKeys(StoreImpl& store, MDB_txn* txn, const EntityInfo& e, const std::vector<const ModelProperty*>& properties,
                      const uint8_t* key, std::size_t keySize, const std::vector<int64_t>& ids, std::size_t from) {
  if (from >= ids.size()) return true;
  if (!e.summary || keySize != 8 * properties.size() || inWriteTransaction(store)) return false;
  Summary& s = *e.summary;
  std::lock_guard lock(s.mutex);
  if (!summaryReadable(txn, s)) return false;
  std::vector<SNode> columns(properties.size());
  for (std::size_t i = 0; i < properties.size(); ++i) {
    const auto it = s.columns.find(properties[i]->id.id);
    if (it == s.columns.end() || it->second.kind == Kind::Real || it->second.kind == Kind::List) return false;
    columns[i].column = it->second;
  }
  for (std::size_t i = from; i < ids.size(); ++i) {
    const int64_t id = ids[i];
    if (i > from && ids[i - 1] >= id) return false;
    if (id <= 0 || static_cast<std::size_t>(id) >= s.where.size() || !s.where[id]) return false;
    const uint64_t place = s.where[id];
    const Group& g = s.groups[(place >> 32) - 1];
    const std::size_t row = place & 0xffffffffu;
    for (std::size_t c = 0; c < columns.size(); ++c) {
      // A value of 0 may be one an index leaves out: the record tells.
      if (s.isNull(columns[c], g, row)) return false;
      const int64_t v = columns[c].column.kind == Kind::Flag
                            ? (g.flags[columns[c].column.index][row] != 0 ? 1 : 0)
                            : Summary::intAt(columns[c], g, row);
      if (v == 0) return false;
      const IndexKey k = keyOfInt(v);
      if (std::memcmp(k.data(), key + 8 * c, 8) != 0) return false;
    }
  }
  return true;
}

bool summaryHoldsIds(StoreImpl& store, MDB_txn* txn, const EntityInfo& e, const std::vector<int64_t>& ids) {
  if (!e.summary || inWriteTransaction(store)) return false;
  Summary& s = *e.summary;
  std::lock_guard lock(s.mutex);
  if (!summaryReadable(txn, s)) return false;
  for (int64_t id : ids)
    if (id <= 0 || static_cast<std::size_t>(id) >= s.where.size() || !s.where[id]) return false;
  return true;
}

}  // namespace objectstore::detail
