// The chat view's first frame over a conversation of 5,000 messages (a tenth with file tags)
// against one of 50, offscreen: the view is made, shown and drawn once. Rows are made only
// where the list shows them, so the long conversation should cost little more.
//
// Printed after the benchmark output:
//   "ratio chat_open_5000_vs_50 <x>": the median first frame of the long against the short one.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/common/chat/f_chat_view.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "platform/deployment.h"
#include "repository/application_repository.h"

namespace {

struct Run {
  QTemporaryDir dir;
  std::unique_ptr<repository::ApplicationRepository> repository;
  std::vector<double> shortMs;
  std::vector<double> longMs;
};
Run* current = nullptr;

std::vector<app::ChatMessage> conversation(int count) {
  std::vector<app::ChatMessage> out;
  out.reserve(static_cast<std::size_t>(count));
  const std::int64_t start = 1'765'000'000'000;
  for (int i = count - 1; i >= 0; --i) {
    app::ChatMessage m;
    m.id = std::to_string(i);
    m.author.id = i % 3 ? "agent" : "me";
    m.author.firstName = "علی";
    m.created = start + static_cast<std::int64_t>(i) * 7 * 60'000;
    m.text = i % 10 == 0 ? "این فایل را ببین #" + std::to_string(1000 + i) + "#" : "یادداشت شماره " + std::to_string(i);
    out.push_back(std::move(m));
  }
  return out;
}

double firstFrame(const std::vector<app::ChatMessage>& messages) {
  QElapsedTimer timer;
  timer.start();
  app::FChatViewParams p;
  p.messages = messages;
  p.user.id = "me";
  p.showUserNames = true;
  p.interactive = true;
  p.repository = current->repository.get();
  app::FChatView view(std::move(p));
  view.resize(800, 900);
  view.show();
  const QImage frame = view.grab().toImage();
  benchmark::DoNotOptimize(frame.constBits());
  return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

void OpenChat(benchmark::State& state) {
  const auto shortChat = conversation(50);
  const auto longChat = conversation(5000);
  firstFrame(shortChat);  // fonts and icons loaded once, outside the measure
  for (auto _ : state) {
    current->shortMs.push_back(firstFrame(shortChat));
    current->longMs.push_back(firstFrame(longChat));
  }
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  app::loadFonts();
  app::FColors::setColors();
  Run run;
  current = &run;
  platform::Deployment deployment;
  deployment.dataDir = run.dir.path();
  deployment.server = QUrl(QStringLiteral("http://127.0.0.1:9"));  // nothing answers: tags read the store alone
  run.repository = std::make_unique<repository::ApplicationRepository>(repository::ApplicationRepository::Callbacks{},
                                                                       deployment);
  const auto opened = QCoro::waitFor(run.repository->init(nlohmann::ordered_json::object()));
  benchmark::DoNotOptimize(opened);

  benchmark::Initialize(&argc, argv);
  benchmark::RegisterBenchmark("Chat_FirstFrame_50_and_5000", OpenChat)
      ->Iterations(9)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  const double shortMs = median(run.shortMs);
  std::printf("ratio chat_open_5000_vs_50 %.2f\n", shortMs > 0 ? median(run.longMs) / shortMs : 0.0);
  return 0;
}
