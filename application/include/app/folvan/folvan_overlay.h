#pragma once

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "app/common/common_export.h"
#include "app/common/widget/menu_model.h"

class QVariantAnimation;

namespace app {

// A binder tile lifted over a blurred, darkened picture of its window, with a card of its
// menu beside, below or above it. A row closes the overlay at once and reports its id; a
// click beside the card fades the overlay out; the back key closes it at once. One overlay at
// a time: showing one closes any other.
class FOLVAN_APP_EXPORT FolvanOverlay : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kCardWidth = 200;
  static constexpr int kRowHeight = 48;
  static constexpr int kFadeMs = 250;
  static constexpr double kBlurSigma = 5;

  // Where the card's top-left corner goes for a tile at `offset` of `size` in a window of
  // `screen`, with a card `menuHeight` high.
  static QPointF placeCard(QSizeF screen, QPointF offset, QSizeF size, double menuHeight);

  // Shows the menu over the window of `tile`; `tileCopy` is drawn where the tile stands.
  // `entries` is read when the card is drawn, so later changes to it show.
  static FolvanOverlay* show(QWidget* tile, const QPixmap& tileCopy,
                             std::shared_ptr<const QList<MenuModel>> entries,
                             std::function<void(int id)> onClicked);
  // Shows the colour picker: a card of `codes`, three to a row, scrolling inside the card.
  static FolvanOverlay* showColorPicker(QWidget* tile, const QPixmap& tileCopy, std::vector<int> codes,
                                        std::function<void(int code)> onColor);
  static constexpr int kPickerHeight = 200;
  // A picture of `window` blurred as the overlay's ground (device pixels, ratio set).
  static QImage blurredWindow(QWidget* window);
  // The overlay shown now, or nullptr.
  static FolvanOverlay* current();
  // Closes the overlay shown now at once; false when none is shown.
  static bool closeCurrent();
  // Off for tests and pictures: the overlay appears and goes at once.
  static bool animate;

  QRectF cardRect() const;
  QRectF tileRect() const { return QRectF(offset_, size_); }
  QRectF rowRect(int row) const;
  bool isColorPicker() const { return picker_; }
  // The cell of the picker's `index`th colour, in the overlay's coordinates (scrolled).
  QRectF colorCell(int index) const;
  const std::vector<int>& colorCodes() const { return codes_; }
  // Fades out, then closes (a click beside the card).
  void dismiss();
  // Closes at once.
  void closeNow();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  FolvanOverlay(QWidget* window, QPointF offset, QSizeF size, const QPixmap& tileCopy,
                std::shared_ptr<const QList<MenuModel>> entries, std::function<void(int)> onClicked);
  int rowAt(QPointF point) const;
  int colorAt(QPointF point) const;
  double pickerContentHeight() const;
  void start(QWidget* window);

  QImage behind_;
  QPixmap tile_;
  QPointF offset_;
  QSizeF size_;
  double menuHeight_ = 0;
  std::shared_ptr<const QList<MenuModel>> entries_;
  std::function<void(int)> onClicked_;
  QVariantAnimation* fade_ = nullptr;
  QVariantAnimation* pop_ = nullptr;
  double opacity_ = 1;
  double scale_ = 1;
  bool closing_ = false;
  bool picker_ = false;
  std::vector<int> codes_;
  std::function<void(int)> onColor_;
  double pickerScroll_ = 0;
  static QPointer<FolvanOverlay> current_;
};

}  // namespace app
