#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>

#include <objectstore/summary.h>

#include "test_entities.h"

using namespace testentities;
using objectstore::Condition;
using objectstore::Query;
using objectstore::Store;
using objectstore::TxMode;

namespace {

const auto& B = Book_;

// Books grouped by edition and year, the conditions read every kind of column the summary holds.
void keepBookSummary(Store& store) {
  objectstore::keepSummary<Book>(
      store,
      {B.id.id(), B.pages.id(), B.available.id(), B.signedCopy.id(), B.price.id(), B.rating.id(),
       B.keywords.id(), B.aliases.id(), B.author.id(), B.dbGenre.id()},
      {B.edition.id(), B.year.id()});
}

struct SummaryCase {
  const char* name;
  Condition<Book> condition;
};

std::vector<SummaryCase> cases() {
  return {
      {"everything", Condition<Book>()},
      {"one group", B.edition.equals(2) & B.year.equals(2001)},
      {"one group and more",
       B.edition.equals(1) & B.year.equals(2000) & B.available.equals(true) &
           B.keywords.containsElement("k1")},
      {"half a group key", B.edition.equals(3) & B.pages.between(10, 200)},
      {"group key in an or", B.edition.equals(3) | B.year.equals(2002)},
      {"group key range", B.year.between(2001, 2002)},
      {"id", B.id.greaterThan(5)},
      {"nullable int", B.pages.isNull() | B.pages.lessOrEqual(50)},
      {"nullable flag", B.signedCopy.equals(false)},
      {"flag is null", B.signedCopy.isNull()},
      {"double range", B.price.between(10.0, 30.0)},
      {"nullable double", B.rating.notNull() & B.rating.greaterThan(2.5)},
      {"list element", B.keywords.containsElement("k3")},
      {"element no record holds", B.keywords.containsElement("never")},
      {"absent list", B.aliases.isNull()},
      {"list or list", B.aliases.containsElement("a1") | B.keywords.containsElement("k0")},
      {"relation", B.author.equals(0) | B.author.equals(2)},
      {"genre code", B.dbGenre.equals(10) & B.edition.equals(1)},
      {"nested",
       B.edition.equals(2) &
           (B.available.equals(true) | (B.price.lessThan(20.0) & B.keywords.containsElement("k2")))},
      // Texts are not summarised: counted from the records.
      {"text", B.title.contains("t1") & B.edition.equals(1)},
  };
}

Book randomBook(std::mt19937& rng) {
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  Book b;
  b.title = "t" + std::to_string(pick(5));
  b.year = 2000 + pick(3);
  b.edition = pick(4);
  if (pick(3)) b.pages = pick(300);
  b.available = pick(2) == 0;
  if (pick(2)) b.signedCopy = pick(2) == 0;
  b.price = pick(40);
  if (pick(2)) b.rating = pick(50) / 10.0;
  for (int i = pick(4); i > 0; --i) b.keywords.push_back("k" + std::to_string(pick(5)));
  if (pick(3) == 0) b.aliases = std::vector<std::string>(pick(2), "a" + std::to_string(pick(2)));
  if (pick(2)) b.author.setTargetId(1 + pick(2));
  b.genre = pick(3) == 0 ? Genre::novel : (pick(2) ? Genre::poetry : Genre::unknown);
  return b;
}

class SummaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    open();
    auto authors = store->box<Author>();
    Author a1, a2;
    authors.put(a1);
    authors.put(a2);
  }
  void open() {
    store = std::make_unique<Store>(dir.path(), testModel());
    keepBookSummary(*store);
  }

  // Every case counted in one pass (the summary) equals its count from the records, and its ids
  // (which the summary may give unread) are those of the records read: as a page, and whole
  // where the matches are few enough to read at every round.
  void expectCountsMatch(const std::string& when) {
    SCOPED_TRACE(when);
    std::vector<Query<Book>> queries;
    for (const auto& c : cases()) queries.push_back(store->box<Book>().query(c.condition).build());
    const auto together = Query<Book>::countEach(queries);
    for (std::size_t i = 0; i < queries.size(); ++i) {
      EXPECT_EQ(together[i], queries[i].count()) << cases()[i].name;
      Query<Book> page = queries[i];
      page.offset(3).limit(5);
      std::vector<const Query<Book>*> asked{&page};
      if (together[i] <= 500) asked.push_back(&queries[i]);
      for (const Query<Book>* q : asked) {
        std::vector<int64_t> read;
        for (const Book& b : q->find()) read.push_back(b.id);
        EXPECT_EQ(q->findIds(), read) << cases()[i].name << (q == &page ? ", a page" : "");
      }
    }
    EXPECT_TRUE(objectstore::summaryMatchesRecords<Book>(*store));
  }

  TempDir dir;
  std::unique_ptr<Store> store;
};

}  // namespace

TEST_F(SummaryTest, FollowsEveryWriteAndAnswersAsTheRecordsDo) {
  const unsigned seed = testSeed();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  auto books = store->box<Book>();
  std::vector<Book> first;
  for (int i = 0; i < 300; ++i) first.push_back(randomBook(rng));
  books.putMany(first);
  expectCountsMatch("first put");
  ASSERT_TRUE(objectstore::summaryInfo<Book>(*store).built);

  for (int round = 0; round < 40; ++round) {
    auto all = books.getAll();
    const auto some = [&] { return all[rng() % all.size()]; };
    switch (round % 5) {
      case 0: {  // a transaction of puts, changes and removals
        store->runInTransaction(TxMode::Write, [&] {
          for (int i = 0; i < 20; ++i) {
            Book b = randomBook(rng);
            books.put(b);
          }
          for (int i = 0; i < 10; ++i) {
            Book b = some();
            const int64_t id = b.id;
            b = randomBook(rng);
            b.id = id;
            books.put(b);
          }
          for (int i = 0; i < 5; ++i) books.remove(some().id);
        });
        break;
      }
      case 1:  // a transaction that fails changes nothing
        EXPECT_THROW(store->runInTransaction(TxMode::Write,
                                             [&] {
                                               Book b = randomBook(rng);
                                               books.put(b);
                                               books.remove(some().id);
                                               throw std::runtime_error("abandoned");
                                             }),
                     std::runtime_error);
        break;
      case 2:  // a nested write that fails inside one that commits
        store->runInTransaction(TxMode::Write, [&] {
          Book kept = randomBook(rng);
          books.put(kept);
          Book bad = some();
          bad.author.setTargetId(999);  // a missing author is fine; the unique id clash is not
          bad.serverId = "dup";
          Book other = some();
          other.serverId = "dup";
          if (other.id != bad.id) {
            std::vector<Book> pair{bad, other};
            EXPECT_THROW(books.putMany(pair), objectstore::UniqueViolationError);
          }
        });
        break;
      case 3:  // a query removes its matches
        books.query(B.edition.equals(static_cast<int64_t>(rng() % 4)) & B.price.lessThan(5.0))
            .build()
            .remove();
        break;
      default: {  // many at once: rebuilt at the next count
        std::vector<Book> many;
        for (int i = 0; i < 5000; ++i) many.push_back(randomBook(rng));
        books.putMany(many);
        books.removeMany({all[0].id, all[1].id});
      }
    }
    expectCountsMatch("round " + std::to_string(round));
  }

  // Counted again from the records after a reopening.
  std::vector<uint64_t> before;
  {
    std::vector<Query<Book>> queries;
    for (const auto& c : cases()) queries.push_back(books.query(c.condition).build());
    before = Query<Book>::countEach(queries);
  }
  store.reset();
  open();
  EXPECT_FALSE(objectstore::summaryInfo<Book>(*store).built);
  std::vector<Query<Book>> queries;
  for (const auto& c : cases()) queries.push_back(store->box<Book>().query(c.condition).build());
  EXPECT_EQ(Query<Book>::countEach(queries), before);
  expectCountsMatch("reopened");
  store->box<Book>().removeAll();
  expectCountsMatch("all removed");
}

// The values a write hands the summary as it stores a record are the record's last ones at the
// commit: a record patched in place, then put whole into another group, then patched again; one
// put and removed; and writes of a nested transaction that was undone, which the summary must
// not keep.
TEST_F(SummaryTest, AWritesOwnValuesReachTheSummaryInTheirLastForm) {
  std::mt19937 rng(testSeed());
  auto books = store->box<Book>();
  std::vector<Book> first;
  for (int i = 0; i < 40; ++i) first.push_back(randomBook(rng));
  books.putMany(first);
  expectCountsMatch("first put");
  ASSERT_TRUE(objectstore::summaryInfo<Book>(*store).built);

  const auto patch = [&](int64_t id, std::vector<objectstore::detail::ScalarChange> changes) {
    ASSERT_TRUE(books.patchScalarsInTx(id, changes));
  };
  store->runInTransaction(TxMode::Write, [&] {
    patch(first[0].id, {{B.edition.id(), 3}, {B.available.id(), 1}});
    Book whole = first[0];
    whole.edition = 2;
    whole.year = 2001;
    whole.keywords = {"k9", "k1"};
    books.put(whole);
    patch(first[0].id, {{B.pages.id(), 7}});

    Book passing = randomBook(rng);
    books.put(passing);
    books.remove(passing.id);

    patch(first[1].id, {{B.year.id(), 2002}});
    // Nested and atomic: undone whole.
    EXPECT_THROW(objectstore::detail::runTx(*store->impl(), TxMode::Write, true,
                                            [&] {
                                              patch(first[1].id, {{B.edition.id(), 0}, {B.year.id(), 2000}});
                                              Book changed = first[2];
                                              changed.edition = 0;
                                              changed.keywords = {"k8"};
                                              books.put(changed);
                                              throw std::runtime_error("undone");
                                            }),
                 std::runtime_error);
    patch(first[3].id, {{B.author.id(), 2}});
  });
  expectCountsMatch("after the transaction");
  EXPECT_EQ(Query<Book>::countEach({books.query(B.keywords.containsElement("k9")).build()})[0], 1u);
  EXPECT_EQ(Query<Book>::countEach({books.query(B.keywords.containsElement("k8")).build()})[0], 0u);
  const auto stored = books.get(first[0].id);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->edition, 2);
  EXPECT_EQ(stored->pages, 7);
  EXPECT_EQ(books.get(first[1].id)->year, 2002);
}

TEST_F(SummaryTest, CountsInsideAWriteSeeItsOwnChanges) {
  auto books = store->box<Book>();
  Book b;
  b.edition = 1;
  b.year = 2000;
  books.put(b);
  const auto count = [&] {
    return Query<Book>::countEach({books.query(B.edition.equals(1) & B.year.equals(2000)).build()})[0];
  };
  EXPECT_EQ(count(), 1u);
  store->runInTransaction(TxMode::Write, [&] {
    Book more;
    more.edition = 1;
    more.year = 2000;
    books.put(more);
    EXPECT_EQ(count(), 2u);
  });
  EXPECT_EQ(count(), 2u);
  // A read transaction opened before a write still sees its own state.
  store->runInTransaction(TxMode::Read, [&] {
    std::thread writer([&] {
      Book third;
      third.edition = 1;
      third.year = 2000;
      books.put(third);
      EXPECT_EQ(count(), 3u);
    });
    writer.join();
    EXPECT_EQ(count(), 2u);
  });
  EXPECT_EQ(count(), 3u);
}

TEST_F(SummaryTest, ValuesItCannotHoldLeaveTheCountsToTheRecords) {
  struct Odd {
    const char* name;
    std::function<void(Book&)> set;
  };
  const std::vector<Odd> odd = {
      {"the smallest integer", [](Book& b) { b.pages = std::numeric_limits<int64_t>::min(); }},
      {"a signalling NaN", [](Book& b) {
         const uint64_t bits = 0x7ff4000000000badull;
         double d;
         std::memcpy(&d, &bits, 8);
         b.rating = d;
       }},
  };
  for (const auto& o : odd) {
    SCOPED_TRACE(o.name);
    store.reset();
    std::filesystem::remove_all(dir.sub("odd"));
    store = std::make_unique<Store>(dir.sub("odd"), testModel());
    keepBookSummary(*store);
    auto books = store->box<Book>();
    Book plain;
    plain.pages = 5;
    books.put(plain);
    expectCountsMatch("before");
    Book b;
    o.set(b);
    books.put(b);
    expectCountsMatch("after");
    const auto nulls = Query<Book>::countEach({books.query(B.pages.isNull()).build(),
                                               books.query(B.rating.isNull()).build()});
    // Each book misses one of the two.
    EXPECT_EQ(nulls[0] + nulls[1], 2u);
  }
}

TEST_F(SummaryTest, ALinkOverFewCandidatesAnswersAsTheRecordsDo) {
  auto authors = store->box<Author>();
  auto all = authors.getAll();
  all[0].name = "a";
  all[1].name = "b";
  authors.putMany(all);
  Author gone;
  gone.name = "b";
  authors.put(gone);
  std::mt19937 rng(testSeed());
  auto books = store->box<Book>();
  std::vector<Book> made;
  for (int i = 0; i < 400; ++i) {
    Book b = randomBook(rng);
    if (i % 7 == 0) b.author.setTargetId(gone.id);  // a target that will be removed
    made.push_back(std::move(b));
  }
  books.putMany(made);
  authors.remove(gone.id);

  // The same query read from the summary and, inside a write, from the records.
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.name);
    auto builder = books.query(c.condition);
    builder.order(B.price, objectstore::Order::Descending);
    builder.link(B.author, Author_.name.equals("b"));
    auto q = builder.build();
    q.limit(20);
    const auto page = q.findIds();
    const auto count = q.count();
    std::vector<int64_t> plainPage;
    uint64_t plainCount = 0;
    store->runInTransaction(TxMode::Write, [&] {
      plainPage = q.findIds();
      plainCount = q.count();
    });
    EXPECT_EQ(page, plainPage);
    EXPECT_EQ(count, plainCount);
  }
}

namespace {

// Waits for the call a summary built aside makes once it is ready.
struct ReadyCall {
  std::mutex mutex;
  std::condition_variable changed;
  int calls = 0;
  std::thread::id thread;

  std::function<void()> callback() {
    return [this] {
      std::lock_guard lock(mutex);
      ++calls;
      thread = std::this_thread::get_id();
      changed.notify_all();
    };
  }
  bool called() {
    std::lock_guard lock(mutex);
    return calls > 0;
  }
  void wait() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return calls > 0; });
  }
};

std::vector<uint64_t> countCases(Store& store) {
  std::vector<Query<Book>> queries;
  for (const auto& c : cases()) queries.push_back(store.box<Book>().query(c.condition).build());
  return Query<Book>::countEach(queries);
}

}  // namespace

// Built on a thread of its own while this one writes and counts: every count, before and after
// it is ready, equals the count of a store without a summary given the same writes, and once
// ready it holds exactly what the records hold.
TEST_F(SummaryTest, BuiltAsideWhileWritesGoOnCountsAsTheRecordsDo) {
  const unsigned seed = testSeed();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  TempDir plainDir;
  Store plain(plainDir.path(), testModel());
  {
    auto authors = plain.box<Author>();
    Author a1, a2;
    authors.put(a1);
    authors.put(a2);
  }
  // The same writes on both stores: ids are handed out alike.
  const auto write = [&](const std::function<void(objectstore::Box<Book>&)>& change) {
    auto mine = store->box<Book>();
    auto theirs = plain.box<Book>();
    store->runInTransaction(TxMode::Write, [&] { change(mine); });
    plain.runInTransaction(TxMode::Write, [&] { change(theirs); });
  };
  std::vector<Book> first;
  for (int i = 0; i < 3000; ++i) first.push_back(randomBook(rng));
  write([&](auto& books) {
    std::vector<Book> copy = first;
    books.putMany(copy);
  });

  ReadyCall ready;
  objectstore::buildSummaryAside<Book>(*store, ready.callback());
  for (int round = 0; round < 30 && !ready.called(); ++round) {
    const std::mt19937::result_type roundSeed = rng();
    write([&](auto& books) {
      std::mt19937 r(roundSeed);
      for (int i = 0; i < 5; ++i) {
        Book b = randomBook(r);
        books.put(b);
      }
      Book changed = randomBook(r);
      changed.id = 1 + static_cast<int64_t>(r() % 3000);
      if (books.get(changed.id)) books.put(changed);
      books.remove(1 + static_cast<int64_t>(r() % 3000));
    });
    EXPECT_EQ(countCases(*store), countCases(plain)) << "round " << round;
  }
  ready.wait();
  EXPECT_EQ(ready.calls, 1);
  EXPECT_TRUE(objectstore::summaryMatchesRecords<Book>(*store));

  // Asked again with no write under way: built (unless it already was), and answered at once
  // once built.
  ReadyCall again;
  objectstore::buildSummaryAside<Book>(*store, again.callback());
  again.wait();
  ASSERT_TRUE(objectstore::summaryInfo<Book>(*store).built);
  EXPECT_TRUE(objectstore::summaryMatchesRecords<Book>(*store));
  EXPECT_EQ(countCases(*store), countCases(plain));
  ReadyCall built;
  objectstore::buildSummaryAside<Book>(*store, built.callback());
  EXPECT_EQ(built.calls, 1);
  EXPECT_EQ(built.thread, std::this_thread::get_id());

  // Written after it is ready, it follows as one built by a count does.
  const Book late = randomBook(rng);
  write([&](auto& books) {
    Book b = late;
    books.put(b);
    books.remove(2);
  });
  EXPECT_EQ(countCases(*store), countCases(plain));
  EXPECT_TRUE(objectstore::summaryMatchesRecords<Book>(*store));
}

// A store closed while its summary is built aside waits for the build to stop, and the waiting
// call is made once.
TEST_F(SummaryTest, ClosingTheStoreEndsABuildAside) {
  std::mt19937 rng(7);
  std::vector<Book> books;
  for (int i = 0; i < 20000; ++i) books.push_back(randomBook(rng));
  store->box<Book>().putMany(books);
  ReadyCall ready;
  objectstore::buildSummaryAside<Book>(*store, ready.callback());
  store->close();
  EXPECT_EQ(ready.calls, 1);
  // Opened again, nothing is built until it is asked for.
  store.reset();
  open();
  EXPECT_FALSE(objectstore::summaryInfo<Book>(*store).built);
  ReadyCall reopened;
  objectstore::buildSummaryAside<Book>(*store, reopened.callback());
  reopened.wait();
  EXPECT_TRUE(objectstore::summaryInfo<Book>(*store).built);
  EXPECT_EQ(countCases(*store)[0], 20000u);
}

// Pages past the first come from an order sorted once and kept while the records stay as they
// were; each page must equal the one read from the records, before and after every change.
TEST_F(SummaryTest, LaterPagesFollowTheRecordsAcrossChanges) {
  std::mt19937 rng(testSeed());
  auto books = store->box<Book>();
  std::vector<Book> made;
  for (int i = 0; i < 2000; ++i) made.push_back(randomBook(rng));
  books.putMany(made);
  expectCountsMatch("built");  // the counts build the summary the pages read
  // No condition, conditions the summary reads whole (their groups picked), and one it does not.
  const std::vector<SummaryCase> conditions{
      {"everything", Condition<Book>()},
      {"one group", B.edition.equals(1) & B.year.equals(2000)},
      {"one group and more", B.edition.equals(2) & B.year.equals(2001) & B.available.equals(true)},
      {"two groups",
       (B.edition.equals(1) & B.year.equals(2000)) | (B.edition.equals(3) & B.year.equals(2002) & B.price.lessThan(20.0))},
      {"text", B.title.contains("t1") & B.edition.equals(1) & B.year.equals(2001)},
  };
  struct Order {
    const objectstore::PropertyBase<Book>* property;
    objectstore::Order direction;
  };
  const std::vector<Order> orders{{&B.price, objectstore::Order::Descending},
                                  {&B.price, objectstore::Order::Ascending},
                                  {&B.pages, objectstore::Order::Descending},  // nulls and ties
                                  {&B.signedCopy, objectstore::Order::Ascending}};
  // Changes of sort keys, new records and removals, in the groups the conditions read.
  const auto inGroup = [&](int64_t edition, int64_t year) {
    const auto found = books.query(B.edition.equals(edition) & B.year.equals(year)).build().find();
    return found.at(rng() % found.size());
  };
  const std::vector<std::pair<const char*, std::function<void()>>> changes{
      {"moved",
       [&] {
         Book b = inGroup(1, 2000);
         b.price = double(rng() % 60) - 10;
         b.pages = int64_t(rng() % 400);
         b.signedCopy = rng() % 2 == 0;
         books.put(b);
       }},
      {"added",
       [&] {
         Book b = randomBook(rng);
         b.edition = 2 + int64_t(rng() % 2);
         b.year = 2001 + int64_t(rng() % 2);
         b.available = true;
         b.title = "t1";
         books.put(b);
       }},
      {"removed", [&] { books.remove(inGroup(1 + int64_t(rng() % 3), 2000 + int64_t(rng() % 3)).id); }},
  };
  for (const auto& c : conditions) {
    for (const Order& o : orders) {
      // Built anew for each page, as a list builds its query.
      const auto page = [&](uint64_t offset, bool fromRecords) {
        auto builder = books.query(c.condition);
        builder.order(*o.property, o.direction);
        auto q = builder.build();
        q.offset(offset).limit(40);
        std::vector<int64_t> ids;
        if (fromRecords) store->runInTransaction(TxMode::Write, [&] { ids = q.findIds(); });
        else ids = q.findIds();
        return ids;
      };
      for (const auto& [what, change] : changes) {
        SCOPED_TRACE(std::string(c.name) + " by " + std::to_string(o.property->id()) + ", " + what);
        // Later pages first, then the first, then one past the end; again after the change.
        for (uint64_t offset : {40u, 80u, 400u, 0u, 5000u}) EXPECT_EQ(page(offset, false), page(offset, true)) << offset;
        change();
        for (uint64_t offset : {40u, 0u, 80u, 400u}) EXPECT_EQ(page(offset, false), page(offset, true)) << offset;
      }
    }
  }

  // Inside a write the records answer, with the transaction's own changes.
  store->runInTransaction(TxMode::Write, [&] {
    Book fresh = randomBook(rng);
    fresh.price = 5000;
    books.put(fresh);
    auto builder = books.query(Condition<Book>());
    builder.order(B.price, objectstore::Order::Descending);
    auto q = builder.build();
    q.offset(0).limit(1);
    EXPECT_EQ(q.findIds(), std::vector<int64_t>{fresh.id});
  });
}

// Pages whose conditions leave the summary's groups free walk its order of the sort key: each
// page equals the records' own answer, through changes of the keys, new records and removals
// that the order takes in at its next read.
TEST_F(SummaryTest, UngroupedFirstPagesFollowTheRecordsAcrossChanges) {
  const unsigned seed = testSeed();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  auto books = store->box<Book>();
  std::vector<Book> made;
  for (int i = 0; i < 3000; ++i) {
    Book b = randomBook(rng);
    if (i % 7 == 0) b.price = -0.0;  // equal to 0 in the order
    made.push_back(b);
  }
  books.putMany(made);
  expectCountsMatch("built");
  const std::vector<SummaryCase> conditions{
      {"everything", Condition<Book>()},
      {"flags", B.available.equals(true) & B.signedCopy.notNull()},
      {"half a group key", B.edition.equals(3) & B.pages.between(10, 200)},
      {"one group or any year", (B.edition.equals(1) & B.year.equals(2000)) | B.price.lessThan(3.0)},
      {"rare", B.pages.equals(7) & B.price.lessThan(10.0)},
      {"none", B.pages.greaterThan(100000)},
      {"text", B.title.contains("t1") & B.available.equals(true)},  // read from the records
  };
  struct Order {
    const objectstore::PropertyBase<Book>* property;
    objectstore::Order direction;
  };
  const std::vector<Order> orders{{&B.price, objectstore::Order::Descending},
                                  {&B.price, objectstore::Order::Ascending},
                                  {&B.pages, objectstore::Order::Descending},  // absent values and ties
                                  {&B.pages, objectstore::Order::Ascending},
                                  {&B.rating, objectstore::Order::Descending}};
  const auto some = [&] {
    const auto all = books.getAll();
    return all.at(rng() % all.size());
  };
  const std::vector<std::pair<const char*, std::function<void()>>> changes{
      {"moved",
       [&] {
         store->runInTransaction(TxMode::Write, [&] {
           for (int i = 0; i < 5; ++i) {
             Book b = some();
             b.price = double(rng() % 60) - 10;
             b.pages = rng() % 4 ? std::optional<int64_t>(int64_t(rng() % 400)) : std::nullopt;
             b.rating = std::nullopt;
             b.available = !b.available;
             books.put(b);
           }
         });
       }},
      {"added",
       [&] {
         Book b = randomBook(rng);
         b.price = 1000;
         b.pages = 7;
         books.put(b);
       }},
      // One file written alone, as a live notification writes it: moved earlier, later, or kept
      // in its place in each order.
      {"one moved",
       [&] {
         Book b = some();
         b.price = double(rng() % 60) - 10;
         if (rng() % 2) b.pages = rng() % 4 ? std::optional<int64_t>(int64_t(rng() % 400)) : std::nullopt;
         books.put(b);
       }},
      {"one moved again",
       [&] {
         Book b = some();
         b.rating = rng() % 3 ? std::optional<double>(double(rng() % 10) / 4) : std::nullopt;
         b.available = !b.available;
         books.put(b);
       }},
      {"removed", [&] { books.remove(some().id); }},
      {"many at once",  // past the notes an order keeps: made again
       [&] {
         std::vector<Book> many;
         for (int i = 0; i < 4000; ++i) many.push_back(randomBook(rng));
         books.putMany(many);
         expectCountsMatch("many at once");
       }},
  };
  for (const auto& [what, change] : changes) {
    change();
    for (const auto& c : conditions) {
      for (const Order& o : orders) {
        SCOPED_TRACE(std::string(what) + ", " + c.name + " by " + std::to_string(o.property->id()));
        for (uint64_t limit : {40u, 1u, 1u << 20}) {  // the last: the whole order
          auto builder = books.query(c.condition);
          builder.order(*o.property, o.direction);
          auto q = builder.build();
          q.offset(0).limit(limit);
          std::vector<int64_t> fromRecords;
          store->runInTransaction(TxMode::Write, [&] { fromRecords = q.findIds(); });
          EXPECT_EQ(q.findIds(), fromRecords) << limit;
          EXPECT_EQ(q.findIds(), fromRecords) << limit << ", read again";
        }
      }
    }
  }
}
