/*
 * Keeps one socket connection behind a small front, creating it at the first init and forwarding
 * later calls to it. Until then no connection exists: the queries answer false and join does
 * nothing, while handlers go straight to the event bus and can be registered earlier. A sink is
 * remembered here, so it may be set before or after init.
 */
#include "broadcast/folvan_broadcast.h"

namespace broadcast {

FolvanBroadcast::FolvanBroadcast(EventBus& bus, SocketConnection::Options options, QObject* parent)
    : QObject(parent), bus_(bus), options_(std::move(options)) {}

FolvanBroadcast::~FolvanBroadcast() = default;

void FolvanBroadcast::init(Json device, std::function<void()> onSync,
                           std::function<void()> onLoginPopup, std::function<void(SignOutReason)> onLogout,
                           std::function<QCoro::Task<bool>()> onRefreshToken,
                           localdb::FolvanDatabase& database) {
  if (connection_ && connection_->connected()) connection_->disconnect();
  // While a connection exists, a further call ignores its arguments: the first device, callbacks
  // and database stay, and the connection is only started again.
  if (!connection_) {
    SocketConnection::Callbacks callbacks{std::move(onSync), std::move(onLoginPopup),
                                          std::move(onLogout), std::move(onRefreshToken)};
    connection_ = new SocketConnection(bus_, std::move(device), std::move(callbacks), database,
                                       options_, this);
    // Without a sink of its own the connection keeps its notification queue.
    if (sink_) connection_->setSink(sink_);
  }
  connection_->init();
}

void FolvanBroadcast::join() {
  if (connection_) connection_->reconnect();
}

bool FolvanBroadcast::joined() const { return connection_ && connection_->joined(); }

bool FolvanBroadcast::connected() const { return connection_ && connection_->connected(); }

void FolvanBroadcast::registerHandler(const std::string& topic, const std::string& tag,
                                      EventBus::Handler handler, QObject* context) {
  bus_.registerHandler(topic, tag, std::move(handler), context);
}

void FolvanBroadcast::unregister(const std::string& tag) { bus_.unregister(tag); }

void FolvanBroadcast::setNotificationSink(SocketConnection::Sink sink) {
  sink_ = std::move(sink);
  // An empty sink is passed on here too, whereas init skips one.
  if (connection_) connection_->setSink(sink_);
}

}  // namespace broadcast
