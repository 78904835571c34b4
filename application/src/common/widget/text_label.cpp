#include "app/common/widget/text_label.h"

#include <QLabel>

#include "app/common/values/f_fonts.h"
#include "app/common/values/live_color.h"

namespace app {

QLabel* textLabel(const QString& text, int size, const QColor& color, QWidget* parent, QFont::Weight weight) {
  auto* label = new QLabel(text, parent);
  label->setFont(appFont(size, weight));
  setLiveColor(label, QPalette::WindowText, color);
  return label;
}

}  // namespace app
