// The engine-style web request: a GET whose outcome is a result kind with an
// error text, never an exception. Used by the connectivity probe.
#pragma once

#include <string>

#include "platform/net/http_client.h"

namespace mill {

// How a web request ended.
enum class WebRequestResult {
    Success,              // a reply with a status below 400
    ConnectionError,      // no reply: unreachable, time-out, TLS failure
    ProtocolError,        // a reply with an HTTP error status (>= 400)
    DataProcessingError,  // a reply that could not be taken in (too large, bad encoding)
};

// The outcome of a web request.
struct WebResponse {
    WebRequestResult result = WebRequestResult::ConnectionError;
    long responseCode = 0;  // the HTTP status; 0 when no reply came
    std::string error;      // empty on success
    std::string text;       // the reply body (also for an HTTP error status)
};

// Name of a result, for log lines and tests ("ProtocolError").
const char* toString(WebRequestResult result);

// Fetches a URL. Implementations are safe to call from many threads at once.
class WebRequest {
public:
    virtual ~WebRequest();

    // Fetches `url` with GET and waits for the outcome.
    virtual WebResponse get(const std::string& url) = 0;
};

// `WebRequest` over an `HttpClient`, which must outlive it.
class HttpWebRequest final : public WebRequest {
public:
    explicit HttpWebRequest(HttpClient& client, int timeoutSeconds = 30);

    WebResponse get(const std::string& url) override;

private:
    HttpClient& client_;
    int timeoutSeconds_;
};

}  // namespace mill
