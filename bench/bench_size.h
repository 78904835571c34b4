// The number of files a benchmark works on: FOLVAN_BENCH_FILES when it holds a positive count,
// else the benchmark's own default.
#pragma once

#include <cstdlib>

namespace bench {

inline int benchFiles(int fallback) {
  const char* given = std::getenv("FOLVAN_BENCH_FILES");
  const long n = given ? std::strtol(given, nullptr, 10) : 0;
  return n > 0 && n <= 10'000'000 ? static_cast<int>(n) : fallback;
}

}  // namespace bench
