// The tile map painted offscreen (1200 x 800, its tiles already in memory) along a fixed path of
// pans and zoom steps between 12 and 17, once without pins and once with 10,000 pins spread over
// a box of 4 km around the centre; and a tap at the middle of the view at each step of the path.
//
// Printed after the benchmark output:
//   "ratio map_frame_10k_pins_vs_none <x>": the median time of a frame with the pins against one
//   without (aim: below 1.5),
//   "ratio map_tap_10k_pins_vs_none <x>": the same for a tap (the pins' layout and hit test).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "app/common/values/f_colors.h"
#include "app/map/tile_map.h"
#include "map/tile_loader.h"
#include "platform/deployment.h"

namespace {

const app::LatLng kCentre{35.7219, 51.3347};

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The path: at each zoom from 12 to 17 and back, a round of pans about the centre.
std::vector<std::pair<app::LatLng, double>> cameraPath() {
  std::vector<std::pair<app::LatLng, double>> path;
  const int zooms[] = {12, 13, 14, 15, 16, 17, 16, 15, 14, 13};
  for (int z : zooms) {
    // Pans of about half a view at this zoom, around a circle.
    const double step = 600.0 / app::mercator::worldSize(z) * 360.0;
    for (int i = 0; i < 8; ++i) {
      const double angle = i * M_PI / 4;
      path.push_back({app::LatLng{kCentre.latitude + step * 0.6 * std::sin(angle) * 0.8,
                                  kCentre.longitude + step * 0.6 * std::cos(angle)},
                      z + (i % 2) * 0.5});
    }
  }
  return path;
}

std::vector<app::MapMarker> pins(int count) {
  std::mt19937 random(3);
  const double dLat = 2.0 / 111.0;
  const double dLng = 2.0 / (111.0 * std::cos(kCentre.latitude * M_PI / 180));
  std::uniform_real_distribution<double> lat(-dLat, dLat);
  std::uniform_real_distribution<double> lng(-dLng, dLng);
  std::vector<app::MapMarker> list;
  list.reserve(std::size_t(count));
  for (int i = 0; i < count; ++i) {
    app::MapMarker m;
    m.id = i;
    m.icon = QStringLiteral("file-marker");
    m.position = {kCentre.latitude + lat(random), kCentre.longitude + lng(random)};
    m.color = QColor::fromHsv((i * 37) % 360, 200, 220);
    list.push_back(m);
  }
  return list;
}

struct Run {
  app::TileMap* map = nullptr;
  std::vector<std::pair<app::LatLng, double>> path = cameraPath();
  QImage frame{1200, 800, QImage::Format_ARGB32_Premultiplied};
  std::vector<double> frameNone, framePins, tapNone, tapPins;

  // Every tile of the path in memory, so no frame waits for the network.
  void fillTiles() {
    app::TileLoader& loader = app::TileLoader::instance();
    loader.setMemoryLimitKiB(2 * 1024 * 1024);
    int n = 0;
    for (const auto& [centre, zoom] : path) {
      for (double z : {std::floor(zoom), std::ceil(zoom)}) {
        map->setCamera(centre, z);
        for (const QString& url : map->visibleTileUrls()) {
          if (loader.image(url)) continue;
          QImage tile(256, 256, QImage::Format_ARGB32_Premultiplied);
          tile.fill(QColor::fromHsv((n++ * 23) % 360, 40, 235));
          QPainter p(&tile);
          p.setPen(QPen(Qt::white, 6));
          p.drawLine(0, 128, 256, 128);
          p.drawLine(128, 0, 128, 256);
          p.end();
          loader.insert(url, tile);
        }
      }
    }
  }

  void frames(std::vector<double>& into) {
    QElapsedTimer timer;
    for (const auto& [centre, zoom] : path) {
      map->setCamera(centre, zoom);
      timer.start();
      map->render(&frame);
      into.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
  }

  void taps(std::vector<double>& into) {
    QElapsedTimer timer;
    const QPointF middle(600, 400);
    for (const auto& [centre, zoom] : path) {
      map->setCamera(centre, zoom);
      timer.start();
      QMouseEvent press(QEvent::MouseButtonPress, middle, map->mapToGlobal(middle), Qt::LeftButton, Qt::LeftButton, {});
      QApplication::sendEvent(map, &press);
      QMouseEvent release(QEvent::MouseButtonRelease, middle, map->mapToGlobal(middle), Qt::LeftButton, Qt::NoButton,
                          {});
      QApplication::sendEvent(map, &release);
      into.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
  }
};

Run* current = nullptr;

void FrameNoPins(benchmark::State& state) {
  current->map->setMarkers({});
  for (auto _ : state) current->frames(current->frameNone);
}

void FrameTenThousandPins(benchmark::State& state) {
  current->map->setMarkers(pins(10'000));
  for (auto _ : state) current->frames(current->framePins);
}

void TapNoPins(benchmark::State& state) {
  current->map->setMarkers({});
  for (auto _ : state) current->taps(current->tapNone);
}

void TapTenThousandPins(benchmark::State& state) {
  current->map->setMarkers(pins(10'000));
  for (auto _ : state) current->taps(current->tapPins);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  app::FColors::setColors();
  QTemporaryDir dir;
  platform::Deployment deployment = platform::Deployment::current();
  deployment.dataDir = dir.path();
  // Nothing answers there: every tile comes from memory.
  deployment.tileServer = QUrl(QStringLiteral("http://127.0.0.1:9/tiles"));
  platform::Deployment::setCurrent(deployment);

  app::TileMap map;
  map.resize(1200, 800);
  Run run;
  run.map = &map;
  current = &run;
  run.fillTiles();

  benchmark::Initialize(&argc, argv);
  using Case = std::pair<const char*, void (*)(benchmark::State&)>;
  for (const Case& c : {Case{"Map_FrameNoPins", FrameNoPins}, Case{"Map_Frame10kPins", FrameTenThousandPins},
                        Case{"Map_TapNoPins", TapNoPins}, Case{"Map_Tap10kPins", TapTenThousandPins}}) {
    benchmark::RegisterBenchmark(c.first, c.second)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  const double none = median(run.frameNone);
  const double tapNone = median(run.tapNone);
  std::printf("ratio map_frame_10k_pins_vs_none %.2f\n", none > 0 ? median(run.framePins) / none : 0.0);
  std::printf("ratio map_tap_10k_pins_vs_none %.2f\n", tapNone > 0 ? median(run.tapPins) / tapNone : 0.0);
  return 0;
}
