// The file list page scrolled from its first file to its last over 100,000 files of one kind
// (FOLVAN_BENCH_FILES sets another number), offscreen: the page opens on the search results of
// sale apartments, and the body is scrolled to its end again and again, each time appending the
// next page of 100. The same files stand in SQLite (one table, WAL, memory-mapped reads, ANALYZE,
// an index on trade, kind, the two flags and edit date), which reads each page after the last row
// of the page before (keyset paging: the index range starts at that row); its plan is printed,
// and each of its pages is checked to hold the ids the list appended.
//
// Printed after the benchmark output:
//   "count peak_item_widgets <n>" and "count item_widgets_in_view <n>" (the goal: the peak no
//   more than those in view and a line either side),
//   "memory list_first_screen_rss <bytes>", "memory list_last_file_rss <bytes>" (the goal: within
//   20 MB), and the same without mapped files ("..._anon": the store's pages read stay mapped),
//   "ratio list_page_append_vs_sqlite <x>": the median time from the scroll that asks for a page
//   to that page shown, against the median time SQLite takes to read the same page's rows. The
//   scroll jumps to the end of the list, so the window also holds the paint of the cards it jumps
//   to, which were never drawn;
//   "ratio list_page_load_vs_sqlite <x>": the same pages from the list's request for the next page
//   (its load-more event) to the page in the list with its items placed, against the same SQLite
//   median: the append without the paint of the scroll that asked for it;
//   "ratio list_page_read_vs_sqlite <x>": the same page read again from the store alone, through
//   the repository call the list makes (the page after the last file it had read), against the
//   same SQLite median: read against read.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

#include <nlohmann/json.hpp>
#include <objectstore/objectstore.h>
#include <sqlite3.h>

#include "app/app/bloc.h"
#include "app/common/values/f_colors.h"
#include "app/file/list/model/file_list_open_model.h"
#include "app/file/list/state/file_list_state.h"
#include "app/file/list/view/file_list_body.h"
#include "app/file/list/view/file_list_view.h"
#include "local_database/entities/entities.h"
#include "local_database/folvan_database.h"
#include "platform/deployment.h"
#include "repository/application_repository.h"
#include "repository/file_repository.h"

#include "bench_size.h"
#include "bench_users.h"

namespace {

const int kFiles = bench::benchFiles(100'000);
constexpr int64_t kNow = 1'765'000'000'000;
constexpr int64_t kMinute = 60'000;

long residentBytes() {
  std::ifstream status("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  status >> pages >> resident;
  return resident * 4096;
}

// The resident memory that is no file's mapped pages (the store's records read stay mapped).
long anonymousBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("RssAnon:", 0) == 0) return std::stol(line.substr(8)) * 1024;
  return 0;
}

// With PERF_CTL_FIFO (and PERF_ACK_FIFO) set to the fifos of `perf record -D -1 --control
// fifo:CTL,ACK`, only the timed windows are sampled.
void perfCtl(const char* command) {
  static FILE* ctl = [] {
    const char* path = std::getenv("PERF_CTL_FIFO");
    return path ? std::fopen(path, "w") : nullptr;
  }();
  static FILE* ack = [] {
    const char* path = std::getenv("PERF_ACK_FIFO");
    return path ? std::fopen(path, "r") : nullptr;
  }();
  if (!ctl) return;
  std::fputs(command, ctl);
  std::fflush(ctl);
  char line[16];
  if (ack) std::fgets(line, sizeof line, ack);
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

[[noreturn]] void sqlFail(sqlite3* db, const std::string& what) {
  std::fprintf(stderr, "sqlite: %s: %s\n", what.c_str(), sqlite3_errmsg(db));
  std::exit(1);
}

void exec(sqlite3* db, const std::string& sql) {
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) sqlFail(db, sql);
}

// Notes when the list asks for its next page (the first load-more event after `armed`).
struct LoadRequests : app::BlocObserver {
  const QElapsedTimer* clock = nullptr;
  bool armed = false;
  qint64 requestedAt = -1;
  void onEvent(app::BlocBase&, const char* eventType) override {
    if (armed && requestedAt < 0 && std::strcmp(eventType, typeid(app::FileListLoadMoreEvent).name()) == 0)
      requestedAt = clock->nsecsElapsed();
  }
};

struct Bench {
  QTemporaryDir dir;
  std::unique_ptr<repository::ApplicationRepository> repository;
  sqlite3* sql = nullptr;
  sqlite3_stmt* page = nullptr;
  // The last row SQLite read (edit date, id): its next page starts after it.
  int64_t afterEditDate = std::numeric_limits<int64_t>::max();
  int64_t afterId = 0;
  std::vector<int64_t> sqliteIds;  // the ids of SQLite's last page
  std::vector<double> appendMs;
  std::vector<double> loadMs;
  std::vector<double> sqliteMs;
  std::vector<double> storeReadMs;
  long firstScreen = 0;
  long lastFile = 0;
  long firstScreenAnon = 0;
  long lastFileAnon = 0;
  int peak = 0;
  int inView = 0;
  bool failed = false;

  ~Bench() {
    sqlite3_finalize(page);
    sqlite3_close(sql);
  }

  void generate() {
    auto& store = repository->folvanDatabase().obxStore();
    const localdb::User manager = bench::putUsers(store, 0).manager;
    repository->folvanDatabase().setCurrentUser();

    exec(sql, "PRAGMA journal_mode=WAL");
    exec(sql, "PRAGMA mmap_size=1073741824");
    exec(sql, "CREATE TABLE file(id INTEGER PRIMARY KEY, server_id TEXT, trade INTEGER, kind INTEGER, "
              "edit_date INTEGER, date INTEGER, code INTEGER, address TEXT, description TEXT, customer TEXT, "
              "area REAL, home REAL, room INTEGER, price1 INTEGER, price2 INTEGER, label INTEGER, "
              "deleted INTEGER, draft INTEGER)");
    exec(sql, "BEGIN");
    sqlite3_stmt* insert = nullptr;
    if (sqlite3_prepare_v2(sql, "INSERT INTO file VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,0,0)", -1, &insert,
                           nullptr) != SQLITE_OK)
      sqlFail(sql, "insert");

    std::mt19937_64 rng(58);
    auto files = store.box<localdb::File>();
    std::vector<localdb::File> chunk;
    for (int i = 0; i < kFiles; ++i) {
      localdb::File f;
      f.serverId = "f" + std::to_string(i);
      f.user.setTargetId(manager.id);
      f.tradeType = 1;
      f.propertyType = 50;
      f.date = kNow - int64_t(i) * kMinute;
      f.editDate = f.date;
      f.label = int64_t(rng() % 6 + 1);
      f.autoCode = 1000 + i;
      f.address = "تهران، خیابان ولیعصر، پلاک " + std::to_string(rng() % 200 + 1);
      f.description = "نوساز، نورگیر، سند تک برگ";
      f.customerName = "رضا احمدی";
      f.area = double(rng() % 400 + 40);
      f.home = double(rng() % 300 + 40);
      f.room = int64_t(rng() % 5);
      f.price1 = int64_t(rng() % 400 + 20) * 1'000'000;
      f.price2 = int64_t(rng() % 200 + 1) * 1'000'000'000;
      chunk.push_back(f);
      sqlite3_reset(insert);
      sqlite3_bind_int64(insert, 1, i + 1);
      sqlite3_bind_text(insert, 2, f.serverId->c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(insert, 3, f.tradeType);
      sqlite3_bind_int64(insert, 4, f.propertyType);
      sqlite3_bind_int64(insert, 5, f.editDate);
      sqlite3_bind_int64(insert, 6, f.date);
      sqlite3_bind_int64(insert, 7, f.autoCode);
      sqlite3_bind_text(insert, 8, f.address->c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 9, f.description->c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 10, f.customerName->c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_double(insert, 11, *f.area);
      sqlite3_bind_double(insert, 12, *f.home);
      sqlite3_bind_int64(insert, 13, *f.room);
      sqlite3_bind_int64(insert, 14, *f.price1);
      sqlite3_bind_int64(insert, 15, *f.price2);
      sqlite3_bind_int64(insert, 16, f.label);
      if (sqlite3_step(insert) != SQLITE_DONE) sqlFail(sql, "insert step");
      if (chunk.size() == 5000) {
        files.putMany(chunk);
        chunk.clear();
      }
    }
    if (!chunk.empty()) files.putMany(chunk);
    sqlite3_finalize(insert);
    exec(sql, "COMMIT");
    // Equal dates in ascending id, as the list orders them.
    exec(sql, "CREATE INDEX file_page ON file(trade, kind, deleted, draft, edit_date DESC)");
    exec(sql, "ANALYZE");
    const std::string pageSql =
        "SELECT id, server_id, trade, kind, edit_date, date, code, address, description, customer, "
        "area, home, room, price1, price2, label FROM file WHERE trade=1 AND kind=50 AND deleted=0 "
        "AND draft=0 AND edit_date <= ?1 AND (edit_date < ?1 OR id > ?2) ORDER BY edit_date DESC, id LIMIT 100";
    sqlite3_stmt* plan = nullptr;
    if (sqlite3_prepare_v2(sql, ("EXPLAIN QUERY PLAN " + pageSql).c_str(), -1, &plan, nullptr) != SQLITE_OK)
      sqlFail(sql, "plan");
    while (sqlite3_step(plan) == SQLITE_ROW)
      std::fprintf(stderr, "plan list_page: %s\n", reinterpret_cast<const char*>(sqlite3_column_text(plan, 3)));
    sqlite3_finalize(plan);
    if (sqlite3_prepare_v2(sql, pageSql.c_str(), -1, &page, nullptr) != SQLITE_OK) sqlFail(sql, "page");
  }

  // SQLite's next page, its rows read into records as the store's page gives them.
  double sqlitePage() {
    QElapsedTimer timer;
    timer.start();
    sqlite3_reset(page);
    sqlite3_bind_int64(page, 1, afterEditDate);
    sqlite3_bind_int64(page, 2, afterId);
    std::vector<localdb::File> rows;
    while (sqlite3_step(page) == SQLITE_ROW) {
      localdb::File f;
      f.id = sqlite3_column_int64(page, 0);
      f.serverId = reinterpret_cast<const char*>(sqlite3_column_text(page, 1));
      f.tradeType = sqlite3_column_int64(page, 2);
      f.propertyType = sqlite3_column_int64(page, 3);
      f.editDate = sqlite3_column_int64(page, 4);
      f.date = sqlite3_column_int64(page, 5);
      f.autoCode = sqlite3_column_int64(page, 6);
      f.address = reinterpret_cast<const char*>(sqlite3_column_text(page, 7));
      f.description = reinterpret_cast<const char*>(sqlite3_column_text(page, 8));
      f.customerName = reinterpret_cast<const char*>(sqlite3_column_text(page, 9));
      f.area = sqlite3_column_double(page, 10);
      f.home = sqlite3_column_double(page, 11);
      f.room = sqlite3_column_int64(page, 12);
      f.price1 = sqlite3_column_int64(page, 13);
      f.price2 = sqlite3_column_int64(page, 14);
      f.label = sqlite3_column_int64(page, 15);
      rows.push_back(std::move(f));
    }
    if (!rows.empty()) {
      afterEditDate = rows.back().editDate;
      afterId = rows.back().id;
    }
    benchmark::DoNotOptimize(rows);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    sqliteIds.clear();
    for (const localdb::File& f : rows) sqliteIds.push_back(f.id);
    return ms;
  }

  // The ids the list holds from `from` on equal SQLite's last page.
  bool sameAsSqlite(const app::FileList& files, std::size_t from) const {
    if (files.size() - from != sqliteIds.size()) return false;
    for (std::size_t k = 0; k < sqliteIds.size(); ++k)
      if (files.idAt(from + k) != sqliteIds[k]) return false;
    return true;
  }

  // Spins the event loop until `done`, at most `ms`.
  static bool spin(const std::function<bool()>& done, int ms = 60000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
      if (timer.elapsed() > ms) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
  }

  void run() {
    app::FileListOpenModel model;
    model.isSearch = true;
    model.tradeType = 1;
    model.propertyType = 50;
    model.pageTitle = "آپارتمان فروش";
    app::FileListView view(*repository, model.toJsonText());
    view.resize(1500, 900);
    view.show();
    app::FileListBody* body = view.body();
    if (!spin([&] { return view.bloc().state().status == app::FileListStatus::normal; })) {
      failed = true;
      return;
    }
    spin([] { return false; }, 200);
    afterEditDate = std::numeric_limits<int64_t>::max();
    afterId = 0;
    sqlitePage();
    if (!sameAsSqlite(body->files(), 0)) {
      std::fprintf(stderr, "the first page differs from SQLite's\n");
      failed = true;
      return;
    }
    firstScreen = residentBytes();
    firstScreenAnon = anonymousBytes();
    // Lines in view, the two partly shown counted.
    const int lines = int(std::ceil(body->viewport()->height() / body->itemInfo().height)) + 1;
    inView = lines * body->itemInfo().rowCount;
    int pageNumber = 1;
    QElapsedTimer timer;
    auto requests = std::make_shared<LoadRequests>();
    requests->clock = &timer;
    app::BlocBase::setObserver(requests);
    // The observer reads this run's clock: it goes with it, whichever way the run ends.
    struct ObserverReset {
      ~ObserverReset() { app::BlocBase::setObserver(nullptr); }
    } observing;
    std::size_t before = 0;
    qint64 appendedAt = -1;
    // Subscribed after the view: called once the view has taken the new state and placed its
    // items.
    view.bloc().subscribe(&view, [&](const app::FileListState&) {
      if (appendedAt < 0 && body->files().size() > before) appendedAt = timer.nsecsElapsed();
    });
    while (view.bloc().state().loadMore) {
      before = body->files().size();
      // The place of the last file read, after which the list reads its next page.
      const std::optional<objectstore::PageCursor> after = view.bloc().state().pageEnd;
      appendedAt = -1;
      requests->requestedAt = -1;
      requests->armed = true;
      perfCtl("enable\n");
      timer.start();
      body->verticalScrollBar()->setValue(body->verticalScrollBar()->maximum());
      if (!spin([&] { return body->files().size() > before || !view.bloc().state().loadMore; })) {
        failed = true;
        return;
      }
      appendMs.push_back(double(timer.nsecsElapsed()) / 1e6);
      perfCtl("disable\n");
      requests->armed = false;
      if (requests->requestedAt >= 0 && appendedAt >= requests->requestedAt)
        loadMs.push_back(double(appendedAt - requests->requestedAt) / 1e6);
      ++pageNumber;
      sqliteMs.push_back(sqlitePage());
      if (!sameAsSqlite(body->files(), before)) {
        std::fprintf(stderr, "page %d differs from SQLite's\n", pageNumber);
        failed = true;
        return;
      }
      // The same page read from the store as the list read it (its query after the last file it
      // had read, through the repository), alone: the read set against SQLite's read.
      {
        const app::FileListState& state = view.bloc().state();
        if (!after) {
          std::fprintf(stderr, "the list kept no place to read its page %d after\n", pageNumber);
          failed = true;
          return;
        }
        QElapsedTimer read;
        read.start();
        const auto stored = repository->fileRepository().getFilesAfter(state.filters, *after, 50, 1, std::nullopt,
                                                                       state.orderField, state.orderType);
        storeReadMs.push_back(double(read.nsecsElapsed()) / 1e6);
        bool same = stored.size() == sqliteIds.size();
        for (std::size_t k = 0; same && k < stored.size(); ++k) same = stored[k].file()->id == sqliteIds[k];
        if (!same) {
          std::fprintf(stderr, "the store's page %d read alone differs from SQLite's\n", pageNumber);
          failed = true;
          return;
        }
      }
      peak = std::max(peak, body->peakItemWidgets());
    }
    body->verticalScrollBar()->setValue(body->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    peak = std::max(peak, body->peakItemWidgets());
    lastFile = residentBytes();
    lastFileAnon = anonymousBytes();
    if (int(body->files().size()) != kFiles) {
      std::fprintf(stderr, "listed %zu of %d files\n", body->files().size(), kFiles);
      failed = true;
    }
  }
};

Bench* current = nullptr;

void ScrollToTheEnd(benchmark::State& state) {
  for (auto _ : state) current->run();
  if (current->failed) state.SkipWithError("the list did not reach its end");
  state.counters["pages"] = double(current->appendMs.size());
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  app::FColors::setColors();
  Bench run;
  current = &run;
  platform::Deployment deployment;
  deployment.dataDir = run.dir.path();
  // Nothing answers there: the page reads the store alone.
  deployment.server = QUrl(QStringLiteral("http://127.0.0.1:9"));
  run.repository = std::make_unique<repository::ApplicationRepository>(repository::ApplicationRepository::Callbacks{},
                                                                       deployment);
  const auto opened = QCoro::waitFor(run.repository->init(nlohmann::ordered_json::object()));
  benchmark::DoNotOptimize(opened);
  if (sqlite3_open((run.dir.path() + QStringLiteral("/peer.sqlite")).toUtf8().constData(), &run.sql) != SQLITE_OK)
    return 1;
  run.generate();

  benchmark::Initialize(&argc, argv);
  benchmark::RegisterBenchmark("FileList_ScrollToTheEnd", ScrollToTheEnd)
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  std::printf("count peak_item_widgets %d\n", run.peak);
  std::printf("count item_widgets_in_view %d\n", run.inView);
  std::printf("memory list_first_screen_rss %ld\n", run.firstScreen);
  std::printf("memory list_last_file_rss %ld\n", run.lastFile);
  std::printf("memory list_first_screen_anon %ld\n", run.firstScreenAnon);
  std::printf("memory list_last_file_anon %ld\n", run.lastFileAnon);
  const double sqlite = median(run.sqliteMs);
  std::printf("# page append median %.3f ms, SQLite page median %.3f ms\n", median(run.appendMs), sqlite);
  std::printf("ratio list_page_append_vs_sqlite %.2f\n", sqlite > 0 ? median(run.appendMs) / sqlite : 0.0);
  std::printf("# load-more request to page placed: median %.3f ms over %zu pages\n", median(run.loadMs),
              run.loadMs.size());
  std::printf("ratio list_page_load_vs_sqlite %.2f\n", sqlite > 0 ? median(run.loadMs) / sqlite : 0.0);
  std::printf("# the store's page read alone: median %.3f ms\n", median(run.storeReadMs));
  std::printf("ratio list_page_read_vs_sqlite %.2f\n", sqlite > 0 ? median(run.storeReadMs) / sqlite : 0.0);
  return run.failed ? 1 : 0;
}
