/*
 * Exercises the two text layers of the protocol: Engine.IO packets, which frame payloads and open
 * a session, and the Socket.IO packets carried inside their messages. Many tests are tables of
 * texts beside their decoded values, run in both directions where encoding must give back the same
 * bytes. Malformed input must raise ProtocolError, and the size and nesting limits are tested with
 * texts built to exceed them.
 */
#include <gtest/gtest.h>

#include "platform/socketio/engine_io_codec.h"
#include "platform/socketio/socket_io_codec.h"

namespace mill::socketio {
namespace {

using EngineType = engineio::PacketType;

// Puts arrays one inside the other, so nested(2) is [[]]. The depth cases below use it to land
// just on or just past the limit.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(EngineIoCodecTest, PayloadsDecodeAndEncodeBack) {
    struct Case {
        std::string payload;
        std::vector<engineio::Packet> packets;
    };
    // A payload joins its packets with the byte 0x1e, each starting with its type digit. The
    // literals are split after \x1e because a following digit would be read as part of the hex
    // escape. A leading b marks a binary message, whose base64 text is kept undecoded: AQID stays
    // AQID.
    const Case cases[] = {
        {"2", {{EngineType::Ping, ""}}},
        {"6", {{EngineType::Noop, ""}}},
        {"4hello", {{EngineType::Message, "hello"}}},
        {"40\x1e"
         "2\x1e"
         "42[\"a\",\"b\"]",
         {{EngineType::Message, "0"}, {EngineType::Ping, ""}, {EngineType::Message, "2[\"a\",\"b\"]"}}},
        {"1", {{EngineType::Close, ""}}},
        {"bAQID", {{EngineType::Message, "AQID", true}}},
        {"4caf\xc3\xa9", {{EngineType::Message, "caf\xc3\xa9"}}},
    };
    for (const auto& [payload, packets] : cases) {
        SCOPED_TRACE(payload);
        EXPECT_EQ(engineio::decodePayload(payload), packets);
        EXPECT_EQ(engineio::encodePayload(packets), payload);
    }
}

// decodePacket does not split at 0x1e as decodePayload does: in a single frame that byte is
// ordinary message data.
TEST(EngineIoCodecTest, AFrameHoldsOnePacketWhateverItsBytes) {
    EXPECT_EQ(engineio::decodePacket("3probe"), (engineio::Packet{EngineType::Pong, "probe"}));
    EXPECT_EQ(engineio::decodePacket("4a\x1e"
                                     "2"),
              (engineio::Packet{EngineType::Message,
                                "a\x1e"
                                "2"}));
    for (const char* refused : {"", "9", "x"}) EXPECT_THROW(engineio::decodePacket(refused), ProtocolError);
}

TEST(EngineIoCodecTest, MalformedPayloadsAreRefused) {
    // Covers no packet at all, unknown types, and a separator at the end, at the start or doubled,
    // each of which leaves an empty packet. The last text is 1 + 1048576 bytes long, one more than
    // 1 MiB.
    const std::string refused[] = {
        "",
        "7",
        "x2",
        "4a\x1e",
        "\x1e"
        "4a",
        "4a\x1e\x1e"
        "2",
        "4" + std::string(1 << 20, 'x'),
    };
    for (const auto& payload : refused) {
        SCOPED_TRACE(payload.substr(0, 20));
        EXPECT_THROW(engineio::decodePayload(payload), ProtocolError);
    }
}

TEST(EngineIoCodecTest, OpenSettingsAreReadAndCheckedAsATable) {
    const engineio::OpenSettings settings = engineio::decodeOpenSettings(
        R"({"sid":"abc","upgrades":["websocket"],"pingInterval":25000,"pingTimeout":20000,"maxPayload":1000000})");
    EXPECT_EQ(settings, (engineio::OpenSettings{"abc", 25000, 20000, 1000000, true}));
    // Only an array holding the string "websocket" turns the flag on. Other values, even of the
    // wrong type, leave it false instead of throwing, unlike the required fields below.
    for (const char* upgrades : {R"([])", R"(["polling"])", R"("websocket")", R"([{"websocket":1}])", "null"}) {
        SCOPED_TRACE(upgrades);
        const std::string data =
            std::string(R"({"sid":"a","pingInterval":1,"pingTimeout":1,"maxPayload":1,"upgrades":)") + upgrades + "}";
        EXPECT_FALSE(engineio::decodeOpenSettings(data).webSocket);
    }

    // The sid must be a non-empty string and the three numbers positive integers, with 3600001
    // already too long for a timeout. In the last text the object adds a level to the 64 arrays,
    // making 65.
    const std::string refused[] = {
        "not json",
        "[1]",
        R"({"pingInterval":1,"pingTimeout":1,"maxPayload":1})",
        R"({"sid":"","pingInterval":1,"pingTimeout":1,"maxPayload":1})",
        R"({"sid":7,"pingInterval":1,"pingTimeout":1,"maxPayload":1})",
        R"({"sid":"a","pingInterval":0,"pingTimeout":1,"maxPayload":1})",
        R"({"sid":"a","pingInterval":"5","pingTimeout":1,"maxPayload":1})",
        R"({"sid":"a","pingInterval":1,"pingTimeout":3600001,"maxPayload":1})",
        R"({"sid":"a","pingInterval":1,"pingTimeout":1.5,"maxPayload":1})",
        R"({"sid":"a","pingInterval":1,"pingTimeout":1,"maxPayload":0})",
        R"({"sid":"a","pingInterval":1,"pingTimeout":1})",
        R"({"sid":"a","pingInterval":1,"pingTimeout":1,"maxPayload":1,"x":)" + nested(64) + "}",
    };
    for (const auto& data : refused) {
        SCOPED_TRACE(data);
        EXPECT_THROW(engineio::decodeOpenSettings(data), ProtocolError);
    }
}

TEST(EngineIoCodecTest, ASessionStartsWithItsOpenPacket) {
    using engineio::Packet;
    using engineio::PacketType;
    const std::string open = R"({"sid":"a","pingInterval":1,"pingTimeout":1,"maxPayload":1})";
    // The open packet is consumed into settings, and packets that arrived with it are handed on in
    // order, so a message sent in the same payload is not lost.
    const engineio::Handshake opened =
        engineio::decodeHandshake({{PacketType::Open, open, false}, {PacketType::Message, "40", false}});
    EXPECT_EQ(opened.settings.sid, "a");
    EXPECT_EQ(opened.packets, (std::vector<Packet>{{PacketType::Message, "40", false}}));
    // Refused are an empty list, an open packet that is not first, a binary message whose text
    // merely looks like one, and an open packet without its settings.
    const std::vector<Packet> refused[] = {
        {},
        {{PacketType::Message, "40", false}, {PacketType::Open, open, false}},
        {{PacketType::Message, "0" + open, true}},
        {{PacketType::Open, "{}", false}},
    };
    for (const auto& packets : refused) EXPECT_THROW(engineio::decodeHandshake(packets), ProtocolError);
}

TEST(EngineIoCodecTest, BatchesStayWithinTheServersLimit) {
    // takeBatch removes what it returns from the front of the queue. The first batch is 9 bytes;
    // adding a separator and the 8 bytes of the next packet would make 18, over the limit of 10. A
    // packet too long by itself is still sent, or it would block the queue forever.
    std::deque<std::string> queued = {"3", "42[\"a\"]", "42[\"bb\"]", "4toolong-for-any-batch"};
    EXPECT_EQ(engineio::takeBatch(queued, 10),
              "3\x1e"
              "42[\"a\"]");  // 1 + 1 + 7 bytes
    EXPECT_EQ(engineio::takeBatch(queued, 10), "42[\"bb\"]");
    EXPECT_EQ(engineio::takeBatch(queued, 10), "4toolong-for-any-batch");  // one packet goes alone
    EXPECT_TRUE(queued.empty());
}

TEST(SocketIoCodecTest, PacketsDecodeAndEncodeBack) {
    struct Case {
        std::string text;
        Packet packet;
    };
    // The text runs type, attachment count and dash, namespace and comma, id, then JSON, with the
    // optional parts left out when they hold their defaults. So 212["e"] is type 2 with id 12, and
    // 62-/x,3[] is type 6 with 2 attachments, namespace /x and id 3. The connect error lists
    // message before data, so encoding must keep the order of the keys.
    const Case cases[] = {
        {"0", {PacketType::Connect, "/", std::nullopt, 0, nullptr}},
        {R"(0{"token":"t"})", {PacketType::Connect, "/", std::nullopt, 0, Json{{"token", "t"}}}},
        {R"(0/admin,{"sid":"x"})", {PacketType::Connect, "/admin", std::nullopt, 0, Json{{"sid", "x"}}}},
        {"1", {PacketType::Disconnect, "/", std::nullopt, 0, nullptr}},
        {R"(2["move",{"a":1},2])", {PacketType::Event, "/", std::nullopt, 0, Json::array({"move", {{"a", 1}}, 2})}},
        {R"(212["e"])", {PacketType::Event, "/", 12, 0, Json::array({"e"})}},
        {R"(2/chat,7["e"])", {PacketType::Event, "/chat", 7, 0, Json::array({"e"})}},
        {"37[]", {PacketType::Ack, "/", 7, 0, Json::array()}},
        {R"(4{"message":"Invalid token","data":{"code":16}})",
         {PacketType::ConnectError, "/", std::nullopt, 0,
          Json{{"message", "Invalid token"}, {"data", {{"code", 16}}}}}},
        {R"(51-["e",{"_placeholder":true,"num":0}])",
         {PacketType::BinaryEvent, "/", std::nullopt, 1, Json::array({"e", {{"_placeholder", true}, {"num", 0}}})}},
        {"62-/x,3[]", {PacketType::BinaryAck, "/x", 3, 2, Json::array()}},
    };
    for (const auto& [text, packet] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(decodePacket(text), packet);
        EXPECT_EQ(encodePacket(packet), text);
    }
}

TEST(SocketIoCodecTest, MalformedPacketsAreRefused) {
    // The id refused for its length has 16 digits after the type digit, and 5101- announces 101
    // attachments.
    const std::string refused[] = {
        "",
        "7",
        "x",
        R"(2{"a":1})",                // an event is an array
        "2[]",                        // ... with a name
        "2[1]",                       // ... that is a string
        R"(2["e")",                   // not JSON
        "0[1]",                       // connect: an object or nothing
        R"(1{"a":1})",                // disconnect: nothing
        "4[1]",                       // connect error: an object or a string
        "3{}",                        // an acknowledgement is an array
        R"(5-["e"])",                 // no attachment count
        R"(51["e"])",                 // no dash after it
        R"(5101-["e"])",              // too many attachments
        R"(21234567890123456["e"])",  // acknowledgement id too long
        "2/" + std::string(300, 'n') + R"(,["e"])",
        R"(2["e",)" + nested(64) + "]",
        R"(2["e",")" + std::string(1 << 20, 'x') + R"("])",
    };
    for (const auto& text : refused) {
        SCOPED_TRACE(text.substr(0, 40));
        EXPECT_THROW(decodePacket(text), ProtocolError);
    }
    // The event's own array counts as one level, so nested(63) reaches 64 here while nested(64) in
    // the table above reaches 65.
    EXPECT_NO_THROW(decodePacket(R"(2["e",)" + nested(63) + "]"));                     // depth 64 is the limit
    EXPECT_NO_THROW(decodePacket(R"(2["[[[[",")" + std::string(100, '{') + R"("])"));  // brackets in strings
}

TEST(SocketIoCodecTest, EventsCarryTheirFirstArgumentAsText) {
    struct Case {
        const char* text;
        const char* name;
        const char* firstArgument;
    };
    // A string argument comes out without its quotes and escapes; any other value is written back
    // as compact JSON, so the space in [true, 1.5] goes. A missing argument gives empty text, but
    // null gives the word null. Arguments after the first are dropped.
    const Case cases[] = {
        {R"(2["e","plain \"quoted\""])", "e", R"(plain "quoted")"},
        {R"(2["/game/findsinglematch/newuser",{"startgame":true,"oldplayers":{"u1":"P1"}}])",
         "/game/findsinglematch/newuser", R"({"startgame":true,"oldplayers":{"u1":"P1"}})"},
        {R"(2["e"])", "e", ""},
        {R"(2["e",5,"ignored"])", "e", "5"},
        {R"(2["e",null])", "e", "null"},
        {R"(2["e",[true, 1.5]])", "e", "[true,1.5]"},
    };
    for (const auto& [text, name, firstArgument] : cases) {
        SCOPED_TRACE(text);
        const Event event = readEvent(decodePacket(text));
        EXPECT_EQ(event.name, name);
        EXPECT_EQ(event.firstArgument, firstArgument);
    }
}

TEST(SocketIoCodecTest, EmitsAndConnectsAreEncodedForTheDefaultNamespace) {
    EXPECT_EQ(encodeEvent("/game/test", "event#180"), R"(2["/game/test","event#180"])");
    // The argument is sent as a JSON string even when it holds JSON itself, so its quotes are
    // escaped and the receiver gets text, not an object.
    EXPECT_EQ(encodeEvent("/game/nouserfound", R"({"socketRoom":"r1"})"),
              R"(2["/game/nouserfound","{\"socketRoom\":\"r1\"}"])");
    // The byte 0xff is not valid UTF-8. It is replaced by U+FFFD, the bytes ef bf bd, instead of
    // making the encoding fail.
    EXPECT_EQ(encodeEvent("e", "bad \xff byte"), "2[\"e\",\"bad \xef\xbf\xbd byte\"]");
    EXPECT_EQ(encodeConnect(Json{{"token", "abc"}}), R"(0{"token":"abc"})");
    EXPECT_EQ(encodeConnect(nullptr), "0");
}

}  // namespace
}  // namespace mill::socketio
