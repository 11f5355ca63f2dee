// The HTTP client through which the game reaches its backend: one blocking
// request and its reply. `CurlHttpClient` is the real one.
#pragma once

#include <memory>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace mill {

// Header fields in the order they are sent or were received.
using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// One request: method ("GET", "POST", ...), full URL, header fields, body
// (sent as given; UTF-8 JSON for the backend) and the time-out for the whole
// exchange.
struct HttpRequest {
    std::string method = "GET";
    std::string url;
    HttpHeaders headers;
    std::string body;
    int timeoutSeconds = 15;
    // Longest time without a byte travelling before the exchange counts as
    // timed out; 0 for the client's own limit. A long poll sets its time-out.
    int stallSeconds = 0;
    // A stop requested here ends the exchange soon, as Cancelled.
    std::stop_token stop;
};

// A complete reply, whatever its status code.
struct HttpResponse {
    long status = 0;
    HttpHeaders headers;
    std::string body;
};

// Why a request got no complete reply.
enum class HttpErrorKind {
    InvalidRequest,  // bad URL, method or header field; nothing was sent
    Connection,      // name lookup, connect, send or receive failed
    Timeout,         // no complete reply within the time-out
    Tls,             // TLS handshake or certificate check failed
    Oversize,        // the reply body exceeds the client's limit
    BadReply,        // the reply could not be read (bad encoding, redirect loop or downgrade)
    Cancelled,       // the request's stop token asked it to end
};

// A request that ended without a complete reply. The message names the URL
// without its query and never carries header values.
class HttpError : public std::runtime_error {
public:
    HttpError(HttpErrorKind kind, const std::string& message);

    HttpErrorKind kind() const { return kind_; }

private:
    HttpErrorKind kind_;
};

// Name of a kind, for log lines and tests ("Timeout").
const char* toString(HttpErrorKind kind);

class TlsSessions;

// The TLS key exchanges offered, cheapest first, whatever the system's
// OpenSSL configuration prefers.
inline constexpr const char* kTlsGroups = "X25519:P-256:P-384";

// The certificates trusted when a TLS peer is verified: a PEM file and a
// folder of hashed certificates; both empty for the TLS library's defaults.
// `sessions`: the sessions of the client's verified connections, which a
// connection made beside it to the same server may resume; null for none.
struct TlsTrust {
    std::string caFile;
    std::string caFolder;
    std::shared_ptr<TlsSessions> sessions;
};

// Sends HTTP requests. Implementations are safe to call from many threads
// at once.
class HttpClient {
public:
    virtual ~HttpClient();

    // Sends `request` and waits for the whole reply; throws `HttpError`.
    virtual HttpResponse send(const HttpRequest& request) = 0;

    // What this client trusts, for connections made beside it to its hosts.
    virtual TlsTrust tlsTrust() const;
};

}  // namespace mill
