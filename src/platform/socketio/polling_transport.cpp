/*
 * Carries an Engine.IO session over plain HTTP requests. PollingTransport builds the URLs and
 * makes single blocking requests, holding nothing about a session; PollingSession adds the session
 * id, payload limit and time-out from a finished handshake and calls it for each poll and send.
 * Replies pass through successBody, which turns any status but 200 into a ProtocolError.
 */
#include "platform/socketio/polling_transport.h"

#include "log/log.h"
#include "platform/net/http_client.h"

namespace mill::engineio {
namespace {

// The reply's body when it is a success; else the server's reason.
std::string successBody(HttpResponse response) {
    if (response.status == 200) return std::move(response.body);
    std::string reason = "HTTP status " + std::to_string(response.status);
    // The body is only searched for a better message: if it does not parse, the status alone is
    // the reason.
    try {
        const socketio::Json error = socketio::parseBoundedJson(response.body);
        if (error.is_object() && error.contains("message") && error["message"].is_string())
            reason += " (" + error["message"].get<std::string>() + ")";
    } catch (const ProtocolError&) {
    }
    throw ProtocolError("Engine.IO request refused: " + reason);
}

}  // namespace

PollingTransport::PollingTransport(std::shared_ptr<HttpClient> http, const std::string& url, const Query& query)
    : http_(std::move(http)) {
    const std::string base = !url.empty() && url.back() == '/' ? url.substr(0, url.size() - 1) : url;
    endpoint_ = base + "/socket.io/?EIO=4&transport=polling";
    handshakeUrl_ = endpoint_ + encodedQuery(query);
}

Handshake PollingTransport::handshake(std::stop_token stop, int timeoutSeconds) const {
    HttpRequest request;
    request.url = handshakeUrl_;
    request.timeoutSeconds = timeoutSeconds;
    request.stop = std::move(stop);
    return decodeHandshake(decodePayload(successBody(http_->send(request))));
}

std::string PollingTransport::poll(const std::string& sid, std::stop_token stop, int timeoutSeconds) const {
    HttpRequest request;
    request.url = sessionUrl(sid);
    request.timeoutSeconds = timeoutSeconds;
    // A held GET may stay silent until the server has something to say, so the stall limit is as
    // long as the whole time-out.
    request.stallSeconds = timeoutSeconds;
    request.stop = std::move(stop);
    return successBody(http_->send(request));
}

void PollingTransport::send(const std::string& sid, std::string payload, std::stop_token stop,
                            int timeoutSeconds) const {
    HttpRequest request;
    request.method = "POST";
    request.url = sessionUrl(sid);
    request.headers = {{"Content-Type", "text/plain;charset=UTF-8"}};
    request.body = std::move(payload);
    request.timeoutSeconds = timeoutSeconds;
    request.stop = std::move(stop);
    const std::string answer = successBody(http_->send(request));
    if (answer != "ok") throw ProtocolError("Engine.IO server did not take a payload");
}

std::string PollingTransport::sessionUrl(const std::string& sid) const {
    // The id is the server's text; encoding keeps a "&" or "=" in it from changing the query.
    return endpoint_ + "&sid=" + percentEncoded(sid);
}

// Keeps a reference to `requests`, which must outlive the session; the id and the limit are copied
// from `settings`.
PollingSession::PollingSession(const PollingTransport& requests, const OpenSettings& settings, int timeoutSeconds)
    : requests_(requests), sid_(settings.sid), maxPayload_(settings.maxPayload), timeoutSeconds_(timeoutSeconds) {}

// takeBatch removes at least one packet each round, so the loop ends. The requests go one after
// another, which keeps the order; when one throws, the packets not yet sent are lost with the
// local deque.
void PollingSession::send(std::deque<std::string> packets, std::stop_token stop) {
    while (!packets.empty()) requests_.send(sid_, takeBatch(packets, maxPayload_), stop, timeoutSeconds_);
}

std::vector<Packet> PollingSession::receive(std::stop_token stop) {
    // Outside the try on purpose: a failed or refused request must reach the caller, while a
    // payload that does not decode only yields an empty list, dropping its good packets too.
    const std::string payload = requests_.poll(sid_, stop, timeoutSeconds_);
    try {
        return decodePayload(payload);
    } catch (const ProtocolError& e) {
        log::error(std::string("Socket.IO: ") + e.what() + "; payload ignored");
        return {};
    }
}

// Sends each packet in a request of its own, with a second's time-out each, so the longest wait
// grows with the number of packets. The first failure skips the rest.
void PollingSession::goodbye(const std::vector<std::string>& packets, std::stop_token stop) {
    constexpr int kGoodbyeTimeoutSeconds = 1;
    try {
        for (const std::string& packet : packets) requests_.send(sid_, packet, stop, kGoodbyeTimeoutSeconds);
    } catch (const std::exception&) {
        // The server drops the session on its own.
    }
}

}  // namespace mill::engineio
