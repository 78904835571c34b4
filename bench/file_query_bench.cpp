// File queries over 100,000 files of one account: a binder's first page, the badge counts of
// 50 binders and a quick text search, each set against one plain pass over the File records.
//
// After the benchmark output one line per case: "ratio <case> <case time / pass time>".

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

#include <objectstore/objectstore.h>

#include "local_database/dao/file_dao.h"
#include "local_database/entities/entities.h"
#include "local_database/folvan_database.h"

namespace {

using localdb::File;
using localdb::FilterModel;
using localdb::FilterValueModel;

constexpr int kFiles = 100'000;
constexpr int kBinders = 50;
constexpr int64_t kNow = 1'765'000'000'000;
constexpr int64_t kDay = 86'400'000;

struct World {
  QTemporaryDir dir;
  std::unique_ptr<localdb::FolvanDatabase> db;
  std::vector<localdb::Folvan> binders;
  localdb::FileDao* dao = nullptr;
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
  auto users = store.box<localdb::User>();
  localdb::User manager;
  manager.serverId = "manager";
  manager.userType = localdb::UserType::user;
  manager.current = true;
  manager.loggedIn = true;
  users.put(manager);
  std::vector<int64_t> agents;
  for (int i = 0; i < 10; ++i) {
    localdb::User agent;
    agent.serverId = "agent" + std::to_string(i);
    agent.userType = localdb::UserType::agent;
    agent.agentType = localdb::AgentType::agent;
    agent.parent.setTargetId(manager.id);
    users.put(agent);
    agents.push_back(agent.id);
  }
  w.db->setCurrentUser();

  std::mt19937_64 rng(42);
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint64_t>(n)); };
  const auto between = [&](int64_t low, int64_t high) {
    return low + static_cast<int64_t>(rng() % static_cast<uint64_t>(high - low + 1));
  };
  auto files = store.box<File>();
  std::vector<File> chunk;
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
    chunk.push_back(std::move(f));
    if (chunk.size() == 5000) {
      files.putMany(chunk);
      chunk.clear();
    }
  }
  if (!chunk.empty()) files.putMany(chunk);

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

void BM_BinderFirstPage(benchmark::State& state) {
  const std::vector<FilterModel> filters{
      FilterModel("meter.area", FilterValueModel(std::string("80"), std::string("300"))),
      FilterModel("price.price_2", FilterValueModel(std::string("5000000000"), std::string("90000000000"))),
      FilterModel("district_array", FilterValueModel(std::string("d3#,#,#,#d7#,#,#,#d12"))),
      FilterModel("parking", FilterValueModel(std::string("1"))),
  };
  for (auto _ : state) {
    auto page = world->dao->getFiles(filters, std::nullopt, std::string("price.price_2"),
                                     std::string("desc"), 1, 50, 1);
    benchmark::DoNotOptimize(page.data());
  }
}

void BM_BadgeCounts(benchmark::State& state) {
  for (auto _ : state) {
    world->dao->calculateFolvanCount(world->binders);
    benchmark::DoNotOptimize(world->binders.data());
  }
}

void BM_QuickSearch(benchmark::State& state) {
  for (auto _ : state) {
    auto page = world->dao->getFiles({}, std::string("میرداماد"), std::nullopt, std::nullopt, 1);
    benchmark::DoNotOptimize(page.data());
  }
}

BENCHMARK(BM_PlainPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BinderFirstPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BadgeCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuickSearch)->Unit(benchmark::kMillisecond);

// Keeps the real time per iteration of every case for the ratio lines.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred)
        times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("FOLVAN_SECURE_STORE", "file");
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  World w;
  w.db = std::make_unique<localdb::FolvanDatabase>(w.dir.path());
  w.db->init();
  w.dao = &w.db->getDao<localdb::FileDao>();
  generate(w);
  world = &w;

  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const auto pass = reporter.times.find("BM_PlainPass");
  if (pass == reporter.times.end() || pass->second <= 0) return 0;
  const std::pair<const char*, const char*> cases[] = {
      {"binder_first_page", "BM_BinderFirstPage"},
      {"badge_counts", "BM_BadgeCounts"},
      {"quick_search", "BM_QuickSearch"},
  };
  for (const auto& [name, benchmarkName] : cases) {
    const auto it = reporter.times.find(benchmarkName);
    if (it != reporter.times.end()) std::printf("ratio %s %.2f\n", name, it->second / pass->second);
  }
  w.db.reset();
  return 0;
}
