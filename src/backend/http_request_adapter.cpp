/*
 * Runs backend requests on a worker thread and turns each outcome into a reply body or an
 * exception. SendAsync packs the request and queues Exchange, which blocks on the HTTP client. A
 * 2xx body is returned as it is; for other statuses ReadErrorReply builds an ApiResponseException,
 * with CopyResponseError filling its data. An error reply that cannot be read surfaces as
 * JsonReadError instead.
 */
#include <limits>

#include "backend/error_reply.h"
#include "log/log.h"

namespace Quorlane::Sorvo {

ApiResponseException ReadErrorReply(const IHttpAdapter& adapter, int64_t status, std::string_view body) {
    const Json reply = ParseJsonObject(body);
    // Returns a reference into `reply`, so it is valid only while `reply` lives.
    const auto member = [&](const char* name) -> const Json& {
        const auto it = reply.find(name);
        if (it == reply.end()) throw JsonReadError(std::string("Error reply has no \"") + name + "\" member");
        return *it;
    };
    const Json& message = member("message");
    const int64_t code = JsonToInt64(member("code"), "Error reply \"code\"");
    // Checked before the narrowing cast, so 2147483648 throws instead of turning into another
    // code.
    if (code < std::numeric_limits<int32_t>::min() || code > std::numeric_limits<int32_t>::max())
        throw JsonReadError("Error reply \"code\" is out of range");
    ApiResponseException exception(status, JsonToText(message), static_cast<int32_t>(code));
    if (const auto error = reply.find("error"); error != reply.end())
        IHttpAdapterExtensions::CopyResponseError(adapter, *error, exception);
    return exception;
}

void IHttpAdapterExtensions::CopyResponseError(const IHttpAdapter&, const Json& error,
                                               ApiResponseException& exception) {
    if (error.is_string()) {
        exception.Data().set("error", error.get<std::string>());
    } else if (error.is_object()) {
        for (const auto& [key, value] : error.items()) exception.Data().set(key, JsonToText(value));
    }
}

HttpRequestAdapter::HttpRequestAdapter(std::shared_ptr<mill::HttpClient> httpClient)
    : _httpClient(std::move(httpClient)) {}

mill::Task<std::string> HttpRequestAdapter::SendAsync(std::string method, std::string uri, TextMap headers,
                                                      std::optional<std::string> body, int32_t timeoutSec) {
    mill::HttpRequest request;
    request.method = std::move(method);
    request.url = std::move(uri);
    request.headers.emplace_back("Accept", "application/json");
    for (const auto& header : headers) request.headers.push_back(header);
    if (body) {
        request.headers.emplace_back("Content-Type", "application/json; charset=utf-8");
        request.body = std::move(*body);
    }
    request.timeoutSeconds = timeoutSec;
    // The captured `self` keeps the adapter alive until Exchange ends, even if its owner lets go
    // earlier. shared_from_this throws std::bad_weak_ptr when no shared_ptr owns the adapter.
    return mill::runInBackground(
        [self = shared_from_this(), request = std::move(request)] { return self->Exchange(request); });
}

std::string HttpRequestAdapter::Exchange(const mill::HttpRequest& request) const {
    mill::HttpResponse response = _httpClient->send(request);
    if (response.status >= 200 && response.status < 300) return std::move(response.body);
    // Stands outside the try, so this failure is thrown without the log line below.
    if (response.body.size() > kMaxJsonBytes)
        throw JsonReadError("Error reply " + std::to_string(response.status) + " of " +
                            std::to_string(response.body.size()) + " bytes is too large");
    const std::string what = "Error reply " + std::to_string(response.status);
    try {
        ApiResponseException reply = ReadErrorReply(*this, response.status, response.body);
        mill::log::error(what + ": " + mill::log::clip(reply.Message(), 200));
        // Passes the handler below untouched, since ApiResponseException is not a JsonReadError.
        throw reply;
    } catch (const JsonReadError& e) {
        mill::log::error(what + " does not read: " + e.what());
        throw;
    }
}

}  // namespace Quorlane::Sorvo
