// The store against damaged files, a second process and a writer that bypasses
// this process's cache.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <lmdb.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>

#include "store_files.h"
#include "test_entities.h"

using namespace testentities;
using objectstore::Store;

namespace {

namespace fs = std::filesystem;

constexpr int kBooks = 300;
constexpr std::size_t kPage = 4096;

std::string titleOf(int i) {
  // Every seventh title is long enough to need pages of its own.
  return i % 7 == 0 ? "long-" + std::to_string(i) + std::string(6000, 'x') : "title-" + std::to_string(i);
}

// What a store holds: each book's title, year and tags by id.
struct Expected {
  struct Entry {
    std::string title;
    int64_t year = 0;
    std::vector<std::string> tags;
    bool operator==(const Entry&) const = default;
  };
  std::map<int64_t, Entry> books;
};

// A store of kBooks books (every third with two tags), closed cleanly.
Expected fill(const std::string& path) {
  Store store(path, testModel());
  auto box = store.box<Book>();
  std::vector<Tag> tags(3);
  for (int i = 0; i < 3; ++i) tags[i].label = "tag-" + std::to_string(i);
  store.box<Tag>().putMany(tags);
  std::vector<Book> books(kBooks);
  for (int i = 0; i < kBooks; ++i) {
    books[i].title = titleOf(i);
    books[i].year = 1900 + i;
    books[i].keywords = {"k" + std::to_string(i % 5)};
    if (i % 3 == 0) {
      books[i].tags.add(tags[i % 2]);
      books[i].tags.add(tags[2]);
    }
  }
  box.putMany(books);
  Expected expected;
  for (const auto& b : books) {
    auto& entry = expected.books[b.id];
    entry.title = b.title;
    entry.year = b.year;
    for (const Tag& t : b.tags) entry.tags.push_back(t.label);
    std::sort(entry.tags.begin(), entry.tags.end());
  }
  return expected;
}

std::string dataFile(const std::string& path) { return path + "/data.mdb"; }

std::vector<char> readFile(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

void writeAt(const std::string& file, std::size_t offset, const void* bytes, std::size_t n) {
  const int fd = ::open(file.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, bytes, n, static_cast<off_t>(offset)), static_cast<ssize_t>(n));
  ::close(fd);
}

template <class T>
T readAt(const std::string& file, std::size_t offset) {
  T v{};
  const std::vector<char> bytes = readFile(file);
  if (offset + sizeof v <= bytes.size()) std::memcpy(&v, bytes.data() + offset, sizeof v);
  return v;
}

void zeroPage(const std::string& file, std::size_t page) {
  const std::vector<char> zeros(kPage, 0);
  writeAt(file, page * kPage, zeros.data(), zeros.size());
}

void flipBit(const std::string& file, std::size_t offset, int bit) {
  std::vector<char> bytes = readFile(file);
  ASSERT_LT(offset, bytes.size());
  char c = static_cast<char>(bytes[offset] ^ (1 << bit));
  writeAt(file, offset, &c, 1);
}

// Every offset at which `needle` stands in the file.
std::vector<std::size_t> find(const std::string& file, const std::string& needle) {
  const std::vector<char> bytes = readFile(file);
  std::vector<std::size_t> out;
  auto it = bytes.begin();
  while ((it = std::search(it, bytes.end(), needle.begin(), needle.end())) != bytes.end()) {
    out.push_back(static_cast<std::size_t>(it - bytes.begin()));
    ++it;
  }
  return out;
}

// Where LMDB keeps one entry of a table of the (closed) store: the offsets of its key and
// its value in the data file. `value` picks one of several under the key.
struct Entry {
  std::size_t key = 0;
  std::size_t value = 0;
};
Entry locate(const std::string& path, const std::string& table, unsigned flags, std::string key,
             std::optional<std::string> value = std::nullopt) {
  MDB_env* env = nullptr;
  mdb_env_create(&env);
  mdb_env_set_maxdbs(env, 64);
  Entry at;
  MDB_txn* txn = nullptr;
  MDB_dbi dbi = 0;
  MDB_cursor* cursor = nullptr;
  // A pointer into the map: its page starts at the page boundary before it, with its number.
  auto offsetOf = [](const void* p) {
    const auto address = reinterpret_cast<uintptr_t>(p);
    const uintptr_t page = address & ~uintptr_t{kPage - 1};
    uint64_t number = 0;
    std::memcpy(&number, reinterpret_cast<const void*>(page), sizeof number);
    return static_cast<std::size_t>(number * kPage + (address - page));
  };
  // The step that failed and its code, for the message.
  const char* step = "open";
  int rc = mdb_env_open(env, path.c_str(), MDB_RDONLY, 0600);
  if (rc == 0) step = "begin", rc = mdb_txn_begin(env, nullptr, MDB_RDONLY, &txn);
  if (rc == 0) step = "open table", rc = mdb_dbi_open(txn, table.c_str(), flags, &dbi);
  if (rc == 0) step = "open cursor", rc = mdb_cursor_open(txn, dbi, &cursor);
  if (rc == 0) {
    MDB_val k{key.size(), key.data()}, v{value ? value->size() : 0, value ? value->data() : nullptr};
    step = "find";
    rc = mdb_cursor_get(cursor, &k, &v, value ? MDB_GET_BOTH : MDB_SET_KEY);
    // MDB_GET_BOTH leaves the key pointing at the caller's copy: the entry as it stands.
    if (rc == 0) rc = mdb_cursor_get(cursor, &k, &v, MDB_GET_CURRENT);
    if (rc == 0) {
      at.key = offsetOf(k.mv_data);
      at.value = offsetOf(v.mv_data);
    }
    mdb_cursor_close(cursor);
  }
  if (txn) mdb_txn_abort(txn);
  mdb_env_close(env);
  EXPECT_NE(at.key, 0u) << "no such entry in " << table << " (" << step << ": " << mdb_strerror(rc) << ")";
  return at;
}

// The offset of `key` in a branch node of the (closed) store's data file: a branch key bounds
// the keys of the child it leads to. 0 when no branch holds it.
std::size_t branchKey(const std::string& path, const std::string& key) {
  const std::vector<char> bytes = readFile(dataFile(path));
  for (std::size_t page = 2 * kPage; page + kPage <= bytes.size(); page += kPage) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + page);
    uint16_t flags = 0, lower = 0;
    std::memcpy(&flags, p + 10, 2);
    std::memcpy(&lower, p + 12, 2);
    if (flags != 0x01 || lower < 16 || lower > kPage) continue;  // not a branch page
    for (std::size_t slot = 16; slot + 2 <= lower; slot += 2) {
      uint16_t node = 0, size = 0;
      std::memcpy(&node, p + slot, 2);
      if (node + 8u > kPage) break;
      std::memcpy(&size, p + node + 6, 2);
      if (size == key.size() && node + 8u + size <= kPage && std::memcmp(p + node + 8, key.data(), size) == 0) {
        return page + node + 8;
      }
    }
  }
  ADD_FAILURE() << "no branch holds the key";
  return 0;
}

std::string nativeKey(int64_t id) { return std::string(reinterpret_cast<const char*>(&id), 8); }

// The store's record of its format, in its metadata.
Entry formatRecord(const std::string& path) { return locate(path, "meta", 0, "F"); }

std::string readText(const std::string& file) {
  const std::vector<char> bytes = readFile(file);
  return std::string(bytes.begin(), bytes.end());
}

// As if damage that changed the data file had come after its clean close (a failing disk
// leaves its times alone): the mark of the close names the file as it is now, and the
// transaction it was closed at (`mark`, the mark's text before the damage).
void markCleanAsBefore(const std::string& path, const std::string& mark) {
  objectstore::detail::markClean(path);
  const std::string now = readText(path + "/clean.mark");
  const std::string text = now.substr(0, now.find('\n') + 1) + mark.substr(mark.find('\n') + 1);
  std::ofstream(path + "/clean.mark", std::ios::binary | std::ios::trunc) << text;
}

// Ids as the indexes and relations keep them: big-endian.
std::string bigEndian(uint64_t v) {
  std::string out(8, '\0');
  for (int i = 7; i >= 0; --i, v >>= 8) out[i] = static_cast<char>(v & 0xff);
  return out;
}

// The meta page (0 or 1) that LMDB uses, by the transaction each names.
int newestMeta(const std::string& path) {
  return readAt<uint64_t>(dataFile(path), kPage + 16 + 128) > readAt<uint64_t>(dataFile(path), 16 + 128) ? 1 : 0;
}
std::size_t metaTxnAt(int meta) { return meta * kPage + 16 + 128; }

enum class Outcome { Refused, Failed, Intact, Either };

const char* nameOf(Outcome o) {
  // A read that fails cleanly is as good a refusal as one at the opening.
  return o == Outcome::Refused || o == Outcome::Failed ? "refused" : o == Outcome::Intact ? "intact" : "either";
}

// Opens the store, reads every book (by id, all of them, through the year index, and with
// its tags unless `derived` is false), then writes and removes one: a clean refusal at the
// opening, a read that fails cleanly, or exactly the expected data; anything else fails the
// test.
Outcome openAndRead(const std::string& path, const Expected& expected, bool derived = true) {
  std::optional<Store> store;
  try {
    store.emplace(path, testModel());
  } catch (const objectstore::StoreCorruptError&) {
    return Outcome::Refused;
  } catch (const objectstore::ModelMismatchError&) {
    return Outcome::Refused;
  }
  try {
    auto box = store->box<Book>();
    std::map<int64_t, Expected::Entry> seen;
    for (const Book& b : box.getAll()) {
      auto& entry = seen[b.id];
      entry.title = b.title;
      entry.year = b.year;
      if (!derived) continue;
      for (const Tag& t : b.tags) entry.tags.push_back(t.label);
      std::sort(entry.tags.begin(), entry.tags.end());
    }
    auto expectedSeen = expected.books;
    if (!derived) {
      for (auto& [id, entry] : expectedSeen) entry.tags.clear();
    }
    EXPECT_EQ(seen.size(), expectedSeen.size());
    EXPECT_TRUE(seen == expectedSeen) << "a damaged store answered with wrong data";
    for (const auto& [id, entry] : expected.books) {
      const auto b = box.get(id);
      EXPECT_TRUE(b && b->title == entry.title) << "book " << id << " is not found under its id";
      if (!derived) continue;
      const auto byYear = box.query(Book_.year.equals(entry.year)).build().findIds();
      EXPECT_EQ(byYear, std::vector<int64_t>{id}) << "the year index answers wrongly for book " << id;
    }
    // The count goes through the year index, whose entries are not compared with the records
    // after a clean close.
    if (derived) EXPECT_EQ(box.query(Book_.year.greaterThan(0)).build().count(), expected.books.size());
    // A write goes through the pages that a read does not touch.
    Book extra;
    extra.title = "written after the check";
    box.put(extra);
    EXPECT_TRUE(box.remove(extra.id));
    return Outcome::Intact;
  } catch (const objectstore::StoreCorruptError&) {
    return Outcome::Failed;
  }
}

// Forks a child that runs fn and ends with its result.
pid_t spawn(const std::function<int()>& fn) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    int code = 99;
    try {
      code = fn();
    } catch (...) {
    }
    ::_exit(code);
  }
  return pid;
}

int waitFor(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

// Checks the outcome of opening a damaged store, and that what was found is not forgotten:
// damage refused or met by a read refuses the next opening too (so that the store is moved
// aside), and an intact store opens again without a walk and keeps its data.
void expectOutcome(const std::string& path, const Expected& expected, Outcome want, bool derived = true) {
  const Outcome got = openAndRead(path, expected, derived);
  if (want != Outcome::Either) {
    EXPECT_STREQ(nameOf(got), nameOf(want));
  }
  if (got == Outcome::Intact) {
    EXPECT_EQ(openAndRead(path, expected, derived), Outcome::Intact);
  } else {
    EXPECT_EQ(openAndRead(path, expected, derived), Outcome::Refused) << "the damage was forgotten";
  }
}

}  // namespace

TEST(StoreFiles, DamagedStoresAreRefusedCleanlyOrReadIntact) {
  struct Case {
    std::string name;
    std::function<void(const std::string& path)> damage;
    Outcome expected;
    // The damage reaches the file after a clean close without changing its times (as a
    // failing disk does): the opening does not walk the records.
    bool afterCleanClose = false;
  };
  auto truncateTo = [](double fraction) {
    return [fraction](const std::string& path) {
      const auto size = fs::file_size(dataFile(path));
      fs::resize_file(dataFile(path), static_cast<uintmax_t>(static_cast<double>(size) * fraction));
    };
  };
  auto bookKey = [](const std::string& path, int64_t id) { return locate(path, "e3", MDB_INTEGERKEY, nativeKey(id)); };
  std::vector<Case> cases = {
      {"truncated to half", truncateTo(0.5), Outcome::Refused},
      {"truncated to a tenth", truncateTo(0.1), Outcome::Refused},
      {"truncated by one page",
       [](const std::string& path) {
         fs::resize_file(dataFile(path), fs::file_size(dataFile(path)) - kPage);
       },
       Outcome::Refused},
      {"truncated to one page", [](const std::string& path) { fs::resize_file(dataFile(path), kPage); },
       Outcome::Refused},
      {"truncated inside the first meta page",
       [](const std::string& path) { fs::resize_file(dataFile(path), 100); }, Outcome::Refused},
      {"zero length", [](const std::string& path) { fs::resize_file(dataFile(path), 0); },
       Outcome::Refused},
      {"first meta page zeroed", [](const std::string& path) { zeroPage(dataFile(path), 0); },
       Outcome::Refused},
      {"second meta page zeroed", [](const std::string& path) { zeroPage(dataFile(path), 1); },
       Outcome::Refused},
      {"a data page zeroed", [](const std::string& path) { zeroPage(dataFile(path), 2); },
       Outcome::Either},
      {"a middle page zeroed",
       [](const std::string& path) { zeroPage(dataFile(path), fs::file_size(dataFile(path)) / 8192); },
       Outcome::Either},
      {"the last page zeroed",
       [](const std::string& path) {
         zeroPage(dataFile(path), fs::file_size(dataFile(path)) / kPage - 1);
       },
       Outcome::Either},
      {"a bit flipped inside a record",
       [](const std::string& path) {
         const auto at = find(dataFile(path), "title-123");
         ASSERT_FALSE(at.empty());
         for (auto offset : at) flipBit(dataFile(path), offset + 7, 0);
       },
       Outcome::Refused},
      {"a bit flipped inside a record after a clean close",
       [](const std::string& path) {
         for (auto offset : find(dataFile(path), "title-123")) flipBit(dataFile(path), offset + 7, 0);
       },
       Outcome::Refused, true},
      // Reads never look at the upper bound of a page's free space; the walk passes, and the
      // first write to the page would copy it past its end.
      {"the metadata page's bound of its free space beyond the page",
       [](const std::string& path) {
         const uint16_t upper = 0x1f00;
         writeAt(dataFile(path), formatRecord(path).key / kPage * kPage + 14, &upper, 2);
       },
       Outcome::Refused},
      {"the metadata page's bound of its free space beyond the page after a clean close",
       [](const std::string& path) {
         const uint16_t upper = 0x1f00;
         writeAt(dataFile(path), formatRecord(path).key / kPage * kPage + 14, &upper, 2);
       },
       Outcome::Refused, true},
      {"a record's size beyond its page after a clean close",
       [&](const std::string& path) {
         const Entry at = bookKey(path, 124);
         // The node's header (data size in two halves, flags, key size) before its key.
         const uint16_t low = 3000;
         writeAt(dataFile(path), at.key - 8, &low, 2);
       },
       Outcome::Refused, true},
      {"a record's key raised to another id after a clean close",
       [&](const std::string& path) { flipBit(dataFile(path), bookKey(path, 13).key + 3, 7); },
       Outcome::Refused, true},
      {"the last record's key raised by one after a clean close",
       [&](const std::string& path) { flipBit(dataFile(path), bookKey(path, kBooks).key, 0); },
       Outcome::Refused, true},
      // LMDB follows the damaged key, and searches (and writes) go to the wrong page: reads
      // of the books from 89 on answered "not found", then the process died of SIGBUS.
      {"a branch key of the records raised after a clean close",
       [](const std::string& path) {
         const std::size_t at = branchKey(path, nativeKey(89));
         if (at) flipBit(dataFile(path), at + 2, 4);
       },
       Outcome::Refused, true},
      // The key runs over the value and beyond: a count through the index answered 3.
      {"the size of an index key raised after a clean close",
       [](const std::string& path) {
         const Entry at = locate(path, "i3", MDB_DUPSORT | MDB_DUPFIXED, bigEndian((1ull << 63) + 1903));
         flipBit(dataFile(path), at.key - 2, 7);
       },
       Outcome::Refused, true},
      {"an id in a relation changed",
       [](const std::string& path) {
         // Book 61 (the 60th) holds tags 1 and 3.
         const Entry at = locate(path, "r3", MDB_DUPSORT | MDB_DUPFIXED, bigEndian(61), bigEndian(3));
         flipBit(dataFile(path), at.value + 7, 2);
       },
       Outcome::Refused},
      {"an id in the year index changed",
       [](const std::string& path) {
         // keyOfInt: the year with its sign bit flipped, big-endian.
         const Entry at = locate(path, "i3", MDB_DUPSORT | MDB_DUPFIXED, bigEndian((1ull << 63) + 1900 + 120),
                                 bigEndian(121));
         flipBit(dataFile(path), at.value + 7, 0);
       },
       Outcome::Intact},
      // After a clean close the entries are not compared with the records at the opening:
      // the read that meets one finds it disagreeing with its record or its other direction.
      {"an id in the year index changed into another book's after a clean close",
       [](const std::string& path) {
         const Entry at = locate(path, "i3", MDB_DUPSORT | MDB_DUPFIXED, bigEndian((1ull << 63) + 1900 + 120),
                                 bigEndian(121));
         flipBit(dataFile(path), at.value + 7, 0);  // book 120, of another year
       },
       Outcome::Refused, true},
      {"an id in the year index changed into one of no book after a clean close",
       [](const std::string& path) {
         const Entry at = locate(path, "i3", MDB_DUPSORT | MDB_DUPFIXED, bigEndian((1ull << 63) + 1900 + 120),
                                 bigEndian(121));
         flipBit(dataFile(path), at.value + 6, 6);
       },
       Outcome::Refused, true},
      {"a target in a relation changed after a clean close",
       [](const std::string& path) {
         const Entry at = locate(path, "r3", MDB_DUPSORT | MDB_DUPFIXED, bigEndian(61), bigEndian(3));
         flipBit(dataFile(path), at.value + 7, 0);  // tag 2, which book 61 does not hold
       },
       Outcome::Refused, true},
      {"an owner in the reverse direction of a relation changed after a clean close",
       [](const std::string& path) {
         const Entry at = locate(path, "b3", MDB_DUPSORT | MDB_DUPFIXED, bigEndian(3), bigEndian(61));
         flipBit(dataFile(path), at.value + 7, 0);  // book 60, which holds no tags
       },
       Outcome::Refused, true},
      {"the format record's key damaged",
       [](const std::string& path) {
         flipBit(dataFile(path), formatRecord(path).key, 0);  // "F" becomes "G"
       },
       Outcome::Refused},
      {"the format record damaged",
       [](const std::string& path) { flipBit(dataFile(path), formatRecord(path).value + 3, 1); },
       Outcome::Refused},
      // LMDB takes the meta page of the larger transaction: one damaged to name an older
      // transaction gives the state before the last commit, without a word.
      {"the newest meta page names an older transaction after a clean close",
       [](const std::string& path) {
         const std::size_t at = metaTxnAt(newestMeta(path));
         const uint64_t older = readAt<uint64_t>(dataFile(path), at) - 2;
         writeAt(dataFile(path), at, &older, sizeof older);
       },
       Outcome::Refused, true},
      {"the older meta page names a later transaction",
       [](const std::string& path) {
         const std::size_t at = metaTxnAt(1 - newestMeta(path));
         const uint64_t later = readAt<uint64_t>(dataFile(path), at) + (1ull << 20);
         writeAt(dataFile(path), at, &later, sizeof later);
       },
       Outcome::Refused},
      {"a lock left by a process that died with the store open",
       [](const std::string& path) {
         int ready[2];
         ASSERT_EQ(::pipe(ready), 0);
         const pid_t child = spawn([&] {
           Store store(path, testModel());
           Book b;
           b.title = "never committed";
           store.runInTransaction(objectstore::TxMode::Write, [&] {
             store.box<Book>().put(b);
             char c = 'r';
             if (::write(ready[1], &c, 1) != 1) return;
             ::pause();  // killed inside the transaction
           });
           return 0;
         });
         char c = 0;
         ASSERT_EQ(::read(ready[0], &c, 1), 1);
         ::kill(child, SIGKILL);
         EXPECT_TRUE(WIFSIGNALED(waitFor(child)));
         ::close(ready[0]);
         ::close(ready[1]);
         EXPECT_TRUE(fs::exists(path + "/store.lock"));
       },
       Outcome::Intact},
      // LMDB ends the process on what it finds impossible: the store it had open is walked
      // at the next opening, which finds the damage that the clean close hid.
      {"a process that stopped inside a store damaged after a clean close",
       [](const std::string& path) {
         for (auto offset : find(dataFile(path), "title-123")) flipBit(dataFile(path), offset + 7, 0);
         objectstore::detail::markClean(path);
         const pid_t child = spawn([&] {
           Store store(path, testModel());
           store.runInTransaction(objectstore::TxMode::Read, [] { ::abort(); });
           return 0;
         });
         EXPECT_TRUE(WIFSIGNALED(waitFor(child)));
       },
       Outcome::Refused},
  };
  // Random bit flips anywhere past the meta pages.
  const unsigned seed = testSeed();
  for (int round = 0; round < 6; ++round) {
    cases.push_back({"random bit flips, round " + std::to_string(round),
                     [seed, round](const std::string& path) {
                       std::mt19937 rng(seed + static_cast<unsigned>(round));
                       const auto size = fs::file_size(dataFile(path));
                       for (int i = 0; i < 12; ++i) {
                         flipBit(dataFile(path), 8192 + rng() % (size - 8192),
                                 static_cast<int>(rng() % 8));
                       }
                     },
                     Outcome::Either});
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " (seed " + std::to_string(seed) + ")");
    TempDir dir;
    const std::string path = dir.sub("db");
    const auto expected = fill(path);
    const std::string mark = readText(path + "/clean.mark");
    c.damage(path);
    if (c.afterCleanClose) markCleanAsBefore(path, mark);
    expectOutcome(path, expected, c.expected);
  }
}

// Damage after a clean close, without a walk at the opening, as a failing disk leaves it: many
// single bit flips anywhere past the meta pages. No crash (the sanitizer build checks every
// read), and the records, their tags and what the year index answers are exactly right or
// refused; what is refused stays refused. The index and relation entries carry no checksum:
// after a clean close only their reads compare them with the records.
TEST(StoreFiles, BitFlipsAfterACleanCloseAreRefusedOrReadIntact) {
  TempDir dir;
  const std::string pristine = dir.sub("pristine"), path = dir.sub("db");
  const auto expected = fill(pristine);
  const auto size = fs::file_size(dataFile(pristine));
  auto flipAndRead = [&](std::size_t offset, int bit, const std::string& trace) {
    SCOPED_TRACE(trace + ", bit " + std::to_string(bit) + " at " + std::to_string(offset));
    fs::remove_all(path);
    fs::create_directories(path);
    fs::copy_file(dataFile(pristine), dataFile(path));
    fs::copy_file(pristine + "/clean.mark", path + "/clean.mark");
    const std::string mark = readText(path + "/clean.mark");
    flipBit(dataFile(path), offset, bit);
    markCleanAsBefore(path, mark);
    expectOutcome(path, expected, Outcome::Either);
  };
  // Flips that once went unnoticed: ids and keys in leaf pages of the year index and of the
  // tags relation, which a query or a book's tags read without comparing with the records (the
  // last year's key raised past all others, 262769); and a page marked as one a write keeps
  // (32779), which made the write after the reads fail inside LMDB.
  const std::pair<std::size_t, int> known[] = {{49487, 0}, {36383, 1}, {263189, 4}, {33742, 4},
                                               {263498, 7}, {262769, 6}, {32779, 7}};
  for (const auto& [offset, bit] : known) {
    if (offset < size) flipAndRead(offset, bit, "known flip");
  }
  const unsigned seed = testSeed();
  std::mt19937 rng(seed);
  for (int round = 0; round < 120; ++round) {
    const std::size_t offset = 2 * kPage + rng() % (size - 2 * kPage);
    const int bit = static_cast<int>(rng() % 8);
    flipAndRead(offset, bit, "seed " + std::to_string(seed));
  }
}

// Damage that reaches the file while the store is open, so that no check at
// the opening sees it: the record's checksum refuses the damaged value.
TEST(StoreFiles, ADamagedRecordIsAnErrorNotAWrongValue) {
  TempDir dir;
  const std::string path = dir.sub("db");
  Store store(path, testModel());
  auto box = store.box<Book>();
  Book target;
  target.title = "checksum-target";
  target.year = 2024;
  box.put(target);
  Book other;
  other.title = "kept";
  box.put(other);

  const auto at = find(dataFile(path), "checksum-target");
  ASSERT_FALSE(at.empty());
  for (auto offset : at) flipBit(dataFile(path), offset + 3, 2);

  EXPECT_THROW(box.get(target.id), objectstore::CorruptRecordError);
  EXPECT_THROW(box.getAll(), objectstore::StoreCorruptError);
  EXPECT_THROW(box.query(Book_.title.equals("checksum-target")).build().find(),
               objectstore::StoreCorruptError);
  EXPECT_THROW(box.query(Book_.year.greaterThan(0)).build().count(), objectstore::StoreCorruptError);
  EXPECT_EQ(box.get(other.id)->title, "kept");
  // The damaged record can still be replaced.
  target.title = "written again";
  box.put(target);
  EXPECT_EQ(box.get(target.id)->title, "written again");
}

// A process killed while it made a new store leaves what the kill left: a mark and a data
// file without meta pages (never a commit) is made anew; the same file without the mark is
// a store that lost its data, and is refused.
TEST(StoreFiles, AStoreKilledWhileBeingMadeIsMadeAnew) {
  struct Case {
    const char* name;
    bool mark;
    std::size_t dataBytes;
    bool opens;
  };
  const std::vector<Case> cases = {
      {"mark and an empty data file", true, 0, true},
      {"mark and part of the first meta page", true, 100, true},
      {"an empty data file without the mark", false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.sub("db");
    fs::create_directories(path);
    if (c.mark) std::ofstream(path + "/creating.mark").flush();
    {
      std::ofstream data(dataFile(path), std::ios::binary);
      data << std::string(c.dataBytes, '\0');
    }
    if (!c.opens) {
      EXPECT_THROW(Store(path, testModel()), objectstore::StoreCorruptError);
      continue;
    }
    {
      Store store(path, testModel());
      EXPECT_EQ(store.box<Book>().count(), 0u);
      Book b;
      b.title = "after the kill";
      store.box<Book>().put(b);
    }
    EXPECT_FALSE(fs::exists(path + "/creating.mark"));
    Store store(path, testModel());
    EXPECT_EQ(store.box<Book>().getAll().at(0).title, "after the kill");
  }
  // Killed after the meta pages were written, before the mark went: the store is whole.
  TempDir dir;
  const std::string path = dir.sub("db");
  const Expected expected = fill(path);
  std::ofstream(path + "/creating.mark").flush();
  Store store(path, testModel());
  EXPECT_EQ(store.box<Book>().count(), expected.books.size());
}

TEST(StoreFiles, ASecondProcessIsRefusedWhileTheFirstHoldsTheStore) {
  TempDir dir;
  const std::string path = dir.sub("db");
  int ready[2], quit[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(quit), 0);
  const pid_t child = spawn([&] {
    Store store(path, testModel());
    Book b;
    b.title = "from the first process";
    store.box<Book>().put(b);
    char c = 'r';
    if (::write(ready[1], &c, 1) != 1) return 1;
    if (::read(quit[0], &c, 1) != 1) return 2;
    return 0;
  });
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  EXPECT_THROW(Store(path, testModel()), objectstore::StoreAlreadyOpenError);
  EXPECT_THROW(Store::removeDbFiles(path), objectstore::StoreAlreadyOpenError);
  EXPECT_FALSE(Store::isOpen(path)) << "the refusal leaves nothing open here";
  c = 'q';
  ASSERT_EQ(::write(quit[1], &c, 1), 1);
  const int status = waitFor(child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  for (int fd : {ready[0], ready[1], quit[0], quit[1]}) ::close(fd);

  Store store(path, testModel());
  auto all = store.box<Book>().getAll();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].title, "from the first process");
}

// A writer that the lock does not stop (a program that bypasses it) adds a
// record while this store is open: the next new id still comes from the
// committed state, so nothing is overwritten.
TEST(StoreFiles, NewIdsComeFromTheCommittedState) {
  TempDir dir;
  const std::string path = dir.sub("db");
  int go[2], done[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(done), 0);
  // Forked before this process opens the store, so that it shares nothing of it.
  const pid_t child = spawn([&] {
    char c = 0;
    if (::read(go[0], &c, 1) != 1) return 1;
    MDB_env* env = nullptr;
    mdb_env_create(&env);
    mdb_env_set_maxdbs(env, 64);
    mdb_env_set_mapsize(env, std::size_t{1} << 31);
    if (mdb_env_open(env, path.c_str(), 0, 0600) != 0) return 2;
    MDB_txn* txn = nullptr;
    if (mdb_txn_begin(env, nullptr, 0, &txn) != 0) return 3;
    MDB_dbi books = 0, meta = 0;
    if (mdb_dbi_open(txn, "e3", MDB_INTEGERKEY, &books) != 0) return 4;
    if (mdb_dbi_open(txn, "meta", 0, &meta) != 0) return 5;
    int64_t first = 1, second = 2;
    MDB_val k{sizeof first, &first}, v;
    if (mdb_get(txn, books, &k, &v) != 0) return 6;
    std::vector<uint8_t> copy(static_cast<const uint8_t*>(v.mv_data),
                              static_cast<const uint8_t*>(v.mv_data) + v.mv_size);
    // The copy as a record of its own: its id field names its new key, under a new checksum.
    const std::size_t size = copy.size() - objectstore::detail::kChecksumSize;
    uint32_t root = 0;
    std::memcpy(&root, copy.data(), 4);
    const uint16_t idField = objectstore::detail::RecordView(copy.data(), size).fieldOffset(0);
    std::memcpy(copy.data() + root + idField, &second, sizeof second);
    objectstore::detail::writeChecksum(copy.data(), size, copy.data() + size);
    k = MDB_val{sizeof second, &second};
    v = MDB_val{copy.size(), copy.data()};
    if (mdb_put(txn, books, &k, &v, MDB_NOOVERWRITE) != 0) return 7;
    std::string seq = "S3";
    MDB_val sk{seq.size(), seq.data()}, sv{sizeof second, &second};
    if (mdb_put(txn, meta, &sk, &sv, 0) != 0) return 8;
    if (mdb_txn_commit(txn) != 0) return 9;
    mdb_env_close(env);
    c = 'd';
    return ::write(done[1], &c, 1) == 1 ? 0 : 10;
  });

  Store store(path, testModel());
  auto box = store.box<Book>();
  Book first;
  first.title = "first";
  box.put(first);
  ASSERT_EQ(first.id, 1);
  char c = 'g';
  ASSERT_EQ(::write(go[1], &c, 1), 1);
  ASSERT_EQ(::read(done[0], &c, 1), 1);
  const int status = waitFor(child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  for (int fd : {go[0], go[1], done[0], done[1]}) ::close(fd);

  Book next;
  next.title = "next";
  box.put(next);
  EXPECT_EQ(next.id, 3);
  EXPECT_EQ(box.get(2)->title, "first") << "the other writer's record was overwritten";
  EXPECT_EQ(box.count(), 3u);
}

// Rewrites a store as the earlier format left it: no format record and, with `records`,
// records without the checksum after them. Without `records` it is a store of this format
// whose format record is lost.
void dropFormat(const std::string& path, bool records) {
  MDB_env* env = nullptr;
  mdb_env_create(&env);
  mdb_env_set_maxdbs(env, 64);
  ASSERT_EQ(mdb_env_open(env, path.c_str(), 0, 0600), 0);
  MDB_txn* txn = nullptr;
  ASSERT_EQ(mdb_txn_begin(env, nullptr, 0, &txn), 0);
  MDB_dbi meta = 0;
  ASSERT_EQ(mdb_dbi_open(txn, "meta", 0, &meta), 0);
  std::string key = "F";
  MDB_val k{key.size(), key.data()};
  ASSERT_EQ(mdb_del(txn, meta, &k, nullptr), 0);
  for (const char* table : {"e1", "e2", "e3", "e4"}) {
    if (!records) break;
    MDB_dbi dbi = 0;
    ASSERT_EQ(mdb_dbi_open(txn, table, MDB_INTEGERKEY, &dbi), 0);
    std::map<int64_t, std::string> rows;
    MDB_cursor* cursor = nullptr;
    ASSERT_EQ(mdb_cursor_open(txn, dbi, &cursor), 0);
    MDB_val rk, rv;
    for (int rc = mdb_cursor_get(cursor, &rk, &rv, MDB_FIRST); rc == 0; rc = mdb_cursor_get(cursor, &rk, &rv, MDB_NEXT)) {
      int64_t id = 0;
      std::memcpy(&id, rk.mv_data, 8);
      rows[id].assign(static_cast<const char*>(rv.mv_data), rv.mv_size - objectstore::detail::kChecksumSize);
    }
    mdb_cursor_close(cursor);
    for (auto& [id, bytes] : rows) {
      int64_t copy = id;
      MDB_val wk{sizeof copy, &copy}, wv{bytes.size(), bytes.data()};
      ASSERT_EQ(mdb_put(txn, dbi, &wk, &wv, 0), 0);
    }
  }
  ASSERT_EQ(mdb_txn_commit(txn), 0);
  mdb_env_close(env);
}

// Only a store positively of the earlier format is one to wipe; a store of this format that
// lost its format record is damaged, and must be kept.
TEST(StoreFiles, OnlyAStoreOfTheEarlierRecordFormatIsRefusedAsOne) {
  TempDir dir;
  const std::string earlier = dir.sub("earlier"), lost = dir.sub("lost");
  fill(earlier);
  dropFormat(earlier, true);
  EXPECT_THROW(Store(earlier, testModel()), objectstore::StoreFormatError);
  EXPECT_FALSE(Store::isOpen(earlier));
  fill(lost);
  dropFormat(lost, false);
  EXPECT_THROW(Store(lost, testModel()), objectstore::StoreCorruptError);
}
