// The first full download of an agency of 20,000 files (FOLVAN_BENCH_FILES) from the server double, on the download
// worker into a fresh store, set against fetching the same pages (count, every kind page by
// page, the synchronisation) without storing anything.
//
// After the benchmark output: "ratio first_download_vs_fetch <download time / fetch time>",
// "memory first_download_peak_bytes <n>" (how far the process's resident high-water mark rose
// above its size before a download, the largest of the runs: the download's own peak, the
// fetch's answers and the double apart) and "memory first_download_before_bytes <n>" (that size).
// Needs Node.js for the double (a world manager is started for this process).

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QDateTime>
#include <QElapsedTimer>

#include <QCoroTask>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "api/folvan_api.h"
#include "api/initial_api.h"
#include "app/initial/first_download_worker.h"

#include "bench_memory.h"
#include "bench_size.h"
#include "bench_world.h"

namespace {

const int kFiles = bench::benchFiles(20'000);

bench::Agency* agency = nullptr;
std::int64_t peakBytes = 0;
std::int64_t beforeBytes = 0;

// Runs the worker to its end: the seconds from its start to its finish message, or nothing
// when it did not finish.
std::optional<double> download(const QString& dataDir) {
  app::FirstDownloadWorker worker(dataDir, agency->world->endpoint());
  std::optional<double> seconds;
  QElapsedTimer clock;
  QEventLoop loop;
  QObject::connect(&worker, &app::FirstDownloadWorker::message, &loop, [&](const QString& m) {
    if (m.contains(QLatin1String("\"finish\""))) seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    if (m.contains(QLatin1String("\"finish\"")) || m.contains(QLatin1String("\"error\""))) loop.quit();
  });
  clock.start();
  worker.start();
  loop.exec();
  worker.wait();
  return seconds;
}

// The same requests as the download, answers dropped.
QCoro::Task<bool> fetchAll(const api::InitialApi& initial, std::string access, std::string refresh) {
  using Page = QCoro::Task<api::PageResult> (api::InitialApi::*)(std::string, std::string, int) const;
  const Page kinds[] = {&api::InitialApi::getAgent,  &api::InitialApi::getNotes,    &api::InitialApi::getTasks,
                        &api::InitialApi::getContacts, &api::InitialApi::getDistricts, &api::InitialApi::getHashtags,
                        &api::InitialApi::getFolvans, &api::InitialApi::getShelves,  &api::InitialApi::getFiles,
                        &api::InitialApi::getUnseen, &api::InitialApi::getFileNotes};
  const std::int64_t total = co_await initial.getInitialCount(access, refresh);
  if (total < 0) co_return false;
  for (const Page kind : kinds) {
    for (int page = 1;; ++page) {
      const api::PageResult result = co_await (initial.*kind)(access, refresh, page);
      if (!result.ok()) co_return false;
      if (result.answer->at("data").size() < 500) break;
    }
  }
  const auto synced = co_await initial.sync(access, refresh, QDateTime::currentMSecsSinceEpoch());
  co_return synced.has_value();
}

// Each case times itself: the download from the worker's start to its finish message (the
// fresh store is made beforehand), the fetch over all its requests.
void BM_FirstDownload(benchmark::State& state) {
  for (auto _ : state) {
    auto dir = agency->signedInDirectory();
    const std::int64_t before = bench::statusBytes("VmRSS");
    bench::resetPeak();
    const std::optional<double> seconds = download(dir->path());
    if (bench::statusBytes("VmHWM") - before > peakBytes) {
      peakBytes = bench::statusBytes("VmHWM") - before;
      beforeBytes = before;
    }
    if (!seconds) {
      state.SkipWithError("the download failed");
      break;
    }
    state.SetIterationTime(*seconds);
  }
}

void BM_FetchOnly(benchmark::State& state) {
  api::FolvanApi facade({}, {}, {}, {}, {}, [] { return false; }, {}, agency->world->endpoint());
  const api::InitialApi initial = facade.initialApi();
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    if (!QCoro::waitFor(fetchAll(initial, agency->accessToken, agency->refreshToken))) {
      state.SkipWithError("a fetch failed");
      break;
    }
    state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
  }
}

BENCHMARK(BM_FirstDownload)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_FetchOnly)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  // Tokens are sealed with a key file in the data directory, never the desktop keyring.
  qputenv("FOLVAN_SECURE_STORE", "file");
  benchmark::Initialize(&argc, argv);

  bench::Agency made;
  if (!made.start(kFiles)) return 1;
  agency = &made;

  // One pass over every page first: the double's first answers over a grown agency are slow
  // (its code is not yet compiled hot), which would weigh on whichever case ran first.
  {
    api::FolvanApi facade({}, {}, {}, {}, {}, [] { return false; }, {}, made.world->endpoint());
    if (!QCoro::waitFor(fetchAll(facade.initialApi(), made.accessToken, made.refreshToken))) {
      std::fprintf(stderr, "the double does not serve the pages\n");
      return 1;
    }
  }

  bench::MeanTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  if (times.of("BM_FirstDownload") > 0 && times.of("BM_FetchOnly") > 0)
    std::printf("ratio first_download_vs_fetch %.2f\n", times.of("BM_FirstDownload") / times.of("BM_FetchOnly"));
  if (peakBytes > 0) {
    std::printf("memory first_download_peak_bytes %lld\n", static_cast<long long>(peakBytes));
    std::printf("memory first_download_before_bytes %lld\n", static_cast<long long>(beforeBytes));
  }
  agency = nullptr;
  return 0;
}
