/*
 * Exercises how related objects are stored, loaded and changed through to-one holders,
 * many-to-many lists and backlink lists. Changes are made on an object in memory and reach the
 * database when its owner is put, or at once through applyToDb. Results are mostly checked on a
 * freshly fetched object, often after a reopen, so that they come from stored data and not from
 * the holder that made the change.
 */
#include <gtest/gtest.h>

#include <memory>

#include "test_entities.h"

using namespace testentities;
using objectstore::Store;
using objectstore::TxMode;

namespace {

class RelationTest : public ::testing::Test {
 protected:
  // The replacement Store is constructed before the assignment destroys the old one, so the
  // explicit close is what releases the directory first. Objects fetched earlier belong to the
  // closed store; fetch them again afterwards.
  void reopen() {
    store->close();
    store = std::make_unique<Store>(dir.path(), testModel());
  }
  std::vector<std::string> labels(const objectstore::ToMany<Tag>& tags) {
    std::vector<std::string> out;
    for (const Tag& t : tags) out.push_back(t.label);
    return out;
  }

  // Must stay declared before the store: the store's initializer uses its path, and reverse
  // destruction ends the store before the directory object.
  TempDir dir;
  std::unique_ptr<Store> store = std::make_unique<Store>(dir.path(), testModel());
};

using V = std::vector<std::string>;

}  // namespace

TEST_F(RelationTest, ToOneStoresNewTargetFirstAndLoadsLazily) {
  Book book;
  book.title = "b";
  book.author.setTarget(Author{0, std::nullopt, "Hafez", {}});
  store->box<Book>().put(book);
  // The put writes the new author's id back into the holder; the steps below rely on it.
  ASSERT_NE(book.author.targetId(), 0);
  EXPECT_EQ(store->box<Author>().count(), 1u);

  auto read = store->box<Book>().get(book.id).value();
  EXPECT_EQ(read.author.targetId(), book.author.targetId());
  EXPECT_TRUE(read.author.isAttached());
  // Removing the target before the first access: the holder finds nothing.
  auto other = store->box<Book>().get(book.id).value();
  store->box<Author>().remove(book.author.targetId());
  EXPECT_EQ(other.author.target(), nullptr);
  EXPECT_EQ(other.author.targetId(), book.author.targetId());

  // A holder without target stores 0 and reads 0.
  Book lone;
  store->box<Book>().put(lone);
  auto lonely = store->box<Book>().get(lone.id).value();
  EXPECT_EQ(lonely.author.targetId(), 0);
  EXPECT_EQ(lonely.author.target(), nullptr);

  // Setting the id of a stored target loads that target.
  Author saadi{0, std::nullopt, "Saadi", {}};
  store->box<Author>().put(saadi);
  // This holder already answered null for id 0, so the check goes through a newly fetched book.
  lonely.author.setTargetId(saadi.id);
  store->box<Book>().put(lonely);
  EXPECT_EQ(store->box<Book>().get(lone.id)->author.target()->name, "Saadi");
}

TEST_F(RelationTest, StandaloneRelationAppliesChangesAndSurvivesReopen) {
  Tag kept{0, "kept", 0};
  store->box<Tag>().put(kept);
  Book book;
  book.tags.add(kept);
  book.tags.add(Tag{0, "new", 0});  // stored with the book
  book.tags.add(Tag{0, "dropped", 0});
  book.tags.removeAt(2);  // never stored: simply dropped
  EXPECT_EQ(book.tags.size(), 2u);
  store->box<Book>().put(book);
  EXPECT_EQ(store->box<Tag>().count(), 2u);
  EXPECT_FALSE(book.tags.hasPendingChanges());
  EXPECT_EQ(labels(book.tags), (V{"kept", "new"}));  // the put object's list is unchanged

  reopen();
  auto read = store->box<Book>().get(book.id).value();
  EXPECT_EQ(labels(read.tags), (V{"kept", "new"}));

  // The list goes from kept, new to new, later, while the tag table grows to three because the
  // unlinked tag keeps its row.
  EXPECT_TRUE(read.tags.removeById(kept.id));
  read.tags.add(Tag{0, "later", 0});
  store->box<Book>().put(read);
  reopen();
  auto again = store->box<Book>().get(book.id).value();
  EXPECT_EQ(labels(again.tags), (V{"new", "later"}));
  EXPECT_EQ(store->box<Tag>().count(), 3u);  // a removed pair leaves the tag itself

  // Changes written at once, without putting the owner.
  again.tags.clear();
  again.tags.applyToDb();
  EXPECT_TRUE(store->box<Book>().get(book.id)->tags.empty());

  // Removing a tag removes its pairs.
  auto fresh = store->box<Book>().get(book.id).value();
  // The tag still carries the id from its first put, so this links the existing row again.
  fresh.tags.add(kept);
  store->box<Book>().put(fresh);
  store->box<Tag>().remove(kept.id);
  EXPECT_TRUE(store->box<Book>().get(book.id)->tags.empty());
}

TEST_F(RelationTest, BacklinkListsSourcesAndAppliesChanges) {
  Author author{0, std::nullopt, "Hafez", {}};
  Book first;
  first.title = "first";
  author.books.add(first);  // stored with its to-one pointing at the author
  store->box<Author>().put(author);
  EXPECT_EQ(author.books.size(), 1u);
  Book second;
  second.title = "second";
  second.author.setTargetId(author.id);
  store->box<Book>().put(second);

  reopen();
  auto read = store->box<Author>().get(author.id).value();
  ASSERT_EQ(read.books.size(), 2u);
  EXPECT_EQ(read.books[0].title, "first");
  EXPECT_EQ(read.books[1].title, "second");
  // Saved before the removal, which shifts the second book to index 0.
  const int64_t firstId = read.books[0].id;

  read.books.removeAt(0);  // the book stays, its author is cleared
  store->box<Author>().put(read);
  reopen();
  EXPECT_EQ(store->box<Book>().count(), 2u);
  EXPECT_EQ(store->box<Book>().get(firstId)->author.targetId(), 0);
  EXPECT_EQ(store->box<Author>().get(author.id)->books.size(), 1u);
}

TEST_F(RelationTest, HoldersOfAClosedStoreFail) {
  Book book;
  book.author.setTarget(Author{0, std::nullopt, "x", {}});
  store->box<Book>().put(book);
  // Neither relation is touched before the close, so both accesses below are first loads that need
  // the store.
  auto read = store->box<Book>().get(book.id).value();
  store->close();
  EXPECT_THROW(read.author.target(), objectstore::StoreError);
  EXPECT_THROW(read.tags.size(), objectstore::StoreError);
}
