/*
 * Turns Engine.IO 4 text into `Packet` values and back, and prepares what a request carries: query
 * text and size-limited batches. Incoming payloads pass through decodePayload, which hands each
 * piece to decodePacket; a session's first packets then go through decodeHandshake, which reads
 * the settings with decodeOpenSettings. Outgoing packets are already encoded strings when
 * takeBatch joins them. No state is kept between calls, and takeBatch alone changes its caller's
 * data, removing what it returns.
 */
#include "platform/socketio/engine_io_codec.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace mill::engineio {
namespace {

constexpr int kMaxPingMs = 3600 * 1000;

// The range is checked before the conversion, so get<int> only sees 1 to 3600000 and cannot
// overflow. A fraction such as 25000.0 is refused as well, since it is not stored as an integer.
int pingTime(const socketio::Json& open, const char* name) {
    const auto found = open.find(name);
    if (found == open.end() || !found->is_number_integer() || *found <= 0 || *found > kMaxPingMs)
        throw ProtocolError(std::string("Engine.IO open packet has no valid \"") + name + "\"");
    return found->get<int>();
}

bool offersWebSocket(const socketio::Json& open) {
    const auto upgrades = open.find("upgrades");
    if (upgrades == open.end() || !upgrades->is_array()) return false;
    const auto& names = upgrades->get_ref<const socketio::Json::array_t&>();
    // Elements that are not strings just compare unequal, so a mixed list does no harm.
    return std::find(names.begin(), names.end(), "websocket") != names.end();
}

}  // namespace

Packet decodePacket(std::string_view text) {
    if (text.empty()) throw ProtocolError("Engine.IO payload holds an empty packet");
    if (text.front() == 'b') return {PacketType::Message, std::string(text.substr(1)), true};
    const char digit = text.front();
    if (digit < '0' || digit > '6')
        throw ProtocolError("Engine.IO packet of unknown type " + std::to_string(static_cast<unsigned char>(digit)));
    // The range check above makes this cast land on a named type: "42[]" becomes Message (4) with
    // the data "2[]".
    return {static_cast<PacketType>(digit - '0'), std::string(text.substr(1)), false};
}

std::vector<Packet> decodePayload(std::string_view payload) {
    if (payload.size() > socketio::kMaxTextBytes)
        throw ProtocolError("Engine.IO payload of " + std::to_string(payload.size()) + " bytes is over the limit");
    std::vector<Packet> packets;
    for (std::size_t start = 0;;) {
        const std::size_t end = payload.find(kSeparator, start);
        // For the last packet `end` is npos; the length is then far too large and substr cuts it
        // at the payload's end. A trailing separator leaves an empty last piece, which
        // decodePacket refuses.
        packets.push_back(decodePacket(payload.substr(start, end - start)));
        if (end == std::string_view::npos) return packets;
        start = end + 1;
    }
}

std::string encodePacket(const Packet& packet) {
    if (packet.binary) return "b" + packet.data;
    return static_cast<char>('0' + static_cast<int>(packet.type)) + packet.data;
}

std::string encodePayload(const std::vector<Packet>& packets) {
    std::string payload;
    for (const Packet& packet : packets) {
        // An encoded packet has at least its type character, so an empty `payload` means that no
        // packet was added yet.
        if (!payload.empty()) payload += kSeparator;
        payload += encodePacket(packet);
    }
    return payload;
}

OpenSettings decodeOpenSettings(std::string_view data) {
    const socketio::Json open = socketio::parseBoundedJson(data);
    if (!open.is_object()) throw ProtocolError("Engine.IO open packet is not a JSON object");
    const auto sid = open.find("sid");
    if (sid == open.end() || !sid->is_string() || sid->get_ref<const std::string&>().empty())
        throw ProtocolError("Engine.IO open packet has no session id");
    const auto maxPayload = open.find("maxPayload");
    // The parser stores only non-negative whole numbers as unsigned, so this also refuses -1 and
    // 1.5.
    if (maxPayload == open.end() || !maxPayload->is_number_unsigned() || *maxPayload == 0)
        throw ProtocolError("Engine.IO open packet has no valid \"maxPayload\"");
    return {sid->get<std::string>(), pingTime(open, "pingInterval"), pingTime(open, "pingTimeout"),
            maxPayload->get<std::size_t>(), offersWebSocket(open)};
}

Handshake decodeHandshake(std::vector<Packet> packets) {
    if (packets.empty() || packets.front().type != PacketType::Open || packets.front().binary)
        throw ProtocolError("Engine.IO session does not start with an open packet");
    Handshake opened{decodeOpenSettings(packets.front().data), {}};
    // The open packet stays behind; the rest keep their order and are moved, not copied.
    opened.packets.assign(std::make_move_iterator(packets.begin() + 1), std::make_move_iterator(packets.end()));
    return opened;
}

std::string percentEncoded(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : text) {
        // Through unsigned char, because isalnum is undefined for negative values and the table
        // lookups need 0 to 15: the byte 0xC3 gives "%C3".
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '-' || c == '_' || c == '.' || c == '~') {
            encoded += c;
        } else {
            encoded += '%';
            encoded += hex[byte >> 4];
            encoded += hex[byte & 0xF];
        }
    }
    return encoded;
}

std::string encodedQuery(const Query& query) {
    std::string encoded;
    for (const auto& [name, value] : query) encoded += "&" + percentEncoded(name) + "=" + percentEncoded(value);
    return encoded;
}

std::string takeBatch(std::deque<std::string>& encoded, std::size_t maxPayload) {
    std::string batch;
    while (!encoded.empty()) {
        const std::string& next = encoded.front();
        // The 1 counts the separator. With a limit of 10 and packets of 4, 5 and 3 bytes, the
        // first two join to exactly 10 and the third stays for the next batch. An empty batch
        // skips the test, so an oversized packet goes out alone and callers that loop always
        // advance.
        if (!batch.empty() && batch.size() + 1 + next.size() > maxPayload) break;
        if (!batch.empty()) batch += kSeparator;
        batch += next;
        encoded.pop_front();
    }
    return batch;
}

}  // namespace mill::engineio
