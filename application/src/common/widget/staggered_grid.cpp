/*
 * Two layouts that place items of uneven size. The staggered one gives its columns equal width and
 * drops each item into the column that is shortest so far; the chip one fills fixed rows column by
 * column, each chip keeping its own width. In both, one arrange pass serves measuring and placing:
 * apply is false for size hints and true from setGeometry, so the two results agree.
 */
#include "app/common/widget/staggered_grid.h"

#include <QWidget>

#include <algorithm>
#include <vector>

namespace app {

namespace {

bool gridRightToLeft(const QLayout* layout) {
  const QWidget* parent = layout->parentWidget();
  // Without a parent widget there is no direction to ask for, so right to left is assumed.
  return parent ? parent->layoutDirection() == Qt::RightToLeft : true;
}

int gridItemHeight(QLayoutItem* item, int width) {
  return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
}

}  // namespace

StaggeredGridLayout::StaggeredGridLayout(int columns, int spacing, QWidget* parent)
    : QLayout(parent), _columns(std::max(1, columns)), _gap(spacing) {
  setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items, and takeAt unlinks each before it is deleted. Deleting a widget's
// item leaves the widget itself to its parent.
StaggeredGridLayout::~StaggeredGridLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void StaggeredGridLayout::setColumns(int columns) {
  _columns = std::max(1, columns);
  invalidate();
}

void StaggeredGridLayout::addItem(QLayoutItem* item) { _items.append(item); }

QLayoutItem* StaggeredGridLayout::itemAt(int index) const {
  return index >= 0 && index < _items.size() ? _items.at(index) : nullptr;
}

QLayoutItem* StaggeredGridLayout::takeAt(int index) {
  return index >= 0 && index < _items.size() ? _items.takeAt(index) : nullptr;
}

QSize StaggeredGridLayout::sizeHint() const { return QSize(200, heightForWidth(200)); }

QSize StaggeredGridLayout::minimumSize() const { return QSize(0, 0); }

int StaggeredGridLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

void StaggeredGridLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  arrange(rect, true);
}

int StaggeredGridLayout::arrange(const QRect& rect, bool apply) const {
  // With 3 columns and a gap of 10, a width of 320 gives (320 - 20) / 3 = 100. The floor of 1
  // keeps narrow rects from giving zero or negative widths.
  const int columnWidth = std::max(1, (rect.width() - (_columns - 1) * _gap) / _columns);
  std::vector<int> heights(std::size_t(_columns), 0);
  const bool rtl = gridRightToLeft(this);
  for (QLayoutItem* item : _items) {
    // Ties go to the lowest column, since min_element returns the first smallest entry.
    const auto shortest = std::min_element(heights.begin(), heights.end());
    const int column = int(shortest - heights.begin());
    const int h = gridItemHeight(item, columnWidth);
    const int offset = column * (columnWidth + _gap);
    // QRect::right() is x + width - 1, hence the + 1. At width 320, column 0 lands at x = 220 when
    // mirrored and at 0 otherwise.
    const int x = rtl ? rect.right() + 1 - offset - columnWidth : rect.x() + offset;
    // The gap goes only between items: a column at height 40 with a gap of 10 puts the next item
    // at 50.
    const int y = rect.y() + *shortest + (*shortest > 0 ? _gap : 0);
    if (apply) item->setGeometry(QRect(x, y, columnWidth, h));
    *shortest = y - rect.y() + h;
  }
  // At least one column exists, so there is a maximum to read; with no items it is 0.
  return *std::max_element(heights.begin(), heights.end());
}

ColumnChipGridLayout::ColumnChipGridLayout(int rows, int spacing, QWidget* parent)
    : QLayout(parent), _rows(std::max(1, rows)), _gap(spacing) {
  setContentsMargins(0, 0, 0, 0);
}

ColumnChipGridLayout::~ColumnChipGridLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void ColumnChipGridLayout::addItem(QLayoutItem* item) { _items.append(item); }

QLayoutItem* ColumnChipGridLayout::itemAt(int index) const {
  return index >= 0 && index < _items.size() ? _items.at(index) : nullptr;
}

QLayoutItem* ColumnChipGridLayout::takeAt(int index) {
  return index >= 0 && index < _items.size() ? _items.takeAt(index) : nullptr;
}

// The empty rect is harmless here, because the returned size depends only on the items.
QSize ColumnChipGridLayout::sizeHint() const { return arrange(QRect(), false); }

void ColumnChipGridLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  arrange(rect, true);
}

QSize ColumnChipGridLayout::arrange(const QRect& rect, bool apply) const {
  int rowHeight = 0;
  for (QLayoutItem* item : _items) rowHeight = std::max(rowHeight, item->sizeHint().height());
  const bool rtl = gridRightToLeft(this);
  int used = 0;
  for (int start = 0; start < _items.size(); start += _rows) {
    int columnWidth = 0;
    for (int i = start; i < std::min<int>(start + _rows, int(_items.size())); ++i)
      columnWidth = std::max(columnWidth, _items[i]->sizeHint().width());
    if (apply) {
      for (int i = start; i < std::min<int>(start + _rows, int(_items.size())); ++i) {
        const int w = _items[i]->sizeHint().width();
        // Each chip is aligned to the starting edge of its column, so a chip narrower than the
        // column leaves its spare room on the far side.
        const int x = rtl ? rect.right() + 1 - used - w : rect.x() + used;
        _items[i]->setGeometry(QRect(x, rect.y() + (i - start) * (rowHeight + _gap), w, rowHeight));
      }
    }
    used += columnWidth + _gap;
  }
  // Takes back the gap added after the last column; with no items there is none to take.
  if (used > 0) used -= _gap;
  // Counts _rows in full even when fewer chips exist: 3 rows of 32 with a gap of 8 make 112.
  return QSize(used, _rows * rowHeight + (_rows - 1) * _gap);
}

}  // namespace app
