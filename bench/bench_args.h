// Google Benchmark's start with interleaved repetitions unless the command line says otherwise:
// a single run swings two to three times on a shared machine.
#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace bench {

// False when the command line holds an argument the library does not know (it says which).
inline bool initializeInterleaved(int argc, char** argv, int repetitions) {
  std::vector<char*> args(argv, argv + argc);
  std::string repeat = "--benchmark_repetitions=" + std::to_string(repetitions);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  const auto given = [&](const char* flag) {
    for (int i = 1; i < argc; ++i)
      if (std::string(argv[i]).rfind(flag, 0) == 0) return true;
    return false;
  };
  if (!given("--benchmark_repetitions")) args.insert(args.begin() + 1, repeat.data());
  if (!given("--benchmark_enable_random_interleaving")) args.insert(args.begin() + 1, interleave.data());
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  return !benchmark::ReportUnrecognizedArguments(count, args.data());
}

}  // namespace bench
