#pragma once

#include <QColor>
#include <QHash>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <unordered_map>
#include <vector>

#include "app/common/common_export.h"
#include "app/map/google_tile_provider.h"
#include "app/map/map_controller.h"
#include "app/map/map_types.h"

namespace app {

class FolvanAttributionWidget;

// Web Mercator (EPSG:3857) with 256-pixel tiles: a point's pixel in the world at a zoom, and back.
namespace mercator {
constexpr double kMaxLatitude = 85.05112877980659;
constexpr int kTileSize = 256;
// The world's width in pixels at a (fractional) zoom.
FOLVAN_APP_EXPORT double worldSize(double zoom);
// A point as a fraction of the world, (0, 0) the north-west corner, (1, 1) the south-east.
FOLVAN_APP_EXPORT QPointF unit(const LatLng& point);
FOLVAN_APP_EXPORT LatLng fromUnit(const QPointF& unit);
FOLVAN_APP_EXPORT QPointF project(const LatLng& point, double zoom);
FOLVAN_APP_EXPORT LatLng unproject(const QPointF& pixel, double zoom);
}  // namespace mercator

// A painted pin: a pictogram of one colour, `iconHeight` high, centred in a box of `box` that is
// centred on `position`. Pins are no widgets: the map paints only those in view and tells which
// one a tap hits.
struct FOLVAN_APP_EXPORT MapMarker {
  qint64 id = 0;
  LatLng position;
  QString icon = QStringLiteral("map-marker");
  QColor color = QColor(0xF4, 0x43, 0x36);
  QSizeF box{50, 50};
  qreal iconHeight = 45;
  bool tappable = true;   // a tap on it reports its id; otherwise the tap goes to the map
  bool clusters = true;   // joins the clusters when many pins are in view
  bool operator==(const MapMarker&) const = default;
};

// The map view: raster tiles of the tile provider in Web Mercator, panned by dragging and zoomed
// by the wheel, a touchpad pinch or a double click about the pointer, with painted pins. Zoom
// between 4 and 20 (fractional while zooming), rotation 0, #E0E0E0 where no tile is drawn. A
// press and release without a drag is a tap. Gestures switch on or off as a whole.
class FOLVAN_APP_EXPORT TileMap : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kMinZoom = 4;
  static constexpr double kMaxZoom = 20;
  // More pins than this in view are drawn as clusters on a grid of this many pixels.
  static constexpr int kClusterThreshold = 300;
  static constexpr int kClusterCell = 60;
  static inline const QColor kBackground{0xE0, 0xE0, 0xE0};
  static inline const QString kAttribution = QStringLiteral("     OSM & Google Maps © | Folvan");

  explicit TileMap(QWidget* parent = nullptr);
  ~TileMap() override;

  LatLng center() const { return _center; }
  double zoom() const { return _zoom; }
  // Moves the view at once; the zoom is kept within the limits.
  void setCamera(const LatLng& center, double zoom);

  // The controller that moves this map; nullptr gives the map one of its own.
  void setController(MapController* controller);
  MapController* controller() const { return _controller; }
  void setResetSignal(MapResetSignal* reset);

  void setMapType(MapType type);
  MapType mapType() const { return _provider.mapType(); }
  void setTileProvider(const GoogleTileProvider& provider);
  const GoogleTileProvider& tileProvider() const { return _provider; }

  void setGesturesEnabled(bool enabled);
  bool gesturesEnabled() const { return _gestures; }
  // The attribution box in the bottom-right corner; false takes it away.
  void setAttributionShown(bool shown);
  FolvanAttributionWidget* attribution() const { return _attribution; }

  void setMarkers(std::vector<MapMarker> markers);
  const std::vector<MapMarker>& markers() const { return _markers; }

  // Where a point stands on the widget, and the point under a position of the widget.
  QPointF screenPoint(const LatLng& point) const;
  LatLng latLngAt(const QPointF& position) const;

  // Forgets the tiles that failed and asks again for those in view (the reset signal).
  void reload();

  // What the last layout put on the view: single pins (index into markers()) and clusters.
  struct Cluster {
    QPointF center;  // on the widget
    LatLng point;    // the mean of its pins
    int count = 0;
  };
  const std::vector<int>& markersInView() const;
  const std::vector<Cluster>& clustersInView() const;

  // The addresses of the tiles in view, in the order they are asked for (centre first).
  QStringList visibleTileUrls() const;
  // Whether every tile in view is drawn from memory or has failed.
  bool tilesSettled() const;

 signals:
  void tapped(const app::LatLng& point);
  // A tap on a pin: its id and its box on this widget.
  void markerTapped(qint64 id, const QRectF& box);
  void cameraChanged(const app::LatLng& center, double zoom);
  // A tile in view came or failed.
  void tilesChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool event(QEvent* event) override;

 private:
  struct TileRef {
    int x = 0;  // column, brought into the world
    int y = 0;
    int z = 0;
    QRect target;  // on the widget
  };
  std::vector<TileRef> tilesInView() const;
  void applyCamera(const LatLng& center, double zoom, bool report);
  void zoomAbout(const QPointF& position, double zoom);
  void scheduleTiles();
  void askTiles();
  void handleTap(const QPointF& position);
  void layoutMarkers() const;
  void rebuildIndex();
  void placeAttribution();
  const QPixmap& markerPixmap(const MapMarker& marker, qreal dpr) const;
  const QPixmap& clusterPixmap(int count, qreal dpr) const;

  LatLng _center{35.7219, 51.3347};
  double _zoom = 14;
  GoogleTileProvider _provider;
  QPointer<MapController> _controller;
  MapController* _ownController = nullptr;
  QPointer<MapResetSignal> _reset;
  bool _gestures = true;
  FolvanAttributionWidget* _attribution = nullptr;
  QSet<QString> _failed;
  bool _tilesScheduled = false;

  // Gesture state.
  std::optional<QPointF> _pressAt;
  QPointF _pressWorld;  // the centre's world pixel at the press
  bool _dragging = false;
  bool _afterDoubleClick = false;

  // Pins with their places as fractions of the world, and a grid over them.
  std::vector<MapMarker> _markers;
  std::vector<QPointF> _units;
  std::unordered_map<quint64, std::vector<int>> _grid;
  mutable bool _layoutValid = false;
  mutable std::vector<int> _inView;
  mutable std::vector<Cluster> _clusters;
  mutable QHash<QString, QPixmap> _pixmaps;
};

}  // namespace app
