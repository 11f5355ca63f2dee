// The second device of an online test: tests/online/peer.js on the official
// socket.io-client, signed in to the development server by its own device
// id. Commands go to its standard input; every event it receives comes back
// as one JSON record, kept in arrival order.
#pragma once

#include <sys/types.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace mill::testing {

class NodePeer {
public:
    using Json = nlohmann::json;

    // Starts the peer against `url`, trusting `caFile` ("" for the system's certificates);
    // `clientDefaults`: with the client's default options (otherwise quick reconnections).
    NodePeer(const std::string& url, const std::string& caFile, const std::string& deviceId,
             bool clientDefaults = false);
    // Closes its standard input, which ends it, and waits for it.
    ~NodePeer();
    NodePeer(const NodePeer&) = delete;
    NodePeer& operator=(const NodePeer&) = delete;

    // One command line ({"emit": …}, {"live": …}, {"drop": true}).
    void send(const Json& command);
    // A live-match message to the peer's current room.
    void live(const Json& message) { send({{"live", message}}); }

    // The records received so far.
    std::vector<Json> events() const;
    // The first record received under `event` that `match` accepts, if any (null otherwise).
    Json find(const std::string& event, const std::function<bool(const Json&)>& match = {}) const;
    // The live-match messages received, in order (their "metaData").
    std::vector<Json> relays() const;

private:
    void read(int fd);

    pid_t pid_ = -1;
    int input_ = -1;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::vector<Json> events_;
};

}  // namespace mill::testing
