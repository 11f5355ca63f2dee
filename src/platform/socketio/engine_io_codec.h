// Engine.IO 4 over HTTP long-polling: the packets, the payloads that carry
// them (packets separated by the byte 0x1E) and the open packet's settings.
// Pure functions; bad input throws ProtocolError.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/socketio/bounded_json.h"

namespace mill::engineio {

using socketio::ProtocolError;

enum class PacketType { Open = 0, Close = 1, Ping = 2, Pong = 3, Message = 4, Upgrade = 5, Noop = 6 };

struct Packet {
    PacketType type = PacketType::Noop;
    // The text after the type digit; for a binary packet its base64 text, undecoded.
    std::string data;
    bool binary = false;  // "b" + base64, always a message

    friend bool operator==(const Packet&, const Packet&) = default;
};

// The settings of a session, from the open packet.
struct OpenSettings {
    std::string sid;
    int pingIntervalMs = 0;
    int pingTimeoutMs = 0;
    std::size_t maxPayload = 0;  // largest payload the server takes, in bytes
    bool webSocket = false;      // "websocket" is among the offered upgrades

    friend bool operator==(const OpenSettings&, const OpenSettings&) = default;
};

// The open session and whatever came with its open packet.
struct Handshake {
    OpenSettings settings;
    std::vector<Packet> packets;
};

// Query parameters beside the protocol's own, in order.
using Query = std::vector<std::pair<std::string, std::string>>;

inline constexpr char kSeparator = '\x1e';

// One packet, as a WebSocket frame carries it; refused when empty or of an
// unknown type.
Packet decodePacket(std::string_view text);

// The packets of a payload, in order; a payload over 1 MiB, an empty packet or
// an unknown type is refused.
std::vector<Packet> decodePayload(std::string_view payload);

std::string encodePacket(const Packet& packet);

// Packets joined into one payload.
std::string encodePayload(const std::vector<Packet>& packets);

// The open packet's data; refused unless it names a session id, positive ping
// times (at most an hour) and a positive payload limit. Upgrades other than a
// list of names count as none.
OpenSettings decodeOpenSettings(std::string_view data);

// The first packets a session's server sends: an open packet and what came
// with it. Refused unless they start with a valid open packet.
Handshake decodeHandshake(std::vector<Packet> packets);

// `text` for a query value: letters, digits and "-_.~" kept, the rest as %XX.
std::string percentEncoded(std::string_view text);

// "&name=value" for each parameter, both percent-encoded.
std::string encodedQuery(const Query& query);

// Takes from the front of `encoded` as many packets as fit into one payload
// of at most `maxPayload` bytes (at least one) and joins them.
std::string takeBatch(std::deque<std::string>& encoded, std::size_t maxPayload);

}  // namespace mill::engineio
