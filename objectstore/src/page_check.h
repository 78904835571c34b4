#pragma once

#include <cstdint>
#include <cstring>
#include <string>

// The structure of an LMDB data file, checked page by page without LMDB: LMDB trusts every page
// it reads, so a damaged page header or node makes it read (and, in a write, copy) past the
// page, and a damaged free list makes it hand out a page still in use.
namespace objectstore::detail {

// No page: a table without a root, a page number that is not set.
inline constexpr uint64_t kNoPage = ~uint64_t{0};

// Reads a field of type T, in the machine's byte order, at `offset` whatever its alignment.
template <class T>
T at(const uint8_t* p, std::size_t offset) {
  T v;
  std::memcpy(&v, p + offset, sizeof v);
  return v;
}

// One table's record as LMDB stores it (in a meta page, or in the table of tables).
struct TableRecord {
  uint32_t pad = 0;
  uint16_t flags = 0;
  uint16_t depth = 0;
  uint64_t entries = 0;
  uint64_t root = 0;
};

// Reads a table record of 48 bytes.
TableRecord readTableRecord(const uint8_t* bytes);

// Walks every page reachable from the two tables of the meta page in use, in the data file
// open as `fd` (`fileSize` bytes), and every page its free list names. Returns what is wrong,
// or an empty text when every page is sound: each page of the right kind under its own
// number and used once, every node and value within its page or its overflow pages, keys in
// order and within the range of their branch, every leaf at the table's depth, the entry
// counts of the tables as stored, only the tables of a store, and free pages that are in no
// table. A file that cannot be read sets `error` (an errno) instead.
std::string checkPages(int fd, uint64_t fileSize, uint32_t pageSize, uint64_t lastPage,
                       const TableRecord& freeTable, const TableRecord& mainTable,
                       int* error);

}  // namespace objectstore::detail
