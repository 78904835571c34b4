#include "page_check.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace objectstore::detail {

namespace {

// LMDB's layout (64-bit builds, data version 1). A page: its number (8 bytes), the key size of a
// page of fixed-size keys (2), its flags (2), then the lower and upper bound of its free space
// (2 each) or, on the first of a run of overflow pages, the run's length (4); then one offset
// (2 bytes) per node, and the nodes at the end of the page. A node: the data size (or, in a
// branch, the child's page number) in two halves, its flags (in a branch, the page number's
// high bits), its key size, the key, then the data.
constexpr std::size_t kHeader = 16;
constexpr std::size_t kNodeHeader = 8;
constexpr std::size_t kTableRecordSize = 48;
constexpr uint16_t kBranch = 0x01, kLeaf = 0x02, kOverflow = 0x04, kMetaPage = 0x08, kLeaf2 = 0x20,
                   kSubPage = 0x40;
constexpr uint16_t kKinds = kBranch | kLeaf | kOverflow | kMetaPage | kLeaf2 | kSubPage;
constexpr uint16_t kBigData = 0x01, kSubData = 0x02, kDupData = 0x04;
constexpr uint16_t kDupSort = 0x04, kIntegerKey = 0x08, kDupFixed = 0x10;
constexpr uint64_t kFirstPage = 2;  // after the two meta pages
constexpr unsigned kMaxDepth = 32;  // LMDB's cursor stack
constexpr std::size_t kMaxKey = 511;
constexpr std::size_t kIdSize = 8;

struct Damage {
  std::string what;
};

struct Unreadable {
  int error;
};

[[noreturn]] void fail(std::string what) { throw Damage{std::move(what)}; }

// The page being checked, named only when it is found wrong.
struct Where {
  const std::string& table;
  uint64_t page;
  std::string text() const { return table + ", page " + std::to_string(page); }
};

[[noreturn]] void fail(const Where& where, const std::string& what) { fail(where.text() + what); }

// What the keys and values of a table look like.
struct Shape {
  enum class Values { Plain, Tables, FreeLists, Ids };
  std::string name;
  bool integerKeys = false;  // 8-byte native integers; otherwise bytes in memcmp order
  std::size_t keySize = 0;   // 0: any length LMDB allows
  bool keysOfIds = false;    // one or more 8-byte parts
  Values values = Values::Plain;
};

// The shape of the store's table `name` and the flags LMDB keeps for it; false for a name
// the store never gives a table.
bool shapeOf(std::string_view name, Shape* shape, uint16_t* flags) {
  shape->name = std::string(name);
  if (name == "meta") {
    *flags = 0;
    return true;
  }
  if (name.size() < 2 || name.find_first_not_of("0123456789", 1) != std::string_view::npos) return false;
  switch (name[0]) {
    case 'e':  // records
    case 't':  // text index blocks
      shape->integerKeys = true;
      shape->keySize = 8;
      *flags = kIntegerKey;
      return true;
    case 'i':  // indexes
    case 'r':  // relations, forward
    case 'b':  // relations, backward
      shape->keySize = 8;
      shape->values = Shape::Values::Ids;
      *flags = kDupSort | kDupFixed;
      return true;
    case 'c':  // composite indexes
      shape->keysOfIds = true;
      shape->values = Shape::Values::Ids;
      *flags = kDupSort | kDupFixed;
      return true;
    default:
      return false;
  }
}

using Bound = std::optional<std::string_view>;

int compareKeys(bool integers, std::string_view a, std::string_view b) {
  if (integers) {
    const auto x = at<uint64_t>(reinterpret_cast<const uint8_t*>(a.data()), 0);
    const auto y = at<uint64_t>(reinterpret_cast<const uint8_t*>(b.data()), 0);
    return x < y ? -1 : x > y ? 1 : 0;
  }
  return a.compare(b);
}

// Pages are read with pread (mapping the file would cost a page fault for every page, several
// times the reading): the leaves below a branch together, any other page into the buffer of
// its level.
class Walk {
 public:
  Walk(int fd, uint32_t pageSize, uint64_t lastPage)
      : fd_(fd), pageSize_(pageSize), lastPage_(lastPage), state_(lastPage + 1, kUnseen) {}

  void run(const TableRecord& freeTable, const TableRecord& mainTable) {
    Shape free;
    free.name = "free pages";
    free.integerKeys = true;
    free.keySize = 8;
    free.values = Shape::Values::FreeLists;
    tree(freeTable, free, false);
    Shape main;
    main.name = "tables";
    main.values = Shape::Values::Tables;
    tree(mainTable, main, false);
    // A free page that a table still uses would be handed out and overwritten.
    for (uint64_t page : freePages_) {
      if (state_[page] == kLive) fail("page " + std::to_string(page) + " is in use and listed free");
      if (state_[page] == kFree) fail("page " + std::to_string(page) + " is listed free twice");
      state_[page] = kFree;
    }
  }

 private:
  enum : uint8_t { kUnseen, kLive, kFree };

  // The pages page .. page + count - 1, each taken by one table only.
  void claim(uint64_t page, uint64_t count, const Shape& shape) {
    if (page < kFirstPage || page > lastPage_ || count == 0 || count > lastPage_ - page + 1) {
      fail(shape.name + " names page " + std::to_string(page) + " outside the data");
    }
    for (uint64_t p = page; p < page + count; ++p) {
      if (state_[p] != kUnseen) fail("page " + std::to_string(p) + " is used twice");
      state_[p] = kLive;
    }
  }

  // Reads `size` bytes at `offset` of the file into `out`.
  void read(uint8_t* out, std::size_t size, uint64_t offset) {
    std::size_t done = 0;
    while (done < size) {
      const ssize_t got = ::pread(fd_, out + done, size - done, static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) throw Unreadable{errno};
      done += static_cast<std::size_t>(got);
    }
  }

  // A page: read ahead with its siblings, or in the buffer of the current level (valid until
  // the level is left).
  const uint8_t* load(uint64_t page) {
    if (!ahead_.empty()) {
      const ReadAhead& top = ahead_.back();
      auto it = std::lower_bound(top.pages.begin(), top.pages.end(), std::pair(page, std::size_t{0}));
      if (it != top.pages.end() && it->first == page) return top.buffer.get() + it->second;
    }
    while (buffers_.size() <= level_) buffers_.emplace_back(pageSize_);
    uint8_t* buffer = buffers_[level_].data();
    read(buffer, pageSize_, page * pageSize_);
    return buffer;
  }

  // Reads the leaves below a branch in runs of neighbouring pages, a read each: a table
  // written in order keeps its leaves close together. Small gaps are read along.
  void readAhead(std::vector<uint64_t> pages) {
    constexpr uint64_t kGap = 4;
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    std::erase_if(pages, [&](uint64_t p) { return p < kFirstPage || p > lastPage_; });
    // The buffers of the levels are kept, and not cleared: every byte is read into them.
    const std::size_t depth = ahead_.size();
    if (spare_.size() <= depth) spare_.resize(depth + 1);
    ahead_.push_back(std::move(spare_[depth]));
    ReadAhead& ahead = ahead_.back();
    ahead.pages.clear();
    std::size_t total = 0;
    for (std::size_t i = 0; i < pages.size(); ++i) {
      total += i == 0 || pages[i] - pages[i - 1] > kGap ? 1 : pages[i] - pages[i - 1];
    }
    if (ahead.capacity < total * pageSize_) {
      ahead.capacity = total * pageSize_;
      ahead.buffer = std::make_unique_for_overwrite<uint8_t[]>(ahead.capacity);
    }
    std::size_t at = 0;
    for (std::size_t i = 0; i < pages.size();) {
      std::size_t j = i + 1;
      while (j < pages.size() && pages[j] - pages[j - 1] <= kGap) ++j;
      const uint64_t first = pages[i], count = pages[j - 1] - first + 1;
      read(ahead.buffer.get() + at, count * pageSize_, first * pageSize_);
      for (std::size_t k = i; k < j; ++k) ahead.pages.emplace_back(pages[k], at + (pages[k] - first) * pageSize_);
      at += count * pageSize_;
      i = j;
    }
  }

  // The number of keys of a page (or sub-page) of `size` bytes, after checking the bounds of
  // its free space.
  static std::size_t keyCount(const uint8_t* p, std::size_t size, const Where& where) {
    const uint16_t lower = at<uint16_t>(p, 12), upper = at<uint16_t>(p, 14);
    if (lower < kHeader || (lower - kHeader) % 2 != 0 || lower > upper || upper > size) {
      fail(where, ": the bounds of its free space are broken");
    }
    return (lower - kHeader) / 2;
  }

  // Node i of a page of `size` bytes, its header and key within the page.
  static const uint8_t* nodeAt(const uint8_t* p, std::size_t size, std::size_t i, const Where& where) {
    const uint16_t upper = at<uint16_t>(p, 14);
    const std::size_t offset = at<uint16_t>(p, kHeader + 2 * i);
    if (offset < upper || offset + kNodeHeader > size ||
        offset + kNodeHeader + at<uint16_t>(p + offset, 6) > size) {
      fail(where, ": node " + std::to_string(i) + " lies outside its page");
    }
    return p + offset;
  }

  static std::string_view keyOf(const uint8_t* node) {
    return {reinterpret_cast<const char*>(node + kNodeHeader), at<uint16_t>(node, 6)};
  }

  static void checkKey(std::string_view key, const Shape& shape, bool dupTree, const Where& where) {
    bool fits;
    if (dupTree) fits = key.size() == kIdSize;
    else if (shape.keySize) fits = key.size() == shape.keySize;
    else if (shape.keysOfIds) fits = key.size() >= kIdSize && key.size() % kIdSize == 0 && key.size() <= kMaxKey;
    else fits = !key.empty() && key.size() <= kMaxKey;
    if (!fits) fail(where, ": a key of " + std::to_string(key.size()) + " bytes");
  }

  // Keys of one page ascend and stay within the range of their branch.
  static void checkOrder(std::string_view key, Bound& previous, const Bound& low, const Bound& high, bool integers,
                         const Where& where) {
    if ((previous && compareKeys(integers, *previous, key) >= 0) || (low && compareKeys(integers, key, *low) < 0) ||
        (high && compareKeys(integers, key, *high) >= 0)) {
      fail(where, ": keys out of order");
    }
    previous = key;
  }

  // Walks a table; returns its entries, checked against the count it keeps.
  uint64_t tree(const TableRecord& table, const Shape& shape, bool dupTree) {
    uint64_t entries = 0;
    if (table.root == kNoPage) {
      if (table.depth != 0) fail(shape.name + ": an empty table with a depth");
    } else {
      if (table.depth == 0 || table.depth > kMaxDepth) fail(shape.name + ": a depth of " + std::to_string(table.depth));
      entries = page(table.root, 1, table.depth, shape, dupTree, std::nullopt, std::nullopt);
    }
    if (entries != table.entries) {
      fail(shape.name + " counts " + std::to_string(table.entries) + " entries but holds " + std::to_string(entries));
    }
    return entries;
  }

  uint64_t page(uint64_t number, unsigned level, unsigned depth, const Shape& shape, bool dupTree, const Bound& low,
                const Bound& high) {
    claim(number, 1, shape);
    struct Level {
      std::size_t& at;
      explicit Level(std::size_t& level) : at(level) { ++at; }
      ~Level() { --at; }
    } nested(level_);
    const uint8_t* p = load(number);
    const Where where{shape.name, number};
    if (at<uint64_t>(p, 0) != number) fail(where, " carries another page's number");
    // A written page carries its kind only: LMDB takes one marked as kept or loose for a page of
    // a write in progress, and a write through it fails or overwrites it.
    if ((at<uint16_t>(p, 10) & ~kKinds) != 0) fail(where, " carries flags of no written page");
    const uint16_t kind = at<uint16_t>(p, 10) & kKinds;
    const bool integers = shape.integerKeys && !dupTree;
    Bound previous;
    if (level < depth) {
      if (kind != kBranch) fail(where, " is no branch page");
      const std::size_t n = keyCount(p, pageSize_, where);
      // LMDB itself stops on a branch of one child, except in the free pages' table.
      if (n < (shape.values == Shape::Values::FreeLists ? 1u : 2u)) fail(where, ": a branch of " + std::to_string(n));
      std::vector<std::pair<uint64_t, std::string_view>> children(n);
      for (std::size_t i = 0; i < n; ++i) {
        const uint8_t* node = nodeAt(p, pageSize_, i, where);
        children[i].first = at<uint16_t>(node, 0) | uint64_t{at<uint16_t>(node, 2)} << 16 |
                            uint64_t{at<uint16_t>(node, 4)} << 32;
        if (i == 0) continue;  // the first key of a branch is not used
        children[i].second = keyOf(node);
        checkKey(children[i].second, shape, dupTree, where);
        checkOrder(children[i].second, previous, low, high, integers, where);
      }
      const bool leaves = level + 1 == depth;
      if (leaves) {
        std::vector<uint64_t> numbers(n);
        for (std::size_t i = 0; i < n; ++i) numbers[i] = children[i].first;
        readAhead(std::move(numbers));
      }
      uint64_t entries = 0;
      for (std::size_t i = 0; i < n; ++i) {
        const Bound from = i == 0 ? low : Bound(children[i].second);
        const Bound to = i + 1 < n ? Bound(children[i + 1].second) : high;
        entries += page(children[i].first, level + 1, depth, shape, dupTree, from, to);
      }
      if (leaves) {
        const std::size_t depth = ahead_.size() - 1;
        spare_[depth] = std::move(ahead_.back());
        ahead_.pop_back();
      }
      return entries;
    }
    if (dupTree) {
      if (kind != (kLeaf | kLeaf2)) fail(where, " is no leaf of ids");
      return ids(p, pageSize_, low, high, where);
    }
    if (kind != kLeaf) fail(where, " is no leaf page");
    const std::size_t n = keyCount(p, pageSize_, where);
    if (n == 0) fail(where, ": an empty leaf");
    uint64_t entries = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const uint8_t* node = nodeAt(p, pageSize_, i, where);
      const std::string_view key = keyOf(node);
      checkKey(key, shape, false, where);
      checkOrder(key, previous, low, high, integers, where);
      entries += leafNode(p, node, key, shape, where);
    }
    return entries;
  }

  // The ids of a page of fixed-size keys: ascending, within range; returns their number.
  static uint64_t ids(const uint8_t* p, std::size_t size, const Bound& low, const Bound& high,
                      const Where& where) {
    const std::size_t n = keyCount(p, size, where);
    if (n == 0 || kHeader + n * kIdSize > size) fail(where, ": a broken list of ids");
    Bound previous;
    for (std::size_t i = 0; i < n; ++i) {
      const std::string_view id(reinterpret_cast<const char*>(p + kHeader + i * kIdSize), kIdSize);
      checkOrder(id, previous, low, high, false, where);
    }
    return n;
  }

  // Checks the data of a leaf node; returns the entries it holds.
  uint64_t leafNode(const uint8_t* p, const uint8_t* node, std::string_view key, const Shape& shape,
                    const Where& where) {
    const uint16_t flags = at<uint16_t>(node, 4);
    const uint32_t size = at<uint16_t>(node, 0) | uint32_t{at<uint16_t>(node, 2)} << 16;
    const std::size_t dataAt = static_cast<std::size_t>(node - p) + kNodeHeader + key.size();
    const std::size_t inlineSize = (flags & kBigData) ? 8 : size;
    if (dataAt + inlineSize > pageSize_) fail(where, ": a value lies outside its page");
    const uint8_t* data = p + dataAt;
    switch (shape.values) {
      case Shape::Values::Plain:
      case Shape::Values::FreeLists: {
        if ((flags & ~kBigData) != 0) fail(where, ": a value of the wrong kind");
        std::vector<uint8_t> value;
        if (flags & kBigData) {
          const uint64_t first = overflow(at<uint64_t>(data, 0), size, shape, where);
          if (shape.values == Shape::Values::FreeLists) {
            value.resize(size);
            read(value.data(), size, first * pageSize_ + kHeader);
            data = value.data();
          }
        }
        if (shape.values == Shape::Values::FreeLists) freeList(data, size, where);
        return 1;
      }
      case Shape::Values::Tables: {
        if (flags != kSubData || size != kTableRecordSize) fail(where, ": an entry that is no table");
        Shape inner;
        uint16_t expected = 0;
        if (!shapeOf(key, &inner, &expected)) fail("a table of an unknown name");
        const TableRecord table = readTableRecord(data);
        if (table.flags != expected) fail(inner.name + ": the table's kind changed");
        tree(table, inner, false);
        return 1;
      }
      case Shape::Values::Ids: {
        if (flags == 0) {
          if (size != kIdSize) fail(where, ": an id of " + std::to_string(size) + " bytes");
          return 1;
        }
        if (flags == kDupData) {
          // The ids of the key on a page of their own inside the node.
          if (size < kHeader) fail(where, ": a broken list of ids");
          if ((at<uint16_t>(data, 10) & kKinds) != (kLeaf | kLeaf2 | kSubPage) || at<uint16_t>(data, 8) != kIdSize) {
            fail(where, ": a broken list of ids");
          }
          return ids(data, size, std::nullopt, std::nullopt, where);
        }
        if (flags == (kDupData | kSubData) && size == kTableRecordSize) {
          // Too many ids for the node: a table of their own.
          const TableRecord table = readTableRecord(data);
          if (table.root == kNoPage || table.pad != kIdSize || !(table.flags & kDupFixed)) {
            fail(where, ": a broken table of ids");
          }
          return tree(table, shape, true);
        }
        fail(where, ": a value of the wrong kind");
      }
    }
    return 0;
  }

  // Checks the overflow pages of a value that start at `page`; returns `page`.
  uint64_t overflow(uint64_t page, uint32_t size, const Shape& shape, const Where& where) {
    if (page < kFirstPage || page > lastPage_) fail(where, ": a value on a page outside the data");
    uint8_t p[kHeader];
    read(p, kHeader, page * pageSize_);
    const uint32_t pages = at<uint32_t>(p, 12);
    if (at<uint64_t>(p, 0) != page || at<uint16_t>(p, 10) != kOverflow || pages == 0 ||
        kHeader + uint64_t{size} > uint64_t{pages} * pageSize_) {
      fail(where, ": a broken overflow page " + std::to_string(page));
    }
    claim(page, pages, shape);
    return page;
  }

  // A list of free pages: its length, then that many page numbers.
  void freeList(const uint8_t* data, uint32_t size, const Where& where) {
    if (size < 8 || size % 8 != 0) fail(where, ": a broken list of free pages");
    const uint64_t count = at<uint64_t>(data, 0);
    if (count > size / 8 - 1) fail(where, ": a broken list of free pages");
    for (uint64_t i = 1; i <= count; ++i) {
      const uint64_t page = at<uint64_t>(data, i * 8);
      if (page < kFirstPage || page > lastPage_) fail(where, ": a free page outside the data");
      freePages_.push_back(page);
    }
  }

  int fd_;
  uint32_t pageSize_;
  uint64_t lastPage_;
  std::vector<uint8_t> state_;
  std::vector<uint64_t> freePages_;
  std::vector<std::vector<uint8_t>> buffers_;  // one page per level of the walk
  std::size_t level_ = 0;
  struct ReadAhead {
    std::unique_ptr<uint8_t[]> buffer;
    std::size_t capacity = 0;
    std::vector<std::pair<uint64_t, std::size_t>> pages;  // page number, offset in the buffer
  };
  std::vector<ReadAhead> ahead_;  // the innermost last
  std::vector<ReadAhead> spare_;  // the buffers of the levels, kept between branches
};

}  // namespace

TableRecord readTableRecord(const uint8_t* bytes) {
  TableRecord t;
  t.pad = at<uint32_t>(bytes, 0);
  t.flags = at<uint16_t>(bytes, 4);
  t.depth = at<uint16_t>(bytes, 6);
  t.entries = at<uint64_t>(bytes, 32);
  t.root = at<uint64_t>(bytes, 40);
  return t;
}

std::string checkPages(int fd, uint64_t fileSize, uint32_t pageSize, uint64_t lastPage,
                       const TableRecord& freeTable, const TableRecord& mainTable,
                       int* error) {
  *error = 0;
  if (pageSize < kHeader + kNodeHeader || lastPage >= fileSize / pageSize) return "the data file is too short";
  try {
    Walk(fd, pageSize, lastPage).run(freeTable, mainTable);
  } catch (const Damage& d) {
    return d.what;
  } catch (const Unreadable& u) {
    *error = u.error ? u.error : EIO;
  }
  return {};
}

}  // namespace objectstore::detail
