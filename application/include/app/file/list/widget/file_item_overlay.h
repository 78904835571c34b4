#pragma once

#include <QImage>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "app/common/common_export.h"
#include "app/common/widget/menu_model.h"

class QVariantAnimation;

namespace app {

// The layer in which a file item shows a menu beside itself: the window blurred and darkened,
// a copy of the item at its own place, a card of entries next to it and, for the context menu,
// a row of the six label colours above the card. An entry or a label closes the layer and then
// reports its key (an entry's `value`, "" without one; "label_<n>" for a label); a click
// anywhere else, Esc or Back close it without a report. One layer at a time in a window:
// showing one closes any other there.
class FOLVAN_APP_EXPORT FileItemOverlay : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kMenuWidth = 180;
  static constexpr double kEntryHeight = 56;
  static constexpr int kFadeMs = 250;

  // Where the entry card stands, from the usable window size, the item's corner and size and
  // the number of entries; `scrolls` tells whether the entries scroll inside it. With an
  // `anchor` (window coordinates: the pointer, or the row's place for the menu key) the menu
  // (the label row when `labelRow`, then the card) opens there, as a context menu does,
  // instead of beside the item.
  struct Placement {
    QRectF card;
    bool scrolls = false;
  };
  static Placement place(QSizeF screen, QPointF offset, QSizeF item, int entries, bool isRow,
                         std::optional<QPointF> anchor = std::nullopt, bool labelRow = false);

  // Shows the layer over the window of `item`. `label` 0 to 6 shows the label row with that
  // label checked; -1 shows none. `onClicked` gets the key after the layer is gone; `onHidden`
  // runs whenever it goes. `globalAnchor`: where the card opens, in screen coordinates.
  static FileItemOverlay* show(QWidget* item, const QPixmap& itemCopy, QList<MenuModel> entries, bool isRow,
                               int label, std::function<void(const QString&)> onClicked,
                               std::function<void()> onHidden = {},
                               std::optional<QPoint> globalAnchor = std::nullopt);
  // The layer shown in that window, or nullptr.
  static FileItemOverlay* shownIn(const QWidget* window);
  // Where the menu key opens a row's menu (it has no pointer): just inside the row's reading
  // start, halfway down, in screen coordinates.
  static QPoint menuKeyAnchor(const QWidget* row);
  // Off for tests and pictures: the layer appears and goes at once.
  static bool animate;

  QRectF cardRect() const { return placement_.card; }
  bool scrolls() const { return placement_.scrolls; }
  QRectF itemRect() const { return QRectF(offset_, size_); }
  // Empty when the layer has no label row.
  QRectF labelRowRect() const;
  // Circle n (1 to 6) of the label row.
  QRectF labelCircleRect(int n) const;
  // Entry i as it stands now (scrolled); may lie outside the card.
  QRectF entryRect(int i) const;
  const QList<MenuModel>& entries() const { return entries_; }
  // An entry was chosen or the layer was told to go: it is fading out.
  bool closing() const { return closing_; }
  int label() const { return label_; }

  // Fades out, removes the layer, then reports `key` when it is not null.
  void dismiss(const QString& key = QString());

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  FileItemOverlay(QWidget* window, QPointF offset, QSizeF size, const QPixmap& itemCopy, QList<MenuModel> entries,
                  bool isRow, int label, std::function<void(const QString&)> onClicked, std::function<void()> onHidden,
                  std::optional<QPointF> anchor);
  void finish(const QString& key);
  void layOut();

  QImage behind_;
  QPixmap item_;
  QPointF offset_;
  QSizeF size_;
  QList<MenuModel> entries_;
  bool isRow_ = false;
  std::optional<QPointF> anchor_;
  int label_ = -1;
  Placement placement_;
  double scroll_ = 0;
  std::function<void(const QString&)> onClicked_;
  std::function<void()> onHidden_;
  double opacity_ = 1;
  double scale_ = 1;
  bool closing_ = false;
};

}  // namespace app
