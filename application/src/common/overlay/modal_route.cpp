#include "app/common/overlay/modal_route.h"

#include "app/common/widget/focus_ring.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <QtMath>

#include <vector>

#include "app/navigation/shell.h"

namespace app {

bool ModalRoute::animate = true;

namespace {

// One pass of a box blur of the given radius along the rows (or, transposed, the columns)
// of a 32-bit premultiplied image.
void boxBlurPass(QImage& image, int radius, bool vertical) {
  const int w = image.width(), h = image.height();
  const int lines = vertical ? w : h;
  const int length = vertical ? h : w;
  const int span = 2 * radius + 1;
  std::vector<QRgb> line(length);
  auto* bits = reinterpret_cast<QRgb*>(image.bits());
  const int stride = image.bytesPerLine() / 4;
  for (int l = 0; l < lines; ++l) {
    auto at = [&](int i) -> QRgb& { return vertical ? bits[i * stride + l] : bits[l * stride + i]; };
    for (int i = 0; i < length; ++i) line[i] = at(i);
    int a = 0, r = 0, g = 0, b = 0;
    auto add = [&](QRgb c, int sign) {
      a += sign * qAlpha(c);
      r += sign * qRed(c);
      g += sign * qGreen(c);
      b += sign * qBlue(c);
    };
    // The edges repeat their last pixel.
    for (int i = -radius; i <= radius; ++i) add(line[qBound(0, i, length - 1)], 1);
    for (int i = 0; i < length; ++i) {
      at(i) = qRgba(r / span, g / span, b / span, a / span);
      add(line[qBound(0, i - radius, length - 1)], -1);
      add(line[qBound(0, i + radius + 1, length - 1)], 1);
    }
  }
}

}  // namespace

QImage blurImage(const QImage& source, qreal sigma) {
  if (source.isNull() || sigma <= 0) return source;
  constexpr int kScale = 4;
  QImage small = source.scaled(qMax(1, source.width() / kScale), qMax(1, source.height() / kScale),
                               Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                     .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const qreal s = sigma / kScale;
  const int radius = qMax(1, qRound((std::sqrt(12.0 * s * s / 3 + 1) - 1) / 2));
  for (int pass = 0; pass < 3; ++pass) {
    boxBlurPass(small, radius, false);
    boxBlurPass(small, radius, true);
  }
  return small.scaled(source.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

namespace {

QWidget* windowOf(QWidget* context) {
  if (context) return context->window();
  if (QWidget* window = shell::programWindow()) return window;
  return QApplication::activeWindow();
}

}  // namespace

// Keeps the keyboard focus inside the top route of a window: a widget below that would take
// it hands it back.
class ModalFocusKeeper : public QObject {
 public:
  static void install() {
    static ModalFocusKeeper* keeper = nullptr;
    if (keeper) return;
    keeper = new ModalFocusKeeper;
    qApp->installEventFilter(keeper);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::FocusIn || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    // What stands above every route (the question whether to close the program) keeps its focus.
    for (QWidget* w = widget; w; w = w->parentWidget())
      if (w->property(ModalRoute::aboveRoutesProperty).toBool()) return false;
    ModalRoute* top = ModalRoute::top(widget->window());
    if (!top) return false;
    if (top->isAncestorOf(widget)) {
      top->lastFocus_ = widget;
    } else if (top != widget) {
      QMetaObject::invokeMethod(top, [top] { top->focusInside(); }, Qt::QueuedConnection);
    }
    return false;
  }
};

ModalRoute::ModalRoute(QWidget* window, QWidget* content, const Options& options)
    : QWidget(window), content_(content), options_(options) {
  setObjectName(QStringLiteral("modalRoute"));
  // Given the focus only when nothing inside takes it: a click on the barrier leaves it where it
  // was, so that what is typed next still reaches the field.
  setFocusPolicy(Qt::NoFocus);
  setLayoutDirection(Qt::RightToLeft);
  content->setParent(this);
  content->installEventFilter(this);
  window->installEventFilter(this);
  setGeometry(window->rect());
}

ModalRoute* ModalRoute::push(QWidget* context, QWidget* content, const Options& options) {
  QWidget* window = windowOf(context);
  if (!window) {
    delete content;
    return nullptr;
  }
  ModalFocusKeeper::install();
  QWidget* opener = QApplication::focusWidget();
  const bool ringed = opener && FocusRing::ringed() == opener;
  if (opener) opener->clearFocus();
  // What stands behind, taken before the route covers it.
  // Without a blur nothing is pictured: the page behind shows live through the barrier.
  auto* route = new ModalRoute(window, content, options);
  static quint64 pushes = 0;
  route->pushed_ = ++pushes;
  route->opener_ = opener;
  route->openerRinged_ = ringed;
  route->takePicture();
  route->show();
  content->show();
  route->raise();
  if (animate && options.durationMs > 0) {
    route->animation_ = new QVariantAnimation(route);
    route->animation_->setDuration(options.durationMs);
    route->animation_->setStartValue(0.0);
    route->animation_->setEndValue(1.0);
    route->animation_->setEasingCurve(options.placement == Placement::bottom ? QEasingCurve::OutCubic
                                                                              : QEasingCurve::OutQuad);
    connect(route->animation_, &QVariantAnimation::valueChanged, route,
            [route](const QVariant& v) { route->setProgress(v.toReal()); });
    route->setProgress(0);
    route->animation_->start();
  } else {
    route->setProgress(1);
  }
  route->focusInside();
  return route;
}

ModalRoute* ModalRoute::of(const QWidget* widget) {
  for (const QObject* o = widget; o; o = o->parent())
    if (auto* route = qobject_cast<const ModalRoute*>(o)) return const_cast<ModalRoute*>(route);
  return nullptr;
}

bool ModalRoute::popOf(const QWidget* widget) {
  ModalRoute* route = of(widget);
  if (!route || route->closing_) return false;
  route->pop();
  return true;
}

QList<ModalRoute*> ModalRoute::stack(const QWidget* window) {
  QList<ModalRoute*> routes;
  const auto collect = [&](const QWidget* w) {
    for (QObject* child : w->children())
      if (auto* route = qobject_cast<ModalRoute*>(child); route && !route->closing_) routes << route;
  };
  if (window) {
    collect(window);
  } else {
    for (QWidget* top : QApplication::topLevelWidgets()) collect(top);
  }
  return routes;
}

ModalRoute* ModalRoute::top(const QWidget* window) {
  const QList<ModalRoute*> routes = stack(window);
  return routes.isEmpty() ? nullptr : routes.last();
}

QRect ModalRoute::contentGeometry() const { return content_ ? content_->geometry() : QRect(); }

void ModalRoute::placeContent() {
  if (!content_) return;
  const QSize area = size();
  if (options_.placement == Placement::centre) {
    const int w = qMin(content_->sizeHint().width(), qMax(0, area.width() - 32));
    int h = content_->hasHeightForWidth() ? content_->heightForWidth(w) : content_->sizeHint().height();
    h = qMin(h, qMax(0, area.height() - 48));
    const int lift = qRound((1 - progress_) * 24);
    content_->setGeometry((area.width() - w) / 2, (area.height() - h) / 2 + lift, w, h);
  } else {
    const int w = options_.maxWidth > 0 ? qMin(options_.maxWidth, area.width()) : area.width();
    int h = content_->hasHeightForWidth() ? content_->heightForWidth(w) : content_->sizeHint().height();
    h = qMin(h, area.height());
    const int y = area.height() - qRound(h * progress_) + dragOffset_;
    content_->setGeometry((area.width() - w) / 2, y, w, h);
  }
}

void ModalRoute::setProgress(qreal value) {
  progress_ = value;
  if (content_ && options_.placement == Placement::centre) {
    if (value < 1) {
      auto* effect = qobject_cast<QGraphicsOpacityEffect*>(content_->graphicsEffect());
      if (!effect) {
        effect = new QGraphicsOpacityEffect(content_);
        content_->setGraphicsEffect(effect);
      }
      effect->setOpacity(value);
    } else if (content_->graphicsEffect()) {
      content_->setGraphicsEffect(nullptr);
    }
  }
  placeContent();
  update();
}

void ModalRoute::takePicture() {
  QWidget* window = parentWidget();
  blurred_ = QImage();
  pictureDimmed_ = false;
  if (!window->isVisible() || options_.blurSigma <= 0) return;
  // The window as it stands below this route: a route closing (still fading out) and the routes
  // above are left out, so no veil that is going away is kept in the picture.
  const qreal ratio = window->devicePixelRatioF();
  QImage behind(window->size() * ratio, QImage::Format_ARGB32_Premultiplied);
  behind.setDevicePixelRatio(ratio);
  behind.fill(Qt::transparent);
  {
    QPainter p(&behind);
    window->render(&p, QPoint(), QRegion(window->rect()), QWidget::DrawWindowBackground);
    for (QObject* child : window->children()) {
      auto* widget = qobject_cast<QWidget*>(child);
      if (!widget || widget == this || widget->isWindow() || !widget->isVisible()) continue;
      auto* route = qobject_cast<ModalRoute*>(widget);
      if (route && (route->closing_ || route->pushed_ > pushed_)) continue;
      // A route below still fading in is pictured as it will stand: its veil whole, so that the
      // picture is dimmed once, as this route takes it to be.
      const qreal progress = route ? route->progress_ : 1;
      if (route) route->progress_ = 1;
      widget->render(&p, widget->pos(), QRegion(widget->rect()), QWidget::DrawWindowBackground | QWidget::DrawChildren);
      if (route) route->progress_ = progress;
    }
  }
  blurred_ = blurImage(behind, options_.blurSigma * ratio);
  blurred_.setDevicePixelRatio(ratio);
  pictureDimmed_ = dimmedBelow();
}

qreal ModalRoute::dimming(const QWidget* window) {
  qreal dim = 0;
  for (ModalRoute* route : stack(window)) dim = qMax(dim, route->options_.barrierColor.alphaF() * route->progress_);
  return dim;
}

void ModalRoute::focusInside() {
  if (closing_) return;
  if (hasFocus() || (QApplication::focusWidget() && isAncestorOf(QApplication::focusWidget()))) return;
  // Back to the field that had it (a code box), so that what is typed next goes there; the route
  // itself only when none had.
  QWidget* last = lastFocus_;
  if (last && isAncestorOf(last) && last->isVisible() && last->isEnabled()) last->setFocus(Qt::OtherFocusReason);
  else setFocus();
}

void ModalRoute::pop(Ending ending) {
  if (closing_) return;
  closing_ = true;
  ending_ = ending;
  setAttribute(Qt::WA_TransparentForMouseEvents);
  QWidget* window = parentWidget();
  const bool hadFocus = QApplication::focusWidget() && (QApplication::focusWidget() == this || isAncestorOf(QApplication::focusWidget()));
  if (hadFocus) QApplication::focusWidget()->clearFocus();
  emit closed(ending);
  if (ModalRoute* below = top(window)) {
    below->focusInside();
  } else if (hadFocus && opener_ && opener_->isVisible() && opener_->isEnabled()) {
    // The keyboard goes back to the control that opened the route, shown as it was.
    opener_->setFocus(openerRinged_ ? Qt::TabFocusReason : Qt::OtherFocusReason);
  }
  // A route that stood over this one pictured it: it takes its picture again without it, and
  // dims the window itself when no other route below does.
  for (ModalRoute* route : stack(window)) {
    if (route->pushed_ > pushed_ && !route->blurred_.isNull()) route->takePicture();
    route->update();
  }
  if (!animate || options_.durationMs <= 0) {
    hide();
    deleteLater();
    return;
  }
  if (animation_) animation_->stop();
  auto* out = new QVariantAnimation(this);
  out->setDuration(options_.durationMs);
  out->setStartValue(progress_);
  out->setEndValue(0.0);
  out->setEasingCurve(QEasingCurve::InQuad);
  connect(out, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setProgress(v.toReal()); });
  connect(out, &QVariantAnimation::finished, this, [this] {
    hide();
    deleteLater();
  });
  out->start();
}

void ModalRoute::springBack() {
  if (!animate) {
    dragOffset_ = 0;
    placeContent();
    return;
  }
  auto* back = new QVariantAnimation(this);
  back->setDuration(150);
  back->setStartValue(dragOffset_);
  back->setEndValue(0);
  back->setEasingCurve(QEasingCurve::OutCubic);
  connect(back, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    if (dragging_) return;
    dragOffset_ = v.toInt();
    placeContent();
  });
  back->start(QAbstractAnimation::DeleteWhenStopped);
}

void ModalRoute::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!blurred_.isNull()) {
    p.setOpacity(progress_);
    p.drawImage(rect(), blurred_);
    p.setOpacity(1);
  }
  // A route over another that already darkens the window adds no second dimming: stacked, two
  // barriers left the page behind nearly black. A picture of the window taken over a dimmed one
  // carries that dimming, also once the route below has gone.
  if (pictureDimmed_ || dimmedBelow()) return;
  QColor barrier = options_.barrierColor;
  barrier.setAlphaF(barrier.alphaF() * progress_);
  p.fillRect(rect(), barrier);
}

bool ModalRoute::dimmedBelow() const {
  for (ModalRoute* route : stack(parentWidget()))
    if (route->pushed_ < pushed_ && route->options_.barrierColor.alpha() > 0) return true;
  return false;
}

void ModalRoute::mousePressEvent(QMouseEvent* event) {
  event->accept();
  // A drag whose release went to a control of the sheet ended there: left standing, it took the
  // next click on the barrier for its own end and the sheet stayed open.
  dragging_ = false;
  if (closing_) return;
  const QPoint at = event->position().toPoint();
  pressedOnBarrier_ = !contentGeometry().contains(at);
  if (!pressedOnBarrier_ && options_.placement == Placement::bottom && event->button() == Qt::LeftButton) {
    dragging_ = true;
    dragStartY_ = at.y() - dragOffset_;
  }
}

void ModalRoute::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  if (!dragging_ || closing_) return;
  if (!(event->buttons() & Qt::LeftButton)) {
    dragging_ = false;
    springBack();
    return;
  }
  dragOffset_ = qMax(0, qRound(event->position().y()) - dragStartY_);
  placeContent();
}

void ModalRoute::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (closing_) return;
  if (dragging_) {
    dragging_ = false;
    // A drag past a third of the sheet's height closes it; a shorter one springs back.
    if (content_ && dragOffset_ > content_->height() / 3) {
      pop(Ending::dragged);
    } else if (dragOffset_ > 0) {
      springBack();
    }
    return;
  }
  if (pressedOnBarrier_ && !contentGeometry().contains(event->position().toPoint()) && options_.barrierDismissible)
    pop(Ending::barrier);
  pressedOnBarrier_ = false;
}

void ModalRoute::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    if (closing_ || top(parentWidget()) != this) return;
    if (options_.backAllowed) pop(Ending::back);
    else if (options_.onBack) options_.onBack();
    return;
  }
  // Enter presses the focused button as Space does: the kit's sheet buttons leave it to the route.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && !event->isAutoRepeat() && !closing_) {
    auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
    if (button && button->isEnabled() && button->isVisible() && isAncestorOf(button)) button->click();
  }
  // Nothing typed in a route reaches the page behind it.
  event->accept();
}

bool ModalRoute::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) {
    setGeometry(parentWidget()->rect());
    placeContent();
  } else if (watched == content_ && event->type() == QEvent::LayoutRequest) {
    QMetaObject::invokeMethod(this, &ModalRoute::placeContent, Qt::QueuedConnection);
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace app
