/*
 * Draws a Web Mercator map in a widget, with pins that merge into counted circles when too many
 * are in view. Pans, zooms and controller moves all end in applyCamera, which stores the view,
 * marks the pin layout stale, repaints and schedules a tile request. Requests go to the TileLoader
 * shared by the process, which answers by address; a map repaints when the address is one of its
 * visible tiles. Painting and taps use the same lazily built pin layout, so anything that changes
 * the pins, the camera or the size has to clear _layoutValid.
 */
#include "app/map/tile_map.h"

#include <QApplication>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "app/common/plugins/widget/folvan_attribution_widget.h"
#include "app/common/values/f_icons.h"
#include "app/navigation/shell.h"
#include "broadcast/event_bus.h"
#include "map/tile_loader.h"
#include "repository/application_repository.h"

namespace app {

namespace mercator {

// Side of the whole world in pixels. It doubles with each zoom level, and a fractional zoom gives
// a size in between.
double worldSize(double zoom) { return kTileSize * std::exp2(zoom); }

// Places a point in a square of side 1 with y growing southward: latitude 0, longitude 0 gives
// (0.5, 0.5), and longitude 90 gives x 0.75. Latitude is clamped because the projection runs to
// infinity at the poles.
QPointF unit(const LatLng& point) {
  const double lat = std::clamp(point.latitude, -kMaxLatitude, kMaxLatitude);
  const double phi = lat * M_PI / 180.0;
  const double x = (point.longitude + 180.0) / 360.0;
  const double y = (1.0 - std::log(std::tan(phi) + 1.0 / std::cos(phi)) / M_PI) / 2.0;
  return {x, y};
}

// Inverse of unit(). Longitude is not wrapped, so x 1.25 gives 270 degrees and a centre panned
// past the date line keeps counting on.
LatLng fromUnit(const QPointF& unit) {
  const double lng = unit.x() * 360.0 - 180.0;
  const double lat = std::atan(std::sinh(M_PI * (1.0 - 2.0 * unit.y()))) * 180.0 / M_PI;
  return {lat, lng};
}

QPointF project(const LatLng& point, double zoom) { return unit(point) * worldSize(zoom); }

LatLng unproject(const QPointF& pixel, double zoom) { return fromUnit(pixel / worldSize(zoom)); }

}  // namespace mercator

namespace {
// The grid over the pins: cells of one tile at zoom 12 (about 10 km at Tehran).
constexpr int kGridZoom = 12;
// 4096 cells along each side of the world, so a unit coordinate of 0.5 falls in cell 2048.
constexpr double kGridCells = double(1 << kGridZoom);
// How far the pins stand in for more than the view: a pin whose box reaches into the view.
constexpr double kMarkerMargin = 60;
// How many zoom levels below a missing tile are looked at for a stand-in.
constexpr int kStandInLevels = 6;

// Packs both cell numbers into one key, 32 bits each. Going through quint32 keeps a negative
// column out of the other half: -1 becomes 0xFFFFFFFF there.
quint64 cellKey(qint64 cx, qint64 cy) { return (quint64(quint32(cx)) << 32) | quint32(cy); }

double clampZoom(double zoom) { return std::clamp(zoom, TileMap::kMinZoom, TileMap::kMaxZoom); }
}  // namespace

TileMap::TileMap(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("tileMap"));
  setMouseTracking(false);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_AcceptTouchEvents, false);
  // The map's geometry is not mirrored by a right-to-left page.
  setLayoutDirection(Qt::LeftToRight);
  _attribution = new FolvanAttributionWidget(kAttribution, this);
  // Creates the map's own controller, so _controller is set from the start.
  setController(nullptr);
  TileLoader& loader = TileLoader::instance();
  // The loader's signals reach every connected map, so each one looks for the address among its
  // own visible tiles before it repaints.
  auto onTile = [this](const QString& url) {
    if (!isVisible()) return;
    for (const TileRef& t : tilesInView()) {
      if (_provider.tileUrl(t.x, t.y, t.z) != url) continue;
      update();
      emit tilesChanged();
      return;
    }
  };
  connect(&loader, &TileLoader::tileReady, this, onTile);
  connect(&loader, &TileLoader::tileFailed, this, [this, onTile](const QString& url) {
    // Noted even while the map is hidden or when another map asked for the tile; askTiles skips
    // the address until the set is cleared.
    _failed.insert(url);
    onTile(url);
  });
  // Tiles that failed while the connection was down are asked for again once it is back, not
  // only after the next pan.
  if (repository::ApplicationRepository* root = shell::rootRepository()) {
    // Numbers the maps, so that each registers its handler under a name of its own.
    static quint64 maps = 0;
    root->bus().registerHandler(
        "online_changed", "tileMap-" + std::to_string(++maps),
        [this](const nlohmann::ordered_json& online) {
          if (online.is_boolean() && online.get<bool>() && !_failed.isEmpty()) reload();
        },
        this);
  }
}

// The loader keys its wants by the view's pointer. Without the release it would go on loading
// tiles for a map that is gone.
TileMap::~TileMap() { TileLoader::instance().release(this); }

void TileMap::setController(MapController* controller) {
  if (_controller) disconnect(_controller, nullptr, this, nullptr);
  // Null means the map's own controller, which is created once and then kept for later calls.
  if (!controller) {
    if (!_ownController) _ownController = new MapController(this);
    controller = _ownController;
  }
  _controller = controller;
  // The map's view wins over whatever the new controller held. The push comes before the connect,
  // so it cannot come back as a move.
  _controller->setCamera(_center, _zoom);
  connect(_controller, &MapController::moved, this,
          [this](const LatLng& center, double zoom) { applyCamera(center, zoom, true); });
}

void TileMap::setResetSignal(MapResetSignal* reset) {
  if (_reset) disconnect(_reset, nullptr, this, nullptr);
  _reset = reset;
  if (_reset) connect(_reset, &MapResetSignal::reset, this, &TileMap::reload);
}

void TileMap::setCamera(const LatLng& center, double zoom) { applyCamera(center, zoom, true); }

void TileMap::applyCamera(const LatLng& center, double zoom, bool report) {
  LatLng c = center;
  c.latitude = std::clamp(c.latitude, -mercator::kMaxLatitude, mercator::kMaxLatitude);
  const double z = clampZoom(zoom);
  // Compared after clamping, so a zoom step beyond the limit counts as no change: nothing is
  // repainted, requested or emitted.
  if (c == _center && z == _zoom) return;
  _center = c;
  _zoom = z;
  _layoutValid = false;
  if (_controller) _controller->setCamera(_center, _zoom);
  update();
  scheduleTiles();
  if (report) emit cameraChanged(_center, _zoom);
}

void TileMap::setMapType(MapType type) {
  if (type == _provider.mapType()) return;
  setTileProvider(GoogleTileProvider(type));
}

void TileMap::setTileProvider(const GoogleTileProvider& provider) {
  _provider = provider;
  _failed.clear();
  update();
  scheduleTiles();
}

void TileMap::setGesturesEnabled(bool enabled) { _gestures = enabled; }

void TileMap::setAttributionShown(bool shown) { _attribution->setVisible(shown); }

void TileMap::reload() {
  // Clearing the set is what brings the retry, since askTiles leaves failed addresses out. Tiles
  // already in memory are not fetched again.
  _failed.clear();
  update();
  scheduleTiles();
}

QPointF TileMap::screenPoint(const LatLng& point) const {
  // Both points are taken in world pixels at the current zoom; the map's centre lies at the middle
  // of the widget, hence the added half size.
  const QPointF world = mercator::project(point, _zoom);
  const QPointF center = mercator::project(_center, _zoom);
  return world - center + QPointF(width() / 2.0, height() / 2.0);
}

LatLng TileMap::latLngAt(const QPointF& position) const {
  const QPointF center = mercator::project(_center, _zoom);
  return mercator::unproject(center + position - QPointF(width() / 2.0, height() / 2.0), _zoom);
}

// --- tiles ---

std::vector<TileMap::TileRef> TileMap::tilesInView() const {
  std::vector<TileRef> tiles;
  if (width() <= 0 || height() <= 0) return tiles;
  // Tiles exist for whole zooms, so the nearest level is drawn scaled: zoom 14.3 shows level 14 at
  // about 1.23 times its size, zoom 14.5 shows level 15 at about 0.71.
  const int z = int(std::lround(_zoom));
  const double scale = std::exp2(_zoom - z);
  const double side = mercator::kTileSize * scale;  // a tile's side on the widget
  const QPointF center = mercator::project(_center, _zoom);
  const QPointF topLeft = center - QPointF(width() / 2.0, height() / 2.0);  // world pixels at _zoom
  const int n = 1 << z;
  const int x0 = int(std::floor(topLeft.x() / side));
  const int x1 = int(std::floor((topLeft.x() + width()) / side));
  // Rows stop at the top and bottom edge of the world. Columns are left unbounded, because the
  // world repeats sideways.
  const int y0 = std::max(0, int(std::floor(topLeft.y() / side)));
  const int y1 = std::min(n - 1, int(std::floor((topLeft.y() + height()) / side)));
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      // Edges rounded once per grid line, so neighbouring tiles share them without seams.
      const int left = int(std::lround(x * side - topLeft.x()));
      const int right = int(std::lround((x + 1) * side - topLeft.x()));
      const int top = int(std::lround(y * side - topLeft.y()));
      const int bottom = int(std::lround((y + 1) * side - topLeft.y()));
      // The column is wrapped for the address while the rectangle keeps the unwrapped place. The
      // second modulo is for negative columns, as % keeps the sign: with n 4, column -1 becomes 3
      // and column 4 becomes 0.
      tiles.push_back({((x % n) + n) % n, y, z, QRect(left, top, right - left, bottom - top)});
    }
  }
  // The centre first: those tiles are asked for first.
  std::stable_sort(tiles.begin(), tiles.end(), [&](const TileRef& a, const TileRef& b) {
    const QPointF da = QPointF(a.target.center()) - QPointF(width() / 2.0, height() / 2.0);
    const QPointF db = QPointF(b.target.center()) - QPointF(width() / 2.0, height() / 2.0);
    return QPointF::dotProduct(da, da) < QPointF::dotProduct(db, db);
  });
  return tiles;
}

QStringList TileMap::visibleTileUrls() const {
  QStringList urls;
  if (!_provider.hasServer()) return urls;
  for (const TileRef& t : tilesInView()) urls << _provider.tileUrl(t.x, t.y, t.z);
  return urls;
}

// True once each visible tile is in memory or has failed. With no visible tile, such as an empty
// widget or a provider without a server, it is true at once.
bool TileMap::tilesSettled() const {
  TileLoader& loader = TileLoader::instance();
  for (const QString& url : visibleTileUrls())
    if (!loader.image(url) && !_failed.contains(url)) return false;
  return true;
}

void TileMap::scheduleTiles() {
  // Many changes in one pass of the event loop, such as those of a drag, become one request. The
  // flag is cleared before askTiles runs, so a later change can schedule again.
  if (_tilesScheduled) return;
  _tilesScheduled = true;
  QTimer::singleShot(0, this, [this] {
    _tilesScheduled = false;
    askTiles();
  });
}

void TileMap::askTiles() {
  // Stays empty for a hidden map, which makes the loader forget this view. A new list replaces the
  // former one, so requests for tiles that were panned away are aborted unless another view wants
  // them.
  QStringList wanted;
  if (isVisible()) {
    TileLoader& loader = TileLoader::instance();
    for (const QString& url : visibleTileUrls())
      if (!_failed.contains(url) && !loader.image(url)) wanted << url;
  }
  TileLoader::instance().want(this, wanted);
}

void TileMap::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // WA_OpaquePaintEvent stops Qt from erasing the widget first, so the whole area has to be filled
  // here, including parts without a tile.
  p.fillRect(rect(), kBackground);
  if (_provider.hasServer()) {
    // At a whole zoom tiles keep their size on the widget and need no smoothing; in between they
    // are scaled.
    p.setRenderHint(QPainter::SmoothPixmapTransform, std::abs(_zoom - std::round(_zoom)) > 1e-9);
    TileLoader& loader = TileLoader::instance();
    for (const TileRef& t : tilesInView()) {
      // The picture belongs to the loader's cache, where an insert may delete it, so the pointer
      // is used at once and not kept.
      if (const QImage* image = loader.image(_provider.tileUrl(t.x, t.y, t.z))) {
        p.drawImage(t.target, *image);
        continue;
      }
      // While it loads, the tile of a lower zoom that holds it stands in, scaled.
      for (int k = 1; k <= kStandInLevels && t.z - k >= 0; ++k) {
        const QImage* parent = loader.image(_provider.tileUrl(t.x >> k, t.y >> k, t.z - k));
        if (!parent) continue;
        const double part = double(parent->width()) / (1 << k);
        // The low k bits tell which part of the parent to cut out: 13 & 3 is 1, so with a parent
        // 256 wide and k 2 the source starts at 64 and is 64 wide.
        const QRectF source((t.x & ((1 << k) - 1)) * part, (t.y & ((1 << k) - 1)) * part, part, part);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.drawImage(QRectF(t.target), *parent, source);
        break;
      }
    }
  }
  if (_markers.empty()) return;
  layoutMarkers();
  const qreal dpr = devicePixelRatioF();
  // Pins go first in list order and clusters on top of them; handleTap searches in the reverse
  // order, so what lies uppermost is hit first.
  for (int index : _inView) {
    const MapMarker& m = _markers[std::size_t(index)];
    const QPointF at = screenPoint(m.position);
    const QPixmap& pixmap = markerPixmap(m, dpr);
    // The pixmap is measured in device pixels, the painter works in logical ones.
    const QSizeF size = QSizeF(pixmap.size()) / dpr;
    p.drawPixmap(QPointF(at.x() - size.width() / 2, at.y() - size.height() / 2), pixmap);
  }
  for (const Cluster& c : _clusters) {
    const QPixmap& pixmap = clusterPixmap(c.count, dpr);
    const QSizeF size = QSizeF(pixmap.size()) / dpr;
    p.drawPixmap(QPointF(c.center.x() - size.width() / 2, c.center.y() - size.height() / 2), pixmap);
  }
}

// --- pins ---

void TileMap::setMarkers(std::vector<MapMarker> markers) {
  _markers = std::move(markers);
  rebuildIndex();
  // _inView holds positions in the old list, which may lie beyond the end of the new one.
  _layoutValid = false;
  update();
}

// Keeps _units parallel to _markers and files each pin's index under its grid cell. Neither
// depends on the zoom, so panning and zooming need no rebuild.
void TileMap::rebuildIndex() {
  _units.clear();
  _units.reserve(_markers.size());
  _grid.clear();
  for (std::size_t i = 0; i < _markers.size(); ++i) {
    const QPointF u = mercator::unit(_markers[i].position);
    _units.push_back(u);
    _grid[cellKey(qint64(std::floor(u.x() * kGridCells)), qint64(std::floor(u.y() * kGridCells)))].push_back(int(i));
  }
}

const std::vector<int>& TileMap::markersInView() const {
  layoutMarkers();
  return _inView;
}

const std::vector<TileMap::Cluster>& TileMap::clustersInView() const {
  layoutMarkers();
  return _clusters;
}

// Sorts the pins near the view into _inView, drawn one by one, and _clusters, and does nothing
// until something clears _layoutValid. The flag is set before the early return below, so an empty
// result counts as valid too.
void TileMap::layoutMarkers() const {
  if (_layoutValid) return;
  _layoutValid = true;
  _inView.clear();
  _clusters.clear();
  if (_markers.empty() || width() <= 0 || height() <= 0) return;
  const double world = mercator::worldSize(_zoom);
  const QPointF center = mercator::unit(_center) * world;
  const QPointF half(width() / 2.0, height() / 2.0);
  // The view with a margin, as fractions of the world.
  const QRectF seen((center.x() - half.x() - kMarkerMargin) / world, (center.y() - half.y() - kMarkerMargin) / world,
                    (width() + 2 * kMarkerMargin) / world, (height() + 2 * kMarkerMargin) / world);
  std::vector<int> found;
  // The cells only narrow the search; a cell at the border also holds pins outside the view, so
  // each pin is tested by itself.
  auto take = [&](const std::vector<int>& cell) {
    for (int i : cell)
      if (seen.contains(_units[std::size_t(i)])) found.push_back(i);
  };
  const qint64 cx0 = qint64(std::floor(seen.left() * kGridCells));
  const qint64 cx1 = qint64(std::floor(seen.right() * kGridCells));
  const qint64 cy0 = qint64(std::floor(seen.top() * kGridCells));
  const qint64 cy1 = qint64(std::floor(seen.bottom() * kGridCells));
  // Takes the cheaper way. Close in, the view covers a few cells and each is looked up; far out it
  // covers more cells than hold pins (one tile at zoom 5 spans 128 by 128), so the occupied cells
  // are walked instead.
  if ((cx1 - cx0 + 1) * (cy1 - cy0 + 1) <= qint64(_grid.size())) {
    for (qint64 cy = cy0; cy <= cy1; ++cy)
      for (qint64 cx = cx0; cx <= cx1; ++cx)
        if (auto it = _grid.find(cellKey(cx, cy)); it != _grid.end()) take(it->second);
  } else {
    for (const auto& [key, cell] : _grid) take(cell);
  }
  std::sort(found.begin(), found.end());  // the order of the list: later pins over earlier ones

  int clustering = 0;
  for (int i : found)
    if (_markers[std::size_t(i)].clusters) ++clustering;
  // Pins with clusters switched off do not count. Exactly at the threshold all pins still stand
  // alone; one more starts the grouping.
  if (clustering <= kClusterThreshold) {
    _inView = std::move(found);
    return;
  }
  // Too many to tell apart: pins that share a cell of the grid (fixed in the world, so clusters
  // keep their places while the map pans) become one circle with their count.
  struct Bucket {
    // The sum is in widget pixels, for drawing and hit tests; unitSum is in world fractions and
    // gives the place to zoom to.
    QPointF sum;
    QPointF unitSum;
    int count = 0;
    int first = -1;
  };
  std::unordered_map<quint64, Bucket> buckets;
  // Keys in order of first appearance, since the iteration order of an unordered_map is not
  // defined and overlapping circles should stack the same way each time.
  std::vector<quint64> order;
  for (int i : found) {
    const MapMarker& m = _markers[std::size_t(i)];
    if (!m.clusters) {
      _inView.push_back(i);
      continue;
    }
    const QPointF w = _units[std::size_t(i)] * world;
    // The cell has a fixed size in pixels at the current zoom, so zooming in splits groups: pins
    // 40 pixels apart are 160 apart two levels further in.
    const quint64 key = cellKey(qint64(std::floor(w.x() / kClusterCell)), qint64(std::floor(w.y() / kClusterCell)));
    Bucket& b = buckets[key];
    if (b.count == 0) order.push_back(key);
    b.sum += w - center + half;
    b.unitSum += _units[std::size_t(i)];
    if (b.first < 0) b.first = i;
    ++b.count;
  }
  for (quint64 key : order) {
    const Bucket& b = buckets[key];
    // A pin alone in its cell stays an ordinary pin instead of a circle saying 1.
    if (b.count == 1) {
      _inView.push_back(b.first);
      continue;
    }
    // The circle sits at the mean of its pins: two at x 100 and 140 give 120.
    _clusters.push_back({b.sum / b.count, mercator::fromUnit(b.unitSum / b.count), b.count});
  }
  // Lone pins were appended after those that never cluster, so list order is restored for painting
  // and taps.
  std::sort(_inView.begin(), _inView.end());
}

const QPixmap& TileMap::markerPixmap(const MapMarker& m, qreal dpr) const {
  // The key names everything the picture depends on, so pins that look alike share one pixmap. A
  // new property that changes the look has to go in here too.
  const QString key = QStringLiteral("m|%1|%2|%3|%4").arg(m.icon).arg(m.color.rgba()).arg(m.iconHeight).arg(dpr);
  auto it = _pixmaps.find(key);
  if (it == _pixmaps.end()) {
    // A soft dark rim keeps light pins (yellow on a pale street) apart from the ground.
    const int side = int(std::ceil(m.iconHeight));
    const QPixmap shape = FIcons::pixmap(m.icon, m.color, side, dpr);
    const QPixmap rim = FIcons::pixmap(m.icon, QColor(0, 0, 0, 90), side, dpr);
    // One pixel more on each side leaves room for the rim, which is the dark shape drawn one pixel
    // left, right, up and down of (1, 1). A height of 35 gives 37 logical pixels, or 74 device
    // pixels at ratio 2.
    QPixmap pixmap(QSize(side + 2, side + 2) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    for (const QPointF& offset : {QPointF(0, 1), QPointF(2, 1), QPointF(1, 0), QPointF(1, 2)}) p.drawPixmap(offset, rim);
    p.drawPixmap(QPointF(1, 1), shape);
    p.end();
    it = _pixmaps.insert(key, pixmap);
  }
  return it.value();
}

const QPixmap& TileMap::clusterPixmap(int count, qreal dpr) const {
  // Counts above 999 share one text and so one cached pixmap.
  const QString text = count > 999 ? QStringLiteral("999+") : QString::number(count);
  const QString key = QStringLiteral("c|%1|%2").arg(text).arg(dpr);
  auto it = _pixmaps.find(key);
  if (it == _pixmaps.end()) {
    // The circle grows with the digits: 7 gets 34 pixels, 57 gets 40, and 128 gets 48 with smaller
    // type.
    const int side = count < 10 ? 34 : count < 100 ? 40 : 48;
    QPixmap pixmap(QSize(side, side) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 230), 3));
    p.setBrush(QColor(0x3F, 0x51, 0xB5));
    // The pen is 3 wide and centred on the outline, so an inset of 1.5 keeps the ring from being
    // cut off at the edge.
    p.drawEllipse(QRectF(1.5, 1.5, side - 3, side - 3));
    QFont font = p.font();
    font.setPixelSize(count < 100 ? 14 : 12);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, side, side), Qt::AlignCenter, text);
    p.end();
    it = _pixmaps.insert(key, pixmap);
  }
  return it.value();
}

// --- gestures ---

void TileMap::handleTap(const QPointF& position) {
  // The camera may have changed since the last paint, so the layout is brought up to date before
  // the hit tests.
  layoutMarkers();
  // Topmost first: clusters, then pins from the end of the list.
  for (auto it = _clusters.rbegin(); it != _clusters.rend(); ++it) {
    // The same radius as the drawn circle, in logical pixels: 80 device pixels at ratio 2 give 20.
    const qreal r = clusterPixmap(it->count, devicePixelRatioF()).width() / devicePixelRatioF() / 2.0;
    const QPointF d = position - it->center;
    if (QPointF::dotProduct(d, d) > r * r) continue;
    // Two steps in around the cluster, so its pins come apart.
    applyCamera(it->point, std::floor(_zoom) + 2, true);
    // The iterator must not be used after applyCamera: a listener to cameraChanged may ask for the
    // layout, which refills _clusters.
    return;
  }
  for (auto it = _inView.rbegin(); it != _inView.rend(); ++it) {
    const MapMarker& m = _markers[std::size_t(*it)];
    // Skipped pins let the tap through to a pin below or to the map, so a tap on MiniMap's pin
    // still counts as a tap on the map.
    if (!m.tappable) continue;
    const QPointF at = screenPoint(m.position);
    const QRectF box(at.x() - m.box.width() / 2, at.y() - m.box.height() / 2, m.box.width(), m.box.height());
    if (!box.contains(position)) continue;
    emit markerTapped(m.id, box);
    return;
  }
  emit tapped(latLngAt(position));
}

void TileMap::zoomAbout(const QPointF& position, double zoom) {
  // Clamped before the centre is worked out. Otherwise a step at the zoom limit would shift the
  // map although the zoom stays.
  zoom = clampZoom(zoom);
  const LatLng under = latLngAt(position);
  const QPointF world = mercator::project(under, zoom);
  // Keeps the place under the pointer where it is. With the pointer 100 pixels right of the centre
  // and one level in, that place is 200 pixels away, so the centre moves 100 towards it.
  const QPointF center = world - (position - QPointF(width() / 2.0, height() / 2.0));
  applyCamera(mercator::unproject(center, zoom), zoom, true);
}

void TileMap::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  _pressAt = event->position();
  // A drag is measured from the centre at the press, not from the last move, so rounding does not
  // add up.
  _pressWorld = mercator::project(_center, _zoom);
  _dragging = false;
  _afterDoubleClick = false;
  event->accept();
}

void TileMap::mouseMoveEvent(QMouseEvent* event) {
  if (!_pressAt) return QWidget::mouseMoveEvent(event);
  const QPointF moved = event->position() - *_pressAt;
  // A small shake during a click stays a tap. Once the distance is passed, the drag goes on even
  // if the pointer returns.
  if (!_dragging && moved.manhattanLength() < QApplication::startDragDistance()) return;
  _dragging = true;
  // Checked after _dragging is set, so a swipe over a map without gestures does not end as a tap.
  if (!_gestures) return;
  // The centre moves against the pointer, so the ground follows it.
  applyCamera(mercator::unproject(_pressWorld - moved, _zoom), _zoom, true);
}

void TileMap::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !_pressAt) return QWidget::mouseReleaseEvent(event);
  _pressAt.reset();
  // This release ends a double click, which has been dealt with already and must not count as
  // another tap.
  if (_afterDoubleClick) {
    _afterDoubleClick = false;
    return;
  }
  if (_dragging) {
    _dragging = false;
    // A pan: tiles that failed are asked for again.
    if (_gestures) reload();
    return;
  }
  handleTap(event->position());
}

void TileMap::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
  _pressAt = event->position();
  // Qt sends this event in place of the second press, and a release still follows; the flag makes
  // that release do nothing.
  _afterDoubleClick = true;
  if (_gestures) zoomAbout(event->position(), _zoom + 1);
}

void TileMap::wheelEvent(QWheelEvent* event) {
  if (!_gestures) {
    // Left to the page around it, so a still map does not stop a scroll.
    event->ignore();
    return;
  }
  // A usual wheel notch is 120, which gives half a zoom level; finer devices send less, so 30
  // gives an eighth.
  const double steps = event->angleDelta().y() / 120.0;
  if (steps != 0) zoomAbout(event->position(), _zoom + steps * 0.5);
  event->accept();
}

bool TileMap::event(QEvent* event) {
  if (event->type() == QEvent::NativeGesture) {
    auto* gesture = static_cast<QNativeGestureEvent*>(event);
    if (gesture->gestureType() == Qt::ZoomNativeGesture && _gestures) {
      // The gesture's value is a change in scale and zoom is its base 2 logarithm: 1.0 doubles the
      // scale and adds one level. The lower bound of 0.1 keeps the logarithm defined for values of
      // -1 and below.
      zoomAbout(gesture->position(), _zoom + std::log2(std::max(0.1, 1.0 + gesture->value())));
      return true;
    }
  }
  return QWidget::event(event);
}

// --- layout ---

void TileMap::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Pin places are counted from the middle of the widget, so a new size moves them all.
  _layoutValid = false;
  placeAttribution();
  scheduleTiles();
}

void TileMap::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  placeAttribution();
  // Nothing is asked for while the map is hidden, so the tiles are requested now.
  scheduleTiles();
}

void TileMap::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // A hidden map gives up its place in the loader, leaving the request slots to visible ones.
  TileLoader::instance().release(this);
}

void TileMap::placeAttribution() {
  // Sized first, as the bottom right position follows from the size: a label of 80 by 16 on a 300
  // by 200 map goes to (220, 184).
  _attribution->adjustSize();
  _attribution->move(width() - _attribution->width(), height() - _attribution->height());
}

}  // namespace app
