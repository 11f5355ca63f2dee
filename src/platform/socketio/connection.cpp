#include "platform/socketio/connection.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "log/log.h"
#include "platform/socketio/websocket_transport.h"

namespace mill::socketio {
namespace {

// How long destruction waits for the goodbye.
constexpr auto kGoodbyeGrace = std::chrono::milliseconds(300);
// Added to the ping window for the time-out of the session's requests.
constexpr int kRequestMarginSeconds = 5;
constexpr std::size_t kMaxReasonBytes = 200;

// Rounds up and gives at least one second: 1500 ms becomes 2, and 0 becomes 1.
int secondsCovering(int ms) { return std::max(1, (ms + 999) / 1000); }

// Also works on a default-constructed thread, which is what the session's threads are when they
// were never started.
void finish(std::jthread& thread) {
    thread.request_stop();
    if (thread.joinable()) thread.join();
}

// The auth payload given as text: its JSON object, or none.
Json givenAuth(const std::string& text) {
    if (text.empty()) return nullptr;
    try {
        Json auth = parseBoundedJson(text);
        if (auth.is_object()) return auth;
    } catch (const ProtocolError&) {
    }
    log::error("Socket.IO: the auth payload is not a JSON object; connecting without it");
    return nullptr;
}

// The connect's payload: the given auth and, once a session was opened, its
// id and last offset, which ask the server to resume it. The auth's own
// members win, as in the official client.
Json connectPayload(const std::string& authText, const std::string& pid, const std::optional<std::string>& offset) {
    Json auth = givenAuth(authText);
    if (pid.empty()) return auth;
    Json payload = Json::object({{"pid", pid}});
    if (offset) payload["offset"] = *offset;
    if (auth.is_object()) payload.update(auth);
    return payload;
}

// The server's reason in a CONNECT_ERROR payload.
std::string refusalReason(const Json& data) {
    // The reason is either the payload's "message" member or the payload itself when that is a
    // plain string; any other shape gives the fixed text.
    const Json* message = data.is_object() && data.contains("message") ? &data["message"] : &data;
    const std::string reason = message->is_string() ? message->get<std::string>() : "no reason given";
    return reason.substr(0, kMaxReasonBytes);
}

}  // namespace

Connection::Connection(const SocketIoOptions& options, std::shared_ptr<HttpClient> http, Listener listener,
                       std::uint32_t seed)
    : trust_(http->tlsTrust()),
      polling_(std::move(http), options.url, options.query),
      webSocket_(options.transport == SocketIoTransport::WebSocket),
      url_(options.url),
      query_(options.query),
      connectTimeoutMs_(options.connectTimeoutMs),
      reconnectionAttempts_(options.reconnectionAttempts),
      listener_(std::move(listener)),
      backoff_({options.reconnectionDelayMs, options.reconnectionDelayMaxMs, options.randomizationFactor}, seed),
      worker_([this](std::stop_token stop) { run(std::move(stop)); }) {}

Connection::~Connection() {
    close();
    std::unique_lock lock(mutex_);
    // Setting `finished_` is the last thing the worker does, so a quick goodbye ends this wait
    // early. The lock is released before the members are destroyed, which the worker needs in
    // order to take `mutex_` and finish.
    changed_.wait_for(lock, kGoodbyeGrace, [this] { return finished_; });
    // worker_ goes first: it requests the hard stop, which cancels what is left, and joins.
}

void Connection::giveAuth(int attempt, std::string auth) {
    std::lock_guard lock(mutex_);
    if (attempt != attempt_) return;  // an answer to an attempt already given up
    auth_ = std::move(auth);
    changed_.notify_all();
}

void Connection::emit(std::string packet) {
    std::lock_guard lock(mutex_);
    if (closing_.stop_requested() || finished_) return;
    // The leading "4" is the Engine.IO message type. Once an ending is recorded, events go to the
    // buffer even if the namespace was connected, so they wait for the next session rather than
    // join an outbox that is about to be cleared.
    if (!namespaceConnected_ || ending_) return buffered_.push_back("4" + std::move(packet));
    outbox_.push_back("4" + std::move(packet));
    sendLocked();
}

void Connection::close() {
    // request_stop returns true just for the first request, so repeated calls log once. It also
    // wakes the waits that were given this token, without a notification.
    if (closing_.request_stop()) log::info("Socket.IO closing the connection to " + url_);
}

void Connection::run(std::stop_token hardStop) {
    // There are two levels of stopping: `closing_` ends the session but still lets the goodbye go
    // out, while `hardStop` cancels the goodbye too. A hard stop must therefore trigger the soft
    // one as well.
    const std::stop_callback closeOnStop(hardStop, [this] { closing_.request_stop(); });
    const std::stop_token stop = closing_.get_token();
    log::info("Socket.IO connecting to " + url_);
    for (;;) {
        const Outcome outcome = runSession(stop, hardStop);
        // A session that got connected starts the count afresh, so the limit below applies to
        // consecutive failures.
        if (outcome.wasConnected) backoff_.reset();
        if (outcome.ending != Ending::Lost) {
            if (outcome.ending != Ending::Closed) log::info("Socket.IO does not reconnect to " + url_);
            break;
        }
        // With a limit of 3 and a server that never connects, the first session and three retries
        // run, four in all, before this gives up.
        if (backoff_.attempts() >= reconnectionAttempts_) {
            log::info("Socket.IO gives up reconnecting to " + url_);
            // A session that had been connected has already reported its closing in runSession, so
            // reporting it here again would call the listener twice.
            if (!outcome.wasConnected) listener_.closed();
            break;
        }
        const int delay = backoff_.nextDelayMs();
        log::info("Socket.IO reconnecting to " + url_ + " in " + std::to_string(delay) + " ms (attempt " +
                  std::to_string(backoff_.attempts()) + ")");
        if (!waitBeforeRetry(stop, delay)) break;
    }
    std::lock_guard lock(mutex_);
    finished_ = true;
    changed_.notify_all();
}

Connection::Outcome Connection::runSession(std::stop_token stop, std::stop_token hardStop) {
    int attempt = 0;
    {
        std::lock_guard lock(mutex_);
        attempt = ++attempt_;
        auth_.reset();
        ending_.reset();
        namespaceConnected_ = false;
        outbox_.clear();
    }
    const auto connectDeadline = Clock::now() + std::chrono::milliseconds(connectTimeoutMs_);
    std::optional<Session> session = openSession(stop, connectDeadline);
    if (!session) return {stop.stop_requested() ? Ending::Closed : Ending::Lost, false};
    listener_.askAuth(attempt);
    const engineio::Handshake& opened = session->opened;
    const engineio::OpenSettings& settings = opened.settings;
    const std::unique_ptr<engineio::Transport> transport = std::move(session->transport);
    {
        std::lock_guard lock(mutex_);
        maxPayload_ = settings.maxPayload;
    }

    const std::optional<std::string> auth = waitForAuth(stop, connectDeadline);
    if (auth) {
        std::lock_guard lock(mutex_);
        outbox_.push_back("4" + encodeConnect(connectPayload(*auth, pid_, offset_)));
    } else if (!stop.stop_requested()) {
        endSession(Ending::Lost, "no auth payload in time");
    }
    Outcome outcome{Ending::Lost, false};
    {
        std::jthread reader;
        std::jthread sender;
        if (auth && handlePackets(opened.packets)) {
            reader = std::jthread([this, &transport](std::stop_token readerStop) { receive(readerStop, *transport); });
            if (transport->queuesSends()) {
                std::lock_guard lock(mutex_);
                if (!ending_) queuing_ = transport.get();
                sendLocked();
            } else {
                sender = std::jthread([this, &transport](std::stop_token senderStop) { pump(senderStop, *transport); });
            }
        }
        watch(stop, settings, connectDeadline);
        finish(sender);  // a send in flight is cancelled
        {
            std::lock_guard lock(mutex_);
            outcome = {*ending_, namespaceConnected_};
        }
        sayGoodbye(outcome, *transport, hardStop);
        finish(reader);  // a poll kept up to here: the server takes its loss for a lost connection
    }
    if (outcome.ending != Ending::Closed && (outcome.wasConnected || outcome.ending != Ending::Lost))
        listener_.closed();
    return outcome;
}

// A WebSocket opened at once when one is wanted: one connection, and no
// polling requests before it. When that fails (a proxy may refuse
// WebSockets), the long-polling handshake, then the upgrade where it works.
std::optional<Connection::Session> Connection::openSession(std::stop_token stop, Clock::time_point connectDeadline) {
    if (webSocket_ && !pollingFirst_) {
        if (std::optional<Session> session = openWebSocket(stop)) return session;
        if (stop.stop_requested()) return std::nullopt;
    }
    std::optional<engineio::Handshake> opened = handshake(stop, connectDeadline);
    if (!opened) return std::nullopt;
    std::unique_ptr<engineio::Transport> transport = transportFor(opened->settings, connectDeadline, stop);
    return Session{std::move(*opened), std::move(transport)};
}

// The session opened straight over a WebSocket, within half the connect
// time-out so that long-polling has time left; none when that fails.
std::optional<Connection::Session> Connection::openWebSocket(std::stop_token stop) {
    try {
        auto [handshake, transport] =
            engineio::openWebSocket(url_, query_, trust_, std::chrono::milliseconds(connectTimeoutMs_ / 2), stop);
        opened(handshake.settings, "WebSocket");
        return Session{std::move(handshake), std::move(transport)};
    } catch (const ProtocolError& e) {
        log::error("Socket.IO could not open a WebSocket to " + url_ + " (" + e.what() + "); trying long-polling");
    } catch (const std::exception& e) {
        if (!stop.stop_requested())
            log::info("Socket.IO could not open a WebSocket to " + url_ + " (" + e.what() + "); trying long-polling");
    }
    return std::nullopt;
}

std::optional<engineio::Handshake> Connection::handshake(std::stop_token stop, Clock::time_point connectDeadline) {
    using std::chrono::milliseconds;
    const auto left = std::chrono::duration_cast<milliseconds>(connectDeadline - Clock::now());
    try {
        engineio::Handshake handshake = polling_.handshake(stop, secondsCovering(static_cast<int>(left.count())));
        opened(handshake.settings, "long-polling");
        return handshake;
    } catch (const ProtocolError& e) {
        log::error("Socket.IO handshake with " + url_ + " failed: " + e.what());
    } catch (const std::exception& e) {
        if (!stop.stop_requested()) log::info("Socket.IO handshake with " + url_ + " failed: " + e.what());
    }
    return std::nullopt;
}

// The session's ping window starts now.
void Connection::opened(const engineio::OpenSettings& settings, const char* over) {
    longPollSeconds_ = secondsCovering(settings.pingIntervalMs + settings.pingTimeoutMs) + kRequestMarginSeconds;
    std::lock_guard lock(mutex_);
    lastPing_ = Clock::now();
    log::info("Socket.IO session open with " + url_ + " over " + over + " (ping every " +
              std::to_string(settings.pingIntervalMs) + " ms)");
}

// The session's WebSocket when it is wanted, offered and works; else its
// long-polling, and the next session starts with long-polling too. The upgrade comes before the first poll, so none is
// in flight, and it leaves time for the namespace connect and for the server's first ping.
std::unique_ptr<engineio::Transport> Connection::transportFor(const engineio::OpenSettings& settings,
                                                              Clock::time_point connectDeadline, std::stop_token stop) {
    if (webSocket_ && settings.webSocket) {
        using std::chrono::milliseconds;
        const auto limit = std::min(std::chrono::duration_cast<milliseconds>(connectDeadline - Clock::now()) / 2,
                                    milliseconds(settings.pingIntervalMs));
        try {
            auto webSocket = engineio::upgradeToWebSocket(url_, settings.sid, trust_, limit, stop);
            log::info("Socket.IO session with " + url_ + " upgraded to WebSocket");
            pollingFirst_ = false;
            return webSocket;
        } catch (const std::exception& e) {
            if (!stop.stop_requested()) log::info("Socket.IO stays on long-polling with " + url_ + ": " + e.what());
        }
    }
    pollingFirst_ = webSocket_;
    return std::make_unique<engineio::PollingSession>(polling_, settings, longPollSeconds_);
}

std::optional<std::string> Connection::waitForAuth(std::stop_token stop, Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    // The predicate is tested before waiting, so an answer that came during the upgrade is taken
    // at once. On a stop or at the deadline the result is empty.
    changed_.wait_until(lock, stop, deadline, [this] { return auth_.has_value(); });
    return auth_;
}

// Ends the session at the connect deadline, then at the ping deadline, each
// checked as it stands now: a connect or a ping moves it. Sends and polls in
// flight do not hold it up.
void Connection::watch(std::stop_token stop, const engineio::OpenSettings& settings,
                       Clock::time_point connectDeadline) {
    std::unique_lock lock(mutex_);
    while (!ending_) {
        const auto deadline = deadlineLocked(settings, connectDeadline);
        changed_.wait_until(lock, stop, deadline,
                            [&] { return ending_ || deadlineLocked(settings, connectDeadline) != deadline; });
        if (ending_) return;
        if (stop.stop_requested()) return endLocked(Ending::Closed, "closed");
        if (deadlineLocked(settings, connectDeadline) == deadline && Clock::now() >= deadline)
            return endLocked(Ending::Lost,
                             namespaceConnected_ ? "no ping from the server in time" : "connect timed out");
    }
}

Connection::Clock::time_point Connection::deadlineLocked(const engineio::OpenSettings& settings,
                                                         Clock::time_point connectDeadline) const {
    const auto pingDeadline = lastPing_ + std::chrono::milliseconds(settings.pingIntervalMs + settings.pingTimeoutMs);
    return namespaceConnected_ ? pingDeadline : std::min(connectDeadline, pingDeadline);
}

// Sends what is queued, for a transport whose sends block, until the session
// ends or `stop` asks.
void Connection::pump(std::stop_token stop, engineio::Transport& transport) {
    std::unique_lock lock(mutex_);
    for (;;) {
        sendable_.wait(lock, stop, [this] { return ending_ || !outbox_.empty(); });
        if (ending_ || stop.stop_requested()) return;
        std::deque<std::string> packets = takeOutboxLocked();
        // Oversized packets are dropped while taking the outbox, which can leave nothing to send.
        if (packets.empty()) continue;
        // The send may block for long, and holding `mutex_` meanwhile would stall emit, the
        // reader's ping handling and watch.
        lock.unlock();
        try {
            transport.send(std::move(packets), stop);
            lock.lock();
        } catch (const std::exception& e) {
            lock.lock();
            // An exception after a stop request comes from cancelling the send and is not a lost
            // connection.
            if (!stop.stop_requested()) endLocked(Ending::Lost, e.what());
            return;
        }
    }
}

// Hands the outbox to a transport that queues sends, on this thread; else
// wakes the sending thread. The caller holds `mutex_`.
void Connection::sendLocked() {
    if (!queuing_) return sendable_.notify_all();
    // Runs under `mutex_`, so packets reach the transport in outbox order. This relies on a
    // queuing transport's send returning without waiting for the network.
    if (std::deque<std::string> packets = takeOutboxLocked(); !packets.empty()) queuing_->send(std::move(packets), {});
}

// The outbox's packets, less those over the server's limit. The caller holds `mutex_`.
std::deque<std::string> Connection::takeOutboxLocked() {
    std::erase_if(outbox_, [this](const std::string& packet) {
        if (packet.size() <= maxPayload_) return false;
        log::error("Socket.IO: a packet of " + std::to_string(packet.size()) +
                   " bytes is over the server's limit; not sent");
        return true;
    });
    return std::exchange(outbox_, {});
}

// Leaving for good: the server hears it at once instead of after a ping
// time-out. The namespace goes first, on its own: the server takes a
// disconnect only on its next tick, after a close that came with it.
void Connection::sayGoodbye(const Outcome& outcome, engineio::Transport& transport, std::stop_token hardStop) {
    // A lost session gets no goodbye. "41" leaves the namespace and "1" closes the session; the
    // first is sent only if the namespace was connected and this side is closing.
    if (outcome.ending == Ending::Lost) return;
    if (outcome.ending == Ending::Closed && outcome.wasConnected)
        transport.goodbye({"41", "1"}, hardStop);
    else
        transport.goodbye({"1"}, hardStop);
}

// Receives until the session ends or `stop` asks.
void Connection::receive(std::stop_token stop, engineio::Transport& transport) {
    while (!stop.stop_requested()) {
        std::vector<engineio::Packet> packets;
        try {
            packets = transport.receive(stop);
        } catch (const std::exception& e) {
            if (!stop.stop_requested()) endSession(Ending::Lost, e.what());
            return;
        }
        if (!handlePackets(packets)) return;
    }
}

bool Connection::handlePackets(const std::vector<engineio::Packet>& packets) {
    for (const engineio::Packet& packet : packets) {
        if (packet.binary) {
            log::error("Socket.IO: binary packets are not supported; one ignored");
            continue;
        }
        switch (packet.type) {
            case engineio::PacketType::Ping: {
                bool caughtUp = false;
                {
                    std::lock_guard lock(mutex_);
                    lastPing_ = Clock::now();
                    outbox_.push_back("3" + packet.data);
                    changed_.notify_all();
                    sendLocked();
                    caughtUp = std::exchange(awaitingFirstPing_, false);
                }
                if (caughtUp) listener_.caughtUp();
                break;
            }
            case engineio::PacketType::Close: endSession(Ending::Lost, "the server closed the session"); return false;
            case engineio::PacketType::Message:
                if (!handleMessage(packet.data)) return false;
                break;
            case engineio::PacketType::Noop: break;
            default:
                log::error("Socket.IO: unexpected Engine.IO packet of type " +
                           std::to_string(static_cast<int>(packet.type)) + " ignored");
        }
    }
    return true;
}

// False when the message ended the session.
bool Connection::handleMessage(const std::string& text) {
    Packet packet;
    try {
        packet = decodePacket(text);
    } catch (const ProtocolError& e) {
        log::error(std::string("Socket.IO: ") + e.what() + "; packet ignored");
        return true;
    }
    if (packet.nsp != "/") {
        log::error("Socket.IO: a packet for another namespace ignored");
        return true;
    }
    switch (packet.type) {
        case PacketType::Connect: namespaceConnected(packet.data); return true;
        case PacketType::Disconnect: endSession(Ending::ServerDisconnect, "the server disconnected"); return false;
        case PacketType::ConnectError:
            endSession(Ending::Refused, "the server refused the connection: " + refusalReason(packet.data));
            return false;
        case PacketType::Event:
            if (packet.ackId) {
                log::error("Socket.IO: an event asking for an acknowledgement ignored (not supported)");
                return true;
            }
            noteOffset(packet);
            listener_.event(readEvent(packet));
            return true;
        default:
            log::error("Socket.IO: acknowledgements and binary packets are not supported; one ignored");
            return true;
    }
}

// The reply's "pid" names the session; the same one again means the server
// resumed it (and has sent what was missed, ahead of the reply).
void Connection::namespaceConnected(const Json& data) {
    bool recovered = false;
    {
        std::lock_guard lock(mutex_);
        if (namespaceConnected_) return;
        namespaceConnected_ = true;
        const auto pid = data.is_object() ? data.find("pid") : data.end();
        const std::string newPid = pid != data.end() && pid->is_string() ? pid->get<std::string>() : "";
        recovered = !newPid.empty() && newPid == pid_;
        if (!recovered) offset_.reset();
        pid_ = newPid;
        awaitingFirstPing_ = true;
        std::move(buffered_.begin(), buffered_.end(), std::back_inserter(outbox_));
        buffered_.clear();
        changed_.notify_all();
        sendLocked();
    }
    log::info("Socket.IO connected to " + url_ + (recovered ? " (session resumed)" : ""));
    listener_.connected(recovered);
}

// An event's last argument, when it has one beyond the first and it is text,
// is its offset in the server's record of the session.
void Connection::noteOffset(const Packet& event) {
    if (event.data.size() < 3 || !event.data.back().is_string()) return;
    std::lock_guard lock(mutex_);
    offset_ = event.data.back().get<std::string>();
}

void Connection::endSession(Ending ending, const std::string& why) {
    std::lock_guard lock(mutex_);
    endLocked(ending, why);
}

// The first ending of a session counts. The caller holds `mutex_`.
void Connection::endLocked(Ending ending, const std::string& why) {
    if (ending_) return;
    ending_ = ending;
    // Cleared under `mutex_`, so no later emit can reach the transport once the session is being
    // torn down.
    queuing_ = nullptr;  // what is left goes with the goodbye, or not at all
    changed_.notify_all();
    sendable_.notify_all();
    if (ending != Ending::Closed) log::info("Socket.IO connection to " + url_ + " ended: " + why);
}

bool Connection::waitBeforeRetry(std::stop_token stop, int delayMs) {
    std::unique_lock lock(mutex_);
    // The constant false predicate ignores other notifications on `changed_`; only the delay
    // running out or a stop ends the wait.
    changed_.wait_for(lock, stop, std::chrono::milliseconds(delayMs), [] { return false; });
    return !stop.stop_requested();
}

}  // namespace mill::socketio
