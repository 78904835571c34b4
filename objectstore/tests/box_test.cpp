/*
 * Drives typed boxes against a real store: puts, reads, removals, queries and transactions, and,
 * one level below the boxes, the raw bytes of records. The fixture tests start from an empty
 * store, so they can expect exact ids and counts, and statements within a test build on the ids
 * and values left by those before them. Two tests go through the detail functions: one reads a
 * record's table directly, the other replaces a record with broken bytes to see that reads and
 * queries throw. The model test opens one directory twice, first with a smaller model and then
 * with the full one.
 */
#include <flatbuffers/flatbuffers.h>
#include <gtest/gtest.h>

#include <memory>

#include "test_entities.h"

using namespace testentities;
using objectstore::Store;
using objectstore::TxMode;

namespace {

class BoxTest : public ::testing::Test {
 protected:
  // Must stay declared before the store: members are initialised in this order, so the path exists
  // when the store opens, and destroyed in reverse, so the store is gone before its directory
  // object.
  TempDir dir;
  std::unique_ptr<Store> store = std::make_unique<Store>(dir.path(), testModel());
};

// Leaves the id untouched, so the first put inserts the book and writes the new id back into it.
Book makeBook(const std::string& title, int64_t year) {
  Book b;
  b.title = title;
  b.year = year;
  return b;
}

}  // namespace

TEST_F(BoxTest, PutInsertsReplacesAndRemoves) {
  auto box = store->box<Book>();
  Book a = makeBook("a", 2000);
  Book b = makeBook("b", 2001);
  EXPECT_EQ(box.put(a), 1);
  EXPECT_EQ(a.id, 1);
  EXPECT_EQ(box.put(b), 2);

  // The object now carries id 1, so this put replaces the record and the count stays at 2.
  a.title = "a2";
  EXPECT_EQ(box.put(a), 1);
  EXPECT_EQ(box.count(), 2u);
  EXPECT_EQ(box.get(1)->title, "a2");
  EXPECT_FALSE(box.get(3).has_value());
  EXPECT_FALSE(box.get(0).has_value());

  std::vector<Book> more{makeBook("c", 1), makeBook("d", 2), makeBook("e", 3)};
  EXPECT_EQ(box.putMany(more), (std::vector<int64_t>{3, 4, 5}));
  EXPECT_EQ(more[2].id, 5);

  std::vector<std::string> titles;
  for (const auto& x : box.getAll()) titles.push_back(x.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"a2", "b", "c", "d", "e"}));

  EXPECT_TRUE(box.remove(2));
  EXPECT_FALSE(box.remove(2));
  // Id 2 is already gone and 99 was never given out, so only 1 and 3 count; 4 and 5 remain.
  EXPECT_EQ(box.removeMany({1, 2, 3, 99}), 2u);
  EXPECT_EQ(box.count(), 2u);
  EXPECT_EQ(box.removeAll(), 2u);
  EXPECT_EQ(box.count(), 0u);

  // Ids are never handed out twice, also after everything was removed.
  Book f = makeBook("f", 4);
  EXPECT_EQ(box.put(f), 6);
}

// Empty and zero values must stay distinct from null: a nullable field set to "", 0, false or an
// empty list comes back as an optional that holds a value.
TEST_F(BoxTest, ValuesRoundTripWithNullsAndEmpties) {
  auto box = store->box<Book>();
  Book full = makeBook("", 1999);
  full.serverId = "";
  full.pages = 0;
  full.available = true;
  full.signedCopy = false;
  full.price = 12.5;
  full.rating = 0.0;
  full.keywords = {"x", "", "سلام"};
  full.aliases = std::vector<std::string>{};
  full.edition = -3;
  full.genre = Genre::poetry;
  box.put(full);

  // Nothing is set here, so the nullable fields must come back without a value and the title as
  // "untitled".
  Book empty;
  box.put(empty);

  auto a = box.get(full.id).value();
  EXPECT_EQ(a.serverId, std::optional<std::string>(""));
  EXPECT_EQ(a.title, "");
  EXPECT_EQ(a.year, 1999);
  EXPECT_EQ(a.pages, std::optional<int64_t>(0));
  EXPECT_TRUE(a.available);
  EXPECT_EQ(a.signedCopy, std::optional<bool>(false));
  EXPECT_DOUBLE_EQ(a.price, 12.5);
  EXPECT_EQ(a.rating, std::optional<double>(0.0));
  EXPECT_EQ(a.keywords, (std::vector<std::string>{"x", "", "سلام"}));
  EXPECT_EQ(a.aliases, std::optional<std::vector<std::string>>(std::vector<std::string>{}));
  EXPECT_EQ(a.edition, -3);
  EXPECT_EQ(a.genre, Genre::poetry);

  auto b = box.get(empty.id).value();
  EXPECT_FALSE(b.serverId.has_value());
  EXPECT_EQ(b.title, "untitled");
  EXPECT_FALSE(b.pages.has_value());
  EXPECT_FALSE(b.signedCopy.has_value());
  EXPECT_FALSE(b.rating.has_value());
  EXPECT_FALSE(b.aliases.has_value());
  EXPECT_EQ(b.genre, Genre::unknown);
  EXPECT_EQ(b.author.targetId(), 0);
}

// The record is one FlatBuffers table with the slot of each property at its
// id minus 1; nulls are not written, non-nullable zeros are.
TEST_F(BoxTest, RecordLayoutFollowsPropertyIds) {
  auto box = store->box<Book>();
  Author author;
  author.name = "n";
  // The author is put first because the relation is set by id, which exists only after the put.
  store->box<Author>().put(author);
  Book b = makeBook("t", 0);
  b.author.setTargetId(author.id);
  b.edition = 7;
  box.put(b);

  // The record is examined inside the transaction, since LMDB guarantees pointers to its data only
  // while the transaction is open.
  store->runInTransaction(TxMode::Read, [&] {
    const uint8_t* data = nullptr;
    std::size_t size = 0;
    // A failed ASSERT returns from the lambda, so the null pointer is never read as a table.
    ASSERT_TRUE(objectstore::detail::getRecord(*store->impl(), 3, b.id, &data, &size));
    const auto* table = flatbuffers::GetRoot<flatbuffers::Table>(data);
    // A vtable opens with two 16-bit sizes, 4 bytes, followed by 2 bytes for each slot: property 3
    // is slot 2, at 4 + 2 * 2 = 8.
    auto field = [](uint32_t propertyId) {
      return static_cast<flatbuffers::voffset_t>(4 + 2 * (propertyId - 1));
    };
    // The default of -1 is returned for an absent field, so a missing value cannot pass for the
    // expected one, not even for year 0 below.
    EXPECT_EQ(table->GetField<int64_t>(field(1), -1), b.id);
    EXPECT_EQ(table->GetPointer<const flatbuffers::String*>(field(3))->str(), "t");
    EXPECT_TRUE(table->CheckField(field(4)));  // year 0 is written
    EXPECT_EQ(table->GetField<int64_t>(field(4), -1), 0);
    EXPECT_FALSE(table->CheckField(field(2)));  // null serverId
    EXPECT_FALSE(table->CheckField(field(5)));  // null pages
    EXPECT_TRUE(table->CheckField(field(6)));   // available false is written
    EXPECT_EQ(table->GetField<int64_t>(field(12), -1), author.id);
    EXPECT_EQ(table->GetField<int64_t>(field(13), -1), 7);
    EXPECT_FALSE(table->CheckField(field(14)));  // unknown genre: no code
  });
}

TEST_F(BoxTest, UniqueIndexRefusesDuplicateAndStoresNothing) {
  auto books = store->box<Book>();
  auto authors = store->box<Author>();
  Book first = makeBook("first", 1);
  first.serverId = "s1";
  books.put(first);

  Book second = makeBook("second", 2);
  second.serverId = "s1";
  second.author.setTarget(Author{0, std::nullopt, "new author", {}});  // would be stored first
  EXPECT_THROW(books.put(second), objectstore::UniqueViolationError);
  EXPECT_EQ(books.count(), 1u);
  EXPECT_EQ(authors.count(), 0u);
  EXPECT_EQ(books.query(Book_.serverId.equals("s1")).build().count(), 1u);

  EXPECT_EQ(second.id, 0);  // the refused put gave its id back
  // Differing only in letter case is another value; re-putting the same object is fine.
  second.serverId = "S1";
  EXPECT_NO_THROW(books.put(second));
  first.title = "first again";
  EXPECT_NO_THROW(books.put(first));
  // After a change of value the old one is free again.
  first.serverId = "s2";
  // Replacing the record must also release "s1" from the unique index, or the third book below
  // would be refused.
  books.put(first);
  Book third = makeBook("third", 3);
  third.serverId = "s1";
  EXPECT_NO_THROW(books.put(third));

  // Within a transaction the refused put leaves the rest in place.
  store->runInTransaction(TxMode::Write, [&] {
    Book ok = makeBook("ok", 4);
    books.put(ok);
    Book dup = makeBook("dup", 5);
    dup.serverId = "s2";
    // The exception is caught inside the lambda, so the transaction ends normally and the book
    // "ok" is committed.
    EXPECT_THROW(books.put(dup), objectstore::UniqueViolationError);
  });
  EXPECT_EQ(books.query(Book_.title.equals("ok")).build().count(), 1u);
  EXPECT_EQ(books.query(Book_.title.equals("dup")).build().count(), 0u);

  std::vector<Book> batch{makeBook("b1", 1), makeBook("b2", 2)};
  // The clash sits in the second element, so the check on "b1" below shows that a batch is stored
  // whole or not at all.
  batch[1].serverId = "s2";
  EXPECT_THROW(books.putMany(batch), objectstore::UniqueViolationError);
  EXPECT_EQ(books.query(Book_.title.equals("b1")).build().count(), 0u);
}

TEST_F(BoxTest, AssignedIdsAreKept) {
  auto box = store->box<Setting>();
  Setting s{7, "seven"};
  EXPECT_EQ(box.put(s), 7);
  EXPECT_EQ(box.get(7)->value, "seven");
  // Id 0 asks for a new id: the highest in use is 7, so 8 follows.
  Setting next{0, "next"};
  EXPECT_EQ(box.put(next), 8);  // never below an id in use
  Setting low{3, "three"};
  box.put(low);
  EXPECT_EQ(box.count(), 3u);
  EXPECT_EQ(box.get(3)->value, "three");
}

TEST(BoxModel, RecordOfAnEarlierModelReadsMissingPropertiesAsAbsent) {
  TempDir dir;
  {
    // The inner scope closes this store before the same directory is opened with the full model.
    Store old(dir.path(), testModel(false));
    Book b = makeBook("old", 1990);
    b.pages = 100;  // not in the old model: not written
    old.box<Book>().put(b);
  }
  Store store(dir.path(), testModel());
  auto b = store.box<Book>().get(1).value();
  EXPECT_EQ(b.title, "old");
  EXPECT_EQ(b.year, 1990);
  EXPECT_FALSE(b.pages.has_value());
  EXPECT_FALSE(b.available);
  EXPECT_EQ(b.price, 0.0);
  EXPECT_TRUE(b.keywords.empty());
  EXPECT_FALSE(b.aliases.has_value());
  EXPECT_EQ(b.author.targetId(), 0);
  EXPECT_EQ(b.edition, 0);
  EXPECT_EQ(b.genre, Genre::unknown);
  // Queries treat the missing fields as absent too.
  EXPECT_EQ(store.box<Book>().query(Book_.pages.isNull()).build().count(), 1u);
}

TEST_F(BoxTest, CorruptRecordIsRefused) {
  auto box = store->box<Tag>();
  Tag good{0, "good", 1};
  box.put(good);
  Tag victim{0, "victim", 2};
  box.put(victim);

  // Writes raw bytes over the victim's record, bypassing the box, which would encode a proper
  // table.
  auto overwrite = [&](const std::vector<uint8_t>& bytes) {
    store->runInTransaction(TxMode::Write, [&] {
      objectstore::detail::putRecord(*store->impl(), 2, victim.id, bytes.data(), bytes.size());
    });
  };
  // A record whose label offset points far outside its bytes.
  auto& writer = objectstore::detail::threadWriter();
  writer.startTable();
  // Slots 0 and 1 hold properties 1 and 2. The weight is left out, so the weight query further
  // down matches only the good tag.
  writer.addLong(0, victim.id);
  writer.addOffset(1, 0x7ffff000u);
  writer.finish();
  overwrite(std::vector<uint8_t>(writer.data(), writer.data() + writer.size()));
  EXPECT_THROW(box.get(victim.id), objectstore::CorruptRecordError);
  EXPECT_THROW(box.getAll(), objectstore::CorruptRecordError);
  // A one-character search text has no three-character sequence to look up in a text index, so the
  // labels themselves must be read.
  EXPECT_THROW(box.query(Tag_.label.contains("v")).build().find(), objectstore::CorruptRecordError);
  EXPECT_THROW(box.query(Tag_.label.contains("v")).build().count(), objectstore::CorruptRecordError);
  EXPECT_THROW(objectstore::Query<Tag>::countEach({box.query(Tag_.label.contains("v")).build()}),
               objectstore::CorruptRecordError);
  // A query whose condition never reaches the broken field still counts.
  EXPECT_EQ(box.query(Tag_.weight.lessThan(5)).build().count(), 1u);
  EXPECT_EQ(box.get(good.id)->label, "good");

  // Bytes that are not a table at all, and too few bytes.
  overwrite({0xff, 0xff, 0xff, 0x7f, 1, 2, 3, 4});
  // Read as a little-endian root offset, the first four bytes give 0x7fffffff, far beyond the 8
  // bytes stored.
  EXPECT_THROW(box.get(victim.id), objectstore::CorruptRecordError);
  // Two bytes cannot even hold the four-byte root offset.
  overwrite({1, 2});
  EXPECT_THROW(box.get(victim.id), objectstore::CorruptRecordError);
  // Unlike before, the weight condition fails too, because no table can be reached in the record.
  EXPECT_THROW(box.query(Tag_.weight.equals(2)).build().count(), objectstore::CorruptRecordError);
}
