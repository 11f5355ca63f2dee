/*
 * Stands between a client and a server on the loopback interface, passing bytes through but
 * answering chosen WebSocket requests with a fixed refusal. An acceptor thread starts one thread
 * per connection, which reads the request head, then refuses it or relays until either end closes.
 * The threads watch stopping_ between short polls, and the mutex guards the connection list and
 * the recorded targets while they run.
 */
#include "refusing_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace mill::testing {
namespace {

// Bounds how long a thread waits on a quiet socket before it looks at stopping_ again.
constexpr int kPollMs = 50;

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
}

// Waits up to a poll period for `fd` to become readable.
bool readable(int fd) {
    pollfd waiting{fd, POLLIN, 0};
    return poll(&waiting, 1, kPollMs) > 0;
}

// send may take only part of the data, so it repeats from where it stopped. MSG_NOSIGNAL turns a
// closed peer into an error return instead of a SIGPIPE that would end the process.
bool sendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

}  // namespace

UpgradeRefusingProxy::UpgradeRefusingProxy(int serverPort, std::string refusal, Refuses refuses)
    : serverPort_(serverPort), refusal_(std::move(refusal)), refuses_(refuses) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 lets the system pick a free port; getsockname then reads back which one it was.
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener_, 16) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("no listening socket");
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] {
        while (!stopping_) {
            if (!readable(listener_)) continue;
            const int client = accept(listener_, nullptr, nullptr);
            if (client < 0) continue;
            std::lock_guard lock(mutex_);
            connections_.emplace_back([this, client] { serve(client); });
        }
    });
}

UpgradeRefusingProxy::~UpgradeRefusingProxy() {
    stopping_ = true;
    // The acceptor must end first: after that no thread is added to connections_, so the list can
    // be walked without the lock.
    acceptor_.join();
    for (auto& connection : connections_) connection.join();
    close(listener_);
}

std::vector<std::string> UpgradeRefusingProxy::webSocketTargets() const {
    std::lock_guard lock(mutex_);
    return webSocketTargets_;
}

void UpgradeRefusingProxy::serve(int client) {
    std::string head;
    char buffer[4096];
    // The head may arrive in pieces, so it is collected until the blank line that ends the HTTP
    // headers.
    while (!stopping_ && head.find("\r\n\r\n") == std::string::npos) {
        if (!readable(client)) continue;
        const ssize_t got = recv(client, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        head.append(buffer, static_cast<std::size_t>(got));
    }
    // "GET <target> HTTP/1.1"
    const std::size_t targetStart = head.find(' ') + 1;
    const std::string target = head.substr(targetStart, head.find(' ', targetStart) - targetStart);
    const bool webSocket = target.find("transport=websocket") != std::string::npos;
    if (webSocket) {
        std::lock_guard lock(mutex_);
        // Recorded before the decision to refuse, so requests that are let through are listed too.
        webSocketTargets_.push_back(target);
    }
    // Unless every WebSocket is refused, one naming an existing session with &sid= passes, and
    // only those without it are turned away.
    if (webSocket && (refuses_ == Refuses::EveryWebSocket || target.find("&sid=") == std::string::npos)) {
        ++refused_;
        sendAll(client, refusal_.data(), refusal_.size());
        close(client);
        return;
    }
    const int server = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = loopback(serverPort_);
    // The head was already taken off the client's socket, so it has to be sent on before relay,
    // which forwards only what arrives later.
    if (server >= 0 && connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        sendAll(server, head.data(), head.size()))
        relay(client, server);
    if (server >= 0) close(server);
    close(client);
}

void UpgradeRefusingProxy::relay(int client, int server) {
    char buffer[16384];
    while (!stopping_) {
        pollfd ends[] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        if (poll(ends, 2, kPollMs) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            // Any event counts, not just POLLIN, so a hang-up or error also reaches recv, which
            // then ends the relay. The other end is 1 - i.
            if (ends[i].revents == 0) continue;
            const ssize_t got = recv(ends[i].fd, buffer, sizeof buffer, 0);
            if (got <= 0 || !sendAll(ends[1 - i].fd, buffer, static_cast<std::size_t>(got))) return;
        }
    }
}

}  // namespace mill::testing
