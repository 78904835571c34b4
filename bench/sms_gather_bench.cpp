// The bulk send's gathering of phone-book numbers: a group of 12,500 to 50,000 contacts checked
// and made unique (the worker's part, `SmsNumbers::gather`), then listed behind numbers already
// there (the interface thread's part, `SmsNumbers::addAll`). One number in ten is a duplicate,
// one in twenty is no mobile.
//
// Printed after the benchmark output:
//   "ratio sms_gather_50k_vs_25k <x>": the time for 50,000 against 25,000 (linear: about 2),
//   "ratio sms_list_50k_vs_25k <x>": the same for listing them.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/sms_provider/sms_text.h"

namespace {

std::vector<std::string> phoneBook(int size) {
  std::vector<std::string> book;
  book.reserve(std::size_t(size));
  for (int i = 0; i < size; ++i) {
    if (i % 20 == 19) {
      book.push_back("abc" + std::to_string(i));
      continue;
    }
    // Every tenth repeats an earlier number.
    const int n = i % 10 == 9 ? i / 2 : i;
    char digits[16];
    std::snprintf(digits, sizeof digits, "0912%07d", n);
    book.emplace_back(digits);
  }
  return book;
}

void gather(benchmark::State& state) {
  const std::vector<std::string> book = phoneBook(int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(app::SmsNumbers::gather(book));
  state.SetComplexityN(state.range(0));
}

void list(benchmark::State& state) {
  const app::SmsNumbers::Gathered gathered = app::SmsNumbers::gather(phoneBook(int(state.range(0))));
  // Half of them listed already, as after a second group overlapping the first.
  QStringList half = gathered.numbers.mid(0, gathered.numbers.size() / 2);
  for (auto _ : state) {
    state.PauseTiming();
    app::SmsNumbers numbers;
    numbers.addAll(half);
    state.ResumeTiming();
    numbers.addAll(gathered.numbers);
    benchmark::DoNotOptimize(numbers.size());
  }
  state.SetComplexityN(state.range(0));
}

double medianMs(const std::function<void()>& run) {
  std::vector<double> times;
  QElapsedTimer timer;
  for (int i = 0; i < 7; ++i) {
    timer.start();
    run();
    times.push_back(double(timer.nsecsElapsed()) / 1e6);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

double gatherMs(const std::vector<std::string>& book) {
  return medianMs([&] { benchmark::DoNotOptimize(app::SmsNumbers::gather(book)); });
}

double listMs(const std::vector<std::string>& book) {
  const app::SmsNumbers::Gathered gathered = app::SmsNumbers::gather(book);
  return medianMs([&] {
    app::SmsNumbers numbers;
    numbers.addAll(gathered.numbers);
    benchmark::DoNotOptimize(numbers.size());
  });
}

}  // namespace

BENCHMARK(gather)->RangeMultiplier(2)->Range(12500, 50000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(list)->RangeMultiplier(2)->Range(12500, 50000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const std::vector<std::string> small = phoneBook(25000), large = phoneBook(50000);
  const double gather25 = gatherMs(small), gather50 = gatherMs(large);
  const double list25 = listMs(small), list50 = listMs(large);
  std::printf("ratio sms_gather_50k_vs_25k %.2f\n", gather25 > 0 ? gather50 / gather25 : 0.0);
  std::printf("ratio sms_list_50k_vs_25k %.2f\n", list25 > 0 ? list50 / list25 : 0.0);
  return 0;
}
