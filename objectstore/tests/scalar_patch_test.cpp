#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <objectstore/summary.h>

#include "test_entities.h"

using namespace testentities;
using objectstore::Store;
using objectstore::TxMode;
using objectstore::detail::ScalarChange;

namespace {

class ScalarPatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store = std::make_unique<Store>(dir.path(), testModel());
    objectstore::keepSummary<Book>(*store, {Book_.id.id(), Book_.available.id(), Book_.author.id()},
                                   {Book_.edition.id(), Book_.year.id()});
    auto authors = store->box<Author>();
    authors.put(first);
    authors.put(second);
  }

  Book book(const std::string& serverId, int64_t year) {
    Book b;
    b.serverId = serverId;
    b.title = "title of " + serverId;
    b.year = year;
    b.pages = 120;
    b.available = false;
    b.keywords = {"k1", "k2"};
    b.edition = 1;
    b.genre = Genre::novel;
    b.author.setTargetId(first.id);
    store->box<Book>().put(b);
    return b;
  }

  bool patch(int64_t id, const std::vector<ScalarChange>& changes, Book* out = nullptr) {
    bool done = false;
    objectstore::detail::runTx(*store->impl(), TxMode::Write, true,
                               [&] { done = store->box<Book>().patchScalarsInTx(id, changes, out); });
    return done;
  }

  std::vector<int64_t> ids(const objectstore::Condition<Book>& condition) {
    return store->box<Book>().query(condition).build().findIds();
  }

  // Every stored field of two books.
  static void expectSameBook(const Book& a, const Book& b) {
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.serverId, b.serverId);
    EXPECT_EQ(a.title, b.title);
    EXPECT_EQ(a.year, b.year);
    EXPECT_EQ(a.pages, b.pages);
    EXPECT_EQ(a.available, b.available);
    EXPECT_EQ(a.signedCopy, b.signedCopy);
    EXPECT_EQ(a.price, b.price);
    EXPECT_EQ(a.rating, b.rating);
    EXPECT_EQ(a.keywords, b.keywords);
    EXPECT_EQ(a.aliases, b.aliases);
    EXPECT_EQ(a.author.targetId(), b.author.targetId());
    EXPECT_EQ(a.edition, b.edition);
    EXPECT_EQ(a.genre, b.genre);
  }

  TempDir dir;
  std::unique_ptr<Store> store;
  Author first, second;
};

}  // namespace

// A patched record reads back as the same book written whole, and the indexes, the backlinks and
// the summary follow the changed fields while the untouched ones stay.
TEST_F(ScalarPatchTest, ReadsBackAsTheBookWrittenWholeWithIndexesAndSummaryExact) {
  Book kept = book("s1", 2000);
  Book changed = book("s2", 2000);
  ASSERT_EQ(store->box<Book>().count(), 2u);
  // The summary is built by a count before the change, so the change must update it.
  ASSERT_EQ(store->box<Book>().query(Book_.available.equals(true)).build().count(), 0u);
  ASSERT_EQ(objectstore::summaryInfo<Book>(*store).rows, 2u);

  Book handed;
  ASSERT_TRUE(patch(changed.id,
                    {{Book_.year.id(), 2010},
                     {Book_.available.id(), 1},
                     {Book_.author.id(), second.id},
                     {Book_.dbGenre.id(), 20}},
                    &handed));

  Book whole = changed;
  whole.year = 2010;
  whole.available = true;
  whole.author.setTargetId(second.id);
  whole.genre = Genre::poetry;
  const auto stored = store->box<Book>().get(changed.id);
  ASSERT_TRUE(stored);
  expectSameBook(*stored, whole);
  expectSameBook(handed, whole);
  expectSameBook(*store->box<Book>().get(kept.id), kept);

  EXPECT_EQ(ids(Book_.year.equals(2010)), std::vector<int64_t>{changed.id});
  EXPECT_EQ(ids(Book_.year.equals(2000)), std::vector<int64_t>{kept.id});
  EXPECT_EQ(ids(Book_.author.equals(second.id)), std::vector<int64_t>{changed.id});
  EXPECT_EQ(ids(Book_.author.equals(first.id)), std::vector<int64_t>{kept.id});
  EXPECT_EQ(ids(Book_.serverId.equals("s2")), std::vector<int64_t>{changed.id});
  EXPECT_EQ(ids(Book_.title.contains("of s2")), std::vector<int64_t>{changed.id});
  auto author = store->box<Author>().get(second.id);
  ASSERT_TRUE(author);
  ASSERT_EQ(author->books.size(), 1u);
  EXPECT_EQ(author->books.at(0)->id, changed.id);

  EXPECT_TRUE(objectstore::summaryMatchesRecords<Book>(*store));
  EXPECT_EQ(store->box<Book>().query(Book_.available.equals(true)).build().count(), 1u);
  EXPECT_EQ(store->box<Book>().query(Book_.year.equals(2010) & Book_.edition.equals(1)).build().count(), 1u);

  // Back again: the entries return to where a whole write would put them.
  ASSERT_TRUE(patch(changed.id, {{Book_.year.id(), 2000}, {Book_.author.id(), 0}}));
  EXPECT_EQ(ids(Book_.year.equals(2000)), (std::vector<int64_t>{kept.id, changed.id}));
  EXPECT_TRUE(ids(Book_.year.equals(2010)).empty());
  EXPECT_TRUE(ids(Book_.author.equals(second.id)).empty());
  EXPECT_EQ(store->box<Book>().get(changed.id)->author.targetId(), 0);
  EXPECT_TRUE(objectstore::summaryMatchesRecords<Book>(*store));
}

// A field the record lacks (written while null) is set all the same, the record written anew
// from its own fields; a missing record changes nothing and says so (the caller writes the book
// whole), and properties that are no integer or flag are refused outright.
TEST_F(ScalarPatchTest, SetsAbsentFieldsAndRefusesWhatItCannotChange) {
  Book b = book("s1", 2000);
  b.pages.reset();
  b.signedCopy.reset();
  b.aliases = std::vector<std::string>{};
  store->box<Book>().put(b);
  ASSERT_EQ(store->box<Book>().query(Book_.available.equals(false)).build().count(), 1u);

  Book handed;
  ASSERT_TRUE(patch(b.id, {{Book_.year.id(), 2020}, {Book_.signedCopy.id(), 1}, {Book_.pages.id(), 99}}, &handed));
  b.year = 2020;
  b.signedCopy = true;
  b.pages = 99;
  expectSameBook(*store->box<Book>().get(b.id), b);
  expectSameBook(handed, b);
  EXPECT_EQ(ids(Book_.year.equals(2020)), std::vector<int64_t>{b.id});
  EXPECT_TRUE(ids(Book_.year.equals(2000)).empty());
  EXPECT_EQ(ids(Book_.title.contains("of s1")), std::vector<int64_t>{b.id});
  EXPECT_EQ(ids(Book_.serverId.equals("s1")), std::vector<int64_t>{b.id});
  EXPECT_TRUE(objectstore::summaryMatchesRecords<Book>(*store));

  EXPECT_FALSE(patch(b.id + 100, {{Book_.year.id(), 2030}}));
  EXPECT_THROW(patch(b.id, {{Book_.price.id(), 3}}), objectstore::StoreError);
  EXPECT_THROW(patch(b.id, {{Book_.title.id(), 3}}), objectstore::StoreError);
  EXPECT_THROW(patch(b.id, {{Book_.id.id(), 3}}), objectstore::StoreError);
  expectSameBook(*store->box<Book>().get(b.id), b);
  EXPECT_TRUE(ids(Book_.year.equals(2030)).empty());
}

// The ids of a query's matches come with the one text asked for, in id order.
TEST_F(ScalarPatchTest, FindsIdsWithTheirTexts) {
  Book a = book("s1", 2000);
  Book b = book("s2", 2001);
  b.serverId.reset();
  store->box<Book>().put(b);
  book("s3", 2002);
  const auto found =
      store->box<Book>().query(Book_.year.between(2000, 2001)).build().findIdsWithText(Book_.serverId);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0], (std::pair<int64_t, std::optional<std::string>>{a.id, "s1"}));
  EXPECT_EQ(found[1], (std::pair<int64_t, std::optional<std::string>>{b.id, std::nullopt}));
}
