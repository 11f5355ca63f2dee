// Reads any input as the text the other device sends through the server: the
// room's player list ("oldplayers", also inside the record that carries it)
// and a live-match message with its values read as numbers. A refusal is
// fine, a crash or a hang is not; a player list that reads, written again,
// reads the same.
#include <stdexcept>
#include <string>

#include "backend/records.h"
#include "fuzz_target.h"
#include "online/online_conn.h"
#include "session/session_manager.h"

namespace {

// The entries as the server writes them: "id":"name" pairs, quotes and backslashes escaped.
std::string written(const mill::PlayerEntries& players) {
    const auto quoted = [](const std::string& text) {
        std::string out = "\"";
        for (const char c : text) {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        return out + '"';
    };
    std::string out;
    for (const auto& [id, name] : players) out += (out.empty() ? "" : ",") + quoted(id) + ":" + quoted(name);
    return out;
}

void readPlayers(const std::string& text) {
    const auto players = mill::ParsePlayers(text);
    if (players && mill::ParsePlayers(written(*players)) != players)
        throw std::logic_error("a player list does not read back the same");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    using namespace Quorlane::Sorvo;
    readPlayers(text);
    try {
        if (const auto room = FromJsonText<SingleMatchNewUser>(text); room.oldplayers) readPlayers(*room.oldplayers);
    } catch (const std::runtime_error&) {
    }
    try {
        const auto message = FromJsonText<LiveSingleMatch>(text);
        if (message.metaData)
            for (const auto& [key, value] : *message.metaData) (void)mill::ParseWhole(value);
    } catch (const std::runtime_error&) {
    }
    return 0;
}
