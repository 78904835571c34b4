#pragma once

#include <QObject>

#include <cstddef>
#include <deque>
#include <string>

#include "broadcast/broadcast_event.h"
#include "broadcast/notification_handler.h"

namespace broadcast {

// The notifications of one connection, handled one at a time in arrival order: each is
// applied and posted before the next starts. One is handled per turn of the event loop, so a
// burst does not hold the interface up. What is still waiting dies with the queue.
class NotificationQueue : public QObject {
  Q_OBJECT

 public:
  NotificationQueue(NotificationHandler handler, QObject* parent = nullptr);
  ~NotificationQueue() override;

  void enqueue(std::string text, BroadcastEvent event);
  std::size_t pending() const { return items_.size(); }

 private:
  struct Item {
    std::string text;
    BroadcastEvent event;
  };

  void schedule();
  void handleNext();

  NotificationHandler handler_;
  std::deque<Item> items_;
  bool scheduled_ = false;
};

}  // namespace broadcast
