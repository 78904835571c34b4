/*
 * Translates between wire text and packets without touching a socket. An Engine.IO frame is one
 * type character followed by data; for a message that data is a Socket.IO packet, which
 * decodePacket() parses and checks for shape. PacketDecoder holds back a packet that announces
 * attachments until as many binary frames have come, then puts them in place of the placeholders.
 * Backoff works out the growing, randomized delays between connection attempts.
 */
#include "socket_io_client_protocol.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/json_input.h"

namespace platform::sio {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a run of digits at `pos` as a non-negative number; nothing on overflow.
std::optional<int64_t> readNumber(std::string_view text, size_t& pos) {
  int64_t value = 0;
  const size_t start = pos;
  while (pos < text.size() && isDigit(text[pos])) {
    const int digit = text[pos] - '0';
    // Tested before multiplying, since signed overflow is undefined. At 922337203685477580 a next
    // digit of 7 still fits the maximum, while 8 is rejected.
    if (value > (std::numeric_limits<int64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
    ++pos;
  }
  if (pos == start) return std::nullopt;
  return value;
}

// Code that uses a decoded packet relies on these shapes: handlePacket() calls front() on event
// data without testing for an empty array.
bool payloadFits(const Packet& packet) {
  switch (packet.type) {
    case PacketType::connect:
      return packet.data.is_null() || packet.data.is_object();
    case PacketType::disconnect:
      return packet.data.is_null();
    case PacketType::connectError:
      return packet.data.is_object() || packet.data.is_string();
    case PacketType::event:
    case PacketType::binaryEvent:
      return packet.data.is_array() && !packet.data.empty() &&
             (packet.data.front().is_string() || packet.data.front().is_number_integer());
    case PacketType::ack:
    case PacketType::binaryAck:
      return packet.data.is_array();
  }
  return false;
}

bool isPlaceholder(const Json& value) {
  // Exactly two keys are required, so an object carrying anything more stays ordinary data.
  if (!value.is_object() || value.size() != 2) return false;
  const auto flag = value.find("_placeholder");
  const auto num = value.find("num");
  return flag != value.end() && flag->is_boolean() && flag->get<bool>() && num != value.end() &&
         num->is_number_integer();
}

}  // namespace

std::optional<EnginePacket> decodeEngine(std::string_view frame) {
  // The enum values are the characters themselves, so the range check makes the cast below valid.
  if (frame.empty() || frame[0] < '0' || frame[0] > '6') return std::nullopt;
  return EnginePacket{static_cast<EngineType>(frame[0]), std::string(frame.substr(1))};
}

std::string encodeEngine(EngineType type, std::string_view data) {
  std::string out(1, static_cast<char>(type));
  out.append(data);
  return out;
}

std::optional<Handshake> parseHandshake(std::string_view data) {
  const Json json = parseJsonInput(data);
  if (!json.is_object()) return std::nullopt;
  const auto sid = json.find("sid");
  if (sid == json.end() || !sid->is_string() || sid->get_ref<const std::string&>().empty()) return std::nullopt;
  // Both times are required and bounded, so that their sum always makes a running watchdog.
  // (A non-negative integer of the text is read as unsigned.)
  const auto millis = [&json](const char* key) -> std::optional<std::chrono::milliseconds> {
    const auto it = json.find(key);
    if (it == json.end() || !it->is_number_unsigned()) return std::nullopt;
    const uint64_t ms = it->get<uint64_t>();
    if (ms < 1 || ms > static_cast<uint64_t>(kMaxPingMs)) return std::nullopt;
    return std::chrono::milliseconds(static_cast<int64_t>(ms));
  };
  const auto interval = millis("pingInterval");
  const auto timeout = millis("pingTimeout");
  if (!interval || !timeout) return std::nullopt;
  return Handshake{sid->get<std::string>(), *interval, *timeout};
}

// Fields come in a fixed order, most of them optional.
// 51-/chat,7["img",{"_placeholder":true,"num":0}] reads as type 5, one attachment, namespace
// /chat, id 7, then the payload.
std::optional<Packet> decodePacket(std::string_view text) {
  if (text.empty() || text[0] < '0' || text[0] > '6') return std::nullopt;
  Packet packet;
  packet.type = static_cast<PacketType>(text[0] - '0');
  size_t pos = 1;

  if (packet.type == PacketType::binaryEvent || packet.type == PacketType::binaryAck) {
    const auto count = readNumber(text, pos);
    // The dash is mandatory after the count, and more than 1000 announced attachments are refused.
    if (!count || pos >= text.size() || text[pos] != '-' || *count > 1000) return std::nullopt;
    packet.attachments = static_cast<int>(*count);
    ++pos;
  }

  if (pos < text.size() && text[pos] == '/') {
    // With no comma the namespace runs to the end of the text, and neither id nor payload follows.
    const size_t comma = text.find(',', pos);
    const size_t end = comma == std::string_view::npos ? text.size() : comma;
    packet.nsp = std::string(text.substr(pos, end - pos));
    pos = comma == std::string_view::npos ? text.size() : comma + 1;
  }

  // A digit here can only start an id, because no accepted payload is a bare number.
  if (pos < text.size() && isDigit(text[pos])) {
    packet.id = readNumber(text, pos);
    if (!packet.id) return std::nullopt;
  }

  if (pos < text.size()) {
    packet.data = parseJsonInput(text.substr(pos));
    if (packet.data.is_discarded()) return std::nullopt;
  }
  if (!payloadFits(packet)) return std::nullopt;
  return packet;
}

// Writes the fields in the order decodePacket() reads them and leaves out the default namespace.
std::string encodePacket(const Packet& packet) {
  std::string out = std::to_string(static_cast<int>(packet.type));
  if (packet.type == PacketType::binaryEvent || packet.type == PacketType::binaryAck)
    out += std::to_string(packet.attachments) + '-';
  if (!packet.nsp.empty() && packet.nsp != "/") out += packet.nsp + ',';
  if (packet.id) out += std::to_string(*packet.id);
  // The replace handler substitutes invalid UTF-8, where the default one would throw.
  if (!packet.data.is_null()) out += packet.data.dump(-1, ' ', false, Json::error_handler_t::replace);
  return out;
}

// Walks the whole tree and stops at the first number outside the list. On false the data may be
// partly filled, so callers discard it.
bool fillPlaceholders(Json& data, const std::vector<QByteArray>& attachments) {
  if (isPlaceholder(data)) {
    const int64_t num = data["num"].get<int64_t>();
    if (num < 0 || num >= static_cast<int64_t>(attachments.size())) return false;
    const QByteArray& bytes = attachments[static_cast<size_t>(num)];
    data = Json::binary(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    return true;
  }
  if (data.is_array() || data.is_object()) {
    for (auto& item : data) {
      if (!fillPlaceholders(item, attachments)) return false;
    }
  }
  return true;
}

PacketDecoder::Result PacketDecoder::addText(std::string_view text) {
  // A text packet in the middle of attachments: the earlier packet is broken and dropped on
  // its own; this one is read as usual.
  if (pending_) {
    reset();
    ++abandoned_;
  }
  auto packet = decodePacket(text);
  if (!packet) return Result::error;
  // A packet with attachments is not finished yet; addBinary() completes it.
  if (packet->attachments > 0) {
    pending_ = std::move(*packet);
    return Result::none;
  }
  if (packet->type == PacketType::binaryEvent || packet->type == PacketType::binaryAck) {
    // A binary packet may announce zero attachments. Any placeholder in it then has nothing to
    // point to and makes it an error.
    if (!fillPlaceholders(packet->data, {})) return Result::error;
  }
  done_ = std::move(*packet);
  return Result::packet;
}

PacketDecoder::Result PacketDecoder::addBinary(const QByteArray& bytes) {
  if (!pending_) return Result::error;
  buffers_.push_back(bytes);
  // With two attachments announced, the first frame returns none and the second goes on to finish
  // the packet.
  if (static_cast<int>(buffers_.size()) < pending_->attachments) return Result::none;
  Packet packet = std::move(*pending_);
  const bool filled = fillPlaceholders(packet.data, buffers_);
  // Runs on success and failure alike, so a bad packet leaves nothing behind for the next one. The
  // packet was moved out first because this clears pending_.
  reset();
  if (!filled) return Result::error;
  done_ = std::move(packet);
  return Result::packet;
}

// Leaves abandoned_ alone, since callers compare that count across calls.
void PacketDecoder::reset() {
  pending_.reset();
  buffers_.clear();
}

Backoff::Backoff(std::chrono::milliseconds base, std::chrono::milliseconds max, double jitter)
    : base_(base), max_(max), jitter_(std::clamp(jitter, 0.0, 1.0)), random_(std::random_device{}()) {}

// With a base of 1000, jitter 0.5 and two earlier attempts, 1000 * 4 = 4000 spreads to between
// 2000 and 6000 ms. The maximum is applied after the jitter, so a limit of 5000 is never exceeded.
std::chrono::milliseconds Backoff::next() {
  // Capping the exponent keeps the power finite however long the retries go on.
  const double exponent = std::min(attempts_, 30);
  ++attempts_;
  double ms = static_cast<double>(base_.count()) * std::pow(2.0, exponent);
  if (jitter_ > 0) {
    std::uniform_real_distribution<double> spread(-jitter_, jitter_);
    ms += ms * spread(random_);
  }
  ms = std::min(ms, static_cast<double>(max_.count()));
  return std::chrono::milliseconds(static_cast<int64_t>(std::max(ms, 0.0)));
}

}  // namespace platform::sio
