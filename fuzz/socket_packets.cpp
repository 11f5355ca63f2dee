// Reads any input as a long-polling payload and as a WebSocket frame, and
// each message in them as a Socket.IO packet; a refusal is fine, a crash or a
// hang is not. What decodes encodes back the same.
#include <stdexcept>
#include <string_view>
#include <vector>

#include "fuzz_target.h"
#include "platform/socketio/engine_io_codec.h"
#include "platform/socketio/socket_io_codec.h"

namespace {

using namespace mill;

// Feeds the same bytes to the payload decoder and to the single-frame decoder, and passes the
// packets from both to readPackets, which sends open packets to readOpen and text messages to
// readPacket. Each step catches ProtocolError itself, so a refused part does not stop the rest. A
// failed round trip throws std::logic_error, which those handlers let through, so it ends the run.
void readPacket(const std::string& text) {
    try {
        const socketio::Packet packet = socketio::decodePacket(text);
        const std::string written = socketio::encodePacket(packet);
        // Compares the two written forms, not the input, so an accepted packet may be spelled
        // differently. Text over kMaxTextBytes is not decoded again.
        if (written.size() <= socketio::kMaxTextBytes &&
            socketio::encodePacket(socketio::decodePacket(written)) != written)
            throw std::logic_error("packet does not encode back the same");
        if (packet.type == socketio::PacketType::Event) (void)socketio::readEvent(packet);
    } catch (const socketio::ProtocolError&) {
    }
}

void readOpen(const std::string& data) {
    try {
        (void)engineio::decodeOpenSettings(data);
    } catch (const socketio::ProtocolError&) {
    }
}

void readPackets(const std::vector<engineio::Packet>& packets) {
    for (const auto& packet : packets) {
        if (packet.type == engineio::PacketType::Open) readOpen(packet.data);
        // Binary messages are left out: only text is read as a Socket.IO packet.
        if (packet.type == engineio::PacketType::Message && !packet.binary) readPacket(packet.data);
    }
}

void readFrame(std::string_view frame) {
    try {
        const engineio::Packet packet = engineio::decodePacket(frame);
        // Stricter than readPacket: an accepted frame must encode to exactly the input bytes.
        if (engineio::encodePacket(packet) != frame) throw std::logic_error("frame does not encode back the same");
        readPackets({packet});
    } catch (const socketio::ProtocolError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view payload(reinterpret_cast<const char*>(data), size);
    try {
        const auto packets = engineio::decodePayload(payload);
        if (engineio::encodePayload(packets) != payload)
            throw std::logic_error("payload does not encode back the same");
        readPackets(packets);
    } catch (const socketio::ProtocolError&) {
    }
    // Stands outside the try block, so the frame is read even when the payload was refused.
    readFrame(payload);
    return 0;
}
