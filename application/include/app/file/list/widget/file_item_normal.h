#pragma once

#include "app/file/list/widget/file_widget.h"

namespace app {

// The card form of a file item: the picture with the label ribbon, code and status icons above
// a panel of the customer, base facts, prices, address, registrar and date, and the notes strip.
class FOLVAN_APP_EXPORT FileItemNormal : public FileWidget {
  Q_OBJECT

 public:
  static constexpr int kTopHeight = 135;
  static constexpr int kHeight = 372;

  using FileWidget::FileWidget;

  QSize sizeHint() const override { return {230, kHeight}; }
  // Where the notes strip stands.
  QRectF notesArea() const override;

 protected:
  void paintContent(QPainter& painter, const QRectF& area) override;

 private:
  void paintTop(QPainter& painter, const QRectF& box);
  void paintBottom(QPainter& painter, const QRectF& box);
  void paintRegistrar(QPainter& painter, const QRectF& box);
};

}  // namespace app
