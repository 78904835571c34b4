#pragma once

#include <string>

#include "broadcast/broadcast_event.h"

namespace localdb {
class FolvanDatabase;
}

namespace broadcast {

class EventBus;
class SocketConnection;

// Applies one live notification: parses it, writes its change into the local store through
// the database facades, then announces the change on the bus. The account's last-update time
// is left alone (only a finished delta moves it). The writes go in one store transaction, so a
// notification that fails leaves nothing behind; it then asks for one delta synchronisation,
// which brings the change. Nothing is thrown.
class NotificationHandler {
 public:
  NotificationHandler(localdb::FolvanDatabase& database, SocketConnection& connection, EventBus& bus);

  // `text` is the notification as the socket delivered it, `event` its kind. True when the
  // change was applied (and posted). Sign-outs and the add-account request that a notice asks
  // for go through the connection's callbacks after the commit, before the post.
  bool handleNotification(const std::string& text, BroadcastEvent event);

 private:
  localdb::FolvanDatabase& database_;
  SocketConnection& connection_;
  EventBus& bus_;
};

}  // namespace broadcast
