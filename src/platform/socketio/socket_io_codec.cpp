/*
 * Translates Socket.IO packets to and from their text form. Decoding consumes the text from the
 * front, one optional field after another, treats what is left as JSON and finally checks its
 * shape against the packet type. Reading an event depends on that check: it expects an array whose
 * first element is a string. Encoding writes the fields in the same order but validates nothing.
 */
#include "platform/socketio/socket_io_codec.h"

#include <charconv>

namespace mill::socketio {
namespace {

constexpr std::size_t kMaxNamespaceBytes = 256;
constexpr int kMaxAttachments = 100;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the decimal number at the front of `text` (at most `maxDigits` digits) and drops it.
std::uint64_t takeNumber(std::string_view& text, std::size_t maxDigits, const char* what) {
    std::size_t length = 0;
    while (length < text.size() && isDigit(text[length])) ++length;
    // The whole run of digits is counted first, so a number too long is refused rather than split.
    // The callers' limits of 3 and 15 digits fit their target types, so the conversion below
    // cannot overflow.
    if (length == 0 || length > maxDigits) throw ProtocolError(std::string("Socket.IO packet has a bad ") + what);
    std::uint64_t value = 0;
    std::from_chars(text.data(), text.data() + length, value);
    text.remove_prefix(length);
    return value;
}

bool isEventArray(const Json& data) { return data.is_array() && !data.empty() && data.front().is_string(); }

// A packet without payload arrives here as null, so a bare "2" is refused as an event while a bare
// "0" is a valid connect.
bool payloadSuits(PacketType type, const Json& data) {
    switch (type) {
        case PacketType::Connect: return data.is_null() || data.is_object();
        case PacketType::Disconnect: return data.is_null();
        case PacketType::ConnectError: return data.is_object() || data.is_string();
        case PacketType::Event:
        case PacketType::BinaryEvent: return isEventArray(data);
        case PacketType::Ack:
        case PacketType::BinaryAck: return data.is_array();
    }
    return false;
}

bool isBinary(PacketType type) { return type == PacketType::BinaryEvent || type == PacketType::BinaryAck; }

}  // namespace

Packet decodePacket(std::string_view text) {
    if (text.empty() || text.front() < '0' || text.front() > '6')
        throw ProtocolError("Socket.IO packet of unknown type");
    Packet packet;
    packet.type = static_cast<PacketType>(text.front() - '0');
    text.remove_prefix(1);
    if (isBinary(packet.type)) {
        packet.attachments = static_cast<int>(takeNumber(text, 3, "attachment count"));
        // Three digits allow up to 999, hence the separate upper limit. In "51-[\"a\"]" the type
        // is 5, the count 1, and the dash is required.
        if (packet.attachments > kMaxAttachments || text.empty() || text.front() != '-')
            throw ProtocolError("Socket.IO packet has a bad attachment count");
        text.remove_prefix(1);
    }
    if (!text.empty() && text.front() == '/') {
        const std::size_t comma = text.find(',');
        // Without a comma, substr takes everything, so "0/chat" is a connect to "/chat" with no
        // payload.
        packet.nsp = std::string(text.substr(0, comma));
        if (packet.nsp.size() > kMaxNamespaceBytes) throw ProtocolError("Socket.IO packet has a namespace too long");
        text.remove_prefix(comma == std::string_view::npos ? text.size() : comma + 1);
    }
    // A digit here is read as the id: "213[\"a\"]" is type 2 with id 13. No type accepts a bare
    // number as payload, so nothing is ambiguous.
    if (!text.empty() && isDigit(text.front())) packet.ackId = takeNumber(text, 15, "acknowledgement id");
    if (!text.empty()) packet.data = parseBoundedJson(text);
    if (!payloadSuits(packet.type, packet.data))
        throw ProtocolError("Socket.IO packet has a payload unfit for its type");
    return packet;
}

std::string encodePacket(const Packet& packet) {
    std::string text(1, static_cast<char>('0' + static_cast<int>(packet.type)));
    if (isBinary(packet.type)) text += std::to_string(packet.attachments) + "-";
    // The default namespace is left out, as the decoder assumes it. An event with id 7 in "/chat"
    // becomes "2/chat,7[\"hi\"]".
    if (packet.nsp != "/") text += packet.nsp + ",";
    if (packet.ackId) text += std::to_string(*packet.ackId);
    if (!packet.data.is_null()) text += compactText(packet.data);
    return text;
}

std::string encodeConnect(const Json& auth) { return encodePacket({PacketType::Connect, "/", std::nullopt, 0, auth}); }

std::string encodeEvent(const std::string& name, const std::string& argument) {
    return encodePacket({PacketType::Event, "/", std::nullopt, 0, Json::array({name, argument})});
}

Event readEvent(const Packet& event) {
    Event read{event.data.at(0).get<std::string>(), ""};
    if (event.data.size() > 1) {
        const Json& first = event.data[1];
        // Later arguments are dropped: ["move",{"x":1},5] yields the name "move" and the text
        // {"x":1}.
        read.firstArgument = first.is_string() ? first.get<std::string>() : compactText(first);
    }
    return read;
}

}  // namespace mill::socketio
