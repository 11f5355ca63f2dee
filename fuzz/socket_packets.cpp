// Reads any input as a long-polling payload and each of its messages as a
// Socket.IO packet; a refusal is fine, a crash or a hang is not. What decodes
// encodes back the same.
#include <stdexcept>
#include <string_view>

#include "fuzz_target.h"
#include "platform/socketio/engine_io_codec.h"
#include "platform/socketio/socket_io_codec.h"

namespace {

using namespace mill;

void readPacket(const std::string& text) {
    try {
        const socketio::Packet packet = socketio::decodePacket(text);
        const std::string written = socketio::encodePacket(packet);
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view payload(reinterpret_cast<const char*>(data), size);
    try {
        const auto packets = engineio::decodePayload(payload);
        if (engineio::encodePayload(packets) != payload)
            throw std::logic_error("payload does not encode back the same");
        for (const auto& packet : packets) {
            if (packet.type == engineio::PacketType::Open) readOpen(packet.data);
            if (packet.type == engineio::PacketType::Message && !packet.binary) readPacket(packet.data);
        }
    } catch (const socketio::ProtocolError&) {
    }
    return 0;
}
