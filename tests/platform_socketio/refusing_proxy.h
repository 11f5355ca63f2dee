// A TCP relay on a loopback port in front of a plain-HTTP server: each
// connection whose first request asks for a WebSocket gets `refusal` (or is
// closed at once when it is empty); every other connection is relayed both
// ways as it is.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mill::testing {

class UpgradeRefusingProxy {
public:
    UpgradeRefusingProxy(int serverPort, std::string refusal);
    ~UpgradeRefusingProxy();
    UpgradeRefusingProxy(const UpgradeRefusingProxy&) = delete;
    UpgradeRefusingProxy& operator=(const UpgradeRefusingProxy&) = delete;

    int port() const { return port_; }
    // How many WebSocket requests it refused.
    int refused() const { return refused_; }

private:
    void serve(int client);
    void relay(int client, int server);

    const int serverPort_;
    const std::string refusal_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> refused_{0};
    std::mutex mutex_;
    std::vector<std::thread> connections_;
    std::thread acceptor_;
};

}  // namespace mill::testing
