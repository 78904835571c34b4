/*
 * Makes a scroll area settle on whole pages after a mouse drag or a wheel scroll, and sets up drag
 * scrolling without overshoot for ordinary lists. An application-wide event filter moves the
 * scroll bar with the pointer and measures its speed. On release a target page is chosen and a
 * damped spring starts from the bar's current value. A timer then samples the spring by elapsed
 * time, writes the result to the bar and emits settled() once it rests. Offsets are in pixels and
 * velocities in pixels per second, positive towards later pages.
 */
#include "app/common/widget/f_scroll_physics.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QScroller>
#include <QScrollerProperties>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace app {

namespace {
constexpr double kRestDistance = 0.5;
constexpr double kRestVelocity = 20;
constexpr int kFrameMs = 16;
// Wheel steps closer together than this are one scroll.
constexpr int kWheelRestMs = 200;
// Only the pointer's last moves tell its speed at release.
constexpr qint64 kVelocityWindowMs = 100;
}  // namespace

// Solves the damped spring in closed form, so a position can be asked for at whatever time a frame
// happens to fall. The sign of the discriminant picks the formula, and _c1 and _c2 are fitted so
// that at t = 0 the position is start and the speed is velocity. The solution is relative to end,
// which x() adds back.
SpringSimulation::SpringSimulation(double mass, double stiffness, double damping, double start, double end,
                                   double velocity)
    : _end(end) {
  const double y0 = start - end;
  const double disc = damping * damping - 4 * mass * stiffness;
  if (disc == 0) {
    _kind = Kind::critical;
    _r1 = -damping / (2 * mass);
    _c1 = y0;
    _c2 = velocity - _r1 * y0;
  } else if (disc > 0) {
    _kind = Kind::over;
    _r1 = (-damping - std::sqrt(disc)) / (2 * mass);
    _r2 = (-damping + std::sqrt(disc)) / (2 * mass);
    _c2 = (velocity - _r1 * y0) / (_r2 - _r1);
    _c1 = y0 - _c2;
  } else {
    _kind = Kind::under;
    _w = std::sqrt(-disc) / (2 * mass);
    _r1 = -damping / (2 * mass);
    _c1 = y0;
    _c2 = (velocity - _r1 * y0) / _w;
  }
}

double SpringSimulation::x(double t) const {
  switch (_kind) {
    case Kind::critical: return _end + (_c1 + _c2 * t) * std::exp(_r1 * t);
    case Kind::over: return _end + _c1 * std::exp(_r1 * t) + _c2 * std::exp(_r2 * t);
    case Kind::under: return _end + std::exp(_r1 * t) * (_c1 * std::cos(_w * t) + _c2 * std::sin(_w * t));
  }
  return _end;
}

// The exact derivative of x(), in the same three cases; a change to one formula needs the matching
// change here.
double SpringSimulation::dx(double t) const {
  switch (_kind) {
    case Kind::critical: {
      const double e = std::exp(_r1 * t);
      return _r1 * (_c1 + _c2 * t) * e + _c2 * e;
    }
    case Kind::over: return _c1 * _r1 * std::exp(_r1 * t) + _c2 * _r2 * std::exp(_r2 * t);
    case Kind::under: {
      const double e = std::exp(_r1 * t);
      const double c = std::cos(_w * t), s = std::sin(_w * t);
      return e * (_r1 * (_c1 * c + _c2 * s) + _w * (_c2 * c - _c1 * s));
    }
  }
  return 0;
}

// Both tests are needed: a spring passing through its end is close but fast, and one at a turning
// point is slow but still far away.
bool SpringSimulation::isDone(double t) const {
  return std::abs(x(t) - _end) < kRestDistance && std::abs(dx(t)) < kRestVelocity;
}

FScrollPhysics::FScrollPhysics(QAbstractScrollArea* area, Qt::Orientation orientation)
    : QObject(area), _area(area), _orientation(orientation), _ticker(new QTimer(this)), _wheelRest(new QTimer(this)) {
  _ticker->setInterval(kFrameMs);
  _ticker->setTimerType(Qt::PreciseTimer);
  connect(_ticker, &QTimer::timeout, this, &FScrollPhysics::tick);
  _wheelRest->setSingleShot(true);
  _wheelRest->setInterval(kWheelRestMs);
  connect(_wheelRest, &QTimer::timeout, this, [this] {
    if (!_dragging) release(0);
  });
  // The pages' own widgets receive the pointer first, so the drag is watched application-wide
  // and kept to events over this area.
  qApp->installEventFilter(this);
}

// Rounds to the nearest page after a fling has shifted the position by 0.2. At page 1.35 a forward
// fling gives 1.55 and lands on 2, while a slow release lands on 1; at 1.65 a backward fling gives
// 1.45 and lands on 1.
int FScrollPhysics::targetPage(double page, double velocity, int pageCount) {
  const int last = qMax(0, pageCount - 1);
  // At either end a fling outwards, or none, leaves the ordinary bounce back inside the range.
  if (page <= 0 && velocity <= 0) return 0;
  if (page >= last && velocity >= 0) return last;
  double target = page;
  if (velocity < -kFlingTolerance) {
    target -= 0.2;
  } else if (velocity > kFlingTolerance) {
    target += 0.2;
  }
  return std::clamp(static_cast<int>(std::floor(target + 0.5)), 0, last);
}

QScrollBar* FScrollPhysics::bar() const {
  if (!_area) return nullptr;
  return _orientation == Qt::Horizontal ? _area->horizontalScrollBar() : _area->verticalScrollBar();
}

double FScrollPhysics::extent() const {
  if (!_area) return 0;
  const QSize size = _area->viewport()->size();
  return _orientation == Qt::Horizontal ? size.width() : size.height();
}

double FScrollPhysics::page() const {
  const double e = extent();
  QScrollBar* b = bar();
  return e > 0 && b ? b->value() / e : 0;
}

// The bar's maximum is the last scroll offset, so one viewport is added to get the full length: a
// maximum of 800 with an extent of 400 gives 3 pages. Without a bar or an extent there is one
// page, which keeps targetPage() at 0.
int FScrollPhysics::pageCount() const {
  const double e = extent();
  QScrollBar* b = bar();
  if (e <= 0 || !b) return 1;
  return static_cast<int>(std::floor((b->maximum() + e) / e + 0.5));
}

bool FScrollPhysics::isSettling() const { return _ticker->isActive(); }

// Replaces a spring that is still running. The start is read from the bar, not from the last drag,
// because a wheel scroll moves the bar without touching _offset.
void FScrollPhysics::release(double velocity) {
  QScrollBar* b = bar();
  if (!b) return;
  const double e = extent();
  _offset = b->value();
  const int target = targetPage(page(), velocity, pageCount());
  // A spring starts even when it is already on its page: it still comes to rest there.
  _spring.emplace(kMass, kStiffness, kDamping, _offset, target * e, velocity);
  _clock.start();
  _ticker->start();
}

void FScrollPhysics::tick() {
  QScrollBar* b = bar();
  if (!b || !_spring) {
    _ticker->stop();
    return;
  }
  // Time comes from the clock rather than from counting ticks, so a late frame skips ahead instead
  // of slowing the motion.
  const double t = _clock.elapsed() / 1000.0;
  if (_spring->isDone(t)) {
    _ticker->stop();
    b->setValue(static_cast<int>(std::lround(_spring->end())));
    const int landed = extent() > 0 ? static_cast<int>(std::lround(_spring->end() / extent())) : 0;
    // Cleared before the signal, so a handler that calls release() keeps the new spring it starts.
    _spring.reset();
    emit settled(landed);
    return;
  }
  _offset = _spring->x(t);
  b->setValue(static_cast<int>(std::lround(_offset)));
}

double FScrollPhysics::forward(const QPointF& delta) const {
  if (_orientation == Qt::Vertical) return -delta.y();
  // Right to left, the later pages lie to the left: dragging right brings them in.
  return _area->isRightToLeft() ? delta.x() : -delta.x();
}

bool FScrollPhysics::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  const bool pointer = type == QEvent::MouseButtonPress || type == QEvent::MouseMove ||
                       type == QEvent::MouseButtonRelease || type == QEvent::Wheel;
  // The filter sees events for the whole application, including those sent to objects that are not
  // widgets, which the cast below could not take.
  if (!pointer || !_area || !watched->isWidgetType()) return false;
  auto* widget = static_cast<QWidget*>(watched);
  if (widget != _area->viewport() && !_area->viewport()->isAncestorOf(widget)) return false;
  QScrollBar* b = bar();
  if (!b) return false;

  // The area scrolls itself, so the event passes on. Each step restarts the rest timer, and the
  // snap to a page comes only once the steps have stopped.
  if (type == QEvent::Wheel) {
    _ticker->stop();
    _wheelRest->start();
    return false;
  }
  auto* mouse = static_cast<QMouseEvent*>(event);
  // Global, because the events may reach different child widgets, and those move with the content
  // while it scrolls.
  const QPointF pos = mouse->globalPosition();
  if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
    _ticker->stop();
    _spring.reset();
    _dragging = false;
    _lastPos = pos;
    _offset = b->value();
    _samples.clear();
    _dragClock.start();
    _samples.append({0, _offset});
    return false;
  }
  if (type == QEvent::MouseMove && (mouse->buttons() & Qt::LeftButton) && _dragClock.isValid()) {
    const double travel = forward(pos - _lastPos);
    if (!_dragging) {
      const QPointF moved = pos - _lastPos;
      const double along = _orientation == Qt::Horizontal ? moved.x() : moved.y();
      // _lastPos stays at the press until the threshold is passed, so short moves add up. With a
      // threshold of 10, a move to 9 pixels is left to the child, and one to 11 scrolls by all 11.
      if (std::abs(along) < QApplication::startDragDistance()) return false;
      _dragging = true;
    }
    _lastPos = pos;
    // The fractional offset is kept apart from the bar's whole numbers so rounding does not pile
    // up. Clamping it means a drag back from an end takes effect at once.
    _offset = std::clamp(_offset + travel, double(b->minimum()), double(b->maximum()));
    b->setValue(static_cast<int>(std::lround(_offset)));
    const qint64 now = _dragClock.elapsed();
    _samples.append({now, _offset});
    while (_samples.size() > 2 && now - _samples.first().ms > kVelocityWindowMs) _samples.removeFirst();
    return true;
  }
  if (type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton && _dragClock.isValid()) {
    const qint64 now = _dragClock.elapsed();
    // A valid clock marks a press that began here, so later moves and releases are ignored until
    // the next press.
    _dragClock.invalidate();
    if (!_dragging) return false;
    _dragging = false;
    // Only the moves of the last moment count: a pointer held still before letting go flings nothing.
    while (!_samples.isEmpty() && now - _samples.first().ms > kVelocityWindowMs) _samples.removeFirst();
    double velocity = 0;
    // Time runs up to the release, not to the last move: 60 pixels over samples that began 100 ms
    // ago give 600 pixels per second. The second test avoids dividing by zero.
    if (_samples.size() >= 2 && now > _samples.first().ms) {
      velocity = (_samples.last().offset - _samples.first().offset) * 1000.0 / double(now - _samples.first().ms);
    }
    release(velocity);
    // The press began a drag, not a click: the item under it gets no release.
    return true;
  }
  return false;
}

void FCustomScrollBehavior::apply(QAbstractScrollArea* area) {
  if (!area) return;
  QWidget* viewport = area->viewport();
  QScroller::grabGesture(viewport, QScroller::LeftMouseButtonGesture);
  QScroller* scroller = QScroller::scroller(viewport);
  // This is a copy, so the changes count only once it is handed back below.
  QScrollerProperties properties = scroller->scrollerProperties();
  // The desktop's lists stop at their ends rather than stretching past them.
  properties.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy,
                             QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
  properties.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy,
                             QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
  scroller->setScrollerProperties(properties);
}

}  // namespace app
