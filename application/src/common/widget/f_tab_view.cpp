/*
 * Shows a row of tabs on a card, with a highlight that slides to the chosen one. Tabs are laid out
 * from the right, so index 0 is the rightmost, and the highlight's position is kept as a distance
 * from the right edge of the inner area. A click or a call to select() changes the selection,
 * starts the slide and reports the index. The setters store their value and rebuild, which cancels
 * the slide and goes back to the initial tab. Hit testing and painting share the same geometry
 * helpers, so a change there moves both.
 */
#include "app/common/widget/f_tab_view.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/f_icons.h"
#include "app/common/values/font_size.h"
#include "app/common/values/material_colors.h"
#include "common/widget/kit_paint.h"

namespace app {

namespace {
constexpr qreal kHighlightHeight = 40;
constexpr int kIcon = 25;
constexpr int kBadge = 22;

// A curve that starts and ends slowly; the segment has to finish at (1, 1) for the slide to reach
// its end value.
QEasingCurve easeInOut() {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
  return curve;
}
}  // namespace

FTabView::FTabView(int width, QStringList titles, int initialIndex, QWidget* parent)
    : QWidget(parent), _width(width), _titles(std::move(titles)), _initialIndex(initialIndex), _selected(initialIndex) {
  _slide = new QVariantAnimation(this);
  _slide->setDuration(200);
  _slide->setEasingCurve(easeInOut());
  connect(_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    _highlightOffset = v.toReal();
    update();
  });
  setCursor(Qt::PointingHandCursor);
  rebuild();
}

void FTabView::setTitles(QStringList titles) { _titles = std::move(titles); rebuild(); }
void FTabView::setIcons(std::optional<QStringList> icons) { _icons = std::move(icons); rebuild(); }
void FTabView::setCounts(std::optional<QList<int>> counts) { _counts = std::move(counts); rebuild(); }
void FTabView::setInitialIndex(int index) { _initialIndex = index; rebuild(); }
void FTabView::setHighlightColor(std::optional<QColor> color) { _highlight = color; rebuild(); }
void FTabView::setBackgroundColor(std::optional<QColor> color) { _background = color; rebuild(); }
void FTabView::setCornerRadius(qreal radius) { _radius = radius; rebuild(); }
void FTabView::setMargin(const QMargins& margin) { _margin = margin; rebuild(); }
void FTabView::setInnerSpace(const QMargins& space) { _inner = space; rebuild(); }
void FTabView::setElevation(qreal elevation) { _elevation = elevation; rebuild(); }
void FTabView::setTabWidth(int width) { _width = width; rebuild(); }

// Runs after every setter, so even a new colour drops the tab the user had picked and returns to
// _initialIndex, without calling _onChange. The slide is stopped first, or its next step would
// overwrite the offset set here. The size is fixed again because width, margin and counts all feed
// into sizeHint().
void FTabView::rebuild() {
  _slide->stop();
  _selected = _initialIndex;
  _highlightOffset = _selected * highlightWidth();
  setFixedSize(sizeHint());
  update();
}

QSize FTabView::sizeHint() const {
  // The extra 5 pixels depend on the counts alone, even though badges are drawn only when there
  // are icons too.
  return QSize(_width, (_counts ? 55 : 50) + _margin.top() + _margin.bottom());
}

bool FTabView::showsCounts() const { return _counts.has_value() && _icons.has_value(); }

// The width of one tab, since the tabs share the inner width equally: 320 with side margins of 10,
// no inner space and 3 tabs gives 100. No titles gives 0 rather than a division by zero.
qreal FTabView::highlightWidth() const {
  if (_titles.isEmpty()) return 0;
  return qreal(_width - _margin.left() - _margin.right() - _inner.left() - _inner.right()) / _titles.size();
}

QRectF FTabView::innerRect() const {
  return QRectF(QRect(0, 0, _width, height()).marginsRemoved(_margin).marginsRemoved(_inner));
}

QRectF FTabView::tabRect(int index) const {
  const QRectF inner = innerRect();
  const qreal w = highlightWidth();
  // With an inner area from 10 to 310 and tabs of 100, tab 0 covers 210 to 310 and tab 2 covers 10
  // to 110.
  return QRectF(inner.right() - (index + 1) * w, inner.top(), w, inner.height());
}

// The title with the space before it; nothing for an untitled tab.
qreal FTabView::titleSpan(int index) const {
  const QString& title = _titles[index];
  return title.isEmpty() ? 0 : 10 + QFontMetricsF(appFont(FontSize::small)).horizontalAdvance(title);
}

// Icon, then title, then badge, in reading order from the right; centred as a group.
qreal FTabView::groupRight(int index) const {
  const qreal badgeWidth = showsCounts() ? 8 + kBadge : 0;
  return tabRect(index).center().x() + (kIcon + titleSpan(index) + badgeWidth) / 2;
}

// Follows the group leftwards from its right edge, past the icon, the title and a gap of 8. For a
// tab centred at 260 with a title 27 wide, the group is 25 + 37 + 30 = 92 wide and ends at 306, so
// the badge covers 214 to 236. The result is empty when there is no badge to place.
QRectF FTabView::countRect(int index) const {
  if (!showsCounts() || index < 0 || index >= _titles.size()) return {};
  const qreal right = groupRight(index) - kIcon - titleSpan(index) - 8;
  return QRectF(right - kBadge, tabRect(index).center().y() - kBadge / 2.0, kBadge, kBadge);
}

// Choosing the current tab again still reports it; an index out of range is ignored.
void FTabView::select(int index) {
  if (index < 0 || index >= _titles.size()) return;
  // Takes effect at once, so the titles change colour while the highlight is still on its way.
  _selected = index;
  _slide->stop();
  // Starts from where the highlight is now, so a choice made during a slide does not make it jump.
  _slide->setStartValue(_highlightOffset);
  _slide->setEndValue(index * highlightWidth());
  _slide->start();
  // Called last, so a handler that uses a setter gets the rebuilt state and nothing here
  // overwrites it.
  if (_onChange) _onChange(index);
}

// The control acts on the release, and its press is its own: passed on, a sheet, pager or
// card behind would take it for the start of a drag or a long press of theirs.
void FTabView::mousePressEvent(QMouseEvent* event) { event->setAccepted(event->button() == Qt::LeftButton); }

void FTabView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  for (int i = 0; i < _titles.size(); ++i) {
    // Neighbouring rectangles share an edge, and a point on it goes to the lower index. A release
    // in the margins matches no tab.
    if (tabRect(i).contains(event->position())) {
      select(i);
      return;
    }
  }
}

void FTabView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF card = QRectF(QRect(0, 0, _width, height()).marginsRemoved(_margin));
  const QColor ground = _background.value_or(FColors::primaryBackground);
  kit::paintCard(p, card, _radius, ground, _elevation);
  if (_titles.isEmpty()) return;
  const QColor highlight = _highlight.value_or(materialColor(MaterialSwatch::blue, 900));
  const QRectF inner = innerRect();
  const qreal w = highlightWidth();
  // Once the offset reaches index * w, this lines up with tabRect(index). It is drawn before the
  // tabs so that their content lies on top.
  const QRectF hl(inner.right() - _highlightOffset - w, inner.center().y() - kHighlightHeight / 2, w, kHighlightHeight);
  p.setPen(Qt::NoPen);
  p.setBrush(highlight);
  p.drawRoundedRect(hl, _radius, _radius);

  const QFont titleFont = appFont(FontSize::small);
  const QFont countFont = appFont(FontSize::xxSmall);
  const QFontMetricsF fm(titleFont);
  for (int i = 0; i < _titles.size(); ++i) {
    const QRectF tab = tabRect(i);
    const bool selected = i == _selected;
    const QColor fg = selected ? FColors::white : FColors::primaryTextColor;
    const QString& title = _titles[i];
    if (!_icons) {
      p.setFont(titleFont);
      p.setPen(fg);
      p.drawText(tab, Qt::AlignCenter | Qt::TextSingleLine, title);
      continue;
    }
    // x moves left by the same widths that groupRight() and titleSpan() add up; a gap or font
    // changed in only one place would push the group off centre or onto its badge.
    qreal x = groupRight(i);
    const qreal cy = tab.center().y();
    // The icon list may be shorter than the titles; a tab beyond its end gets an empty name.
    const QString icon = i < _icons->size() ? _icons->at(i) : QString();
    FIcons::paint(p, QRectF(x - kIcon, cy - kIcon / 2.0, kIcon, kIcon), icon, fg);
    x -= kIcon;
    if (!title.isEmpty()) {
      x -= 10;
      const qreal tw = fm.horizontalAdvance(title);
      p.setFont(titleFont);
      p.setPen(fg);
      p.drawText(QRectF(x - tw, tab.top(), tw, tab.height()), Qt::AlignCenter | Qt::TextSingleLine, title);
      x -= tw;
    }
    if (showsCounts()) {
      const QRectF badge = countRect(i);
      p.setPen(Qt::NoPen);
      p.setBrush(fg);
      p.drawEllipse(badge);
      p.setFont(countFont);
      // The number is cut out of its badge in the colour behind the badge: the badge takes the
      // title's colour, which by night is light, so a fixed white number would vanish in it.
      p.setPen(selected ? highlight : ground);
      // A tab beyond the end of the counts shows 0.
      const int count = i < _counts->size() ? _counts->at(i) : 0;
      p.drawText(badge, Qt::AlignCenter, QString::number(count));
    }
  }
}

}  // namespace app
