#include "broadcast/notification_queue.h"

#include <QMetaObject>
#include <QPointer>

namespace broadcast {

NotificationQueue::NotificationQueue(NotificationHandler handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)) {}

NotificationQueue::~NotificationQueue() = default;

void NotificationQueue::enqueue(std::string text, BroadcastEvent event) {
  items_.push_back(Item{std::move(text), event});
  schedule();
}

void NotificationQueue::schedule() {
  if (scheduled_ || items_.empty()) return;
  scheduled_ = true;
  // A queued call to this object is dropped when it is destroyed first.
  QMetaObject::invokeMethod(this, &NotificationQueue::handleNext, Qt::QueuedConnection);
}

void NotificationQueue::handleNext() {
  scheduled_ = false;
  if (items_.empty()) return;
  Item item = std::move(items_.front());
  items_.pop_front();
  // Marked as scheduled while it runs: a nested event loop inside a callback must not start
  // the next one before this one has posted.
  scheduled_ = true;
  const QPointer<NotificationQueue> alive(this);
  handler_.handleNotification(item.text, item.event);
  if (!alive) return;  // a callback closed the connection
  scheduled_ = false;
  schedule();
}

}  // namespace broadcast
