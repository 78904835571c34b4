/*
 * Computes the grid of binders and paints the wall behind it. FolvanGrid turns a width into
 * columns, cell sizes and a cell count. FolvanWall, once setGrid has given it a grid, takes its
 * height from it and paints a board in each cell, whether or not a binder stands there. The two
 * assetPicture functions cache the pictures, one at full size and one per requested size.
 */
#include "app/folvan/folvan_wall.h"

#include <QHash>
#include <QPainter>
#include <QPaintEvent>
#include <QPixmapCache>

#include <cmath>

#include "app/common/values/f_colors.h"

namespace app {

// Cells run from right to left: with width 1000 and cells of 100 by 220, index 12 is column 2 of
// row 1 and starts at x 700, y 220.
QRectF FolvanGrid::cellRect(int index, double width) const {
  const int column = index % columns;
  const int row = index / columns;
  return QRectF(width - (column + 1) * cellWidth, row * cellHeight, cellWidth, cellHeight);
}

int FolvanGrid::indexAt(QPointF point, double width) const {
  if (cellWidth <= 0 || cellHeight <= 0 || point.y() < 0 || point.x() < 0 || point.x() >= width) return -1;
  const int column = int((width - point.x()) / cellWidth);
  const int row = int(point.y() / cellHeight);
  if (column >= columns) return -1;
  return row * columns + column;
}

// A width of 950 gives 95 per column at ten, below a minimum of 100, so it falls back to 9
// columns; a width under the minimum still gives one.
int FolvanGrid::columnsFor(double width, int maxColumns, int minWidth) {
  if (width / maxColumns >= minWidth) return maxColumns;
  return std::max(1, int(width / minWidth));
}

FolvanGrid FolvanGrid::forList(double width, double height, int itemSize, int entries) {
  int maxColumns = 10;
  int minWidth = 100;
  if (itemSize == 1) {
    maxColumns = 8;
    minWidth = 120;
  } else if (itemSize == 2) {
    maxColumns = 6;
    minWidth = 150;
  }
  FolvanGrid grid;
  grid.columns = columnsFor(width, maxColumns, minWidth);
  grid.cellWidth = width / grid.columns;
  grid.cellHeight = grid.cellWidth * 2.2;
  // Not laid out yet: just the entries.
  grid.cells = grid.cellHeight > 0 ? (int(height / grid.cellHeight) + 1) * grid.columns : 0;
  // Rounds up to whole rows. A list of 1000 by 500 has 3 rows of 10, so 30 cells; 31 entries need
  // 40.
  if (entries >= grid.cells) grid.cells = (entries + grid.columns - 1) / grid.columns * grid.columns;
  return grid;
}

FolvanGrid FolvanGrid::forColours(double width) {
  FolvanGrid grid;
  grid.columns = columnsFor(width, 10, 100);
  grid.cellWidth = width / grid.columns;
  grid.cellHeight = grid.cellWidth * 2.2;
  grid.cells = (48 + grid.columns - 1) / grid.columns * grid.columns;
  return grid;
}

QPixmap assetPicture(const QString& path) {
  static QHash<QString, QPixmap> cache;
  auto it = cache.find(path);
  // A picture that fails to load is kept as a null pixmap, so it is not tried again.
  if (it == cache.end()) it = cache.insert(path, QPixmap(path));
  return *it;
}

QPixmap assetPicture(const QString& path, const QSize& size) {
  if (size.isEmpty()) return {};
  const QString key = path + QLatin1Char('@') + QString::number(size.width()) + QLatin1Char('x') +
                      QString::number(size.height());
  QPixmap cached;
  if (QPixmapCache::find(key, &cached)) return cached;
  QImage image(path);
  if (image.isNull()) return {};
  cached = QPixmap::fromImage(image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  QPixmapCache::insert(key, cached);
  return cached;
}

FolvanWall::FolvanWall(QWidget* parent) : QWidget(parent) {}

void FolvanWall::setPictures(const QString& wall, const QString& board) {
  wall_ = wall;
  board_ = board;
  update();
}

void FolvanWall::setGrid(const FolvanGrid& grid) {
  grid_ = grid;
  // The fixed height is what the scroll area scrolls over; rounding up keeps the last fraction of
  // a row.
  setFixedHeight(int(std::ceil(grid.contentHeight())));
  update();
}

void FolvanWall::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QPixmap wall = assetPicture(wall_);
  if (!wall.isNull()) {
    p.drawTiledPixmap(rect(), wall);
  } else {
    p.fillRect(rect(), FColors::secondaryBackground);
  }
  const QPixmap board = assetPicture(board_);
  for (int i = 0; i < grid_.cells; ++i) {
    const QRectF cell = grid_.cellRect(i, width());
    if (!cell.intersects(event->rect())) continue;
    if (!board.isNull()) {
      p.drawPixmap(cell, board, board.rect());
    } else {
      p.fillRect(QRectF(cell.left(), cell.bottom() - 12, cell.width(), 12), FColors::shelveColor1);
    }
  }
}

}  // namespace app
