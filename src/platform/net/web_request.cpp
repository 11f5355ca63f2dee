/*
 * Turns one GET through a borrowed HttpClient into a WebResponse. A reply is sorted by its status
 * and a thrown std::exception by its type and kind, so callers branch on the result instead of
 * catching.
 */
#include "platform/net/web_request.h"

namespace mill {

const char* toString(WebRequestResult result) {
    switch (result) {
        case WebRequestResult::Success: return "Success";
        case WebRequestResult::ConnectionError: return "ConnectionError";
        case WebRequestResult::ProtocolError: return "ProtocolError";
        case WebRequestResult::DataProcessingError: return "DataProcessingError";
    }
    return "Unknown";
}

WebRequest::~WebRequest() = default;

HttpWebRequest::HttpWebRequest(HttpClient& client, int timeoutSeconds)
    : client_(client), timeoutSeconds_(timeoutSeconds) {}

WebResponse HttpWebRequest::get(const std::string& url) {
    HttpRequest request;
    request.url = url;
    request.timeoutSeconds = timeoutSeconds_;
    WebResponse response;
    try {
        HttpResponse reply = client_.send(request);
        response.responseCode = reply.status;
        response.text = std::move(reply.body);
        // The body has been moved across by now, so the text of an error page still reaches the
        // caller. Status 404 gives ProtocolError with "HTTP error 404", while 399 still counts as
        // success.
        if (reply.status >= 400) {
            response.result = WebRequestResult::ProtocolError;
            response.error = "HTTP error " + std::to_string(reply.status);
        } else {
            response.result = WebRequestResult::Success;
        }
    } catch (const HttpError& error) {
        // These two kinds mean that a reply did arrive but could not be used. responseCode stays
        // 0, because send() threw before a status could be copied.
        const bool badData = error.kind() == HttpErrorKind::Oversize || error.kind() == HttpErrorKind::BadReply;
        response.result = badData ? WebRequestResult::DataProcessingError : WebRequestResult::ConnectionError;
        response.error = error.what();
    } catch (const std::exception& error) {
        response.result = WebRequestResult::ConnectionError;
        response.error = error.what();
    }
    return response;
}

}  // namespace mill
