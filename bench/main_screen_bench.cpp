// The main screen over a store of 2,000 files and over one of 100,000 (FOLVAN_BENCH_FILES sets
// the larger number), offscreen, each in a process of its own so that its peak resident memory
// is its own; then the first shelf (its binders' badge counts) over the larger store.
//
//   main_screen_bench                  makes both stores, opens each in a child, prints
//                                      "memory main_screen_peak_<files> <bytes>" (the child's
//                                      high-water mark, as /usr/bin/time -v gives it),
//                                      "memory main_screen_peak_growth <bytes>", and for three
//                                      openings of the first shelf of the larger store
//                                      "time longest_stall_first_shelf_ms <ms>" and their median
//                                      "time longest_stall_first_shelf_median_ms <ms>"
//   main_screen_bench --make DIR N     only makes a store of N files in DIR
//   main_screen_bench --open DIR       opens the main screen on it and ends
//   main_screen_bench --shelf DIR      opens the main screen, then the first shelf, and prints the
//                                      longest wait of the interface thread's event loop while
//                                      the shelf opens ("time longest_stall_first_shelf_ms")
//
// The stall is the longest time between two turns of a 1 ms timer on the interface thread.

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <spawn.h>
#include <time.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <objectstore/objectstore.h>
#include <objectstore/summary.h>

#include "app/common/values/f_colors.h"
#include "app/folvan/folvan_bloc.h"
#include "app/folvan/folvan_page.h"
#include "app/main/main_bloc.h"
#include "app/main/main_view.h"
#include "local_database/api/initial_db_api.h"
#include "local_database/entities/entities.h"
#include "local_database/folvan_database.h"
#include "platform/deployment.h"
#include "repository/application_repository.h"

#include "bench_size.h"
#include "bench_users.h"

extern char** environ;

namespace {

constexpr int64_t kNow = 1'765'000'000'000;
constexpr int64_t kDay = 86'400'000;
constexpr int kBinders = 40;

// Files like an agency's: two years of them, every trade, 19 kinds, a quarter the manager's own.
void makeStore(const QString& dir, int count) {
  localdb::FolvanDatabase db(dir);
  db.init();
  auto& store = db.obxStore();
  const bench::BenchUsers made = bench::putUsers(store, 10);
  const localdb::User& manager = made.manager;
  const std::vector<int64_t>& agents = made.agents;
  db.setCurrentUser();

  std::mt19937_64 rng(54);
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint64_t>(n)); };
  const auto between = [&](int64_t low, int64_t high) {
    return low + static_cast<int64_t>(rng() % static_cast<uint64_t>(high - low + 1));
  };
  auto files = store.box<localdb::File>();
  std::vector<localdb::File> chunk;
  for (int i = 0; i < count; ++i) {
    localdb::File f;
    f.serverId = "f" + std::to_string(i);
    f.user.setTargetId(manager.id);
    if (pick(4) != 0) f.agent.setTargetId(agents[static_cast<std::size_t>(pick(10))]);
    f.tradeType = 1 + pick(10);
    f.propertyType = 50 + pick(19);
    f.date = kNow - between(0, 730) * kDay;
    f.editDate = f.date + between(0, 30) * kDay;
    f.isPrivate = pick(20) == 0;
    f.recycleBin = pick(50) == 0;
    f.label = pick(4);
    f.autoCode = 1000 + i;
    f.districts = std::vector<std::string>{"d" + std::to_string(pick(60))};
    f.notSeen = std::vector<std::string>{"agent" + std::to_string(pick(10))};
    f.address = "تهران، خیابان ولیعصر، کوچه " + std::to_string(between(1, 40)) + "، پلاک " +
                std::to_string(between(1, 200));
    f.description = "نوساز، نورگیر، سند تک برگ، دسترسی عالی";
    f.customerName = "رضا احمدی";
    f.customerMobile = "0912" + std::to_string(between(1'000'000, 9'999'999));
    f.area = static_cast<double>(between(40, 500));
    f.home = static_cast<double>(between(40, 400));
    f.room = between(0, 5);
    f.price1 = between(20, 400) * 1'000'000;
    f.price2 = between(1, 200) * 1'000'000'000;
    chunk.push_back(std::move(f));
    if (chunk.size() == 5000) {
      files.putMany(chunk);
      chunk.clear();
    }
  }
  if (!chunk.empty()) files.putMany(chunk);

  // One shelf of binders, a trade and a kind each.
  auto folvans = store.box<localdb::Folvan>();
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  std::map<std::string, localdb::Folvan> byServerId;
  for (int i = 0; i < kBinders; ++i) {
    localdb::Folvan b;
    b.serverId = "b" + std::to_string(i);
    b.tradeType = 1 + i % 8;
    b.propertyType = 50 + i % 19;
    b.user.setTargetId(manager.id);
    b.color = 1 + i % 6;
    folvans.put(b);
    byServerId[*b.serverId] = *folvans.get(b.id);
    list.push_back(*b.serverId);
  }
  const nlohmann::ordered_json shelf{{"_id", "s1"},   {"name", "قفسه"},         {"type", 0},
                                     {"color", 1},    {"access", nlohmann::ordered_json::array()},
                                     {"folvan", list}, {"user_ref", "manager"}};
  localdb::InitialDbApi(db).saveShelves(nlohmann::ordered_json{{"data", {shelf}}}, byServerId);
}

// CPU time of the calling thread.
double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

bool spin(const std::function<bool()>& done, int ms = 120'000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// The longest time the interface thread's event loop did not come round to a 1 ms timer.
class StallWatch {
 public:
  StallWatch() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const qint64 now = clock_.nsecsElapsed();
      longest_ = std::max(longest_, now - last_);
      last_ = now;
    });
  }
  void start() {
    longest_ = 0;
    clock_.start();
    last_ = 0;
    timer_.start();
  }
  double longestMs() const { return double(longest_) / 1e6; }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = 0;
  qint64 longest_ = 0;
};

int open(const QString& dir, bool shelf, int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  QApplication::setLayoutDirection(Qt::RightToLeft);
  app::FColors::setColors();
  platform::Deployment deployment;
  deployment.dataDir = dir;
  deployment.server = QUrl(QStringLiteral("http://127.0.0.1:9"));
  repository::ApplicationRepository repository(repository::ApplicationRepository::Callbacks{}, deployment);
  const auto opened = QCoro::waitFor(repository.init(nlohmann::ordered_json::object()));
  static_cast<void>(opened);

  if (std::getenv("FOLVAN_BENCH_DETAIL")) {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    char line[256];
    while (status && std::fgets(line, sizeof line, status))
      if (std::strncmp(line, "VmHWM", 5) == 0) std::printf("detail before the screen %s", line);
    if (status) std::fclose(status);
  }
  StallWatch watch;
  watch.start();
  auto main = std::make_unique<app::Main>(repository, false);
  main->resize(1200, 800);
  main->show();
  const bool shown = spin([&] {
    const app::MainState& s = main->bloc().state();
    return s.shelvesList.has_value() && s.status != app::MainStatus::open;
  });
  if (!shown) {
    std::fprintf(stderr, "the main screen did not open\n");
    return 1;
  }
  spin([] { return false; }, 300);
  std::printf("count old_files %lld\n", static_cast<long long>(main->bloc().state().oldFileCount));
  std::printf("time longest_stall_main_screen_ms %.1f\n", watch.longestMs());
  if (std::getenv("FOLVAN_BENCH_DETAIL")) {
    const auto info = objectstore::summaryInfo<localdb::File>(repository.folvanDatabase().obxStore());
    std::printf("detail summary built %d rows %llu bytes %llu\n", info.built ? 1 : 0, static_cast<unsigned long long>(info.rows), static_cast<unsigned long long>(info.bytes));
    std::FILE* status = std::fopen("/proc/self/status", "r");
    char line[256];
    while (status && std::fgets(line, sizeof line, status))
      if (std::strncmp(line, "Rss", 3) == 0 || std::strncmp(line, "VmHWM", 5) == 0) std::printf("detail %s", line);
    if (status) std::fclose(status);
  }
  if (!shelf) return 0;

  int64_t shelfId = 0;
  for (const auto& entry : *main->bloc().state().shelvesList)
    if (!entry.isAnnouncement.value_or(false)) {
      shelfId = entry.shelf.id;
      break;
    }
  const double cpuBefore = threadCpuMs();
  watch.start();
  app::FolvanPage page(repository, shelfId);
  page.resize(1200, 800);
  page.show();
  const bool counted = spin([&] { return page.bloc().state().storedCount() >= kBinders; });
  const double cpuMs = threadCpuMs() - cpuBefore;
  spin([] { return false; }, 300);
  if (!counted) {
    std::fprintf(stderr, "the shelf did not open\n");
    return 1;
  }
  int64_t files = 0;
  for (const auto& folvan : page.bloc().state().folvans) files += folvan.folvan.count;
  std::printf("count first_shelf_files %lld\n", static_cast<long long>(files));
  std::printf("time longest_stall_first_shelf_ms %.1f\n", watch.longestMs());
  // All the interface thread's own work until the badges are shown: no single stall of its own
  // making can be longer, whatever the machine's load adds to the one above.
  std::printf("time first_shelf_interface_cpu_ms %.1f\n", cpuMs);
  return 0;
}

// Runs this program with the arguments; its peak resident bytes, or -1.
long child(const char* self, std::vector<std::string> args) {
  std::vector<char*> argv{const_cast<char*>(self)};
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::fflush(stdout);
  pid_t pid = 0;
  if (posix_spawn(&pid, self, nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return usage.ru_maxrss * 1024;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--make") == 0) {
    QCoreApplication application(argc, argv);
    makeStore(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
    return 0;
  }
  if (argc == 3 && (std::strcmp(argv[1], "--open") == 0 || std::strcmp(argv[1], "--shelf") == 0))
    return open(QString::fromLocal8Bit(argv[2]), std::strcmp(argv[1], "--shelf") == 0, argc, argv);

  const int large = bench::benchFiles(100'000);
  QTemporaryDir small;
  QTemporaryDir big;
  const std::string self = "/proc/self/exe";
  char path[4096] = {};
  const ssize_t n = readlink(self.c_str(), path, sizeof path - 1);
  if (n <= 0) return 1;
  if (child(path, {"--make", small.path().toStdString(), "2000"}) < 0) return 1;
  if (child(path, {"--make", big.path().toStdString(), std::to_string(large)}) < 0) return 1;
  const long smallPeak = child(path, {"--open", small.path().toStdString()});
  const long bigPeak = child(path, {"--open", big.path().toStdString()});
  if (smallPeak < 0 || bigPeak < 0) return 1;
  std::printf("memory main_screen_peak_2000 %ld\n", smallPeak);
  std::printf("memory main_screen_peak_%d %ld\n", large, bigPeak);
  std::printf("memory main_screen_peak_growth %ld\n", bigPeak - smallPeak);
  // The stall of each of three openings (the machine's load shows in single ones), and their median.
  std::vector<double> stalls;
  for (int run = 0; run < 3; ++run) {
    const std::string command = std::string(path) + " --shelf '" + big.path().toStdString() + "' 2>/dev/null";
    std::FILE* out = ::popen(command.c_str(), "r");
    if (!out) return 1;
    char line[256];
    while (std::fgets(line, sizeof line, out)) {
      std::fputs(line, stdout);
      double ms = 0;
      if (std::sscanf(line, "time longest_stall_first_shelf_ms %lf", &ms) == 1) stalls.push_back(ms);
    }
    if (::pclose(out) != 0) return 1;
  }
  if (stalls.empty()) return 1;
  std::sort(stalls.begin(), stalls.end());
  std::printf("time longest_stall_first_shelf_median_ms %.1f\n", stalls[stalls.size() / 2]);
  return 0;
}
