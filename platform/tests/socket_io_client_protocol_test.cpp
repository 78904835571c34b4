/*
 * Checks the text and binary protocol under the Socket.IO client without a network: strings go in,
 * and packets, handshakes, delays or addresses come out. A frame is read in two layers, first
 * decodeEngine, which takes off one leading digit, then decodePacket on the rest. PacketDecoder
 * adds state to that: it holds a packet that announced attachments until they have come, and
 * take() is called once a result says packet. Refused input gives an empty optional or an error
 * result.
 */
#include <gtest/gtest.h>

#include "platform/socket_io_client.h"
#include "socket_io_client_protocol.h"

namespace sio = platform::sio;
using sio::Json;
using sio::PacketType;

namespace {

// The bytes of a binary value as a plain vector: comparing the binary container with a vector
// directly is ambiguous for clang under C++20's reversed comparisons.
std::vector<uint8_t> bytesOf(const Json& value) {
  // get_binary throws for a value of another kind, so a wrong type fails the test instead of
  // giving empty bytes.
  const auto& binary = value.get_binary();
  return std::vector<uint8_t>(binary.begin(), binary.end());
}

// `depth` arrays inside each other around a 1.
std::string nestedArrays(size_t depth) { return std::string(depth, '[') + "1" + std::string(depth, ']'); }

// One row of the decoding table. An empty id means the packet carries none, which differs from an
// id of 0.
struct DecodeCase {
  const char* text;
  PacketType type;
  const char* nsp;
  std::optional<int64_t> id;
  int attachments;
  const char* data;  // JSON text, or nullptr for none
};

}  // namespace

TEST(SocketIoProtocol, DecodesTheServersPackets) {
  // The parts follow each other without separators of their own. In 212["e"] the type is 2 and the
  // id 12; in 62-3[...] the type is 6, the digits up to the dash announce 2 attachments, and 3 is
  // the id. A namespace other than / ends at a comma, as in 2/admin,7.
  const DecodeCase cases[] = {
      {R"(0{"sid":"abc"})", PacketType::connect, "/", std::nullopt, 0, R"({"sid":"abc"})"},
      {"0", PacketType::connect, "/", std::nullopt, 0, nullptr},
      {"1", PacketType::disconnect, "/", std::nullopt, 0, nullptr},
      {R"(2["join_result",{"code":0}])", PacketType::event, "/", std::nullopt, 0,
       R"(["join_result",{"code":0}])"},
      {R"(212["e"])", PacketType::event, "/", 12, 0, R"(["e"])"},
      {R"(2/admin,7["e",1])", PacketType::event, "/admin", 7, 0, R"(["e",1])"},
      {R"(31[{"a":1}])", PacketType::ack, "/", 1, 0, R"([{"a":1}])"},
      {R"(4{"message":"no"})", PacketType::connectError, "/", std::nullopt, 0, R"({"message":"no"})"},
      {R"(51-["b",{"_placeholder":true,"num":0}])", PacketType::binaryEvent, "/", std::nullopt, 1,
       R"(["b",{"_placeholder":true,"num":0}])"},
      {R"(62-3[{"_placeholder":true,"num":1}])", PacketType::binaryAck, "/", 3, 2,
       R"([{"_placeholder":true,"num":1}])"},
      {R"(2["متن"])", PacketType::event, "/", std::nullopt, 0, R"(["متن"])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto packet = sio::decodePacket(c.text);
    ASSERT_TRUE(packet);
    EXPECT_EQ(packet->type, c.type);
    EXPECT_EQ(packet->nsp, c.nsp);
    EXPECT_EQ(packet->id, c.id);
    EXPECT_EQ(packet->attachments, c.attachments);
    // A packet without a payload holds a JSON null, which is what Json() makes.
    EXPECT_EQ(packet->data, c.data ? Json::parse(c.data) : Json());
  }
}

TEST(SocketIoProtocol, RefusesMalformedPackets) {
  const char* cases[] = {
      "",            // empty
      "7",           // unknown type
      "x",           // not a type
      "2",           // event without payload
      "2[]",         // event without name
      "2{\"a\":1}",  // event payload not an array
      "2[\"e\"",     // broken JSON
      "1{}",         // disconnect with payload
      "3{}",         // ack payload not an array
      "4",           // connect error without reason
      "0[1]",        // connect payload not an object
      "51[\"b\"]",   // attachment count without dash
      "299999999999999999999[\"e\"]",  // id beyond 64 bits
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(sio::decodePacket(text));
  }
}

TEST(SocketIoProtocol, RefusesPacketsNestedBeyondTheBound) {
  // The bound itself is read: the event's array and 63 more.
  const auto deepest = sio::decodePacket("2[\"e\"," + nestedArrays(63) + "]");
  // One array of the event itself and 63 inside it make 64 levels, the deepest that is read.
  ASSERT_TRUE(deepest);
  EXPECT_EQ(deepest->type, PacketType::event);

  // One level more than the bound once it stands inside the event's array: 1 + 64 = 65.
  const std::string tooDeep = nestedArrays(64);
  const std::string hostile = nestedArrays(300000);
  const std::string cases[] = {
      "2[\"e\"," + tooDeep + "]",
      "2[\"e\"," + hostile + "]",
      // Binary packets are walked for placeholders, with attachments or without.
      "50-[\"e\"," + hostile + "]",
      "51-[\"e\",{\"_placeholder\":true,\"num\":0}," + hostile + "]",
      "31" + hostile,  // an acknowledgement
  };
  for (const std::string& text : cases) {
    // The longest texts have over 600000 characters, so only the start of each goes into the
    // trace.
    SCOPED_TRACE(text.substr(0, 12));
    EXPECT_FALSE(sio::decodePacket(text));
  }

  // The decoder drops such a packet and reads the next one.
  sio::PacketDecoder decoder;
  // This is the binary event with 0 attachments, so it is refused on its text alone and leaves
  // nothing to wait for.
  EXPECT_EQ(decoder.addText(cases[2]), sio::PacketDecoder::Result::error);
  ASSERT_EQ(decoder.addText(R"(2["next"])"), sio::PacketDecoder::Result::packet);
  EXPECT_EQ(decoder.take().data, Json::array({"next"}));
}

TEST(SocketIoProtocol, EncodesWhatTheServerReads) {
  struct Case {
    sio::Packet packet;
    const char* text;
  };
  const Case cases[] = {
      {{PacketType::connect, "/", std::nullopt, nullptr, 0}, "0"},
      {{PacketType::disconnect, "/", std::nullopt, nullptr, 0}, "1"},
      {{PacketType::event, "/", std::nullopt, Json::parse(R"(["join",{"token":null}])"), 0},
       R"(2["join",{"token":null}])"},
      {{PacketType::event, "/", 5, Json::parse(R"(["__echo",{"a":1}])"), 0}, R"(25["__echo",{"a":1}])"},
      {{PacketType::event, "/x", 0, Json::parse(R"(["e"])"), 0}, R"(2/x,0["e"])"},
      {{PacketType::event, "/", std::nullopt, Json::array({"e", "دفتر"}), 0}, "2[\"e\",\"دفتر\"]"},
  };
  // Each text is also decoded again, so the encoder and the decoder cannot drift apart in payload
  // or id. The row with id 0 shows that a zero id is written and not taken for a missing one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(sio::encodePacket(c.packet), c.text);
    const auto back = sio::decodePacket(c.text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->data, c.packet.data);
    EXPECT_EQ(back->id, c.packet.id);
  }
}

TEST(SocketIoProtocol, EngineFramesAndHandshake) {
  // Only the leading 0 is taken off here; the JSON behind it stays text until parseHandshake reads
  // it.
  const auto open = sio::decodeEngine(
      R"(0{"sid":"s1","upgrades":[],"pingInterval":300,"pingTimeout":200,"maxPayload":1000000})");
  ASSERT_TRUE(open);
  EXPECT_EQ(open->type, sio::EngineType::open);
  const auto handshake = sio::parseHandshake(open->data);
  ASSERT_TRUE(handshake);
  EXPECT_EQ(handshake->sid, "s1");
  EXPECT_EQ(handshake->pingInterval.count(), 300);
  EXPECT_EQ(handshake->pingTimeout.count(), 200);

  // Both ping times are required, each an integer of 1 ms to an hour, so their sum always
  // makes a running watchdog.
  const char* refused[] = {
      R"({"pingInterval":1,"pingTimeout":1})",  // no session id
      R"({"sid":"","pingInterval":1,"pingTimeout":1})",
      "not json",
      R"({"sid":"s"})",
      R"({"sid":"s","pingInterval":25000})",
      R"({"sid":"s","pingInterval":9223372036854775807,"pingTimeout":9223372036854775807})",
      R"({"sid":"s","pingInterval":18446744073709551615,"pingTimeout":20000})",
      R"({"sid":"s","pingInterval":25000,"pingTimeout":3600001})",
      R"({"sid":"s","pingInterval":0,"pingTimeout":20000})",
      R"({"sid":"s","pingInterval":-5,"pingTimeout":20000})",
      R"({"sid":"s","pingInterval":25000.5,"pingTimeout":20000})",
      R"({"sid":"s","pingInterval":"25000","pingTimeout":20000})",
  };
  // The largest values matter most: two intervals of 9223372036854775807 would overflow when
  // added, and 18446744073709551615 does not fit a signed 64-bit integer. Both have to be refused
  // before any sum is made.
  for (const char* data : refused) EXPECT_FALSE(sio::parseHandshake(data)) << data;
  // An hour is still inside the range for both times, so the largest possible sum is 7200000 ms.
  const auto longest = sio::parseHandshake(R"({"sid":"s","pingInterval":3600000,"pingTimeout":3600000})");
  ASSERT_TRUE(longest);
  EXPECT_EQ((longest->pingInterval + longest->pingTimeout).count(), 7200000);

  EXPECT_EQ(sio::decodeEngine("2")->type, sio::EngineType::ping);
  // The 4 marks an engine message, and what remains is a whole packet text for decodePacket.
  EXPECT_EQ(sio::decodeEngine("42[\"e\"]")->data, "2[\"e\"]");
  EXPECT_FALSE(sio::decodeEngine(""));
  EXPECT_FALSE(sio::decodeEngine("9"));
  EXPECT_EQ(sio::encodeEngine(sio::EngineType::pong), "3");
  EXPECT_EQ(sio::encodeEngine(sio::EngineType::message, "0"), "40");
}

TEST(SocketIoProtocol, BinaryPacketsWaitForTheirAttachments) {
  sio::PacketDecoder decoder;
  using R = sio::PacketDecoder::Result;
  // The placeholders stand in the reverse order of the attachments, so the number decides and not
  // the position: x has num 1 and gets the second attachment, 0xff, while the array has num 0 and
  // gets the first.
  ASSERT_EQ(decoder.addText(
                R"(52-["b",{"x":{"_placeholder":true,"num":1}},[{"_placeholder":true,"num":0}]])"),
            R::none);
  ASSERT_EQ(decoder.addBinary(QByteArray("\x00\x01", 2)), R::none);
  ASSERT_EQ(decoder.addBinary(QByteArray("\xff")), R::packet);
  // Element 0 of the payload is the event name, so the arguments start at index 1.
  const sio::Packet packet = decoder.take();
  ASSERT_TRUE(packet.data[1]["x"].is_binary());
  EXPECT_EQ(bytesOf(packet.data[1]["x"]), (std::vector<uint8_t>{0xff}));
  EXPECT_EQ(bytesOf(packet.data[2][0]), (std::vector<uint8_t>{0x00, 0x01}));

  // The decoder is ready for the next packet.
  ASSERT_EQ(decoder.addText(R"(2["plain"])"), R::packet);
  EXPECT_EQ(decoder.take().data, Json::array({"plain"}));

  // An attachment nobody announced.
  EXPECT_EQ(decoder.addBinary(QByteArray("x")), R::error);
  // Text before the attachments are complete: the unfinished packet is dropped alone, the
  // text is read, and a late attachment belongs to nobody.
  ASSERT_EQ(decoder.addText(R"(51-["b",{"_placeholder":true,"num":0}])"), R::none);
  ASSERT_EQ(decoder.addText(R"(2["e"])"), R::packet);
  EXPECT_EQ(decoder.take().data, Json::array({"e"}));
  EXPECT_EQ(decoder.abandoned(), 1);
  EXPECT_EQ(decoder.addBinary(QByteArray("x")), R::error);
  ASSERT_EQ(decoder.addText(R"(51-["b",{"_placeholder":true,"num":0}])"), R::none);
  // The second announcement replaces the first unfinished packet. It wants two attachments, so y
  // gives none and only z completes it; had the old packet stayed, y would have completed that
  // one.
  ASSERT_EQ(decoder.addText(R"(52-["b2",{"_placeholder":true,"num":0}])"), R::none);
  EXPECT_EQ(decoder.abandoned(), 2);
  ASSERT_EQ(decoder.addBinary(QByteArray("y")), R::none);
  ASSERT_EQ(decoder.addBinary(QByteArray("z")), R::packet);
  EXPECT_EQ(bytesOf(decoder.take().data[1]), (std::vector<uint8_t>{'y'}));
  // A placeholder pointing past the attachments.
  ASSERT_EQ(decoder.addText(R"(51-["b",{"_placeholder":true,"num":3}])"), R::none);
  // The number 3 is out of range for one attachment, where only 0 exists. The error shows when the
  // last attachment has come and the placeholders are filled.
  EXPECT_EQ(decoder.addBinary(QByteArray("x")), R::error);
}

TEST(SocketIoProtocol, BackoffDoublesWithinItsSpreadUpToTheCap) {
  using std::chrono::milliseconds;
  // The delays are random, so a single pass could miss a value outside the range; each round
  // starts from a new Backoff.
  for (int round = 0; round < 50; ++round) {
    sio::Backoff backoff(milliseconds(1000), milliseconds(5000), 0.5);
    const int64_t expectedBase[] = {1000, 2000, 4000, 8000, 16000};
    for (int64_t base : expectedBase) {
      const int64_t ms = backoff.next().count();
      // The spread is applied first and the cap after it. A base of 2000 gives 1000 to 3000, and
      // 4000 gives 2000 to 5000 since 6000 is cut. At 16000 even the lower end of 8000 is above
      // the cap, so the delay is exactly 5000.
      EXPECT_GE(ms, std::min<int64_t>(base / 2, 5000));
      EXPECT_LE(ms, std::min<int64_t>(base + base / 2, 5000));
    }
    backoff.reset();
    // After a reset the base is 1000 again, so the delay is at most 1000 + 500.
    EXPECT_LE(backoff.next().count(), 1500);
  }
  // Without a spread the delays are exact: 10, 20, 40, and then 40 again because 80 is above the
  // cap.
  sio::Backoff exact(milliseconds(10), milliseconds(40), 0);
  EXPECT_EQ(exact.next().count(), 10);
  EXPECT_EQ(exact.next().count(), 20);
  EXPECT_EQ(exact.next().count(), 40);
  EXPECT_EQ(exact.next().count(), 40);
}

TEST(SocketIoProtocol, SocketUrlFollowsTheEndpoint) {
  struct Case {
    const char* endpoint;
    const char* url;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8765", "ws://127.0.0.1:8765/socket.io/?EIO=4&transport=websocket"},
      {"http://127.0.0.1:8765/", "ws://127.0.0.1:8765/socket.io/?EIO=4&transport=websocket"},
      {"https://example.org/api/v1", "wss://example.org/api/v1/socket.io/?EIO=4&transport=websocket"},
      {"https://example.org/w/?x=1", "wss://example.org/w/socket.io/?EIO=4&transport=websocket"},
  };
  for (const auto& c : cases) {
    // The path of the endpoint is kept as a prefix, with or without a slash at its end, and its
    // own query is replaced: /w/?x=1 becomes /w/socket.io/ with just the two socket parameters.
    EXPECT_EQ(platform::SocketIoClient::socketUrl(QUrl(c.endpoint)).toString(), c.url) << c.endpoint;
  }
}
