/*
 * Builds preset labels: textLabel sets font and colour, and the two others add centring, wrapping
 * and their own behaviour on top of it.
 */
#include "app/common/widget/text_label.h"

#include <QLabel>

#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/font_size.h"
#include "app/common/values/live_color.h"
#include "app/common/values/material_colors.h"

namespace app {

QLabel* textLabel(const QString& text, int size, const QColor& color, QWidget* parent, QFont::Weight weight) {
  auto* label = new QLabel(text, parent);
  label->setFont(appFont(size, weight));
  setLiveColor(label, QPalette::WindowText, color);
  return label;
}

QLabel* emptyListLabel(const QString& text, QWidget* parent) {
  QLabel* label = textLabel(text, 18, FColors::secondaryTextColor, parent);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  // Markup characters in the text are shown literally instead of being detected as rich text.
  label->setTextFormat(Qt::PlainText);
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

QLabel* refusalLabel(const QString& text, QWidget* parent) {
  // The red shade is chosen once, from the night mode in force at creation.
  QLabel* label = textLabel(text, FontSize::medium, materialColor(MaterialSwatch::red, FColors::nightMode ? 300 : 700), parent);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  QSizePolicy keep = label->sizePolicy();
  // Keeps the label's room in the layout while hidden, so showing it moves nothing.
  keep.setRetainSizeWhenHidden(true);
  label->setSizePolicy(keep);
  label->hide();
  return label;
}

}  // namespace app
