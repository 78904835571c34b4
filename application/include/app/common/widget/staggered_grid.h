#pragma once

#include <QLayout>
#include <QList>

#include "app/common/common_export.h"

namespace app {

// A masonry grid: equal columns, each item put under the column that is shortest so far, the
// first column at the start edge (the right in right-to-left). Items keep their height for the
// column width.
class FOLVAN_APP_EXPORT StaggeredGridLayout : public QLayout {
 public:
  StaggeredGridLayout(int columns, int spacing, QWidget* parent = nullptr);
  ~StaggeredGridLayout() override;

  void setColumns(int columns);
  int columns() const { return _columns; }

  void addItem(QLayoutItem* item) override;
  int count() const override { return int(_items.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  void setGeometry(const QRect& rect) override;
  Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }

 private:
  int arrange(const QRect& rect, bool apply) const;

  QList<QLayoutItem*> _items;
  int _columns;
  int _gap;
};

// Chips in a fixed number of rows filled column by column (the first column at the start
// edge); a column is as wide as its widest chip. Grows sideways, for a sideways scroll.
class FOLVAN_APP_EXPORT ColumnChipGridLayout : public QLayout {
 public:
  ColumnChipGridLayout(int rows, int spacing, QWidget* parent = nullptr);
  ~ColumnChipGridLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override { return int(_items.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  QSize sizeHint() const override;
  QSize minimumSize() const override { return sizeHint(); }
  void setGeometry(const QRect& rect) override;

 private:
  QSize arrange(const QRect& rect, bool apply) const;

  QList<QLayoutItem*> _items;
  int _rows;
  int _gap;
};

}  // namespace app
