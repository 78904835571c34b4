#pragma once

#include <QObject>
#include <QUrl>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "broadcast/broadcast_event.h"
#include "broadcast/sign_out_reason.h"
#include "local_database/entities/user.h"

class QTimer;

namespace localdb {
class FolvanDatabase;
}

namespace platform {
class SocketIoClient;
}

namespace broadcast {

class EventBus;
class NotificationQueue;

// The one live channel of the process: opens the socket, joins the signed-in user's room with
// the user's access token and the device description, leaves and rejoins when the user changes,
// posts "online_changed" when the connection comes and goes, and hands every data event, as
// gunzipped text, to the sink.
class SocketConnection : public QObject {
  Q_OBJECT

 public:
  using Json = nlohmann::ordered_json;
  // The text of a data event and its kind.
  using Sink = std::function<void(std::string text, BroadcastEvent event)>;

  struct Callbacks {
    std::function<void()> onSync;
    std::function<void()> onLoginPopup;
    std::function<void(SignOutReason)> onLogout;
    // Renews the signed-in user's tokens; true when new ones were stored.
    std::function<QCoro::Task<bool>()> onRefreshToken;
  };

  struct Options {
    QUrl url;  // the server endpoint, the same as the REST connection's
    std::chrono::milliseconds reconnectionDelay{1000};
    std::chrono::milliseconds reconnectionDelayMax{5000};
    // Pause before the first rejoin after a renewed token; it doubles for the next ones.
    std::chrono::milliseconds rejoinDelay{1000};
  };
  // The deployment's endpoint with the usual delays.
  static Options defaultOptions();

  // Refresh-and-rejoin cycles allowed per connect after refused joins.
  static constexpr int kMaxRejoins = 3;

  SocketConnection(EventBus& bus, Json device, Callbacks callbacks, localdb::FolvanDatabase& database,
                   Options options = defaultOptions(), QObject* parent = nullptr);
  ~SocketConnection() override;

  // Remembers the signed-in user, starts afresh (a connected socket is closed first) and connects.
  void init();
  // Asks to join the room of the remembered user; nothing while disconnected.
  void join();
  void leave();
  // Remembers the signed-in user anew and rejoins with it (leave and join when connected,
  // connect otherwise).
  void reconnect();
  // Closes the socket; no reconnection follows.
  void disconnect();

  bool connected() const;
  bool joined() const { return joined_; }
  const std::optional<localdb::User>& user() const { return user_; }
  void clearUser();

  // Where data events go: by default the connection's notification queue, which applies them
  // to the store one at a time; without a sink they are dropped.
  void setSink(Sink sink);
  NotificationQueue& notifications() const { return *notifications_; }
  const Callbacks& callbacks() const { return callbacks_; }
  localdb::FolvanDatabase& database() const { return database_; }
  EventBus& bus() const { return bus_; }
  platform::SocketIoClient& socket() const { return *socket_; }

 private:
  void rejoin();
  void addListeners();
  void removeListeners();
  void onConnected();
  void onDisconnected();
  void onJoinResult(const Json& args);
  void onLeaveResult();
  void onData(BroadcastEvent event, const Json& args);
  void stopRejoin();

  EventBus& bus_;
  Json device_;
  Callbacks callbacks_;
  localdb::FolvanDatabase& database_;
  Options options_;
  platform::SocketIoClient* socket_ = nullptr;
  QTimer* rejoinTimer_ = nullptr;
  NotificationQueue* notifications_ = nullptr;
  Sink sink_;
  bool joined_ = false;
  std::optional<localdb::User> user_;
  int rejoins_ = 0;
  // Changes at every connect, disconnect and outside rejoin; a token renewal that was asked
  // for before such a change is not acted upon.
  uint64_t epoch_ = 0;
  QMetaObject::Connection connectedListener_;
  QMetaObject::Connection disconnectedListener_;
};

}  // namespace broadcast
