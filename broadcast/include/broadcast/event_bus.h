#pragma once

#include <QObject>
#include <QPointer>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace broadcast {

// The in-process publish/subscribe bus on which pages hear of changes.
//
// A post is delivered later on the event loop, posts in the order they were made, to the
// handlers of its topic that were registered when it was posted and are still registered at
// delivery, in registration order. A handler may give a context object: once that object is
// destroyed the handler is gone. A handler that throws is logged; the others still run.
class EventBus : public QObject {
  Q_OBJECT

 public:
  using Json = nlohmann::ordered_json;
  using Handler = std::function<void(const Json& payload)>;

  explicit EventBus(QObject* parent = nullptr);
  ~EventBus() override;

  void registerHandler(const std::string& topic, const std::string& tag, Handler handler,
                       QObject* context = nullptr);
  // Removes every handler registered under `tag`.
  void unregister(const std::string& tag);
  void post(const std::string& topic, const Json& payload);

 private:
  struct Registration;
  struct Pending;

  void deliverNext();
  void remove(uint64_t id);

  std::vector<std::unique_ptr<Registration>> registrations_;  // in registration order
  std::deque<Pending> pending_;
  uint64_t nextId_ = 1;
};

}  // namespace broadcast
