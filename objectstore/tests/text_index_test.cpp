// Text and composite indexes: a query answers the same with them as without them, and the
// stored text index always equals one built afresh from the records.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <random>
#include <thread>

#include "store_impl.h"
#include "test_entities.h"

using namespace testentities;
using objectstore::Condition;
using objectstore::Order;
using objectstore::Store;

namespace {

constexpr uint32_t kTitleIndex = 5;

// The test model, its Book with a text index over serverId and title and a composite index
// over year and availability, or without them.
objectstore::ModelDefinition model(bool indexed) {
  auto book = bookDef();
  if (indexed) book.textIndex({kTitleIndex, 5005}, {2, 3}).compositeIndex({6, 5006}, {4, 6});
  objectstore::ModelDefinition m;
  m.add(authorDef()).add(tagDef()).add(book).add(settingDef());
  m.lastEntityId({4, 1004})
      .lastIndexId(indexed ? objectstore::IdUid{6, 5006} : objectstore::IdUid{4, 5004})
      .lastRelationId({3, 7003});
  return m;
}

// Titles of Persian words, Persian and ASCII digits, Latin text, and a few texts that hold a
// stray byte or are cut inside a character.
const char* const kWords[] = {"ولیعصر", "میرداماد", "نوساز", "پلاک ۱۲", "پلاک 12", "کد ٣٤٥",
                              "Niavaran", "sunny flat", "ونک", "سعادت آباد"};

std::string randomTitle(std::mt19937& rng) {
  std::string title;
  const int words = 1 + static_cast<int>(rng() % 4);
  for (int i = 0; i < words; ++i) {
    if (!title.empty()) title += "، ";
    title += kWords[rng() % std::size(kWords)];
  }
  switch (rng() % 25) {
    case 0:
      title += "\xff\xfe broken";
      break;
    case 1:
      title.resize(title.size() - 1);  // may end inside a character
      break;
    case 2:
      title = "";
      break;
    default:
      break;
  }
  if (rng() % 500 == 0) title += " unique-needle";
  return title;
}

Book randomBook(std::mt19937& rng, int64_t i) {
  Book b;
  b.title = randomTitle(rng);
  if (rng() % 3 == 0) b.serverId = "srv-" + std::to_string(i) + "-" + kWords[rng() % std::size(kWords)];
  b.year = 1990 + static_cast<int64_t>(rng() % 8);
  b.available = rng() % 2 == 0;
  b.pages = static_cast<int64_t>(rng() % 500);
  return b;
}

std::vector<int64_t> ids(const std::vector<Book>& books) {
  std::vector<int64_t> out;
  for (const auto& b : books) out.push_back(b.id);
  return out;
}

struct SearchCase {
  const char* name;
  std::function<Condition<Book>()> condition;
};

// Conditions a text or composite index may answer, and some it cannot.
std::vector<SearchCase> searchCases() {
  const auto anyText = [](const std::string& t) {
    return Book_.title.contains(t) | Book_.serverId.contains(t);
  };
  return {
      {"Persian text", [=] { return anyText("میرداماد"); }},
      {"Persian text in the title", [] { return Book_.title.contains("سعادت آ"); }},
      {"ASCII digits", [=] { return anyText("ک 12"); }},
      {"Persian digits", [=] { return anyText("ک ۱۲"); }},
      {"Arabic-Indic digits", [=] { return anyText("٣٤٥"); }},
      {"a code or a text", [=] { return anyText("ونک") | Book_.year.equals(1993); }},
      {"a rare term", [=] { return anyText("unique-needle"); }},
      {"a term of no record", [=] { return anyText("کلنگی"); }},
      {"a term in most records", [=] { return anyText("،"); }},
      {"an empty term", [=] { return anyText(""); }},
      {"a term of two characters", [=] { return anyText("ون"); }},
      {"a term starting inside a character",
       [=] { return anyText(std::string("میرداماد").substr(1)); }},
      {"a term with a stray byte", [=] { return anyText("\xff\xfe br"); }},
      {"a search and the composite pair",
       [=] {
         return Book_.year.equals(1993) & Book_.available.equals(true) & anyText("نوساز");
       }},
      {"the composite pair alone",
       [] { return Book_.available.equals(false) & Book_.year.equals(1995); }},
      {"the pair and a range", [] {
         return Book_.year.equals(1991) & Book_.pages.between(100, 300) &
                Book_.available.equals(true);
       }},
  };
}

// Every case as pages of a list ordered by year (newest first), as a count and as one pass of
// counts, in a store with the indexes and one without.
void expectSameAnswers(Store& indexed, Store& plain, const std::string& when) {
  auto withIndex = indexed.box<Book>();
  auto withoutIndex = plain.box<Book>();
  using Q = objectstore::Query<Book>;
  std::vector<Q> indexedQueries, plainQueries;
  for (const auto& c : searchCases()) {
    auto a = withIndex.query(c.condition()).order(Book_.year, Order::Descending).build();
    auto b = withoutIndex.query(c.condition()).order(Book_.year, Order::Descending).build();
    const auto all = b.offset(0).limit(0).findIds();
    EXPECT_EQ(a.offset(0).limit(0).findIds(), all) << c.name << ", " << when;
    for (uint64_t offset : {0u, 100u, 250u}) {
      EXPECT_EQ(ids(a.offset(offset).limit(100).find()), ids(b.offset(offset).limit(100).find()))
          << c.name << " from " << offset << ", " << when;
    }
    EXPECT_EQ(a.count(), all.size()) << c.name << ", " << when;
    indexedQueries.push_back(withIndex.query(c.condition()).build());
    plainQueries.push_back(withoutIndex.query(c.condition()).build());
  }
  EXPECT_EQ(Q::countEach(indexedQueries), Q::countEach(plainQueries)) << when;
}

void expectIndexRebuilt(Store& store, const std::string& when, bool holdsTexts = true) {
  store.runInTransaction(objectstore::TxMode::Read, [&] {
    auto& impl = *store.impl();
    const uint32_t book = objectstore::detail::entityIdFor(impl, typeid(Book));
    const auto stored = objectstore::detail::textIndexBlocks(impl, book, kTitleIndex);
    if (holdsTexts) {
      EXPECT_FALSE(stored.empty()) << when;
    }
    EXPECT_TRUE(stored == objectstore::detail::textIndexRebuilt(impl, book, kTitleIndex)) << when;
  });
}

TEST(TextIndex, SearchesFindTheSameRecordsInTheSameOrderWithAndWithoutTheIndexes) {
  TempDir dir;
  std::mt19937 rng(11);
  std::vector<Book> books;
  for (int i = 0; i < 3000; ++i) books.push_back(randomBook(rng, i));
  // The indexed store gets its records before its indexes: opening it builds them.
  {
    Store early(dir.sub("indexed"), model(false));
    auto copy = books;
    early.box<Book>().putMany(copy);
  }
  Store indexed(dir.sub("indexed"), model(true));
  Store plain(dir.sub("plain"), model(false));
  plain.box<Book>().putMany(books);
  expectIndexRebuilt(indexed, "built on opening");
  expectSameAnswers(indexed, plain, "built on opening");

  // Changed texts, changed pairs, removals; a search inside the writing transaction sees them.
  for (Store* store : {&indexed, &plain}) {
    std::mt19937 same(5);
    store->runInTransaction(objectstore::TxMode::Write, [&] {
      auto box = store->box<Book>();
      for (int64_t id = 1; id <= 3000; id += 3) {
        auto b = box.get(id);
        if (!b) continue;
        b->title = randomTitle(same);
        b->year = 1990 + static_cast<int64_t>(same() % 8);
        box.put(*b);
      }
      for (int64_t id = 2; id <= 3000; id += 17) box.remove(id);
      const auto found = box.query(Book_.title.contains("میرداماد")).build().findIds();
      for (int64_t id : found) {
        const auto b = box.get(id);
        ASSERT_TRUE(b.has_value());
        EXPECT_NE(b->title.find("میرداماد"), std::string::npos);
      }
    });
  }
  expectIndexRebuilt(indexed, "after changes");
  expectSameAnswers(indexed, plain, "after changes");
}

TEST(TextIndex, EqualsARebuildAfterRandomWritesFailedTransactionsAndReopening) {
  TempDir dir;
  std::mt19937 rng(3);
  int64_t serial = 0;
  {
    Store store(dir.path(), model(true));
    auto box = store.box<Book>();
    for (int round = 0; round < 40; ++round) {
      switch (rng() % 5) {
        case 0: {  // a batch of new records
          std::vector<Book> batch;
          for (int i = 0; i < 200; ++i) batch.push_back(randomBook(rng, ++serial));
          box.putMany(batch);
          break;
        }
        case 1: {  // rewrites of stored records, some to empty or absent texts
          auto all = box.getAll();
          for (auto& b : all) {
            if (rng() % 4 != 0) continue;
            b.title = rng() % 6 == 0 ? std::string() : randomTitle(rng);
            if (rng() % 5 == 0) b.serverId.reset();
          }
          box.putMany(all);
          break;
        }
        case 2: {  // removals
          auto stored = box.getAll();
          std::vector<int64_t> gone;
          for (const auto& b : stored)
            if (rng() % 5 == 0) gone.push_back(b.id);
          box.removeMany(gone);
          break;
        }
        case 3: {  // a nested write that fails on a taken server id leaves nothing behind
          auto stored = box.getAll();
          const auto taken = std::find_if(stored.begin(), stored.end(),
                                          [](const Book& b) { return b.serverId.has_value(); });
          if (taken == stored.end()) break;
          store.runInTransaction(objectstore::TxMode::Write, [&] {
            Book first = randomBook(rng, ++serial);
            box.put(first);
            std::vector<Book> clash{randomBook(rng, ++serial), randomBook(rng, ++serial)};
            clash[1].serverId = taken->serverId;
            EXPECT_THROW(box.putMany(clash), objectstore::UniqueViolationError);
          });
          break;
        }
        default: {  // a whole transaction that fails
          EXPECT_THROW(store.runInTransaction(objectstore::TxMode::Write,
                                              [&] {
                                                std::vector<Book> batch;
                                                for (int i = 0; i < 50; ++i)
                                                  batch.push_back(randomBook(rng, ++serial));
                                                box.putMany(batch);
                                                throw std::runtime_error("given up");
                                              }),
                       std::runtime_error);
          break;
        }
      }
      expectIndexRebuilt(store, "round " + std::to_string(round), box.count() > 100);
    }
    // All records gone, then new ones: no bit of the old ones stays.
    box.removeAll();
    std::vector<Book> fresh;
    for (int i = 0; i < 30; ++i) fresh.push_back(randomBook(rng, ++serial));
    box.putMany(fresh);
    expectIndexRebuilt(store, "after removing all");
    for (int i = 0; i < 600; ++i) fresh.push_back(randomBook(rng, ++serial));
    box.putMany(fresh);
  }
  Store reopened(dir.path(), model(true));
  expectIndexRebuilt(reopened, "reopened");
  const auto found = reopened.box<Book>().query(Book_.title.contains("نوساز")).build().find();
  EXPECT_FALSE(found.empty());
  for (const auto& b : found) EXPECT_NE(b.title.find("نوساز"), std::string::npos);
}

TEST(TextIndex, EqualsARebuildAfterAWriterIsKilledInItsTransaction) {
  TempDir dir;
  std::mt19937 rng(29);
  int64_t serial = 0;
  {
    Store store(dir.path(), model(true));
    std::vector<Book> books;
    for (int i = 0; i < 500; ++i) books.push_back(randomBook(rng, ++serial));
    store.box<Book>().putMany(books);
  }
  for (int round = 0; round < 3; ++round) {
    // The writer says when its first transaction is committed: the kill comes after it, at a
    // random point of a later one, however long the opening took.
    int committed[2];
    ASSERT_EQ(::pipe(committed), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(committed[0]);
      try {
        Store store(dir.path(), model(true));
        auto box = store.box<Book>();
        std::mt19937 own(static_cast<unsigned>(round));
        int64_t next = 1'000'000 * (round + 1);
        for (bool first = true;; first = false) {
          // Puts, rewrites and removals in one transaction, killed anywhere.
          store.runInTransaction(objectstore::TxMode::Write, [&] {
            std::vector<Book> batch;
            for (int i = 0; i < 40; ++i) batch.push_back(randomBook(own, ++next));
            box.putMany(batch);
            for (int64_t id = 1 + static_cast<int64_t>(own() % 50); id < next % 100'000; id += 97) {
              if (auto b = box.get(id)) {
                b->title = randomTitle(own);
                box.put(*b);
              }
            }
            box.remove(static_cast<int64_t>(own() % 600) + 1);
          });
          const char c = 'c';
          if (first && ::write(committed[1], &c, 1) != 1) ::_exit(4);
        }
      } catch (...) {
        ::_exit(3);
      }
    }
    ::close(committed[1]);
    char c = 0;
    const bool started = ::read(committed[0], &c, 1) == 1;
    ::close(committed[0]);
    if (started) std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 200));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(started && WIFSIGNALED(status)) << "the writer ended by itself, status " << status;
    // Opening after the kill walks the whole store first; it must find it intact.
    Store reopened(dir.path(), model(true));
    expectIndexRebuilt(reopened, "after kill " + std::to_string(round));
    auto box = reopened.box<Book>();
    EXPECT_GT(box.count(), 500u) << "the writer committed nothing before the kill";
    std::vector<int64_t> want;
    for (const auto& b : box.getAll())
      if (b.title.find("نوساز") != std::string::npos) want.push_back(b.id);
    EXPECT_EQ(box.query(Book_.title.contains("نوساز")).build().findIds(), want);
  }
}

TEST(TextIndex, ModelsWithBrokenEntityIndexesAreRefused) {
  const auto refused = [](std::function<void(objectstore::EntityDef<Book>&)> change) {
    auto book = bookDef();
    change(book);
    objectstore::ModelDefinition m;
    m.add(authorDef()).add(tagDef()).add(book).add(settingDef());
    m.lastEntityId({4, 1004}).lastIndexId({9, 5009}).lastRelationId({3, 7003});
    EXPECT_THROW(m.model().validate(), objectstore::ModelError);
  };
  refused([](auto& b) { b.textIndex({5, 5005}, {4}); });             // not a text
  refused([](auto& b) { b.compositeIndex({5, 5005}, {4}); });        // one property
  refused([](auto& b) { b.compositeIndex({5, 5005}, {4, 3}); });     // a text in a composite
  refused([](auto& b) { b.textIndex({3, 5005}, {3}); });             // a taken index id
  refused([](auto& b) { b.textIndex({5, 5005}, {99}); });            // an unknown property
}

}  // namespace
