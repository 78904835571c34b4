#include "app/common/widget/text_label.h"

#include <QLabel>
#include <QPalette>

#include "app/common/values/f_fonts.h"

namespace app {

QLabel* textLabel(const QString& text, int size, const QColor& color, QWidget* parent, QFont::Weight weight) {
  auto* label = new QLabel(text, parent);
  label->setFont(appFont(size, weight));
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, color);
  label->setPalette(pal);
  return label;
}

}  // namespace app
