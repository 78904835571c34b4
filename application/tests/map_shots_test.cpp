// Renders the tile map with pins at zoom 14, its clusters at zoom 12 and the mini map with its
// pin, in day and night mode, into <build>/application/widget-shots/<name>_<mode>.png for review.

#include <QDir>
#include <QImage>
#include <QTest>
#include <QVBoxLayout>

#include <random>

#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/map/mini_map.h"
#include "app/map/tile_map.h"
#include "map_test_env.h"
#include "widget_shots.h"

#include <gtest/gtest.h>

namespace {

using app::FColors;
using app::LatLng;

// Builds three map scenes in turn and hands them to one save step that shows the widget, waits for
// its tiles and writes a picture. The fixture is run once for day and once for night, and it sets
// the global colours before a scene is built, because the widgets take them from there. No pixels
// are compared: a run fails only when the server, the window, the tiles or the file fail.
const LatLng kShotCentre{35.7219, 51.3347};

// The fixed seed gives the same pins on each run, so pictures can be compared by eye. km is the
// full side of the square, hence the halving: 2.5 km gives about 0.0113 degrees of latitude either
// way. A degree of longitude is taken as 90 km, which fits this latitude only.
std::vector<app::MapMarker> shotPins(int count, double km) {
  static const QColor colors[] = {QColor(0x9C, 0x27, 0xB0), QColor(0xFF, 0x57, 0x22), QColor(0x00, 0xBC, 0xD4),
                                  QColor(0xFF, 0xEB, 0x3B), QColor(0xF4, 0x43, 0x36)};
  std::mt19937 random(11);
  const double dLat = km / 111.0 / 2;
  const double dLng = km / 90.0 / 2;
  std::uniform_real_distribution<double> lat(-dLat, dLat);
  std::uniform_real_distribution<double> lng(-dLng, dLng);
  std::vector<app::MapMarker> pins;
  for (int i = 0; i < count; ++i) {
    app::MapMarker m;
    m.id = i;
    m.icon = QStringLiteral("file-marker");
    m.position = {kShotCentre.latitude + lat(random), kShotCentre.longitude + lng(random)};
    m.color = colors[i % 5];
    pins.push_back(m);
  }
  return pins;
}

class MapShots : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(world.ok()) << world.error().toStdString();
    app::loadFonts();
    FColors::nightMode = GetParam();
    FColors::setColors();
    QDir().mkpath(testshots::shotsDir());
  }
  // The colours are static and outlive the test, so the day palette is put back for whatever runs
  // next in the process.
  void TearDown() override {
    FColors::nightMode = false;
    FColors::setColors();
  }
  // The widget grabbed and the map waited for are separate arguments because the mini map is shot
  // inside a frame. A failed assertion here leaves only this method, and the test goes on to its
  // next scene.
  void save(QWidget& widget, app::TileMap& map, const QString& name) {
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    ASSERT_TRUE(maptest::waitSettled(map));
    const QString file = testshots::shotsDir() + QLatin1Char('/') + name +
                         (GetParam() ? QStringLiteral("_night.png") : QStringLiteral("_day.png"));
    ASSERT_TRUE(widget.grab().toImage().save(file)) << file.toStdString();
  }

  testsupport::DevServerWorld world;
  // Needs world's address, so it must stay declared after world.
  maptest::TileServerScope scope{maptest::tileServerOf(world)};
};

TEST_P(MapShots, TileMapPinsClustersAndMiniMap) {
  app::TileMap map;
  map.resize(900, 600);
  map.setMarkers(shotPins(60, 2.5));
  map.setCamera(kShotCentre, 14);
  save(map, map, QStringLiteral("map_tiles_pins"));

  app::TileMap crowded;
  crowded.resize(900, 600);
  crowded.setMapType(GetParam() ? app::MapType::satellite : app::MapType::normal);
  crowded.setMarkers(shotPins(3000, 6));
  crowded.setCamera(kShotCentre, 12);
  save(crowded, crowded, QStringLiteral("map_clusters"));

  QWidget frame;
  frame.setLayoutDirection(Qt::RightToLeft);
  frame.setAutoFillBackground(true);
  QPalette palette = frame.palette();
  palette.setColor(QPalette::Window, FColors::primaryBackground);
  frame.setPalette(palette);
  auto* column = new QVBoxLayout(&frame);
  column->setContentsMargins(16, 16, 16, 16);
  auto* mini = new app::MiniMap(kShotCentre, [] {});
  mini->setFixedHeight(200);
  column->addWidget(mini);
  // The height is the mini map's 200 plus the two 16 pixel margins.
  frame.resize(420, 232);
  save(frame, *mini, QStringLiteral("map_mini"));
}

INSTANTIATE_TEST_SUITE_P(DayNight, MapShots, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "night" : "day"; });

}  // namespace
