/*
 * Delivers posted JSON payloads to the handlers of a topic, later on the event loop. A post stores
 * a copy of the payload with the ids of the matching handlers and queues one deliverNext call,
 * which takes the oldest entry and looks up each id again. Linking the two steps by id lets a
 * handler disappear in between.
 */
#include "broadcast/event_bus.h"

#include <QLoggingCategory>
#include <QMetaObject>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <exception>

Q_LOGGING_CATEGORY(lcBus, "folvan.bus", QtWarningMsg)

namespace broadcast {

struct EventBus::Registration {
  uint64_t id = 0;
  std::string topic;
  std::string tag;
  Handler handler;
  // Tells a handler registered without a context from one whose context has died; the QPointer is
  // null in both cases.
  bool hasContext = false;
  QPointer<QObject> context;
  QMetaObject::Connection contextGone;
};

struct EventBus::Pending {
  std::string topic;
  Json payload;
  std::vector<uint64_t> receivers;
};

EventBus::EventBus(QObject* parent) : QObject(parent) {}

// Cuts the links first, so that a context destroyed while the members are being torn down cannot
// call remove on them.
EventBus::~EventBus() {
  for (const auto& registration : registrations_) QObject::disconnect(registration->contextGone);
}

void EventBus::registerHandler(const std::string& topic, const std::string& tag, Handler handler,
                               QObject* context) {
  auto registration = std::make_unique<Registration>();
  registration->id = nextId_++;
  registration->topic = topic;
  registration->tag = tag;
  registration->handler = std::move(handler);
  if (context) {
    registration->hasContext = true;
    registration->context = context;
    const uint64_t id = registration->id;
    registration->contextGone =
        QObject::connect(context, &QObject::destroyed, this, [this, id] { remove(id); });
  }
  registrations_.push_back(std::move(registration));
}

void EventBus::unregister(const std::string& tag) {
  std::erase_if(registrations_, [&tag](const std::unique_ptr<Registration>& registration) {
    if (registration->tag != tag) return false;
    QObject::disconnect(registration->contextGone);
    return true;
  });
}

void EventBus::remove(uint64_t id) {
  std::erase_if(registrations_, [id](const std::unique_ptr<Registration>& registration) {
    return registration->id == id;
  });
}

void EventBus::post(const std::string& topic, const Json& payload) {
  Pending pending{topic, payload, {}};
  for (const auto& registration : registrations_) {
    if (registration->topic == topic) pending.receivers.push_back(registration->id);
  }
  pending_.push_back(std::move(pending));
  // Queued calls of one thread run in the order they were queued.
  QMetaObject::invokeMethod(this, &EventBus::deliverNext, Qt::QueuedConnection);
}

void EventBus::deliverNext() {
  if (pending_.empty()) return;
  // Taken off the queue before any handler runs, since a handler may post again or run a nested
  // event loop that re-enters deliverNext.
  const Pending pending = std::move(pending_.front());
  pending_.pop_front();
  for (const uint64_t id : pending.receivers) {
    // Looked up afresh each time: an earlier handler may have unregistered this one.
    const auto it = std::find_if(registrations_.begin(), registrations_.end(),
                                 [id](const auto& registration) { return registration->id == id; });
    if (it == registrations_.end()) continue;
    if ((*it)->hasContext && !(*it)->context) continue;
    // Copied because the handler may unregister its own tag, which destroys the Registration while
    // the function is still running and the tag may yet be logged.
    const Handler handler = (*it)->handler;
    const std::string tag = (*it)->tag;
    try {
      handler(pending.payload);
    } catch (const std::exception& error) {
      qCWarning(lcBus) << "handler" << tag.c_str() << "of" << pending.topic.c_str()
                       << "failed:" << error.what();
    } catch (...) {
      qCWarning(lcBus) << "handler" << tag.c_str() << "of" << pending.topic.c_str() << "failed";
    }
  }
}

}  // namespace broadcast
