/*
 * Shows a count in a blue pill, and paints a named icon in a colour asked for at each repaint.
 * Both widgets let mouse events through to what lies beneath them.
 */
#include "app/common/widget/count_pill.h"

#include <QPainter>

#include <algorithm>

#include "app/common/values/f_fonts.h"
#include "app/common/values/f_icons.h"
#include "app/common/values/material_colors.h"

namespace app {

CountPill::CountPill(QWidget* parent) : QLabel(parent) {
  // The application's font stands in for the count's own figures font.
  QFont font = appFont(14, QFont::Medium);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
  setFont(font);
  setFixedHeight(kHeight);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CountPill::setCount(qint64 count) {
  setText(QString::number(count));
  // Measured with the font set in the constructor, plus 16 for both ends: digits 30 wide ask for
  // 46. The height is the lower limit, so a short count gives a circle.
  setFixedWidth(std::max(kHeight, fontMetrics().horizontalAdvance(text()) + 16));
}

void CountPill::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(materialColor(MaterialSwatch::blue, 900));
  p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
  p.setPen(Qt::white);
  p.setFont(font());
  p.drawText(rect(), Qt::AlignCenter, text());
}

RowIcon::RowIcon(QString icon, int size, std::function<QColor()> color, QWidget* parent)
    : QWidget(parent), icon_(std::move(icon)), color_(std::move(color)) {
  setFixedSize(size, size);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void RowIcon::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The function is called on every paint, so color_ must hold one.
  FIcons::paint(p, QRectF(rect()), icon_, color_());
}

}  // namespace app
