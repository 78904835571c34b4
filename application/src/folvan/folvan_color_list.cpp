/*
 * Shows the binder colours as pictures on a brick wall inside a scroll area and reports the code
 * of the one clicked. The inner widget draws the pictures and turns a click into a code, while the
 * scroll area chooses the grid from its own width. Codes start at 1 and grid cells at 0, so code
 * and cell differ by one.
 */
#include "app/folvan/folvan_color_list.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QScrollBar>

#include "app/common/util/utility.h"

namespace app {

class FolvanColorList::Binders : public FolvanWall {
 public:
  explicit Binders(std::function<void(int)> onSelect) : onSelect_(std::move(onSelect)) {
    setObjectName(QStringLiteral("folvanColorBinders"));
    setCursor(Qt::PointingHandCursor);
    setPictures(Utility::getImage(QStringLiteral("general/img_wall_brick")), Utility::getShelfColorDrawable(0));
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    FolvanWall::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    for (int code = 1; code <= kColours; ++code) {
      const QRectF cell = grid().cellRect(code - 1, width());
      if (!cell.intersects(event->rect())) continue;
      const QPixmap picture = assetPicture(Utility::getFolvanDrawable(code));
      if (!picture.isNull()) {
        p.drawPixmap(cell, picture, picture.rect());
      } else {
        // Without a picture, a rounded box in the code's colour stands in: a cell 100 wide loses
        // 15 on each side.
        p.setPen(Qt::NoPen);
        p.setBrush(Utility::getFolvanColor(code));
        p.drawRoundedRect(cell.adjusted(cell.width() * 0.15, cell.height() * 0.1, -cell.width() * 0.15,
                                        -cell.height() * 0.12),
                          8, 8);
      }
    }
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    const int index = grid().indexAt(event->position(), width());
    // A release outside the cells, or on a cell past the last colour, selects nothing.
    if (index < 0 || index >= kColours) return;
    if (onSelect_) onSelect_(index + 1);
  }

 private:
  std::function<void(int)> onSelect_;
};

FolvanColorList::FolvanColorList(std::function<void(int)> onSelect, QWidget* parent)
    : QScrollArea(parent), binders_(new Binders(std::move(onSelect))) {
  setObjectName(QStringLiteral("folvanColorList"));
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setWidgetResizable(true);
  setWidget(binders_);
}

const FolvanGrid& FolvanColorList::grid() const { return binders_->grid(); }

QRectF FolvanColorList::binderRect(int code) const { return grid().cellRect(code - 1, binders_->width()); }

QWidget* FolvanColorList::content() const { return binders_; }

void FolvanColorList::resizeEvent(QResizeEvent* event) {
  // The grid follows the new width, so it is set before the base class lays out the content.
  binders_->setGrid(FolvanGrid::forColours(event->size().width()));
  QScrollArea::resizeEvent(event);
}

}  // namespace app
