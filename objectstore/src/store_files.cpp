#include "store_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <isa-l/crc.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <unordered_map>
#include <vector>

#include "objectstore/entity.h"
#include "objectstore/errors.h"
#include "page_check.h"

namespace objectstore::detail {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLockFile = "store.lock";
constexpr const char* kCleanMark = "clean.mark";
constexpr const char* kDamageMark = "damage.mark";
constexpr const char* kDataFile = "data.mdb";
constexpr const char* kCreatingMark = "creating.mark";

std::string pathIn(const std::string& directory, const char* name) {
  return (fs::path(directory) / name).string();
}

std::string errnoText(int error) { return std::strerror(error); }

void syncDirectory(const std::string& directory) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

// ---- the directory lock ----

DirectoryLock::DirectoryLock(const std::string& directory) {
  const std::string path = pathIn(directory, kLockFile);
  // Close-on-exec: a program started later must not keep the store locked
  // after this process has ended.
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) {
    const int error = errno;
    throw StoreError("cannot make the lock file of the store in " + directory + ": " +
                     errnoText(error), error);
  }
  while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    if (error == EINTR) continue;
    ::close(fd_);
    fd_ = -1;
    if (error == EWOULDBLOCK) {
      throw StoreAlreadyOpenError("the store in " + directory + " is open in another process");
    }
    throw StoreError("cannot lock the store in " + directory + ": " + errnoText(error), error);
  }
}

DirectoryLock::~DirectoryLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the last descriptor drops the lock
}

// ---- the data file against its meta pages ----

namespace {

// The parts of LMDB's on-disk layout (64-bit builds) read here: a page header
// of 16 bytes (page number, pad, flags, bounds), then in the two meta pages
// the meta: magic, version, address, map size, the free and the main table
// (48 bytes each; the free table's first field holds the page size), the
// last page used and the transaction id.
constexpr std::size_t kPageHeader = 16;
constexpr uint16_t kMetaPageFlag = 0x08;
constexpr uint32_t kMagic = 0xBEEFC0DE;
constexpr uint32_t kDataVersion = 1;

struct Meta {
  uint16_t flags = 0;
  uint32_t magic = 0;
  uint32_t version = 0;
  uint32_t pageSize = 0;
  TableRecord tables[2];  // the free pages' table, the table of tables
  uint64_t lastPage = 0;
  uint64_t txnId = 0;
};

Meta readMeta(const uint8_t* page) {
  Meta m;
  m.flags = at<uint16_t>(page, 10);
  const uint8_t* meta = page + kPageHeader;
  m.magic = at<uint32_t>(meta, 0);
  m.version = at<uint32_t>(meta, 4);
  for (int db = 0; db < 2; ++db) m.tables[db] = readTableRecord(meta + 24 + 48 * static_cast<std::size_t>(db));
  // The free pages' table keeps the page size in its first field.
  m.pageSize = m.tables[0].pad;
  m.lastPage = at<uint64_t>(meta, 120);
  m.txnId = at<uint64_t>(meta, 128);
  return m;
}

bool pageSizeFits(uint32_t size) {
  return size >= 512 && size <= 65536 && (size & (size - 1)) == 0;
}

// Reads exactly n bytes at offset; false when the file is shorter.
bool readAt(int fd, uint8_t* out, std::size_t n, off_t offset) {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t got = ::pread(fd, out + done, n - done, offset + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace

namespace {

// Both meta pages of an open data file; false when the file is shorter than they are.
bool readMetas(int fd, Meta* first, Meta* second) {
  uint8_t page[kPageHeader + 136];
  if (!readAt(fd, page, sizeof page, 0)) return false;
  *first = readMeta(page);
  if (!pageSizeFits(first->pageSize)) return true;
  if (!readAt(fd, page, sizeof page, first->pageSize)) return false;
  *second = readMeta(page);
  return true;
}

// LMDB uses the meta of the larger transaction id, the first on a tie.
const Meta& metaInUse(const Meta& first, const Meta& second) {
  return second.txnId > first.txnId ? second : first;
}

// The inode and the transaction that the mark of the last clean close names, if any.
struct CleanMark {
  std::string fingerprint;
  uint64_t inode = 0;
  std::optional<uint64_t> txnId;
};
std::optional<CleanMark> readCleanMark(const std::string& directory);

}  // namespace

namespace {

struct Closing {
  int fd;
  ~Closing() { ::close(fd); }
};

// The data file against its meta pages and the structure of every page. Returns
// what is wrong, or an empty text when the file is sound or missing (a new store); a file that
// cannot be read sets `error`.
std::string examine(const std::string& directory, int* error) {
  *error = 0;
  const std::string path = pathIn(directory, kDataFile);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) *error = errno;  // ENOENT: a new store
    return {};
  }
  const Closing closing{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return "its data file cannot be examined";
  const auto fileSize = static_cast<uint64_t>(st.st_size);
  if (fileSize == 0) return "its data file is empty";

  Meta m0, m1;
  if (!readMetas(fd, &m0, &m1)) return "its data file is shorter than its meta pages";
  if (m0.magic != kMagic || !(m0.flags & kMetaPageFlag)) return "its first meta page is not one";
  if (m0.version != kDataVersion) return "its first meta page has an unknown version";
  if (!pageSizeFits(m0.pageSize)) return "its page size is not valid";
  if (m1.magic != kMagic || !(m1.flags & kMetaPageFlag)) return "its second meta page is not one";
  if (m1.version != kDataVersion) return "its second meta page has an unknown version";
  if (m1.pageSize != m0.pageSize) return "its two meta pages give different page sizes";
  // A commit writes the meta page of its transaction's parity, so the two hold neighbouring
  // transactions (both 0 before the first). A damaged number would make LMDB take the older
  // state, or a page that holds no state at all, without a word.
  const uint64_t apart = m0.txnId > m1.txnId ? m0.txnId - m1.txnId : m1.txnId - m0.txnId;
  if (!(m0.txnId == 0 && m1.txnId == 0) && (m0.txnId % 2 != 0 || m1.txnId % 2 != 1 || apart != 1)) {
    return "its meta pages name transactions " + std::to_string(m0.txnId) + " and " + std::to_string(m1.txnId);
  }

  const Meta& used = metaInUse(m0, m1);
  const uint64_t filePages = fileSize / used.pageSize;
  if (used.lastPage < 1 || used.lastPage >= filePages) {
    return "its meta page names page " + std::to_string(used.lastPage) + " but the file holds " +
           std::to_string(filePages) + " pages";
  }
  for (const TableRecord& table : used.tables) {
    if (table.root == kNoPage) continue;
    if (table.root < 2 || table.root > used.lastPage || table.depth == 0 || table.depth > 64) {
      return "a table root of its meta page lies outside the data";
    }
  }
  // The same file as at its last clean close, but an older state: its newest meta page is
  // damaged, and LMDB would take the state before it.
  if (const auto mark = readCleanMark(directory);
      mark && mark->txnId && mark->inode == static_cast<uint64_t>(st.st_ino) && used.txnId < *mark->txnId) {
    return "it was closed at transaction " + std::to_string(*mark->txnId) + " but its meta pages name " +
           std::to_string(used.txnId);
  }
  return checkPages(fd, fileSize, used.pageSize, used.lastPage, used.tables[0], used.tables[1], error);
}

}  // namespace

void checkDataFile(const std::string& directory) {
  int error = 0;
  const std::string damage = examine(directory, &error);
  if (!damage.empty()) throw StoreCorruptError("the store in " + directory + " is damaged: " + damage);
  if (error) {
    throw StoreError("cannot read the store file " + pathIn(directory, kDataFile) + ": " + errnoText(error), error);
  }
}

// ---- the mark of a clean close ----

namespace {

// What identifies the data file as it was left: any later write (or a copy)
// changes at least one of these.
std::string fingerprint(const std::string& directory) {
  struct stat st {};
  if (::stat(pathIn(directory, kDataFile).c_str(), &st) != 0) return {};
  std::ostringstream out;
  out << st.st_ino << ' ' << st.st_size << ' ' << st.st_mtim.tv_sec << ' ' << st.st_mtim.tv_nsec
      << ' ' << st.st_ctim.tv_sec << ' ' << st.st_ctim.tv_nsec;
  return out.str();
}

}  // namespace

namespace {

std::optional<CleanMark> readCleanMark(const std::string& directory) {
  std::ifstream in(pathIn(directory, kCleanMark));
  if (!in) return std::nullopt;
  CleanMark mark;
  std::getline(in, mark.fingerprint);
  std::istringstream(mark.fingerprint) >> mark.inode;
  std::string word;
  uint64_t txnId = 0;
  if (in >> word >> txnId && word == "txn") mark.txnId = txnId;
  return mark;
}

// The transaction of the meta page LMDB uses, if the file has two meta pages.
std::optional<uint64_t> lastTransaction(const std::string& directory) {
  const int fd = ::open(pathIn(directory, kDataFile).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  Meta m0, m1;
  const bool read = readMetas(fd, &m0, &m1);
  ::close(fd);
  if (!read) return std::nullopt;
  return metaInUse(m0, m1).txnId;
}

}  // namespace

bool closedCleanly(const std::string& directory) {
  const auto mark = readCleanMark(directory);
  const std::string now = fingerprint(directory);
  return mark && !now.empty() && mark->fingerprint == now;
}

void clearCleanMark(const std::string& directory) {
  const std::string path = pathIn(directory, kCleanMark);
  if (::unlink(path.c_str()) != 0) {
    const int error = errno;
    if (error == ENOENT) return;
    throw StoreError("cannot update the store in " + directory + ": " + errnoText(error), error);
  }
  syncDirectory(directory);
}

void markClean(const std::string& directory) noexcept {
  try {
    const std::string now = fingerprint(directory);
    const auto txnId = lastTransaction(directory);
    if (now.empty() || !txnId) return;
    const std::string path = pathIn(directory, kCleanMark);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    // Not synced: a mark lost with the power only costs one walk. The transaction lets the
    // next opening see a data file that has gone back to an older state.
    const std::string text = now + "\ntxn " + std::to_string(*txnId) + "\n";
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    if (!written) ::unlink(path.c_str());
  } catch (...) {
    // Without the mark the next opening walks the store once: safe, only slower.
  }
}

void markDamaged(const std::string& directory, const std::string& reason) noexcept {
  const std::string path = pathIn(directory, kDamageMark);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string text = reason + "\n";
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // Synced: the next opening must find it even after a crash that the damage may cause.
  ::fsync(fd);
  ::close(fd);
  if (written) syncDirectory(directory);
}

std::optional<std::string> damageFound(const std::string& directory) {
  std::ifstream in(pathIn(directory, kDamageMark));
  if (!in) return std::nullopt;
  std::string reason;
  std::getline(in, reason);
  return reason.empty() ? std::string("damage was found while it was open") : reason;
}

void markCreating(const std::string& directory) {
  const std::string path = pathIn(directory, kCreatingMark);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    const int error = errno;
    throw StoreError("cannot make the store in " + directory + ": " + errnoText(error), error);
  }
  ::fsync(fd);
  ::close(fd);
  syncDirectory(directory);
}

void clearCreatingMark(const std::string& directory) {
  // The meta pages must be on the disk before the mark that excuses their absence goes.
  const int fd = ::open(pathIn(directory, kDataFile).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
  if (::unlink(pathIn(directory, kCreatingMark).c_str()) != 0 && errno != ENOENT) {
    const int error = errno;
    throw StoreError("cannot make the store in " + directory + ": " + errnoText(error), error);
  }
  syncDirectory(directory);
}

bool dropUnfinishedCreation(const std::string& directory) {
  if (!fs::exists(pathIn(directory, kCreatingMark))) return false;
  const std::string data = pathIn(directory, kDataFile);
  const int fd = ::open(data.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;  // nothing made yet
  Meta m0, m1;
  const bool whole = readMetas(fd, &m0, &m1);
  ::close(fd);
  // Meta pages written: the store was made, and is checked like any other.
  if (whole) return false;
  if (::unlink(data.c_str()) != 0) {
    const int error = errno;
    throw StoreError("cannot make the store in " + directory + " anew: " + errnoText(error), error);
  }
  return true;
}

void removeStoreFiles(const std::string& directory) {
  for (const char* name : {kDataFile, "lock.mdb", kCleanMark, kDamageMark, kCreatingMark}) {
    std::error_code ec;
    fs::remove(fs::path(directory) / name, ec);
    if (ec) throw StoreError("cannot remove the store files in " + directory + ": " + ec.message());
  }
}

std::optional<std::pair<uintptr_t, uintptr_t>> mappingOf(const std::string& directory) {
  const std::string file = pathIn(directory, kDataFile);
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    // "start-end perms offset device inode path"
    if (line.size() <= file.size() || line.compare(line.size() - file.size(), file.size(), file) != 0) continue;
    std::istringstream in(line);
    std::string range, perms, offset;
    in >> range >> perms >> offset;
    const auto dash = range.find('-');
    if (dash == std::string::npos || std::stoull(offset, nullptr, 16) != 0) continue;
    return std::pair(static_cast<uintptr_t>(std::stoull(range.substr(0, dash), nullptr, 16)),
                     static_cast<uintptr_t>(std::stoull(range.substr(dash + 1), nullptr, 16)));
  }
  return std::nullopt;
}

unsigned tableCount(const Model& model) {
  unsigned tables = 8;
  for (const auto& e : model.entities) {
    tables += 1 + static_cast<unsigned>(e.properties.size() + 2 * e.relations.size() +
                                        e.entityIndexes.size());
  }
  return tables;
}

// ---- record checksums ----

uint32_t recordChecksum(const uint8_t* data, std::size_t size) {
  // CRC-32C (Castagnoli), with the processor's CRC instructions where it has them.
  uint32_t crc = 0xFFFFFFFFu;
  while (size > 0) {
    const auto chunk = static_cast<int>(std::min<std::size_t>(size, 1u << 30));
    crc = ::crc32_iscsi(const_cast<unsigned char*>(data), chunk, crc);
    data += chunk;
    size -= static_cast<std::size_t>(chunk);
  }
  return ~crc;
}

void writeChecksum(const uint8_t* data, std::size_t size, uint8_t* out) {
  const uint32_t crc = recordChecksum(data, size);
  for (std::size_t i = 0; i < kChecksumSize; ++i) out[i] = static_cast<uint8_t>(crc >> (8 * i));
}

bool unwrapRecord(MDB_val& value) {
  if (value.mv_size < kChecksumSize + 8) return false;
  const std::size_t size = value.mv_size - kChecksumSize;
  const auto* data = static_cast<const uint8_t*>(value.mv_data);
  uint32_t stored = 0;
  for (std::size_t i = 0; i < kChecksumSize; ++i) stored |= uint32_t{data[size + i]} << (8 * i);
  if (stored != recordChecksum(data, size)) return false;
  value.mv_size = size;
  return true;
}

// ---- the walk after a close that was not clean ----

namespace {

constexpr int kWalkIntact = 0;
constexpr int kWalkCorrupt = 20;
constexpr int kWalkCannotCheck = 21;

bool isDamage(int rc) {
  return rc == MDB_CORRUPTED || rc == MDB_PAGE_NOTFOUND || rc == MDB_INVALID ||
         rc == MDB_VERSION_MISMATCH || rc == MDB_INCOMPATIBLE || rc == MDB_BAD_VALSIZE ||
         rc == MDB_BAD_TXN || rc == MDB_BAD_DBI;
}

// Reads every byte of a value, so that each page behind it is touched.
uint64_t touch(const MDB_val& v) {
  uint64_t sum = 0;
  const auto* p = static_cast<const uint8_t*>(v.mv_data);
  for (std::size_t i = 0; i < v.mv_size; i += 64) sum += p[i];
  if (v.mv_size > 0) sum += p[v.mv_size - 1];
  return sum;
}

// 0 when every entry of the table was read (and every record verified, with
// its checksum when the records carry one), else the LMDB code, or
// MDB_CORRUPTED for a record that failed its checks.
int walkTable(MDB_txn* txn, MDB_dbi dbi, const ModelEntity* entity, bool checksummed, volatile uint64_t& sink) {
  MDB_cursor* cursor = nullptr;
  int rc = mdb_cursor_open(txn, dbi, &cursor);
  if (rc != 0) return rc;
  MDB_val k, v;
  rc = mdb_cursor_get(cursor, &k, &v, MDB_FIRST);
  while (rc == 0) {
    sink = sink + touch(k) + touch(v);
    if (entity) {
      if (k.mv_size != 8 || (checksummed && !unwrapRecord(v))) {
        rc = MDB_CORRUPTED;
        break;
      }
      try {
        verifyRecord(*entity, static_cast<const uint8_t*>(v.mv_data), v.mv_size);
      } catch (const StoreError&) {
        rc = MDB_CORRUPTED;
        break;
      }
    }
    rc = mdb_cursor_get(cursor, &k, &v, MDB_NEXT);
  }
  mdb_cursor_close(cursor);
  return rc == MDB_NOTFOUND ? 0 : rc;
}

int walkStore(const std::string& directory, const Model& model) {
  std::unordered_map<std::string, const ModelEntity*> entities;
  for (const auto& e : model.entities) entities["e" + std::to_string(e.id.id)] = &e;

  struct stat st {};
  if (::stat(pathIn(directory, kDataFile).c_str(), &st) != 0) return kWalkCannotCheck;
  MDB_env* env = nullptr;
  if (mdb_env_create(&env) != 0) return kWalkCannotCheck;
  mdb_env_set_maxdbs(env, tableCount(model) + 64);
  mdb_env_set_mapsize(env, std::max<std::size_t>(static_cast<std::size_t>(st.st_size), 1u << 20));
  // Only this child reads, and the caller holds the directory lock.
  int rc = mdb_env_open(env, directory.c_str(), MDB_RDONLY | MDB_NOLOCK | MDB_NORDAHEAD, 0600);
  auto finish = [&](int code) {
    mdb_env_close(env);
    return code;
  };
  if (rc != 0) return finish(isDamage(rc) ? kWalkCorrupt : kWalkCannotCheck);
  MDB_txn* txn = nullptr;
  rc = mdb_txn_begin(env, nullptr, MDB_RDONLY, &txn);
  if (rc != 0) return finish(isDamage(rc) ? kWalkCorrupt : kWalkCannotCheck);
  volatile uint64_t sink = 0;
  auto result = [&](int walked) {
    mdb_txn_abort(txn);
    if (walked == 0) return finish(kWalkIntact);
    return finish(isDamage(walked) ? kWalkCorrupt : kWalkCannotCheck);
  };
  // The free pages' list, then the table of tables, then each table.
  rc = walkTable(txn, 0, nullptr, false, sink);
  if (rc != 0) return result(rc);
  MDB_dbi main = 0;
  rc = mdb_dbi_open(txn, nullptr, 0, &main);
  if (rc != 0) return result(rc);
  std::vector<std::string> names;
  {
    MDB_cursor* cursor = nullptr;
    rc = mdb_cursor_open(txn, main, &cursor);
    if (rc != 0) return result(rc);
    MDB_val k, v;
    rc = mdb_cursor_get(cursor, &k, &v, MDB_FIRST);
    while (rc == 0) {
      names.emplace_back(static_cast<const char*>(k.mv_data), k.mv_size);
      rc = mdb_cursor_get(cursor, &k, &v, MDB_NEXT);
    }
    mdb_cursor_close(cursor);
    if (rc != MDB_NOTFOUND) return result(rc);
  }
  // Records carry their checksum when the store names its format; a store without that
  // record is of the earlier format or damaged, which the opening tells apart.
  bool checksummed = false;
  {
    MDB_dbi meta = 0;
    rc = mdb_dbi_open(txn, "meta", 0, &meta);
    if (rc == 0) {
      std::string formatKey = "F";
      MDB_val k{formatKey.size(), formatKey.data()}, v;
      rc = mdb_get(txn, meta, &k, &v);
      checksummed = rc == 0;
      if (rc == MDB_NOTFOUND) rc = 0;
    } else if (rc == MDB_NOTFOUND) {
      rc = 0;
    }
    if (rc != 0) return result(rc);
  }
  for (const auto& name : names) {
    if (name.empty() || name.find('\0') != std::string::npos) return result(MDB_CORRUPTED);
    unsigned flags = 0;
    switch (name[0]) {
      case 'e':
      case 't':  // text index blocks
        flags = MDB_INTEGERKEY;
        break;
      case 'i':
      case 'r':
      case 'b':
      case 'c':  // composite indexes
        flags = MDB_DUPSORT | MDB_DUPFIXED;
        break;
      default:
        break;
    }
    MDB_dbi dbi = 0;
    rc = mdb_dbi_open(txn, name.c_str(), flags, &dbi);
    if (rc != 0) return result(rc == MDB_NOTFOUND ? MDB_CORRUPTED : rc);
    auto it = entities.find(name);
    rc = walkTable(txn, dbi, it == entities.end() ? nullptr : it->second, checksummed, sink);
    if (rc != 0) return result(rc);
  }
  return result(0);
}

}  // namespace

std::optional<std::vector<int64_t>> salvageInChild(
    const std::string& directory, uint32_t entityId,
    const std::function<bool(const uint8_t*, std::size_t)>& keep) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return std::nullopt;
  }
  if (child == 0) {
    ::close(fds[0]);
    struct rlimit noCore {0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::signal(SIGSEGV, SIG_DFL);
    ::signal(SIGBUS, SIG_DFL);
    int code = 1;
    try {
      struct stat st {};
      MDB_env* env = nullptr;
      MDB_txn* txn = nullptr;
      MDB_dbi dbi = 0;
      MDB_cursor* cursor = nullptr;
      const std::string table = "e" + std::to_string(entityId);
      if (::stat(pathIn(directory, kDataFile).c_str(), &st) == 0 && mdb_env_create(&env) == 0 &&
          mdb_env_set_maxdbs(env, 4096) == 0 &&
          mdb_env_set_mapsize(env, std::max<std::size_t>(static_cast<std::size_t>(st.st_size),
                                                         1u << 20)) == 0 &&
          mdb_env_open(env, directory.c_str(), MDB_RDONLY | MDB_NOLOCK, 0600) == 0 &&
          mdb_txn_begin(env, nullptr, MDB_RDONLY, &txn) == 0 &&
          mdb_dbi_open(txn, table.c_str(), MDB_INTEGERKEY, &dbi) == 0 &&
          mdb_cursor_open(txn, dbi, &cursor) == 0) {
        MDB_val k, v;
        int rc = mdb_cursor_get(cursor, &k, &v, MDB_FIRST);
        bool written = true;
        while (rc == 0 && written) {
          int64_t id = 0;
          if (k.mv_size == 8 && unwrapRecord(v)) {
            std::memcpy(&id, k.mv_data, 8);
            bool kept = false;
            try {
              kept = keep(static_cast<const uint8_t*>(v.mv_data), v.mv_size);
            } catch (const std::exception&) {
              kept = false;  // a record that does not verify is not read
            }
            if (kept) written = ::write(fds[1], &id, sizeof id) == sizeof id;
          }
          rc = mdb_cursor_get(cursor, &k, &v, MDB_NEXT);
        }
        code = written ? 0 : 1;
      }
    } catch (...) {
      code = 1;
    }
    ::_exit(code);
  }
  ::close(fds[1]);
  std::vector<int64_t> ids;
  int64_t id = 0;
  std::size_t have = 0;
  for (;;) {
    const ssize_t got = ::read(fds[0], reinterpret_cast<char*>(&id) + have, sizeof id - have);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    have += static_cast<std::size_t>(got);
    if (have == sizeof id) {
      ids.push_back(id);
      have = 0;
    }
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return ids;
}

void walkInChild(const std::string& directory, const Model& model) {
  const pid_t child = ::fork();
  if (child < 0) return;  // cannot check; the opening goes on
  if (child == 0) {
    // A damaged page may end this process: quietly, without a core file or a
    // crash handler of the program.
    struct rlimit noCore {0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::signal(SIGSEGV, SIG_DFL);
    ::signal(SIGBUS, SIG_DFL);
    int code = kWalkCannotCheck;
    try {
      code = walkStore(directory, model);
    } catch (...) {
      code = kWalkCannotCheck;
    }
    ::_exit(code);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == kWalkIntact) return;
  if (WIFEXITED(status) && WEXITSTATUS(status) == kWalkCannotCheck) return;
  std::string how = WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status))
                                        : "found damage";
  throw StoreCorruptError("the store in " + directory + " is damaged: the check of its pages " +
                          how);
}

}  // namespace objectstore::detail
