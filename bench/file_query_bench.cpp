// File queries over 100,000 files of one account (FOLVAN_BENCH_FILES sets another number): a
// binder's first page, the badge counts of 50 binders and a quick text search, each set against
// one plain pass over the File records and against the same files in SQLite, whose answers are
// checked equal (the ids of every list, in order, and every count) before timing.
//
// SQLite's side is what an engineer would build for each query: one table, WAL with every commit
// synced (synchronous=FULL: one sync a commit, as the store's), memory-mapped reads, ANALYZE, and an index
// for each sort and filter a case runs (a DESC index where the order is descending, so that equal
// keys keep ascending ids without a sort), and a trigram full-text index for the manual code
// searched inside. Both sides page as the application does: page 20 of a binder and of the access
// listing after the last row of page 19 (the list holds it; keyset paging in SQLite), the details
// window by page number (an offset in SQLite). The quick
// search reads the files in the list's order and stops at its hundredth match, which is cheaper
// for it than a full-text index (see fillSql). Each case's plan is printed once ("plan <case>:").
//
// The file list's own queries follow, each against its SQLite peer: a filtered page's first page
// with its tab counts for the manager and for an agent under the binder access rule (20 binders on
// its shelves, one query with an OR of their conditions in SQLite), page 20 of a binder and of
// the access listing, a match page's first page with the default filters, the code look-up (the
// id of the file, as the advanced search asks for it, in SQLite as well) and the manual-code list,
// and a binder's first page sorted by every sort key in both orders. Then the first page of every
// listed file with no binder condition: in the default order, and by rooms and by built area in
// both orders.
//
// Then the match query as the match filter page hands its conditions back: counterpart trade and
// kind, deposit, rent and total rent ranges, three districts as "district_match", a room range,
// two options and the number of parking places (a condition on the linked FileInfo), its first
// page of 100 in the default order and its count, against SQLite given the total rent and parking
// columns.
//
// Each list case runs again right after a one-file write of the kinds a live notification makes
// (a file's edit date, its price, a new file, that file removed; in turn), on each side: the
// read alone ("<case>_after_write", the write outside the timing) and the write with the read
// ("<case>_write_and_read"). The lists are checked equal on both sides after each kind of write,
// and the store's read after each kind is printed before the benchmark output, beside the same
// read after a write of no file (a user record: what any commit and its sync leave a read).
//
// Every case runs in interleaved repetitions (the machine is shared); after the benchmark output
// one line per case from the medians: "ratio <case> <case / pass>" and
// "ratio <case>_vs_sqlite <case / the same case in SQLite>"; for the list cases also
// "ratio <case>_after_write <the read after a write / the read with no write between>" (2 at
// most is the aim), "ratio <case>_after_write_vs_sqlite" and "ratio <case>_write_and_read_vs_sqlite".

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <objectstore/objectstore.h>
#include <objectstore/store_stats.h>
#include <objectstore/summary.h>
#include <sqlite3.h>

#include "api/folvan_api.h"
#include "app/common/util/db_file_util.h"
#include "app/common/util/match_filter_util.h"
#include "local_database/api/file_db_api.h"
#include "local_database/api/initial_db_api.h"
#include "local_database/dao/file_dao.h"
#include "local_database/entities/entities.h"
#include "local_database/folvan_database.h"
#include "local_database/model/query_handles.h"
#include "local_database/models/file_model.h"
#include "repository/file_repository.h"
#include "repository/folvan_model.h"
#include "repository/shelves_repository.h"

#include "../application/src/file/list/state/file_list_patch.h"
#include "bench_args.h"
#include "bench_size.h"
#include "bench_users.h"

namespace {

using localdb::File;
using localdb::FilterModel;
using localdb::FilterValueModel;

const int kFiles = bench::benchFiles(100'000);
constexpr int kBinders = 50;
constexpr int64_t kNow = 1'765'000'000'000;
constexpr int64_t kDay = 86'400'000;

// Where a list read page after page stands: the last row shown (its edit date and id).
struct Cursor {
  int64_t editDate = 0;
  int64_t id = 0;
};

// The same files in SQLite, with a prepared statement per workload.
struct SqlPeer {
  sqlite3* db = nullptr;
  sqlite3_stmt* binderPage = nullptr;
  sqlite3_stmt* quickSearch = nullptr;
  std::vector<sqlite3_stmt*> badges;  // per binder: its count, then its not-seen count
  // The file list's queries.
  sqlite3_stmt* managerTabs = nullptr;
  sqlite3_stmt* managerPage = nullptr;
  sqlite3_stmt* agentTabs = nullptr;
  sqlite3_stmt* agentPage = nullptr;
  sqlite3_stmt* agentPage20 = nullptr;
  sqlite3_stmt* binderPage20 = nullptr;
  sqlite3_stmt* matchPage = nullptr;
  sqlite3_stmt* matchFilterPage = nullptr;
  sqlite3_stmt* matchFilterCount = nullptr;
  sqlite3_stmt* codeLookup = nullptr;
  sqlite3_stmt* manualCodeList = nullptr;
  // A page (its offset bound) of the manager's and the agent's filtered page, as the details page
  // reads them again.
  sqlite3_stmt* detailsManager = nullptr;
  sqlite3_stmt* detailsAgent = nullptr;
  // What the paged lists read from (" FROM ... WHERE ..."), for their cursors.
  std::string managerFrom, agentPageFrom, access20From, binder20From;
  std::vector<sqlite3_stmt*> sorted;  // per sort key: ascending, then descending
  // Every listed file with no binder condition: the default order, and by rooms and by built
  // area (ascending, then descending).
  sqlite3_stmt* allFilesPage = nullptr;
  std::vector<sqlite3_stmt*> allByRooms;
  std::vector<sqlite3_stmt*> allByBuiltArea;

  ~SqlPeer() {
    for (sqlite3_stmt* st : badges) sqlite3_finalize(st);
    for (sqlite3_stmt* st : sorted) sqlite3_finalize(st);
    for (sqlite3_stmt* st : allByRooms) sqlite3_finalize(st);
    for (sqlite3_stmt* st : allByBuiltArea) sqlite3_finalize(st);
    sqlite3_finalize(allFilesPage);
    for (sqlite3_stmt* st : {managerTabs, managerPage, agentTabs, agentPage, agentPage20, binderPage20, matchPage,
                             matchFilterPage, matchFilterCount, codeLookup, manualCodeList, detailsManager, detailsAgent})
      sqlite3_finalize(st);
    sqlite3_finalize(binderPage);
    sqlite3_finalize(quickSearch);
    sqlite3_close(db);
  }
};

struct World {
  QTemporaryDir dir;
  std::unique_ptr<localdb::FolvanDatabase> db;
  std::vector<localdb::Folvan> binders;
  localdb::FileDao* dao = nullptr;
  int64_t account = 0;
  std::string accountServerId;
  // The file list's side: an agent with 20 binders on its shelves, the repositories the list
  // reads through, and the file whose counterparts a match page lists.
  int64_t agent = 0;
  std::vector<localdb::Folvan> agentBinders;
  std::unique_ptr<api::FolvanApi> api;
  std::unique_ptr<repository::FileRepository> files;
  std::unique_ptr<repository::ShelvesRepository> shelves;
  std::optional<File> matchFile;
  // What the match filter page hands back for a rent file, searched on rent requests of flats.
  std::vector<FilterModel> matchFilterFilters;
  SqlPeer sql;
};
World* world = nullptr;

const char* const kStreets[] = {"ولیعصر", "شریعتی", "انقلاب", "آزادی", "ستارخان", "پاسداران",
                                "جردن", "میرداماد", "ونک", "سعادت آباد", "پونک", "نیاوران"};
const char* const kWords[] = {"نوساز", "فول امکانات", "نورگیر", "دسترسی عالی", "بازسازی شده",
                              "سند تک برگ", "مشاعات", "قدیمی", "کلنگی", "ویو ابدی"};
const char* const kNames[] = {"رضا احمدی", "مریم کریمی", "علی محمدی", "زهرا حسینی", "حسین رضایی",
                              "فاطمه موسوی", "محمد جعفری", "سارا نوری"};
const char* const kToggles[] = {"parking.1", "elevator.1", "storage.1", "balcony.1", "pool.1",
                                "lobby.1", "guard.1", "heating.2"};

void generate(World& w) {
  auto& store = w.db->obxStore();
  const bench::BenchUsers made = bench::putUsers(store, 10);
  const localdb::User& manager = made.manager;
  const std::vector<int64_t>& agents = made.agents;
  w.account = manager.id;
  w.accountServerId = *manager.serverId;
  w.db->setCurrentUser();

  std::mt19937_64 rng(42);
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint64_t>(n)); };
  const auto between = [&](int64_t low, int64_t high) {
    return low + static_cast<int64_t>(rng() % static_cast<uint64_t>(high - low + 1));
  };
  auto files = store.box<File>();
  auto infos = store.box<localdb::FileInfo>();
  std::vector<File> chunk;
  std::vector<localdb::FileInfo> chunkInfos;
  // Parking places and total rents come from their own sequence: the other fields stay as they were.
  std::mt19937_64 extra(4242);
  const auto flush = [&] {
    infos.putMany(chunkInfos);
    for (std::size_t k = 0; k < chunk.size(); ++k) chunk[k].info.setTargetId(chunkInfos[k].id);
    files.putMany(chunk);
    chunk.clear();
    chunkInfos.clear();
  };
  for (int i = 0; i < kFiles; ++i) {
    File f;
    f.serverId = "f" + std::to_string(i);
    f.user.setTargetId(manager.id);
    if (pick(4) != 0) f.agent.setTargetId(agents[static_cast<std::size_t>(pick(10))]);
    // Offers are the bulk, sales and rents most of all; a few are archived.
    static const int64_t trades[] = {1, 1, 1, 1, 2, 2, 2, 3, 4, 5, 5, 6, 6, 7, 8, 9, 10};
    f.tradeType = trades[pick(17)];
    f.propertyType = 50 + pick(19);
    f.date = kNow - between(0, 730) * kDay;
    f.editDate = f.date + between(0, 30) * kDay;
    f.isPrivate = pick(20) == 0;
    f.recycleBin = pick(50) == 0;
    f.draft = pick(100) == 0;
    f.label = pick(4);
    f.autoCode = 1000 + i;
    f.manualCode = "K" + std::to_string(i % 4000);
    const int d1 = pick(60);
    const int d2 = pick(60);
    f.districts = std::vector<std::string>{"d" + std::to_string(d1)};
    f.districtNames = std::string("منطقه ") + std::to_string(d1) + "#,#,#,#";
    if (pick(3) == 0) {
      f.districts->push_back("d" + std::to_string(d2));
      *f.districtNames += std::string("منطقه ") + std::to_string(d2) + "#,#,#,#";
    }
    std::vector<std::string> toggles;
    for (const char* t : kToggles)
      if (pick(3) == 0) toggles.push_back(t);
    f.toggles = toggles;
    if (pick(5) == 0) f.hashtags = std::vector<std::string>{"h" + std::to_string(pick(30))};
    f.notSeen = std::vector<std::string>{"agent" + std::to_string(pick(10))};
    f.address = std::string("تهران، خیابان ") + kStreets[pick(12)] + "، کوچه " +
                std::to_string(between(1, 40)) + "، پلاک " + std::to_string(between(1, 200));
    f.description = std::string(kWords[pick(10)]) + "، " + kWords[pick(10)] + "، " + kWords[pick(10)];
    f.customerName = kNames[pick(8)];
    f.customerMobile = "0912" + std::to_string(between(1'000'000, 9'999'999));
    f.area = static_cast<double>(between(40, 500));
    f.home = static_cast<double>(between(40, 400));
    f.room = between(0, 5);
    const bool rent = f.tradeType == 2 || f.tradeType == 6 || f.tradeType == 10;
    if (rent) {
      f.price1 = between(50, 5000) * 1'000'000;  // deposit
      f.price2 = between(5, 200) * 1'000'000;    // monthly rent
    } else {
      f.price1 = between(20, 400) * 1'000'000;   // per metre
      f.price2 = between(1, 200) * 1'000'000'000;  // total
    }
    if (rent && extra() % 4 != 0) f.totalPrice = static_cast<int64_t>(50 + extra() % 950) * 1'000'000;
    localdb::FileInfo info;
    info.numberOfParking = static_cast<int64_t>(extra() % 3);
    info.buildYear = 1370 + static_cast<int64_t>(extra() % 33);
    chunkInfos.push_back(info);
    chunk.push_back(std::move(f));
    if (chunk.size() == 5000) flush();
  }
  if (!chunk.empty()) flush();

  // 50 binders on the shelf: a trade and a kind each, and zero to three filters.
  auto folvans = store.box<localdb::Folvan>();
  auto filters = store.box<localdb::FolvanFilter>();
  for (int i = 0; i < kBinders; ++i) {
    localdb::Folvan b;
    b.tradeType = 1 + i % 8;
    b.propertyType = 50 + i % 19;
    b.user.setTargetId(manager.id);
    folvans.put(b);
    const auto addFilter = [&](std::string key, std::string v1, std::optional<std::string> v2 = {}) {
      localdb::FolvanFilter f;
      f.key = std::move(key);
      f.value1 = std::move(v1);
      f.value2 = std::move(v2);
      f.folvan.setTargetId(b.id);
      filters.put(f);
    };
    if (i % 2 == 0) addFilter("meter.area", std::to_string(between(50, 150)));
    if (i % 3 == 0) addFilter("district_array", "d" + std::to_string(pick(60)) + "#,#,#,#d" + std::to_string(pick(60)));
    if (i % 5 == 0) addFilter("parking", "1");
    w.binders.push_back(*folvans.get(b.id));
  }

  // The property kinds of the form: the tabs of a filtered page.
  auto toggles = store.box<localdb::FormToggle>();
  for (int kind = 50; kind <= 68; ++kind) {
    localdb::FormToggle t;
    t.key = kind;
    t.parentKey = "property";
    t.title = "kind " + std::to_string(kind);
    toggles.put(t);
  }

  // 20 binders granted to the first agent, apartments and villas of every active trade (some
  // pairs twice with other filters, so that files are reachable twice), on a shelf it shares,
  // beside a shelf it does not see.
  nlohmann::ordered_json granted = nlohmann::ordered_json::array();
  nlohmann::ordered_json other = nlohmann::ordered_json::array();
  std::map<std::string, localdb::Folvan> byServerId;
  for (int i = 0; i < 24; ++i) {
    localdb::Folvan b;
    b.serverId = "ab" + std::to_string(i);
    b.tradeType = 1 + i % 8;
    b.propertyType = i % 3 == 2 ? 51 : 50;
    b.user.setTargetId(manager.id);
    b.color = 1;
    if (i < 20) b.access = std::vector<std::string>{"agent0"};
    folvans.put(b);
    if (i % 4 == 1) {
      localdb::FolvanFilter f;
      f.key = "meter.area";
      f.value1 = std::to_string(between(60, 200));
      f.folvan.setTargetId(b.id);
      filters.put(f);
    }
    const localdb::Folvan stored = *folvans.get(b.id);
    byServerId[*stored.serverId] = stored;
    (i < 20 ? granted : other).push_back(*stored.serverId);
    if (i < 20) w.agentBinders.push_back(stored);
  }
  const auto shelf = [&](const char* id, nlohmann::ordered_json list, nlohmann::ordered_json access) {
    return nlohmann::ordered_json{{"_id", id},        {"name", id},          {"type", 0},
                                  {"color", 1},       {"access", access},    {"folvan", std::move(list)},
                                  {"user_ref", "manager"}};
  };
  localdb::InitialDbApi(*w.db).saveShelves(
      nlohmann::ordered_json{{"data", {shelf("s-agent", granted, {"agent0"}), shelf("s-other", other, {"agent9"})}}},
      byServerId);
  w.agent = agents.front();
}

void BM_PlainPass(benchmark::State& state) {
  auto& store = world->db->obxStore();
  const auto impl = store.impl();
  for (auto _ : state) {
    std::size_t bytes = 0;
    int64_t records = 0;
    store.runInTransaction(objectstore::TxMode::Read, [&] {
      const uint32_t entity = objectstore::detail::entityIdFor(*impl, typeid(File));
      objectstore::detail::forEachRecord(*impl, entity, [&](int64_t, const uint8_t* data, std::size_t size) {
        bytes += size + data[0];
        ++records;
      });
    });
    benchmark::DoNotOptimize(bytes);
    if (records != kFiles) state.SkipWithError("the pass missed records");
  }
}

const char* const kSearchTerm = "میرداماد";

void actAs(int64_t userId);

std::vector<File> storeBinderPage() {
  actAs(world->account);
  static const std::vector<FilterModel> filters{
      FilterModel("meter.area", FilterValueModel(std::string("80"), std::string("300"))),
      FilterModel("price.price_2", FilterValueModel(std::string("5000000000"), std::string("90000000000"))),
      FilterModel("district_array", FilterValueModel(std::string("d3#,#,#,#d7#,#,#,#d12"))),
      FilterModel("parking", FilterValueModel(std::string("1"))),
  };
  return world->dao->getFiles(filters, std::nullopt, std::string("price.price_2"),
                              std::string("desc"), 1, 50, 1);
}

std::vector<File> storeQuickSearch() {
  actAs(world->account);
  return world->dao->getFiles({}, std::string(kSearchTerm), std::nullopt, std::nullopt, 1);
}


// ---------------- the file list's queries, store side ----------------

using Filters = std::vector<FilterModel>;

FilterModel filter(std::string key, std::string v1, std::optional<std::string> v2 = std::nullopt) {
  return FilterModel(std::move(key), FilterValueModel(std::move(v1), std::move(v2)));
}

// A filtered page's own conditions (from the filter editor).
const Filters& listFilters() {
  static const Filters filters{filter("trade_ref", "1", "8"), filter("meter.area", "80", "300")};
  return filters;
}
const Filters& binderFilters() {
  static const Filters filters{filter("meter.area", "100")};
  return filters;
}
const Filters& manualCodeFilters() {
  static const Filters filters{filter("code.manual", "K123"), filter("trade_ref", "1", "16"),
                               filter("ignore_delete", "true")};
  return filters;
}
const char* const kSortKeys[] = {"_id",        "code.auto",     "meter.home",    "meter.area",
                                 "info.room", "price.price_1", "price.price_2", "date.register"};
const char* const kSortColumns[] = {"edit_date", "auto_code", "home", "area", "room", "price1", "price2", "date"};

// The list runs as the signed-in user: the manager, or the agent under the access rule.
void actAs(int64_t userId) {
  static int64_t current = 0;
  if (current == userId) return;
  auto users = world->db->obxStore().box<localdb::User>();
  std::vector<localdb::User> all = users.getAll();
  for (auto& u : all) u.current = u.id == userId;
  users.putMany(all);
  world->db->setCurrentUser();
  current = userId;
}

// What a page answers: its files, and the tab counts by kind when it has tabs.
struct PageAnswer {
  std::vector<int64_t> ids;
  std::map<int64_t, int64_t> counts;  // kind -> files, kinds without files left out
};

std::vector<int64_t> idsOf(const std::vector<localdb::FileModel>& files) {
  std::vector<int64_t> ids;
  for (const auto& f : files) ids.push_back(f.file()->id);
  return ids;
}

PageAnswer storeManagerPage() {
  actAs(world->account);
  PageAnswer answer;
  const auto tabs = world->files->getProperties(listFilters(), -1);
  for (const auto& tab : tabs)
    if (tab.count > 0) answer.counts[tab.code] = tab.count;
  answer.ids = idsOf(world->files->getFiles(listFilters(), 1, tabs.front().code, std::nullopt));
  return answer;
}

// The binders on the agent's shelves, each once, as the list reads them at every page.
std::vector<repository::FolvanModel> agentFolvans(int64_t kind) {
  std::vector<repository::FolvanModel> out;
  std::set<int64_t> seen;
  for (auto& shelf : world->shelves->getShelves())
    for (auto& m : shelf.folvans)
      if (m.folvan.id > 0 && m.folvan.propertyType == kind && seen.insert(m.folvan.id).second) out.push_back(m);
  return out;
}

PageAnswer storeAgentPage() {
  actAs(world->agent);
  PageAnswer answer;
  for (int64_t kind = 50; kind <= 68; ++kind) {
    const auto of = agentFolvans(kind);
    const int64_t count = of.empty() ? 0 : world->files->countFilesForFolvans(of, listFilters());
    if (count > 0) answer.counts[kind] = count;
  }
  answer.ids = idsOf(world->files->getFilesForFolvans(agentFolvans(50), listFilters(), 1).files);
  return answer;
}

// Page 20 of a list read page after page, as the list reads it: after the last file of page 19
// (its place taken when page 19 was read; see placeStoreCursors), on both sides.
struct StoreCursors {
  objectstore::PageCursor access20;
  objectstore::PageCursor binder20;
};
StoreCursors storeCursors;

void placeStoreCursors() {
  actAs(world->agent);
  const auto access19 = world->files->getFilesForFolvans(agentFolvans(50), {}, 19).files;
  storeCursors.access20 = repository::FileRepository::folvansCursorOf(access19.back());
  actAs(world->account);
  const auto binder19 = world->files->getFiles(binderFilters(), 19, 50, std::nullopt);
  storeCursors.binder20 = repository::FileRepository::pageCursorOf(binder19.back());
}

PageAnswer storeAccessPage20() {
  actAs(world->agent);
  return {idsOf(world->files->getFilesForFolvansAfter(agentFolvans(50), {}, storeCursors.access20).files), {}};
}

PageAnswer storeBinderPage20() {
  actAs(world->account);
  return {idsOf(world->files->getFilesAfter(binderFilters(), storeCursors.binder20, 50, std::nullopt)), {}};
}

Filters matchFilters() {
  const localdb::FileModel model(std::make_shared<File>(*world->matchFile));
  return app::DbFileUtil::checkMatchFilters(app::MatchFilterUtil::buildDefaultFilters(model, 5));
}

PageAnswer storeMatchPage() {
  actAs(world->account);
  return {idsOf(world->files->getFiles(matchFilters(), 1, 50, 5)), {}};
}

PageAnswer storeMatchFilter() {
  actAs(world->account);
  PageAnswer answer{idsOf(world->files->getFiles(world->matchFilterFilters, 1, 50, 6)), {}};
  answer.counts[0] = world->files->getFileCount(world->matchFilterFilters, std::nullopt, 50, 6);
  return answer;
}

// The conditions the match filter page hands back, shaped around a rent request of a flat: its
// deposit, rent and total rent within 20 %, its first district and two others, a room either
// side, two of its options and its parking places. Districts go as the match page sends them.
Filters matchFilterAround(const File& request, int64_t parking) {
  const auto band = [](const char* key, int64_t v) {
    return filter(key, std::to_string(v * 8 / 10), std::to_string(v * 12 / 10));
  };
  Filters filters{band("price.price_1", request.price1.value_or(0)), band("price.price_2", request.price2.value_or(0)),
                  band("price.total_price", request.totalPrice.value_or(0))};
  const std::string sep = localdb::FileDao::kListSeparator;
  const std::string first = request.districts->front();
  filters.push_back(filter("district_array", sep + first + sep + (first == "d1" ? "d2" : "d1") + sep +
                                                 (first == "d5" ? "d6" : "d5")));
  const int64_t room = request.room.value_or(0);
  filters.push_back(filter("info.room", std::to_string(std::max<int64_t>(0, room - 1)), std::to_string(room + 1)));
  for (std::size_t i = 0; i < 2; ++i) {
    const std::string& toggle = (*request.toggles)[i];
    const std::size_t dot = toggle.find('.');
    filters.push_back(filter(toggle.substr(0, dot), toggle.substr(dot + 1)));
  }
  filters.push_back(filter("np", std::to_string(parking)));
  return app::DbFileUtil::checkMatchFilters(filters);
}

// As the advanced search looks a code up: the id of the file its details page opens.
PageAnswer storeCodeLookup() {
  actAs(world->account);
  PageAnswer answer;
  if (const auto id = world->files->findIdByCode("51234")) answer.ids.push_back(*id);
  return answer;
}

PageAnswer storeManualCodeList() {
  actAs(world->account);
  return {idsOf(world->files->getFiles(manualCodeFilters(), 1)), {}};
}

// Every sort key in both orders, one after the other.
PageAnswer storeSortedPages() {
  actAs(world->account);
  PageAnswer answer;
  static const Filters filters{filter("meter.area", "80", "300")};
  for (const char* key : kSortKeys)
    for (const char* order : {"asc", "desc"}) {
      const auto page = idsOf(world->files->getFiles(filters, 1, 50, 1, std::nullopt, std::string(key), std::string(order)));
      answer.ids.insert(answer.ids.end(), page.begin(), page.end());
    }
  return answer;
}

// The first page of every listed file, no binder condition: in the default order, and by rooms
// and by built area in both orders.
PageAnswer storeAllFilesPage() {
  actAs(world->account);
  return {idsOf(world->files->getFiles({}, 1)), {}};
}

PageAnswer storeAllFilesSorted(const char* key) {
  actAs(world->account);
  PageAnswer answer;
  for (const char* order : {"asc", "desc"}) {
    const auto page = idsOf(world->files->getFiles({}, 1, std::nullopt, std::nullopt, std::nullopt, std::string(key),
                                                   std::string(order)));
    answer.ids.insert(answer.ids.end(), page.begin(), page.end());
  }
  return answer;
}
PageAnswer storeAllByRooms() { return storeAllFilesSorted("info.room"); }
PageAnswer storeAllByBuiltArea() { return storeAllFilesSorted("meter.home"); }

// The details page opened on file 951 of a filtered page's first tab, ten pages deep: it reads
// the window of pages 9 to 11 again through the repository call FileDetailsBloc makes, for the
// manager plainly and for the agent across the binders on its shelves.
constexpr int64_t kDetailsPages[] = {9, 10, 11};

PageAnswer storeDetailsManager() {
  actAs(world->account);
  PageAnswer answer;
  for (int64_t page : kDetailsPages) {
    const auto ids = idsOf(world->files->getFiles(listFilters(), page, 50, std::nullopt));
    answer.ids.insert(answer.ids.end(), ids.begin(), ids.end());
  }
  return answer;
}

PageAnswer storeDetailsAgent() {
  actAs(world->agent);
  PageAnswer answer;
  for (int64_t page : kDetailsPages) {
    const auto ids = idsOf(world->files->getFilesForFolvans(agentFolvans(50), listFilters(), page).files);
    answer.ids.insert(answer.ids.end(), ids.begin(), ids.end());
  }
  return answer;
}

// ---------------- SQLite ----------------

[[noreturn]] void sqlFail(sqlite3* db, const std::string& what) {
  std::fprintf(stderr, "sqlite: %s: %s\n", what.c_str(), sqlite3_errmsg(db));
  std::exit(1);
}

void exec(sqlite3* db, const std::string& sql) {
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) sqlFail(db, sql);
}

sqlite3_stmt* prepare(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK)
    sqlFail(db, sql);
  return st;
}

// SQLite's plan for a case, printed once so that a reader sees which index serves it.
void printPlan(sqlite3* db, const std::string& name, const std::string& sql) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &st, nullptr) != SQLITE_OK)
    sqlFail(db, "plan of " + name);
  std::string plan;
  while (sqlite3_step(st) == SQLITE_ROW)
    plan += std::string(plan.empty() ? "" : " | ") + reinterpret_cast<const char*>(sqlite3_column_text(st, 3));
  sqlite3_finalize(st);
  std::fprintf(stderr, "plan %s: %s\n", name.c_str(), plan.c_str());
}

// A statement of a case, its plan printed.
sqlite3_stmt* planned(sqlite3* db, const std::string& name, const std::string& sql) {
  printPlan(db, name, sql);
  return prepare(db, sql);
}

// The edit date and id of the row `offset` rows into a list in the lists' order (edit date
// descending, then id): the last row a page before showed, which the next page starts after.
Cursor cursorAt(sqlite3* db, const std::string& from, int64_t offset) {
  sqlite3_stmt* st = prepare(db, "SELECT edit_date, id " + from + " ORDER BY edit_date DESC, id LIMIT 1 OFFSET " +
                                     std::to_string(offset));
  if (sqlite3_step(st) != SQLITE_ROW) sqlFail(db, "cursor");
  const Cursor c{sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1)};
  sqlite3_finalize(st);
  return c;
}

// Keyset paging: the rows after the cursor (?1 its edit date, ?2 its id), through the range on
// the edit date that an index on it serves.
constexpr const char* kAfterCursor = " AND edit_date <= ?1 AND (edit_date < ?1 OR id > ?2)";

void bindCursor(sqlite3_stmt* st, const Cursor& c) {
  sqlite3_bind_int64(st, 1, c.editDate);
  sqlite3_bind_int64(st, 2, c.id);
}

// The cursors of the paged lists, from the files as they stand: the last row of page 19, which
// the list showed before it asks for the page after. Placed again whenever the files changed (the
// batch cases' checks), not between a write and the page read after it: the list holds its row.
void placeCursors(SqlPeer& p) {
  bindCursor(p.agentPage20, cursorAt(p.db, p.access20From, 1899));
  bindCursor(p.binderPage20, cursorAt(p.db, p.binder20From, 1899));
}

// A list as ",a,b,": one element is found with instr(list, ',a,').
std::string joinList(const std::optional<std::vector<std::string>>& list) {
  std::string s = ",";
  if (list)
    for (const auto& e : *list) s += e + ",";
  return s;
}

void bindText(sqlite3_stmt* st, int column, const std::optional<std::string>& text) {
  if (text)
    sqlite3_bind_text(st, column, text->data(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
  else
    sqlite3_bind_null(st, column);
}

void bindInt(sqlite3_stmt* st, int column, const std::optional<int64_t>& v) {
  if (v) sqlite3_bind_int64(st, column, *v); else sqlite3_bind_null(st, column);
}

void bindReal(sqlite3_stmt* st, int column, const std::optional<double>& v) {
  if (v) sqlite3_bind_double(st, column, *v); else sqlite3_bind_null(st, column);
}

// The files as a list reads them.
constexpr const char* kSelect =
    "SELECT id, server_id, user_id, agent_id, trade, kind, date, edit_date, is_private, recycle, "
    "draft, label, auto_code, area, home, room, price1, price2, districts, toggles, not_seen, "
    "hashtags, district_names, hashtag_names, address, description, customer_name, "
    "customer_mobile, manual_code FROM files";
// What every list of the account adds (a manager sees the private files too).
constexpr const char* kListed = "recycle = 0 AND user_id = ?1 AND draft = 0";

// The files copied from the store into one table.
void fillSql(World& w) {
  SqlPeer& p = w.sql;
  const std::string path = w.dir.filePath("peer.sqlite").toStdString();
  if (sqlite3_open(path.c_str(), &p.db) != SQLITE_OK) sqlFail(p.db, "open");
  exec(p.db, "PRAGMA journal_mode=WAL");
  // Every commit synced, one sync each as the store's commit: the one-file writes below wait for
  // the disk on both sides (NORMAL does not sync a commit in WAL). SQLite's promise is the
  // stronger: the store (MDB_NOMETASYNC) may lose its last commit to a crash of the machine.
  exec(p.db, "PRAGMA synchronous=FULL");
  exec(p.db, "PRAGMA mmap_size=1073741824");
  exec(p.db, "PRAGMA cache_size=-262144");
  exec(p.db,
       "CREATE TABLE files (id INTEGER PRIMARY KEY, server_id TEXT, user_id INTEGER, "
       "agent_id INTEGER, trade INTEGER, kind INTEGER, date INTEGER, edit_date INTEGER, "
       "is_private INTEGER, recycle INTEGER, draft INTEGER, label INTEGER, auto_code INTEGER, "
       "area REAL, home REAL, room INTEGER, price1 INTEGER, price2 INTEGER, districts TEXT, "
       "toggles TEXT, not_seen TEXT, hashtags TEXT, district_names TEXT, hashtag_names TEXT, "
       "address TEXT, description TEXT, customer_name TEXT, customer_mobile TEXT, manual_code TEXT, "
       "total_price INTEGER, num_parking INTEGER, pin TEXT)");
  const auto files = w.db->obxStore().box<File>().getAll();
  std::map<int64_t, std::optional<int64_t>> parking;
  for (const auto& info : w.db->obxStore().box<localdb::FileInfo>().getAll()) parking[info.id] = info.numberOfParking;
  exec(p.db, "BEGIN");
  sqlite3_stmt* insert = prepare(
      p.db, "INSERT INTO files VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
  for (const File& f : files) {
    int c = 1;
    sqlite3_bind_int64(insert, c++, f.id);
    bindText(insert, c++, f.serverId);
    sqlite3_bind_int64(insert, c++, f.user.targetId());
    sqlite3_bind_int64(insert, c++, f.agent.targetId());
    sqlite3_bind_int64(insert, c++, f.tradeType);
    sqlite3_bind_int64(insert, c++, f.propertyType);
    sqlite3_bind_int64(insert, c++, f.date);
    sqlite3_bind_int64(insert, c++, f.editDate);
    sqlite3_bind_int(insert, c++, f.isPrivate ? 1 : 0);
    sqlite3_bind_int(insert, c++, f.recycleBin ? 1 : 0);
    sqlite3_bind_int(insert, c++, f.draft ? 1 : 0);
    bindInt(insert, c++, f.label);
    sqlite3_bind_int64(insert, c++, f.autoCode);
    bindReal(insert, c++, f.area);
    bindReal(insert, c++, f.home);
    bindInt(insert, c++, f.room);
    bindInt(insert, c++, f.price1);
    bindInt(insert, c++, f.price2);
    bindText(insert, c++, joinList(f.districts));
    bindText(insert, c++, joinList(f.toggles));
    bindText(insert, c++, joinList(f.notSeen));
    bindText(insert, c++, joinList(f.hashtags));
    bindText(insert, c++, f.districtNames);
    bindText(insert, c++, f.hashtagNames);
    bindText(insert, c++, f.address);
    bindText(insert, c++, f.description);
    bindText(insert, c++, f.customerName);
    bindText(insert, c++, f.customerMobile);
    bindText(insert, c++, f.manualCode);
    bindInt(insert, c++, f.totalPrice);
    const auto np = parking.find(f.info.targetId());
    bindInt(insert, c++, np == parking.end() ? std::nullopt : np->second);
    bindText(insert, c++, joinList(f.pin));
    if (sqlite3_step(insert) != SQLITE_DONE) sqlFail(p.db, "insert");
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  exec(p.db, "COMMIT");
  // The indexes an engineer would give each case's sort and filter (each case's plan is printed
  // below). A DESC index keeps equal keys in ascending id, as the store's lists do, so that an
  // order "<key> DESC, id" needs no sort of its own.
  exec(p.db, "CREATE UNIQUE INDEX files_server_id ON files(server_id)");
  exec(p.db, "CREATE INDEX files_user ON files(user_id)");
  exec(p.db, "CREATE INDEX files_agent ON files(agent_id)");
  exec(p.db, "CREATE INDEX files_auto_code ON files(auto_code)");
  // Every listed file in the default order, and the quick search read in that order.
  exec(p.db, "CREATE INDEX files_edit_date ON files(edit_date DESC)");
  // A kind's page (filtered pages, binder pages, the access listing, the details window).
  exec(p.db, "CREATE INDEX files_kind_edit_date ON files(kind, edit_date DESC)");
  // A filtered page's tab counts: the kinds in order, its conditions read from the index alone.
  exec(p.db, "CREATE INDEX files_tabs ON files(kind, trade, area, recycle, draft, user_id)");
  // A trade and kind in the default order (match pages) and by every sort key in both orders
  // (binder pages; the one by area also serves the badge counts' area conditions).
  for (const char* column : {"edit_date", "date", "auto_code", "home", "area", "room", "price1", "price2"}) {
    exec(p.db, std::string("CREATE INDEX files_trade_kind_") + column + " ON files(trade, kind, " + column + ")");
    exec(p.db, std::string("CREATE INDEX files_trade_kind_") + column + "_desc ON files(trade, kind, " + column +
                   " DESC)");
  }
  // Every listed file by rooms and by built area, both orders.
  for (const char* column : {"room", "home"}) {
    exec(p.db, std::string("CREATE INDEX files_") + column + " ON files(" + column + ")");
    exec(p.db, std::string("CREATE INDEX files_") + column + "_desc ON files(" + column + " DESC)");
  }
  // The manual code searched inside: a trigram index (case-sensitive, as the store's match is).
  // Its content is the table's own column; the batch cases never write a code, and a deleted
  // file's entry finds no row in the join.
  exec(p.db,
       "CREATE VIRTUAL TABLE files_code USING fts5(manual_code, content='files', content_rowid='id', "
       "tokenize='trigram case_sensitive 1')");
  exec(p.db, "INSERT INTO files_code(files_code) VALUES('rebuild')");
  exec(p.db, "ANALYZE");
  exec(p.db, "PRAGMA wal_checkpoint(TRUNCATE)");

  const std::string binderPageSql =
      std::string(kSelect) + " WHERE trade = 1 AND kind = 50 AND " + kListed +
      " AND area BETWEEN 80 AND 300 AND price2 BETWEEN 5000000000 AND 90000000000"
      " AND (instr(districts, ',d3,') > 0 OR instr(districts, ',d7,') > 0"
      " OR instr(districts, ',d12,') > 0) AND instr(toggles, ',parking.1,') > 0"
      " ORDER BY price2 DESC, id LIMIT 100";
  p.binderPage = planned(p.db, "binder_first_page", binderPageSql);
  // The quick search reads the files in the list's order and stops at its hundredth match: the
  // term is in about one address in twelve, so that is about 1,200 rows. A trigram index over
  // the six texts answered the same slower (it finds all 8,000 and more matches, then sorts them).
  p.quickSearch = planned(
      p.db, "quick_search",
      std::string(kSelect) + " WHERE " + kListed +
          " AND (address LIKE ?2 OR description LIKE ?2 OR customer_name LIKE ?2"
          " OR customer_mobile LIKE ?2 OR district_names LIKE ?2 OR hashtag_names LIKE ?2)"
          " ORDER BY edit_date DESC, id LIMIT 100");
  const std::string pattern = std::string("%") + kSearchTerm + "%";
  sqlite3_bind_int64(p.binderPage, 1, w.account);
  sqlite3_bind_int64(p.quickSearch, 1, w.account);
  sqlite3_bind_text(p.quickSearch, 2, pattern.data(), static_cast<int>(pattern.size()), SQLITE_TRANSIENT);


  // ---- the file list's queries ----
  const std::string account = std::to_string(w.account);
  const std::string listed = "recycle = 0 AND user_id = " + account + " AND draft = 0";
  const std::string agentListed = listed + " AND (is_private = 0 OR agent_id = " + std::to_string(w.agent) + ")";
  const std::string userFilters = " AND trade BETWEEN 1 AND 8 AND area BETWEEN 80 AND 300";
  p.managerTabs = planned(p.db, "filtered_page_manager tabs",
                          "SELECT kind, COUNT(*) FROM files WHERE " + listed + userFilters + " GROUP BY kind");
  // The planner would read the kind's rows through the tabs' index and sort them all; walking the
  // kind in the list's order stops at the page's end.
  const std::string byKindDate = " INDEXED BY files_kind_edit_date";
  p.managerPage = planned(p.db, "filtered_page_manager page",
                          std::string(kSelect) + byKindDate + " WHERE kind = 50 AND " + listed + userFilters +
                              " ORDER BY edit_date DESC, id LIMIT 100");
  // The agent's binders as one OR; with the user's own filters, a binder's condition on the same
  // key gives way to the user's. A row meets the OR once, however many binders reach it.
  const auto binderOr = [&](bool withUserFilters, std::optional<int64_t> kind) {
    std::string any;
    for (const localdb::Folvan& b : w.agentBinders) {
      if (kind && b.propertyType != *kind) continue;
      std::string one = "(trade = " + std::to_string(b.tradeType) + " AND kind = " + std::to_string(b.propertyType);
      if (!withUserFilters)
        for (const auto& f : b.filters) one += " AND area BETWEEN " + f.value1.value_or("0") + " AND 99999999";
      any += (any.empty() ? "" : " OR ") + one + ")";
    }
    return "(" + any + ")";
  };
  p.agentTabs = planned(p.db, "filtered_page_agent tabs",
                        "SELECT kind, COUNT(*) FROM files WHERE " + agentListed + userFilters + " AND " +
                            binderOr(true, std::nullopt) + " GROUP BY kind");
  const std::string agentPageFrom =
      " FROM files" + byKindDate + " WHERE kind = 50 AND " + agentListed + userFilters + " AND " + binderOr(true, 50);
  p.agentPage = planned(p.db, "filtered_page_agent page",
                        std::string(kSelect) + agentPageFrom.substr(11) + " ORDER BY edit_date DESC, id LIMIT 100");
  // The details window (pages 9 to 11) and page 20 read after the last row of the page before,
  // as a list read page after page keeps it.
  const std::string managerFrom = " FROM files" + byKindDate + " WHERE kind = 50 AND " + listed + userFilters;
  // The details window is read by page number, as the details page asks for it: by offset here too.
  p.detailsManager = planned(p.db, "details_rebuild_manager",
                             std::string(kSelect) + managerFrom.substr(11) +
                                 " ORDER BY edit_date DESC, id LIMIT 100 OFFSET ?1");
  p.detailsAgent = planned(p.db, "details_rebuild_agent",
                           std::string(kSelect) + agentPageFrom.substr(11) +
                               " ORDER BY edit_date DESC, id LIMIT 100 OFFSET ?1");
  const std::string access20From =
      " FROM files" + byKindDate + " WHERE kind = 50 AND " + agentListed + " AND " + binderOr(false, 50);
  p.agentPage20 = planned(p.db, "access_page_20",
                          std::string(kSelect) + access20From.substr(11) + kAfterCursor +
                              " ORDER BY edit_date DESC, id LIMIT 100");
  const std::string binder20From =
      " FROM files" + byKindDate + " WHERE kind = 50 AND " + listed + " AND area BETWEEN 100 AND 99999999";
  p.binderPage20 = planned(p.db, "binder_page_20",
                           std::string(kSelect) + binder20From.substr(11) + kAfterCursor +
                               " ORDER BY edit_date DESC, id LIMIT 100");
  p.managerFrom = managerFrom;
  p.agentPageFrom = agentPageFrom;
  p.access20From = access20From;
  p.binder20From = binder20From;
  placeCursors(p);
  {
    std::string where = " WHERE trade = 5 AND kind = 50 AND " + listed;
    for (const FilterModel& f : matchFilters()) {
      if (f.key() == "price.price_2") {
        where += " AND price2 BETWEEN " + f.value().value1().value_or("") + " AND " + f.value().value2().value_or("");
      } else if (f.key() == "district_match") {
        std::string any;
        std::string value = f.value().value1().value_or("");
        const std::string sep = localdb::FileDao::kListSeparator;
        for (std::size_t at; (at = value.find(sep)) != std::string::npos || !value.empty();) {
          const std::string piece = value.substr(0, at);
          value = at == std::string::npos ? std::string() : value.substr(at + sep.size());
          if (!piece.empty()) any += "instr(districts, '," + piece + ",') > 0 OR ";
        }
        where += " AND (" + any + "districts = ',')";
      } else {
        std::fprintf(stderr, "sqlite: no translation of the match filter %s\n", f.key().c_str());
        std::exit(1);
      }
    }
    p.matchPage = planned(p.db, "match_first_page",
                          std::string(kSelect) + where + " ORDER BY edit_date DESC, id LIMIT 100");
  }
  {
    // The match filter's conditions: the prices as (deposit and rent) or total rent.
    std::string where = " WHERE trade = 6 AND kind = 50 AND " + listed;
    std::map<std::string, std::string> prices;
    for (const FilterModel& f : w.matchFilterFilters) {
      const std::string v1 = f.value().value1().value_or("");
      const std::string v2 = f.value().value2().value_or("");
      if (f.key().rfind("price.", 0) == 0) {
        const std::string column = f.key() == "price.price_1" ? "price1" : f.key() == "price.price_2" ? "price2" : "total_price";
        prices[column] = column + " BETWEEN " + v1 + " AND " + v2;
      } else if (f.key() == "district_match") {
        std::string any;
        std::string value = v1;
        const std::string sep = localdb::FileDao::kListSeparator;
        for (std::size_t at; (at = value.find(sep)) != std::string::npos || !value.empty();) {
          const std::string piece = value.substr(0, at);
          value = at == std::string::npos ? std::string() : value.substr(at + sep.size());
          if (!piece.empty()) any += "instr(districts, '," + piece + ",') > 0 OR ";
        }
        where += " AND (" + any + "districts = ',')";
      } else if (f.key() == "info.room") {
        where += " AND room BETWEEN " + v1 + " AND " + v2;
      } else if (f.key() == "np") {
        where += " AND num_parking = " + v1;
      } else if (f.key().find('.') == std::string::npos) {
        where += " AND instr(toggles, '," + f.key() + "." + v1 + ",') > 0";
      } else {
        std::fprintf(stderr, "sqlite: no translation of the match filter %s\n", f.key().c_str());
        std::exit(1);
      }
    }
    where += " AND ((" + prices["price1"] + " AND " + prices["price2"] + ") OR " + prices["total_price"] + ")";
    p.matchFilterPage = planned(p.db, "match_filter page",
                                std::string(kSelect) + where + " ORDER BY edit_date DESC, id LIMIT 100");
    p.matchFilterCount = planned(p.db, "match_filter count", "SELECT COUNT(*) FROM files" + where);
  }
  p.codeLookup = planned(p.db, "code_lookup",
                         "SELECT id FROM files WHERE user_id = " + account + " AND auto_code = 51234 LIMIT 1");
  // The code found inside through the trigram index, then its few hundred files sorted.
  p.manualCodeList = planned(p.db, "manual_code_list",
                             std::string(kSelect) + " WHERE id IN (SELECT rowid FROM files_code WHERE files_code "
                                                    "MATCH '\"K123\"') AND user_id = " + account +
                                 " AND draft = 0 AND trade BETWEEN 1 AND 16 ORDER BY edit_date DESC, id LIMIT 100");
  for (const char* column : kSortColumns)
    for (const char* order : {"ASC", "DESC"})
      // The planner would read the area range and sort it; the key's own index stops at the page's
      // end.
      p.sorted.push_back(planned(p.db, std::string("binder_sorted_pages ") + column + " " + order,
                                 std::string(kSelect) + " INDEXED BY files_trade_kind_" + column +
                                     (std::string(order) == "DESC" ? "_desc" : "") +
                                     " WHERE trade = 1 AND kind = 50 AND " + listed +
                                     " AND area BETWEEN 80 AND 300 ORDER BY " + column + " " + order +
                                     ", id LIMIT 100"));

  p.allFilesPage = planned(p.db, "all_files_first_page",
                           std::string(kSelect) + " WHERE " + listed + " ORDER BY edit_date DESC, id LIMIT 100");
  for (const char* order : {"ASC", "DESC"}) {
    p.allByRooms.push_back(planned(p.db, std::string("all_files_by_rooms ") + order,
                                   std::string(kSelect) + " WHERE " + listed + " ORDER BY room " + order +
                                       ", id LIMIT 100"));
    p.allByBuiltArea.push_back(planned(p.db, std::string("all_files_by_built_area ") + order,
                                       std::string(kSelect) + " WHERE " + listed + " ORDER BY home " + order +
                                           ", id LIMIT 100"));
  }
  // A binder's filters as SQL: the keys the benchmark's binders use.
  for (const localdb::Folvan& b : w.binders) {
    std::string where = "trade = " + std::to_string(b.tradeType) + " AND kind = " +
                        std::to_string(b.propertyType) + " AND " + kListed;
    for (const auto& filter : b.filters) {
      const std::string key = filter.key.value_or("");
      const std::string value = filter.value1.value_or("");
      if (key == "meter.area") {
        where += " AND area BETWEEN " + value + " AND 99999999";
      } else if (key == "district_array") {
        std::string any;
        std::size_t start = 0;
        while (start <= value.size()) {
          const std::size_t at = value.find(localdb::FileDao::kListSeparator, start);
          const std::string piece = value.substr(start, at == std::string::npos ? std::string::npos : at - start);
          if (!piece.empty()) any += std::string(any.empty() ? "" : " OR ") + "instr(districts, '," + piece + ",') > 0";
          if (at == std::string::npos) break;
          start = at + std::strlen(localdb::FileDao::kListSeparator);
        }
        if (!any.empty()) where += " AND (" + any + ")";
      } else if (key.find('.') == std::string::npos) {
        where += " AND instr(toggles, '," + key + "." + value + ",') > 0";
      } else {
        std::fprintf(stderr, "sqlite: no translation of the filter %s\n", key.c_str());
        std::exit(1);
      }
    }
    for (const std::string& extra : {std::string(), " AND instr(not_seen, '," + w.accountServerId + ",') > 0"}) {
      const std::string sql = "SELECT COUNT(*) FROM files WHERE " + where + extra;
      // The first binder's two counts show the plan of them all.
      sqlite3_stmt* st = p.badges.size() < 2 ? planned(p.db, "badge_counts", sql) : prepare(p.db, sql);
      sqlite3_bind_int64(st, 1, w.account);
      p.badges.push_back(st);
    }
  }
}

// A file list row, every column read as the list would.
struct Row {
  int64_t id = 0;
  std::string serverId;
  std::size_t bytes = 0;
};

std::vector<Row> sqlRows(sqlite3_stmt* st) {
  std::vector<Row> rows;
  while (sqlite3_step(st) == SQLITE_ROW) {
    Row r;
    r.id = sqlite3_column_int64(st, 0);
    const int columns = sqlite3_column_count(st);
    for (int c = 1; c < columns; ++c) {
      switch (sqlite3_column_type(st, c)) {
        case SQLITE_TEXT: {
          const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
          const std::string value(text, static_cast<std::size_t>(sqlite3_column_bytes(st, c)));
          if (c == 1) r.serverId = value;
          r.bytes += value.size();
          break;
        }
        case SQLITE_FLOAT:
          r.bytes += sqlite3_column_double(st, c) > 0 ? 8 : 0;
          break;
        default:
          r.bytes += static_cast<std::size_t>(sqlite3_column_int64(st, c) & 1);
      }
    }
    rows.push_back(std::move(r));
  }
  sqlite3_reset(st);
  return rows;
}

std::vector<int64_t> sqlBadges() {
  std::vector<int64_t> counts;
  counts.reserve(world->sql.badges.size());
  for (sqlite3_stmt* st : world->sql.badges) {
    if (sqlite3_step(st) != SQLITE_ROW) sqlFail(world->sql.db, "count");
    counts.push_back(sqlite3_column_int64(st, 0));
    sqlite3_reset(st);
  }
  return counts;
}

// The SQLite answers equal the store's, or the benchmark stops.
bool sameAnswers() {
  bool same = true;
  const auto sameList = [&](const char* name, const std::vector<File>& store, const std::vector<Row>& sql) {
    bool equal = store.size() == sql.size();
    for (std::size_t i = 0; equal && i < store.size(); ++i)
      equal = store[i].id == sql[i].id && store[i].serverId.value_or("") == sql[i].serverId;
    std::fprintf(stderr, "check %s: store %zu files, sqlite %zu files, %s\n", name, store.size(),
                 sql.size(), equal ? "equal" : "DIFFERENT");
    same = same && equal;
  };
  sameList("binder_first_page", storeBinderPage(), sqlRows(world->sql.binderPage));
  sameList("quick_search", storeQuickSearch(), sqlRows(world->sql.quickSearch));
  actAs(world->account);
  world->dao->calculateFolvanCount(world->binders);
  const auto counts = sqlBadges();
  bool equal = counts.size() == 2 * world->binders.size();
  int64_t total = 0;
  for (std::size_t i = 0; equal && i < world->binders.size(); ++i) {
    equal = world->binders[i].count == counts[2 * i] &&
            world->binders[i].notSeenCount == counts[2 * i + 1];
    total += counts[2 * i];
  }
  std::fprintf(stderr, "check badge_counts: %zu binders, %lld files counted, %s\n",
               world->binders.size(), static_cast<long long>(total), equal ? "equal" : "DIFFERENT");
  return same && equal;
}


std::vector<int64_t> sqlIds(sqlite3_stmt* st) {
  std::vector<int64_t> ids;
  for (const Row& r : sqlRows(st)) ids.push_back(r.id);
  return ids;
}

std::map<int64_t, int64_t> sqlCounts(sqlite3_stmt* st) {
  std::map<int64_t, int64_t> counts;
  while (sqlite3_step(st) == SQLITE_ROW) counts[sqlite3_column_int64(st, 0)] = sqlite3_column_int64(st, 1);
  sqlite3_reset(st);
  return counts;
}

PageAnswer sqlManagerPage() { return {sqlIds(world->sql.managerPage), sqlCounts(world->sql.managerTabs)}; }
PageAnswer sqlAgentPage() { return {sqlIds(world->sql.agentPage), sqlCounts(world->sql.agentTabs)}; }
PageAnswer sqlAccessPage20() { return {sqlIds(world->sql.agentPage20), {}}; }
PageAnswer sqlBinderPage20() { return {sqlIds(world->sql.binderPage20), {}}; }
PageAnswer sqlMatchPage() { return {sqlIds(world->sql.matchPage), {}}; }
PageAnswer sqlMatchFilter() {
  PageAnswer answer{sqlIds(world->sql.matchFilterPage), {}};
  sqlite3_stmt* st = world->sql.matchFilterCount;
  if (sqlite3_step(st) != SQLITE_ROW) sqlFail(world->sql.db, "count");
  answer.counts[0] = sqlite3_column_int64(st, 0);
  sqlite3_reset(st);
  return answer;
}
PageAnswer sqlCodeLookup() { return {sqlIds(world->sql.codeLookup), {}}; }
PageAnswer sqlManualCodeList() { return {sqlIds(world->sql.manualCodeList), {}}; }
PageAnswer sqlDetailsPages(sqlite3_stmt* st) {
  PageAnswer answer;
  for (int64_t page : kDetailsPages) {
    sqlite3_bind_int64(st, 1, (page - 1) * 100);
    const auto ids = sqlIds(st);
    answer.ids.insert(answer.ids.end(), ids.begin(), ids.end());
  }
  return answer;
}
PageAnswer sqlDetailsManager() { return sqlDetailsPages(world->sql.detailsManager); }
PageAnswer sqlDetailsAgent() { return sqlDetailsPages(world->sql.detailsAgent); }
PageAnswer sqlPagesOf(const std::vector<sqlite3_stmt*>& statements) {
  PageAnswer answer;
  for (sqlite3_stmt* st : statements) {
    const auto page = sqlIds(st);
    answer.ids.insert(answer.ids.end(), page.begin(), page.end());
  }
  return answer;
}
PageAnswer sqlSortedPages() { return sqlPagesOf(world->sql.sorted); }
PageAnswer sqlAllFilesPage() { return {sqlIds(world->sql.allFilesPage), {}}; }
PageAnswer sqlAllByRooms() { return sqlPagesOf(world->sql.allByRooms); }
PageAnswer sqlAllByBuiltArea() { return sqlPagesOf(world->sql.allByBuiltArea); }

// The file list's cases: name, store side, SQLite side.
struct ListCase {
  const char* name;
  PageAnswer (*store)();
  PageAnswer (*sql)();
};
const ListCase kListCases[] = {
    {"filtered_page_manager", storeManagerPage, sqlManagerPage},
    {"filtered_page_agent", storeAgentPage, sqlAgentPage},
    {"binder_page_20", storeBinderPage20, sqlBinderPage20},
    {"access_page_20", storeAccessPage20, sqlAccessPage20},
    {"match_first_page", storeMatchPage, sqlMatchPage},
    {"match_filter", storeMatchFilter, sqlMatchFilter},
    {"code_lookup", storeCodeLookup, sqlCodeLookup},
    {"manual_code_list", storeManualCodeList, sqlManualCodeList},
    {"binder_sorted_pages", storeSortedPages, sqlSortedPages},
    {"all_files_first_page", storeAllFilesPage, sqlAllFilesPage},
    {"all_files_by_rooms", storeAllByRooms, sqlAllByRooms},
    {"all_files_by_built_area", storeAllByBuiltArea, sqlAllByBuiltArea},
    {"details_rebuild_manager", storeDetailsManager, sqlDetailsManager},
    {"details_rebuild_agent", storeDetailsAgent, sqlDetailsAgent},
};

bool sameListAnswers() {
  placeCursors(world->sql);
  placeStoreCursors();
  bool same = true;
  for (const ListCase& c : kListCases) {
    // The first call pays for what the store keeps for later ones (a sort key's order, say).
    const auto start = std::chrono::steady_clock::now();
    const PageAnswer store = c.store();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const PageAnswer sql = c.sql();
    const bool equal = store.ids == sql.ids && store.counts == sql.counts;
    int64_t counted = 0;
    for (const auto& [kind, n] : sql.counts) counted += n;
    std::fprintf(stderr, "check %s: store %zu files (%.2f ms), sqlite %zu files, %lld counted, %s\n", c.name,
                 store.ids.size(), ms, sql.ids.size(), static_cast<long long>(counted), equal ? "equal" : "DIFFERENT");
    if (store.ids.empty()) std::fprintf(stderr, "check %s: no files listed\n", c.name);
    same = same && equal && !store.ids.empty();
  }
  return same;
}

template <PageAnswer (*F)()>
void BM_List(benchmark::State& state) {
  for (auto _ : state) {
    auto answer = F();
    benchmark::DoNotOptimize(answer.ids.data());
  }
}

void BM_BinderFirstPage(benchmark::State& state) {
  for (auto _ : state) {
    auto page = storeBinderPage();
    benchmark::DoNotOptimize(page.data());
  }
}

void BM_BadgeCounts(benchmark::State& state) {
  actAs(world->account);
  for (auto _ : state) {
    world->dao->calculateFolvanCount(world->binders);
    benchmark::DoNotOptimize(world->binders.data());
  }
}

void BM_QuickSearch(benchmark::State& state) {
  for (auto _ : state) {
    auto page = storeQuickSearch();
    benchmark::DoNotOptimize(page.data());
  }
}

void BM_SqlBinderFirstPage(benchmark::State& state) {
  for (auto _ : state) {
    auto rows = sqlRows(world->sql.binderPage);
    benchmark::DoNotOptimize(rows.data());
  }
}

void BM_SqlBadgeCounts(benchmark::State& state) {
  for (auto _ : state) {
    auto counts = sqlBadges();
    benchmark::DoNotOptimize(counts.data());
  }
}

void BM_SqlQuickSearch(benchmark::State& state) {
  for (auto _ : state) {
    auto rows = sqlRows(world->sql.quickSearch);
    benchmark::DoNotOptimize(rows.data());
  }
}

BENCHMARK(BM_PlainPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BinderFirstPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BadgeCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuickSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqlBinderFirstPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqlBadgeCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqlQuickSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_List<storeManagerPage>)->Name("BM_filtered_page_manager")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_List<sqlManagerPage>)->Name("BM_Sql_filtered_page_manager")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_List<storeAgentPage>)->Name("BM_filtered_page_agent")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_List<sqlAgentPage>)->Name("BM_Sql_filtered_page_agent")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_List<storeBinderPage20>)->Name("BM_binder_page_20")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_List<sqlBinderPage20>)->Name("BM_Sql_binder_page_20")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_List<storeAccessPage20>)->Name("BM_access_page_20")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_List<sqlAccessPage20>)->Name("BM_Sql_access_page_20")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_List<storeMatchPage>)->Name("BM_match_first_page")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_List<sqlMatchPage>)->Name("BM_Sql_match_first_page")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_List<storeMatchFilter>)->Name("BM_match_filter")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_List<sqlMatchFilter>)->Name("BM_Sql_match_filter")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_List<storeCodeLookup>)->Name("BM_code_lookup")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_List<sqlCodeLookup>)->Name("BM_Sql_code_lookup")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_List<storeManualCodeList>)->Name("BM_manual_code_list")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_List<sqlManualCodeList>)->Name("BM_Sql_manual_code_list")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_List<storeSortedPages>)->Name("BM_binder_sorted_pages")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_List<sqlSortedPages>)->Name("BM_Sql_binder_sorted_pages")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_List<storeAllFilesPage>)->Name("BM_all_files_first_page")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_List<sqlAllFilesPage>)->Name("BM_Sql_all_files_first_page")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_List<storeAllByRooms>)->Name("BM_all_files_by_rooms")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_List<sqlAllByRooms>)->Name("BM_Sql_all_files_by_rooms")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_List<storeAllByBuiltArea>)->Name("BM_all_files_by_built_area")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_List<sqlAllByBuiltArea>)->Name("BM_Sql_all_files_by_built_area")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_List<storeDetailsManager>)->Name("BM_details_rebuild_manager")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_List<sqlDetailsManager>)->Name("BM_Sql_details_rebuild_manager")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_List<storeDetailsAgent>)->Name("BM_details_rebuild_agent")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_List<sqlDetailsAgent>)->Name("BM_Sql_details_rebuild_agent")->Unit(benchmark::kMillisecond);

// ---------------- a list read right after a live notification's write ----------------

// The writes a live notification makes, one file each, in turn on each side: a file's edit date
// (it moves to the top of the default order), its price, a new file, that file removed. The
// file written is a sale of a flat of the account, listed, of 150 m2 (in the binder, filtered
// and sorted pages), whose manual code the code list does not search (SQLite's trigram index is
// not written; the store's text index is). The store puts the File record as the notification's save stores it (its
// companions left as they were); SQLite updates or inserts the row, both syncing the commit.
struct NotificationWrites {
  File original;         // the file written, as generated
  File current;          // as the store holds it now
  int64_t step = 0;      // store side
  int64_t sqlStep = 0;   // SQLite side
  int64_t editDate = 0;     // the newest edit date handed out on the store's side
  int64_t sqlEditDate = 0;  // on SQLite's
  std::optional<int64_t> added;     // the new file on the store's side, while it is stored
  std::optional<int64_t> sqlAdded;  // the same on SQLite's
  int64_t sqlNextId = 0;
  sqlite3_stmt* setEditDate = nullptr;
  sqlite3_stmt* setPrice = nullptr;
  sqlite3_stmt* insertCopy = nullptr;
  sqlite3_stmt* remove = nullptr;
  ~NotificationWrites() {
    for (sqlite3_stmt* st : {setEditDate, setPrice, insertCopy, remove}) sqlite3_finalize(st);
  }
};
NotificationWrites* notifications = nullptr;

void prepareNotificationWrites(NotificationWrites& n) {
  auto query = world->db->obxStore()
                   .box<File>()
                   .query(localdb::File_.tradeType.equals(1) & localdb::File_.propertyType.equals(50) &
                          localdb::File_.recycleBin.equals(false) & localdb::File_.draft.equals(false))
                   .build();
  query.limit(5000);
  const auto found = query.find();
  const auto written = std::find_if(found.begin(), found.end(), [](const File& f) {
    return f.user.targetId() == world->account && f.area && *f.area >= 140 && *f.area <= 160 &&
           (!f.manualCode || f.manualCode->find("K123") == std::string::npos);
  });
  if (written == found.end()) {
    std::fprintf(stderr, "no file for the notification writes\n");
    std::exit(1);
  }
  n.original = *written;
  n.current = n.original;
  sqlite3* db = world->sql.db;
  n.setEditDate = prepare(db, "UPDATE files SET edit_date = ?1 WHERE id = ?2");
  n.setPrice = prepare(db, "UPDATE files SET price2 = ?1 WHERE id = ?2");
  n.insertCopy = prepare(
      db,
      "INSERT INTO files SELECT ?1, ?2, user_id, agent_id, trade, kind, date, ?3, is_private, recycle, draft, label, "
      "auto_code, area, home, room, price1, price2, districts, toggles, not_seen, hashtags, district_names, "
      "hashtag_names, address, description, customer_name, customer_mobile, manual_code, total_price, num_parking, "
      "pin FROM files WHERE id = ?4");
  n.remove = prepare(db, "DELETE FROM files WHERE id = ?1");
  n.editDate = n.sqlEditDate = kNow + kDay;
  sqlite3_stmt* st = prepare(db, "SELECT max(id) FROM files");
  if (sqlite3_step(st) != SQLITE_ROW) sqlFail(db, "max id");
  n.sqlNextId = sqlite3_column_int64(st, 0) + 1;  // the id the store hands out next
  sqlite3_finalize(st);
}

int64_t notificationPrice(int64_t step) { return 8'000'000'000 + (step % 97) * 10'000'000; }

void storeNotificationWrite() {
  NotificationWrites& n = *notifications;
  auto files = world->db->obxStore().box<File>();
  switch (n.step++ % 4) {
    case 0:
      n.current.editDate = ++n.editDate;
      files.put(n.current);
      break;
    case 1:
      n.current.price2 = notificationPrice(n.step);
      files.put(n.current);
      break;
    case 2: {
      File copy = n.current;
      copy.id = 0;
      copy.serverId = "notified" + std::to_string(n.step);
      copy.editDate = ++n.editDate;
      n.added = files.put(copy);
      break;
    }
    default:
      if (n.added) files.remove(*n.added);
      n.added.reset();
  }
}

void sqlStep(sqlite3_stmt* st) {
  if (sqlite3_step(st) != SQLITE_DONE) sqlFail(world->sql.db, "notification write");
  sqlite3_reset(st);
}

void sqlNotificationWrite() {
  NotificationWrites& n = *notifications;
  const int64_t id = n.original.id;
  switch (n.sqlStep++ % 4) {
    case 0:
      sqlite3_bind_int64(n.setEditDate, 1, ++n.sqlEditDate);
      sqlite3_bind_int64(n.setEditDate, 2, id);
      sqlStep(n.setEditDate);
      break;
    case 1:
      sqlite3_bind_int64(n.setPrice, 1, notificationPrice(n.sqlStep));
      sqlite3_bind_int64(n.setPrice, 2, id);
      sqlStep(n.setPrice);
      break;
    case 2: {
      n.sqlAdded = n.sqlNextId++;
      const std::string serverId = "notified" + std::to_string(n.sqlStep);
      sqlite3_bind_int64(n.insertCopy, 1, *n.sqlAdded);
      sqlite3_bind_text(n.insertCopy, 2, serverId.data(), static_cast<int>(serverId.size()), SQLITE_TRANSIENT);
      sqlite3_bind_int64(n.insertCopy, 3, ++n.sqlEditDate);
      sqlite3_bind_int64(n.insertCopy, 4, id);
      sqlStep(n.insertCopy);
      break;
    }
    default:
      if (n.sqlAdded) {
        sqlite3_bind_int64(n.remove, 1, *n.sqlAdded);
        sqlStep(n.remove);
      }
      n.sqlAdded.reset();
  }
}

// Both sides as they were before the writes: the file as generated, no new file.
void undoNotificationWrites() {
  NotificationWrites& n = *notifications;
  auto files = world->db->obxStore().box<File>();
  if (n.added) files.remove(*n.added);
  n.added.reset();
  n.current = n.original;
  files.put(n.current);
  if (n.sqlAdded) {
    sqlite3_bind_int64(n.remove, 1, *n.sqlAdded);
    sqlStep(n.remove);
  }
  n.sqlAdded.reset();
  sqlite3_bind_int64(n.setEditDate, 1, n.original.editDate);
  sqlite3_bind_int64(n.setEditDate, 2, n.original.id);
  sqlStep(n.setEditDate);
  sqlite3_bind_int64(n.setPrice, 1, n.original.price2.value_or(0));
  sqlite3_bind_int64(n.setPrice, 2, n.original.id);
  sqlStep(n.setPrice);
}

// Each list case right after a one-file write: the read alone ("_after_write", the write outside
// the timing) and the write with the read ("_write_and_read"), on each side.
void registerAfterWriteCases() {
  for (const ListCase& c : kListCases) {
    const benchmark::TimeUnit unit = std::string(c.name) == "code_lookup" ? benchmark::kMicrosecond
                                                                           : benchmark::kMillisecond;
    for (const bool sql : {false, true}) {
      for (const bool timedWrite : {false, true}) {
        const std::string name = std::string(sql ? "BM_Sql_" : "BM_") + c.name +
                                 (timedWrite ? "_write_and_read" : "_after_write");
        PageAnswer (*read)() = sql ? c.sql : c.store;
        benchmark::RegisterBenchmark(name.c_str(), [read, sql, timedWrite](benchmark::State& state) {
          for (auto _ : state) {
            if (!timedWrite) state.PauseTiming();
            if (sql) sqlNotificationWrite();
            else storeNotificationWrite();
            if (!timedWrite) state.ResumeTiming();
            auto answer = read();
            benchmark::DoNotOptimize(answer.ids.data());
          }
        })->Unit(unit);
      }
    }
  }
}

// The store's read of each list case right after each kind of write and read again with no write
// between (medians of 15 cycles), printed as "# <case> after <kind>: ...": which write costs a
// read what; then after a write of no file, and after the file writes with the store's commits
// not synced (what the sync, with the thread's sleep in it, leaves the next read).
void timeAfterEachKind() {
  const char* const kinds[] = {"an edit date", "a price", "a new file", "a removal"};
  constexpr int kCycles = 15;
  std::map<std::pair<std::string, int>, std::vector<double>> after, again;
  const auto ms = [](auto a, auto b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    for (int k = 0; k < 4; ++k) {
      for (const ListCase& c : kListCases) {
        c.store();  // the user switched (actAs) before the write, as a list open before it did
        storeNotificationWrite();
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(c.store().ids.data());
        const auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(c.store().ids.data());
        const auto t2 = std::chrono::steady_clock::now();
        after[{c.name, k}].push_back(ms(t0, t1));
        again[{c.name, k}].push_back(ms(t1, t2));
        // Back to the same kind for the next case.
        for (int rest = 0; rest < 3; ++rest) storeNotificationWrite();
      }
    }
    storeNotificationWrite();  // the next kind
  }
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  // A write of no file (a user record put again): what any commit and its sync leave a read.
  auto users = world->db->obxStore().box<localdb::User>();
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    for (const ListCase& c : kListCases) {
      c.store();
      std::vector<localdb::User> all = users.getAll();
      users.put(all.front());
      const auto t0 = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(c.store().ids.data());
      const auto t1 = std::chrono::steady_clock::now();
      after[{c.name, 4}].push_back(ms(t0, t1));
    }
  }
  // The same file writes with the store's commits not synced: what the sync costs the read after.
  objectstore::detail::setCommitsSynced(*world->db->obxStore().impl(), false);
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    for (const ListCase& c : kListCases) {
      c.store();
      storeNotificationWrite();
      const auto t0 = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(c.store().ids.data());
      const auto t1 = std::chrono::steady_clock::now();
      after[{c.name, 5}].push_back(ms(t0, t1));
    }
  }
  objectstore::detail::setCommitsSynced(*world->db->obxStore().impl(), true);
  for (const ListCase& c : kListCases) {
    for (int k = 0; k < 4; ++k)
      std::printf("# %s after %s: read %.3f ms, again %.3f ms\n", c.name, kinds[k], median(after[{c.name, k}]),
                  median(again[{c.name, k}]));
    std::printf("# %s after a write of no file: read %.3f ms\n", c.name, median(after[{c.name, 4}]));
    std::printf("# %s after a file write not synced: read %.3f ms\n", c.name, median(after[{c.name, 5}]));
  }
}

// The lists read after each kind of write equal on both sides (the writes made in step), and
// both sides are put back as they were.
bool sameAfterWrites() {
  bool same = true;
  for (int k = 0; k < 4; ++k) {
    storeNotificationWrite();
    sqlNotificationWrite();
    for (const ListCase& c : kListCases) {
      // The pages after a row read after the row shown before the write, on both sides.
      const PageAnswer store = c.store();
      const PageAnswer sql = c.sql();
      const bool equal = store.ids == sql.ids && store.counts == sql.counts;
      if (!equal) {
        std::size_t at = 0;
        while (at < store.ids.size() && at < sql.ids.size() && store.ids[at] == sql.ids[at]) ++at;
        std::fprintf(stderr, "check %s after write %d: DIFFERENT at %zu of %zu/%zu (%lld against %lld), counts %s\n",
                     c.name, k, at, store.ids.size(), sql.ids.size(),
                     static_cast<long long>(at < store.ids.size() ? store.ids[at] : -1),
                     static_cast<long long>(at < sql.ids.size() ? sql.ids[at] : -1),
                     store.counts == sql.counts ? "equal" : "different");
      }
      same = same && equal;
    }
  }
  std::fprintf(stderr, "check the lists after each kind of write: %s\n", same ? "equal" : "DIFFERENT");
  undoNotificationWrites();
  return same;
}

// ---------------- batch actions ----------------

// 5,000 selected files of a sales binder page (trade 1, every kind) that shows them, and what
// the store does once the server accepted a batch action on them: its write, the list patched as
// FileListBloc::onActionList patches it, then one live "action" message naming the files handled
// as FileListBloc::onActionListUI handles it (the notification client already stored it). SQLite
// does the UPDATE or DELETE of the same rows in one transaction and reads them back.
constexpr std::size_t kSelected = 5000;
constexpr int64_t kArchivedSale = 9;

struct BatchCase {
  const char* name;
  const char* listKey;  // the list's batch action
  const char* liveKey;  // the key of the live message that reports it
  bool removes;         // from the shown list
  const char* sql;
};
const BatchCase kBatchCases[] = {
    {"batch_bin", "bin", "status.delete", true, "UPDATE files SET recycle = 1 WHERE id IN (SELECT id FROM selected)"},
    {"batch_pin", "pin", "status.pin", false,
     "UPDATE files SET pin = pin || 'manager,' WHERE id IN (SELECT id FROM selected) AND instr(pin, ',manager,') = 0"},
    {"batch_archive", "archive", "trade_ref", true,
     "UPDATE files SET trade = 9, date = 1765000000000 WHERE id IN (SELECT id FROM selected)"},
    {"batch_assign_to", "assignTo", "assign_to", false,
     "UPDATE files SET agent_id = ?1 WHERE id IN (SELECT id FROM selected)"},
    {"batch_delete", "delete", "die", true, "DELETE FROM files WHERE id IN (SELECT id FROM selected)"},
};
constexpr std::size_t kBatchCount = std::size(kBatchCases);

struct Selection {
  std::vector<int64_t> ids;  // ascending
  std::vector<std::string> serverIds;
  std::vector<File> originals;  // as stored before any case
  std::vector<localdb::FileModel> shown;
  std::vector<localdb::FileDbApi::Json> messages;  // per case: the live message's items
  int64_t agent = 0;
  std::string agentServerId;
  std::vector<sqlite3_stmt*> writes;  // per case
  sqlite3_stmt* readBack = nullptr;
  ~Selection() {
    for (sqlite3_stmt* st : writes) sqlite3_finalize(st);
    sqlite3_finalize(readBack);
  }
};
Selection* selection = nullptr;

void selectFiles(Selection& s) {
  auto& store = world->db->obxStore();
  auto query = store.box<File>()
                   .query(localdb::File_.tradeType.equals(1) & localdb::File_.recycleBin.equals(false) &
                          localdb::File_.draft.equals(false))
                   .build();
  std::vector<File> files = query.find();
  std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.id < b.id; });
  files.resize(std::min(files.size(), kSelected));
  for (const File& f : files) {
    s.ids.push_back(f.id);
    s.serverIds.push_back(f.serverId.value_or(""));
    s.shown.push_back(repository::FileRepository::getFileModel(f));
    s.shown.back().setSelected(true);
  }
  s.originals = std::move(files);
  for (const localdb::User& u : store.box<localdb::User>().getAll())
    if (u.serverId == std::optional<std::string>("agent3")) s.agent = u.id;
  s.agentServerId = "agent3";
  for (const BatchCase& c : kBatchCases) {
    localdb::FileDbApi::Json items = localdb::FileDbApi::Json::array();
    for (const std::string& id : s.serverIds) {
      localdb::FileDbApi::Json item{{"file_id", id}};
      const std::string key = c.liveKey;
      if (key == "trade_ref") item["value"] = kArchivedSale, item["date"] = kNow;
      else if (key == "assign_to") item["agent_id"] = s.agentServerId;
      else item["value"] = true;
      items.push_back(std::move(item));
    }
    s.messages.push_back(std::move(items));
  }

  sqlite3* db = world->sql.db;
  exec(db, "CREATE TABLE selected (id INTEGER PRIMARY KEY)");
  exec(db, "BEGIN");
  for (int64_t id : s.ids) exec(db, "INSERT INTO selected VALUES (" + std::to_string(id) + ")");
  exec(db, "CREATE TABLE selected_before AS SELECT * FROM files WHERE id IN (SELECT id FROM selected)");
  exec(db, "COMMIT");
  for (const BatchCase& c : kBatchCases) {
    s.writes.push_back(prepare(db, c.sql));
    if (std::string(c.listKey) == "assignTo") sqlite3_bind_int64(s.writes.back(), 1, s.agent);
  }
  s.readBack = prepare(db, std::string(kSelect) + " WHERE id IN (SELECT id FROM selected) ORDER BY id");
}

// The store's write once the server accepted, through the calls FileRepository makes; the
// replaced files as the store wrote them, wrapped as the repository hands them to the list.
std::vector<localdb::FileModel> storeWrite(const BatchCase& c) {
  localdb::FileDbApi files(*world->db);
  const std::string key = c.listKey;
  const auto& ids = selection->serverIds;
  std::vector<File> written;
  if (key == "bin") files.binFiles(ids, true);
  else if (key == "pin") files.pinFiles(ids, true, &written);
  else if (key == "archive") files.archiveFiles(kNow, ids, kArchivedSale);
  else if (key == "assignTo") files.assignToFiles(ids, selection->agentServerId, &written);
  else files.deleteFiles(ids, localdb::FileDbApi::Json(true));
  std::vector<localdb::FileModel> models;
  models.reserve(written.size());
  for (File& file : written) models.push_back(repository::FileRepository::getFileModel(std::move(file)));
  return models;
}

// The binder page's recycle bin count (FileListBloc::recycleBinCount).
int64_t binCount() {
  static const Filters bin{filter("status.delete", "true")};
  return world->files->getFileCount(bin, std::nullopt, std::nullopt, 1);
}

// What FileListBloc::onActionList makes of the shown list once the store was written.
std::vector<localdb::FileModel> patchShown(const BatchCase& c, std::vector<localdb::FileModel> files,
                                           std::vector<localdb::FileModel> written, int64_t& binned) {
  if (c.removes) binned = binCount();
  const std::unordered_set<std::string> ids(selection->serverIds.begin(), selection->serverIds.end());
  std::unordered_map<int64_t, localdb::FileModel> stored;  // the acted-on files as written
  if (!c.removes) {
    stored.reserve(written.size());
    for (localdb::FileModel& copy : written) {
      const int64_t id = copy.file()->id;
      stored.emplace(id, std::move(copy));
    }
    std::vector<int64_t> unwritten;
    for (const localdb::FileModel& file : files)
      if (ids.count(app::patch::serverIdOf(file)) && !stored.count(file.file()->id))
        unwritten.push_back(file.file()->id);
    if (!unwritten.empty()) {
      for (localdb::FileModel& copy : world->files->findByLocalIds(unwritten)) {
        const int64_t id = copy.file()->id;
        stored.emplace(id, std::move(copy));
      }
    }
  }
  std::vector<localdb::FileModel> kept;
  kept.reserve(files.size());
  for (localdb::FileModel& file : files) {
    if (!ids.count(app::patch::serverIdOf(file))) {
      kept.push_back(std::move(file));
      continue;
    }
    if (c.removes) continue;
    if (auto copy = stored.find(file.file()->id); copy != stored.end()) kept.push_back(copy->second);
  }
  for (localdb::FileModel& file : kept) file.setSelected(false);
  return kept;
}

// What FileListBloc::onActionListUI makes of the shown list for one live "action" message.
app::FileList liveMessage(const BatchCase& c, const localdb::FileDbApi::Json& items, app::FileList files,
                          int64_t& binned) {
  std::vector<std::string> ids;
  for (const auto& item : items) ids.push_back(item.at("file_id").get<std::string>());
  std::map<std::string, std::optional<localdb::FileModel>> copies;
  if (!c.removes) {
    std::unordered_set<std::string> shown;
    for (const localdb::FileModel& file : files) shown.insert(app::patch::serverIdOf(file));
    localdb::FileDbApi store(*world->db);
    std::vector<std::string> named;
    for (const std::string& id : ids) {
      if (!shown.count(id) || copies.count(id)) continue;
      copies.emplace(id, std::nullopt);
      named.push_back(id);
    }
    for (File& matching : store.getFilesByServerIdsWithFilter(named, {}, std::nullopt, std::nullopt, 1)) {
      auto copy = copies.find(matching.serverId.value_or(""));
      if (copy != copies.end() && !copy->second)
        copy->second = repository::FileRepository::getFileModel(std::move(matching));
    }
  }
  if (c.removes) {
    const std::unordered_set<std::string> gone(ids.begin(), ids.end());
    files.eraseIfServerId([&](const std::string& id) { return gone.count(id) > 0; });
    binned = binCount();
  } else {
    app::patch::replaceEach(files, copies);
  }
  benchmark::DoNotOptimize(app::patch::selectedCount(files));
  return files;
}

// Each step's time of every batch run, by "<case> <step>", for the medians printed at the end.
std::map<std::string, std::vector<double>> batchStepMs;

// The shown list is held as the page holds it: the patched files, then the live message's change.
app::FileList storeBatch(const BatchCase& c, std::size_t index) {
  actAs(world->account);
  const auto t0 = std::chrono::steady_clock::now();
  std::vector<localdb::FileModel> written = storeWrite(c);
  const auto t1 = std::chrono::steady_clock::now();
  int64_t binned = 0;
  app::FileList shown(patchShown(c, selection->shown, std::move(written), binned));
  const auto t2 = std::chrono::steady_clock::now();
  shown = liveMessage(c, selection->messages[index], std::move(shown), binned);
  const auto t3 = std::chrono::steady_clock::now();
  const auto ms = [](auto a, auto b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
  batchStepMs[std::string(c.name) + " write"].push_back(ms(t0, t1));
  batchStepMs[std::string(c.name) + " patch"].push_back(ms(t1, t2));
  batchStepMs[std::string(c.name) + " live"].push_back(ms(t2, t3));
  benchmark::DoNotOptimize(binned);
  return shown;
}

std::vector<Row> sqlBatch(std::size_t index) {
  sqlite3* db = world->sql.db;
  exec(db, "BEGIN");
  sqlite3_stmt* write = selection->writes[index];
  if (sqlite3_step(write) != SQLITE_DONE) sqlFail(db, "batch write");
  sqlite3_reset(write);
  exec(db, "COMMIT");
  return sqlRows(selection->readBack);
}

void restoreStore() {
  std::vector<File> files = selection->originals;
  world->db->obxStore().box<File>().putMany(files);
}

void restoreSql() {
  exec(world->sql.db, "BEGIN");
  exec(world->sql.db, "INSERT OR REPLACE INTO files SELECT * FROM selected_before");
  exec(world->sql.db, "COMMIT");
}

// The store's indexes and file summary against SQLite: the summary against the records, its
// size, counts through the indexes each case writes, and every list and badge case.
bool storeExact(const char* when) {
  actAs(world->account);
  auto& store = world->db->obxStore();
  bool exact = objectstore::summaryMatchesRecords<File>(store);
  const auto info = objectstore::summaryInfo<File>(store);
  const std::string account = std::to_string(world->account);
  const std::string listed = " AND user_id = " + account + " AND draft = 0";
  const auto sqlCount = [&](const std::string& where) {
    sqlite3_stmt* st = prepare(world->sql.db, "SELECT COUNT(*) FROM files WHERE " + where);
    if (sqlite3_step(st) != SQLITE_ROW) sqlFail(world->sql.db, "count");
    const int64_t n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return n;
  };
  const int64_t rows = sqlCount("1");
  exact = exact && static_cast<int64_t>(info.rows) == rows;
  const std::pair<Filters, std::string> counts[] = {
      {{}, "recycle = 0" + listed},
      {{filter("status.delete", "true")}, "recycle = 1" + listed},
      {{filter("status.pin", "true")}, "recycle = 0" + listed + " AND instr(pin, ',manager,') > 0"},
      {{filter("agent_id", std::to_string(selection->agent))},
       "recycle = 0" + listed + " AND agent_id = " + std::to_string(selection->agent)},
      {{filter("trade_ref", std::to_string(kArchivedSale))}, "recycle = 0" + listed + " AND trade = 9"},
      {{filter("trade_ref", "1")}, "recycle = 0" + listed + " AND trade = 1"},
  };
  std::string line;
  for (const auto& [filters, where] : counts) {
    const int64_t mine = world->files->getFileCount(filters);
    const int64_t theirs = sqlCount(where);
    line += " " + std::to_string(mine) + "/" + std::to_string(theirs);
    exact = exact && mine == theirs;
  }
  exact = sameListAnswers() && sameAnswers() && exact;
  std::fprintf(stderr, "check %s: summary %llu files (sqlite %lld), counts%s, %s\n", when,
               static_cast<unsigned long long>(info.rows), static_cast<long long>(rows), line.c_str(),
               exact ? "exact" : "DIFFERENT");
  return exact;
}

// Each case once on both sides: the rows read back and the patched list agree, and the store
// stays exact after the write and after the files were put back.
bool sameBatchAnswers() {
  bool same = true;
  for (std::size_t i = 0; i < kBatchCount; ++i) {
    const BatchCase& c = kBatchCases[i];
    const auto shown = storeBatch(c, i);
    const auto rows = sqlBatch(i);
    const auto stored = world->db->obxStore().box<File>().getMany(selection->ids);
    bool equal = stored.size() == rows.size() && shown.size() == (c.removes ? 0 : kSelected);
    for (std::size_t k = 0; equal && k < stored.size(); ++k) equal = stored[k].id == rows[k].id;
    for (const localdb::FileModel& f : shown) {
      const File& file = *f.file();
      if (std::string(c.listKey) == "pin")
        equal = equal && file.pin && std::count(file.pin->begin(), file.pin->end(), "manager") == 1;
      if (std::string(c.listKey) == "assignTo") equal = equal && file.agent.targetId() == selection->agent;
      equal = equal && !f.isSelected();
    }
    std::fprintf(stderr, "check %s: store %zu files, sqlite %zu rows, %zu shown, %s\n", c.name, stored.size(),
                 rows.size(), shown.size(), equal ? "equal" : "DIFFERENT");
    same = equal && storeExact(c.name) && same;
    restoreStore();
    restoreSql();
    same = storeExact((std::string(c.name) + " put back").c_str()) && same;
  }
  return same;
}

template <std::size_t I>
void BM_Batch(benchmark::State& state) {
  for (auto _ : state) {
    auto shown = storeBatch(kBatchCases[I], I);
    benchmark::DoNotOptimize(shown.size());
    state.PauseTiming();
    shown.clear();
    restoreStore();
    state.ResumeTiming();
  }
}

template <std::size_t I>
void BM_SqlBatch(benchmark::State& state) {
  for (auto _ : state) {
    auto rows = sqlBatch(I);
    benchmark::DoNotOptimize(rows.data());
    state.PauseTiming();
    restoreSql();
    state.ResumeTiming();
  }
}

BENCHMARK(BM_Batch<0>)->Name("BM_batch_bin")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqlBatch<0>)->Name("BM_Sql_batch_bin")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Batch<1>)->Name("BM_batch_pin")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqlBatch<1>)->Name("BM_Sql_batch_pin")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Batch<2>)->Name("BM_batch_archive")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqlBatch<2>)->Name("BM_Sql_batch_archive")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Batch<3>)->Name("BM_batch_assign_to")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqlBatch<3>)->Name("BM_Sql_batch_assign_to")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Batch<4>)->Name("BM_batch_delete")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqlBatch<4>)->Name("BM_Sql_batch_delete")->Unit(benchmark::kMillisecond);

// Keeps the real time per iteration of every repetition of every case for the ratio lines.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        times[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
        cpuTimes[run.run_name.function_name].push_back(run.GetAdjustedCPUTime());
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // The median of the case's repetitions (real time, or CPU time), or 0 when it did not run.
  double median(const std::string& name, bool cpu = false) const {
    const auto& of = cpu ? cpuTimes : times;
    const auto it = of.find(name);
    if (it == of.end() || it->second.empty()) return 0;
    std::vector<double> v = it->second;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  }

  std::map<std::string, std::vector<double>> times;
  std::map<std::string, std::vector<double>> cpuTimes;
};

// The medians behind a ratio line, and the ratio of CPU times, which a loaded machine moves less.
void printMedians(const RecordingReporter& reporter, const std::string& name, const std::string& store,
                  const std::string& sql) {
  const double cpuStore = reporter.median(store, true);
  const double cpuSql = reporter.median(sql, true);
  std::printf("# %s: store %.4g, SQLite %.4g (medians, real time in the case's unit); CPU ratio %.2f\n", name.c_str(),
              reporter.median(store), reporter.median(sql), cpuSql > 0 ? cpuStore / cpuSql : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("FOLVAN_SECURE_STORE", "file");
  QCoreApplication app(argc, argv);
  if (!bench::initializeInterleaved(argc, argv, 9)) return 1;

  World w;
  w.db = std::make_unique<localdb::FolvanDatabase>(w.dir.path());
  w.db->init();
  w.dao = &w.db->getDao<localdb::FileDao>();
  generate(w);
  world = &w;
  {
    // The first badge count builds the summary of the files; later writes keep it up to date.
    const auto start = std::chrono::steady_clock::now();
    w.dao->calculateFolvanCount(w.binders);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const auto info = objectstore::summaryInfo<File>(w.db->obxStore());
    std::fprintf(stderr, "file summary: %llu files, %.1f MB, first count with its building %.0f ms\n",
                 static_cast<unsigned long long>(info.rows), static_cast<double>(info.bytes) / 1e6, ms);
    std::printf("memory file_summary_bytes %llu\n", static_cast<unsigned long long>(info.bytes));
  }
  // The repositories the list reads through; no request is made.
  w.api = std::make_unique<api::FolvanApi>(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  w.files = std::make_unique<repository::FileRepository>(*w.api, *w.db);
  w.shelves = std::make_unique<repository::ShelvesRepository>(*w.api, *w.db);
  // The match file: among the first 300 sales of apartments, the one with the most counterparts
  // (each has a handful: a price band of 20 % and one or two of 60 districts).
  {
    auto candidates = w.db->obxStore()
                          .box<File>()
                          .query(localdb::File_.tradeType.equals(1) & localdb::File_.propertyType.equals(50) &
                                 localdb::File_.recycleBin.equals(false) & localdb::File_.draft.equals(false))
                          .build();
    candidates.limit(300);
    std::size_t most = 0;
    std::optional<File> best;
    for (const File& candidate : candidates.find()) {
      w.matchFile = candidate;
      if (const std::size_t n = storeMatchPage().ids.size(); !best || n > most) {
        most = n;
        best = candidate;
      }
    }
    w.matchFile = best;
  }
  {
    // Among the first 300 rent requests of flats with two options or more, the one whose
    // conditions find the most files.
    auto candidates = w.db->obxStore()
                          .box<File>()
                          .query(localdb::File_.tradeType.equals(6) & localdb::File_.propertyType.equals(50) &
                                 localdb::File_.recycleBin.equals(false) & localdb::File_.draft.equals(false) &
                                 localdb::File_.totalPrice.notNull())
                          .build();
    candidates.limit(300);
    std::size_t most = 0;
    Filters best;
    for (const File& candidate : candidates.find()) {
      if (!candidate.toggles || candidate.toggles->size() < 2) continue;
      const auto info = candidate.info.target();
      w.matchFilterFilters = matchFilterAround(candidate, info ? info->numberOfParking.value_or(0) : 0);
      if (const std::size_t n = storeMatchFilter().ids.size(); best.empty() || n > most) {
        most = n;
        best = w.matchFilterFilters;
      }
    }
    w.matchFilterFilters = best;
    std::fprintf(stderr, "match filter: %zu files on the first page\n", most);
  }
  fillSql(w);
  if (!sameListAnswers()) {
    std::fprintf(stderr, "the store and SQLite list differently\n");
    return 1;
  }
  if (!sameAnswers()) {
    std::fprintf(stderr, "the store and SQLite answer differently\n");
    return 1;
  }
  if (storeDetailsManager().ids.size() != 300 || storeDetailsAgent().ids.size() != 300) {
    std::fprintf(stderr, "the details window is not three full pages\n");
    return 1;
  }
  Selection selected;
  selection = &selected;
  selectFiles(selected);
  if (selected.ids.size() != kSelected || selected.agent == 0 || !storeExact("before the batches") ||
      !sameBatchAnswers()) {
    std::fprintf(stderr, "the store and SQLite batch differently\n");
    return 1;
  }

  // The store pages of the File tables: what each index adds over the records.
  w.db->obxStore().runInTransaction(objectstore::TxMode::Read, [&] {
    auto& impl = *w.db->obxStore().impl();
    const uint32_t entity = objectstore::detail::entityIdFor(impl, typeid(File));
    uint64_t search = 0;
    for (const auto& table : objectstore::detail::entityTableBytes(impl, entity)) {
      std::fprintf(stderr, "bytes %s %.2f MB\n", table.name.c_str(), table.bytes / 1048576.0);
      // What the quick search and the binder pages read beside the older indexes.
      if (table.name.rfind("text index", 0) == 0 || table.name.rfind("composite index", 0) == 0 ||
          table.name == "index autoCode") {
        search += table.bytes;
      }
    }
    std::printf("memory search_index_bytes %llu\n", static_cast<unsigned long long>(search));
  });

  NotificationWrites writes;
  notifications = &writes;
  prepareNotificationWrites(writes);
  if (!sameAfterWrites() || !storeExact("after the notification writes")) {
    std::fprintf(stderr, "the store and SQLite list differently after a write\n");
    return 1;
  }
  timeAfterEachKind();
  undoNotificationWrites();
  registerAfterWriteCases();

  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // The store's side of each batch by step: its write, the shown list patched, the live message.
  for (auto& [step, times] : batchStepMs) {
    std::sort(times.begin(), times.end());
    std::printf("# %s median %.1f ms\n", step.c_str(), times[times.size() / 2]);
  }

  const double pass = reporter.median("BM_PlainPass");
  const std::pair<const char*, const char*> cases[] = {
      {"binder_first_page", "BinderFirstPage"},
      {"badge_counts", "BadgeCounts"},
      {"quick_search", "QuickSearch"},
  };
  for (const auto& [name, benchmarkName] : cases) {
    const double store = reporter.median(std::string("BM_") + benchmarkName);
    const double sql = reporter.median(std::string("BM_Sql") + benchmarkName);
    if (store > 0 && pass > 0) std::printf("ratio %s %.2f\n", name, store / pass);
    if (store > 0 && sql > 0) {
      printMedians(reporter, name, std::string("BM_") + benchmarkName, std::string("BM_Sql") + benchmarkName);
      std::printf("ratio %s_vs_sqlite %.2f\n", name, store / sql);
    }
  }
  for (const ListCase& c : kListCases) {
    const double store = reporter.median(std::string("BM_") + c.name);
    const double sql = reporter.median(std::string("BM_Sql_") + c.name);
    // The match query also against one plain pass over the files.
    if (std::string(c.name) == "match_filter" && store > 0 && pass > 0)
      std::printf("ratio %s %.2f\n", c.name, store / pass);
    if (store > 0 && sql > 0) {
      printMedians(reporter, c.name, std::string("BM_") + c.name, std::string("BM_Sql_") + c.name);
      std::printf("ratio %s_vs_sqlite %.2f\n", c.name, store / sql);
    }
  }
  // Right after a one-file write: the read against the same read with no write between (at most
  // 2 is the aim), and each against SQLite after the same write; then the write with the read.
  for (const ListCase& c : kListCases) {
    const std::string name = c.name;
    const double before = reporter.median("BM_" + name);
    const double after = reporter.median("BM_" + name + "_after_write");
    const double sqlAfter = reporter.median("BM_Sql_" + name + "_after_write");
    const double both = reporter.median("BM_" + name + "_write_and_read");
    const double sqlBoth = reporter.median("BM_Sql_" + name + "_write_and_read");
    if (after > 0 && before > 0) std::printf("ratio %s_after_write %.2f\n", c.name, after / before);
    if (after > 0 && sqlAfter > 0) {
      printMedians(reporter, name + "_after_write", "BM_" + name + "_after_write", "BM_Sql_" + name + "_after_write");
      std::printf("ratio %s_after_write_vs_sqlite %.2f\n", c.name, after / sqlAfter);
    }
    if (both > 0 && sqlBoth > 0) {
      printMedians(reporter, name + "_write_and_read", "BM_" + name + "_write_and_read",
                   "BM_Sql_" + name + "_write_and_read");
      std::printf("ratio %s_write_and_read_vs_sqlite %.2f\n", c.name, both / sqlBoth);
    }
  }
  for (const BatchCase& c : kBatchCases) {
    const double store = reporter.median(std::string("BM_") + c.name);
    const double sql = reporter.median(std::string("BM_Sql_") + c.name);
    if (store > 0 && sql > 0) std::printf("ratio %s_vs_sqlite %.2f\n", c.name, store / sql);
  }
  undoNotificationWrites();
  const bool exact = storeExact("after the benchmarks");
  w.db.reset();
  if (!exact) return 1;
  return 0;
}
