#pragma once

#include <QObject>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

#include "broadcast/event_bus.h"
#include "broadcast/socket_connection.h"

namespace localdb {
class FolvanDatabase;
}

namespace broadcast {

// The live-notification client of the process, over the process's bus. Until init it has no
// connection and does nothing on the network (the first-download worker never initialises its own).
class FolvanBroadcast : public QObject {
  Q_OBJECT

 public:
  using Json = nlohmann::ordered_json;

  explicit FolvanBroadcast(EventBus& bus,
                           SocketConnection::Options options = SocketConnection::defaultOptions(),
                           QObject* parent = nullptr);
  ~FolvanBroadcast() override;

  // Creates the connection on the first call (later calls keep the first call's callbacks and
  // device description), closes a connected socket and connects.
  void init(Json device, std::function<void()> onSync, std::function<void()> onLoginPopup,
            std::function<void(SignOutReason)> onLogout, std::function<QCoro::Task<bool>()> onRefreshToken,
            localdb::FolvanDatabase& database);
  // Rejoins with the database's signed-in user; nothing before init.
  void join();

  SocketConnection* connection() const { return connection_; }
  // False without a connection.
  bool joined() const;
  bool connected() const;

  EventBus& bus() const { return bus_; }
  void registerHandler(const std::string& topic, const std::string& tag, EventBus::Handler handler,
                       QObject* context = nullptr);
  void unregister(const std::string& tag);

  // Where the connection hands data events; kept across init.
  void setNotificationSink(SocketConnection::Sink sink);

 private:
  EventBus& bus_;
  SocketConnection::Options options_;
  SocketConnection* connection_ = nullptr;
  SocketConnection::Sink sink_;
};

}  // namespace broadcast
