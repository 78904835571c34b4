#include "app/common/plugins/widget/folvan_attribution_widget.h"

#include <QEvent>

#include "app/common/values/f_colors.h"

namespace app {

FolvanAttributionWidget::FolvanAttributionWidget(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setObjectName(QStringLiteral("mapAttribution"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAutoFillBackground(true);
  // The text is Latin and reads left to right whatever the page's direction.
  setLayoutDirection(Qt::LeftToRight);
  QFont font(QStringLiteral("roboto"));
  font.setPixelSize(12);
  setFont(font);
  setContentsMargins(2, 1, 4, 1);
  applyColors();
}

void FolvanAttributionWidget::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
    // Re-read the day or night colours without looping on our own palette change.
    static thread_local bool applying = false;
    if (!applying) {
      applying = true;
      applyColors();
      applying = false;
    }
  }
  QLabel::changeEvent(event);
}

void FolvanAttributionWidget::applyColors() {
  QPalette p = palette();
  p.setColor(QPalette::Window, FColors::primaryBackground.isValid() ? FColors::primaryBackground : QColor(Qt::white));
  p.setColor(QPalette::WindowText,
             FColors::secondaryTextColor.isValid() ? FColors::secondaryTextColor : QColor(0x75, 0x75, 0x75));
  setPalette(p);
}

}  // namespace app
