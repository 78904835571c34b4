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
  // The label ribbon over the picture, and how deep its notched ends cut in.
  static constexpr double kRibbonWidth = 150;
  static constexpr double kRibbonNotch = 30;

  // The font of the code on the ribbon: a longer word (a draft's) is drawn smaller so that it
  // stands clear of the notches.
  static QFont codeFont(const QString& code);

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
