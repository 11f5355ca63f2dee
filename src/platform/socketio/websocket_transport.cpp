#include "platform/socketio/websocket_transport.h"

#include <openssl/ssl.h>

// GCC sees null dereferences in Asio's scheduler that cannot happen.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnull-dereference"
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#pragma GCC diagnostic pop
#include <condition_variable>
#include <deque>
#include <iterator>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "log/log.h"
#include "platform/net/tls_sessions.h"

namespace mill::engineio {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ssl = asio::ssl;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using PlainSocket = websocket::stream<tcp::socket>;
using TlsSocket = websocket::stream<ssl::stream<tcp::socket>>;

constexpr auto kGoodbyeTime = std::chrono::seconds(1);

// Where a "http(s)://host[:port][/]" URL points.
struct Endpoint {
    bool tls = false;
    std::string authority;  // "host:port" as written, for the Host field
    std::string host;       // an IPv6 address without its brackets
    std::string port;
};

Endpoint endpointOf(const std::string& url) {
    const std::size_t schemeEnd = url.find("://");
    const std::string scheme = url.substr(0, schemeEnd);
    if (schemeEnd == std::string::npos || (scheme != "http" && scheme != "https"))
        throw std::invalid_argument("the server's URL is not http(s)");
    Endpoint at;
    at.tls = scheme == "https";
    at.authority = url.substr(schemeEnd + 3);
    at.authority = at.authority.substr(0, at.authority.find('/'));
    const std::string& authority = at.authority;
    std::size_t hostEnd = authority.find(':');
    if (!authority.empty() && authority.front() == '[') {
        hostEnd = authority.find(']');
        // The host starts at index 1, so its length is one less than the bracket's index: in
        // "[::1]:8443" the bracket is at 4 and the length is 3. hostEnd then moves past the
        // bracket to where a colon may stand.
        at.host = authority.substr(1, hostEnd == std::string::npos ? hostEnd : hostEnd - 1);
        if (hostEnd != std::string::npos) ++hostEnd;
    } else {
        at.host = authority.substr(0, hostEnd);
    }
    if (hostEnd == std::string::npos || hostEnd == authority.size())
        at.port = at.tls ? "443" : "80";
    else if (authority[hostEnd] == ':')
        at.port = authority.substr(hostEnd + 1);
    // The port is still empty after "host:" or when something other than a colon follows the
    // bracket, so both are refused here.
    if (at.host.empty() || at.port.empty()) throw std::invalid_argument("the server's URL has no valid host and port");
    return at;
}

// How `TlsSessions` names the peer.
std::string peerOf(const Endpoint& at) { return at.host + ":" + at.port; }

ssl::context verifyingContext(const TlsTrust& trust) {
    ssl::context context(ssl::context::tls_client);
    SSL_CTX_set_min_proto_version(context.native_handle(), TLS1_2_VERSION);
    if (!SSL_CTX_set1_groups_list(context.native_handle(), kTlsGroups))
        throw std::runtime_error("WebSocket: the TLS key exchanges could not be set");
    context.set_verify_mode(ssl::verify_peer);
    if (trust.caFile.empty() && trust.caFolder.empty()) context.set_default_verify_paths();
    if (!trust.caFile.empty()) context.load_verify_file(trust.caFile);
    if (!trust.caFolder.empty()) context.add_verify_path(trust.caFolder);
    return context;
}

// A WebSocket over `Ws`, plain or TLS. Its I/O runs on the thread inside
// open() or receive(), or in goodbye() when no receive runs it; send() may be
// called from another thread meanwhile: its frames go out on the thread
// running the I/O.
template <class Ws>
class WebSocketChannel final : public Transport {
    static constexpr bool kTls = std::is_same_v<Ws, TlsSocket>;

public:
    explicit WebSocketChannel(const TlsTrust& trust)
        : tls_(kTls ? verifyingContext(trust) : ssl::context(ssl::context::tls_client)),
          ws_(makeStream()),
          sessions_(trust.sessions) {}

    // Connects to `target` and completes the WebSocket handshake, within `deadline`.
    void connect(const Endpoint& at, const std::string& target, Clock::time_point deadline, std::stop_token stop) {
        tcp::resolver resolver(io_);
        tcp::resolver::results_type addresses;
        expect("name lookup", step(deadline, stop, [&](auto done) {
                   resolver.async_resolve(at.host, at.port, [&addresses, done](beast::error_code ec, auto found) {
                       addresses = std::move(found);
                       done(ec);
                   });
               }));
        expect("connect", step(deadline, stop, [&](auto done) {
                   asio::async_connect(socket(), addresses, [done](beast::error_code ec, const auto&) { done(ec); });
               }));
        socket().set_option(tcp::no_delay(true));
        if constexpr (kTls) {
            auto& tls = ws_.next_layer();
            beast::error_code notAnAddress;
            asio::ip::make_address(at.host, notAnAddress);
            // SSL_set_tlsext_host_name, without the macro's cast.
            if (notAnAddress && !SSL_ctrl(tls.native_handle(), SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                                          const_cast<char*>(at.host.c_str())))
                throw std::runtime_error("WebSocket: the TLS server name could not be set");
            tls.set_verify_callback(ssl::host_name_verification(at.host));
            // The session of the HTTP client's connection to this server, when there is one.
            if (const auto session = sessions_ ? sessions_->find(peerOf(at)) : nullptr)
                SSL_set_session(tls.native_handle(), session.get());
            expect("TLS handshake",
                   step(deadline, stop, [&](auto done) { tls.async_handshake(ssl::stream_base::client, done); }));
        }
        ws_.read_message_max(socketio::kMaxTextBytes);
        ws_.text(true);
        websocket::response_type response;
        if (const beast::error_code ec =
                step(deadline, stop, [&](auto done) { ws_.async_handshake(response, at.authority, target, done); }))
            throw std::runtime_error("WebSocket upgrade refused (HTTP " + std::to_string(response.result_int()) +
                                     "): " + ec.message());
        peer_ = peerOf(at);
    }

    // Moves the session from long-polling here: probes ("2probe", "3probe")
    // and completes the upgrade ("5").
    void upgrade(Clock::time_point deadline, std::stop_token stop) {
        expect("probe", step(deadline, stop, [&](auto done) { ws_.async_write(asio::buffer("2probe", 6), done); }));
        if (firstFrame("probe", deadline, stop) != "3probe")
            throw std::runtime_error("WebSocket: the server did not answer the probe");
        expect("upgrade", step(deadline, stop, [&](auto done) { ws_.async_write(asio::buffer("5", 1), done); }));
    }

    // The server's open packet, the first frame of a session opened here.
    Handshake awaitOpen(Clock::time_point deadline, std::stop_token stop) {
        return decodeHandshake({decodePacket(firstFrame("open", deadline, stop))});
    }

    // Queues the frames; a failed write ends the pending receive.
    void send(std::deque<std::string> packets, std::stop_token) override {
        // The queue is touched only on the thread running the I/O, which is why posting replaces a
        // lock. A write in progress picks up the new frames itself; starting a second one would
        // break the rule of one outstanding write per stream.
        asio::post(io_, [this, packets = std::move(packets)]() mutable {
            std::move(packets.begin(), packets.end(), std::back_inserter(outgoing_));
            if (!writing_) writeNext();
        });
    }

    bool queuesSends() const override { return true; }

    std::vector<Packet> receive(std::stop_token stop) override {
        {
            std::lock_guard lock(mutex_);
            if (leaving_) throw std::runtime_error("WebSocket closing");
            receiving_ = true;
        }
        read_.reset();
        ws_.async_read(buffer_, [this](beast::error_code ec, std::size_t) {
            read_ =
                Read{writeFailure_ ? writeFailure_ : ec, beast::buffers_to_string(buffer_.data()), ws_.got_binary()};
            buffer_.consume(buffer_.size());
        });
        const bool got = runUntil([this] { return read_.has_value(); }, Clock::time_point::max(), stop);
        {
            std::lock_guard lock(mutex_);
            receiving_ = false;
            changed_.notify_all();
        }
        if (!got) throw std::runtime_error("WebSocket read cancelled");
        if (read_->error) throw std::runtime_error("WebSocket: " + read_->error.message());
        if (read_->binary) return {Packet{PacketType::Message, {}, true}};
        try {
            return {decodePacket(read_->text)};
        } catch (const ProtocolError& e) {
            log::error(std::string("Socket.IO: ") + e.what() + "; frame ignored");
            return {};
        }
    }

    void goodbye(const std::vector<std::string>& packets, std::stop_token stop) override {
        const auto deadline = Clock::now() + kGoodbyeTime;
        std::unique_lock lock(mutex_);
        leaving_ = true;
        asio::post(io_, [this, packets] {  // after the frames sent before
            outgoing_.insert(outgoing_.end(), packets.begin(), packets.end());
            closeWhenWritten_ = true;
            if (!writing_) writeNext();
        });
        // A receive in progress runs it; once none does, this thread does.
        changed_.wait_until(lock, stop, deadline, [this] { return closed_ || !receiving_; });
        if (closed_) return;
        // Needed before running the I/O here: the handlers call markClosed() on this very thread,
        // and it takes the same non-recursive mutex.
        lock.unlock();
        runUntil([this] { return isClosed(); }, deadline, stop);
    }

private:
    struct Read {
        beast::error_code error;
        std::string text;
        bool binary = false;
    };

    Ws makeStream() {
        if constexpr (kTls)
            return Ws(io_, tls_);
        else
            return Ws(io_);
    }

    tcp::socket& socket() { return beast::get_lowest_layer(ws_); }

    // Runs the I/O on this thread until `done` holds, the deadline passes or
    // `stop` asks; whether `done` holds.
    template <class Done>
    bool runUntil(Done done, Clock::time_point deadline, const std::stop_token& stop) {
        // A stop request may come from another thread; stopping the context wakes the loop from
        // its wait.
        const std::stop_callback cancel(stop, [this] { io_.stop(); });
        // A context that was stopped or ran out of work returns at once until restarted.
        // Restarting could also erase a stop made just before, so the loop tests the token itself.
        io_.restart();
        while (!done() && !stop.stop_requested() && Clock::now() < deadline) io_.run_one_until(deadline);
        return done();
    }

    // Starts one step of open() and runs it to its end. When it does not end
    // in time, the socket is closed and the channel is of no more use.
    template <class Start>
    beast::error_code step(Clock::time_point deadline, const std::stop_token& stop, Start start) {
        std::optional<beast::error_code> result;
        // The trailing parameter pack swallows what some operations report besides the error, such
        // as a byte count.
        start([&result](beast::error_code ec, auto&&...) { result = ec; });
        if (runUntil([&result] { return result.has_value(); }, deadline, stop)) return *result;
        beast::error_code ignored;
        // Closing the socket abandons the operation still pending on it.
        socket().close(ignored);
        throw std::runtime_error(stop.stop_requested() ? "WebSocket upgrade cancelled" : "WebSocket upgrade timed out");
    }

    // The server's first frame. Over TLS its session tickets have arrived by
    // then: the session is kept, for a reconnection to resume.
    std::string firstFrame(const char* what, Clock::time_point deadline, const std::stop_token& stop) {
        expect(what, step(deadline, stop, [&](auto done) { ws_.async_read(buffer_, done); }));
        std::string frame = beast::buffers_to_string(buffer_.data());
        buffer_.consume(buffer_.size());
        if constexpr (kTls)
            if (sessions_) sessions_->keep(peer_, SSL_get_session(ws_.next_layer().native_handle()));
        return frame;
    }

    static void expect(const char* step, const beast::error_code& ec) {
        if (ec) throw std::runtime_error(std::string("WebSocket ") + step + " failed: " + ec.message());
    }

    void writeNext() {
        writing_ = !outgoing_.empty();
        if (writing_) {
            // The buffer only points into the front string, so that string stays queued until the
            // write has finished. Appending to a deque leaves references to its elements valid, so
            // frames may be added meanwhile.
            ws_.async_write(asio::buffer(outgoing_.front()), [this](beast::error_code ec, std::size_t) {
                if (ec) return fail(ec);
                outgoing_.pop_front();
                writeNext();
            });
        } else if (closeWhenWritten_) {
            // Reached only once the queue is empty, so the last packets precede the close frame.
            // The session counts as closed even if the closing handshake fails.
            ws_.async_close(websocket::close_code::normal, [this](beast::error_code) { markClosed(); });
        }
    }

    void fail(beast::error_code ec) {
        // Recorded before the socket closes, so that the pending read's handler finds it.
        // `writing_` stays set, so later frames are queued but no further write starts.
        writeFailure_ = ec;
        beast::error_code ignored;
        socket().close(ignored);
        markClosed();
    }

    void markClosed() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        changed_.notify_all();
    }

    bool isClosed() {
        std::lock_guard lock(mutex_);
        return closed_;
    }

    // Touched only by the thread running the I/O.
    asio::io_context io_;
    ssl::context tls_;
    Ws ws_;
    const std::shared_ptr<TlsSessions> sessions_;  // null: none resumed or kept
    std::string peer_;                             // "host:port", as `sessions_` names it
    beast::flat_buffer buffer_;
    std::deque<std::string> outgoing_;
    bool writing_ = false;
    bool closeWhenWritten_ = false;
    beast::error_code writeFailure_;
    std::optional<Read> read_;  // the last receive's frame

    // Who runs the I/O, handed over from a receive to the goodbye.
    std::mutex mutex_;
    // The _any variant is needed because its waits accept a stop token.
    std::condition_variable_any changed_;
    bool receiving_ = false;
    bool leaving_ = false;  // the goodbye began: no receive starts
    bool closed_ = false;
};

// A channel of the URL's kind connected to `target`, then finished by
// `complete(channel)` (the upgrade or the wait for the open packet).
template <class Complete>
auto connected(const std::string& url, const std::string& target, const TlsTrust& trust,
               std::chrono::milliseconds timeout, std::stop_token stop, Complete complete) {
    const Endpoint at = endpointOf(url);
    const auto deadline = Clock::now() + timeout;
    const auto run = [&]<class Ws>(std::unique_ptr<WebSocketChannel<Ws>> channel) {
        channel->connect(at, target, deadline, stop);
        return complete(std::move(channel), deadline, stop);
    };
    return at.tls ? run(std::make_unique<WebSocketChannel<TlsSocket>>(trust))
                  : run(std::make_unique<WebSocketChannel<PlainSocket>>(trust));
}

}  // namespace

std::unique_ptr<Transport> upgradeToWebSocket(const std::string& url, const std::string& sid, const TlsTrust& trust,
                                              std::chrono::milliseconds timeout, std::stop_token stop) {
    const std::string target = "/socket.io/?EIO=4&transport=websocket&sid=" + percentEncoded(sid);
    return connected(
        url, target, trust, timeout, std::move(stop),
        [](auto channel, Clock::time_point deadline, std::stop_token cancel) -> std::unique_ptr<Transport> {
            channel->upgrade(deadline, std::move(cancel));
            return channel;
        });
}

WebSocketSession openWebSocket(const std::string& url, const Query& query, const TlsTrust& trust,
                               std::chrono::milliseconds timeout, std::stop_token stop) {
    const std::string target = "/socket.io/?EIO=4&transport=websocket" + encodedQuery(query);
    return connected(url, target, trust, timeout, std::move(stop),
                     [](auto channel, Clock::time_point deadline, std::stop_token cancel) {
                         Handshake opened = channel->awaitOpen(deadline, std::move(cancel));
                         return WebSocketSession{std::move(opened), std::move(channel)};
                     });
}

}  // namespace mill::engineio
