#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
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

// A sort key of the pages below, with the value a book holds of it.
struct CursorOrder {
  const char* name;
  const objectstore::PropertyBase<Book>* property;  // none: by id
  Order direction;
  std::function<PageCursor(const Book&)> cursorOf;
};

std::vector<CursorOrder> cursorOrders() {
  return {
      {"price, descending", &Book_.price, Order::Descending, [](const Book& b) { return PageCursor::of(b.price, b.id); }},
      {"pages, ascending (nulls, ties)", &Book_.pages, Order::Ascending,
       [](const Book& b) { return PageCursor::of(b.pages, b.id); }},
      {"pages, descending", &Book_.pages, Order::Descending, [](const Book& b) { return PageCursor::of(b.pages, b.id); }},
      {"rating, ascending", &Book_.rating, Order::Ascending, [](const Book& b) { return PageCursor::of(b.rating, b.id); }},
      {"signed copy, descending", &Book_.signedCopy, Order::Descending,
       [](const Book& b) { return PageCursor::of(b.signedCopy, b.id); }},
      {"no sort key", nullptr, Order::Ascending, [](const Book& b) { return PageCursor::ofId(b.id); }},
  };
}

// The order's own definition, written apart from the store's: the key (absent the smallest) in
// the order's direction, then ascending id.
bool cursorBefore(const PageCursor& a, const PageCursor& b, const CursorOrder& o) {
  if (o.property && (a.null != b.null || (!a.null && (a.i != b.i || a.d != b.d)))) {
    const bool less = a.null || (!b.null && (a.i < b.i || (a.i == b.i && a.d < b.d)));
    return o.direction == Order::Descending ? !less : less;
  }
  return a.id < b.id;
}

Book cursorBook(std::mt19937& rng) {
  Book b;
  b.year = 2000 + int64_t(rng() % 2);
  b.edition = int64_t(rng() % 2);
  if (rng() % 4) b.pages = int64_t(rng() % 30);  // many ties
  b.price = double(rng() % 50) / 2;
  if (rng() % 3) b.rating = double(rng() % 10) / 4;
  if (rng() % 2) b.signedCopy = rng() % 2 == 0;
  b.available = rng() % 3 != 0;
  b.title = "t" + std::to_string(rng() % 3);
  return b;
}

class PageCursorTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    store = std::make_unique<Store>(dir.path(), testModel());
    // With a summary, pages after a row search the order kept for the query; without, they read
    // every match.
    if (GetParam()) {
      objectstore::keepSummary<Book>(*store, {Book_.id.id(), Book_.pages.id(), Book_.available.id(),
                                              Book_.signedCopy.id(), Book_.price.id(), Book_.rating.id()},
                                     {Book_.edition.id(), Book_.year.id()});
    }
  }

  objectstore::Query<Book> query(const Condition<Book>& condition, const CursorOrder& o) {
    auto builder = store->box<Book>().query(condition);
    if (o.property) builder.order(*o.property, o.direction);
    return builder.build();
  }

  // The matches after `after` as the records stand, from the records themselves (inside a write
  // transaction no summary answers) and the order's definition above.
  std::vector<int64_t> expectedAfter(const Condition<Book>& condition, const CursorOrder& o, const PageCursor& after,
                                     std::size_t limit) {
    std::vector<Book> all;
    store->runInTransaction(TxMode::Write, [&] { all = query(condition, o).find(); });
    std::vector<PageCursor> places;
    for (const Book& b : all) places.push_back(o.cursorOf(b));
    std::sort(places.begin(), places.end(), [&](const PageCursor& a, const PageCursor& b) { return cursorBefore(a, b, o); });
    std::vector<int64_t> ids;
    for (const PageCursor& p : places)
      if (cursorBefore(after, p, o) && ids.size() < limit) ids.push_back(p.id);
    return ids;
  }

  TempDir dir;
  std::unique_ptr<Store> store;
};

}  // namespace

// A list reads a page, the records change (its last row moved or removed, rows added and removed
// on both sides of it), and the next page starts right after that row as the records now stand:
// nothing shown again, nothing passed over. Unchanged, the page after a row equals the page at the
// offset.
TEST_P(PageCursorTest, APageAfterARowFollowsTheRecordsAcrossChanges) {
  const unsigned seed = testSeed();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  auto books = store->box<Book>();
  std::vector<Book> made;
  for (int i = 0; i < 800; ++i) made.push_back(cursorBook(rng));
  books.putMany(made);
  // Counting builds the summary the pages read.
  EXPECT_EQ(books.query(Book_.edition.equals(0)).build().count(),
            std::size_t(std::count_if(made.begin(), made.end(), [](const Book& b) { return b.edition == 0; })));

  const std::vector<std::pair<const char*, Condition<Book>>> conditions{
      {"everything", Condition<Book>()},
      {"one group and more", Book_.edition.equals(1) & Book_.year.equals(2000) & Book_.available.equals(true)},
      {"a text", Book_.title.contains("t1") & Book_.edition.equals(0) & Book_.year.equals(2001)},
  };
  // Each change gets the last row shown; rows are written in the groups the conditions read.
  const auto someOther = [&](const Book& last) {
    const auto ids = books.query().build().findIds();
    const int64_t id = ids.at(rng() % ids.size());
    return id == last.id ? ids.front() : id;
  };
  const std::vector<std::pair<const char*, std::function<void(const Book&)>>> changes{
      {"nothing", [](const Book&) {}},
      {"the last row removed", [&](const Book& last) { books.remove(last.id); }},
      {"the last row moved",
       [&](const Book& last) {
         Book b = last;
         b.price = double(rng() % 50) / 2;
         b.pages = int64_t(rng() % 30);
         b.rating = double(rng() % 10) / 4;
         b.signedCopy = rng() % 2 == 0;
         books.put(b);
       }},
      {"rows added with the last row's key",
       [&](const Book& last) {
         for (int i = 0; i < 5; ++i) {
           Book b = last;
           b.id = 0;
           books.put(b);
         }
       }},
      {"rows added and removed anywhere",
       [&](const Book& last) {
         for (int i = 0; i < 20; ++i) {
           Book b = cursorBook(rng);
           b.title = "t1";
           books.put(b);
           books.remove(someOther(last));
         }
       }},
  };
  for (const auto& [conditionName, condition] : conditions) {
    for (const CursorOrder& o : cursorOrders()) {
      for (const auto& [changeName, change] : changes) {
        SCOPED_TRACE(std::string(conditionName) + ", " + o.name + ", " + changeName);
        auto first = query(condition, o);
        first.limit(40);
        const std::vector<Book> page = first.find();
        ASSERT_FALSE(page.empty());
        const PageCursor after = o.cursorOf(page.back());
        if (std::string(changeName) == "nothing") {
          auto atOffset = query(condition, o);
          atOffset.offset(page.size()).limit(40);
          EXPECT_EQ(query(condition, o).after(after).limit(40).findIds(), atOffset.findIds());
        }
        const auto& changeOf = change;  // clang captures no structured binding
        store->runInTransaction(TxMode::Write, [&] { changeOf(page.back()); });
        const auto expected = expectedAfter(condition, o, after, 40);
        auto next = query(condition, o);
        next.after(after).limit(40);
        EXPECT_EQ(next.findIds(), expected);
        // Read a second time, from what the first read kept.
        const std::vector<Book> read = next.find();
        std::vector<int64_t> readIds;
        for (const Book& b : read) readIds.push_back(b.id);
        EXPECT_EQ(readIds, expected);
        // Without a limit: every match after the row.
        EXPECT_EQ(query(condition, o).after(after).findIds(), expectedAfter(condition, o, after, 1u << 20));
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutSummary, PageCursorTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "KeptSummary" : "RecordsOnly";
                         });

TEST(PageCursorOrders, ATextSortKeyIsRefused) {
  TempDir dir;
  Store store(dir.path(), testModel());
  Book book;
  store.box<Book>().put(book);
  auto q = store.box<Book>().query().order(Book_.title).build();
  q.after(PageCursor::ofId(1));
  EXPECT_THROW(q.findIds(), objectstore::StoreError);
}
