// The worker side of a Socket.IO connection: Engine.IO sessions one after
// another (opened straight over a WebSocket when one is wanted; else, or when
// that fails, the long-polling handshake and the upgrade to a WebSocket when
// it is wanted and works; the namespace connect, one receiving thread and, for a
// transport whose sends block, one sending thread, the connect and
// dead-server deadlines), reconnection with backoff, the goodbye on close,
// and connection state recovery (the session id and the last offset go with
// each reconnect, so the server can resume the session). It runs on threads
// of its own and reports through a `Listener`; it never touches the main
// thread's state.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/http_client.h"
#include "platform/socketio/backoff.h"
#include "platform/socketio/polling_transport.h"
#include "platform/socketio/socket_io.h"
#include "platform/socketio/socket_io_codec.h"
#include "platform/socketio/transport.h"

namespace mill::socketio {

class Connection {
public:
    // Called on the connection's threads, in the order things happened.
    struct Listener {
        std::function<void(int attempt)> askAuth;       // answer through giveAuth
        std::function<void(bool recovered)> connected;  // recovered: the server resumed the previous session
        std::function<void()> caughtUp;  // the first ping after a connect: what came with the connect is in
        std::function<void()> closed;
        std::function<void(Event)> event;
    };

    // Starts connecting at once. `options.auth` is not used here.
    Connection(const SocketIoOptions& options, std::shared_ptr<HttpClient> http, Listener listener, std::uint32_t seed);
    // Closes and waits a moment for the goodbye, then cancels what is left.
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The auth payload's text ("" for none) for connect attempt `attempt`.
    void giveAuth(int attempt, std::string auth);
    // Sends an encoded Socket.IO event now, or after the next connect.
    void emit(std::string packet);
    // Starts closing: the goodbye is sent, nothing reconnects. Returns at once.
    void close();

private:
    using Clock = std::chrono::steady_clock;
    enum class Ending { Lost, ServerDisconnect, Refused, Closed };
    struct Outcome {
        Ending ending;
        bool wasConnected;
    };

    struct Session {
        engineio::Handshake opened;
        std::unique_ptr<engineio::Transport> transport;
    };

    void run(std::stop_token hardStop);
    Outcome runSession(std::stop_token stop, std::stop_token hardStop);
    std::optional<Session> openSession(std::stop_token stop, Clock::time_point connectDeadline);
    std::optional<Session> openWebSocket(std::stop_token stop);
    std::optional<engineio::Handshake> handshake(std::stop_token stop, Clock::time_point connectDeadline);
    void opened(const engineio::OpenSettings& settings, const char* over);
    std::unique_ptr<engineio::Transport> transportFor(const engineio::OpenSettings& settings,
                                                      Clock::time_point connectDeadline, std::stop_token stop);
    std::optional<std::string> waitForAuth(std::stop_token stop, Clock::time_point deadline);
    void watch(std::stop_token stop, const engineio::OpenSettings& settings, Clock::time_point connectDeadline);
    Clock::time_point deadlineLocked(const engineio::OpenSettings& settings, Clock::time_point connectDeadline) const;
    void pump(std::stop_token stop, engineio::Transport& transport);
    void sendLocked();
    std::deque<std::string> takeOutboxLocked();
    void sayGoodbye(const Outcome& outcome, engineio::Transport& transport, std::stop_token hardStop);
    void receive(std::stop_token stop, engineio::Transport& transport);
    bool handlePackets(const std::vector<engineio::Packet>& packets);
    bool handleMessage(const std::string& text);
    void namespaceConnected(const Json& data);
    void noteOffset(const Packet& event);
    void endSession(Ending ending, const std::string& why);
    void endLocked(Ending ending, const std::string& why);
    bool waitBeforeRetry(std::stop_token stop, int delayMs);

    const TlsTrust trust_;
    const engineio::PollingTransport polling_;
    const bool webSocket_;  // wanted: opened at once, or upgraded to
    const std::string url_;
    const engineio::Query query_;
    const int connectTimeoutMs_;
    const int reconnectionAttempts_;
    const Listener listener_;
    Backoff backoff_;
    int longPollSeconds_ = 0;  // time-out of a session's GET and POST
    // The last session that reached long-polling could not upgrade (a proxy
    // in the way refuses WebSockets): the next starts there, not with a WebSocket.
    bool pollingFirst_ = false;

    std::mutex mutex_;
    std::condition_variable_any changed_;   // the state the session's steps wait for
    std::condition_variable_any sendable_;  // the outbox or the ending, for the sending thread alone
    int attempt_ = 0;
    std::optional<std::string> auth_;
    std::deque<std::string> buffered_;        // events waiting for a connect
    std::deque<std::string> outbox_;          // Engine.IO packets of this session
    std::size_t maxPayload_ = 0;              // the server's limit for this session
    engineio::Transport* queuing_ = nullptr;  // the session's transport while it is live and queues sends
    bool namespaceConnected_ = false;
    bool awaitingFirstPing_ = false;  // connected, and no ping since
    // Connection state recovery: the session id of the last connect and the
    // offset of the last event received on it, sent with the next connect.
    std::string pid_;
    std::optional<std::string> offset_;
    std::optional<Ending> ending_;
    Clock::time_point lastPing_;
    bool finished_ = false;

    std::stop_source closing_;  // close() or destruction
    std::jthread worker_;       // last: it starts once everything above exists
};

}  // namespace mill::socketio
