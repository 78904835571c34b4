/*
 * Keeps a Socket.IO session running over a WebSocket and reconnects when it breaks. startAttempt()
 * opens a socket, onText() handles the Engine.IO frames and feeds messages to the decoder, and
 * handlePacket() acts on each finished packet: it changes the state, runs listeners or answers
 * acks. A failure before the session is up goes through failAttempt(), a later one through lose().
 * Both drop the transport and settle the next state before they signal, so a receiver may call
 * open() or close() from its slot.
 */
#include "platform/socket_io_client.h"

#include <QLoggingCategory>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>

#include "socket_io_client_protocol.h"

Q_LOGGING_CATEGORY(lcSocketIo, "folvan.socketio", QtWarningMsg)

namespace platform {

using sio::EngineType;
using sio::Packet;
using sio::PacketType;

SocketIoClient::SocketIoClient(SocketIoOptions options, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      connectTimer_(new QTimer(this)),
      pingTimer_(new QTimer(this)),
      reconnectTimer_(new QTimer(this)),
      backoff_(std::make_unique<sio::Backoff>(options_.reconnectionDelay,
                                              options_.reconnectionDelayMax, options_.randomization)),
      decoder_(std::make_unique<sio::PacketDecoder>()) {
  for (QTimer* timer : {connectTimer_, pingTimer_, reconnectTimer_}) {
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
  }
  // This limit spans the whole attempt, from opening the socket to the server's connect packet,
  // not just the WebSocket handshake.
  QObject::connect(connectTimer_, &QTimer::timeout, this,
                   [this] { failAttempt(QStringLiteral("timeout")); });
  // The ping timer starts at the Engine.IO handshake, before the namespace is connected, so it can
  // also run out during an attempt.
  QObject::connect(pingTimer_, &QTimer::timeout, this, [this] {
    if (state_ == State::connected)
      lose(DisconnectReason::pingTimeout);
    else
      failAttempt(QStringLiteral("ping timeout"));
  });
  QObject::connect(reconnectTimer_, &QTimer::timeout, this, [this] { startAttempt(); });
}

SocketIoClient::~SocketIoClient() { dropTransport(false); }

// A path of /app becomes /app/socket.io/. https and wss give wss, every other scheme gives ws, and
// the endpoint's own query and fragment are replaced.
QUrl SocketIoClient::socketUrl(const QUrl& endpoint) {
  QUrl url = endpoint;
  const QString scheme = endpoint.scheme().toLower();
  url.setScheme(scheme == QLatin1String("https") || scheme == QLatin1String("wss")
                    ? QStringLiteral("wss")
                    : QStringLiteral("ws"));
  QString path = endpoint.path();
  if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
  url.setPath(path + QStringLiteral("socket.io/"));
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("EIO"), QStringLiteral("4"));
  query.addQueryItem(QStringLiteral("transport"), QStringLiteral("websocket"));
  url.setQuery(query);
  url.setFragment({});
  return url;
}

// Called while waiting, this skips the rest of the delay but leaves the backoff where it stands,
// so another failure continues the growing delays.
void SocketIoClient::open() {
  if (state_ == State::connecting || state_ == State::connected) return;
  reconnectTimer_->stop();
  startAttempt();
}

void SocketIoClient::close() {
  const bool wasConnected = state_ == State::connected;
  // Must precede dropTransport(), which clears socket_; the graceful close then lets this packet
  // go out. Closing during an attempt or a wait emits no signal.
  if (wasConnected) sendPacket(Packet{PacketType::disconnect, "/", std::nullopt, nullptr, 0});
  reconnectTimer_->stop();
  dropTransport(true);
  state_ = State::closed;
  backoff_->reset();
  if (wasConnected) emit disconnected(DisconnectReason::client);
}

bool SocketIoClient::isConnected() const { return state_ == State::connected; }

bool SocketIoClient::isActive() const { return state_ != State::closed; }

// Nothing is queued: without a connection the event is dropped and false returned. True means the
// packet was handed to the socket, not that the server received it.
bool SocketIoClient::emitEvent(const std::string& event, const Json& data, Ack ack) {
  if (state_ != State::connected) {
    qCDebug(lcSocketIo) << "not connected, event dropped:" << event.c_str();
    return false;
  }
  Packet packet{PacketType::event, "/", std::nullopt, Json::array({event, data}), 0};
  if (ack) {
    // Ids keep counting across reconnections, so an answer meant for an earlier connection cannot
    // match a newer callback.
    packet.id = nextAckId_++;
    acks_.emplace(*packet.id, std::move(ack));
  }
  sendPacket(packet);
  return true;
}

// Listeners survive a lost transport, so they need not be registered again after a reconnection.
// They run in the order they were added.
void SocketIoClient::on(const std::string& event, Listener listener) {
  listeners_[event].push_back(std::move(listener));
}

void SocketIoClient::off(const std::string& event) { listeners_.erase(event); }

void SocketIoClient::offAll() { listeners_.clear(); }

int SocketIoClient::listenerCount(const std::string& event) const {
  const auto it = listeners_.find(event);
  return it == listeners_.end() ? 0 : static_cast<int>(it->second.size());
}

void SocketIoClient::startAttempt() {
  // Clears what an earlier attempt left, so two sockets never feed the same decoder.
  dropTransport(false);
  state_ = State::connecting;
  socket_ = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
  // What one frame or message may hold; a larger one ends the transport.
  socket_->setMaxAllowedIncomingFrameSize(static_cast<quint64>(options_.maxMessageBytes));
  socket_->setMaxAllowedIncomingMessageSize(static_cast<quint64>(options_.maxMessageBytes));
  QObject::connect(socket_, &QWebSocket::textMessageReceived, this, &SocketIoClient::onText);
  QObject::connect(socket_, &QWebSocket::binaryMessageReceived, this, &SocketIoClient::onBinary);
  QObject::connect(socket_, &QWebSocket::disconnected, this,
                   [this] { onTransportGone(QStringLiteral("transport close")); });
  // An error may be followed by disconnected for the same socket. The first one handled cuts the
  // socket's connections to this object, so one failure is counted once.
  QObject::connect(socket_, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this] {
    onTransportGone(QStringLiteral("transport error: ") + socket_->errorString());
  });
  QNetworkRequest request(socketUrl(options_.endpoint));
  for (const auto& [name, value] : options_.headers) request.setRawHeader(name, value);
  connectTimer_->start(options_.connectTimeout);
  socket_->open(request);
}

// Ends everything tied to one connection and may be called again when nothing is open. Ack
// callbacks still waiting are discarded without being called. The state is left for the caller to
// set.
void SocketIoClient::dropTransport(bool graceful) {
  connectTimer_->stop();
  pingTimer_->stop();
  handshaken_ = false;
  decoder_->reset();
  acks_.clear();
  if (!socket_) return;
  QWebSocket* socket = socket_;
  // Detached before closing, so signals raised by close() or abort() cannot come back here and be
  // taken for a new failure.
  socket_ = nullptr;
  QObject::disconnect(socket, nullptr, this, nullptr);
  if (graceful && socket->state() == QAbstractSocket::ConnectedState) {
    // Let the close handshake (and anything written before it) go out first.
    QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    // Fallback for a peer that never completes the close. The timer has the socket as its context,
    // so it lapses if the socket is deleted first.
    QTimer::singleShot(5000, socket, &QObject::deleteLater);
    socket->close();
  } else {
    socket->abort();
    // Deletion is deferred because this can run inside a slot called by that very socket.
    socket->deleteLater();
  }
}

void SocketIoClient::failAttempt(const QString& message) {
  qCDebug(lcSocketIo) << "connect error:" << message;
  dropTransport(false);
  // Scheduled before the signal, so a receiver that calls close() really stops the retry.
  scheduleReconnect();
  emit connectError(message);
}

void SocketIoClient::lose(DisconnectReason reason) {
  qCDebug(lcSocketIo) << "connection lost:" << reason;
  dropTransport(false);
  scheduleReconnect();
  emit disconnected(reason);
}

// Without reconnection the client ends in closed, and a new open() is needed to try again.
void SocketIoClient::scheduleReconnect() {
  if (!options_.reconnection) {
    state_ = State::closed;
    return;
  }
  state_ = State::waiting;
  reconnectTimer_->start(backoff_->next());
}

// The same event means a lost session or a failed attempt depending on the state. When waiting or
// closed it means nothing and is ignored.
void SocketIoClient::onTransportGone(const QString& why) {
  if (state_ == State::connected)
    lose(DisconnectReason::transportClose);
  else if (state_ == State::connecting)
    failAttempt(why);
}

// start() without an argument reuses the interval set at the handshake; before that the timer is
// idle and stays so.
void SocketIoClient::heard() {
  // Any word from the server proves it alive, not only its pings.
  if (pingTimer_->isActive()) pingTimer_->start();
}

void SocketIoClient::onText(const QString& text) {
  heard();
  const std::string frame = text.toStdString();
  const auto packet = sio::decodeEngine(frame);
  if (!packet) {
    qCDebug(lcSocketIo) << "unknown frame dropped";
    return;
  }
  switch (packet->type) {
    case EngineType::open: {
      // One handshake per transport: a repeated open packet would connect the namespace again.
      if (handshaken_) {
        qCDebug(lcSocketIo) << "repeated open packet ignored";
        return;
      }
      const auto handshake = sio::parseHandshake(packet->data);
      if (!handshake) {
        failAttempt(QStringLiteral("bad handshake"));
        return;
      }
      handshaken_ = true;
      // With a pingInterval of 25000 and a pingTimeout of 20000, 45 seconds of silence end the
      // connection.
      pingTimer_->start(handshake->pingInterval + handshake->pingTimeout);
      // The state stays connecting until the server answers this with its own connect packet.
      sendPacket(Packet{PacketType::connect, "/", std::nullopt, nullptr, 0});
      return;
    }
    case EngineType::ping:
      if (socket_) socket_->sendTextMessage(QString::fromStdString(sio::encodeEngine(EngineType::pong)));
      return;
    case EngineType::close:
      onTransportGone(QStringLiteral("transport close"));
      return;
    case EngineType::message: {
      // addText() may discard an unfinished packet and still read the new one well, so the result
      // alone does not show it; a changed count does.
      const int abandoned = decoder_->abandoned();
      const auto result = decoder_->addText(packet->data);
      if (decoder_->abandoned() != abandoned) qCDebug(lcSocketIo) << "packet without its attachments dropped";
      switch (result) {
        case sio::PacketDecoder::Result::packet:
          handlePacket(decoder_->take());
          return;
        case sio::PacketDecoder::Result::error:
          qCDebug(lcSocketIo) << "malformed packet dropped";
          return;
        case sio::PacketDecoder::Result::none:
          return;
      }
      return;
    }
    default:
      return;
  }
}

void SocketIoClient::onBinary(const QByteArray& bytes) {
  heard();
  switch (decoder_->addBinary(bytes)) {
    case sio::PacketDecoder::Result::packet:
      handlePacket(decoder_->take());
      return;
    case sio::PacketDecoder::Result::error:
      qCDebug(lcSocketIo) << "unexpected attachment dropped";
      return;
    case sio::PacketDecoder::Result::none:
      return;
  }
}

void SocketIoClient::handlePacket(Packet packet) {
  if (packet.nsp != "/") return;
  switch (packet.type) {
    case PacketType::connect:
      if (state_ != State::connecting) return;
      connectTimer_->stop();
      state_ = State::connected;
      backoff_->reset();
      // The state is already connected here, so a receiver can call emitEvent() at once.
      emit connected();
      return;
    case PacketType::connectError: {
      if (state_ != State::connecting) return;
      // payloadFits() has let through just an object or a string, so find() is not reached with an
      // array.
      const Json& data = packet.data;
      QString message = QStringLiteral("refused");
      if (data.is_string()) {
        message = QString::fromStdString(data.get<std::string>());
      } else if (const auto it = data.find("message"); it != data.end() && it->is_string()) {
        message = QString::fromStdString(it->get<std::string>());
      }
      failAttempt(message);
      return;
    }
    case PacketType::disconnect:
      if (state_ != State::connected) return;
      // The server ended this socket on purpose: no reconnection.
      dropTransport(true);
      state_ = State::closed;
      backoff_->reset();
      emit disconnected(DisconnectReason::server);
      return;
    case PacketType::event:
    case PacketType::binaryEvent: {
      if (state_ != State::connected) return;
      Json& data = packet.data;
      // Integer event names pass the decoder, but listeners are keyed by string, so such events
      // are ignored.
      if (!data.front().is_string()) return;
      const std::string name = data.front().get<std::string>();
      // Listeners get the arguments alone: ["msg",1,2] reaches them as [1,2].
      data.erase(data.begin());
      const auto it = listeners_.find(name);
      if (it == listeners_.end()) return;
      // A listener may change the listeners; run the ones present now.
      const std::vector<Listener> listeners = it->second;
      for (const Listener& listener : listeners) listener(data);
      return;
    }
    case PacketType::ack:
    case PacketType::binaryAck: {
      if (!packet.id) return;
      const auto it = acks_.find(*packet.id);
      if (it == acks_.end()) return;
      // Taken out of the map before the call, so it runs at most once and may itself send events
      // or close the client without invalidating the iterator.
      Ack ack = std::move(it->second);
      acks_.erase(it);
      ack(packet.data);
      return;
    }
  }
}

// Wraps twice: an event with data 1 becomes 2["msg",1] as a packet and 42["msg",1] as a frame.
void SocketIoClient::sendPacket(const Packet& packet) {
  if (!socket_) return;
  socket_->sendTextMessage(
      QString::fromStdString(sio::encodeEngine(EngineType::message, sio::encodePacket(packet))));
}

}  // namespace platform
