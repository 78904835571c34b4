// The same operations on the same 100,000 generated records (FOLVAN_BENCH_FILES sets another
// count; FOLVAN_BENCH_RECORDS too, as before) in the object store and in SQLite, and the opening
// of each. SQLite has what an engineer would give these reads: WAL, memory-mapped reads, ANALYZE,
// prepared statements, and an index for each condition and order (the filtered query's trade and
// price range, and its trade with the date it is sorted by: the planner picks; made after the
// records are in, so that the timed insert keeps the store's three indexes on both sides); each read prints
// its plan once, and the two sides' answers are checked equal (ids, counts) before timing.
//
// The opening of the store is set against its page check (`checkDataFile`, which reads every
// page of the file before it is mapped): "ratio open_close_vs_page_check" says how much of the
// opening is that check. After the benchmark output, one line per operation:
// ratio <operation>_vs_sqlite <store / sqlite>.

#include <benchmark/benchmark.h>
#include <objectstore/objectstore.h>
#include <sqlite3.h>

#include "../objectstore/src/store_files.h"
#include "bench_args.h"
#include "bench_size.h"
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using objectstore::PropertyType;

// 100,000 by default; FOLVAN_BENCH_FILES (or FOLVAN_BENCH_RECORDS) sets another count.
const int kRecords = [] {
  // The value read here is only what benchFiles receives as its argument. An unset variable gives
  // 0, and so does text that atoi cannot read, so anything not above 0 falls back to 100000.
  const char* given = std::getenv("FOLVAN_BENCH_RECORDS");
  const int n = given ? std::atoi(given) : 0;
  return bench::benchFiles(n > 0 ? n : 100000);
}();

// One record as both stores hold it, 40 columns in all. The model, kColumns, the binds in
// insertAllSql and the reads in readRow list the fields in this same order, so a new field has to
// go into each of them at the same place.
struct Rec {
  int64_t id = 0;
  std::optional<std::string> serverId;
  int64_t tradeType = 0;
  int64_t propertyType = 0;
  int64_t date = 0;
  int64_t editDate = 0;
  int64_t room = 0;
  int64_t floor = 0;
  int64_t ints[8] = {};
  double area = 0;
  double price1 = 0;
  double price2 = 0;
  double doubles[5] = {};
  bool isPrivate = false;
  bool draft = false;
  bool recycleBin = false;
  std::string title;
  std::string address;
  std::string description;
  std::string customerName;
  std::string customerMobile;
  std::string strings[6];
  std::vector<std::string> toggles;
  std::string manualCode;
};

// Handles for the fields that the queries filter or sort by. The number in braces is the
// property's id in benchModel: date{5} belongs to {5, 105} there. The two have to change together,
// or a condition would look at another field.
struct RecHandles {
  objectstore::IntegerProperty<Rec> tradeType{3};
  objectstore::IntegerProperty<Rec> propertyType{4};
  objectstore::IntegerProperty<Rec> date{5};
  objectstore::IntegerProperty<Rec> room{7};
  objectstore::DoubleProperty<Rec> price1{18};
};
constexpr RecHandles Rec_{};

// Describes Rec to the store, with 40 properties whose second number is the id plus 100. serverId,
// tradeType and propertyType carry a further pair, the ids of their indexes, and openSql makes an
// index on the same three columns. The last pair given to EntityDef equals the ids of the last
// property, manualCode.
objectstore::ModelDefinition benchModel() {
  objectstore::EntityDef<Rec> d("Rec", {1, 100}, {40, 140});
  d.property({1, 101}, "id", PropertyType::Long, 1, &Rec::id)
      .property({2, 102}, "serverId", PropertyType::String, 2080, &Rec::serverId, {1, 201})
      .property({3, 103}, "tradeType", PropertyType::Long, 8, &Rec::tradeType, {2, 202})
      .property({4, 104}, "propertyType", PropertyType::Long, 8, &Rec::propertyType, {3, 203})
      .property({5, 105}, "date", PropertyType::Long, 0, &Rec::date)
      .property({6, 106}, "editDate", PropertyType::Long, 0, &Rec::editDate)
      .property({7, 107}, "room", PropertyType::Long, 0, &Rec::room)
      .property({8, 108}, "floor", PropertyType::Long, 0, &Rec::floor);
  // i = 0 gives property 9 named "i0" and i = 7 gives 16 named "i7", so that area follows at 17. A
  // member pointer cannot name an array element, hence the lambdas; they hold i by value because
  // they are called after the loop has ended.
  for (uint32_t i = 0; i < 8; ++i) {
    d.property({9 + i, 109 + i}, "i" + std::to_string(i), PropertyType::Long, 0,
               [i](const Rec& r) { return r.ints[i]; }, [i](Rec& r, int64_t v) { r.ints[i] = v; });
  }
  d.property({17, 117}, "area", PropertyType::Double, 0, &Rec::area)
      .property({18, 118}, "price1", PropertyType::Double, 0, &Rec::price1)
      .property({19, 119}, "price2", PropertyType::Double, 0, &Rec::price2);
  // Takes the ids 20 to 24, up to isPrivate at 25.
  for (uint32_t i = 0; i < 5; ++i) {
    d.property({20 + i, 120 + i}, "d" + std::to_string(i), PropertyType::Double, 0,
               [i](const Rec& r) { return r.doubles[i]; }, [i](Rec& r, double v) { r.doubles[i] = v; });
  }
  d.property({25, 125}, "isPrivate", PropertyType::Bool, 0, &Rec::isPrivate)
      .property({26, 126}, "draft", PropertyType::Bool, 0, &Rec::draft)
      .property({27, 127}, "recycleBin", PropertyType::Bool, 0, &Rec::recycleBin)
      .property({28, 128}, "title", PropertyType::String, 0, &Rec::title)
      .property({29, 129}, "address", PropertyType::String, 0, &Rec::address)
      .property({30, 130}, "description", PropertyType::String, 0, &Rec::description)
      .property({31, 131}, "customerName", PropertyType::String, 0, &Rec::customerName)
      .property({32, 132}, "customerMobile", PropertyType::String, 0, &Rec::customerMobile);
  // Takes the ids 33 to 38, up to toggles at 39.
  for (uint32_t i = 0; i < 6; ++i) {
    d.property({33 + i, 133 + i}, "s" + std::to_string(i), PropertyType::String, 0,
               [i](const Rec& r) { return r.strings[i]; },
               [i](Rec& r, std::string v) { r.strings[i] = std::move(v); });
  }
  d.property({39, 139}, "toggles", PropertyType::StringVector, 0, &Rec::toggles)
      .property({40, 140}, "manualCode", PropertyType::String, 0, &Rec::manualCode);
  objectstore::ModelDefinition m;
  // These are the highest ids used above: entity {1, 100} and index {3, 203}. The model has no
  // relations, hence the zeros. Another index has to raise its pair here too.
  m.add(d).lastEntityId({1, 100}).lastIndexId({3, 203}).lastRelationId({0, 0});
  return m;
}

// The fixed seed gives the same records in every run. All fields draw from one generator in turn,
// so adding, dropping or moving a draw changes the values that come after it. The id stays 0,
// since each store numbers the records itself.
std::vector<Rec> generate() {
  std::mt19937_64 rng(42);
  // A number from lo to hi, both included: pick(1, 8) takes the remainder by 8, which is 0 to 7,
  // and adds 1. The standard fixes the generator's sequence but not that of
  // uniform_int_distribution, so the remainder gives the same values with every standard library.
  // hi must not be below lo.
  auto pick = [&](int64_t lo, int64_t hi) {
    return lo + static_cast<int64_t>(rng() % static_cast<uint64_t>(hi - lo + 1));
  };
  const char* words[] = {"خیابان", "کوچه", "پلاک", "واحد", "شمالی", "غربی", "سعدی", "حافظ", "آپارتمان", "نوساز"};
  // Joins n words by single spaces; a word may come up more than once. The 10 below is the length
  // of the word list and has to follow it.
  auto text = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) {
      if (i) s += ' ';
      s += words[rng() % 10];
    }
    return s;
  };
  std::vector<Rec> recs(kRecords);
  for (int i = 0; i < kRecords; ++i) {
    Rec& r = recs[i];
    // The number i makes each serverId different, from "srv1000000" on, as the unique index on
    // that column demands.
    r.serverId = "srv" + std::to_string(1000000 + i);
    r.tradeType = pick(1, 8);
    r.propertyType = pick(1, 10);
    // Two records may draw the same date, which is why the SQL query adds the id to its order.
    r.date = 1600000000000 + pick(0, 100000000000);
    // The offset is not negative, so an edit date does not come before its date.
    r.editDate = r.date + pick(0, 1000000);
    r.room = pick(1, 6);
    r.floor = pick(0, 20);
    for (auto& v : r.ints) v = pick(0, 1000000);
    r.area = static_cast<double>(pick(30, 500));
    r.price1 = static_cast<double>(pick(0, 1000000000));
    r.price2 = static_cast<double>(pick(0, 100000000));
    for (auto& v : r.doubles) v = static_cast<double>(pick(0, 1000000)) / 7.0;
    r.isPrivate = rng() % 2;
    r.draft = rng() % 10 == 0;
    r.recycleBin = rng() % 20 == 0;
    r.title = text(3);
    r.address = text(8);
    r.description = text(12);
    r.customerName = text(2);
    r.customerMobile = "0912" + std::to_string(pick(1000000, 9999999));
    for (auto& s : r.strings) s = text(1);
    // n is drawn once, in the loop's initialiser; drawn in the condition, it would change at each
    // pass and use up further random numbers. It may be 0, which leaves the list empty.
    for (int t = 0, n = static_cast<int>(pick(0, 6)); t < n; ++t) {
      r.toggles.push_back("condition." + std::to_string(pick(700, 720)));
    }
    r.manualCode = std::to_string(pick(1, 99999));
  }
  return recs;
}

// Built at the first call and shared by both sides. It is const, so whoever hands the records to
// putMany, which writes ids into them, takes a copy first.
const std::vector<Rec>& data() {
  static const std::vector<Rec> recs = generate();
  return recs;
}

// The ids to look up, the same for both sides because of the fixed seed. They lie between 1 and
// kRecords, the ids that the records get when they are inserted in order into an empty store. The
// length is a power of two, so the callers wrap their index with & 4095.
std::vector<int64_t> randomIds() {
  std::mt19937_64 rng(7);
  std::vector<int64_t> ids(4096);
  for (auto& id : ids) id = 1 + static_cast<int64_t>(rng() % kRecords);
  return ids;
}

// The filtered query and the counted condition, the same in both stores.
constexpr int64_t kTrade = 2;
// The prices are spread evenly up to 1,000,000,000, so this range holds about 40% of them. With
// one trade in 8 and rooms from 2 in 5 of 6 records, the filtered query finds about 1/8 x 0.4 x
// 5/6 = 4.2%, or some 4,200 of 100,000 records.
constexpr double kPriceLow = 100000000, kPriceHigh = 500000000;
constexpr int64_t kRoomMin = 2;
// One of 10 evenly drawn types, so about 10,000 of 100,000 records are counted.
constexpr int64_t kCountedPropertyType = 4;

// mkdtemp creates the directory and writes its final name over the X's, so it needs a buffer it
// may change. The caller has to remove the directory.
std::string tempDir(const char* name) {
  std::string pattern = (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
  return pattern;
}

// ---------------- object store ----------------

struct StoreSide {
  std::string dir = tempDir("osbench");
  std::unique_ptr<objectstore::Store> store;
  StoreSide() {
    store = std::make_unique<objectstore::Store>(dir, benchModel());
    // A copy, because putMany writes the new ids into the records and data() is shared.
    auto recs = data();
    store->box<Rec>().putMany(recs);
  }
  ~StoreSide() {
    // The store has to close before its files go. Left to the member's own destructor, it would
    // close only after this body, with the directory already removed.
    store.reset();
    std::filesystem::remove_all(dir);
  }
};

// Filled at the first call and kept until the program ends. main makes that call before any
// timing, so that no benchmark pays for the filling.
StoreSide& storeSide() {
  static StoreSide side;
  return side;
}

// ---------------- SQLite ----------------

void sqlCheck(int rc, sqlite3* db, const char* what) {
  // Takes the result of a step as well as of other calls: a step reports DONE or ROW when it
  // succeeds. Anything else throws with SQLite's own message, and nothing in these functions
  // catches it.
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
  }
}

// For statements whose rows are not wanted: without a callback they are dropped, such as the one
// that journal_mode returns. The SQL text itself is the label of an error.
void exec(sqlite3* db, const char* sql) {
  sqlCheck(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db, sql);
}

// The order here is the contract between insertAllSql, which binds by position, and readRow, which
// reads by position. A name that moves here has to move in both.
const char* kColumns =
    "id, serverId, tradeType, propertyType, date, editDate, room, floor, i0, i1, i2, i3, i4, i5, "
    "i6, i7, area, price1, price2, d0, d1, d2, d3, d4, isPrivate, draft, recycleBin, title, "
    "address, description, customerName, customerMobile, s0, s1, s2, s3, s4, s5, toggles, "
    "manualCode";

sqlite3* openSql(const std::string& path) {
  sqlite3* db = nullptr;
  sqlCheck(sqlite3_open(path.c_str(), &db), db, "open");
  // The file itself records WAL mode, so the benchmarks that open this file again with a plain
  // sqlite3_open find it in that mode.
  exec(db, "PRAGMA journal_mode=WAL");
  // In bytes, which makes 1 GiB. This setting belongs to the connection, not to the file.
  exec(db, "PRAGMA mmap_size=1073741824");
  // An INTEGER PRIMARY KEY is SQLite's own row number, so a lookup by id goes straight through the
  // table and needs no separate index.
  exec(db,
       "CREATE TABLE IF NOT EXISTS rec (id INTEGER PRIMARY KEY, serverId TEXT, tradeType INTEGER, "
       "propertyType INTEGER, date INTEGER, editDate INTEGER, room INTEGER, floor INTEGER, "
       "i0 INTEGER, i1 INTEGER, i2 INTEGER, i3 INTEGER, i4 INTEGER, i5 INTEGER, i6 INTEGER, "
       "i7 INTEGER, area REAL, price1 REAL, price2 REAL, d0 REAL, d1 REAL, d2 REAL, d3 REAL, "
       "d4 REAL, isPrivate INTEGER, draft INTEGER, recycleBin INTEGER, title TEXT, address TEXT, "
       "description TEXT, customerName TEXT, customerMobile TEXT, s0 TEXT, s1 TEXT, s2 TEXT, "
       "s3 TEXT, s4 TEXT, s5 TEXT, toggles TEXT, manualCode TEXT)");
  // The store's own three indexes: the inserts keep as many on both sides (SQLite syncs its
  // commit by default in WAL, synchronous=FULL; the store syncs once a commit too).
  exec(db, "CREATE UNIQUE INDEX IF NOT EXISTS rec_server ON rec(serverId)");
  exec(db, "CREATE INDEX IF NOT EXISTS rec_trade ON rec(tradeType)");
  // The count by propertyType can be answered from this index alone, without reading the rows.
  exec(db, "CREATE INDEX IF NOT EXISTS rec_property ON rec(propertyType)");
  return db;
}

// The filtered query's: its trade and price range, or its trade in the order it is sorted by;
// made once the records are in (the reads' side only).
void addQueryIndexes(sqlite3* db) {
  // The column tested for equality comes first, so the prices of one trade lie side by side and
  // the range is one run of entries. The room is not in the index and is tested on the row.
  exec(db, "CREATE INDEX IF NOT EXISTS rec_trade_price ON rec(tradeType, price1)");
  // Entries with the same trade and date follow each other by row number, which is the id. This
  // index can therefore deliver "date DESC, id" without a sort.
  exec(db, "CREATE INDEX IF NOT EXISTS rec_trade_date ON rec(tradeType, date DESC)");
}

// A string list as one text, elements joined by the unit separator.
std::string joinList(const std::vector<std::string>& list) {
  std::string s;
  for (std::size_t i = 0; i < list.size(); ++i) {
    // Only between elements: "a" and "b" become a, separator, b. An empty list becomes an empty
    // text, which splitList turns back into an empty list.
    if (i) s += '\x1f';
    s += list[i];
  }
  return s;
}

// The reverse of joinList. An element is added when its separator is met, and the last one, which
// has none, after the loop: for a, separator, b the loop adds "a" and the final push adds "b".
std::vector<std::string> splitList(const char* text) {
  std::vector<std::string> out;
  // SQLite returns a null pointer for a NULL column.
  if (!text || !*text) return out;
  std::string cur;
  for (const char* p = text; *p; ++p) {
    if (*p == '\x1f') {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += *p;
    }
  }
  out.push_back(cur);
  return out;
}

// Inserts all records with one prepared statement in one transaction, so that SQLite commits once
// and not once per record.
void insertAllSql(sqlite3* db, const std::vector<Rec>& recs) {
  std::string sql = std::string("INSERT INTO rec (") + kColumns + ") VALUES (";
  // One placeholder for each of the 40 names in kColumns; the two counts have to agree or the
  // statement does not prepare.
  for (int i = 0; i < 40; ++i) sql += i ? ",?" : "?";
  sql += ")";
  sqlite3_stmt* st = nullptr;
  sqlCheck(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), db, "prepare insert");
  exec(db, "BEGIN");
  // The generated records still have the id 0, so the rows are numbered here from 1 in the order
  // of the list. The lookups by id rely on this.
  int64_t nextId = 1;
  for (const Rec& r : recs) {
    // Parameters count from 1, while the columns that readRow reads count from 0. Each bind moves
    // c on, so the order of the blocks below has to be that of kColumns.
    int c = 1;
    sqlite3_bind_int64(st, c++, nextId++);
    if (r.serverId) {
      // SQLITE_STATIC lets SQLite use the record's own bytes without a copy. That holds because
      // the record outlives the step below. The length is in bytes, which for the Persian texts is
      // more than the number of letters.
      sqlite3_bind_text(st, c++, r.serverId->data(), static_cast<int>(r.serverId->size()), SQLITE_STATIC);
    } else {
      sqlite3_bind_null(st, c++);
    }
    for (int64_t v : {r.tradeType, r.propertyType, r.date, r.editDate, r.room, r.floor}) {
      sqlite3_bind_int64(st, c++, v);
    }
    for (int64_t v : r.ints) sqlite3_bind_int64(st, c++, v);
    for (double v : {r.area, r.price1, r.price2}) sqlite3_bind_double(st, c++, v);
    for (double v : r.doubles) sqlite3_bind_double(st, c++, v);
    for (bool v : {r.isPrivate, r.draft, r.recycleBin}) sqlite3_bind_int(st, c++, v ? 1 : 0);
    for (const std::string* s :
         {&r.title, &r.address, &r.description, &r.customerName, &r.customerMobile}) {
      sqlite3_bind_text(st, c++, s->data(), static_cast<int>(s->size()), SQLITE_STATIC);
    }
    for (const auto& s : r.strings) {
      sqlite3_bind_text(st, c++, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
    }
    const std::string toggles = joinList(r.toggles);
    // The joined text ends with this pass of the loop while the binding stays on the statement, so
    // SQLite is told to make its own copy.
    sqlite3_bind_text(st, c++, toggles.data(), static_cast<int>(toggles.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, c++, r.manualCode.data(), static_cast<int>(r.manualCode.size()), SQLITE_STATIC);
    sqlCheck(sqlite3_step(st), db, "insert");
    // A statement has to be reset before it can be bound and run again. The old bindings stay, but
    // the next record replaces all 40.
    sqlite3_reset(st);
  }
  exec(db, "COMMIT");
  sqlite3_finalize(st);
}

// The text is fetched before its length, so that the length is that of the UTF-8 form. The bytes
// are copied because SQLite's pointer does not outlast the next step or reset. NULL becomes an
// empty string.
std::string textOf(sqlite3_stmt* st, int c) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
  return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(st, c))) : std::string();
}

// Reads one row into a record: every column, as the store reads every field.
Rec readRow(sqlite3_stmt* st) {
  // The statement has to stand on a row of a SELECT that lists kColumns. c moves on by one for
  // each column, so the reads below must keep that order.
  Rec r;
  int c = 0;
  r.id = sqlite3_column_int64(st, c++);
  // NULL leaves serverId without a value, which is not the same as an empty string. The column
  // still has to be counted, or every later field would be read one place off.
  if (sqlite3_column_type(st, c) == SQLITE_NULL) {
    ++c;
  } else {
    r.serverId = textOf(st, c++);
  }
  // The list holds addresses, so that the values land in the record and not in copies.
  for (int64_t* v : {&r.tradeType, &r.propertyType, &r.date, &r.editDate, &r.room, &r.floor}) {
    *v = sqlite3_column_int64(st, c++);
  }
  for (auto& v : r.ints) v = sqlite3_column_int64(st, c++);
  for (double* v : {&r.area, &r.price1, &r.price2}) *v = sqlite3_column_double(st, c++);
  for (auto& v : r.doubles) v = sqlite3_column_double(st, c++);
  for (bool* v : {&r.isPrivate, &r.draft, &r.recycleBin}) *v = sqlite3_column_int(st, c++) != 0;
  for (std::string* s : {&r.title, &r.address, &r.description, &r.customerName, &r.customerMobile}) {
    *s = textOf(st, c++);
  }
  for (auto& s : r.strings) s = textOf(st, c++);
  r.toggles = splitList(reinterpret_cast<const char*>(sqlite3_column_text(st, c++)));
  r.manualCode = textOf(st, c++);
  return r;
}

// The filled database and its three reads, prepared once and used again by the benchmarks and by
// sameAnswers. Each user binds the parameters, steps and then resets, so that the next one can
// bind.
struct SqlSide {
  std::string dir = tempDir("sqlbench");
  sqlite3* db = nullptr;
  sqlite3_stmt* getStmt = nullptr;
  sqlite3_stmt* queryStmt = nullptr;
  sqlite3_stmt* countStmt = nullptr;
  SqlSide() {
    db = openSql(dir + "/bench.db");
    insertAllSql(db, data());
    addQueryIndexes(db);
    const std::string get = std::string("SELECT ") + kColumns + " FROM rec WHERE id = ?";
    sqlCheck(sqlite3_prepare_v2(db, get.c_str(), -1, &getStmt, nullptr), db, "prepare get");
    const std::string query = std::string("SELECT ") + kColumns +
                              " FROM rec WHERE tradeType = ? AND price1 BETWEEN ? AND ? AND room >= ? "
                              "ORDER BY date DESC, id";
    sqlCheck(sqlite3_prepare_v2(db, query.c_str(), -1, &queryStmt, nullptr), db, "prepare query");
    sqlCheck(sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM rec WHERE propertyType = ?", -1,
                                &countStmt, nullptr),
             db, "prepare count");
    // It runs after the inserts and the query indexes, so the statistics cover the full table and
    // all its indexes.
    exec(db, "ANALYZE");
    // Prepared again after ANALYZE, so that the plans use its statistics.
    for (sqlite3_stmt** st : {&getStmt, &queryStmt, &countStmt}) {
      // sqlite3_sql returns text that belongs to the statement, so it is copied before the
      // statement is finalized.
      const std::string sql = sqlite3_sql(*st);
      sqlite3_finalize(*st);
      *st = nullptr;
      sqlCheck(sqlite3_prepare_v2(db, sql.c_str(), -1, st, nullptr), db, "prepare again");
      printPlan(sql);
    }
  }
  // EXPLAIN QUERY PLAN only describes the query, so its parameters can stay unbound. Each row is
  // one step of the plan with its description in column 3, and the steps are joined into one line.
  void printPlan(const std::string& sql) const {
    sqlite3_stmt* st = nullptr;
    sqlCheck(sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &st, nullptr), db, "plan");
    std::string plan;
    while (sqlite3_step(st) == SQLITE_ROW)
      plan += std::string(plan.empty() ? "" : " | ") + reinterpret_cast<const char*>(sqlite3_column_text(st, 3));
    sqlite3_finalize(st);
    // Leaves out the long column list: the text starts at the last " FROM ", past its leading
    // space, as in "FROM rec WHERE id = ?". It goes to stderr, which keeps it apart from the ratio
    // lines on stdout.
    std::fprintf(stderr, "plan %s: %s\n", sql.substr(sql.rfind(" FROM ") + 1).c_str(), plan.c_str());
  }
  ~SqlSide() {
    // The statements go before the connection, since sqlite3_close refuses to close one that still
    // has statements.
    sqlite3_finalize(getStmt);
    sqlite3_finalize(queryStmt);
    sqlite3_finalize(countStmt);
    sqlite3_close(db);
    std::filesystem::remove_all(dir);
  }
};

SqlSide& sqlSide() {
  static SqlSide side;
  return side;
}

// ---------------- benchmarks ----------------

void BM_Store_InsertAll(benchmark::State& state) {
  // put writes the new ids into the objects, so each run gets a fresh copy;
  // the copies are freed after the runs so that freeing them is not timed.
  std::vector<std::vector<Rec>> copies;
  for (auto _ : state) {
    state.PauseTiming();
    // A new directory each time, so that every run inserts into an empty store.
    const std::string dir = tempDir("osinsert");
    copies.push_back(data());
    // Taken again in each pass, because push_back may move the copies and leave an older reference
    // dangling.
    auto& recs = copies.back();
    {
      // Opened while the timer is paused, so only putMany is timed. The block closes the store,
      // also untimed, before its directory is removed.
      objectstore::Store store(dir, benchModel());
      auto box = store.box<Rec>();
      state.ResumeTiming();
      box.putMany(recs);
      state.PauseTiming();
    }
    std::filesystem::remove_all(dir);
    // The library expects the timer to be running when a pass ends.
    state.ResumeTiming();
  }
}

void BM_Sqlite_InsertAll(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const std::string dir = tempDir("sqlinsert");
    sqlite3* db = openSql(dir + "/bench.db");
    state.ResumeTiming();
    // The shared records need no copy here, since insertAllSql only reads them. Preparing the
    // statement and the commit are part of the time.
    insertAllSql(db, data());
    state.PauseTiming();
    // Closing the last connection moves the WAL into the database file. That is left out of the
    // time, as the closing of the store is.
    sqlite3_close(db);
    std::filesystem::remove_all(dir);
    state.ResumeTiming();
  }
}

void BM_Store_GetById(benchmark::State& state) {
  auto box = storeSide().store->box<Rec>();
  const auto ids = randomIds();
  std::size_t i = 0;
  for (auto _ : state) {
    // The index wraps after the 4,096 ids: i = 4096 gives 0 again.
    auto r = box.get(ids[i++ & 4095]);
    // Keeps the compiler from dropping a read whose result is not used.
    benchmark::DoNotOptimize(r);
  }
}

void BM_Sqlite_GetById(benchmark::State& state) {
  auto& s = sqlSide();
  const auto ids = randomIds();
  std::size_t i = 0;
  for (auto _ : state) {
    sqlite3_bind_int64(s.getStmt, 1, ids[i++ & 4095]);
    std::optional<Rec> r;
    if (sqlite3_step(s.getStmt) == SQLITE_ROW) r = readRow(s.getStmt);
    // Ends the read. Without the reset, the next bind on this statement would be refused.
    sqlite3_reset(s.getStmt);
    benchmark::DoNotOptimize(r);
  }
}

void BM_Store_FilteredQuery(benchmark::State& state) {
  auto box = storeSide().store->box<Rec>();
  std::size_t n = 0;
  for (auto _ : state) {
    // The query is built again in every pass, so building it is part of the time. sameAnswers
    // repeats these conditions and has to change with them.
    auto found = box.query(Rec_.tradeType.equals(kTrade) & Rec_.price1.between(kPriceLow, kPriceHigh) &
                           Rec_.room.greaterOrEqual(kRoomMin))
                     .order(Rec_.date, objectstore::Order::Descending)
                     .build()
                     .find();
    n = found.size();
    benchmark::DoNotOptimize(found);
  }
  // The matches of the last pass, shown beside the time so that both sides can be compared in the
  // output.
  state.counters["matches"] = static_cast<double>(n);
}

void BM_Sqlite_FilteredQuery(benchmark::State& state) {
  auto& s = sqlSide();
  std::size_t n = 0;
  for (auto _ : state) {
    // The parameters follow the question marks of the query: trade, lowest price, highest price,
    // fewest rooms. BETWEEN includes both ends.
    sqlite3_bind_int64(s.queryStmt, 1, kTrade);
    sqlite3_bind_double(s.queryStmt, 2, kPriceLow);
    sqlite3_bind_double(s.queryStmt, 3, kPriceHigh);
    sqlite3_bind_int64(s.queryStmt, 4, kRoomMin);
    std::vector<Rec> found;
    while (sqlite3_step(s.queryStmt) == SQLITE_ROW) found.push_back(readRow(s.queryStmt));
    sqlite3_reset(s.queryStmt);
    n = found.size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["matches"] = static_cast<double>(n);
}

void BM_Store_Count(benchmark::State& state) {
  auto box = storeSide().store->box<Rec>();
  for (auto _ : state) {
    auto n = box.query(Rec_.propertyType.equals(kCountedPropertyType)).build().count();
    benchmark::DoNotOptimize(n);
  }
}

void BM_Sqlite_Count(benchmark::State& state) {
  auto& s = sqlSide();
  for (auto _ : state) {
    sqlite3_bind_int64(s.countStmt, 1, kCountedPropertyType);
    int64_t n = 0;
    // COUNT(*) returns exactly one row, even when nothing matches.
    if (sqlite3_step(s.countStmt) == SQLITE_ROW) n = sqlite3_column_int64(s.countStmt, 0);
    sqlite3_reset(s.countStmt);
    benchmark::DoNotOptimize(n);
  }
}

// A store of the 100,000 records, closed cleanly.
const std::string& closedStore() {
  // A directory of its own, because storeSide keeps its store open until the program ends. The
  // store here is local to the constructor, so it is closed by the time anyone gets the path.
  struct Closed {
    std::string dir = tempDir("osopen");
    Closed() {
      objectstore::Store store(dir, benchModel());
      auto recs = data();
      store.box<Rec>().putMany(recs);
    }
    ~Closed() { std::filesystem::remove_all(dir); }
  };
  static Closed closed;
  return closed.dir;
}

// Opening that store (its checks included), reading one record and closing it again; SQLite
// opens its file, reads the schema and one row.
void BM_Store_OpenClose(benchmark::State& state) {
  // Asked for before the loop, so that filling the store at the first call is not timed.
  const std::string& dir = closedStore();
  for (auto _ : state) {
    // The store is local to the pass, so its closing falls within the time as well.
    objectstore::Store store(dir, benchModel());
    auto r = store.box<Rec>().get(kRecords / 2);
    benchmark::DoNotOptimize(r);
  }
  // In millions of bytes.
  state.counters["file_mb"] = static_cast<double>(std::filesystem::file_size(dir + "/data.mdb")) / 1e6;
}

void BM_Sqlite_OpenClose(benchmark::State& state) {
  const std::string path = sqlSide().dir + "/bench.db";
  const std::string get = std::string("SELECT ") + kColumns + " FROM rec WHERE id = ?";
  for (auto _ : state) {
    sqlite3* db = nullptr;
    sqlCheck(sqlite3_open(path.c_str(), &db), db, "open");
    sqlite3_stmt* st = nullptr;
    // sqlite3_open puts off most of its work; preparing the statement is what makes SQLite read
    // the schema.
    sqlCheck(sqlite3_prepare_v2(db, get.c_str(), -1, &st, nullptr), db, "prepare get");
    sqlite3_bind_int64(st, 1, kRecords / 2);
    std::optional<Rec> r;
    if (sqlite3_step(st) == SQLITE_ROW) r = readRow(st);
    sqlite3_finalize(st);
    sqlite3_close(db);
    benchmark::DoNotOptimize(r);
  }
}

// The page check alone, as the opening runs it before it maps the file.
void BM_Store_PageCheck(benchmark::State& state) {
  // The same directory as in BM_Store_OpenClose, so that the ratio of the two times is about one
  // and the same file.
  const std::string& dir = closedStore();
  for (auto _ : state) objectstore::detail::checkDataFile(dir);
}

// The same with a first write (one record stored and removed again).
void BM_Store_OpenWriteClose(benchmark::State& state) {
  const std::string& dir = closedStore();
  for (auto _ : state) {
    objectstore::Store store(dir, benchModel());
    auto box = store.box<Rec>();
    Rec r;
    r.title = "written";
    box.put(r);
    // put has written the new id into r. Removing the record leaves the store with the records it
    // had, for the next pass and for the other benchmarks that open it.
    box.remove(r.id);
  }
}

void BM_Sqlite_OpenWriteClose(benchmark::State& state) {
  const std::string path = sqlSide().dir + "/bench.db";
  for (auto _ : state) {
    sqlite3* db = nullptr;
    sqlCheck(sqlite3_open(path.c_str(), &db), db, "open");
    // The id lies above those of the default 100,000 records. The other columns stay NULL, which
    // the unique index on serverId allows. With no BEGIN, this statement and the next are
    // committed one by one.
    exec(db, "INSERT INTO rec (id, title) VALUES (1000001, 'written')");
    // Without this, the next pass would fail on the same id.
    exec(db, "DELETE FROM rec WHERE id = 1000001");
    sqlite3_close(db);
  }
}

// Three passes, as each one writes all the records; the cases below leave the number to the
// library. What follows BM_Store_ or BM_Sqlite_ in a name has to match the table in main, or its
// ratio line is left out.
BENCHMARK(BM_Store_InsertAll)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Sqlite_InsertAll)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Store_GetById)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sqlite_GetById)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Store_FilteredQuery)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_FilteredQuery)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Store_Count)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sqlite_Count)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Store_OpenClose)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_OpenClose)->Unit(benchmark::kMillisecond);
// Has no partner in SQLite; its time is set against that of BM_Store_OpenClose at the end of main.
BENCHMARK(BM_Store_PageCheck)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Store_OpenWriteClose)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_OpenWriteClose)->Unit(benchmark::kMillisecond);

// Keeps the time per iteration of every repetition of every case; the ratio lines take their
// medians.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      // Leaves out the summary rows, such as mean and median, which would otherwise count as
      // further measurements, and avoids a division by zero.
      if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
        std::string name = run.benchmark_name();
        // "BM_Store_InsertAll/iterations:3/repeats:5" becomes "BM_Store_InsertAll". A name without
        // a slash stays whole.
        name = name.substr(0, name.find('/'));  // drop "/iterations:3" and "/repeats:5"
        // The accumulated time covers all passes of a repetition: 1.5 s over 3 iterations is kept
        // as 0.5 s.
        times[name].push_back(run.real_accumulated_time / static_cast<double>(run.iterations));
        cpuTimes[name].push_back(run.cpu_accumulated_time / static_cast<double>(run.iterations));
      }
    }
    // The normal table is still printed by the base class.
    ConsoleReporter::ReportRuns(runs);
  }
  // The median in seconds, or 0 when the case did not run.
  double median(const std::string& name, bool cpu = false) const {
    const auto& of = cpu ? cpuTimes : times;
    const auto it = of.find(name);
    if (it == of.end() || it->second.empty()) return 0;
    // Sorted in a copy, since the method is const and the recorded order stays as it is.
    std::vector<double> v = it->second;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    // With an odd number the middle value, with an even one the mean of the middle two: 1, 2, 4, 9
    // gives (2 + 4) / 2 = 3.
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  }
  std::map<std::string, std::vector<double>> times;
  std::map<std::string, std::vector<double>> cpuTimes;  // CPU time, which a loaded machine moves less
};

// The reads answer alike on both sides: records by id, the filtered query's ids in order, the
// count.
bool sameAnswers() {
  auto box = storeSide().store->box<Rec>();
  auto& s = sqlSide();
  // The results are gathered and not returned at the first difference, so that both check lines
  // are printed in any case.
  bool same = true;
  // The first, the middle and the last id, which also shows that both sides number the records
  // alike.
  for (int64_t id : {int64_t{1}, int64_t{kRecords / 2}, int64_t{kRecords}}) {
    const auto r = box.get(id);
    sqlite3_bind_int64(s.getStmt, 1, id);
    const bool found = sqlite3_step(s.getStmt) == SQLITE_ROW;
    // The row is read only when both sides have found the record, and before the reset, which
    // would take it away. The serverId stands for the record, as it differs in each.
    same = same && r && found && readRow(s.getStmt).serverId == r->serverId;
    sqlite3_reset(s.getStmt);
  }
  const auto found = box.query(Rec_.tradeType.equals(kTrade) & Rec_.price1.between(kPriceLow, kPriceHigh) &
                               Rec_.room.greaterOrEqual(kRoomMin))
                         .order(Rec_.date, objectstore::Order::Descending)
                         .build()
                         .find();
  sqlite3_bind_int64(s.queryStmt, 1, kTrade);
  sqlite3_bind_double(s.queryStmt, 2, kPriceLow);
  sqlite3_bind_double(s.queryStmt, 3, kPriceHigh);
  sqlite3_bind_int64(s.queryStmt, 4, kRoomMin);
  std::vector<int64_t> ids;
  while (sqlite3_step(s.queryStmt) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(s.queryStmt, 0));
  sqlite3_reset(s.queryStmt);
  bool equal = found.size() == ids.size();
  // Stops at the first difference and does not start when the sizes differ, so found[i] stays
  // within its bounds. The order counts too: records of the same date have to come by id on both
  // sides.
  for (std::size_t i = 0; equal && i < ids.size(); ++i) equal = found[i].id == ids[i];
  std::fprintf(stderr, "check filtered_query: store %zu, sqlite %zu, %s\n", found.size(), ids.size(),
               equal ? "equal" : "DIFFERENT");
  const auto counted = box.query(Rec_.propertyType.equals(kCountedPropertyType)).build().count();
  sqlite3_bind_int64(s.countStmt, 1, kCountedPropertyType);
  sqlite3_step(s.countStmt);
  const int64_t theirs = sqlite3_column_int64(s.countStmt, 0);
  sqlite3_reset(s.countStmt);
  std::fprintf(stderr, "check count: store %lld, sqlite %lld\n", static_cast<long long>(counted),
               static_cast<long long>(theirs));
  return same && equal && static_cast<int64_t>(counted) == theirs;
}

}  // namespace

int main(int argc, char** argv) {
  if (!bench::initializeInterleaved(argc, argv, 5)) return 1;
  // Both stores are filled before timing starts (except the insert runs).
  storeSide();
  sqlSide();
  // Times of two different answers would not be comparable, so the program ends with an error
  // before any benchmark runs.
  if (!sameAnswers()) {
    std::fprintf(stderr, "the store and SQLite answer differently\n");
    return 1;
  }
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The name in the ratio line, then the ending shared by the two benchmarks.
  const std::pair<const char*, const char*> operations[] = {
      {"insert_all", "InsertAll"},
      {"get_by_id", "GetById"},
      {"filtered_query", "FilteredQuery"},
      {"count", "Count"},
      {"open_close", "OpenClose"},
      {"open_write_close", "OpenWriteClose"},
  };
  for (const auto& [name, suffix] : operations) {
    const double ours = reporter.median(std::string("BM_Store_") + suffix);
    const double theirs = reporter.median(std::string("BM_Sqlite_") + suffix);
    // A median of 0 means that the case did not run, for example when a filter left it out; it
    // then gets no line, and nothing is divided by 0.
    if (ours <= 0 || theirs <= 0) continue;
    const double cpuOurs = reporter.median(std::string("BM_Store_") + suffix, true);
    const double cpuTheirs = reporter.median(std::string("BM_Sqlite_") + suffix, true);
    std::printf("# %s: store %.4f ms, SQLite %.4f ms (medians); CPU %.4f ms against %.4f ms, ratio %.2f\n", name,
                ours * 1e3, theirs * 1e3, cpuOurs * 1e3, cpuTheirs * 1e3, cpuTheirs > 0 ? cpuOurs / cpuTheirs : 0.0);
    // Real time, not CPU time. Below 1 the store is faster: 2 ms against 4 ms prints 0.50.
    std::printf("ratio %s_vs_sqlite %.2f\n", name, ours / theirs);
  }
  const double open = reporter.median("BM_Store_OpenClose");
  const double check = reporter.median("BM_Store_PageCheck");
  if (open > 0 && check > 0) {
    std::printf("# store opening %.2f ms, its page check alone %.2f ms; CPU %.2f ms and %.2f ms\n", open * 1e3,
                check * 1e3, reporter.median("BM_Store_OpenClose", true) * 1e3,
                reporter.median("BM_Store_PageCheck", true) * 1e3);
    // The nearer to 1, the more of the opening is the page check: 12 ms against 10 ms prints 1.20.
    std::printf("ratio open_close_vs_page_check %.2f\n", open / check);
  }
  benchmark::Shutdown();
  return 0;
}
