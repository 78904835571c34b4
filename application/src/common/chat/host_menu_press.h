#pragma once

// A press held for half a second on a message runs the host's menu for it, as a right click
// does: for the bubbles that have no hold of their own (texts and voice messages) on a page
// that gives its own menu instead of the file notes' one.

#include <QTimer>
#include <QWidget>

#include <functional>

namespace app::hostmenupress {

inline constexpr int kHoldMs = 500;

inline QTimer* timerOf(QWidget* owner) {
  return owner->findChild<QTimer*>(QStringLiteral("hostMenuHold"), Qt::FindDirectChildrenOnly);
}

// Starts the hold; `run` fires once when the press lasts long enough.
inline void start(QWidget* owner, std::function<void()> run) {
  QTimer* timer = timerOf(owner);
  if (!timer) {
    timer = new QTimer(owner);
    timer->setObjectName(QStringLiteral("hostMenuHold"));
    timer->setSingleShot(true);
    timer->setInterval(kHoldMs);
  }
  QObject::disconnect(timer, &QTimer::timeout, nullptr, nullptr);
  QObject::connect(timer, &QTimer::timeout, owner, std::move(run));
  timer->start();
}

// The press ended (or moved away) before the hold.
inline void stop(QWidget* owner) {
  if (QTimer* timer = timerOf(owner)) timer->stop();
}

}  // namespace app::hostmenupress
