#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QWebSocket;
class QTimer;

namespace platform {

namespace sio {
class Backoff;
class PacketDecoder;
struct Packet;
}  // namespace sio

struct SocketIoOptions {
  // The server endpoint; the client talks to its path + "socket.io/", ws or wss after http or https.
  QUrl endpoint;
  // Sent with the WebSocket handshake.
  std::vector<std::pair<QByteArray, QByteArray>> headers;
  // From opening the transport to the server's acceptance of the namespace.
  std::chrono::milliseconds connectTimeout{30000};
  // After a lost transport or a failed attempt, never after either side's disconnect.
  bool reconnection = true;
  std::chrono::milliseconds reconnectionDelay{1000};
  std::chrono::milliseconds reconnectionDelayMax{5000};
  double randomization = 0.5;
  // The largest WebSocket message taken from the server; a larger one ends the transport.
  qint64 maxMessageBytes = 16 * 1024 * 1024;
};

// A Socket.IO 4 client of the default namespace over one WebSocket (Engine.IO 4, WebSocket
// transport only). The server pings; silence beyond its ping interval plus its time-out counts
// as a lost connection. Events are JSON; received binary attachments arrive as binary JSON
// values in place of their placeholders. Everything happens on the thread of the object.
class SocketIoClient : public QObject {
  Q_OBJECT

 public:
  using Json = nlohmann::ordered_json;
  // The event's arguments, a JSON array.
  using Listener = std::function<void(const Json& args)>;
  // The acknowledgement's arguments, a JSON array.
  using Ack = std::function<void(const Json& args)>;

  enum class DisconnectReason {
    client,          // close() while connected
    server,          // the server disconnected this socket
    pingTimeout,     // no word from the server within ping interval + time-out
    transportClose,  // the WebSocket went away
  };
  Q_ENUM(DisconnectReason)

  explicit SocketIoClient(SocketIoOptions options, QObject* parent = nullptr);
  ~SocketIoClient() override;

  // Connects; nothing while already connecting or connected. A pending reconnection starts now.
  void open();
  // Disconnects and stops reconnecting.
  void close();
  bool isConnected() const;
  // Connecting, connected or waiting to reconnect.
  bool isActive() const;

  // Sends the event with one JSON argument while connected; false (and nothing sent) otherwise.
  // `ack`, when given, runs with the server's acknowledgement; it is dropped at disconnect.
  bool emitEvent(const std::string& event, const Json& data, Ack ack = {});

  void on(const std::string& event, Listener listener);
  void off(const std::string& event);
  void offAll();
  int listenerCount(const std::string& event) const;

  static QUrl socketUrl(const QUrl& endpoint);

 signals:
  void connected();
  void disconnected(platform::SocketIoClient::DisconnectReason reason);
  void connectError(const QString& message);

 private:
  enum class State { closed, connecting, connected, waiting };

  void startAttempt();
  void dropTransport(bool graceful);
  void failAttempt(const QString& message);
  void lose(DisconnectReason reason);
  void scheduleReconnect();
  void onText(const QString& text);
  void onBinary(const QByteArray& bytes);
  void onTransportGone(const QString& why);
  void handlePacket(sio::Packet packet);
  void sendPacket(const sio::Packet& packet);
  void heard();

  SocketIoOptions options_;
  State state_ = State::closed;
  QWebSocket* socket_ = nullptr;
  bool handshaken_ = false;  // the transport's open packet has been taken
  QTimer* connectTimer_ = nullptr;
  QTimer* pingTimer_ = nullptr;
  QTimer* reconnectTimer_ = nullptr;
  std::unique_ptr<sio::Backoff> backoff_;
  std::unique_ptr<sio::PacketDecoder> decoder_;
  std::map<std::string, std::vector<Listener>> listeners_;
  std::map<int64_t, Ack> acks_;
  int64_t nextAckId_ = 0;
};

}  // namespace platform
