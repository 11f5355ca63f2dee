// The HTTP requests of an Engine.IO 4 session over long-polling: the
// handshake, the receiving GET and the sending POST. Each call blocks, ends
// early as Cancelled when its stop token asks, and throws HttpError, or
// ProtocolError when the server refuses or answers nonsense: either way the
// session is gone. `PollingSession` carries an open session with them.
#pragma once

#include <memory>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "platform/socketio/engine_io_codec.h"
#include "platform/socketio/transport.h"

namespace mill {
class HttpClient;
}

namespace mill::engineio {

class PollingTransport {
public:
    // `url`: "scheme://host:port"; `query`: sent with the handshake only.
    PollingTransport(std::shared_ptr<HttpClient> http, const std::string& url, const Query& query);

    Handshake handshake(std::stop_token stop, int timeoutSeconds) const;
    // Waits for the server's next payload (held up to a ping interval), undecoded.
    std::string poll(const std::string& sid, std::stop_token stop, int timeoutSeconds) const;
    // Sends one payload; the server answers "ok".
    void send(const std::string& sid, std::string payload, std::stop_token stop, int timeoutSeconds) const;

private:
    std::string sessionUrl(const std::string& sid) const;

    std::shared_ptr<HttpClient> http_;
    std::string endpoint_;      // ".../socket.io/?EIO=4&transport=polling"
    std::string handshakeUrl_;  // the endpoint with the extra query
};

// An open session over long-polling: payloads of at most the server's limit,
// each request bounded by `timeoutSeconds`. A payload that does not decode
// is logged and skipped.
class PollingSession final : public Transport {
public:
    PollingSession(const PollingTransport& requests, const OpenSettings& settings, int timeoutSeconds);

    void send(std::deque<std::string> packets, std::stop_token stop) override;
    std::vector<Packet> receive(std::stop_token stop) override;
    void goodbye(const std::vector<std::string>& packets, std::stop_token stop) override;

private:
    const PollingTransport& requests_;
    const std::string sid_;
    const std::size_t maxPayload_;
    const int timeoutSeconds_;
};

}  // namespace mill::engineio
