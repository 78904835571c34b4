#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

#include "app/common/common_export.h"

namespace app {

// The geometry shared by a wall of binders, its boards and its wall picture: columns, the cell
// (2.2 times as high as wide) and how many cells the boards fill.
struct FOLVAN_APP_EXPORT FolvanGrid {
  int columns = 1;
  double cellWidth = 0;
  double cellHeight = 0;
  int cells = 0;

  int rows() const { return columns > 0 ? (cells + columns - 1) / columns : 0; }
  double contentHeight() const { return rows() * cellHeight; }
  // The cell of entry `index`; the first stands at the right edge (right to left).
  QRectF cellRect(int index, double width) const;
  // The entry under a point of the content, or -1.
  int indexAt(QPointF point, double width) const;

  // As many columns as fit tiles of at least `minWidth`, at most `maxColumns`.
  static int columnsFor(double width, int maxColumns, int minWidth);
  // The binder list's wall: enough boards to cover the window and one row more, or all the
  // entries in whole rows when they are more.
  static FolvanGrid forList(double width, double height, int itemSize, int entries);
  // The colour list's wall: the 48 binder colours in whole rows.
  static FolvanGrid forColours(double width);
};

// A picture of the downloaded assets, read once and kept; a null pixmap when the file is
// missing or unreadable.
FOLVAN_APP_EXPORT QPixmap assetPicture(const QString& path);
// The same picture scaled to a size (aspect ignored), kept in the pixmap cache.
FOLVAN_APP_EXPORT QPixmap assetPicture(const QString& path, const QSize& size);

// The scrolling content of a wall: the wall picture repeated over it and a board picture in
// every cell, under whatever stands on them (child widgets or a subclass's own painting).
class FOLVAN_APP_EXPORT FolvanWall : public QWidget {
  Q_OBJECT

 public:
  explicit FolvanWall(QWidget* parent = nullptr);

  void setPictures(const QString& wall, const QString& board);
  void setGrid(const FolvanGrid& grid);
  const FolvanGrid& grid() const { return grid_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  FolvanGrid grid_;
  QString wall_;
  QString board_;
};

}  // namespace app
