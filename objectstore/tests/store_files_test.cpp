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

#include "test_entities.h"

using namespace testentities;
using objectstore::Store;

namespace {

namespace fs = std::filesystem;

constexpr int kBooks = 300;

std::string titleOf(int i) {
  // Every seventh title is long enough to need pages of its own.
  return i % 7 == 0 ? "long-" + std::to_string(i) + std::string(6000, 'x') : "title-" + std::to_string(i);
}

// A store of kBooks books, closed cleanly; the expected titles by id.
std::map<int64_t, std::string> fill(const std::string& path) {
  Store store(path, testModel());
  auto box = store.box<Book>();
  std::vector<Book> books(kBooks);
  for (int i = 0; i < kBooks; ++i) {
    books[i].title = titleOf(i);
    books[i].year = 1900 + i;
    books[i].keywords = {"k" + std::to_string(i % 5)};
  }
  box.putMany(books);
  std::map<int64_t, std::string> expected;
  for (const auto& b : books) expected[b.id] = b.title;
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

void zeroPage(const std::string& file, std::size_t page) {
  const std::vector<char> zeros(4096, 0);
  writeAt(file, page * 4096, zeros.data(), zeros.size());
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

enum class Outcome { Refused, Intact, Either };

const char* nameOf(Outcome o) {
  return o == Outcome::Refused ? "refused" : o == Outcome::Intact ? "intact" : "either";
}

// Opens the store and reads every book: a clean refusal, or exactly the
// expected data; anything else fails the test.
Outcome openAndRead(const std::string& path, const std::map<int64_t, std::string>& expected) {
  try {
    Store store(path, testModel());
    auto box = store.box<Book>();
    std::map<int64_t, std::string> seen;
    for (const Book& b : box.getAll()) seen[b.id] = b.title;
    auto q = box.query(Book_.year.greaterThan(0)).build();
    EXPECT_EQ(q.count(), expected.size());
    EXPECT_EQ(seen, expected) << "a damaged store answered with wrong data";
    return Outcome::Intact;
  } catch (const objectstore::StoreCorruptError&) {
    return Outcome::Refused;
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

}  // namespace

TEST(StoreFiles, DamagedStoresAreRefusedCleanlyOrReadIntact) {
  struct Case {
    std::string name;
    std::function<void(const std::string& path)> damage;
    Outcome expected;
  };
  auto truncateTo = [](double fraction) {
    return [fraction](const std::string& path) {
      const auto size = fs::file_size(dataFile(path));
      fs::resize_file(dataFile(path), static_cast<uintmax_t>(static_cast<double>(size) * fraction));
    };
  };
  std::vector<Case> cases = {
      {"truncated to half", truncateTo(0.5), Outcome::Refused},
      {"truncated to a tenth", truncateTo(0.1), Outcome::Refused},
      {"truncated by one page",
       [](const std::string& path) {
         fs::resize_file(dataFile(path), fs::file_size(dataFile(path)) - 4096);
       },
       Outcome::Refused},
      {"truncated to one page", [](const std::string& path) { fs::resize_file(dataFile(path), 4096); },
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
         zeroPage(dataFile(path), fs::file_size(dataFile(path)) / 4096 - 1);
       },
       Outcome::Either},
      {"a bit flipped inside a record",
       [](const std::string& path) {
         const auto at = find(dataFile(path), "title-123");
         ASSERT_FALSE(at.empty());
         for (auto offset : at) flipBit(dataFile(path), offset + 7, 0);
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
  };
  // Random bit flips anywhere past the meta pages.
  const unsigned seed = static_cast<unsigned>(std::random_device{}());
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
    c.damage(path);
    const Outcome got = openAndRead(path, expected);
    if (c.expected != Outcome::Either) {
      EXPECT_STREQ(nameOf(got), nameOf(c.expected));
    }
    if (got == Outcome::Intact) {
      // An intact store opens again without a walk and keeps its data.
      EXPECT_EQ(openAndRead(path, expected), Outcome::Intact);
    }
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
    std::vector<char> copy(static_cast<const char*>(v.mv_data),
                           static_cast<const char*>(v.mv_data) + v.mv_size);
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

TEST(StoreFiles, AStoreOfTheEarlierRecordFormatIsRefused) {
  TempDir dir;
  const std::string path = dir.sub("db");
  fill(path);
  {
    // Records of the earlier format carried no checksum and the store no format.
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
    ASSERT_EQ(mdb_txn_commit(txn), 0);
    mdb_env_close(env);
  }
  EXPECT_THROW(Store(path, testModel()), objectstore::StoreFormatError);
  EXPECT_FALSE(Store::isOpen(path));
}
