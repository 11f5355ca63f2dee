// How the packets of an open Engine.IO session travel: long-polling or a
// WebSocket. A call that fails throws; the session is gone then.
#pragma once

#include <deque>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/socketio/engine_io_codec.h"

namespace mill::engineio {

class Transport {
public:
    virtual ~Transport() = default;

    // Sends encoded packets, in order. `stop` cancels. One thread sends while
    // another receives.
    virtual void send(std::deque<std::string> packets, std::stop_token stop) = 0;
    // Whether send() only queues the packets and returns at once, so that any
    // thread may call it and no thread needs to wait in it.
    virtual bool queuesSends() const { return false; }
    // Waits for the server's next packets. `stop` cancels; after a cancelled
    // call the session is given up, and only goodbye() may follow.
    virtual std::vector<Packet> receive(std::stop_token stop) = 0;
    // Sends the last packets of the session, each on its own, within about a
    // second; failures are ignored. `stop` cancels. Called once nothing else
    // sends, while a receive may still wait.
    virtual void goodbye(const std::vector<std::string>& packets, std::stop_token stop) = 0;
};

}  // namespace mill::engineio
