/*
 * Drives one window for its callers and, as an event filter on it, decides whether a close goes
 * through. While closing is prevented, a close event is held back and reported by closeRequested;
 * destroy() raises a flag first, so that its own close passes the same filter. Without a window,
 * the calls that act on it do nothing and the queries answer false.
 */
#include "platform/window_control.h"

#include <QCloseEvent>
#include <QWidget>

namespace platform {

WindowControl::WindowControl(QWidget* window, QObject* parent) : QObject(parent), window_(window) {
  if (window_) window_->installEventFilter(this);
}

WindowControl::~WindowControl() {
  if (window_) window_->removeEventFilter(this);
}

void WindowControl::setMinimumSize(QSize size) {
  if (window_) window_->setMinimumSize(size);
}

void WindowControl::setPreventClose(bool on) { preventClose_ = on; }

void WindowControl::maximize() {
  if (window_) window_->showMaximized();
}

bool WindowControl::isMaximized() const { return window_ && window_->isMaximized(); }

void WindowControl::setFullScreen(bool on) {
  if (!window_ || on == window_->isFullScreen()) return;
  if (on) {
    // Taken before the switch and without the full-screen bit, so that a maximized window comes
    // back maximized.
    beforeFullScreen_ = window_->windowState() & ~Qt::WindowFullScreen;
    window_->showFullScreen();
  } else {
    window_->setWindowState(beforeFullScreen_);
    window_->show();
  }
}

bool WindowControl::isFullScreen() const { return window_ && window_->isFullScreen(); }

void WindowControl::destroy() {
  if (!window_) return;
  destroying_ = true;
  window_->close();
}

bool WindowControl::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && event->type() == QEvent::Close && preventClose_ && !destroying_) {
    event->ignore();
    emit closeRequested();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace platform
