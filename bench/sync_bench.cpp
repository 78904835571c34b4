// A synchronisation carrying 20,000 changed files into a store that holds an agency of 20,000
// files (FOLVAN_BENCH_FILES), set against fetching the same answer without applying it.
//
// After the benchmark output: "ratio sync_vs_fetch <sync time / fetch time>", "memory
// sync_answer_bytes <n>" (the answer as sent) and "memory sync_peak_bytes <n>" (how far the
// process's resident high-water mark rose above its size before the synchronisation), "memory
// sync_store_mapped_bytes <n>" (the store's mapped file pages that became resident meanwhile).
// Needs Node.js for the double (a world manager is started for this process).

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <QCoroTask>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>

#include "api/folvan_api.h"
#include "api/initial_api.h"
#include "local_database/api/initial_db_api.h"
#include "local_database/folvan_database.h"
#include "repository/initial_repository.h"

#include "bench_memory.h"
#include "bench_size.h"
#include "bench_world.h"

namespace {

constexpr int kChanged = 20'000;

bench::Agency* agency = nullptr;
QString dataDir;          // the store after the first download
std::int64_t since = 0;   // the time the changes follow
std::int64_t peakBytes = 0;
std::int64_t mappedRise = 0;  // the store's mapped pages a synchronisation made resident

api::FolvanApi facade() {
  return api::FolvanApi({}, {}, {}, {}, {}, [] { return false; }, {}, agency->world->endpoint());
}

void BM_Sync(benchmark::State& state) {
  localdb::FolvanDatabase db(dataDir);
  db.init(false);
  api::FolvanApi api = facade();
  const repository::InitialRepository initial(api, db);
  for (auto _ : state) {
    // Every run asks from the same time, so it gets the same answer.
    localdb::InitialDbApi(db).finish(since);
    const std::int64_t before = bench::statusBytes("VmRSS");
    const std::int64_t mappedBefore = bench::mappedFileBytes("data.mdb");
    bench::resetPeak();
    QElapsedTimer clock;
    clock.start();
    QCoro::waitFor(initial.sync());
    state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
    peakBytes = std::max(peakBytes, bench::statusBytes("VmHWM") - before);
    mappedRise = std::max(mappedRise, bench::mappedFileBytes("data.mdb") - mappedBefore);
  }
}

void BM_SyncFetch(benchmark::State& state) {
  api::FolvanApi api = facade();
  const api::InitialApi initial = api.initialApi();
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    // As the synchronisation asks for it: the text with its envelope checked.
    const auto answer = QCoro::waitFor(initial.syncUndecoded(agency->accessToken, agency->refreshToken, since));
    state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
    if (!answer) {
      state.SkipWithError("the fetch failed");
      break;
    }
  }
}

BENCHMARK(BM_Sync)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_SyncFetch)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  qputenv("FOLVAN_SECURE_STORE", "file");
  benchmark::Initialize(&argc, argv);

  bench::Agency made;
  if (!made.start(bench::benchFiles(20'000))) return 1;
  agency = &made;

  // The agency downloaded once; then 20,000 files change after `since` (logged, so the delta
  // carries them).
  const auto dir = made.signedInDirectory();
  dataDir = dir->path();
  {
    localdb::FolvanDatabase db(dataDir);
    db.init(false);
    api::FolvanApi api = facade();
    const repository::Generic downloaded = QCoro::waitFor(repository::InitialRepository(api, db).runFirstDownload());
    if (!downloaded.succeeded()) {
      std::fprintf(stderr, "the first download failed\n");
      return 1;
    }
    db.openCloseStore(false);
  }
  since = made.world->call("GET", "v1/initial/sync?timestamp=0", {}, QByteArray::fromStdString(made.accessToken))
              .json()[QStringLiteral("timestamp")].toInteger();
  made.world->post(QStringLiteral("files"), QJsonObject{{QStringLiteral("count"), kChanged}});
  const std::int64_t answerBytes =
      made.world
          ->call("GET", QStringLiteral("v1/initial/sync?timestamp=") + QString::number(since), {},
                 QByteArray::fromStdString(made.accessToken))
          .body.size();

  bench::MeanTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  if (times.of("BM_Sync") > 0 && times.of("BM_SyncFetch") > 0)
    std::printf("ratio sync_vs_fetch %.2f\n", times.of("BM_Sync") / times.of("BM_SyncFetch"));
  std::printf("memory sync_answer_bytes %lld\n", static_cast<long long>(answerBytes));
  if (peakBytes > 0) std::printf("memory sync_peak_bytes %lld\n", static_cast<long long>(peakBytes));
  // Of that peak, the store's file pages mapped in (resident after the synchronisation).
  std::printf("memory sync_store_mapped_bytes %lld\n", static_cast<long long>(mappedRise));
  agency = nullptr;
  return 0;
}
