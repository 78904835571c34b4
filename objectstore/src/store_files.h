#pragma once

#include <lmdb.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "objectstore/model.h"

// The files of a store directory around LMDB's own: the lock that keeps one
// process per directory, the check of the data file before it is mapped, the
// mark of a clean close and the walk that follows a close that was not clean.
namespace objectstore::detail {

// An exclusive lock on "store.lock" in the directory, held while the object
// lives. The operating system drops it when the holder dies, so a lock file
// left by a crashed process locks nothing.
class DirectoryLock {
 public:
  // Throws StoreAlreadyOpenError when another process holds the lock,
  // StoreError when the lock file cannot be made.
  explicit DirectoryLock(const std::string& directory);
  ~DirectoryLock();
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

 private:
  int fd_ = -1;
};

// Checks data.mdb before LMDB maps it: its two meta pages (magic, version, page
// size, neighbouring transactions, the last page and the roots of the meta that
// LMDB will use within the file, no older state than at the last clean close)
// and the structure of every page LMDB may reach (see
// page_check.h). A missing file is a new store; anything else that does not fit
// throws StoreCorruptError: LMDB trusts its pages, and reads (or copies, in a
// write) past a damaged one.
void checkDataFile(const std::string& directory);

// Whether the store was closed cleanly and its data file is the one that was
// closed: the mark written at the close names the file's inode, size and times.
bool closedCleanly(const std::string& directory);
// Removes the mark (durably) before the store is opened for writing.
void clearCleanMark(const std::string& directory);
// Writes the mark after the store has been closed; best effort.
void markClean(const std::string& directory) noexcept;
// Damage found while the store was open (a record that failed its checks) is marked, durably,
// so that the next opening refuses the store and it is moved aside; best effort.
void markDamaged(const std::string& directory, const std::string& reason) noexcept;
// What such a mark says, if the store has one.
std::optional<std::string> damageFound(const std::string& directory);
// A new store is marked, durably, before LMDB makes its data file and unmarked once the file
// holds its meta pages (synced): a process killed in between leaves an empty data file that
// never held a commit, which the next opening then makes anew instead of refusing it.
void markCreating(const std::string& directory);
void clearCreatingMark(const std::string& directory);
// Whether the directory holds such an unfinished new store; if so its data file is removed.
bool dropUnfinishedCreation(const std::string& directory);
// Removes the store's files (data, LMDB lock, marks); the directory lock file stays.
void removeStoreFiles(const std::string& directory);

// Walks every page of the store and verifies every record, in a child
// process: a crash on a damaged page ends the child, not the caller. Throws
// StoreCorruptError when the walk fails; when the child cannot check at all
// (no memory, no permission) it returns and the opening reports the cause.
void walkInChild(const std::string& directory, const Model& model);

// Where the data file of the store in `directory` is mapped in this process
// (start and end address), if it is.
std::optional<std::pair<uintptr_t, uintptr_t>> mappingOf(const std::string& directory);

// The number of LMDB tables a store of the model opens.
unsigned tableCount(const Model& model);

// Records are stored as their FlatBuffers bytes followed by a CRC-32C of them.
constexpr std::size_t kChecksumSize = 4;
uint32_t recordChecksum(const uint8_t* data, std::size_t size);
void writeChecksum(const uint8_t* data, std::size_t size, uint8_t* out);
// Checks the checksum of a stored value and shortens it to the record bytes;
// false when the value is too short or the checksum does not match.
bool unwrapRecord(MDB_val& value);

}  // namespace objectstore::detail
