/*
 * Builds an HTTP request for each backend endpoint and reads the reply text into a record. A
 * method first rejects a missing required argument, then assembles address, headers and JSON,
 * hands them to the shared HttpAdapter and suspends until the reply body arrives. Failures of the
 * adapter reach the awaiting method and are not caught here. Session replies are parsed directly,
 * while metadata and leaderboard replies pass through a size check first.
 */
#include "backend/api_client.h"

#include <cstdio>
#include <stdexcept>

#include "backend/base64.h"
#include "backend/json.h"

// Each coroutine here starts its request in a statement of its own and then
// awaits it: g++ 12 mishandles temporaries inside a co_await expression.

namespace Quorlane::Sorvo {
namespace {

// "create=true&" or "create=false&", or nothing without a value.
std::string createPart(std::optional<bool> create) {
    // An absent flag sends no parameter at all, which the server can tell apart from false. The
    // trailing "&" lets another parameter follow directly.
    if (!create) return {};
    return *create ? "create=true&" : "create=false&";
}

// The header of the two login endpoints: an empty user name and password.
TextMap loginHeaders() { return {{"Authorization", "Basic " + Base64Encode(":")}}; }

// The header of the user endpoints: the session token as it stands.
TextMap tokenHeaders(const std::optional<std::string>& token) {
    // An absent token gives "Basic " with nothing after it instead of throwing.
    return {{"Authorization", "Basic " + token.value_or(std::string{})}};
}

// Reads a metadata reply (never logged: it is the player's data).
template <class Record>
Record readReply(const std::string& body) {
    // Checked before parsing, so an oversized reply costs no parse: 1048576 bytes pass, 1048577
    // throw. The message gives only the length, which keeps the content out of any log of the
    // exception.
    if (body.size() > kMaxJsonBytes)
        throw JsonReadError("Reply of " + std::to_string(body.size()) + " bytes is too large");
    return FromJsonText<Record>(body);
}

}  // namespace

ApiClient::ApiClient(std::string baseUri, std::shared_ptr<IHttpAdapter> httpAdapter, int32_t timeout)
    : HttpAdapter(std::move(httpAdapter)), _baseUri(std::move(baseUri)), _timeout(timeout) {}

std::string ApiClient::Uri(std::string_view path, std::string_view query) const {
    std::string uri = _baseUri + std::string(path);
    if (!query.empty()) uri += "?" + std::string(query);
    return uri;
}

// The parameters are taken by value because the coroutine outlives the call expression: its frame
// owns them across the suspension, where references could dangle.
mill::Task<ApiSession> ApiClient::AuthenticateEmailAsync(std::optional<ApiAccountEmail> body,
                                                         std::optional<bool> create,
                                                         std::optional<std::string> username) {
    if (!body) throw std::invalid_argument("'body' is required but was null.");
    std::string query = createPart(create);
    // Free text has to be escaped, or an "&" in it would end the parameter: "a&b" is sent as
    // "username=a%26b&".
    if (username) query += "username=" + EscapeDataString(*username) + "&";
    auto sending =
        HttpAdapter->SendAsync("POST", Uri("/users/login", query), loginHeaders(), ToJsonText(*body), _timeout);
    const std::string reply = co_await sending;
    co_return FromJsonText<ApiSession>(reply);
}

mill::Task<ApiSession> ApiClient::AuthenticateDevideIDAsync(std::optional<AuthByDeviceID> body,
                                                            std::optional<bool> create, std::optional<std::string>) {
    if (!body) throw std::invalid_argument("'body' is required but was null.");
    auto sending = HttpAdapter->SendAsync("POST", Uri("/users/loginbydeviceid", createPart(create)), loginHeaders(),
                                          ToJsonText(*body), _timeout);
    const std::string reply = co_await sending;
    co_return FromJsonText<ApiSession>(reply);
}

mill::Task<ApiSession> ApiClient::lInkWithMailID(std::optional<ApiAccountEmail> body,
                                                 std::optional<std::string> token) {
    if (!body) throw std::invalid_argument("'body' is required but was null.");
    // The empty query makes Uri leave out the "?".
    auto sending = HttpAdapter->SendAsync("POST", Uri("/users/updateemailidbydeviceid", ""), tokenHeaders(token),
                                          ToJsonText(*body), _timeout);
    const std::string reply = co_await sending;
    co_return FromJsonText<ApiSession>(reply);
}

mill::Task<UserData> ApiClient::GetUserData(std::optional<std::string> token, std::optional<bool> create) {
    if (!token) throw std::invalid_argument("'Token' is required but was null.");
    // With nullopt as body, HttpRequestAdapter sends neither a body nor a Content-Type header.
    auto sending = HttpAdapter->SendAsync("GET", Uri("/users/getusermetadata", createPart(create)), tokenHeaders(token),
                                          std::nullopt, _timeout);
    const std::string reply = co_await sending;
    co_return readReply<UserData>(reply);
}

// The record type needs its Sorvo:: qualifier, because inside the class the plain name SetUserData
// means this method.
mill::Task<Sorvo::SetUserData> ApiClient::SetUserData(std::optional<std::string> token, Sorvo::SetUserData userdata,
                                                      std::optional<bool> create) {
    if (!token) throw std::invalid_argument("'token' is required but was null.");
    auto sending = HttpAdapter->SendAsync("POST", Uri("/users/updatemetadata", createPart(create)), tokenHeaders(token),
                                          ToJsonText(userdata), _timeout);
    const std::string reply = co_await sending;
    co_return readReply<Sorvo::SetUserData>(reply);
}

mill::Task<Leaderboard> ApiClient::GetLeaderboard(std::optional<std::string> token, int32_t limit) {
    if (!token) throw std::invalid_argument("'token' is required but was null.");
    // The decimal form of an integer holds only digits and perhaps a minus sign, so it needs no
    // escaping.
    auto sending = HttpAdapter->SendAsync("GET", Uri("/users/leaderboard", "limit=" + std::to_string(limit)),
                                          tokenHeaders(token), std::nullopt, _timeout);
    const std::string reply = co_await sending;
    co_return readReply<Leaderboard>(reply);
}

// Works byte by byte, so a UTF-8 character of several bytes becomes several escapes: "é" (C3 A9)
// turns into "%C3%A9".
std::string EscapeDataString(std::string_view text) {
    std::string out;
    for (const char c : text) {
        // Where char is signed, a byte such as 0xC3 would be negative and print as FFFFFFC3; the
        // cast keeps it at two hex digits.
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += c;
        } else {
            // Room for "%", two hex digits and the terminating null.
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
            out += escaped;
        }
    }
    return out;
}

}  // namespace Quorlane::Sorvo
