/*
 * Keeps one Socket.IO connection to the server and turns its compressed broadcasts into text for a
 * sink. init opens the socket, onConnected joins with the user's token, and onJoinResult either
 * starts a sync or asks for a new token and arms the rejoin timer. A rejoin on a live socket goes
 * through leave and leave_result back to join. Broadcasts pass through onData, which unpacks them
 * for the sink, by default the queue that handles them one at a time. epoch_ ties a token refresh
 * to the connection state it was asked in, and user_ is read afresh only in init and rejoin.
 */
#include "broadcast/socket_connection.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

#include "broadcast/event_bus.h"
#include "broadcast/notification_queue.h"
#include "gzip.h"
#include "local_database/dao/user_dao.h"
#include "local_database/folvan_database.h"
#include "platform/deployment.h"
#include "platform/socket_io_client.h"

// Warnings and above show by default, so the debug lines about refused joins and dropped notices
// stay silent until the category is enabled.
Q_LOGGING_CATEGORY(lcLive, "folvan.live", QtWarningMsg)

namespace broadcast {

namespace {

constexpr const char* kOnlineChanged = "online_changed";


}  // namespace

SocketConnection::Options SocketConnection::defaultOptions() {
  Options options;
  options.url = platform::Deployment::current().server;
  return options;
}

SocketConnection::SocketConnection(EventBus& bus, Json device, Callbacks callbacks,
                                   localdb::FolvanDatabase& database, Options options,
                                   QObject* parent)
    : QObject(parent),
      bus_(bus),
      device_(std::move(device)),
      callbacks_(std::move(callbacks)),
      database_(database),
      options_(std::move(options)),
      rejoinTimer_(new QTimer(this)) {
  platform::SocketIoOptions socketOptions;
  socketOptions.endpoint = options_.url;
  socketOptions.headers = {{"Version", "1"}};
  socketOptions.connectTimeout = std::chrono::milliseconds(30000);
  socketOptions.reconnection = true;
  socketOptions.reconnectionDelay = options_.reconnectionDelay;
  socketOptions.reconnectionDelayMax = options_.reconnectionDelayMax;
  socket_ = new platform::SocketIoClient(std::move(socketOptions), this);
  notifications_ = new NotificationQueue(NotificationHandler(database_, *this, bus_), this);
  // The lambda holds a bare pointer to the queue, which is a child of this object and lives as
  // long as it does. setSink may replace the sink, and with an empty one onData drops what
  // arrives.
  sink_ = [queue = notifications_](std::string text, BroadcastEvent event) {
    queue->enqueue(std::move(text), event);
  };
  rejoinTimer_->setSingleShot(true);
  QObject::connect(rejoinTimer_, &QTimer::timeout, this, &SocketConnection::rejoin);
}

SocketConnection::~SocketConnection() {
  // Listeners go first, so that closing the socket cannot call back into an object that is being
  // destroyed.
  removeListeners();
  socket_->close();
}

void SocketConnection::init() {
  user_ = database_.currentUser();
  stopRejoin();
  if (socket_->isConnected()) socket_->close();
  // Replaced rather than added, so a second init never doubles them.
  removeListeners();
  addListeners();
  socket_->open();
}

void SocketConnection::join() {
  if (!socket_->isConnected()) return;
  // Without a user or a token the join goes out with a null token, and the answer comes back
  // through onJoinResult.
  Json token = nullptr;
  if (user_ && user_->accessToken) token = *user_->accessToken;
  socket_->emitEvent("join", Json{{"token", std::move(token)}, {"device", device_}});
}

void SocketConnection::leave() {
  joined_ = false;
  socket_->emitEvent("leave", Json::object());
}

void SocketConnection::reconnect() {
  // The new epoch makes a token refresh still under way end without arming the timer, and the
  // zeroed count gives this attempt its full number of rejoins.
  ++epoch_;
  stopRejoin();
  rejoins_ = 0;
  rejoin();
}

// On a live socket this only sends leave; onLeaveResult then joins with the user read here. On a
// closed one it opens the socket, and onConnected does the join.
void SocketConnection::rejoin() {
  user_ = database_.currentUser();
  removeListeners();
  addListeners();
  if (socket_->isConnected())
    leave();
  else
    socket_->open();
}

void SocketConnection::disconnect() {
  stopRejoin();
  socket_->close();
}

bool SocketConnection::connected() const { return socket_->isConnected(); }

void SocketConnection::clearUser() { user_.reset(); }

void SocketConnection::setSink(Sink sink) { sink_ = std::move(sink); }

void SocketConnection::stopRejoin() { rejoinTimer_->stop(); }

void SocketConnection::addListeners() {
  connectedListener_ = QObject::connect(socket_, &platform::SocketIoClient::connected, this,
                                        &SocketConnection::onConnected);
  disconnectedListener_ = QObject::connect(socket_, &platform::SocketIoClient::disconnected, this,
                                           &SocketConnection::onDisconnected);
  socket_->on("join_result", [this](const Json& args) { onJoinResult(args); });
  socket_->on("leave_result", [this](const Json&) { onLeaveResult(); });
  for (const BroadcastEvent event : kBroadcastEvents) {
    socket_->on(std::string(wireName(event)), [this, event](const Json& args) { onData(event, args); });
  }
}

void SocketConnection::removeListeners() {
  QObject::disconnect(connectedListener_);
  QObject::disconnect(disconnectedListener_);
  socket_->off("join_result");
  socket_->off("leave_result");
  for (const BroadcastEvent event : kBroadcastEvents) socket_->off(std::string(wireName(event)));
}

void SocketConnection::onConnected() {
  ++epoch_;
  stopRejoin();
  rejoins_ = 0;
  joined_ = false;
  bus_.post(kOnlineChanged, true);
  // With no user or an empty token the socket stays connected but unjoined.
  if (user_ && user_->accessToken && !user_->accessToken->empty()) join();
}

void SocketConnection::onDisconnected() {
  ++epoch_;
  stopRejoin();
  joined_ = false;
  bus_.post(kOnlineChanged, false);
}

void SocketConnection::onJoinResult(const Json& args) {
  // Stays empty when the reply carries no integer code. An empty optional does not equal 0, so a
  // malformed reply is handled as a refusal.
  std::optional<int64_t> code;
  if (!args.empty() && args[0].is_object()) {
    const auto it = args[0].find("code");
    if (it != args[0].end() && it->is_number_integer()) code = it->get<int64_t>();
  }

  if (code == 0) {
    // The user signed in now, which may differ from the one remembered.
    const auto& current = database_.currentUser();
    joined_ = true;
    // Only a store that holds this user's own data is brought up to date: another login's data
    // waits for this user's first download.
    if (current && current->loggedIn && database_.getDao<localdb::UserDao>().isDownloaded(*current) &&
        callbacks_.onSync)
      callbacks_.onSync();
    return;
  }

  qCDebug(lcLive) << "join refused";
  if (rejoins_ >= kMaxRejoins || !callbacks_.onRefreshToken) return;
  const int cycle = ++rejoins_;
  const uint64_t epoch = epoch_;
  // The refresh ends later, so the cycle and epoch are captured by value. A connect, disconnect or
  // reconnect in between changes epoch_, and the renewed token then arms nothing.
  QCoro::connect(callbacks_.onRefreshToken(), this, [this, cycle, epoch](bool renewed) {
    if (!renewed || epoch != epoch_) return;
    // The wait doubles with each refusal: rejoinDelay for cycle 1, twice that for cycle 2, four
    // times for cycle 3.
    rejoinTimer_->start(options_.rejoinDelay * (1 << (cycle - 1)));
  });
}

void SocketConnection::onLeaveResult() {
  // Nobody signed in: the connection stays, unjoined, as before the first sign-in; closing it
  // would tell every page the server is out of reach while it answers.
  if (user_ && user_->loggedIn) join();
}

void SocketConnection::onData(BroadcastEvent event, const Json& args) {
  if (args.empty() || !args[0].is_binary()) {
    qCDebug(lcLive) << "not bytes, dropped:" << toString(event).c_str();
    return;
  }
  const auto& bytes = args[0].get_binary();
  const Gunzipped text =
      gunzip(QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
  // Told apart from damaged data so that an oversized notice is logged as a warning, while one
  // that is not gzip leaves only a debug line.
  if (text.status == Gunzipped::Status::tooLarge) {
    qCWarning(lcLive) << "inflates past" << kMaxNoticeBytes << "bytes, dropped:" << toString(event).c_str();
    return;
  }
  if (!text) {
    qCDebug(lcLive) << "not gzip, dropped:" << toString(event).c_str();
    return;
  }
  if (!sink_) {
    qCDebug(lcLive) << "no sink, dropped:" << toString(event).c_str();
    return;
  }
  // Malformed UTF-8 becomes the replacement character.
  sink_(QString::fromUtf8(text.content).toStdString(), event);
}

}  // namespace broadcast
