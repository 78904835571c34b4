/*
 * Draws the main page's wall: a horizontally scrolling row of shelves and announcement tiles over
 * wallpaper. ShelfWall copies each MainState it is given, derives one ShelfWallGeometry from its
 * own size and the shelf count, and places a ShelfSlot per entry on a shared content widget that
 * paints the background from the same geometry. Clicks and menu choices go from a slot back to the
 * wall, which opens pages and sheets or adds events to MainBloc; changes come back through
 * render(), which recreates every slot. In the flat design each slot also hosts a scrolling binder
 * grid with its own FolvanBloc, while AnnouncementAnimation downloads and plays an optional
 * animation over an announcement picture.
 */
#include "app/main/shelf_wall.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QScrollBar>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <cmath>

#include "api/bounded_fetch.h"
#include "app/common/dialog/bottom_sheets.h"
#include "app/common/util/statics.h"
#include "app/common/util/utility.h"
#include "app/navigation/window_manager_taskbar.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/f_icons.h"
#include "app/common/widget/f_network_image.h"
#include "app/common/widget/lottie_view.h"
#include "app/folvan/folvan_bloc.h"
#include "app/common/widget/f_button.h"
#include "app/folvan/folvan_item.h"
#include "app/folvan/folvan_select_item.h"
#include "app/folvan/folvan_wall.h"
#include "app/main/folvan_item_flat.h"
#include "app/main/shelf_menu.h"
#include "app/main/shelves_order_dialog.h"
#include "app/main/wallpaper_bottom_sheet.h"
#include "app/shelves/shelves_open_model.h"
#include "common/widget/kit_paint.h"
#include "platform/deployment.h"
#include "repository/application_repository.h"
#include "repository/common_repository.h"
#include "repository/folvan_model.h"

namespace app {

Q_LOGGING_CATEGORY(lcWall, "folvan.main.wall")

using repository::ShelvesModel;

namespace {

// A picture of the assets, scaled to the size and kept; a null pixmap when the file is missing.
QPixmap picture(const QString& path, const QSize& size) { return assetPicture(path, size); }

// Loads the file at its natural size, which the wall border needs to work out its scale. A failed
// load gives a null image, so callers test isNull() before dividing by its height.
QImage rawImage(const QString& path) {
  QImage image;
  image.load(path);
  return image;
}

// Uses the painter's current font both to measure and to draw, so the font must be set before the
// call. Text wider than the box loses its end to an ellipsis instead of running over the edge.
void elidedLine(QPainter& p, const QRectF& box, const QString& text, Qt::Alignment align = Qt::AlignCenter) {
  const QFontMetricsF metrics(p.font());
  p.drawText(box, align | Qt::TextSingleLine, metrics.elidedText(text, Qt::ElideRight, box.width()));
}

bool isAnnouncement(const ShelvesModel& model) { return model.isAnnouncement.value_or(false); }

// The flat design of the current settings.
bool flatDesign() { return Statics::currentSettings ? Statics::currentSettings->largeFileItems : Statics::flatDesign; }

}  // namespace

// Derives every measure of the wall from the body size and the number of entries. A body 1000 wide
// and 655 high gives slots 600 high and 232.8 wide. A negative count is treated as zero.
ShelfWallGeometry ShelfWallGeometry::of(const QSizeF& body, int count) {
  ShelfWallGeometry g;
  g.available = body.height();
  g.slotHeight = g.available - 55;
  g.slotWidth = 0.388 * g.slotHeight;
  const qreal h = g.slotHeight, w = g.slotWidth;
  // Asks whether four rows of cells 2.5 times as tall as wide fit the shelf's inner grid. The 0.72
  // and 0.105 are the width and height left by the insets in PictorialShelfLayout::of, so the two
  // must change together. As the width is a fixed 0.388 of the height, four rows take about 0.698
  // h against 0.728 h available, which makes this true for every height of 55 or more.
  g.tallCells = !(0.72 * w / 4 * 2.5 * 4 > 5 * h / 6 - 0.105 * h);
  const qreal row = std::max(0, count) * w;
  // A row narrower than the body is centred, and a wider one starts at zero and scrolls. With
  // slots 232.8 wide in a body of 1000, three take 698.4 and start at 150.8, while five make the
  // row 1164 wide.
  if (row < body.width()) {
    g.rowWidth = body.width();
    g.rowStart = (body.width() - row) / 2;
  } else {
    g.rowWidth = row;
    g.rowStart = 0;
  }
  // Tiles are about 300 high: a slot height of 600 gives two rows. At least one row is kept, since
  // the next step divides by this number.
  g.wallpaperRows = h > 0 ? static_cast<int>(std::ceil(h / 300)) : 1;
  g.wallpaperRows = std::max(1, g.wallpaperRows);
  g.tileSide = g.available / g.wallpaperRows;
  // Columns are counted with a step taken from the slot height, which is smaller than the tile
  // side, so the tiles always reach past the row's end. With 600 in two rows the step is 300 and
  // the side 327.5: four columns cover 1310 of a 1000 wide row.
  const qreal step = h > 0 ? h / g.wallpaperRows : g.tileSide;
  g.wallpaperColumns = step > 0 ? static_cast<int>(std::ceil(g.rowWidth / step)) : 0;
  return g;
}

// Splits a shelf into a sign over the top sixth and a body below it, then insets the body to get
// the grid that holds the binders. The side insets are fractions of the width and the upper and
// lower ones fractions of the whole height, not of the body.
PictorialShelfLayout PictorialShelfLayout::of(const QRectF& box, bool tallCells) {
  PictorialShelfLayout l;
  const qreal w = box.width(), h = box.height();
  l.sign = QRectF(box.left(), box.top(), w, h / 6);
  l.body = QRectF(box.left(), box.top() + h / 6, w, h * 5 / 6);
  l.grid = l.body.adjusted(0.14 * w, 0.04 * h, -0.14 * w, -0.065 * h);
  // Four columns across the inner width: a wider column would push the fourth binder, the
  // last from the right, past the clip.
  l.cellWidth = l.grid.width() / 4;
  l.cellHeight = (tallCells ? 2.5 : 2.4) * l.cellWidth;
  return l;
}

// Counts from the right edge, four to a row. Index 5 is column 1 of row 1, so its left edge lies
// two cell widths in from the right and its top one cell height down.
QRectF PictorialShelfLayout::binderCell(int index) const {
  const int col = index % 4, row = index / 4;
  return QRectF(grid.right() - (col + 1) * cellWidth, grid.top() + row * cellHeight, cellWidth, cellHeight);
}

// The same cells counted from the left. The boards are all alike, so their direction does not
// show, and both functions cover the same places because four columns fill the grid's width
// exactly.
QRectF PictorialShelfLayout::boardCell(int index) const {
  const int col = index % 4, row = index / 4;
  return QRectF(grid.left() + col * cellWidth, grid.top() + row * cellHeight, cellWidth, cellHeight);
}

// The wallpaper grid, the wall border and the floor strip behind the row; the slots are its
// children and scroll with it.
class ShelfWallContent : public QWidget {
 public:
  explicit ShelfWallContent(ShelfWall* wall) : QWidget(wall), _wall(wall) {
    setObjectName(QStringLiteral("mainWallContent"));
    setLayoutDirection(Qt::LeftToRight);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    // The flat design has no wallpaper, border or floor strip, so the frame's background stays
    // visible between the shelves.
    if (flatDesign()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const ShelfWallGeometry& g = _wall->_geometry;
    const MainState& state = _wall->_state;
    const QString path = Utility::getWallpaperDrawable(state.wallpaper, state.wallpapersList);
    // The picture is made at least half a pixel larger than the tile step, so neighbours overlap
    // slightly. Without this, fractional positions such as 327.5 could leave thin seams.
    const int side = static_cast<int>(std::ceil(g.tileSide + 0.5));
    QPixmap tile = picture(path, QSize(side, side));
    if (!tile.isNull() && Utility::getWallpaperType(state.wallpaper, state.wallpapersList) >= 2) {
      QImage tinted = tile.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
      QPainter tp(&tinted);
      // SourceIn keeps the picture's transparency and replaces its colours with the chosen one, so
      // wallpapers of type 2 and above act as a stencil for wallpaperColor.
      tp.setCompositionMode(QPainter::CompositionMode_SourceIn);
      tp.fillRect(tinted.rect(), Utility::getWallpaperColor(static_cast<int>(state.wallpaperColor)));
      tp.end();
      tile = QPixmap::fromImage(tinted);
    }
    if (!tile.isNull()) {
      for (int col = 0; col < g.wallpaperColumns; ++col)
        for (int row = 0; row < g.wallpaperRows; ++row) {
          const QRectF cell(col * g.tileSide, row * g.tileSide, g.tileSide, g.tileSide);
          // Skips tiles outside the area being repainted, which keeps scrolling a long row cheap.
          if (!cell.intersects(event->rect())) continue;
          p.drawPixmap(QPointF(cell.topLeft()), tile);
        }
    }
    // The wall border, repeated along the row, its lower edge 0.02 of the height above the bottom.
    const qreal H = g.available;
    const qreal borderH = 0.03 * H;
    const QImage border = rawImage(Utility::getImage(QStringLiteral("general/img_wall_border")));
    if (!border.isNull() && borderH >= 1) {
      // The natural height of the border image sets the scale, so the strip keeps its proportions.
      // With a height of 655 the border is 19.65 high, cut to 19 whole pixels for the picture.
      const qreal scale = borderH / border.height();
      const QPixmap strip = picture(Utility::getImage(QStringLiteral("general/img_wall_border")),
                                    QSize(std::max(1, static_cast<int>(border.width() * scale)), static_cast<int>(borderH)));
      const qreal top = H - 0.02 * H - borderH;
      // The width test is needed as well as the limit: a strip that failed to load has width 0,
      // and x would then never advance.
      for (qreal x = 0; x < g.rowWidth && strip.width() > 0; x += strip.width()) p.drawPixmap(QPointF(x, top), strip);
    }
    p.fillRect(QRectF(0, H - 0.02 * H, g.rowWidth, 0.02 * H), QColor(0x26, 0x32, 0x38));
  }

 private:
  ShelfWall* _wall;
};

// The binders of a flat shelf: a scrolling grid, three to a row, kept by a binder-list state
// holder of the shelf's own that lives as long as the slot. In reorder mode a binder held for
// 200 ms follows the pointer and drops onto another binder's place; "تایید" ends the mode.
class FlatShelfGrid : public QScrollArea {
 public:
  static constexpr int kDragDelayMs = 200;

  // Sets up the widgets first and the bloc last, because the bloc's subscription calls rebuild(),
  // which uses the content widget and the confirm button. The main state is read only here, to
  // seed the user and the agent flag.
  FlatShelfGrid(const ShelvesModel& model, const MainState& main, repository::ApplicationRepository& repository,
                bool tall, QWidget* row, QWidget* parent)
      : QScrollArea(parent), _tall(tall), _row(row) {
    setObjectName(QStringLiteral("mainFlatShelfGrid"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setLayoutDirection(Qt::RightToLeft);
    _content = new QWidget;
    _content->setObjectName(QStringLiteral("mainFlatShelfContent"));
    // The filter is installed on the content widget, so the drag is handled in the same
    // coordinates as cell() and indexAt(), whatever the scroll position.
    _content->installEventFilter(this);
    setWidget(_content);
    // The shelf body shows through: the scroll area would fill its page.
    for (QWidget* w : {static_cast<QWidget*>(this), viewport(), _content}) {
      w->setAutoFillBackground(false);
      QPalette palette = w->palette();
      palette.setColor(QPalette::Window, Qt::transparent);
      palette.setColor(QPalette::Base, Qt::transparent);
      w->setPalette(palette);
    }
    _confirm = new FButton(QStringLiteral("تایید"), this);
    _confirm->setObjectName(QStringLiteral("mainFlatShelfConfirm"));
    _confirm->setBoxSize(0, 45);
    // Only asks the bloc to leave reorder mode. The button is hidden when the new state arrives
    // and rebuild() runs.
    _confirm->setTapAction([this] { _bloc->add(FolvanViewCancelEvent{}); });
    _confirm->hide();
    _dragTimer = new QTimer(this);
    _dragTimer->setSingleShot(true);
    _dragTimer->setInterval(kDragDelayMs);
    QObject::connect(_dragTimer, &QTimer::timeout, this, [this] { startDrag(); });
    FolvanState initial;
    initial.status = FolvanStatus::normal;
    initial.shelvesId = model.shelf.id;
    initial.background = 0;
    initial.folvans = model.folvans;
    initial.actionBarColor = Qt::white;
    initial.user = main.user;
    initial.selectedIndex = -1;
    initial.hasAgent = main.user && main.user->hasAgent();
    initial.itemSize = 0;
    _bloc = makeBloc<FolvanBloc>(std::move(initial), repository);
    // Subscribed before the initial event is added, so the states that event produces reach
    // rebuild().
    _bloc->subscribe(this, [this](const FolvanState&) { rebuild(); });
    _bloc->add(FolvanInitialEvent{});
  }

  FolvanBloc& bloc() const { return *_bloc; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QScrollArea::resizeEvent(event);
    rebuild();
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    // The filter is installed before the bloc is created, hence the null test. Outside reorder
    // mode all events pass on untouched.
    if (!_bloc || watched != _content || _bloc->state().status != FolvanStatus::reorder) return QScrollArea::eventFilter(watched, event);
    auto* mouse = dynamic_cast<QMouseEvent*>(event);
    if (!mouse) return QScrollArea::eventFilter(watched, event);
    switch (event->type()) {
      case QEvent::MouseButtonPress: {
        if (mouse->button() != Qt::LeftButton) break;
        _content->setCursor(Qt::ClosedHandCursor);
        // A press in a gap between cells gives -1. It is still consumed, as is a press on a tile
        // at or past storedCount(), so neither starts a drag.
        const int index = indexAt(mouse->position());
        // The virtual tiles stay where they are.
        if (index < 0 || index >= _bloc->state().storedCount()) return true;
        _dragIndex = index;
        // Remembers how far the pointer is from the tile's centre, so the tile does not jump when
        // it starts to follow. A press at 110 on a tile centred at 100 keeps 10, and moving the
        // pointer to 210 puts the centre at 200.
        _dragGrab = mouse->position() - QRectF(_items[index]->geometry()).center();
        _dragTimer->start();
        return true;
      }
      case QEvent::MouseMove:
        // The tile moves only once the hold timer has set _dragging; its enlarged size is kept, as
        // only the centre changes.
        if (_dragging && _dragIndex >= 0 && _dragIndex < _items.size()) {
          QRect g = _items[_dragIndex]->geometry();
          g.moveCenter((mouse->position() - _dragGrab).toPoint());
          _items[_dragIndex]->setGeometry(g);
          return true;
        }
        break;
      case QEvent::MouseButtonRelease: {
        _content->setCursor(Qt::OpenHandCursor);
        _dragTimer->stop();
        // Both drag fields are reset before the event is added, since a state change may call
        // rebuild(), which does nothing while _dragging is set. A release before the timer fires
        // leaves the order as it was.
        const int from = std::exchange(_dragIndex, -1);
        if (std::exchange(_dragging, false)) {
          // The target is found from the computed cells, not from the widgets, so the dragged tile
          // lying under the pointer does not affect it. A drop in a gap or on its own cell sends
          // no event.
          const int to = indexAt(mouse->position());
          if (from >= 0 && to >= 0 && from != to) _bloc->add(FolvanChangeOrderEvent{from, to});
          // Whatever the holder decided, every tile goes back to its cell.
          rebuild();
        }
        return true;
      }
      default:
        break;
    }
    return QScrollArea::eventFilter(watched, event);
  }

 private:
  // Fits cells to the width first: three columns with two gaps of 6. If four rows with three gaps
  // of 10 would then be too tall, the height decides instead. With W 192 and V 430 and no tall
  // cells, the width gives 60 by 144, but a row may take only 100, so the cell becomes about 41.7
  // by 100.
  void cellSize(qreal& cw, qreal& cellH) const {
    const qreal W = viewport()->width(), V = height();
    const qreal rh = (V - 30) / 4;
    cw = (W - 12) / 3;
    const qreal k = _tall ? 2.2 : 2.4;
    cellH = k * cw;
    if (rh < k * cw) {
      cw = rh / (_tall ? 2.1 : 2.4);
      cellH = rh;
    }
  }

  // Gives the place of binder i in content coordinates. With a viewport 192 wide and cells 60
  // wide, the left edges of binders 0, 1 and 2 are 132, 66 and 0, and binder 3 starts the next
  // row. Placing, hit testing and dropping all depend on this one function.
  QRectF cell(int i) const {
    qreal cw = 0, cellH = 0;
    cellSize(cw, cellH);
    const int col = i % 3, row = i / 3;
    // Right to left: the first binder stands at the right edge.
    return QRectF(viewport()->width() - (col + 1) * cw - col * 6, row * (cellH + 10), cw, cellH);
  }

  int indexAt(QPointF at) const {
    for (int i = 0; i < int(_bloc->state().folvans.size()); ++i)
      if (cell(i).contains(at)) return i;
    return -1;
  }

  // Called by the hold timer. The index is checked again because a state change during the 200 ms
  // may have rebuilt the list with fewer tiles.
  void startDrag() {
    if (_dragIndex < 0 || _dragIndex >= _items.size()) return;
    _dragging = true;
    QWidget* tile = _items[_dragIndex];
    const QRect g = tile->geometry();
    // Lifts the tile by growing it a tenth around its own centre, and raise() then keeps it above
    // the tiles it passes over.
    const QSize lifted(qRound(g.width() * 1.1), qRound(g.height() * 1.1));
    tile->setGeometry(QRect(g.center() - QPoint(lifted.width() / 2, lifted.height() / 2), lifted));
    tile->raise();
  }

  // Deletes all tiles and creates them again from the bloc's state. It runs on every state change
  // and every resize, so no pointer to a tile may be kept across it.
  void rebuild() {
    // The tile being dragged must not be deleted under the pointer. A change that arrives
    // meanwhile is picked up by the rebuild at release.
    if (_dragging) return;
    for (QWidget* item : _items) delete item;
    _items.clear();
    const FolvanState& state = _bloc->state();
    const bool reorder = state.status == FolvanStatus::reorder;
    _content->setCursor(reorder ? Qt::OpenHandCursor : Qt::ArrowCursor);
    _confirm->setVisible(reorder);
    _confirm->setGeometry(0, height() - 60 - 45, viewport()->width(), 45);
    _confirm->raise();
    qreal cw = 0, cellH = 0;
    cellSize(cw, cellH);
    // Before the first layout, or when the grid is too small, no cell has a positive size, so the
    // grid stays empty until a resize brings it here again.
    if (cw <= 0 || cellH <= 0) return;
    const int n = static_cast<int>(state.folvans.size());
    const int rows = (n + 2) / 3;
    // Adding 2 before dividing rounds up: seven binders need three rows. The extra 60 leaves free
    // space below the last row when scrolled to the end.
    _content->resize(viewport()->width(), static_cast<int>(rows * (cellH + 10) + 60));
    for (int i = 0; i < n; ++i) {
      auto* item = new FolvanItemFlat(_bloc.get(), state.folvans[static_cast<std::size_t>(i)], state, reorder, _row,
                                      _content);
      item->setGeometry(cell(i).toRect());
      item->show();
      _items << item;
    }
  }

  bool _tall;
  QPointer<QWidget> _row;
  QWidget* _content;
  FButton* _confirm;
  QTimer* _dragTimer;
  int _dragIndex = -1;
  bool _dragging = false;
  QPointF _dragGrab;
  BlocPtr<FolvanBloc> _bloc;
  // In the order of the bloc's folvans, so an index from indexAt() is valid here and in the
  // reorder event alike.
  QList<QWidget*> _items;
};

// One slot of the row: a shelf (pictorial or flat) or an announcement tile.
class ShelfSlot : public QWidget {
 public:
  // Announcements return early and so have no menu and no long press timer; the handlers below
  // test those pointers for null. The width and height are passed in because the slot gets its
  // geometry only after construction.
  ShelfSlot(ShelfWall* wall, ShelvesModel model, qreal width, qreal height, bool tall, QWidget* parent)
      : QWidget(parent), _wall(wall), _model(std::move(model)), _w(width), _h(height), _tall(tall) {
    const bool announcement = isAnnouncement(_model);
    setObjectName(QLatin1String(announcement ? ShelfWall::announcementName : ShelfWall::shelfName));
    setAccessibleName(announcement ? QString() : QString::fromStdString(_model.shelf.title.value_or("")));
    setCursor(Qt::PointingHandCursor);
    if (announcement) {
      buildAnnouncement();
      return;
    }
    // Created before the menu, because a later sibling is stacked on top: the open menu has to
    // cover the binder grid.
    if (flatDesign()) buildFlatGrid();
    QPointer<ShelfWall> owner = _wall;
    // The menu action gets its own copy of the model, since this slot may be deleted before the
    // action runs.
    const ShelvesModel entry = _model;
    QPointer<ShelfSlot> self = this;
    _menu = new ShelfMenu(
        shelfMenuItems(_wall->_state.user), [self] { if (self) self->dismissMenu(); },
        [owner, entry](int id) {
          // Run after the row's own click: the action may rebuild the wall, and this slot with it.
          QTimer::singleShot(0, owner, [owner, entry, id] {
            if (owner) owner->shelfMenuAction(entry, id);
          });
        },
        this);
    _menu->setGeometry(menuBox());
    _longPress = new QTimer(this);
    _longPress->setSingleShot(true);
    _longPress->setInterval(500);
    connect(_longPress, &QTimer::timeout, this, [this] {
      _longPressed = true;
      openContextMenu();
    });
  }

  const ShelvesModel& model() const { return _model; }
  bool menuOpen() const { return _menuOpen; }
  ShelfMenu* menu() const { return _menu; }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (isAnnouncement(_model)) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The shelf stands 5 pixels in from the slot's sides.
    const QRectF box = QRectF(rect()).adjusted(5, 0, -5, 0);
    if (flatDesign())
      paintFlat(p, box);
    else
      paintPictorial(p, box);
  }

  void mousePressEvent(QMouseEvent* event) override {
    // Without a timer this is an announcement, which has nothing to do until the release.
    if (event->button() != Qt::LeftButton || !_longPress) return;
    _longPressed = false;
    _pressAt = event->position().toPoint();
    _longPress->start();
  }

  // Moving beyond the platform's drag distance cancels the long press only. A release still inside
  // the slot counts as a click.
  void mouseMoveEvent(QMouseEvent* event) override {
    if (_longPress && _longPress->isActive() &&
        (event->position().toPoint() - _pressAt).manhattanLength() > QApplication::startDragDistance())
      _longPress->stop();
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    if (_longPress) _longPress->stop();
    // A long press opened the menu: its release opens nothing.
    if (std::exchange(_longPressed, false)) return;
    // Releasing outside the slot cancels the click.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    if (isAnnouncement(_model))
      _wall->announcementClick(_model);
    else
      _wall->openShelf(_model);
  }

  // The constructor measures these boxes before the slot has its real size, so this gives them
  // their final place. Announcement children are not handled here: they are placed from the size
  // passed in, and the wall creates a new slot when the size changes.
  void resizeEvent(QResizeEvent*) override {
    if (_body) _body->setGeometry(flatBody().toRect());
    if (_grid) _grid->setGeometry(flatGridBox().toRect());
    if (_menu) _menu->setGeometry(menuBox());
  }

  void contextMenuEvent(QContextMenuEvent*) override {
    if (!isAnnouncement(_model)) openContextMenu();
  }

 private:
  // Only one shelf menu is open on the wall: opening one closes the other.
  void openContextMenu() {
    auto& dismiss = *_wall->_state.menuDismiss;
    if (!dismiss.empty()) {
      // The function is copied out before the list is cleared, as clearing destroys the stored
      // one. Opening the menu of a slot whose menu is already open closes it here and opens it
      // again below.
      auto first = dismiss.front();
      dismiss.clear();
      if (first) first();
    }
    _menuOpen = true;
    if (_menu) _menu->setOpen(true);
    QPointer<ShelfSlot> self = this;
    // The closer holds a guarded pointer, so calling it after the slot has been deleted does
    // nothing.
    dismiss.push_back([self] {
      if (self) self->dismissMenu();
    });
  }

 public:
  // Leaves the slot's closer in menuDismiss; calling it later merely closes a closed menu again.
  void dismissMenu() {
    _menuOpen = false;
    if (_menu) _menu->setOpen(false);
  }

 private:
  // The menu layer covers the shelf, which stands 5 pixels in from the slot's sides.
  QRect menuBox() const { return QRectF(rect()).adjusted(5, 0, -5, 0).toRect(); }

  void paintTitle(QPainter& p, const QRectF& band, qreal top, qreal w) {
    p.setPen(Qt::white);
    // The font follows the shelf's width: 222.8 gives 14. The lower limit of 1 avoids a zero font
    // size on a very narrow slot.
    p.setFont(appFont(std::max(1, static_cast<int>(std::lround(0.065 * w)))));
    const qreal line = QFontMetricsF(p.font()).height();
    elidedLine(p, QRectF(band.left() + 0.2 * w, top, band.width() - 0.4 * w, line),
               QString::fromStdString(_model.shelf.title.value_or("")));
  }

  // Paints from back to front: sign, title, body, boards, binders and last the door, which must
  // lie over the binders. The clip to the rounded grid is undone before the door, which covers the
  // whole body.
  void paintPictorial(QPainter& p, const QRectF& box) {
    const qreal w = box.width();
    const int type = static_cast<int>(_model.shelf.type.value_or(0));
    const int banner = static_cast<int>(_model.shelf.bannerColor.value_or(0));
    const PictorialShelfLayout l = PictorialShelfLayout::of(box, _tall);
    p.drawPixmap(l.sign.topLeft(), picture(Utility::getSignColorDrawable(banner), l.sign.size().toSize()));
    paintTitle(p, l.sign, l.sign.top() + 0.65 * l.sign.height(), w);

    p.drawPixmap(l.body.topLeft(), picture(Utility::getShelvesDrawable(type), l.body.size().toSize()));
    p.save();
    QPainterPath clip;
    clip.addRoundedRect(l.grid, 0.1 * w, 0.1 * w);
    p.setClipPath(clip);
    const QPixmap board =
        picture(Utility::getShelfColorDrawable(type), QSizeF(l.cellWidth, l.cellHeight).toSize());
    // Twenty boards make five rows, one more than the binders use, so the strip left below the
    // fourth row is filled too. The clip cuts off the rest.
    for (int i = 0; i < 20; ++i) p.drawPixmap(l.boardCell(i).topLeft(), board);
    // The binders fill the columns from the right.
    const std::size_t shown = std::min<std::size_t>(_model.folvans.size(), 16);
    for (std::size_t i = 0; i < shown; ++i) {
      // Each binder is painted between save and restore, so changes it makes to the painter do not
      // reach the next one.
      p.save();
      paintPassiveFolvan(p, l.binderCell(static_cast<int>(i)), _model.folvans[i]);
      p.restore();
    }
    p.restore();
    p.drawPixmap(l.body.topLeft(), picture(Utility::getShelvesDoorDrawable(type), l.body.size().toSize()));
  }

  // The flat shelf: the sign band, the body in the shelf colour and the binders three to a row.
  void paintFlat(QPainter& p, const QRectF& box) {
    const qreal w = box.width(), h = box.height();
    const int type = static_cast<int>(_model.shelf.type.value_or(0));
    const int banner = static_cast<int>(_model.shelf.bannerColor.value_or(0));
    const QRectF band(box.left(), box.top(), w, h / 13);
    QColor signColor = Utility::getStatusBarColorInsideShelves(banner);
    signColor.setAlpha(220);
    p.fillRect(band, signColor);
    paintTitle(p, band, band.center().y() - QFontMetricsF(appFont(std::max(1, int(0.065 * w)))).height() / 2, w);
    const QRectF body(box.left(), band.bottom(), w, h * 12 / 13);
    // Rounded at the bottom only: a rounded box joined with a square one over its upper part.
    QPainterPath shape;
    // With the default odd-even rule, the area where the two boxes overlap would be left as a
    // hole.
    shape.setFillRule(Qt::WindingFill);
    shape.addRoundedRect(body, 8, 8);
    shape.addRect(body.adjusted(0, 0, 0, -8));
    p.fillPath(shape.simplified(), Utility::getShelvesColor(type));
  }

  // The body's inner box, where the binder grid stands.
  QRectF flatBody() const {
    const QRectF box = QRectF(rect()).adjusted(5, 0, -5, 0);
    const qreal w = box.width(), h = box.height();
    // Must stay the same rectangle as the body drawn in paintFlat(), or the grid would drift away
    // from the painted shelf.
    return QRectF(box.left(), box.top() + h / 13, w, h * 12 / 13);
  }

  QRectF flatGridBox() const {
    const QRectF box = QRectF(rect()).adjusted(5, 0, -5, 0);
    const qreal w = box.width(), h = box.height();
    return flatBody().adjusted(0.05 * w, 0.01 * h, -0.05 * w, -0.04 * h);
  }

  void buildFlatGrid() {
    // The shelf body, over which the add-to-shelf overlay stands; it takes no gestures.
    _body = new QWidget(this);
    _body->setObjectName(QStringLiteral("mainFlatShelfBody"));
    _body->setAttribute(Qt::WA_TransparentForMouseEvents);
    _body->setGeometry(flatBody().toRect());
    _grid = new FlatShelfGrid(_model, _wall->_state, _wall->_repository, _tall, _body, this);
    _grid->setGeometry(flatGridBox().toRect());
  }

  void buildAnnouncement() {
    // Reached only for entries flagged as announcements, and the model's announcement has to hold
    // a value here.
    const api::AnnouncementModel& a = *_model.announcement;
    const qreal top = _h / 6;
    FNetworkImage::Options options;
    options.url = QString::fromStdString(a.image.value_or(""));
    options.fit = ImageFit::contain;
    auto* image = new FNetworkImage(options, this);
    image->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Leaves the top sixth empty and 5 pixels on each side, so the picture lines up with the body
    // of a pictorial shelf beside it. In a slot 600 high it starts at 100.
    image->setGeometry(QRectF(5, top, _w - 10, _h - top).toRect());
    if (a.lottie && !a.lottie->empty()) {
      // Created after the picture and given the same box, so it plays on top. If it cannot be
      // loaded, the picture is still there.
      auto* animation = new AnnouncementAnimation(QString::fromStdString(*a.lottie), this);
      animation->setAttribute(Qt::WA_TransparentForMouseEvents);
      animation->setGeometry(image->geometry());
    }
  }

  ShelfWall* _wall;
  ShelvesModel _model;
  qreal _w, _h;
  bool _tall;
  bool _menuOpen = false;
  QWidget* _grid = nullptr;
  QWidget* _body = nullptr;
  ShelfMenu* _menu = nullptr;
  QTimer* _longPress = nullptr;
  bool _longPressed = false;
  QPoint _pressAt;
};

ShelfWall::ShelfWall(MainBloc& bloc, repository::ApplicationRepository& repository, QWidget* parent)
    : QScrollArea(parent), _bloc(bloc), _repository(repository) {
  setObjectName(QStringLiteral("mainShelfWall"));
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setWidgetResizable(false);
  // The row reads left to right: the scroll bar starts at the left edge.
  setLayoutDirection(Qt::LeftToRight);
  viewport()->setAutoFillBackground(false);
  _content = new ShelfWallContent(this);
  setWidget(_content);
  // The frame's background shows where no wallpaper is drawn.
  _content->setAutoFillBackground(false);
}

// Takes a new state and rebuilds the whole row. The slots are deleted here because relayout()
// compares only their number and geometry, and would keep a slot whose shelf had merely changed
// its title or binders.
void ShelfWall::render(const MainState& state) {
  _state = state;
  // The row's scroll bar lies on the wall: a thin thumb in the mode's colours, never a light band.
  if (_barNight != FColors::nightMode) {
    _barNight = FColors::nightMode;
    QColor thumb = FColors::tertiaryTextColor;
    thumb.setAlpha(170);
    kit::styleThinScrollBar(horizontalScrollBar(), thumb);
  }
  for (auto& slot : _slots) delete slot.data();
  _slots.clear();
  // A rebuilt wall closes any open shelf menu.
  if (_state.menuDismiss) _state.menuDismiss->clear();
  relayout();
}

QList<QWidget*> ShelfWall::slotWidgets() const {
  QList<QWidget*> list;
  for (const auto& slot : _slots)
    if (slot) list << slot.data();
  return list;
}

void ShelfWall::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  relayout();
}

// Brings the slots in line with the current size and state. A missing shelf list counts as empty.
// The geometry is stored before the content is updated, as the content's painting reads it.
void ShelfWall::relayout() {
  const int n = _state.shelvesList ? static_cast<int>(_state.shelvesList->size()) : 0;
  // The height is the wall's own, not the viewport's, so the slots keep their size when the
  // horizontal scroll bar appears.
  _geometry = ShelfWallGeometry::of(QSizeF(viewport()->width(), height()), n);
  _content->resize(static_cast<int>(std::ceil(_geometry.rowWidth)), height());
  const bool rebuild = _slots.size() != static_cast<std::size_t>(n);
  if (rebuild) {
    for (auto& slot : _slots) delete slot.data();
    _slots.clear();
  }
  for (int i = 0; i < n; ++i) {
    const QRectF place(_geometry.rowStart + i * _geometry.slotWidth, ShelfWallGeometry::kSlotTop, _geometry.slotWidth,
                       _geometry.slotHeight);
    if (rebuild) {
      auto* slot = new ShelfSlot(this, (*_state.shelvesList)[static_cast<std::size_t>(i)], place.width(),
                                 place.height(), _geometry.tallCells, _content);
      slot->setGeometry(place.toRect());
      // A child added to a parent that is already visible stays hidden until it is shown.
      slot->show();
      _slots.emplace_back(slot);
    } else if (_slots[static_cast<std::size_t>(i)]) {
      auto* slot = _slots[static_cast<std::size_t>(i)].data();
      // The comparison includes the position, so a centred row that shifts in a wider window gets
      // new slots as well. Replacing a slot drops what it held, such as an open menu or its grid's
      // reorder mode.
      if (slot->geometry() != place.toRect()) {
        // A new size is a new slot: its pictures and tiles are drawn for that size.
        delete slot;
        auto* fresh = new ShelfSlot(this, (*_state.shelvesList)[static_cast<std::size_t>(i)], place.width(),
                                    place.height(), _geometry.tallCells, _content);
        fresh->setGeometry(place.toRect());
        fresh->show();
        _slots[static_cast<std::size_t>(i)] = fresh;
      }
    }
  }
  _content->update();
}

void ShelfWall::openShelf(const ShelvesModel& model) {
  const qint64 id = model.shelf.id;
  const QueryParams query{{QStringLiteral("shelves_id"), QString::number(id)}};
  // The callback may run long after this call, so it holds a guarded pointer to the bloc and the
  // bare id, never the model.
  QPointer<MainBloc> bloc = &_bloc;
  auto then = [bloc, id](const QVariant&) {
    if (bloc) bloc->add(MainRefreshShelvesEvent{id});
  };
  if (Statics::multiWindowsMode) {
    // A shelf already open in a window is brought forward, not opened in a second one.
    WindowManagerTaskbar& windows = WindowManagerTaskbar::instance();
    for (const auto& entry : windows.windows()) {
      if (!entry->id.startsWith(QStringLiteral("folvan_")) || entry->isDisposed()) continue;
      // The shelf is recognised by the shelves_id in the window's initial route, the same value
      // that is put into the query above.
      if (QUrlQuery(QUrl(entry->initialRoute).query()).queryItemValue(QStringLiteral("shelves_id")) == QString::number(id)) {
        windows.activateWindow(entry->id);
        return;
      }
    }
  }
  if (Statics::multiWindowsMode)
    Utility::pushPage2(this, QString::fromStdString(model.shelf.title.value_or("")), QStringLiteral("folvan"),
                       QStringLiteral("image"), QString::number(model.shelf.type.value_or(0)), query, then);
  else
    Utility::pushPage(this, QStringLiteral("folvan"), query, then);
}

// Runs one entry of a shelf's menu by its id; an unknown id does nothing. Changes are sent to the
// bloc as events and not applied here, so the wall shows them when it is rendered again.
void ShelfWall::shelfMenuAction(const ShelvesModel& model, int id) {
  const qint64 shelfId = model.shelf.id;
  QPointer<MainBloc> bloc = &_bloc;
  switch (id) {
    case 0: {
      const QueryParams query{{QStringLiteral("shelves_id"), QString::number(shelfId)}};
      auto then = [bloc, shelfId](const QVariant&) {
        if (bloc) bloc->add(MainRefreshShelvesEvent{shelfId});
      };
      if (Statics::multiWindowsMode)
        Utility::pushPage2(this, QStringLiteral("انتخاب فولوان کمد"), QStringLiteral("folvan_select"),
                           QStringLiteral("icon"), QStringLiteral("wardrobe"), query, then);
      else
        Utility::pushPage(this, QStringLiteral("folvan_select"), query, then);
      break;
    }
    case 1: {
      ShelvesOpenModel open;
      open.shelvesId = shelfId;
      open.firstShelves = false;
      // Set before the page is opened, so it is in place when the page reports its result. A
      // result that is not a ShelvesModel is ignored.
      pageResultCallback() = [bloc](const QVariant& result) {
        if (bloc && result.canConvert<ShelvesModel>()) bloc->add(MainShelvesEditEvent{result.value<ShelvesModel>()});
        // Has to come last: clearing the callback destroys this very closure, and the captured
        // bloc must not be read afterwards.
        pageResultCallback() = nullptr;
      };
      const QueryParams query{{QStringLiteral("query"), open.toJson()}};
      if (Statics::multiWindowsMode)
        Utility::pushPage2(this, QStringLiteral("ویرایش کمد"), QStringLiteral("shelves"), QStringLiteral("icon"),
                           QStringLiteral("wardrobe"), query);
      else
        Utility::pushPage(this, QStringLiteral("shelves"), query);
      break;
    }
    case 2: _bloc.add(MainAccessEvent{shelfId}); break;
    case 3: {
      ConfirmBottomSheet sheet;
      sheet.title = QStringLiteral("آیا مطمئن هستید؟");
      sheet.message = QStringLiteral("در صورت تایید فایل ها و فولوان های داخل این کمد از بین نمی رود!");
      sheet.confirmText = QStringLiteral("آره، مطمئنم");
      sheet.cancelText = QStringLiteral("منصـــرف شدم");
      sheet.showThird = false;
      sheet.dismissible = true;
      sheet.animation = Utility::assetsRoot() + QStringLiteral("/lottie/anim_delete_shelf.json");
      // The key is taken now, so the confirmation does not depend on the model still existing when
      // it is given.
      const MainShelfKey key = MainShelfKey::of(model);
      sheet.onConfirm = [bloc, key] {
        if (bloc) bloc->add(MainShelvesRemovedEvent{key});
      };
      sheet.show(this);
      break;
    }
    case 4: {
      WallpaperBottomSheet sheet(
          [bloc](std::int64_t wallpaper) {
            if (bloc) bloc->add(MainWallpaperEvent{wallpaper});
          },
          [bloc](std::int64_t color) {
            if (bloc) bloc->add(MainWallpaperColorEvent{color});
          });
      sheet.show(this, _state.wallpapers, _state.wallpapersList);
      break;
    }
    case 5: {
      std::vector<ShelvesModel> shelves;
      if (_state.shelvesList)
        for (const ShelvesModel& entry : *_state.shelvesList)
          if (!isAnnouncement(entry)) shelves.push_back(entry);
      ShelvesOrderDialog dialog(std::move(shelves), [bloc] {
        if (bloc) bloc->add(MainRefreshEvent{});
      });
      dialog.show(this, _repository);
      break;
    }
    default: break;
  }
}

// Any click removes the tile from the wall, even when its type leads nowhere. Only one marked
// unseen is also reported as seen.
void ShelfWall::announcementClick(const ShelvesModel& model) {
  // Copied before the removal event, which may rebuild the wall and delete the slot that owns the
  // model.
  const api::AnnouncementModel announcement = model.announcement.value_or(api::AnnouncementModel{});
  _bloc.add(MainShelvesRemovedEvent{MainShelfKey::of(model)});
  if (announcement.unseen.value_or(false)) {
    _repository.commonRepository().seenAnnouncement(announcement.serverId.value_or(""));
  }
  const QString home = platform::Deployment::current().homePage.toString();
  switch (announcement.type.value_or(0)) {
    case 1: Utility::openLink(home); break;
    case 2:
    // Types 2 and 4 open the announcement's own address, or the home page if it has none.
    case 4: Utility::openLink(announcement.url ? QString::fromStdString(*announcement.url) : home); break;
    case 3: Utility::pushPage(this, QStringLiteral("chat_list")); break;
    default: break;
  }
}

// Starts the download at once. An address that is not acceptable leaves an empty transparent
// widget, and ready() is then never emitted.
AnnouncementAnimation::AnnouncementAnimation(const QString& address, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("announcementAnimation"));
  if (!acceptable(address)) return;
  auto* manager = new QNetworkAccessManager(this);
  QNetworkRequest request{QUrl(address)};
  // Redirects are followed unless they lead from https down to http.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  // A picture's deadline and stall, with a cap of its own: an animation is a small text.
  platform::Deployment::DownloadBounds bounds = platform::Deployment::current().pictureDownload;
  // The smaller limit wins, so a deployment can tighten the cap but not raise it.
  bounds.maxBytes = qMin(bounds.maxBytes, kMaxBytes);
  // The widget may be deleted while the download is running; the answer is then dropped.
  const QPointer<AnnouncementAnimation> self(this);
  api::fetchBounded(manager, request, bounds, [self](const api::FetchedAnswer& answer) {
    if (self) self->fetched(answer);
  });
}

void AnnouncementAnimation::fetched(const api::FetchedAnswer& answer) {
  // The answer's own address has to pass the same test as the first one, because a redirect may
  // have changed it.
  if (!answer.ok() || answer.body.isEmpty() || !acceptable(answer.url.toString())) {
    qCDebug(lcWall) << "announcement animation not loaded:" << answer.error;
    return;
  }
  // Kept as a member because the temporary file is deleted together with its object, and the
  // player is given only the file's name.
  _file = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/folvan-announcement-XXXXXX.json"));
  if (!_file->open() || _file->write(answer.body) != answer.body.size()) return;
  // Written data may still be in the buffer, and the player opens the file by name, so it could
  // otherwise read a cut-off animation.
  _file->flush();
  auto* view = new LottieView(_file->fileName(), LottieView::Mode::loop, this);
  view->setAttribute(Qt::WA_TransparentForMouseEvents);
  view->setGeometry(rect());
  view->show();
  _player = view;
  emit ready();
}

// Defined here, where QTemporaryFile is a complete type, as destroying the owned file requires.
AnnouncementAnimation::~AnnouncementAnimation() = default;

// Accepts only http and https addresses that name a host, with spaces around them ignored. An
// empty text is not a valid address, and a file address fails on its scheme.
bool AnnouncementAnimation::acceptable(const QString& address) {
  const QUrl url(address.trimmed(), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

void AnnouncementAnimation::resizeEvent(QResizeEvent*) {
  // The player is not in a layout, so it is resized by hand; before the download ends there is
  // none.
  if (_player) _player->setGeometry(rect());
}

}  // namespace app
