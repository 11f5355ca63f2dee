// `SocketIo` over a `Connection`: the main thread's half. What the
// connection reports is posted to the dispatcher, where it runs only while
// the socket is open; handlers and callbacks are touched on the main thread
// alone.
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "log/log.h"
#include "platform/dispatcher.h"
#include "platform/socketio/connection.h"
#include "platform/socketio/socket_io.h"

namespace mill {
namespace {

// The main thread's state, shared with the work posted to it.
struct MainSide {
    bool alive = true;  // cleared by close(): posted work that finds it clear does nothing
    // Changed by posted work and close(), so it can trail the connection's own state.
    bool connected = false;
    bool recovered = false;
    std::function<std::string()> auth;
    std::function<void()> onConnected;
    std::function<void()> onClosed;
    std::function<void()> onCaughtUp;
    std::map<std::string, std::vector<SocketIo::Handler>> handlers;
    // Not owned. Posted work reaches it only while `alive` is set, and the socket clears that
    // before it destroys the connection.
    socketio::Connection* connection = nullptr;

    void deliver(const socketio::Event& event) const {
        const auto found = handlers.find(event.name);
        if (found == handlers.end()) return;
        // A handler that calls on() or off() changes the map's list, not this copy: one added now
        // first runs at the next event, and one removed now still runs for this one.
        const std::vector<SocketIo::Handler> called = found->second;  // handlers may change the list
        for (const auto& handler : called) {
            // Checked before each handler, since the one before may have closed the socket.
            if (!alive) return;
            handler(event.firstArgument);
        }
    }
};

// Owns the connection and shares `MainSide` with the posted work, which may still be queued when
// the socket is gone.
class DispatchedSocket final : public SocketIo {
public:
    DispatchedSocket(SocketIoOptions options, std::shared_ptr<HttpClient> http, Dispatcher& dispatcher)
        : main_(std::make_shared<MainSide>()) {
        // Taken out before the connection sees the options: the callback runs on the main thread
        // only, through askAuth.
        main_->auth = std::move(options.auth);
        connection_ = std::make_unique<socketio::Connection>(options, std::move(http), listener(dispatcher),
                                                             std::random_device{}());
        // The connection is already running here and may have asked for the auth payload. That
        // request is only posted, so on the main thread it runs after this constructor and finds
        // the pointer set.
        main_->connection = connection_.get();
    }

    // Clears `alive` before the members go, so work still queued never uses the destroyed
    // connection.
    ~DispatchedSocket() override { close(); }

    void onConnected(std::function<void()> callback) override { main_->onConnected = std::move(callback); }
    void onClosed(std::function<void()> callback) override { main_->onClosed = std::move(callback); }
    void onCaughtUp(std::function<void()> callback) override { main_->onCaughtUp = std::move(callback); }
    void on(const std::string& event, Handler handler) override {
        main_->handlers[event].push_back(std::move(handler));
    }
    void off(const std::string& event) override { main_->handlers.erase(event); }

    void emit(const std::string& event, const std::string& text) override {
        // After close() the event is dropped silently.
        if (main_->alive) connection_->emit(socketio::encodeEvent(event, text));
    }

    void close() override {
        // Makes a second call harmless, as when the destructor follows an explicit close().
        if (!main_->alive) return;
        // Cleared first, so reports already queued run no callback. `connected` is reset here
        // because the posted `closed` report will no longer do it.
        main_->alive = false;
        main_->connected = false;
        connection_->close();
    }

    bool connected() const override { return main_->connected; }
    bool recovered() const override { return main_->recovered; }

private:
    // Each report becomes work for the main thread.
    socketio::Connection::Listener listener(Dispatcher& dispatcher) const {
        // The lambdas hold this shared pointer rather than `this`, so the state outlives the
        // socket, even when a handler destroys it in mid-call. The dispatcher is held by reference
        // and must outlive the connection.
        const std::shared_ptr<MainSide> main = main_;
        auto post = [&dispatcher, main](auto work) {
            dispatcher.post([main, work = std::move(work)] {
                // Tested when the work runs, not when it is posted, since close() may come in
                // between.
                if (main->alive) work(*main);
            });
        };
        return {
            .askAuth =
                [post](int attempt) {
                    post([attempt](MainSide& side) {
                        // The attempt number travels with the answer, so the connection can tell
                        // which connect attempt it belongs to. The callback is asked anew each
                        // time.
                        side.connection->giveAuth(attempt, side.auth ? side.auth() : "");
                    });
                },
            .connected =
                [post](bool recovered) {
                    post([recovered](MainSide& side) {
                        // Both flags are set before the callback, so connected() and recovered()
                        // already give the new values inside it.
                        side.connected = true;
                        side.recovered = recovered;
                        if (side.onConnected) side.onConnected();
                    });
                },
            .caughtUp =
                [post] {
                    post([](MainSide& side) {
                        if (side.onCaughtUp) side.onCaughtUp();
                    });
                },
            .closed =
                [post] {
                    post([](MainSide& side) {
                        // `recovered` is left alone: it describes the last connect and changes
                        // with the next one.
                        side.connected = false;
                        if (side.onClosed) side.onClosed();
                    });
                },
            .event =
                [post](socketio::Event event) {
                    // The event is moved into the posted work, which owns it until the handlers
                    // have run.
                    post([event = std::move(event)](const MainSide& side) { side.deliver(event); });
                },
        };
    }

    std::shared_ptr<MainSide> main_;
    // Declared after `main_`, so it is destroyed first, while the state is still there.
    std::unique_ptr<socketio::Connection> connection_;
};

}  // namespace

// Chosen when the program is built; it is only the initial value of `SocketIoOptions::transport`,
// which a caller can still set for each socket.
SocketIoTransport defaultSocketIoTransport() {
#ifdef MILL_SOCKET_POLLING_ONLY
    return SocketIoTransport::Polling;
#else
    return SocketIoTransport::WebSocket;
#endif
}

std::unique_ptr<SocketIo> makeSocketIo(SocketIoOptions options, std::shared_ptr<HttpClient> http,
                                       Dispatcher* dispatcher) {
    // The dispatcher is settled before the socket exists, because the connection starts at once
    // and may report right away.
    return std::make_unique<DispatchedSocket>(std::move(options), std::move(http),
                                              dispatcher ? *dispatcher : Dispatcher::main());
}

}  // namespace mill
