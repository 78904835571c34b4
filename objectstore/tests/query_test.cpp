/*
 * Checks what queries return against answers written by hand or worked out in plain C++. The
 * condition and sort tests share four small books whose ids, 1 to 4, are the expected results. The
 * index tests fill a store with many records, rewrite and remove some so that the index entries
 * have to follow, and compare each query with a filter, and where sorted a stable sort, over
 * getAll. Further tests cover paging, removal through a query, and links to authors and tags.
 * Every test opens a store of its own, so ids start afresh and no test sees another's records.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "test_entities.h"

using namespace testentities;
using objectstore::Condition;
using objectstore::Order;
using objectstore::Store;

namespace {

// Four books chosen so that each condition separates them differently. The expected ids in the
// tests depend on these exact values, so a change to one field here can alter many expectations at
// once.
class QueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto box = store->box<Book>();
    // The store numbers the books in vector order, so books[0] becomes id 1 and books[3] becomes
    // id 4.
    std::vector<Book> books(4);
    books[0].title = "Ab";
    books[0].year = 2000;
    books[0].pages = 100;
    books[0].available = true;
    books[0].price = 10;
    books[0].rating = 4.5;
    books[0].keywords = {"x", "y"};
    books[0].serverId = "s1";
    // Book 2 sets no pages, rating or serverId: it is the null case for those fields, which a
    // range must skip and isNull must find.
    books[1].title = "ab";
    books[1].year = 2005;
    books[1].signedCopy = true;
    books[1].price = 20;
    books[1].aliases = std::vector<std::string>{"z"};
    // An empty title is a value and not a null: equals("") finds this book, while isNull on the
    // title finds none.
    books[2].title = "";
    books[2].year = 2010;
    books[2].pages = 300;
    books[2].available = true;
    books[2].signedCopy = false;
    books[2].price = 30;
    books[2].rating = 3.0;
    books[2].keywords = {"y"};
    books[2].serverId = "s3";
    // Book 4 holds the near misses: the keyword "xy" must not answer a search for the element "x",
    // and the serverId "S1" must not answer "s1".
    books[3].title = "Abc";
    books[3].year = 1995;
    books[3].pages = 50;
    books[3].price = 5;
    books[3].rating = 5.0;
    books[3].keywords = {"xy"};
    books[3].serverId = "S1";
    box.putMany(books);
  }

  // The ids come back in the order the query gives them and are not sorted here, so the expected
  // lists must be in ascending id order.
  std::vector<int64_t> ids(const Condition<Book>& c) {
    auto found = store->box<Book>().query(c).build().findIds();
    return found;
  }

  // The directory is declared before the store because the store's initializer reads its path;
  // members are also destroyed in reverse, so the store closes before its directory object goes.
  TempDir dir;
  std::unique_ptr<Store> store = std::make_unique<Store>(dir.path(), testModel());
};

struct Case {
  const char* name;
  Condition<Book> condition;
  std::vector<int64_t> expected;
};

}  // namespace

// Runs one table of conditions over the four books, from single comparisons to nested groups. A
// new kind of condition needs just one more row.
TEST_F(QueryTest, EveryConditionKind) {
  const auto& B = Book_;
  // Many rows sit on a boundary. Between includes both ends, so years 2000 to 2005 give books 1
  // and 2, while greaterThan(2000) leaves book 1 out. Texts repeated in oneOf yield a book once,
  // and an empty oneOf matches nothing, whereas an empty condition or an all() of nothing matches
  // every book.
  const std::vector<Case> cases = {
      {"int equals (indexed)", B.year.equals(2005), {2}},
      {"int greater", B.year.greaterThan(2000), {2, 3}},
      {"int greater or equal", B.year.greaterOrEqual(2005), {2, 3}},
      {"int less", B.year.lessThan(2000), {4}},
      {"int less or equal", B.year.lessOrEqual(2000), {1, 4}},
      {"int between includes both bounds", B.year.between(2000, 2005), {1, 2}},
      {"int between empty", B.year.between(2001, 2004), {}},
      {"nullable int between skips null", B.pages.between(50, 100), {1, 4}},
      {"id greater", B.id.greaterThan(2), {3, 4}},
      {"bool true", B.available.equals(true), {1, 3}},
      {"bool false", B.available.equals(false), {2, 4}},
      {"nullable bool false", B.signedCopy.equals(false), {3}},
      {"double between includes both bounds", B.price.between(10.0, 20.0), {1, 2}},
      {"nullable double between", B.rating.between(3.0, 4.5), {1, 3}},
      {"double greater", B.rating.greaterThan(4.5), {4}},
      {"string equals is case-sensitive", B.title.equals("ab"), {2}},
      {"string equals empty", B.title.equals(""), {3}},
      {"contains is case-sensitive", B.title.contains("ab"), {2}},
      {"contains", B.title.contains("Ab"), {1, 4}},
      {"hashed unique equals", B.serverId.equals("s1"), {1}},
      {"is null: absent", B.serverId.isNull(), {2}},
      {"is null: empty string is a value", B.title.isNull(), {}},
      {"list contains element exactly", B.keywords.containsElement("x"), {1}},
      {"list contains element", B.keywords.containsElement("y"), {1, 3}},
      {"list is null", B.aliases.isNull(), {1, 3, 4}},
      {"not null", B.rating.notNull(), {1, 3, 4}},
      {"or of indexed equalities", B.year.equals(2000) | B.year.equals(2010), {1, 3}},
      {"or of hashed equalities", B.serverId.equals("s1") | B.serverId.equals("s3"), {1, 3}},
      {"one of (hashed index), unknown texts left out", B.serverId.oneOf({"s3", "S1", "nowhere", "s3"}), {3, 4}},
      {"one of is exact and case-sensitive", B.serverId.oneOf({"s", "s10", "S3"}), {}},
      {"one of nothing", B.serverId.oneOf({}), {}},
      {"one of (no index)", B.title.oneOf({"ab", "", "Abc"}), {2, 3, 4}},
      {"one of and more", B.serverId.oneOf({"s1", "s3"}) & B.year.greaterThan(2000), {3}},
      {"one of in an or", B.serverId.oneOf({"s1"}) | B.year.equals(2005), {1, 2}},
      {"and/or",
       (B.year.lessThan(2001) & B.available.equals(true)) |
           (B.signedCopy.equals(true) & B.price.greaterThan(15)),
       {1, 2}},
      {"nested groups",
       B.year.greaterThan(1990) &
           (B.title.equals("Ab") |
            (B.keywords.containsElement("y") & (B.pages.isNull() | B.pages.greaterThan(200)))),
       {1, 3}},
      {"indexed equality and more", B.year.equals(2000) & B.available.equals(false), {}},
      {"empty condition", Condition<Book>(), {1, 2, 3, 4}},
      {"all of none", Condition<Book>::all({}), {1, 2, 3, 4}},
      {"any of several", Condition<Book>::any({B.year.equals(1995), B.title.equals("ab")}), {2, 4}},
  };
  // Each condition is asked for both its ids and its count, so the two ways of answering have to
  // agree.
  for (const auto& c : cases) {
    EXPECT_EQ(ids(c.condition), c.expected) << c.name;
    EXPECT_EQ(store->box<Book>().query(c.condition).build().count(), c.expected.size()) << c.name;
  }
}

// Property objects can be made from a bare number, so the compiler can't tell that the number
// belongs to a property of another type or to none. The mismatch has to surface as a StoreError by
// the time the query is built, before anything is read.
TEST_F(QueryTest, ConditionOnWrongTypeOrUnknownPropertyFails) {
  auto box = store->box<Book>();
  EXPECT_THROW(box.query(objectstore::StringProperty<Book>(4).equals("x")).build(),
               objectstore::StoreError);
  EXPECT_THROW(box.query(objectstore::StringProperty<Book>(4).oneOf({"x"})).build(), objectstore::StoreError);
  EXPECT_THROW(box.query(objectstore::IntegerProperty<Book>(40).equals(1)).build(),
               objectstore::StoreError);
}

// Index-driven plans must give the same answers as a plain scan.
TEST(QueryIndexes, IndexedPlansMatchScans) {
  TempDir dir;
  Store store(dir.path(), testModel());
  auto box = store.box<Book>();
  std::vector<Author> authors(3);
  store.box<Author>().putMany(authors);
  std::vector<Book> books(2000);
  for (int i = 0; i < 2000; ++i) {
    // Years repeat every 50 books, which puts 40 books under each key from 0 to 49 before the
    // rewrite below.
    books[i].year = i % 50;
    // Every eleventh book has no author, so the author conditions also run over records with an
    // unset link. The ids used here were filled in by the putMany of the authors above.
    if (i % 11 != 0) books[i].author.setTargetId(authors[static_cast<std::size_t>(i % 3)].id);
    books[i].available = i % 3 == 0;
    books[i].serverId = "s" + std::to_string(i % 700);
    // Keeps the texts distinct: the first 700 books stay "s0" to "s699", and from index 700 on
    // each gets "dup" and its own number. The search for "s5" can therefore find one book only.
    if (i % 700 != i) books[i].serverId = "dup" + std::to_string(i);
  }
  box.putMany(books);
  // Changing values must move the index entries.
  for (int i = 0; i < 2000; i += 7) books[i].year = 1000 + i % 5;
  // The books carry the ids given by the first putMany, so this overwrites the same records
  // instead of adding new ones. The book at index 7, for example, moves from year 7 to 1002; a
  // stale entry would still list it under 7.
  box.putMany(books);
  // The ids 2 and 3 held the years 1 and 2, so an entry left behind by the removal would show up
  // in the search for years below 3.
  box.removeMany({1, 2, 3});

  // The reference answer: filters every stored record in C++, with no query involved. It keeps
  // getAll's order, which is also the order expected of a query without a sort key.
  auto brute = [&](auto pred) {
    std::vector<int64_t> out;
    for (const auto& b : box.getAll())
      if (pred(b)) out.push_back(b.id);
    return out;
  };
  EXPECT_EQ(box.query(Book_.year.equals(7) & Book_.available.equals(true)).build().findIds(),
            brute([](const Book& b) { return b.year == 7 && b.available; }));
  // Only rewritten books have years above 1000, so this range reads nothing but moved index
  // entries.
  EXPECT_EQ(box.query(Book_.year.between(1001, 1003)).build().findIds(),
            brute([](const Book& b) { return b.year >= 1001 && b.year <= 1003; }));
  EXPECT_EQ(box.query(Book_.year.lessThan(3)).build().findIds(),
            brute([](const Book& b) { return b.year < 3; }));
  EXPECT_EQ(box.query(Book_.year.equals(0)).build().findIds(),
            brute([](const Book& b) { return b.year == 0; }));
  EXPECT_EQ(box.query(Book_.serverId.equals("s5")).build().findIds(),
            brute([](const Book& b) { return b.serverId == "s5"; }));
  // Candidates for most of the table are read in key order, ordered or not.
  Condition<Book> manyYears;
  // The loop starts from an empty condition, which alone matches every book. After the first |= it
  // must stand for the added years only, or the result would include the years from 30 up. The
  // thirty years together cover about half of the table.
  for (int year = 0; year < 30; ++year) manyYears |= Book_.year.equals(year);
  const auto inManyYears = [](const Book& b) { return b.year < 30 && b.year >= 0; };
  EXPECT_EQ(box.query(manyYears & Book_.available.equals(false)).build().findIds(),
            brute([&](const Book& b) { return inManyYears(b) && !b.available; }));
  {
    std::vector<Book> kept;
    for (const auto& b : box.getAll())
      if (inManyYears(b)) kept.push_back(b);
    // The sort must be stable: books of one year have to stay in ascending id order, as the query
    // returns them.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Book& a, const Book& b) { return a.year > b.year; });
    std::vector<int64_t> want;
    // The window crosses from one year to the next. Year 29 keeps 35 books after the rewrite, so
    // positions 10 to 34 take 25 of them and positions 35 to 59 take the first 25 of year 28. Both
    // the tie order and the step between keys are checked.
    for (std::size_t i = 10; i < kept.size() && i < 60; ++i) want.push_back(kept[i].id);
    EXPECT_EQ(box.query(manyYears).order(Book_.year, Order::Descending).build().offset(10).limit(50).findIds(),
              want);
  }
  // Two indexed equalities in one conjunction: both narrow the candidates.
  const int64_t second = authors[1].id;
  EXPECT_EQ(box.query(Book_.year.equals(7) & Book_.author.equals(second)).build().findIds(),
            brute([&](const Book& b) { return b.year == 7 && b.author.targetId() == second; }));
  EXPECT_EQ(box.query(Book_.author.equals(second) & Book_.year.equals(1002) & Book_.available.equals(true))
                .build()
                .findIds(),
            brute([&](const Book& b) {
              return b.author.targetId() == second && b.year == 1002 && b.available;
            }));

  // Counting many queries in one pass gives each query's own count, whatever plan
  // each would take alone: index equalities (some sharing a key), ranges, a scan,
  // none matching, and all records.
  using Q = objectstore::Query<Book>;
  std::vector<Q> queries;
  // Steps through 0, 7, 14 and on to 49. Each year is added twice, alone and with a second
  // condition, so neighbouring queries share an index key but need different counts.
  for (int year = 0; year < 50; year += 7) {
    queries.push_back(box.query(Book_.year.equals(year)).build());
    queries.push_back(box.query(Book_.year.equals(year) & Book_.available.equals(true)).build());
  }
  for (const auto& author : authors) {
    // The same two properties are given in both orders, so the counts can't depend on which
    // equality is written first.
    queries.push_back(box.query(Book_.year.equals(14) & Book_.author.equals(author.id)).build());
    queries.push_back(box.query(Book_.author.equals(author.id) & Book_.year.equals(1002)).build());
  }
  queries.push_back(box.query(Book_.year.between(1001, 1003)).build());
  queries.push_back(box.query(Book_.serverId.equals("s5")).build());
  // No book has this year, so its count must be zero and must still take its place in the result.
  queries.push_back(box.query(Book_.year.equals(4242)).build());
  queries.push_back(box.query(Book_.title.isNull()).build());
  queries.push_back(box.query().build());
  std::vector<uint64_t> alone;
  // Each query counted by itself gives the reference. The order matters, because countEach must
  // return its counts in the positions of the queries.
  for (const auto& q : queries) alone.push_back(q.count());
  EXPECT_EQ(Q::countEach(queries), alone);
  // Only narrow queries: the pass reads their candidates by id.
  const std::vector<Q> narrow(queries.begin(), queries.begin() + 4);
  EXPECT_EQ(Q::countEach(narrow), std::vector<uint64_t>(alone.begin(), alone.begin() + 4));
  // An empty list of queries gives an empty list of counts, not an error.
  EXPECT_TRUE(Q::countEach({}).empty());
}

// Many texts looked up in one query through the index of the property: the answer of a scan,
// after values moved between texts and records were removed, alone, with other conditions and
// in an order, paged.
TEST(QueryIndexes, OneOfManyTextsMatchesAScan) {
  TempDir dir;
  Store store(dir.path(), testModel());
  auto box = store.box<Book>();
  std::vector<Book> books(1500);
  for (int i = 0; i < 1500; ++i) {
    books[i].year = i % 40;
    // Every book starts with a text of its own, so each text asked for below can match one record
    // at most.
    books[i].serverId = "s" + std::to_string(i);
  }
  box.putMany(books);
  // New texts for some: the old ones must no longer find them.
  for (int i = 0; i < 1500; i += 9) books[i].serverId = "moved" + std::to_string(i);
  box.putMany(books);
  // These are the books at indexes 1, 3 and 5. Of their texts only "s3" is asked for below, so it
  // stands for a wanted text whose record is gone.
  box.removeMany({2, 4, 6});

  std::vector<std::string> wanted;
  // Asks for every third text, 500 in all. The 167 whose number is a multiple of 9 were renamed
  // above and must find nothing, and "s3" was removed, which leaves 332 matches. The 17 "moved"
  // texts added next all exist, so 349 books match in total.
  for (int i = 0; i < 1500; i += 3) wanted.push_back("s" + std::to_string(i));
  for (int i = 0; i < 1500; i += 90) wanted.push_back("moved" + std::to_string(i));
  // A text that was never stored must be passed over without disturbing the others.
  wanted.push_back("s99999");
  const std::set<std::string> asked(wanted.begin(), wanted.end());
  // Works out the expected books from all records: the text must be among those asked for and the
  // extra test must hold. The null check comes first because serverId is optional and is
  // dereferenced right after it.
  const auto brute = [&](const std::function<bool(const Book&)>& more) {
    std::vector<Book> out;
    for (const auto& b : box.getAll())
      if (b.serverId && asked.count(*b.serverId) && more(b)) out.push_back(b);
    return out;
  };
  const auto idsOf = [](const std::vector<Book>& found) {
    std::vector<int64_t> ids;
    for (const auto& b : found) ids.push_back(b.id);
    return ids;
  };
  const auto any = [](const Book&) { return true; };
  EXPECT_EQ(box.query(Book_.serverId.oneOf(wanted)).build().findIds(), idsOf(brute(any)));
  EXPECT_EQ(box.query(Book_.serverId.oneOf(wanted)).build().count(), brute(any).size());
  const auto early = [](const Book& b) { return b.year < 10; };
  EXPECT_EQ(box.query(Book_.serverId.oneOf(wanted) & Book_.year.lessThan(10)).build().findIds(),
            idsOf(brute(early)));
  // Here the equality on the year comes before the list of texts, the reverse of the query above;
  // the answer must not depend on that order.
  EXPECT_EQ(box.query(Book_.year.equals(3) & Book_.serverId.oneOf(wanted)).build().findIds(),
            idsOf(brute([](const Book& b) { return b.year == 3; })));
  std::vector<Book> sorted = brute(any);
  std::stable_sort(sorted.begin(), sorted.end(), [](const Book& a, const Book& b) { return a.year > b.year; });
  // Taking positions 20 to 69 needs at least 70 matches, or the iterators would run past the end.
  // The data above gives 349, so keep that margin when changing the loops.
  const std::vector<Book> page(sorted.begin() + 20, sorted.begin() + 70);
  EXPECT_EQ(box.query(Book_.serverId.oneOf(wanted)).order(Book_.year, Order::Descending).build().offset(20).limit(50).findIds(),
            idsOf(page));
}

TEST_F(QueryTest, OrdersByTwoKeysOneDescending) {
  auto box = store->box<Book>();
  // Unavailable books sort before available ones, and the year, newest first, decides within each
  // half: books 2 (2005) and 4 (1995), then 3 (2010) and 1 (2000).
  auto found = box.query()
                   .order(Book_.available)
                   .order(Book_.year, Order::Descending)
                   .build()
                   .findIds();
  EXPECT_EQ(found, (std::vector<int64_t>{2, 4, 3, 1}));

  // Nulls sort first ascending and last descending; equal keys keep store order.
  EXPECT_EQ(box.query().order(Book_.rating).build().findIds(), (std::vector<int64_t>{2, 3, 1, 4}));
  // Capitals sort before small letters, so descending gives "s3", "s1", "S1" and then the null of
  // book 2.
  EXPECT_EQ(box.query().order(Book_.serverId, Order::Descending).build().findIds(),
            (std::vector<int64_t>{3, 1, 4, 2}));
  // The empty title comes first because it is the smallest text; no title here is null.
  EXPECT_EQ(box.query().order(Book_.title).build().find().front().title, "");
}

TEST(QueryPaging, OffsetAndLimitSelectAWindow) {
  TempDir dir;
  Store store(dir.path(), testModel());
  auto box = store.box<Tag>();
  std::vector<Tag> tags;
  // The weights run against the ids: id 1 weighs 300 and id 300 weighs 1. A page taken in id order
  // can't pass for one sorted by weight.
  for (int i = 1; i <= 300; ++i) tags.push_back(Tag{0, "t", 301 - i});
  box.putMany(tags);

  std::vector<int64_t> expected;
  for (int64_t id = 101; id <= 200; ++id) expected.push_back(id);
  // Offset and limit are set on the query object and stay until they are set again, so one built
  // query can serve several pages.
  auto plain = box.query().build();
  EXPECT_EQ(plain.offset(100).limit(100).findIds(), expected);

  // Sorted by weight ascending: weights 101..200 are the ids 200 down to 101.
  auto sorted = box.query().order(Tag_.weight).build();
  auto page = sorted.offset(100).limit(100).find();
  ASSERT_EQ(page.size(), 100u);
  EXPECT_EQ(page.front().weight, 101);
  EXPECT_EQ(page.back().weight, 200);
  // Only five rows remain after 295 of the 300, so the page comes back short. An offset equal to
  // the number of rows gives an empty page.
  EXPECT_EQ(sorted.offset(295).limit(100).findIds().size(), 5u);
  EXPECT_TRUE(sorted.offset(300).limit(1).findIds().empty());
  // A limit of zero means no limit, not an empty page. This call also resets the window before
  // findFirst uses the same query.
  EXPECT_EQ(sorted.offset(0).limit(0).findIds().size(), 300u);
  EXPECT_EQ(sorted.findFirst()->weight, 1);

  // The weights 251 to 300 match, which is 50 tags. The same query object is used again after the
  // removal and must then find nothing, so it reads the records anew on each call.
  auto heavy = box.query(Tag_.weight.greaterThan(250)).build();
  EXPECT_EQ(heavy.count(), 50u);
  EXPECT_EQ(heavy.remove(), 50u);
  EXPECT_EQ(box.count(), 250u);
  EXPECT_FALSE(heavy.findFirst().has_value());
}

// A sorted page read by walking the sort key's index holds exactly the rows of a full sort:
// keys in order, equal keys in ascending id, over every condition a list can carry.
TEST(QueryPaging, PagesOverAnOrderedIndexEqualAFullSort) {
  TempDir dir;
  Store store(dir.path(), testModel());
  auto box = store.box<Book>();
  std::vector<Author> authors(4);
  store.box<Author>().putMany(authors);
  std::vector<Book> books(900);
  // A small generator with a fixed start gives the same sequence on each run. The unsigned
  // arithmetic wraps by definition, and the shift leaves 31 bits, so the result is never negative
  // and the remainders taken below stay in range.
  uint64_t seed = 7;
  const auto next = [&] {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int64_t>(seed >> 33);
  };
  for (std::size_t i = 0; i < books.size(); ++i) {
    // About one book in nine is moved down by 3000, to between -1010 and -971. Negative keys must
    // come before the positive ones in the index walk as they do in a numeric sort.
    books[i].year = 1990 + next() % 40 - (next() % 9 == 0 ? 3000 : 0);  // ties, and negatives
    books[i].available = next() % 3 == 0;
    books[i].author.setTargetId(authors[static_cast<std::size_t>(next() % 4)].id);
  }
  box.putMany(books);
  // Removed records and rewritten keys leave the index: the walk must not see them.
  for (int64_t id = 5; id <= 900; id += 7) box.remove(id);
  // Some of these ids were removed just above, 47 for one, so get can come back empty and the book
  // is then skipped. Putting it back would undo the removal.
  for (int64_t id = 3; id <= 900; id += 11) {
    if (auto b = box.get(id)) {
      b->year += 1;
      box.put(*b);
    }
  }
  // Taken after the last write, and nothing is written later, so one snapshot serves every case.
  const std::vector<Book> stored = box.getAll();

  // The condition and the predicate must say the same thing, one for the store and one for the
  // reference. Change them together.
  struct Case {
    const char* name;
    Condition<Book> condition;
    std::function<bool(const Book&)> keeps;
  };
  const std::vector<Case> cases{
      {"every record", Book_.id.greaterThan(0), [](const Book&) { return true; }},
      {"an unindexed condition", Book_.available.equals(true), [](const Book& b) { return b.available; }},
      {"an indexed range", Book_.year.between(2000, 2020),
       [](const Book& b) { return b.year >= 2000 && b.year <= 2020; }},
      {"a few candidates", Book_.author.equals(authors[2].id) & Book_.available.equals(false),
       [&](const Book& b) { return b.author.targetId() == authors[2].id && !b.available; }},
      {"no match", Book_.year.equals(999999), [](const Book&) { return false; }},
  };
  for (const auto& c : cases) {
    for (const bool descending : {true, false}) {
      std::vector<Book> expected;
      for (const auto& b : stored)
        if (c.keeps(b)) expected.push_back(b);
      // Equal years stay in ascending id order in both directions, so the descending list isn't
      // the ascending one reversed. If books 4 and 9 share a year, 4 comes before 9 either way.
      std::stable_sort(expected.begin(), expected.end(), [&](const Book& a, const Book& b) {
        return descending ? a.year > b.year : a.year < b.year;
      });
      std::vector<int64_t> expectedIds;
      for (const auto& b : expected) expectedIds.push_back(b.id);
      auto q = box.query(c.condition)
                   .order(Book_.year, descending ? Order::Descending : Order::Ascending)
                   .build();
      EXPECT_EQ(q.offset(0).limit(0).findIds(), expectedIds) << c.name;
      // Size 1 checks each position by itself, 7 and 100 usually end in a short page, and 1000
      // exceeds the 900 books made, so it takes everything at once.
      for (const uint64_t size : {1u, 7u, 100u, 1000u}) {
        // The bound includes the number of matches, so a step that lands exactly there asks for
        // the empty page after the last row. When nothing matches, offset 0 is still tried once.
        for (uint64_t offset = 0; offset <= expectedIds.size(); offset += size) {
          // Cuts the last window to the rows that exist: with 90 matches and pages of 7, the page
          // at 84 holds 6.
          const auto end = std::min<std::size_t>(expectedIds.size(), offset + size);
          const std::vector<int64_t> window(expectedIds.begin() + static_cast<std::ptrdiff_t>(offset),
                                            expectedIds.begin() + static_cast<std::ptrdiff_t>(end));
          // Stops at the first wrong page, since one misplaced row would otherwise fail at a great
          // many offsets.
          ASSERT_EQ(q.offset(offset).limit(size).findIds(), window)
              << c.name << (descending ? " descending" : " ascending") << ", page of " << size
              << " at " << offset;
        }
      }
      // The loop leaves its last offset and limit on the query, so both are cleared before asking
      // for the first row.
      const auto first = q.offset(0).limit(0).findFirst();
      EXPECT_EQ(first.has_value(), !expectedIds.empty()) << c.name;
      if (first) {
        EXPECT_EQ(first->id, expectedIds.front()) << c.name;
      }
    }
  }
}

// Three books cover the combinations: b1 has the first author and the classic tag, b2 the second
// author and both tags, b3 no author and the modern tag. The authors and tags are put first
// because the books refer to them by the ids they receive.
TEST(QueryLinks, LinksOverToOneAndToMany) {
  TempDir dir;
  Store store(dir.path(), testModel());
  auto books = store.box<Book>();
  Author hafez{0, "a1", "Hafez", {}};
  Author saadi{0, "a2", "Saadi", {}};
  store.box<Author>().put(hafez);
  store.box<Author>().put(saadi);
  Tag classic{0, "classic", 0}, modern{0, "modern", 0};
  store.box<Tag>().put(classic);
  store.box<Tag>().put(modern);

  Book b1, b2, b3;
  b1.title = "b1";
  b1.author.setTargetId(hafez.id);
  b1.tags.add(classic);
  b2.title = "b2";
  b2.author.setTargetId(saadi.id);
  b2.tags.add(classic);
  b2.tags.add(modern);
  b3.title = "b3";
  b3.tags.add(modern);
  books.put(b1);
  books.put(b2);
  books.put(b3);

  auto titles = [](const std::vector<Book>& list) {
    std::vector<std::string> out;
    for (const auto& b : list) out.push_back(b.title);
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(titles(books.query().link(Book_.author, Author_.name.equals("Hafez")).build().find()),
            V{"b1"});
  // A book without an author can't satisfy a link to one, whatever is asked of the author, so b3
  // is left out.
  EXPECT_EQ(titles(books.query().link(Book_.author, Author_.serverId.notNull()).build().find()),
            (V{"b1", "b2"}));
  EXPECT_EQ(titles(books.query().link(Book_.tags, Tag_.label.equals("modern")).build().find()),
            (V{"b2", "b3"}));
  // Several links on one query must all hold. b3 has the modern tag too but no author, which
  // leaves b2.
  EXPECT_EQ(titles(books.query()
                       .link(Book_.author, Author_.name.equals("Saadi"))
                       .link(Book_.tags, Tag_.label.equals("modern"))
                       .build()
                       .find()),
            V{"b2"});
  // A link also narrows the query's own condition: b1 has the right title but only the classic
  // tag, so nothing is left.
  EXPECT_EQ(titles(books.query(Book_.title.equals("b1"))
                       .link(Book_.tags, Tag_.label.equals("modern"))
                       .build()
                       .find()),
            V{});
  EXPECT_EQ(books.query().link(Book_.author, Author_.name.equals("nobody")).build().count(), 0u);
  // Counting in one pass must respect links as well, including one that matches nothing and one
  // joined with a condition on the book itself.
  EXPECT_EQ(objectstore::Query<Book>::countEach(
                {books.query().link(Book_.author, Author_.name.equals("Hafez")).build(),
                 books.query().link(Book_.tags, Tag_.label.equals("modern")).build(),
                 books.query().link(Book_.author, Author_.name.equals("nobody")).build(),
                 books.query(Book_.title.equals("b3")).link(Book_.tags, Tag_.label.equals("modern")).build()}),
            (std::vector<uint64_t>{1, 2, 0, 1}));

  // A removed book leaves no pair behind.
  books.remove(b2.id);
  // b2 carried the classic tag too, so a pair left over from it would show here as a second result
  // or a missing record.
  EXPECT_EQ(titles(books.query().link(Book_.tags, Tag_.label.equals("classic")).build().find()),
            V{"b1"});
}
