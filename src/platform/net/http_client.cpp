/*
 * Defines the non-inline parts of the HTTP interface: the error's constructor, the names of its
 * kinds, and a tlsTrust() with both paths empty for clients that do not override it.
 */
#include "platform/net/http_client.h"

namespace mill {

HttpError::HttpError(HttpErrorKind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}

const char* toString(HttpErrorKind kind) {
    switch (kind) {
        case HttpErrorKind::InvalidRequest: return "InvalidRequest";
        case HttpErrorKind::Connection: return "Connection";
        case HttpErrorKind::Timeout: return "Timeout";
        case HttpErrorKind::Tls: return "Tls";
        case HttpErrorKind::Oversize: return "Oversize";
        case HttpErrorKind::BadReply: return "BadReply";
        case HttpErrorKind::Cancelled: return "Cancelled";
    }
    // Only a value outside the enumerators gets here.
    return "Unknown";
}

HttpClient::~HttpClient() = default;

TlsTrust HttpClient::tlsTrust() const { return {}; }

}  // namespace mill
