#include "common/dialog/frame_parts.h"

#include <QAbstractScrollArea>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

#include "app/common/overlay/modal_route.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/f_icons.h"
#include "app/common/values/material_colors.h"
#include "common/widget/kit_paint.h"

namespace app::frame {

Card::Card(std::function<QColor()> fill, qreal radius, bool topOnly, QWidget* parent)
    : QWidget(parent), _fill(std::move(fill)), _radius(radius), _topOnly(topOnly) {
  setLayoutDirection(Qt::RightToLeft);
}

void Card::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // By night the card and the page dimmed behind it are both near black: a hairline edge in the
  // blue grey swatch (3:1 from either) shows where it ends. By day the white card needs none.
  p.setPen(FColors::nightMode ? QPen(FColors::dark10, 1) : QPen(Qt::NoPen));
  p.setBrush(_fill());
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  if (!_topOnly) {
    p.drawRoundedRect(r, _radius, _radius);
    return;
  }
  QPainterPath path;
  path.moveTo(r.left(), r.bottom() + 1);
  path.lineTo(r.left(), r.top() + _radius);
  path.arcTo(QRectF(r.left(), r.top(), 2 * _radius, 2 * _radius), 180, -90);
  path.lineTo(r.right() - _radius, r.top());
  path.arcTo(QRectF(r.right() - 2 * _radius, r.top(), 2 * _radius, 2 * _radius), 90, -90);
  path.lineTo(r.right(), r.bottom() + 1);
  path.closeSubpath();
  p.drawPath(path);
}

namespace {
constexpr int kMarqueeGap = 48;
constexpr int kMarqueeTickMs = 33;
constexpr qreal kMarqueeStep = 1.5;
}  // namespace

MarqueeText::MarqueeText(QString text, int fontSize, std::function<QColor()> color, QWidget* parent)
    : QWidget(parent), _text(std::move(text)), _fontSize(fontSize), _color(std::move(color)), _timer(new QTimer(this)) {
  // Painted, not a label: the text is told to assistive tools by name.
  setAccessibleName(_text);
  setFont(appFont(fontSize));
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  _timer->setInterval(kMarqueeTickMs);
  connect(_timer, &QTimer::timeout, this, [this] {
    const qreal cycle = fontMetrics().horizontalAdvance(_text) + kMarqueeGap;
    _offset += kMarqueeStep;
    if (_offset >= cycle) _offset -= cycle;
    update();
  });
}

bool MarqueeText::isScrolling() const { return fontMetrics().horizontalAdvance(_text) > width(); }

QSize MarqueeText::sizeHint() const {
  return {fontMetrics().horizontalAdvance(_text), fontMetrics().height()};
}
QSize MarqueeText::minimumSizeHint() const { return {0, fontMetrics().height()}; }

void MarqueeText::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (isScrolling() && ModalRoute::animate) {
    _timer->start();
  } else {
    _timer->stop();
    _offset = 0;
  }
}

void MarqueeText::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setPen(_color());
  const int textWidth = fontMetrics().horizontalAdvance(_text);
  const QRectF r = rect();
  if (textWidth <= width()) {
    p.drawText(r, Qt::AlignVCenter | Qt::AlignRight | Qt::AlignAbsolute, _text);
    return;
  }
  // The start of a right-to-left line is its right end: it begins there and moves rightwards.
  p.setClipRect(r);
  const qreal cycle = textWidth + kMarqueeGap;
  for (qreal x = r.right() - textWidth + _offset; x > r.left() - textWidth; x -= cycle)
    p.drawText(QRectF(x, 0, textWidth, r.height()), Qt::AlignVCenter | Qt::AlignRight | Qt::AlignAbsolute, _text);
}

GradientRule::GradientRule(QWidget* parent) : QWidget(parent) {
  setFixedHeight(2);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void GradientRule::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QLinearGradient g(0, 0, width(), 0);
  const int shades[] = {100, 300, 400, 300, 100};
  for (int i = 0; i < 5; ++i) g.setColorAt(i / 4.0, materialColor(MaterialSwatch::grey, shades[i]));
  p.fillRect(QRectF(0, 0, width(), 1.25), g);
}

IconView::IconView(QString icon, int size, std::function<QColor()> color, QWidget* parent)
    : QWidget(parent), _icon(std::move(icon)), _size(size), _color(std::move(color)) {
  setFixedSize(size, size);
}

void IconView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  FIcons::paint(p, QRectF(0, 0, _size, _size), _icon, _color());
}

BodyHost::BodyHost(BodyBuilder builder, QWidget* parent)
    : QWidget(parent), _builder(std::move(builder)), _layout(new QVBoxLayout(this)) {
  _layout->setContentsMargins(0, 0, 0, 0);
  _layout->setSpacing(0);
  setObjectName(QString::fromLatin1(BaseDialog::bodyName));
  rebuild();
}

std::function<void()> BodyHost::rebuildFunction() {
  QPointer<BodyHost> self(this);
  return [self] {
    if (self) self->rebuild();
  };
}

namespace {
// The scrolling views of a body, the body itself first when it is one.
QList<QAbstractScrollArea*> scrollAreasOf(QWidget* body) {
  QList<QAbstractScrollArea*> areas;
  if (auto* own = qobject_cast<QAbstractScrollArea*>(body)) areas << own;
  areas << body->findChildren<QAbstractScrollArea*>();
  return areas;
}
}  // namespace

void BodyHost::rebuild() {
  if (!_builder) return;
  QList<int> positions;
  QPointer<QWidget> old = _body;
  if (old) {
    for (QAbstractScrollArea* area : scrollAreasOf(old))
      positions << area->verticalScrollBar()->value();
  }
  QWidget* fresh = _builder(this, rebuildFunction());
  if (old) {
    _layout->removeWidget(old);
    old->hide();
    old->deleteLater();
  }
  _body = fresh;
  if (!fresh) return;
  _layout->addWidget(fresh);
  fresh->show();
  if (positions.isEmpty()) return;
  // A list laid out anew scrolls back to where the old one stood, as soon as its range
  // allows it.
  const QList<QAbstractScrollArea*> areas = scrollAreasOf(fresh);
  for (int i = 0; i < areas.size() && i < positions.size(); ++i) {
    QScrollBar* bar = areas[i]->verticalScrollBar();
    const int wanted = positions[i];
    bar->setValue(wanted);
    if (bar->value() == wanted) continue;
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(bar, &QScrollBar::rangeChanged, bar, [bar, wanted, connection](int, int max) {
      if (max < wanted) return;
      bar->setValue(wanted);
      QObject::disconnect(*connection);
    });
  }
}

QScrollArea* scrollingList(QWidget* parent, QWidget* content) {
  auto* area = new QScrollArea(parent);
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(true);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setAutoFillBackground(false);
  area->viewport()->setAutoFillBackground(false);
  area->setWidget(content);
  // The keyboard goes from row to row (each scrolls itself into sight), not to the list around them.
  area->setFocusPolicy(Qt::NoFocus);
  // The area fills the widget it is given; the card's fill shows through instead.
  content->setAutoFillBackground(false);
  kit::styleThinScrollBar(area->verticalScrollBar(), FColors::splitterLine);
  return area;
}

}  // namespace app::frame
