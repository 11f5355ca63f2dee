// An Engine.IO session over a WebSocket, opened there or moved there from
// long-polling: one packet per frame. Over TLS the peer is verified against the trust of the
// session's HTTP client, with the host name sent (SNI) and checked.
#pragma once

#include <chrono>
#include <memory>
#include <stop_token>
#include <string>

#include "platform/net/http_client.h"
#include "platform/socketio/engine_io_codec.h"
#include "platform/socketio/transport.h"

namespace mill::engineio {

// Opens "ws(s)://host:port/socket.io/?EIO=4&transport=websocket&sid=…" for
// the session `sid` at `url` ("http(s)://host:port"), probes it ("2probe",
// "3probe") and completes the upgrade ("5"). Call it while no poll of the
// session is in flight; from then on the session's packets go through the
// result only. Throws when any of that fails or takes longer than `timeout`;
// the session stays on long-polling then. `stop` cancels.
std::unique_ptr<Transport> upgradeToWebSocket(const std::string& url, const std::string& sid, const TlsTrust& trust,
                                              std::chrono::milliseconds timeout, std::stop_token stop);

struct WebSocketSession {
    Handshake opened;
    std::unique_ptr<Transport> transport;
};

// Opens a session straight over a WebSocket:
// "ws(s)://host:port/socket.io/?EIO=4&transport=websocket" with `query`
// added; the server's open packet comes as the first frame. Throws when that
// fails (a refused upgrade, an HTTP error reply) or takes longer than
// `timeout`. `stop` cancels.
WebSocketSession openWebSocket(const std::string& url, const Query& query, const TlsTrust& trust,
                               std::chrono::milliseconds timeout, std::stop_token stop);

}  // namespace mill::engineio
