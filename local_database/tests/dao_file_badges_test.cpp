// Binder badges counted from the store's summary of the files: after every kind of write
// (saves, removals, bulk actions, a first-download page, a delta sync), after a writer killed in
// the middle of a transaction and after reopening, they equal the plain counts of the files.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <thread>

#include <objectstore/summary.h>

#include "dao_file_records_fixture.h"

#include "local_database/api/initial_db_api.h"
#include "local_database/entities/folvan.h"
#include "local_database/entities/folvan_filter.h"
#include "local_database/model/model.h"

namespace filerecords {
namespace {

using localdb::FilterModel;
using localdb::Folvan;
using localdb::FolvanFilter;

struct FilterRow {
  const char* key;
  std::optional<std::string> first;
  std::optional<std::string> second = std::nullopt;
};

// One binder per row: the filter keys binders use, the ones the summary answers and the ones
// left to the records (a FileInfo link, a text).
const std::vector<std::vector<FilterRow>>& binderFilters() {
  static const std::vector<std::vector<FilterRow>> rows = {
      {},
      {{"meter.area", "60", "150"}},
      {{"district_array", "d-north#,#,#,#d-new"}},
      {{"district_match", "d-north"}},
      {{"condition", "701"}, {"meter.area", "100", std::nullopt}},
      {{"label", "3"}},
      {{"label", "2"}},
      {{"price.price_1", std::nullopt, "50000000"}, {"price.price_2", "1000", "9000000"}},
      {{"price.total_price", "1", "999999999999"}},
      {{"unseen", "x"}},
      {{"status.is_private", "true"}},
      {{"status.pin", "x"}},
      {{"agent_ref", "a1"}},
      {{"agent_ref", "-1"}},
      {{"date.register", "1690000000000", "1700000000000"}},
      {{"status.delete", "true"}},
      {{"ignore_delete", "x"}, {"draft", "x"}},
      {{"trade_ref", "1", "9"}},
      {{"info.floor_one", "1", "5"}},
      {{"code.manual", "A-"}},
  };
  return rows;
}

// A server record of a file; `n` names it, the rest is drawn.
Json randomRecord(std::mt19937& rng, int n) {
  const auto pick = [&](int k) { return static_cast<int>(rng() % static_cast<unsigned>(k)); };
  Json r{{"_id", "f" + std::to_string(n)}, {"type", 50 + pick(2)}, {"trade_ref", 1 + pick(2)},
         {"user_ref", "m1"}};
  if (pick(4)) r["label"] = pick(4);
  r["status"] = {{"pin", pick(4) == 0}, {"delete", pick(6) == 0}, {"is_private", pick(5) == 0}};
  if (pick(3)) r["agent_ref"] = pick(2) ? "a1" : "a2";
  Json districts = Json::array();
  if (pick(3)) districts.push_back("d-north");
  if (pick(4) == 0) districts.push_back("d-new");
  r["district"] = districts;
  if (pick(3)) r["meter"] = {{"area", 40 + pick(150)}};
  if (pick(3)) r["price"] = {{"price_1", pick(100'000'000)}, {"price_2", pick(10'000'000)}};
  if (pick(2)) r["condition"] = Json::array({700 + pick(3)});
  r["dates"] = {{"register", 1'690'000'000'000 + pick(20) * 1'000'000'000ll}};
  if (pick(4) == 0) r["info"] = {{"floor_one", pick(8)}, {"address", "خیابان " + std::to_string(n)}};
  if (pick(5) == 0) r["code"] = {{"manual", "A-" + std::to_string(n)}};
  return r;
}

class FileBadgesTest : public FileRecordsTest {
 protected:
  void SetUp() override {
    FileRecordsTest::SetUp();
    storeBinders();
  }

  void storeBinders() {
    auto folvans = box<Folvan>();
    auto filters = box<FolvanFilter>();
    for (int trade = 1; trade <= 2; ++trade) {
      for (int kind = 50; kind <= 51; ++kind) {
        for (const auto& row : binderFilters()) {
          Folvan b;
          b.tradeType = trade;
          b.propertyType = kind;
          b.user.setTargetId(manager.id);
          folvans.put(b);
          for (const auto& f : row) {
            FolvanFilter stored;
            stored.key = f.key;
            stored.value1 = f.first;
            stored.value2 = f.second;
            stored.folvan.setTargetId(b.id);
            filters.put(stored);
          }
        }
      }
    }
  }

  objectstore::Store& store() { return db().obxStore(); }

  // Every binder's badges equal the plain counts of its filters, for the manager and an agent.
  void expectBadgesMatch(const std::string& when) {
    SCOPED_TRACE(when);
    EXPECT_TRUE(objectstore::summaryMatchesRecords<File>(store()));
    for (const User* who : {&manager, &agent1}) {
      signIn(who);
      auto binders = box<Folvan>().getAll();
      dao().calculateFolvanCount(binders);
      for (const Folvan& b : binders) {
        std::vector<FilterModel> filters;
        for (const auto& f : b.filters) filters.push_back(FilterModel::fromFolvanFilter(f));
        const int64_t plain = dao().getFileCount(filters, b.propertyType, b.tradeType);
        const int64_t notSeen = dao().getFileCount(filters, b.propertyType, b.tradeType, true);
        ASSERT_EQ(b.count, plain) << "binder " << b.id << " for " << *who->serverId;
        ASSERT_EQ(b.notSeenCount, notSeen) << "binder " << b.id << " for " << *who->serverId;
      }
    }
    signIn(&manager);
  }

  std::vector<int64_t> allBadges() {
    auto binders = box<Folvan>().getAll();
    dao().calculateFolvanCount(binders);
    std::vector<int64_t> out;
    for (const auto& b : binders) {
      out.push_back(b.count);
      out.push_back(b.notSeenCount.value_or(-1));
    }
    return out;
  }

  std::string dataDir() {
    return std::filesystem::path(store().directory()).parent_path().string();
  }

  // Names files from `base` on; `next` is the first name not used yet.
  void randomWrite(localdb::FolvanDatabase& db, std::mt19937& rng, int base, int& next);
};

// One step of the random sequence: a kind of write the program makes.
void FileBadgesTest::randomWrite(localdb::FolvanDatabase& db, std::mt19937& rng, int base,
                                 int& next) {
  localdb::FileDao& dao = db.getDao<localdb::FileDao>();
  const auto pick = [&](int k) { return static_cast<int>(rng() % static_cast<unsigned>(k)); };
  // A name used before (perhaps removed since): the pages of a first download never repeat one.
  const auto used = [&] { return next > base ? base + pick(next - base) : next++; };
  const auto someId = [&] { return "f" + std::to_string(used()); };
  switch (pick(7)) {
    case 0:  // a created or edited file from the server
      dao.saveFile(randomRecord(rng, pick(3) ? next++ : used()));
      break;
    case 1:
      dao.removeFileByServerId(someId());
      break;
    case 2: {  // bulk actions over several files
      static const char* const keys[] = {"status.delete", "label", "trade_ref", "status.pin"};
      const std::string key = keys[pick(4)];
      Json items = Json::array();
      for (int i = 0; i < 5; ++i) {
        Json item{{"file_id", someId()}};
        if (key == "label") item["value"] = pick(4);
        else if (key == "trade_ref") item["value"] = 1 + pick(2);
        else item["value"] = pick(2) == 0;
        items.push_back(item);
      }
      try {
        dao.applyAction(key, items);
      } catch (const localdb::JsonTypeError&) {
      }
      break;
    }
    case 3: {  // a page of the first download
      Json page{{"data", Json::array()}};
      for (int i = 0; i < 30; ++i) page["data"].push_back(randomRecord(rng, next++));
      localdb::InitialDbApi(db).saveFiles(page, {{"a1", agent1.id}, {"a2", agent2.id}}, {}, {},
                                          {});
      break;
    }
    case 4: {  // a synchronisation delta: new, changed, deleted and seen files
      Json data = Json::object();
      for (const char* key : {"agent", "contact", "district", "hashtag", "folvan", "unseen",
                              "shelf", "note", "task", "properties", "activity"})
        data[key] = Json::array();
      for (int i = 0; i < 10; ++i) data["properties"].push_back(randomRecord(rng, pick(3) ? next++ : used()));
      for (int i = 0; i < 3; ++i) data["properties"].push_back(Json{{"_id", someId()}, {"die", true}});
      localdb::InitialDbApi(db).sync(Json{{"data", data}, {"timestamp", 1'700'000'000'000 + next}});
      break;
    }
    case 5: {  // a file not seen yet by someone
      if (auto f = dao.findByServerId(someId())) {
        if (!f->notSeen) f->notSeen.emplace();
        f->notSeen->push_back(pick(2) ? "m1" : "a1");
        db.obxStore().box<File>().put(*f);
      }
      break;
    }
    default: {  // several removed together
      std::vector<File> gone;
      for (int i = 0; i < 4; ++i)
        if (auto f = dao.findByServerId(someId())) gone.push_back(*f);
      dao.removeBulk(gone);
    }
  }
}

}  // namespace

TEST_F(FileBadgesTest, EqualThePlainCountsAfterEveryKindOfWrite) {
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  int next = 0;
  expectBadgesMatch("empty");
  for (int step = 0; step < 150; ++step) {
    randomWrite(db(), rng, 0, next);
    if (step % 10 == 9) expectBadgesMatch("step " + std::to_string(step));
  }
  ASSERT_GT(box<File>().count(), 50u);
  ASSERT_TRUE(objectstore::summaryInfo<File>(store()).built);

  // The same counts from a reopened store, and from one written while no summary was kept.
  const auto before = allBadges();
  db().openCloseStore(false);
  db().openCloseStore(true);
  EXPECT_EQ(allBadges(), before);
  const std::string dir = dataDir();
  db().openCloseStore(false);
  {
    objectstore::Store plain(localdb::ObjectBox::storeDirectory(QString::fromStdString(dir)).toStdString(),
                             localdb::getObjectBoxModel(nullptr));
    auto files = plain.box<File>();
    File extra;
    extra.serverId = "plain";
    extra.user.setTargetId(manager.id);
    extra.tradeType = 1;
    extra.propertyType = 50;
    files.put(extra);
  }
  db().openCloseStore(true);
  EXPECT_EQ(allBadges()[0], before[0] + 1) << "the first binder counts every file of its kind";
  expectBadgesMatch("reopened");
}

TEST_F(FileBadgesTest, EqualThePlainCountsAfterAWriterIsKilled) {
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  const std::string dir = dataDir();
  int next = 0;
  for (int round = 0; round < 4; ++round) {
    // A first count builds the summary the killed writer's store would keep as well.
    expectBadgesMatch("before round " + std::to_string(round));
    db().openCloseStore(false);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const unsigned childSeed = seed + static_cast<unsigned>(round);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(fds[0]);
      try {
        localdb::FolvanDatabase writer(QString::fromStdString(dir));
        writer.init();
        auto binders = writer.obxStore().box<Folvan>().getAll();
        writer.getDao<localdb::FileDao>().calculateFolvanCount(binders);
        std::mt19937 childRng(childSeed);
        const int childBase = 10'000 * (round + 1);
        int childNext = childBase;
        for (int step = 0;; ++step) {
          // Every step runs in a transaction that holds a few writes, killed anywhere.
          writer.obxStore().runInTransaction(objectstore::TxMode::Write, [&] {
            for (int i = 0; i < 3; ++i) randomWrite(writer, childRng, childBase, childNext);
          });
          if (::write(fds[1], &step, sizeof step) != sizeof step) ::_exit(2);
        }
      } catch (const std::exception& e) {
        std::fprintf(stderr, "the writer failed: %s\n", e.what());
        ::_exit(3);
      }
    }
    ::close(fds[1]);
    std::this_thread::sleep_for(std::chrono::milliseconds(100 + rng() % 300));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself, status " << status;
    int steps = 0, step = 0;
    while (::read(fds[0], &step, sizeof step) == sizeof step) ++steps;
    ::close(fds[0]);
    db().openCloseStore(true);
    signIn(&manager);
    expectBadgesMatch("after round " + std::to_string(round) + ", " + std::to_string(steps) +
                      " transactions");
    // The parent writes on, from where the store is.
    for (int i = 0; i < 5; ++i) randomWrite(db(), rng, 0, next);
  }
}

}  // namespace filerecords
