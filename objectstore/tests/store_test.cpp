/*
 * Exercises an LMDB-backed object store through its public interface: exclusive opening of a
 * directory, model checks, transaction rollback and growth of the memory map. Tests that use a
 * database work in their own TempDir, so they share no data. Where one reopens a path, the earlier
 * Store is closed or destroyed first, because a directory that is still open is refused. Objects
 * go in through a box, which writes the assigned id back into the object passed, and later lookups
 * depend on that id.
 */
#include <gtest/gtest.h>
#include <lmdb.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <thread>

#include "test_entities.h"

using namespace testentities;
using objectstore::Store;
using objectstore::TxMode;

namespace {

// Keeps only the permission bits, so a regular file's 0100600 becomes 0600. If stat fails, the
// zeroed struct yields 0, which matches none of the expected modes.
unsigned modeOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

Book titled(const std::string& title) {
  Book b;
  b.title = title;
  return b;
}

}  // namespace

TEST(StoreOpen, OneOpenStorePerDirectory) {
  TempDir dir;
  const std::string path = dir.sub("db");
  auto store = std::make_unique<Store>(path, testModel());
  Book b = titled("kept");
  store->box<Book>().put(b);
  EXPECT_TRUE(Store::isOpen(path));
  EXPECT_THROW(Store(path, testModel()), objectstore::StoreAlreadyOpenError);
  // This spelling resolves to the same directory, so comparing the raw path strings would not be
  // enough to detect the clash.
  EXPECT_THROW(Store(path + "/../db", testModel()), objectstore::StoreAlreadyOpenError);
  EXPECT_THROW(Store::removeDbFiles(path), objectstore::StoreAlreadyOpenError);

  store->close();
  store->close();  // idempotent
  EXPECT_FALSE(Store::isOpen(path));
  EXPECT_THROW(store->box<Book>(), objectstore::StoreError);

  // Reopened on another thread, as the first full download does.
  std::string seen;
  std::thread worker([&] {
    Store second(path, testModel());
    // Relies on the first object put into an empty store getting id 1.
    seen = second.box<Book>().get(1)->title;
    Book w = titled("from worker");
    second.box<Book>().put(w);
  });
  // The join makes reading `seen` safe from a race and guarantees that `second` has been
  // destroyed, so `third` can open the directory.
  worker.join();
  EXPECT_EQ(seen, "kept");
  Store third(path, testModel());
  EXPECT_EQ(third.box<Book>().count(), 2u);
}

TEST(StoreOpen, DirectoryAndFilesArePrivateAndRemovable) {
  TempDir dir;
  const std::string path = dir.sub("nested/db");
  {
    // The inner scope ends this store before the removal below, which throws while the directory
    // is open.
    Store store(path, testModel());
    Book b = titled("x");
    store.box<Book>().put(b);
  }
  EXPECT_EQ(modeOf(path), 0700u);
  EXPECT_EQ(modeOf(path + "/data.mdb"), 0600u);
  EXPECT_EQ(modeOf(path + "/lock.mdb"), 0600u);
  Store::removeDbFiles(path);
  EXPECT_FALSE(std::filesystem::exists(path + "/data.mdb"));
  Store store(path, testModel());
  EXPECT_EQ(store.box<Book>().count(), 0u);
}

TEST(StoreOpen, ModelMismatchesAreRefused) {
  TempDir dir;
  { Store store(dir.path(), testModel()); }
  // The same entity id under another uid would read records with the wrong layout.
  objectstore::ModelDefinition changed;
  objectstore::EntityDef<Tag> tag("Tag", {2, 999999}, {3, 1203});
  tag.property({1, 1201}, "id", objectstore::PropertyType::Long, 1, &Tag::id)
      .property({2, 1202}, "label", objectstore::PropertyType::String, 0, &Tag::label)
      .property({3, 1203}, "weight", objectstore::PropertyType::Long, 0, &Tag::weight);
  changed.add(tag).lastEntityId({2, 999999});
  EXPECT_THROW(Store(dir.path(), changed), objectstore::ModelError);
  // A constructor that throws must also give up its claim on the directory, or later opens would
  // be refused.
  EXPECT_FALSE(Store::isOpen(dir.path()));
}

TEST(StoreModel, BrokenModelsAreRefused) {
  using objectstore::IdUid;
  using objectstore::ModelError;
  using objectstore::PropertyType;
  // Property ids must ascend while declaring.
  objectstore::EntityDef<Tag> d("Tag", {2, 1}, {3, 2});
  d.property({1, 3}, "id", PropertyType::Long, 1, &Tag::id);
  d.property({3, 4}, "weight", PropertyType::Long, 0, &Tag::weight);
  // After ids 1 and 3, id 2 goes backwards, and the refusal comes from the declaration itself,
  // before any validation.
  EXPECT_THROW(d.property({2, 5}, "label", PropertyType::String, 0, &Tag::label), ModelError);
  // The declared type must fit the member.
  EXPECT_THROW(d.property({4, 6}, "x", PropertyType::Long, 0, &Tag::label), ModelError);

  // Taking the definition by value accepts temporaries and checks the model without opening a
  // store.
  auto validate = [](objectstore::ModelDefinition m) { m.model().validate(); };
  objectstore::ModelDefinition dupUid;
  dupUid.add(authorDef()).add(tagDef()).add(bookDef()).add(settingDef());
  objectstore::EntityDef<Tag> clash("Other", {9, 1101}, {1, 9001});  // uid of Author.id
  clash.property({1, 9001}, "id", PropertyType::Long, 1, &Tag::id);
  dupUid.add(clash).lastEntityId({9, 1101}).lastIndexId({4, 1}).lastRelationId({3, 1});
  EXPECT_THROW(validate(dupUid), ModelError);

  objectstore::ModelDefinition lowLast = testModel();
  // Only the last index id differs from the model that passes at the end of this test, so the
  // refusal comes from this value.
  lowLast.lastIndexId({2, 5002});
  EXPECT_THROW(validate(lowLast), ModelError);

  objectstore::ModelDefinition noId;
  objectstore::EntityDef<Tag> bad("Bad", {1, 77}, {2, 78});
  bad.property({2, 78}, "label", PropertyType::String, 0, &Tag::label);
  noId.add(bad).lastEntityId({1, 77});
  EXPECT_THROW(validate(noId), ModelError);
  // The control case: the unchanged model passes.
  EXPECT_NO_THROW(validate(testModel()));
}

TEST(StoreTransactions, FailureHalfWayLeavesNothing) {
  TempDir dir;
  Store store(dir.path(), testModel());
  auto box = store.box<Book>();
  EXPECT_THROW(store.runInTransaction(TxMode::Write,
                                      [&] {
                                        Book a = titled("a");
                                        box.put(a);
                                        // Nested calls join the outer transaction.
                                        store.runInTransaction(TxMode::Write, [&] {
                                          Book b = titled("b");
                                          box.put(b);
                                        });
                                        EXPECT_EQ(box.count(), 2u);  // visible inside
                                        throw std::runtime_error("half-way");
                                      }),
               std::runtime_error);
  // Had the nested call committed on its own, "b" would have survived and the count would be 1.
  EXPECT_EQ(box.count(), 0u);

  // The callback's result is passed through to the caller; the count is taken before the commit
  // and already includes both puts.
  const int64_t n = store.runInTransaction(TxMode::Write, [&] {
    Book a = titled("a");
    box.put(a);
    store.runInTransaction(TxMode::Write, [&] {
      Book b = titled("b");
      box.put(b);
    });
    return static_cast<int64_t>(box.count());
  });
  EXPECT_EQ(n, 2);
  EXPECT_EQ(box.count(), 2u);

  // A put inside a read transaction must fail rather than start a write of its own.
  EXPECT_THROW(store.runInTransaction(TxMode::Read,
                                      [&] {
                                        Book c = titled("c");
                                        box.put(c);
                                      }),
               objectstore::StoreError);
  EXPECT_EQ(box.count(), 2u);
}

TEST(StoreMap, GrowsWhenFull) {
  TempDir dir;
  objectstore::StoreOptions options;
  // 1 MiB is far below the 3000 * 4000 = 12,000,000 title bytes, so the map has to grow.
  options.initialMapSize = 1 << 20;
  Store store(dir.path(), testModel(), options);
  auto box = store.box<Book>();
  const std::string big(4000, 'x');
  std::vector<Book> batch(3000);  // about 12 MB in one transaction
  for (auto& b : batch) b.title = big;
  // No caller transaction is open here, so the store can grow the map and repeat the work unseen.
  box.putMany(batch);
  Book last;
  // Single puts after the growth show that the enlarged map still takes writes: 3000 + 20 = 3020.
  for (int i = 0; i < 20; ++i) {
    last = titled(big);
    box.put(last);
  }
  EXPECT_EQ(box.count(), 3020u);
  ASSERT_TRUE(box.get(last.id).has_value());
  EXPECT_EQ(box.get(last.id)->title, big);
  EXPECT_EQ(box.get(batch.back().id)->title, big);
}

// A transaction of the caller's cannot be run again by the store: when it
// fills the map, it fails whole, the map grows, and the caller may retry.
TEST(StoreMap, FullCallerTransactionFailsWholeAndCanBeRetried) {
  TempDir dir;
  objectstore::StoreOptions options;
  options.initialMapSize = 1 << 20;
  Store store(dir.path(), testModel(), options);
  auto box = store.box<Book>();
  std::vector<Book> batch(1500);
  for (auto& b : batch) b.title = std::string(4000, 'y');
  int failures = 0;
  // Each full map ends one pass and the next runs the whole batch again. Success leaves by the
  // break; another error code, or a twelfth failure, ends the test.
  for (;;) {
    try {
      store.runInTransaction(TxMode::Write, [&] { box.putMany(batch); });
      break;
    } catch (const objectstore::StoreError& e) {
      ASSERT_EQ(e.code(), MDB_MAP_FULL) << e.what();
      EXPECT_EQ(box.count(), 0u);
      // With ids back at 0, the retry hands over the same unsaved objects as the first pass.
      EXPECT_EQ(batch.front().id, 0);  // the failed put gave its ids back
      ASSERT_LT(++failures, 12);
    }
  }
  // Without at least one failure the batch would have fitted at once and the retry would not have
  // been exercised.
  EXPECT_GT(failures, 0);
  EXPECT_EQ(box.count(), 1500u);
}
