#include "app/common/widget/simple_menu_widget.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QPainter>
#include <QTextLayout>

#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/f_icons.h"
#include "app/common/values/font_size.h"
#include "common/widget/kit_paint.h"

namespace app {

namespace {
constexpr int kSide = 15;
constexpr int kVertical = 10;
constexpr int kIcon = 22;
constexpr int kIconGap = 10;
constexpr int kDescriptionGap = 4;
constexpr int kMaxDescriptionLines = 5;
}  // namespace

int MenuModel::reportedId(const QList<MenuModel>& menu, const MenuModel& row) {
  if (row.id) return *row.id;
  return static_cast<int>(menu.indexOf(row));
}

SimpleMenuWidget::SimpleMenuWidget(MenuModel model, QWidget* parent) : QWidget(parent), _model(std::move(model)) {
  setCursor(Qt::PointingHandCursor);
  // Tab reaches it; a click taps it without moving the focus.
  setFocusPolicy(Qt::TabFocus);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

qreal SimpleMenuWidget::textWidth(int width) const {
  return width - 2 * kSide - (_model.icon.isEmpty() ? 0 : kIcon + kIconGap);
}

// The description cut to five lines at the given width, lines joined by newlines.
QString SimpleMenuWidget::descriptionLines(qreal width, int* lineCount) const {
  *lineCount = 0;
  if (_model.description.isEmpty() || width <= 0) return {};
  QTextLayout layout(_model.description, appFont(FontSize::xSmall));
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setTextDirection(layoutDirection());
  layout.setTextOption(option);
  QStringList lines;
  layout.beginLayout();
  while (lines.size() < kMaxDescriptionLines) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    lines << _model.description.mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  *lineCount = static_cast<int>(lines.size());
  return lines.join(QLatin1Char('\n'));
}

int SimpleMenuWidget::heightForWidth(int width) const {
  const QFontMetrics title(appFont(_model.titleSize));
  int h = title.height();
  int lines = 0;
  descriptionLines(textWidth(width), &lines);
  if (lines > 0) h += kDescriptionGap + lines * QFontMetrics(appFont(FontSize::xSmall)).lineSpacing();
  if (!_model.icon.isEmpty()) h = qMax(h, kIcon);
  return h + 2 * kVertical;
}

QSize SimpleMenuWidget::sizeHint() const {
  const int w = qMax(200, QFontMetrics(appFont(_model.titleSize)).horizontalAdvance(_model.title) + 2 * kSide +
                              (_model.icon.isEmpty() ? 0 : kIcon + kIconGap));
  return QSize(w, heightForWidth(width() > 0 ? width() : w));
}

void SimpleMenuWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // A painter starts without a direction and reads "leading" as left: give it the row's.
  p.setLayoutDirection(layoutDirection());
  if (_hover) p.fillRect(rect(), kit::highlightOver(FColors::primaryBackground, false));
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const qreal tw = textWidth(width());
  // The icon leads; the text column fills the rest.
  qreal textLeft = kSide;
  if (!_model.icon.isEmpty()) {
    const qreal iconX = rtl ? width() - kSide - kIcon : kSide;
    FIcons::paint(p, QRectF(iconX, (height() - kIcon) / 2.0, kIcon, kIcon), _model.icon,
                  _model.iconColor.value_or(FColors::secondaryIconColor));
    if (!rtl) textLeft += kIcon + kIconGap;
  }
  // Leading: the painter turns it to the right in a right-to-left widget.
  const Qt::Alignment start = Qt::AlignLeading;
  int lines = 0;
  const QString description = descriptionLines(tw, &lines);
  const QFontMetrics titleMetrics(appFont(_model.titleSize));
  const int descHeight = lines > 0 ? kDescriptionGap + lines * QFontMetrics(appFont(FontSize::xSmall)).lineSpacing() : 0;
  qreal y = (height() - titleMetrics.height() - descHeight) / 2.0;
  p.setFont(appFont(_model.titleSize));
  p.setPen(_model.titleColor.value_or(FColors::secondaryTextColor));
  p.drawText(QRectF(textLeft, y, tw, titleMetrics.height()), start | Qt::AlignVCenter | Qt::TextSingleLine,
             _model.title);
  if (lines > 0) {
    y += titleMetrics.height() + kDescriptionGap;
    p.setFont(appFont(FontSize::xSmall));
    p.setPen(FColors::tertiaryTextColor);
    p.drawText(QRectF(textLeft, y, tw, descHeight), start | Qt::AlignTop, description);
  }
}

// The control acts on the release, and its press is its own: passed on, a sheet, pager or
// card behind would take it for the start of a drag or a long press of theirs.
void SimpleMenuWidget::mousePressEvent(QMouseEvent* event) { event->setAccepted(event->button() == Qt::LeftButton); }

void SimpleMenuWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
}

void SimpleMenuWidget::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      if (_onTap) _onTap();
      return;
    case Qt::Key_Down:
    case Qt::Key_Up: {
      // The next or previous row of the same list; past the first one, what stands before the
      // list (a dialog's search field).
      const bool down = event->key() == Qt::Key_Down;
      QList<SimpleMenuWidget*> rows;
      if (parentWidget())
        for (QObject* child : parentWidget()->children())
          if (auto* row = qobject_cast<SimpleMenuWidget*>(child); row && row->isVisible()) rows << row;
      const qsizetype at = rows.indexOf(this);
      if (down && at + 1 < rows.size()) rows[at + 1]->setFocus(Qt::TabFocusReason);
      else if (!down && at > 0) rows[at - 1]->setFocus(Qt::TabFocusReason);
      else if (!down) focusPreviousChild();
      return;
    }
    default:
      QWidget::keyPressEvent(event);
  }
}

void SimpleMenuWidget::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  // A row reached by the keyboard is scrolled into sight.
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* area = qobject_cast<QScrollArea*>(w)) {
      area->ensureWidgetVisible(this, 0, 0);
      break;
    }
}

void SimpleMenuWidget::enterEvent(QEnterEvent*) {
  _hover = true;
  update();
}

void SimpleMenuWidget::leaveEvent(QEvent*) {
  _hover = false;
  update();
}

}  // namespace app
