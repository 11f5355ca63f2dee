// A TCP relay on a loopback port in front of a plain-HTTP server: each
// connection whose first request asks for a WebSocket (with `refuses`
// DirectOpens: one that names no session, not an upgrade) gets `refusal` (or
// is closed at once when it is empty); every other connection is relayed
// both ways as it is.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mill::testing {

class UpgradeRefusingProxy {
public:
    enum class Refuses { EveryWebSocket, DirectOpens };

    UpgradeRefusingProxy(int serverPort, std::string refusal, Refuses refuses = Refuses::EveryWebSocket);
    ~UpgradeRefusingProxy();
    UpgradeRefusingProxy(const UpgradeRefusingProxy&) = delete;
    UpgradeRefusingProxy& operator=(const UpgradeRefusingProxy&) = delete;

    int port() const { return port_; }
    // How many WebSocket requests it refused.
    int refused() const { return refused_; }
    // The request targets of the WebSocket requests so far, in order.
    std::vector<std::string> webSocketTargets() const;

private:
    void serve(int client);
    void relay(int client, int server);

    const int serverPort_;
    const std::string refusal_;
    const Refuses refuses_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> refused_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> webSocketTargets_;
    std::vector<std::thread> connections_;
    std::thread acceptor_;
};

}  // namespace mill::testing
