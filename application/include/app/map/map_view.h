#pragma once

#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

#include "app/app/bloc.h"
#include "app/common/common_export.h"
#include "app/map/map_bloc.h"
#include "app/map/map_marker_model.h"
#include "app/map/map_open_model.h"

#include <algorithm>

class QLineEdit;
class QLabel;
class QScrollArea;
class QVariantAnimation;

namespace repository {
class ApplicationRepository;
}

namespace app {

class CircularLoading;
class FScaffold;
class TileMap;
class ModalRoute;

// The card over the window that a tap on a file's pin lays down: the window darkened, a copy of
// the pin over it, and the card with the file's trade, owner and prices and a button to its
// details. A tap beside the card fades it away.
class FOLVAN_APP_EXPORT MapMarkerCard : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 250;
  static constexpr int kFadeMs = 250;

  // Shown over `window`; `pin` is the pin's box in the window's coordinates.
  MapMarkerCard(const MapMarkerModel& model, const QRectF& pin, QWidget* window);

  // Where the card's top-left corner stands for a pin's box in a window.
  static QPointF cardPosition(const QRectF& pin, bool rent);
  // The details page's parameters for the pin's file.
  static QString detailsParams(std::int64_t fileId);

  const MapMarkerModel& model() const { return _model; }
  QWidget* card() const { return _card; }
  // How far the fade has come: 0 to 1.
  qreal opacity() const { return _opacity; }
  // Takes the card away after its fade (a tap beside it).
  void dismiss();
  // The widget whose router opens the file (the map's view); the card goes once it is hidden or
  // deleted.
  void setOrigin(QWidget* origin);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void openFile();

  MapMarkerModel _model;
  QRectF _pin;
  QWidget* _card = nullptr;
  QPointer<QWidget> _window;
  QPointer<QWidget> _origin;
  QVariantAnimation* _fade = nullptr;
  qreal _opacity = 0;
};

// The map screen: the tiles with the page's red pin and the file pins, the search bar with the
// city selector and the filter button, the filter chips, the result panel of a place search and
// the map-type button; in selection mode a tap hands the point back and the map closes.
class FOLVAN_APP_EXPORT MapView : public QWidget {
  Q_OBJECT
 public:
  MapView(MapBloc& bloc, bool isPage, std::function<void()> onClose = {}, QWidget* parent = nullptr);

  // The side margin of the search bar and the result panel for a view's width.
  static int sideMargin(int width, bool isPage);
  // The result panel's height for a number of answers, and the gap under it in a view.
  static int resultPanelHeight(int answers);
  static int resultPanelGap(int viewHeight, int panelHeight);

  TileMap* map() const { return _map; }
  MapBloc& bloc() const { return _bloc; }
  // The card laid over the window by the last pin tapped, while shown.
  MapMarkerCard* card() const { return _card; }
  void showCard(std::int64_t fileId, const QRectF& pinOnMap);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void render(const MapState& state);
  void relayout();
  void closeStep();
  void openCityMenu(const MapState& state);
  void openFilter();
  void rebuildChips(const MapState& state);
  void rebuildResults(const MapState& state);

  MapBloc& _bloc;
  bool _isPage;
  std::function<void()> _onClose;
  FScaffold* _scaffold = nullptr;
  QWidget* _stack = nullptr;
  TileMap* _map = nullptr;
  QWidget* _searchBar = nullptr;
  QLabel* _cityLabel = nullptr;
  QLineEdit* _searchField = nullptr;
  CircularLoading* _spinner = nullptr;
  QWidget* _spinnerGap = nullptr;
  QWidget* _filterButton = nullptr;
  QScrollArea* _chips = nullptr;
  QWidget* _backdrop = nullptr;
  QWidget* _results = nullptr;
  QWidget* _typeButton = nullptr;
  QPointer<MapMarkerCard> _card;
  std::vector<MapMarkerModel> _shownMarkers;
  std::optional<LatLng> _shownPlace;
  int _answers = -1;
  bool _closed = false;
};

// The page of the route "map": its state holder over the root repository, started with the
// route's query, and the screen in page mode.
class FOLVAN_APP_EXPORT MapPage : public QWidget {
  Q_OBJECT
 public:
  MapPage(repository::ApplicationRepository& repository, const QString& query, QWidget* parent = nullptr);

  MapBloc& bloc() const { return *_bloc; }
  MapView* view() const { return _view; }

 private:
  BlocPtr<MapBloc> _bloc;
  MapView* _view = nullptr;
};

// The map screen in a dialog, in selection mode: the opener fills the page-result callback with
// the routine that takes the chosen point, then shows the dialog.
struct FOLVAN_APP_EXPORT MapSelectDialog {
  MapOpenModel model;
  // The root repository of the interface when not given.
  repository::ApplicationRepository* repository = nullptr;

  QPointer<ModalRoute> show(QWidget* context) const;

  static constexpr int kWidth = 900;
  // The map's height in a window of that height.
  static int mapHeight(int windowHeight) { return std::max(400, windowHeight - 120); }
};

}  // namespace app
