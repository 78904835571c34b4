// The tile map: tile addresses, the projection, gestures and taps, tiles from the server double
// with the disk cache and failures, pins with culling and clusters, and the mini map.

#include <QApplication>
#include <QDirIterator>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThreadPool>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <random>

#include "app/common/plugins/widget/folvan_attribution_widget.h"
#include "app/map/google_tile_provider.h"
#include "app/map/mini_map.h"
#include "app/map/tile_map.h"
#include "app/navigation/shell.h"
#include "broadcast/event_bus.h"
#include "frame_test_bed.h"
#include "map_test_env.h"

#include <gtest/gtest.h>

namespace {

using app::GoogleTileProvider;
using app::LatLng;
using app::MapType;
using app::TileMap;

// Checks the tile map from its arithmetic up to its widgets. The address and projection tests need
// no window, the gesture and pin tests drive a shown map without a tile server, and the tile tests
// load from a local server that can be told to fail, delay or drip. Those count what the server
// was asked and look at single pixels to tell a drawn tile from the bare ground. The tile loader
// and the deployment are shared by the whole process, so a TileServerScope has to be in place
// before a map is opened.
const LatLng kTehran{35.7219, 51.3347};

// The trailing s= value is the word Galileo cut to (3 * x + y) mod 8 letters. For x 5 and y 3 that
// is 18 mod 8 = 2, so "Ga"; for 10528 and 6449 it is 38033 mod 8 = 1, so "G"; for 2 and 1 it is 7,
// the whole word.
TEST(MapTileUrl, TemplateAndTilesAsTheTileServiceNamesThem) {
  const QUrl base("http://tiles.example/base");
  const GoogleTileProvider normal(MapType::normal, base);
  const GoogleTileProvider satellite(MapType::satellite, base);
  // The template keeps its x, y and z placeholders, but the ending is already worked out from the
  // column and row passed in.
  EXPECT_EQ(normal.getUrl(5, 3).toStdString(), "http://tiles.example/base/vt/lyrs=m&hl=fa&x={x}&&y={y}&z={z}&s=Ga&scale=2");
  struct Case {
    const GoogleTileProvider& provider;
    int x, y, z;
    const char* url;
  };
  const Case cases[] = {
      {normal, 5, 3, 3, "http://tiles.example/base/vt/lyrs=m&hl=fa&x=5&&y=3&z=3&s=Ga&scale=2"},
      {satellite, 5, 3, 3, "http://tiles.example/base/vt/lyrs=s&hl=fa&x=5&&y=3&z=3&s=Ga&scale=2"},
      {normal, 10528, 6449, 14, "http://tiles.example/base/vt/lyrs=m&hl=fa&x=10528&&y=6449&z=14&s=G&scale=2"},
      // A row of five digits brings part A; 3 * 21000 + 13000 is a multiple of 8: no part B.
      {normal, 21000, 13000, 15, "http://tiles.example/base/vt/lyrs=m&hl=fa&x=21000&&s=&y=13000&z=15&s=&scale=2"},
      {normal, 2, 1, 2, "http://tiles.example/base/vt/lyrs=m&hl=fa&x=2&&y=1&z=2&s=Galileo&scale=2"},
      {normal, 0, 100000, 17, "http://tiles.example/base/vt/lyrs=m&hl=fa&x=0&&y=100000&z=17&s=&scale=2"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.provider.tileUrl(c.x, c.y, c.z).toStdString(), c.url) << c.x << "," << c.y;
  // A base address that ends in a slash must not give a double slash before vt.
  EXPECT_EQ(GoogleTileProvider(MapType::normal, QUrl("http://t.example/")).tileUrl(1, 1, 1).toStdString(),
            "http://t.example/vt/lyrs=m&hl=fa&x=1&&y=1&z=1&s=Gali&scale=2");

  // The tile that holds the office's point at zoom 14.
  const QPointF pixel = app::mercator::project(kTehran, 14);
  // Tiles are 256 pixels wide, so dividing and cutting off the fraction gives the tile's index. At
  // zoom 14 the world is 16384 tiles wide: (51.3347 + 180) / 360 * 16384 is about 10528.3.
  EXPECT_EQ(int(pixel.x() / 256), 10528);
  EXPECT_EQ(int(pixel.y() / 256), 6449);
}

// The points stop at 85 degrees because the Mercator square ends just beyond it. The tolerance of
// 1e-7 degrees is about a centimetre on the ground. 13.37 stands for zooms between whole steps,
// which the wheel can reach.
TEST(MapProjection, PointsGoToPixelsAndBackAtEveryZoom) {
  const LatLng points[] = {kTehran, {0, 0}, {-33.8688, 151.2093}, {64.1466, -21.9426}, {85.0, 179.9}, {-85.0, -179.9},
                           {36.2970, 59.6062}};
  for (double zoom : {4.0, 14.0, 20.0, 13.37}) {
    for (const LatLng& p : points) {
      const LatLng back = app::mercator::unproject(app::mercator::project(p, zoom), zoom);
      EXPECT_NEAR(back.latitude, p.latitude, 1e-7) << zoom;
      EXPECT_NEAR(back.longitude, p.longitude, 1e-7) << zoom;
    }
  }
  // One zoom step doubles the distances.
  const QPointF a = app::mercator::project(kTehran, 10);
  const QPointF b = app::mercator::project(kTehran, 11);
  EXPECT_NEAR(b.x(), 2 * a.x(), 1e-6);
}

// A map of a given size with no tile server: gestures and taps only.
class MapGestureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    map.resize(800, 600);
    map.setCamera(kTehran, 14);
    map.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&map));
  }
  // Declared before the map, so it is set up first and the map is gone before the deployment is
  // put back.
  maptest::TileServerScope scope{QUrl()};
  TileMap map;
};

// In an 800 by 600 view the click at (400, 300) falls on the camera's centre, so the expected
// point is the office's own. A pixel at zoom 14 is about 0.000086 degrees of longitude, which
// makes the tolerance little more than one pixel.
TEST_F(MapGestureTest, ATapReportsThePointUnderItAndADragPansWithoutATap) {
  QSignalSpy taps(&map, &TileMap::tapped);
  QTest::mouseClick(&map, Qt::LeftButton, {}, QPoint(400, 300));
  ASSERT_EQ(taps.count(), 1);
  const LatLng at = taps.at(0).at(0).value<LatLng>();
  EXPECT_NEAR(at.latitude, kTehran.latitude, 1e-4);
  EXPECT_NEAR(at.longitude, kTehran.longitude, 1e-4);

  QTest::mousePress(&map, Qt::LeftButton, {}, QPoint(400, 300));
  QTest::mouseMove(&map, QPoint(450, 300));
  QTest::mouseMove(&map, QPoint(500, 320));
  QTest::mouseRelease(&map, Qt::LeftButton, {}, QPoint(500, 320));
  EXPECT_EQ(taps.count(), 1) << "a drag is no tap";
  // The point that was under the press follows the pointer.
  const QPointF followed = map.screenPoint(kTehran);
  // The press was at (400, 300) and the release at (500, 320). The full 100 and 20 pixels must
  // arrive, so nothing may be lost to the distance that tells a drag from a tap.
  EXPECT_NEAR(followed.x(), 500, 0.5);
  EXPECT_NEAR(followed.y(), 320, 0.5);
}

TEST_F(MapGestureTest, WheelZoomsAboutThePointerWithinFourAndTwenty) {
  const QPointF pointer(600, 200);
  const LatLng under = map.latLngAt(pointer);
  auto wheel = [&](int delta) {
    // Built by hand with both the local and the global position, and sent directly, so the zoom
    // can be read as soon as sendEvent returns.
    QWheelEvent event(pointer, map.mapToGlobal(pointer), {}, QPoint(0, delta), Qt::NoButton, {}, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(&map, &event);
  };
  // One notch, 120 units, is half a zoom step. The point under the pointer has to keep its place
  // on the screen, which means the centre moves as the zoom changes.
  wheel(120);
  EXPECT_DOUBLE_EQ(map.zoom(), 14.5);
  const QPointF still = map.screenPoint(under);
  EXPECT_NEAR(still.x(), pointer.x(), 0.5);
  EXPECT_NEAR(still.y(), pointer.y(), 0.5);
  // Both loops overshoot on purpose: 40 notches ask for 20 steps up from 14.5, and 80 ask for 40
  // steps down from 20, so the limits must hold against repeated pushes.
  for (int i = 0; i < 40; ++i) wheel(120);
  EXPECT_DOUBLE_EQ(map.zoom(), 20);
  for (int i = 0; i < 80; ++i) wheel(-120);
  EXPECT_DOUBLE_EQ(map.zoom(), 4);

  // Starts again from 14, as the wheel left the map at its lower limit. A double click is one
  // whole step, twice a wheel notch.
  map.setCamera(kTehran, 14);
  QTest::mouseDClick(&map, Qt::LeftButton, {}, QPoint(400, 300));
  EXPECT_DOUBLE_EQ(map.zoom(), 15);
}

TEST_F(MapGestureTest, GesturesOffLeaveTheMapStillButTapsStillCount) {
  map.setGesturesEnabled(false);
  QSignalSpy taps(&map, &TileMap::tapped);
  QTest::mousePress(&map, Qt::LeftButton, {}, QPoint(400, 300));
  QTest::mouseMove(&map, QPoint(500, 380));
  QTest::mouseRelease(&map, Qt::LeftButton, {}, QPoint(500, 380));
  QWheelEvent event(QPointF(400, 300), map.mapToGlobal(QPointF(400, 300)), {}, QPoint(0, 360), Qt::NoButton, {},
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(&map, &event);
  // Qt offers a wheel event that a child ignored to its parent, so leaving it unaccepted is what
  // lets a surrounding page scroll.
  EXPECT_FALSE(event.isAccepted()) << "the page around it scrolls";
  QTest::mouseDClick(&map, Qt::LeftButton, {}, QPoint(400, 300));
  EXPECT_EQ(map.center(), kTehran);
  EXPECT_EQ(map.zoom(), 14);
  QTest::mouseClick(&map, Qt::LeftButton, {}, QPoint(100, 100));
  // Not an exact count: the spy was also listening during the press, release and double click
  // above, and this test does not settle whether those report taps.
  EXPECT_GE(taps.count(), 1);
}

TEST_F(MapGestureTest, TheControllerMovesTheMapAndKnowsWhereItLooks) {
  app::MapController controller;
  map.setController(&controller);
  controller.move(LatLng{36.2970, 59.6062}, 12);
  EXPECT_EQ(map.center(), (LatLng{36.2970, 59.6062}));
  EXPECT_EQ(map.zoom(), 12);
  // 30 is beyond the range, so the controller's move is held to the same upper limit as the wheel.
  controller.move(kTehran, 30);
  EXPECT_EQ(map.zoom(), 20);
  QTest::mousePress(&map, Qt::LeftButton, {}, QPoint(400, 300));
  QTest::mouseMove(&map, QPoint(420, 300));
  QTest::mouseMove(&map, QPoint(440, 300));
  QTest::mouseRelease(&map, Qt::LeftButton, {}, QPoint(440, 300));
  EXPECT_EQ(controller.center(), map.center());
  // Dragging to the right brings what lies to the west into view, so the centre's longitude falls.
  // At zoom 20 the 40 pixels are only about 0.00005 degrees, hence a plain comparison.
  EXPECT_LT(controller.center().longitude, kTehran.longitude);
}

// --- tiles against the server double ---

class MapTilesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(world.ok()) << world.error().toStdString(); }

  // The camera is set before the map is shown, so that the first tiles wanted are those around the
  // office and the request counts in the tests add up. The caller owns the map and can drop it
  // early, as the disk cache test does.
  std::unique_ptr<TileMap> open(const QSize& size = QSize(600, 400)) {
    auto map = std::make_unique<TileMap>();
    map->resize(size);
    map->setCamera(kTehran, 14);
    map->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(map.get()));
    return map;
  }

  // Turns tile addresses into the "lyrs/z/x/y" form of askedTiles, so the two lists can be
  // compared. The address has x and y before z, hence the capture order 1, 4, 2, 3: x=10528,
  // y=6449, z=14 on layer m becomes m/14/10528/6449. The optional s=& covers rows of five digits.
  static QStringList keysOf(const TileMap& map) {
    QStringList keys;
    for (const QString& url : map.visibleTileUrls()) {
      const QRegularExpression re(QStringLiteral("lyrs=(\\w)&hl=fa&x=(\\d+)&&(?:s=&)?y=(\\d+)&z=(\\d+)"));
      const auto m = re.match(url);
      keys << QStringLiteral("%1/%2/%3/%4").arg(m.captured(1), m.captured(4), m.captured(2), m.captured(3));
    }
    return keys;
  }

  testsupport::DevServerWorld world;
};

TEST_F(MapTilesTest, EachVisibleTileIsAskedOnceAndTheDiskCacheServesTheSecondOpening) {
  maptest::TileServerScope scope(maptest::tileServerOf(world));
  QStringList visible;
  {
    auto map = open();
    ASSERT_TRUE(maptest::waitSettled(*map));
    visible = keysOf(*map);
    ASSERT_GE(visible.size(), 6);
    QStringList asked = maptest::askedTiles(world);
    // Requests arrive in no promised order, so both lists are sorted before they are compared.
    // Equality then also rules out a tile asked twice.
    std::sort(asked.begin(), asked.end());
    std::sort(visible.begin(), visible.end());
    EXPECT_EQ(asked, visible) << "each visible tile once, nothing else";
    // Drawn: the middle of the view is no longer the grey ground.
    const QImage shot = map->grab().toImage();
    EXPECT_NE(shot.pixelColor(300, 200), TileMap::kBackground);
  }
  // Without this the second map could be served from memory, and the test would say nothing about
  // the disk.
  app::TileLoader::instance().clearMemory();
  auto again = open();
  ASSERT_TRUE(maptest::waitSettled(*again));
  // The world's list runs on from the first opening, so an unchanged length means that no request
  // was made.
  EXPECT_EQ(maptest::askedTiles(world).size(), visible.size()) << "opened again: served by the disk cache";
  EXPECT_NE(again->grab().toImage().pixelColor(300, 200), TileMap::kBackground);

  // The satellite layer is other tiles.
  again->setMapType(MapType::satellite);
  ASSERT_TRUE(maptest::waitSettled(*again));
  const QStringList asked = maptest::askedTiles(world);
  // Skips the requests of the first opening, which were all for the normal layer; what was added
  // after them must be satellite tiles only.
  EXPECT_TRUE(std::all_of(asked.begin() + visible.size(), asked.end(), [](const QString& k) { return k.startsWith("s/"); }));
  EXPECT_EQ(asked.size(), 2 * visible.size());
}

TEST_F(MapTilesTest, FailedTilesLeaveTheGreyGroundAndAreAskedAgainAfterAPan) {
  maptest::TileServerScope scope(maptest::tileServerOf(world));
  // Set before the map opens, so that the very first requests already fail.
  world.post(QStringLiteral("faults"), QJsonObject{{"path", "tiles/vt/*"}, {"status", 500}});
  auto map = open();
  ASSERT_TRUE(maptest::waitSettled(*map));
  const QImage shot = map->grab().toImage();
  EXPECT_EQ(shot.pixelColor(300, 200), TileMap::kBackground);
  // The second pixel lies in another tile than the middle one: the tile under the middle begins
  // about 77 pixels to its left.
  EXPECT_EQ(shot.pixelColor(20, 20), TileMap::kBackground);
  ASSERT_TRUE(map->attribution()->isVisible());
  EXPECT_EQ(map->attribution()->text(), "     OSM & Google Maps © | Folvan");
  EXPECT_EQ(map->attribution()->geometry().bottomRight(), map->rect().bottomRight());
  const int failedOnce = maptest::tileRequests(world);
  // Counted with tileRequests, as it includes requests that a fault answered. One per visible tile
  // means there was no automatic retry.
  EXPECT_EQ(failedOnce, keysOf(*map).size()) << "a failed tile is not asked again before a pan";

  world.del(QStringLiteral("faults"));
  // A short drag of 20 pixels keeps most of the same tiles in view, so the middle can only fill if
  // tiles that failed are asked for again.
  QTest::mousePress(map.get(), Qt::LeftButton, {}, QPoint(300, 200));
  QTest::mouseMove(map.get(), QPoint(310, 200));
  QTest::mouseMove(map.get(), QPoint(320, 200));
  QTest::mouseRelease(map.get(), Qt::LeftButton, {}, QPoint(320, 200));
  ASSERT_TRUE(maptest::waitSettled(*map));
  EXPECT_GT(maptest::tileRequests(world), failedOnce);
  EXPECT_NE(map->grab().toImage().pixelColor(300, 200), TileMap::kBackground);
}

// Tiles that failed while the connection was down come back with it, without a pan: no grey
// patch is left in a map nobody moves.
TEST_F(MapTilesTest, FailedTilesAreAskedAgainWhenTheConnectionComesBack) {
  maptest::TileServerScope scope(maptest::tileServerOf(world));
  frametest::FrameBed bed;
  const auto hook = app::shell::rootRepositoryHook();
  // Puts the bed's repository where the shell looks for its root one, so that the map can hear
  // events posted on the bed's bus. The old hook is kept and put back at the end.
  app::shell::rootRepositoryHook() = [&] { return bed.repository.get(); };
  world.post(QStringLiteral("faults"), QJsonObject{{"path", "tiles/vt/*"}, {"status", 500}});
  auto map = open();
  ASSERT_TRUE(maptest::waitSettled(*map));
  const int failedOnce = maptest::tileRequests(world);
  EXPECT_EQ(map->grab().toImage().pixelColor(300, 200), TileMap::kBackground);
  world.del(QStringLiteral("faults"));
  // The offline event comes first to show that a change of connection alone starts nothing; only
  // the one that reports true may bring new requests.
  bed.bus().post("online_changed", false);
  frametest::settle();
  EXPECT_EQ(maptest::tileRequests(world), failedOnce) << "asked again while still offline";
  bed.bus().post("online_changed", true);
  EXPECT_TRUE(QTest::qWaitFor([&] { return maptest::tileRequests(world) > failedOnce; }, 5000));
  ASSERT_TRUE(maptest::waitSettled(*map));
  EXPECT_NE(map->grab().toImage().pixelColor(300, 200), TileMap::kBackground);
  // The map goes while the hook still leads to the bed's repository. The hook is then put back
  // before the bed, which the lambda holds by reference, is destroyed.
  map.reset();
  app::shell::rootRepositoryHook() = hook;
}

TEST_F(MapTilesTest, WithoutATileServerNothingIsAsked) {
  maptest::TileServerScope scope{QUrl()};
  auto map = open();
  EXPECT_TRUE(map->visibleTileUrls().isEmpty());
  // No tiles wanted counts as settled; otherwise waitSettled would run into its timeout on a map
  // without a server.
  EXPECT_TRUE(map->tilesSettled());
  // Gives work that was queued while opening a chance to run, so the zero below is not just read
  // too early.
  QCoreApplication::processEvents();
  EXPECT_EQ(app::TileLoader::instance().inFlight(), 0);
  EXPECT_TRUE(maptest::askedTiles(world).isEmpty());
  const QImage shot = map->grab().toImage();
  EXPECT_EQ(shot.pixelColor(300, 200), TileMap::kBackground);
  EXPECT_TRUE(map->attribution()->isVisible());
}

TEST_F(MapTilesTest, TilesThatLeaveTheViewAreNotWaitedForAndAtMostSixFly) {
  maptest::TileServerScope scope(maptest::tileServerOf(world));
  // The delay of 400 ms keeps the first requests under way long enough to be counted and then to
  // be overtaken by the camera's jump.
  world.post(QStringLiteral("faults"), QJsonObject{{"path", "tiles/vt/*"}, {"delay", 400}});
  auto map = open(QSize(1200, 800));
  ASSERT_TRUE(QTest::qWaitFor([] { return app::TileLoader::instance().inFlight() > 0; }, 5000));
  EXPECT_LE(app::TileLoader::instance().inFlight(), app::TileLoader::kMaxInFlight);
  // Far away at once: the requests of the old view go.
  map->setCamera(LatLng{36.2970, 59.6062}, 14);
  ASSERT_TRUE(maptest::waitSettled(*map));
  world.del(QStringLiteral("faults"));
  const QStringList asked = maptest::askedTiles(world);
  const QStringList shown = keysOf(*map);
  // Tiles of the old view may or may not have reached the server before the jump, so the new
  // view's tiles are only required to be among those asked. The set's size then shows that no tile
  // was asked for twice.
  for (const QString& key : shown) EXPECT_TRUE(asked.contains(key)) << key.toStdString();
  EXPECT_EQ(QSet<QString>(asked.begin(), asked.end()).size(), asked.size()) << "nothing asked twice";
}

// Six tiles dripping a byte at a time hold every request slot only until their deadline: the
// tiles behind them still arrive.
TEST_F(MapTilesTest, SixDrippingTilesLoseTheirSlotsAtTheDeadlineAndTheOthersArrive) {
  maptest::TileServerScope scope(maptest::tileServerOf(world));
  platform::Deployment d = platform::Deployment::current();
  // Changes the deployment the scope has already set; the scope's own saved copy is older, so its
  // destructor undoes this too. The stall limit is put far above the deadline because the deadline
  // alone is to end these downloads: with bytes still coming in, the answers are slow but not
  // stalled.
  d.tileDownload.deadlineMs = 800;
  d.tileDownload.stallMs = 60000;
  platform::Deployment::setCurrent(d);
  // Only the first six requests drip, one for each slot, and the rest are answered normally.
  world.post(QStringLiteral("faults"), QJsonObject{{"path", "tiles/vt/*"}, {"drip", 100}, {"times", 6}});
  // The spies are made before the map opens, since they record only signals sent after that.
  QSignalSpy ready(&app::TileLoader::instance(), &app::TileLoader::tileReady);
  QSignalSpy failed(&app::TileLoader::instance(), &app::TileLoader::tileFailed);
  auto map = open(QSize(900, 600));
  ASSERT_TRUE(maptest::waitSettled(*map));
  const int visible = int(map->visibleTileUrls().size());
  // With no more tiles than slots nothing would wait behind the dripping ones, and the counts
  // below would prove little.
  ASSERT_GT(visible, app::TileLoader::kMaxInFlight);
  EXPECT_EQ(failed.size(), app::TileLoader::kMaxInFlight);
  EXPECT_EQ(ready.size(), visible - app::TileLoader::kMaxInFlight);
}

// Tile servers that send what is no tile: every tile is refused, the ground stays grey, and
// nothing reaches the disk cache.
TEST_F(MapTilesTest, WhatIsNoTileIsRefusedAndNeverCached) {
  for (const char* kind : {"svg", "wrong-type", "huge-png", "endless"}) {
    SCOPED_TRACE(kind);
    // A new scope for each kind brings a new data directory, so a file found below can only come
    // from this kind.
    maptest::TileServerScope scope(world.url(QStringLiteral("__test/hostile/") + QString::fromLatin1(kind)));
    platform::Deployment d = platform::Deployment::current();
    // The cap of 256 KiB is what ends the answer that has no end of its own.
    d.tileDownload.maxBytes = 256 * 1024;
    platform::Deployment::setCurrent(d);
    QSignalSpy ready(&app::TileLoader::instance(), &app::TileLoader::tileReady);
    QSignalSpy failed(&app::TileLoader::instance(), &app::TileLoader::tileFailed);
    auto map = open(QSize(300, 200));
    ASSERT_TRUE(maptest::waitSettled(*map));
    EXPECT_EQ(ready.size(), 0);
    EXPECT_EQ(failed.size(), map->visibleTileUrls().size());
    EXPECT_EQ(map->grab().toImage().pixelColor(150, 100), TileMap::kBackground);
    QDirIterator files(app::TileLoader::cacheDir(), QDir::Files, QDirIterator::Subdirectories);
    // The message is only built when the check fails, so next() is called only if there is a file
    // to name.
    EXPECT_FALSE(files.hasNext()) << files.next().toStdString();
  }
}

// Holds every worker of the global pool until it goes, so that work queued there waits.
class HeldPool {
 public:
  // Queues one blocking job for each worker the pool may have. With 8 workers, 8 jobs wait on the
  // empty semaphore and later jobs stay in the queue.
  HeldPool() : _workers(QThreadPool::globalInstance()->maxThreadCount()) {
    for (int i = 0; i < _workers; ++i) QThreadPool::globalInstance()->start([this] { _gate.acquire(); });
  }
  // Lets the workers go even when a failed assertion leaves the test before its own release;
  // otherwise the global pool would stay blocked for the tests after it.
  ~HeldPool() { release(); }
  // May be called twice: the count is set to zero after the first call, so the destructor's call
  // then adds no permits.
  void release() {
    _gate.release(_workers);
    _workers = 0;
  }

 private:
  QSemaphore _gate;
  int _workers;
};

// A tile is written to the disk cache only once it decoded as one: while the decoding waits,
// the cache holds nothing of answers that came whole, good or not.
TEST_F(MapTilesTest, NothingReachesTheDiskCacheBeforeTheTileDecoded) {
  // Tiles asked of the tile server and of the hostile ones.
  const auto tileRequests = [&] {
    return maptest::tileRequests(world) + int(world.get(QStringLiteral("hostile/sent")).toArray().size());
  };
  // Asks for cacheDir on each call, because the data directory changes with the scope of each
  // case.
  const auto cached = [] {
    QStringList files;
    QDirIterator it(app::TileLoader::cacheDir(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
    return files;
  };
  const struct Case {
    const char* what;
    const char* server;
    bool kept;
  } cases[] = {
      {"a tile", "tiles", true},
      {"an SVG", "__test/hostile/svg", false},
      {"a page labelled as a picture", "__test/hostile/wrong-type", false},
      {"30000 pixels square", "__test/hostile/huge-png", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    maptest::TileServerScope scope(world.url(QString::fromLatin1(c.server)));
    // Must be held before the map opens, or a quick answer could be decoded before the cache is
    // looked at.
    HeldPool held;
    // The world is shared by the cases and its counts keep growing, so each case measures from its
    // own start.
    const int before = tileRequests();
    auto map = open(QSize(300, 200));
    const int visible = int(map->visibleTileUrls().size());
    ASSERT_GT(visible, 0);
    // waitSettled would not do here, as tiles whose decoding is held are neither ready nor failed.
    // The number of requests shows that each visible tile was asked for, and inFlight at zero that
    // the answers have ended.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return tileRequests() - before >= visible && app::TileLoader::instance().inFlight() == 0; }, 20000));
    EXPECT_EQ(cached(), QStringList()) << "every answer whole, none decoded yet";
    held.release();
    ASSERT_TRUE(maptest::waitSettled(*map));
    // After the release the real tile must be on disk and the refused answers must have left
    // nothing.
    EXPECT_EQ(cached().isEmpty(), !c.kept);
  }
}

// --- pins ---

std::vector<app::MapMarker> spreadPins(int count, const LatLng& around, double km) {
  std::mt19937 random(7);
  const double dLat = km / 111.0 / 2;
  const double dLng = km / (111.0 * std::cos(around.latitude * M_PI / 180)) / 2;
  std::uniform_real_distribution<double> lat(around.latitude - dLat, around.latitude + dLat);
  std::uniform_real_distribution<double> lng(around.longitude - dLng, around.longitude + dLng);
  std::vector<app::MapMarker> pins;
  for (int i = 0; i < count; ++i) {
    app::MapMarker m;
    m.id = 1000 + i;
    m.position = {lat(random), lng(random)};
    m.color = QColor(0x9C, 0x27, 0xB0);
    pins.push_back(m);
  }
  return pins;
}

TEST_F(MapGestureTest, OnlyPinsInViewArePaintedAndATapOnOneReportsItsId) {
  // At zoom 18 the view covers only a few hundred metres of the 4 km square, roughly a hundred of
  // the 10000 pins, so they are shown singly.
  map.setMarkers(spreadPins(10000, kTehran, 4));
  map.setCamera(kTehran, 18);
  const auto& inView = map.markersInView();
  EXPECT_TRUE(map.clustersInView().empty());
  ASSERT_GT(inView.size(), 0u);
  EXPECT_LE(inView.size(), std::size_t(TileMap::kClusterThreshold));
  // The same set as a look at every pin.
  int expected = 0;
  // The view grown by 60 pixels on each side, so that a pin whose point lies just outside but
  // whose picture reaches in is still counted.
  const QRectF seen = QRectF(map.rect()).adjusted(-60, -60, 60, 60);
  for (const app::MapMarker& m : map.markers())
    if (seen.contains(map.screenPoint(m.position))) ++expected;
  EXPECT_EQ(int(inView.size()), expected);

  // markersInView holds indexes into markers(), not ids. The last one is taken because pins that
  // overlap it come earlier in the list.
  const app::MapMarker& pin = map.markers()[std::size_t(inView.back())];
  const QPointF at = map.screenPoint(pin.position);
  QSignalSpy pins(&map, &TileMap::markerTapped);
  QSignalSpy taps(&map, &TileMap::tapped);
  QTest::mouseClick(&map, Qt::LeftButton, {}, at.toPoint());
  ASSERT_EQ(pins.count(), 1);
  EXPECT_EQ(pins.at(0).at(0).toLongLong(), pin.id);
  EXPECT_EQ(pins.at(0).at(1).toRectF().size(), QSizeF(50, 50));
  EXPECT_EQ(taps.count(), 0);
}

TEST_F(MapGestureTest, ManyPinsInViewClusterAndATapOnAClusterZoomsInTwoSteps) {
  map.setMarkers(spreadPins(10000, kTehran, 4));
  // At zoom 14 the 4 km square is about 516 pixels wide and fits the 800 by 600 view whole. That
  // is why the total below must be exactly 10000.
  map.setCamera(kTehran, 14);
  const auto& clusters = map.clustersInView();
  ASSERT_FALSE(clusters.empty());
  int total = int(map.markersInView().size());
  for (const auto& c : clusters) total += c.count;
  EXPECT_EQ(total, 10000) << "every pin in view is in a cluster or stands alone";
  for (const auto& c : clusters) EXPECT_GE(c.count, 2);

  // A copy, not a reference: the click changes the zoom and with it the clusters that the list
  // refers to, while the centre's check still needs the old point.
  const TileMap::Cluster biggest =
      *std::max_element(clusters.begin(), clusters.end(), [](auto& a, auto& b) { return a.count < b.count; });
  QSignalSpy taps(&map, &TileMap::tapped);
  QTest::mouseClick(&map, Qt::LeftButton, {}, biggest.center.toPoint());
  EXPECT_EQ(taps.count(), 0);
  EXPECT_DOUBLE_EQ(map.zoom(), 16);
  EXPECT_NEAR(map.center().latitude, biggest.point.latitude, 1e-9);

  // Fewer than the threshold in view: single pins again.
  map.setMarkers(spreadPins(300, kTehran, 4));
  EXPECT_TRUE(map.clustersInView().empty());
}

// --- mini map ---

TEST(MiniMapTest, StillWithItsPinATapCallsOnTapAndItMovesByItsRules) {
  maptest::TileServerScope scope{QUrl()};
  int tapped = 0;
  app::MiniMap mini(kTehran, [&] { ++tapped; });
  mini.resize(400, 200);
  mini.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&mini));
  EXPECT_FALSE(mini.gesturesEnabled());
  EXPECT_FALSE(mini.attribution()->isVisible());
  EXPECT_EQ(mini.zoom(), 14);
  EXPECT_EQ(mini.mapType(), MapType::normal);
  ASSERT_EQ(mini.markers().size(), 1u);
  EXPECT_EQ(mini.markers()[0].box, QSizeF(40, 40));
  EXPECT_EQ(mini.markers()[0].iconHeight, 35);
  EXPECT_EQ(mini.markers()[0].color, QColor("#F44336"));

  QTest::mousePress(&mini, Qt::LeftButton, {}, QPoint(200, 100));
  QTest::mouseMove(&mini, QPoint(260, 140));
  QTest::mouseRelease(&mini, Qt::LeftButton, {}, QPoint(260, 140));
  EXPECT_EQ(mini.center(), kTehran) << "drags do nothing";
  // The middle of the 400 by 200 widget, where the pin stands. Two taps in the end show that a
  // click on the pin and one beside it both count, and the drag before them does not.
  QTest::mouseClick(&mini, Qt::LeftButton, {}, QPoint(200, 100));  // on the pin too
  QTest::mouseClick(&mini, Qt::LeftButton, {}, QPoint(30, 30));
  EXPECT_EQ(tapped, 2);

  // Its own controller: a point 1 m away moves it, the same point does not.
  QSignalSpy moves(mini.controller(), &app::MapController::moved);
  mini.setLatLng(kTehran);
  EXPECT_EQ(moves.count(), 0);
  const LatLng near{kTehran.latitude + 0.000009, kTehran.longitude};
  mini.setLatLng(near);
  EXPECT_EQ(moves.count(), 1);
  EXPECT_EQ(mini.center(), near);
  EXPECT_EQ(mini.latLng(), near);
}

TEST(MiniMapTest, AGivenControllerIsLeftToItsOwnerAndNoMarkerDrawsTilesOnly) {
  maptest::TileServerScope scope{QUrl()};
  app::MapController owner;
  // The controller is declared before the mini map and so outlives it.
  app::MiniMap mini(kTehran, {}, MapType::normal, false, &owner);
  EXPECT_TRUE(mini.markers().empty());
  mini.setLatLng(LatLng{36.0, 52.0});
  EXPECT_EQ(mini.center(), kTehran) << "its owner moves it";
  // With a controller from outside, setLatLng only changes the stored point. latLng and center
  // therefore differ until the owner moves the map itself.
  EXPECT_EQ(mini.latLng(), (LatLng{36.0, 52.0}));
  owner.move(LatLng{36.0, 52.0}, 14);
  EXPECT_EQ(mini.center(), (LatLng{36.0, 52.0}));
}

}  // namespace
