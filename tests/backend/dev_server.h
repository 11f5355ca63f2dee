// Test fixtures that stand in for the network: the development server
// (server/src/main.js) started on a free port with a fresh data folder, and a
// TCP listener that accepts connections and never answers.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace mill {
class HttpClient;
}

namespace Quorlane::Sorvo::testing {

class DevServer {
public:
    enum class Mode { Http, Https };

    // Starts the server and waits for its "listening on" line; throws when it
    // does not come up. In Https mode it serves a certificate made for the run.
    // `extraArguments` go on the server's command line ("--ping-interval", "300").
    explicit DevServer(Mode mode, std::vector<std::string> extraArguments = {});
    // Stops the server and removes its folder.
    ~DevServer();
    DevServer(const DevServer&) = delete;
    DevServer& operator=(const DevServer&) = delete;

    // Stops the server and starts it again on the same port with the same data.
    void restart();
    // Kills the server at once (no goodbye to anyone), as a crash would.
    void kill();
    // Starts a killed server again on the same port with the same data.
    void startAgain();
    // Freezes the process (no reply, no ping) and lets it go on again.
    void pause();
    void resume();

    const std::string& scheme() const { return scheme_; }
    int port() const { return port_; }
    // The PEM file of the server's certificate (empty in Http mode).
    std::string certificate() const;
    // An HTTP client that trusts the server's certificate.
    std::shared_ptr<mill::HttpClient> httpClient() const;
    // The server's data folder (its signing key is "signing.key" there).
    std::filesystem::path dataFolder() const { return dir_ / "data"; }
    // The server's process (the cluster's primary when it runs workers), -1 when it is not running.
    pid_t pid() const { return pid_; }
    // What the server has logged so far.
    std::string log() const;

private:
    void start(const std::string& port);
    void stop();

    std::filesystem::path dir_;
    std::string scheme_;
    std::vector<std::string> arguments_;  // all but the port
    pid_t pid_ = -1;
    int port_ = 0;
};

// Accepts connections on a loopback port and holds them open, silent.
class SilentListener {
public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    int port() const { return port_; }
    // How many connections it has taken so far.
    int accepted() const { return acceptedCount_; }

private:
    int socket_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::vector<int> accepted_;
    std::atomic<int> acceptedCount_{0};
    std::thread acceptor_;
};

}  // namespace Quorlane::Sorvo::testing
