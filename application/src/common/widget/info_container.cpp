/*
 * A read-only box that shows a text centred in at most three lines inside a rounded, outlined
 * frame. The full text stays in _text, while the label holds only what fits; each resize works out
 * the cut again from the full text, so widening the box brings words back.
 */
#include "app/common/widget/info_container.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVBoxLayout>

#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/widget/text_label.h"

namespace app {

namespace {
constexpr int kInfoLines = 3;
constexpr int kInfoTextSize = 18;
}  // namespace

InfoContainer::InfoContainer(const QString& text, const QMargins& padding, const QMargins& margin, QWidget* parent)
    : QWidget(parent), _text(text), _margin(margin) {
  setObjectName(QStringLiteral("infoContainer"));
  auto* column = new QVBoxLayout(this);
  // The extra pixel on each side leaves room for the outline that paintEvent() draws inside the
  // margin.
  column->setContentsMargins(margin + padding + QMargins(1, 1, 1, 1));
  // By night the read-only ground is lighter than the page: the secondary text reads on it at 4.2:1
  // only, the primary at 8:1.
  _label = textLabel(text, kInfoTextSize, FColors::nightMode ? FColors::primaryTextColor : FColors::secondaryTextColor,
                     this);
  _label->setAlignment(Qt::AlignCenter);
  _label->setWordWrap(true);
  column->addWidget(_label);
  // The box takes the width it can get but does not grow higher than its content asks for.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
}

QString InfoContainer::shownText() const { return _label->text(); }

void InfoContainer::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  elide();
}

// Lays the text out in the label's width and keeps the first three lines, the last one cut.
void InfoContainer::elide() {
  const int width = _label->width();
  if (width <= 0) return;
  const QFontMetrics metrics(_label->font());
  QTextLayout layout(_text, _label->font());
  layout.beginLayout();
  QString shown;
  int lines = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    // The third line takes all the remaining text, not just its own part, so that the ellipsis
    // appears when more follows. simplified() turns line breaks into spaces to keep it on one
    // line. A text of two lines never gets here and is shown whole.
    if (++lines == kInfoLines) {
      const QString rest = _text.mid(line.textStart()).simplified();
      shown += metrics.elidedText(rest, Qt::ElideRight, width);
      break;
    }
    // The pieces are joined without a separator, because a line's length includes the spaces at
    // its end.
    shown += _text.mid(line.textStart(), line.textLength());
  }
  layout.endLayout();
  // A new text can change the label's size hint and lead to another resize; comparing first ends
  // that cycle once the cut is stable.
  if (_label->text() != shown) _label->setText(shown);
}

void InfoContainer::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).marginsRemoved(QMarginsF(_margin)).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath path;
  path.addRoundedRect(box, 15, 15);
  painter.fillPath(path, FColors::readonlyInputBg);
  painter.setPen(QPen(FColors::tableBackground, 1));
  painter.drawPath(path);
}

}  // namespace app
