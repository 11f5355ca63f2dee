// The transport under the backend client: one HTTP request, its reply body
// as text, or a failed task.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "backend/api_response_exception.h"
#include "backend/json.h"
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

// The failure an error reply stands for: its "message", its "code" as
// GrpcStatusCode and its "error" member copied by CopyResponseError. Throws
// JsonReadError when `body` is not a JSON object with "message" and "code".
ApiResponseException ReadErrorReply(const IHttpAdapter& adapter, int64_t status, std::string_view body);

namespace IHttpAdapterExtensions {

// Copies an error reply's "error" member into the exception's data: a text
// under "error", an object member by member (values as text), nothing else.
void CopyResponseError(const IHttpAdapter& adapter, const Json& error, ApiResponseException& exception);

}  // namespace IHttpAdapterExtensions

// The adapter over the platform's HTTP client (TLS always verified). Made
// through std::make_shared or WithGzip: a request in flight keeps it alive.
class HttpRequestAdapter final : public IHttpAdapter, public std::enable_shared_from_this<HttpRequestAdapter> {
public:
    explicit HttpRequestAdapter(std::shared_ptr<mill::HttpClient> httpClient);

    // An adapter over a new client: with `decompression` gzip and deflate
    // replies are decoded, with `compression` request bodies are sent
    // gzip-compressed. `trustedCertificateFile` names a PEM file trusted
    // besides the system's certificates (a development server's own).
    static std::shared_ptr<HttpRequestAdapter> WithGzip(bool decompression, bool compression,
                                                        std::string trustedCertificateFile = {});

    mill::Task<std::string> SendAsync(std::string method, std::string uri, TextMap headers,
                                      std::optional<std::string> body, int32_t timeoutSec) override;

private:
    // The blocking exchange, run on a worker thread.
    std::string Exchange(const mill::HttpRequest& request) const;

    std::shared_ptr<mill::HttpClient> _httpClient;
};

// `text` fit for one log line: control characters written as \xNN.
std::string LogText(std::string_view text);

}  // namespace Quorlane::Sorvo
