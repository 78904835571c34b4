#pragma once

// The two framings under a Socket.IO 4 connection over one WebSocket: Engine.IO 4
// packets (one per WebSocket frame) and the Socket.IO 5 packets inside its messages.

#include <QByteArray>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace platform::sio {

using Json = nlohmann::ordered_json;

enum class EngineType : char {
  open = '0',
  close = '1',
  ping = '2',
  pong = '3',
  message = '4',
  upgrade = '5',
  noop = '6',
};

struct EnginePacket {
  EngineType type = EngineType::noop;
  std::string data;
};

// A text frame; nothing for an empty frame or an unknown type.
std::optional<EnginePacket> decodeEngine(std::string_view frame);
std::string encodeEngine(EngineType type, std::string_view data = {});

// The longest ping interval or ping time-out taken from a server (an hour: the usual ones are
// tens of seconds).
inline constexpr int64_t kMaxPingMs = 3600 * 1000;

// The open packet's parameters that the client keeps.
struct Handshake {
  std::string sid;
  std::chrono::milliseconds pingInterval{25000};
  std::chrono::milliseconds pingTimeout{20000};
};
// Nothing unless it holds a session id and both ping times as integers of 1 to kMaxPingMs.
std::optional<Handshake> parseHandshake(std::string_view data);

enum class PacketType : int {
  connect = 0,
  disconnect = 1,
  event = 2,
  ack = 3,
  connectError = 4,
  binaryEvent = 5,
  binaryAck = 6,
};

struct Packet {
  PacketType type = PacketType::event;
  std::string nsp = "/";
  std::optional<int64_t> id;
  Json data;  // null when the packet carries none
  int attachments = 0;
};

// One Socket.IO packet from the text of an Engine.IO message; nothing when malformed (its JSON
// nesting deeper than the bound of JSON input included).
std::optional<Packet> decodePacket(std::string_view text);
// The text of a packet without binary parts (this client sends JSON only).
std::string encodePacket(const Packet& packet);

// Puts the received attachments in place of their placeholders, as binary JSON values.
// False when a placeholder names an attachment that is not there.
bool fillPlaceholders(Json& data, const std::vector<QByteArray>& attachments);

// Reassembles packets from the frames of one connection: a binary packet is complete
// once its attachments (the binary frames that follow it) have arrived. A text packet that
// comes while attachments are awaited ends the unfinished packet, which is dropped alone.
class PacketDecoder {
 public:
  enum class Result { none, packet, error };
  // `error`: this text is no packet.
  Result addText(std::string_view text);
  // `error`: an attachment nobody announced, or one that completes a packet whose
  // placeholders it does not fit.
  Result addBinary(const QByteArray& bytes);
  // The packet completed by the last add.
  Packet take() { return std::move(done_); }
  void reset();
  // Packets dropped because a text packet came before all their attachments.
  int abandoned() const { return abandoned_; }

 private:
  std::optional<Packet> pending_;
  std::vector<QByteArray> buffers_;
  Packet done_;
  int abandoned_ = 0;
};

// Reconnection delays: `base` doubling per attempt up to `max`, each moved by up to
// `jitter` of itself either way (the Socket.IO client's back-off).
class Backoff {
 public:
  Backoff(std::chrono::milliseconds base, std::chrono::milliseconds max, double jitter);
  std::chrono::milliseconds next();
  int attempts() const { return attempts_; }
  void reset() { attempts_ = 0; }

 private:
  std::chrono::milliseconds base_;
  std::chrono::milliseconds max_;
  double jitter_;
  int attempts_ = 0;
  std::mt19937 random_;
};

}  // namespace platform::sio
