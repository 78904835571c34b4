#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

#include <objectstore/summary.h>

#include "test_entities.h"

using namespace testentities;
using objectstore::Condition;
using objectstore::Order;
using objectstore::PageCursor;
using objectstore::Store;
using objectstore::TxMode;

namespace {


// A condition and a sort key of a list read page after page.
struct KeptCase {
  std::string name;
  Condition<Book> condition;
  const objectstore::PropertyBase<Book>* property;
  Order direction;
  // The cursor of a book in this order; none for a text key (no page after a row).
  std::function<PageCursor(const Book&)> cursorOf;
};

std::vector<KeptCase> keptCases() {
  const std::vector<std::pair<const char*, Condition<Book>>> conditions{
      {"everything", Condition<Book>()},
      {"one group", Book_.edition.equals(1) & Book_.year.equals(2000)},  // the summary reads it whole
      {"groups left free", Book_.available.equals(true) & Book_.pages.between(5, 25)},
      {"text", Book_.title.contains("t1")},  // only the records answer
  };
  struct Key {
    const char* name;
    const objectstore::PropertyBase<Book>* property;
    Order direction;
    std::function<PageCursor(const Book&)> cursorOf;
  };
  const std::vector<Key> keys{
      {"price desc", &Book_.price, Order::Descending, [](const Book& b) { return PageCursor::of(b.price, b.id); }},
      {"pages asc (nulls, ties)", &Book_.pages, Order::Ascending, [](const Book& b) { return PageCursor::of(b.pages, b.id); }},
      {"rating desc (nulls)", &Book_.rating, Order::Descending, [](const Book& b) { return PageCursor::of(b.rating, b.id); }},
      {"signed copy asc", &Book_.signedCopy, Order::Ascending,
       [](const Book& b) { return PageCursor::of(b.signedCopy, b.id); }},
      {"year desc (a group key)", &Book_.year, Order::Descending, [](const Book& b) { return PageCursor::of(b.year, b.id); }},
      {"title asc (a text, ties)", &Book_.title, Order::Ascending, nullptr},
  };
  std::vector<KeptCase> out;
  for (const auto& [conditionName, condition] : conditions)
    for (const Key& k : keys)
      out.push_back(KeptCase{std::string(conditionName) + ", " + k.name, condition, k.property, k.direction, k.cursorOf});
  return out;
}

Book keptRandomBook(std::mt19937& rng) {
  Book b;
  b.year = 2000 + int64_t(rng() % 2);
  b.edition = int64_t(rng() % 3);
  if (rng() % 4) b.pages = int64_t(rng() % 30);  // many ties
  b.price = double(rng() % 40) / 2;
  if (rng() % 3) b.rating = double(rng() % 10) / 4;
  if (rng() % 2) b.signedCopy = rng() % 2 == 0;
  b.available = rng() % 3 != 0;
  b.title = "t" + std::to_string(rng() % 4);
  return b;
}

// The orders a list keeps for its pages past the first are brought up to date by each write
// rather than sorted again: whatever was written, they must read as a fresh query does.
class KeptOrderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    objectstore::keepSummary<Book>(*store, {Book_.id.id(), Book_.pages.id(), Book_.available.id(), Book_.signedCopy.id(),
                                            Book_.price.id(), Book_.rating.id()},
                                   {Book_.edition.id(), Book_.year.id()});
    std::vector<Book> made;
    for (int i = 0; i < 600; ++i) made.push_back(keptRandomBook(rng));
    books.putMany(made);
    // Counting builds the summary that pages read beside the records.
    ASSERT_GT(books.query(Book_.edition.equals(1)).build().count(), 0u);
  }

  objectstore::Query<Book> query(const KeptCase& c) {
    auto builder = books.query(c.condition);
    builder.order(*c.property, c.direction);
    return builder.build();
  }

  // Every match as the pages read it: the first page, then one past it (which keeps the order,
  // or reads the one kept).
  std::vector<int64_t> paged(const KeptCase& c) {
    auto first = query(c);
    first.offset(0).limit(1);
    std::vector<int64_t> ids = first.findIds();
    auto rest = query(c);
    rest.offset(1).limit(1u << 30);
    const auto more = rest.findIds();
    ids.insert(ids.end(), more.begin(), more.end());
    return ids;
  }

  // Every match from the records themselves: inside a write transaction nothing kept answers.
  std::vector<Book> fresh(const KeptCase& c) {
    std::vector<Book> found;
    store->runInTransaction(TxMode::Write, [&] { found = query(c).find(); });
    return found;
  }

  // The pages of each case equal a fresh query's answer, by number and after a row.
  void expectFresh(const std::vector<KeptCase>& cs, const std::string& when) {
    for (const KeptCase& c : cs) {
      SCOPED_TRACE(c.name + ", " + when);
      const std::vector<Book> expected = fresh(c);
      std::vector<int64_t> ids;
      for (const Book& b : expected) ids.push_back(b.id);
      EXPECT_EQ(paged(c), ids);
      if (!c.cursorOf || expected.size() < 12) continue;
      auto after = query(c);
      after.after(c.cursorOf(expected[9])).limit(20);
      EXPECT_EQ(after.findIds(), std::vector<int64_t>(ids.begin() + 10, ids.begin() + std::min<std::size_t>(30, ids.size())));
    }
  }

  Book some(const KeptCase& c, bool matching) {
    std::vector<Book> pool;
    if (matching) {
      pool = fresh(c);
    } else {
      for (const Book& b : books.getAll())
        pool.push_back(b);
    }
    return pool.at(rng() % pool.size());
  }

  const unsigned seed = testSeed();
  std::mt19937 rng{seed};
  TempDir dir;
  std::unique_ptr<Store> store = std::make_unique<Store>(dir.path(), testModel());
  objectstore::Box<Book> books = store->box<Book>();
};

}  // namespace

// Each kind of write, on each condition and sort key, four orders kept at once: after the write
// the orders are still kept (patched, not dropped) and read as a fresh query does.
TEST_F(KeptOrderTest, EveryKindOfWriteKeepsTheOrdersEqualToAFreshQuery) {
  SCOPED_TRACE("seed " + std::to_string(seed));
  const std::vector<KeptCase> all = keptCases();
  struct Write {
    const char* name;
    std::function<void(const KeptCase&)> run;
    bool keeps = true;  // the orders are patched rather than let go
  };
  const std::vector<Write> writes{
      {"a sort key changed",
       [&](const KeptCase&) {
         Book b = some(all.front(), false);
         b.price = double(rng() % 40) / 2;
         b.pages = rng() % 5 ? std::optional<int64_t>(int64_t(rng() % 30)) : std::nullopt;
         b.rating = rng() % 3 ? std::optional<double>(double(rng() % 10) / 4) : std::nullopt;
         b.signedCopy = rng() % 2 ? std::optional<bool>(rng() % 2 == 0) : std::nullopt;
         b.title = "t" + std::to_string(rng() % 4);
         books.put(b);
       }},
      {"a match no longer matches",
       [&](const KeptCase& c) {
         Book b = some(c, true);
         b.available = false;
         b.edition = 2;
         b.title = "t0";
         b.price = 99;
         books.put(b);
       }},
      {"a file now matches",
       [&](const KeptCase&) {
         Book b = some(all.front(), false);
         b.available = true;
         b.edition = 1;
         b.year = 2000;
         b.pages = 10;
         b.title = "t1";
         books.put(b);
       }},
      {"a new file", [&](const KeptCase&) {
         Book b = keptRandomBook(rng);
         b.available = true;
         b.pages = 7;
         b.title = "t1";
         books.put(b);
       }},
      {"a match removed", [&](const KeptCase& c) { books.remove(some(c, true).id); }},
      {"put and removed in one transaction",
       [&](const KeptCase& c) {
         store->runInTransaction(TxMode::Write, [&] {
           Book b = some(c, true);
           books.remove(b.id);
           Book added = keptRandomBook(rng);
           added.title = "t1";
           books.put(added);
           Book moved = some(all.front(), false);
           moved.price = -1;
           books.put(moved);
         });
       }},
      {"a nested write undone, the outer one kept",
       [&](const KeptCase& c) {
         store->runInTransaction(TxMode::Write, [&] {
           Book b = some(c, true);
           try {
             store->runInTransaction(TxMode::Write, [&] {
               Book moved = b;
               moved.price = 1000;
               moved.available = false;
               books.put(moved);
               books.remove(some(c, true).id);
               throw std::runtime_error("undone");
             });
           } catch (const std::runtime_error&) {
           }
           Book other = keptRandomBook(rng);
           other.title = "t1";
           books.put(other);
         });
       }},
      {"a write undone whole",
       [&](const KeptCase& c) {
         EXPECT_THROW(store->runInTransaction(TxMode::Write,
                                              [&] {
                                                Book b = some(c, true);
                                                b.price = -50;
                                                b.pages = std::nullopt;
                                                books.put(b);
                                                books.remove(some(c, true).id);
                                                throw std::runtime_error("undone");
                                              }),
                      std::runtime_error);
       }},
      {"a write that reads its own writes",
       [&](const KeptCase& c) {
         store->runInTransaction(TxMode::Write, [&] {
           Book b = some(c, true);
           b.price = 200;
           b.pages = 0;
           b.rating = 9.0;
           b.signedCopy = false;
           b.title = "t1";
           books.put(b);
           // Read inside the write: the records answer, with the change.
           auto q = query(c);
           q.offset(1).limit(1u << 30);
           const auto inside = q.findIds();
           std::vector<int64_t> expected;
           for (const Book& f : query(c).find()) expected.push_back(f.id);
           expected.erase(expected.begin());
           EXPECT_EQ(inside, expected);
         });
       }},
      {"more files than an order is patched for",
       [&](const KeptCase&) {
         std::vector<Book> many;
         for (int i = 0; i < 300; ++i) many.push_back(keptRandomBook(rng));
         books.putMany(many);
       },
       false},
  };
  for (std::size_t from = 0; from < all.size(); from += 4) {
    const std::vector<KeptCase> four(all.begin() + static_cast<std::ptrdiff_t>(from),
                                     all.begin() + static_cast<std::ptrdiff_t>(std::min(from + 4, all.size())));
    for (const Write& w : writes) {
      expectFresh(four, std::string("before ") + w.name);  // keeps an order of each
      ASSERT_EQ(objectstore::keptOrderCount<Book>(*store), four.size());
      w.run(four[rng() % four.size()]);
      EXPECT_EQ(objectstore::keptOrderCount<Book>(*store), w.keeps ? four.size() : 0u) << w.name;
      expectFresh(four, std::string("after ") + w.name);
      EXPECT_TRUE(objectstore::summaryMatchesRecords<Book>(*store)) << w.name;
    }
  }
}

// A random run of one-file and few-file writes, with four orders kept at once (the cases taken
// in turn): after each write every kept order reads as a fresh query does.
TEST_F(KeptOrderTest, RandomWritesKeepTheOrdersEqualToFreshQueries) {
  SCOPED_TRACE("seed " + std::to_string(seed));
  const std::vector<KeptCase> all = keptCases();
  auto kept = [&](std::size_t round) {
    std::vector<KeptCase> four;
    for (std::size_t k = 0; k < 4; ++k) four.push_back(all[(round * 4 + k) % all.size()]);
    return four;
  };
  for (std::size_t round = 0; round < 60; ++round) {
    const auto four = kept(round / 5);
    expectFresh(four, "round " + std::to_string(round) + " before");
    const int writes = 1 + int(rng() % 3);
    store->runInTransaction(TxMode::Write, [&] {
      for (int i = 0; i < writes; ++i) {
        const auto present = books.getAll();
        switch (rng() % 4) {
          case 0:
            books.remove(present.at(rng() % present.size()).id);
            break;
          case 1: {
            Book b = keptRandomBook(rng);
            books.put(b);
            break;
          }
          default: {
            Book b = keptRandomBook(rng);
            b.id = present.at(rng() % present.size()).id;
            books.put(b);
          }
        }
      }
    });
    EXPECT_EQ(objectstore::keptOrderCount<Book>(*store), 4u);
    expectFresh(four, "round " + std::to_string(round) + " after");
  }
}
