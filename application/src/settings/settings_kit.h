#pragma once

// Small pieces the settings pages share: a rounded card, a text line and the centred column.

#include <QLabel>
#include <QPainter>
#include <QWidget>

#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/live_color.h"

namespace app::settings_kit {

// Page content stands in a centred column at most 700 wide.
inline int sideMargin(int width) { return width > 700 ? (width - 700) / 2 : 0; }

// A card in the palette's card colour; its layout is the caller's.
class Card : public QWidget {
 public:
  explicit Card(qreal radius = 10, QWidget* parent = nullptr) : QWidget(parent), radius_(radius) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(FColors::cardBg);
    p.drawRoundedRect(QRectF(rect()), radius_, radius_);
  }

 private:
  qreal radius_;
};

// Given one of FColors' own colours, the text follows a switch of day and night.
inline QLabel* text(const QString& value, int size, const QColor& color, bool bold = false) {
  auto* label = new QLabel(value);
  label->setFont(appFont(size, bold ? QFont::Bold : QFont::Normal));
  setLiveColor(label, QPalette::WindowText, color);
  label->setWordWrap(true);
  return label;
}

// A one-pixel line in the secondary background colour.
inline QWidget* divider() {
  auto* line = new QWidget;
  line->setFixedHeight(1);
  line->setAutoFillBackground(true);
  setLiveColor(line, QPalette::Window, FColors::secondaryBackground);
  return line;
}

}  // namespace app::settings_kit
