/*
 * Shows the manager's windows as stacked frames above which the taskbar lies, and shrinks a window
 * toward a point when it is minimised. The manager's changed signal and each resize lead to
 * rebuild(), which matches frames to window entries, shows the desktop and the active window, and
 * calls sync() on each frame. From there AnimationController moves a value between 0 (open) and 1
 * (shrunk); its ticks repaint a snapshot that stands in for the hidden contents. Reaching 1 is
 * reported to the manager, and reaching 0 brings the live contents back.
 */
#include "app/app/window_host.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEasingCurve>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

#include "app/navigation/router.h"
#include "app/app/taskbar.h"
#include "app/navigation/window_manager_taskbar.h"

namespace app {

AnimationController::AnimationController(int durationMs, QObject* parent) : QObject(parent), duration_(durationMs) {
  timer_.setInterval(16);
  connect(&timer_, &QTimer::timeout, this, &AnimationController::tick);
}

void AnimationController::forward() { runTo(1); }
void AnimationController::reverse() { runTo(0); }

// Jumps without animation: ticked is emitted, but neither completed nor dismissed, so a caller
// that needs their effects must bring them about itself.
void AnimationController::setValue(double value) {
  timer_.stop();
  value_ = std::clamp(value, 0.0, 1.0);
  emit ticked(value_);
}

void AnimationController::runTo(double target) {
  // A running clock is left alone here; only the direction changes, so the value goes on from
  // where it is without a jump.
  if (timer_.isActive()) {
    target_ = target;  // turns round from where it stands
    return;
  }
  // Already at the target, so nothing is emitted. This lets sync() ask again for a state that has
  // been reached without a second completion.
  if (value_ == target) return;
  target_ = target;
  clock_.start();
  lastMs_ = 0;
  timer_.start();
}

void AnimationController::tick() {
  const qint64 now = clock_.elapsed();
  // Progress follows elapsed time, not the number of ticks, so late timer events don't stretch the
  // animation. With a duration of 200, a 16 ms gap moves the value by 0.08.
  const double step = double(now - lastMs_) / duration_;
  lastMs_ = now;
  // The min and max make the last step land exactly on the target, which the equality test below
  // relies on to stop the timer.
  value_ = target_ > value_ ? std::min(target_, value_ + step) : std::max(target_, value_ - step);
  emit ticked(value_);
  if (value_ != target_) return;
  timer_.stop();
  if (value_ >= 1) emit completed();
  else emit dismissed();
}

WindowRouterWidget::WindowRouterWidget(WindowEntry* entry, WindowManagerTaskbar& manager, QWidget* parent)
    : QWidget(parent), entry_(entry), manager_(manager), controller_(durationMs) {
  setObjectName(QStringLiteral("windowHost_") + entry->id);
  if (WindowScope* scope = entry->scope()) {
    scope->setParent(this);
    scope->setGeometry(rect());
    scope->show();
  }
  connect(&controller_, &AnimationController::ticked, this, &WindowRouterWidget::onTick);
  connect(&controller_, &AnimationController::completed, this, &WindowRouterWidget::onCompleted);
  connect(&controller_, &AnimationController::dismissed, this, [this] { showContents(true); });
  // A window minimised before this frame existed starts shrunk, its completion long reported.
  if (entry->isMinimizing && manager_.activeWindowId() != entry->id) {
    if (WindowScope* scope = entry->scope()) snapshot_ = scope->grab();
    controller_.setValue(1);
    showContents(false);
    return;
  }
  sync();
}

WindowRouterWidget::~WindowRouterWidget() {
  // The window's contents outlive the frame; only closing the window ends them.
  if (entry_ && entry_->scope() && entry_->scope()->parentWidget() == this) {
    entry_->scope()->hide();
    entry_->scope()->setParent(nullptr);
  }
}

double WindowRouterWidget::scale() const {
  return 1.0 - QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(controller_.value());
}

// Brings the animation in line with the entry's isMinimizing. It can be called at any moment and
// repeatedly, as rebuild() does: a run under way is only redirected, and a finished one stays put.
void WindowRouterWidget::sync() {
  if (!entry_) return;
  if (entry_->isMinimizing) {
    // Grab only when fully open and at rest. Midway the contents are already hidden, and the
    // picture in use must last for the whole way there and back.
    if (controller_.value() == 0 && !controller_.isAnimating()) {
      if (WindowScope* scope = entry_->scope()) snapshot_ = scope->grab();
    }
    showContents(false);
    controller_.forward();
  } else {
    // The contents stay hidden while the picture grows; dismissed shows them at value 0.
    controller_.reverse();
  }
}

void WindowRouterWidget::showContents(bool shown) {
  WindowScope* scope = entry_ ? entry_->scope() : nullptr;
  if (!scope) return;
  if (shown) {
    scope->show();
    // Dropping the picture also ends the painting, since paintEvent() returns on a null snapshot.
    snapshot_ = QPixmap();
  } else {
    scope->hide();
  }
  update();
}

void WindowRouterWidget::onTick() { update(); }

void WindowRouterWidget::onCompleted() {
  if (entry_ && entry_->isMinimizing) manager_.completeMinimizeWindow(entry_->id);
}

void WindowRouterWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (entry_ && entry_->scope() && entry_->scope()->parentWidget() == this) entry_->scope()->setGeometry(rect());
}

void WindowRouterWidget::paintEvent(QPaintEvent*) {
  if (snapshot_.isNull() || controller_.value() == 0) return;
  const double s = scale();
  if (s <= 0) return;
  QPointF p;
  // targetOffset is in the top-level window's coordinates and is converted to this frame's.
  // Without one, p stays (0, 0) and the window shrinks into the top left corner.
  if (entry_ && entry_->targetOffset && window()) p = mapFrom(window(), *entry_->targetOffset);
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setOpacity(s);
  // Scaling between the two translations keeps p fixed and draws every other point toward it: with
  // p at x 100 and s 0.5, x 300 lands at 200.
  painter.translate(p);
  painter.scale(s, s);
  painter.translate(-p);
  painter.drawPixmap(rect(), snapshot_);
}

WindowManagerWidget::WindowManagerWidget(QWidget* parent, WindowManagerTaskbar* manager)
    : QWidget(parent), manager_(manager ? *manager : WindowManagerTaskbar::instance()) {
  setObjectName(QStringLiteral("windowManager"));
  setLayoutDirection(Qt::RightToLeft);
  // Must exist before rebuild() runs, which places and raises it unconditionally.
  taskbar_ = new AnimatedTaskbar(new Taskbar(manager_), manager_.isTaskbarVisible(), this);
  connect(&manager_, &WindowManagerTaskbar::changed, this, &WindowManagerWidget::rebuild);
  rebuild();
}

WindowManagerWidget::~WindowManagerWidget() = default;

void WindowManagerWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  rebuild();
}

void WindowManagerWidget::rebuild() {
  // Hosts of closed windows (or of a replaced desktop) go.
  for (auto it = hosts_.begin(); it != hosts_.end();) {
    WindowRouterWidget* host = *it;
    // Comparing entries as well as ids catches an id that now belongs to a new entry; its old
    // frame is dropped and the loop below makes another.
    if (!host || manager_.window(it.key()) != host->entry()) {
      // deleteLater() leaves destruction to the event loop, so a frame whose own signal led here
      // isn't destroyed during that call. Hiding takes it off the screen at once.
      if (host) host->deleteLater(), host->hide();
      it = hosts_.erase(it);
    } else {
      ++it;
    }
  }
  for (const auto& window : manager_.windows()) {
    WindowRouterWidget* host = hosts_.value(window->id);
    if (!host) {
      host = new WindowRouterWidget(window.get(), manager_, this);
      hosts_.insert(window->id, host);
    }
    host->setGeometry(rect());
    const bool desktop = window->id == QLatin1String("desktop");
    const bool shown = desktop || window->id == manager_.activeWindowId();
    // Hidden windows keep their pages; they are neither painted nor reached by the mouse.
    host->setVisible(shown);
    // Raised in the manager's order, so of two shown windows the later in the list lies on top.
    if (shown) host->raise();
    host->sync();
  }
  taskbar_->setGeometry(0, height() - Taskbar::barHeight, width(), Taskbar::barHeight);
  taskbar_->setVisibleFlag(manager_.isTaskbarVisible());
  taskbar_->raise();

  // The keyboard goes with the window brought to the front, to its first control (shown only
  // once Tab moves it), unless the window already holds it.
  const QString front = manager_.activeWindowId();
  // Resizes and other changes with the same front window end here and leave the focus alone.
  if (front == frontId_) return;
  const bool first = frontId_.isEmpty();
  frontId_ = front;
  WindowRouterWidget* host = hosts_.value(front);
  QWidget* focused = QApplication::focusWidget();
  if (first || !host || (focused && host->isAncestorOf(focused))) return;
  // The focus chain is a ring through the whole top-level window, so the walk ends on coming back
  // to host. Scroll areas are passed over in favour of the controls inside them.
  for (QWidget* next = host->nextInFocusChain(); next && next != host; next = next->nextInFocusChain()) {
    if (!host->isAncestorOf(next) || qobject_cast<QAbstractScrollArea*>(next)) continue;
    if ((next->focusPolicy() & Qt::TabFocus) && next->isVisibleTo(host) && next->isEnabled()) {
      next->setFocus(Qt::OtherFocusReason);
      return;
    }
  }
}

// Tells whether Tab may stop at the widget. Controls in a frame other than the front one are
// refused, even on the visible desktop behind it; those in no frame, such as the taskbar's, are
// allowed.
bool WindowManagerWidget::reachable(QWidget* widget) const {
  if (!isAncestorOf(widget) || !widget->isVisible() || !widget->isEnabled() || !(widget->focusPolicy() & Qt::TabFocus))
    return false;
  WindowRouterWidget* front = hosts_.value(manager_.activeWindowId());
  for (const auto& host : hosts_)
    if (host && host != front && host->isAncestorOf(widget)) return false;
  return true;
}

// Qt passes a child's Tab request up through its parents, so this override also steers Tab pressed
// deep inside a window. Qt's own handling takes over when the focus is elsewhere or a full round
// finds no other reachable widget.
bool WindowManagerWidget::focusNextPrevChild(bool next) {
  QWidget* from = QApplication::focusWidget();
  if (!from || !isAncestorOf(from)) return QWidget::focusNextPrevChild(next);
  for (QWidget* w = next ? from->nextInFocusChain() : from->previousInFocusChain(); w && w != from;
       w = next ? w->nextInFocusChain() : w->previousInFocusChain()) {
    if (!reachable(w)) continue;
    w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
  }
  return QWidget::focusNextPrevChild(next);
}

}  // namespace app
