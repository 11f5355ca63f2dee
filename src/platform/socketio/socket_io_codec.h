// Socket.IO 5 packets, as carried in Engine.IO messages:
// <type>[<attachments>-][<namespace>,][<ack id>][JSON]. Pure functions; bad
// input throws ProtocolError.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/socketio/bounded_json.h"

namespace mill::socketio {

enum class PacketType {
    Connect = 0,
    Disconnect = 1,
    Event = 2,
    Ack = 3,
    ConnectError = 4,
    BinaryEvent = 5,
    BinaryAck = 6
};

struct Packet {
    PacketType type = PacketType::Event;
    std::string nsp = "/";
    std::optional<std::uint64_t> ackId;
    int attachments = 0;  // binary types only
    Json data;            // null: no payload

    friend bool operator==(const Packet&, const Packet&) = default;
};

// A packet's text; refused when the type is unknown, a field is malformed or
// the payload does not suit the type (CONNECT: an object or none; DISCONNECT:
// none; CONNECT_ERROR: an object or a string; events: an array starting with
// the name; acknowledgements: an array).
Packet decodePacket(std::string_view text);

std::string encodePacket(const Packet& packet);

// CONNECT to "/" with the auth payload (an object, or null for none).
std::string encodeConnect(const Json& auth);

// An EVENT to "/" with one string argument.
std::string encodeEvent(const std::string& name, const std::string& argument);

// The name of an event packet and its first argument as text: a string's own
// text, any other value as its compact JSON text, "" when there is none.
struct Event {
    std::string name;
    std::string firstArgument;
};
Event readEvent(const Packet& event);

}  // namespace mill::socketio
