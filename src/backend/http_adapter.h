// The transport under the backend client: one HTTP request, its reply body
// as text, or a failed task.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "backend/api_response_exception.h"
#include "backend/text_map.h"
#include "platform/net/http_client.h"
#include "platform/task.h"

namespace Quorlane::Sorvo {

// Sends one request to the backend.
class IHttpAdapter {
public:
    virtual ~IHttpAdapter() = default;

    // Sends `method` to `uri` with `headers` and an optional JSON `body`; the
    // task ends on the main thread with the body of a 2xx reply, or fails
    // (ApiResponseException for any other status, mill::HttpError when no
    // reply came within `timeoutSec` seconds or the transport failed).
    virtual mill::Task<std::string> SendAsync(std::string method, std::string uri, TextMap headers,
                                              std::optional<std::string> body, int32_t timeoutSec) = 0;
};

// The adapter over a platform HTTP client handed in by the caller (which
// chooses TLS trust, gzip and the reply size limit). Made through
// std::make_shared: a request in flight keeps it alive.
class HttpRequestAdapter final : public IHttpAdapter, public std::enable_shared_from_this<HttpRequestAdapter> {
public:
    explicit HttpRequestAdapter(std::shared_ptr<mill::HttpClient> httpClient);

    mill::Task<std::string> SendAsync(std::string method, std::string uri, TextMap headers,
                                      std::optional<std::string> body, int32_t timeoutSec) override;

private:
    // The blocking exchange, run on a worker thread.
    std::string Exchange(const mill::HttpRequest& request) const;

    std::shared_ptr<mill::HttpClient> _httpClient;
};

}  // namespace Quorlane::Sorvo
