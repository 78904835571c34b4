#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <thread>

#include <objectstore/summary.h>

#include "test_entities.h"

using namespace testentities;
using objectstore::Query;
using objectstore::Store;
using objectstore::TxMode;

namespace {

constexpr int kPerTransaction = 20;
constexpr int64_t kWindow = 5;

// The child: transaction k stores kPerTransaction tags of weight k (some with
// long labels, so transactions span pages and the map grows), removes those
// of weight k - kWindow and sets the marker setting to k; after each commit
// it reports k through the pipe. It runs until it is killed.
[[noreturn]] void writer(const std::string& path, int fd, unsigned seed) {
  try {
    objectstore::StoreOptions options;
    options.initialMapSize = 1 << 20;
    Store store(path, testModel(), options);
    // A summary of the weights, brought up to date by every commit the writer makes.
    objectstore::keepSummary<Tag>(store, {Tag_.weight.id()}, {});
    auto tags = store.box<Tag>();
    auto settings = store.box<Setting>();
    std::mt19937 rng(seed);
    int64_t k = 1;
    if (auto marker = settings.get(1)) k = std::stoll(marker->value) + 1;
    for (;; ++k) {
      store.runInTransaction(TxMode::Write, [&] {
        std::vector<Tag> batch;
        for (int i = 0; i < kPerTransaction; ++i) {
          batch.push_back(Tag{0, std::string(rng() % 3 == 0 ? 3000 : 10, 'a' + i % 26), k});
        }
        tags.putMany(batch);
        tags.query(Tag_.weight.equals(k - kWindow)).build().remove();
        Setting marker{1, std::to_string(k)};
        settings.put(marker);
      });
      if (k % 8 == 0) (void)Query<Tag>::countEach({tags.query(Tag_.weight.equals(k)).build()});
      if (write(fd, &k, sizeof k) != sizeof k) _exit(2);
    }
  } catch (...) {
    _exit(3);
  }
}

}  // namespace

TEST(StoreCrash, KilledWritersLeaveOnlyWholeTransactions) {
  TempDir dir;
  const std::string path = dir.sub("db");
  const unsigned seed = testSeed();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  int64_t previousMax = 0;
  for (int round = 0; round < 6; ++round) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(fds[0]);
      writer(path, fds[1], seed + static_cast<unsigned>(round));
    }
    close(fds[1]);
    // The kill comes at a random time after the writer's first commit: on a loaded machine (or
    // under the sanitizers) opening the store alone can take longer than the random delay.
    int64_t first = 0;
    ASSERT_EQ(read(fds[0], &first, sizeof first), static_cast<ssize_t>(sizeof first))
        << "the writer ended before its first commit";
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + rng() % 400));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself, status " << status;
    int64_t reported = first, k = 0;
    while (read(fds[0], &k, sizeof k) == sizeof k) reported = k;
    close(fds[0]);

    Store store(path, testModel());
    std::map<int64_t, int> perWeight;
    int64_t highestId = 0;
    for (const Tag& t : store.box<Tag>().getAll()) {  // reads verify each record
      ++perWeight[t.weight];
      highestId = std::max(highestId, t.id);
    }
    auto marker = store.box<Setting>().get(1);
    const int64_t committed = marker ? std::stoll(marker->value) : 0;
    // Every reported commit is there; at most one more committed before the kill.
    EXPECT_GE(committed, reported) << "round " << round;
    EXPECT_LE(committed, reported + 1) << "round " << round;
    // Exactly the last kWindow transactions, each whole.
    std::map<int64_t, int> expected;
    for (int64_t w = std::max<int64_t>(1, committed - kWindow + 1); w <= committed; ++w) {
      expected[w] = kPerTransaction;
    }
    EXPECT_EQ(perWeight, expected) << "round " << round;
    // Counted from a summary built afresh, the same.
    objectstore::keepSummary<Tag>(store, {Tag_.weight.id()}, {});
    std::vector<Query<Tag>> queries;
    for (int64_t w = committed - kWindow - 1; w <= committed + 1; ++w)
      queries.push_back(store.box<Tag>().query(Tag_.weight.equals(w)).build());
    const auto counts = Query<Tag>::countEach(queries);
    for (std::size_t i = 0; i < queries.size(); ++i)
      EXPECT_EQ(counts[i], queries[i].count()) << "round " << round;
    // A summary refuses ids far beyond its number of records (it sizes its tables by them); a
    // writer whose commits cost nothing (eatmydata) gets there within a few rounds, and then
    // the counts above came from the records.
    if (highestId < (int64_t{1} << 18))
      EXPECT_TRUE(objectstore::summaryInfo<Tag>(store).built) << "round " << round << ", highest id " << highestId;
    previousMax = committed;
  }
  EXPECT_GT(previousMax, 0);
}
