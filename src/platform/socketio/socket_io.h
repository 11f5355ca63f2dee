// A Socket.IO connection to a server's default namespace ("/"), for the
// match socket of the backend client. Handlers and the connection callbacks
// run on the main thread, one at a time, in the order things arrived; every
// method is a main-thread call.
#pragma once

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace mill {

class Dispatcher;
class HttpClient;

// How a session's packets travel.
enum class SocketIoTransport {
    // Over a WebSocket opened at once; when that fails, over long-polling
    // upgraded to a WebSocket, as the official clients do, or kept when the
    // upgrade fails too (the next session then starts with long-polling).
    WebSocket,
    Polling,  // long-polling throughout
};

// WebSocket, or Polling when the build setting MILL_SOCKET_POLLING_ONLY is on.
SocketIoTransport defaultSocketIoTransport();

struct SocketIoOptions {
    // "scheme://host:port" with no path: the protocol's "/socket.io/" is added.
    std::string url;
    // Extra query parameters, sent with each handshake only.
    std::vector<std::pair<std::string, std::string>> query;
    // The auth payload (a JSON object's text) of each connect request, asked
    // for on the main thread again at every reconnection; unset or empty
    // text: none.
    std::function<std::string()> auth;
    // Time allowed for the handshake and the namespace connect.
    int connectTimeoutMs = 20000;
    // Automatic reconnection after a loss: attempts, first delay, longest
    // delay and the randomization factor of the delay.
    int reconnectionAttempts = INT_MAX;
    int reconnectionDelayMs = 1000;
    int reconnectionDelayMaxMs = 5000;
    double randomizationFactor = 0.5;
    SocketIoTransport transport = defaultSocketIoTransport();
};

class SocketIo {
public:
    // The first argument of a received event: a string's own text, any other
    // JSON value as its JSON text; "" when the event had no argument.
    using Handler = std::function<void(const std::string& firstArgument)>;

    virtual ~SocketIo() = default;

    // Sets what runs when the namespace connection opened (also after each
    // reconnection), replacing an earlier callback. Each reconnect offers the
    // server the session id and the offset of the last event received
    // (connection state recovery), beside the auth payload.
    virtual void onConnected(std::function<void()> callback) = 0;
    // Sets what runs at the server's first ping after each connect: whatever
    // the server sent with the connect (a resumed session's missed events)
    // has been handled by then. Replaces an earlier callback.
    virtual void onCaughtUp(std::function<void()> callback) = 0;
    // Sets what runs when the connection was lost (reconnection follows), or
    // when the server refused it, disconnected it or the attempts ran out (no
    // reconnection follows); replaces an earlier callback. close() runs none.
    virtual void onClosed(std::function<void()> callback) = 0;

    // Adds a handler for `event`; handlers of one event run in the order added.
    virtual void on(const std::string& event, Handler handler) = 0;
    // Removes every handler of `event`.
    virtual void off(const std::string& event) = 0;

    // Emits `event` with one string argument. Made while disconnected, it is
    // sent, in order, once connected again; one queued on a connection that
    // is lost before it went out is dropped.
    virtual void emit(const std::string& event, const std::string& text) = 0;

    // Closes the connection; no reconnection follows. Returns at once, and no
    // callback or handler runs after it.
    virtual void close() = 0;

    // Whether the namespace connection is open now.
    virtual bool connected() const = 0;
    // Whether the last connect resumed the session before it: the server
    // then sends what this client missed, before the caught-up callback.
    virtual bool recovered() const = 0;
};

// A connection over Engine.IO 4, its requests through `http` (a WebSocket
// trusts what `http` trusts), connecting at once; callbacks go through
// `dispatcher` (the main one by default).
// Destroying it closes it; that takes well under a second, whatever the
// server does.
std::unique_ptr<SocketIo> makeSocketIo(SocketIoOptions options, std::shared_ptr<HttpClient> http,
                                       Dispatcher* dispatcher = nullptr);

}  // namespace mill
