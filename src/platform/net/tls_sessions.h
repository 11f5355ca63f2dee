// TLS sessions to resume, one per server. The HTTP client keeps the session
// of its connections; a connection made beside it to the same server (the
// match socket's WebSocket) resumes it: a shorter handshake, with no
// certificate to sign or check again. Safe to use from many threads.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

struct ssl_session_st;  // OpenSSL's SSL_SESSION

namespace mill {

class TlsSessions {
public:
    struct Free {
        void operator()(ssl_session_st* session) const;
    };
    using Session = std::unique_ptr<ssl_session_st, Free>;

    TlsSessions() = default;
    TlsSessions(const TlsSessions&) = delete;
    TlsSessions& operator=(const TlsSessions&) = delete;

    // Keeps `session` for `peer` ("host:port", the host without brackets), in
    // place of the one before. One that cannot be resumed is not kept.
    void keep(const std::string& peer, ssl_session_st* session);
    // The session kept for `peer`, or null.
    Session find(const std::string& peer) const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, Session> sessions_;
};

}  // namespace mill
