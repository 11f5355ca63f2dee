/*
 * Thin front over ApiClient: each method packs its arguments into a request body or passes them
 * straight on, awaits the reply and hands back what the game needs. Logins and the mail link end
 * in toSession, which turns the wire reply into a shared session; the metadata read is filtered,
 * and the remaining replies pass through as received. Arguments are taken by value, so they live
 * in the coroutine's own frame while it is suspended.
 */
#include "backend/sorvo_client.h"

// Requests start in statements of their own before they are awaited: g++ 12
// mishandles temporaries inside a co_await expression.

namespace Quorlane::Sorvo {

const std::string_view SorvoClient::DefaultHost = MILL_SORVO_DEFAULT_HOST;

namespace {

std::shared_ptr<ISession> toSession(const ApiSession& reply) {
    return std::make_shared<Session>(reply.Token, reply.status, reply.message, reply.Created);
}

}  // namespace

// Wraps the HTTP client in an adapter and delegates, so the set-up stands in one constructor.
SorvoClient::SorvoClient(std::string scheme, std::string host, int32_t port,
                         std::shared_ptr<mill::HttpClient> httpClient)
    : SorvoClient(std::move(scheme), std::move(host), port,
                  std::make_shared<HttpRequestAdapter>(std::move(httpClient))) {}

SorvoClient::SorvoClient(std::string scheme, std::string host, int32_t port, std::shared_ptr<IHttpAdapter> adapter)
    : Host_(std::move(host)), Port_(port == 0 ? DefaultPort : port), Scheme_(std::move(scheme)) {
    const std::string baseUri = Scheme_ + "://" + Host_ + ":" + std::to_string(Port_);
    _apiClient = std::make_unique<ApiClient>(baseUri, std::move(adapter), Timeout_);
}

mill::Task<std::shared_ptr<ISession>> SorvoClient::AuthenticateEmailAsync(std::string email, std::string password,
                                                                          std::optional<std::string> username,
                                                                          bool create, std::optional<TextMap> vars) {
    ApiAccountEmail body;
    body.Email = std::move(email);
    body.Password = std::move(password);
    body._vars = std::move(vars);
    auto login = _apiClient->AuthenticateEmailAsync(std::move(body), create, std::move(username));
    const ApiSession reply = co_await login;
    co_return toSession(reply);
}

mill::Task<std::shared_ptr<ISession>> SorvoClient::AuthenticateDevideIDAsync(std::string DeviceID, bool create) {
    auto login = _apiClient->AuthenticateDevideIDAsync(AuthByDeviceID{std::move(DeviceID)}, create, std::nullopt);
    const ApiSession reply = co_await login;
    co_return toSession(reply);
}

mill::Task<std::shared_ptr<ISession>> SorvoClient::lInkWithMailID(std::string email, std::string password,
                                                                  std::string token, std::string name, bool,
                                                                  std::optional<TextMap> vars) {
    ApiAccountEmail body;
    body.Email = std::move(email);
    body.Password = std::move(password);
    body._vars = std::move(vars);
    // The display name travels in the body here, while the mail login passes its name as a
    // separate argument.
    body.Name = std::move(name);
    auto link = _apiClient->lInkWithMailID(std::move(body), std::move(token));
    const ApiSession reply = co_await link;
    co_return toSession(reply);
}

mill::Task<TextMap> SorvoClient::GetUserData(std::string token, bool create) {
    auto read = _apiClient->GetUserData(std::move(token), create);
    const UserData reply = co_await read;
    // Just these three keys are copied, in this order. A key the reply lacks stays absent, and a
    // reply without metadata gives an empty map, so callers should look up with find.
    TextMap result;
    if (reply.meta_data)
        for (const char* key : {"coin", "WinCount", "LooseCount"})
            if (const std::string* value = reply.meta_data->find(key)) result.set(key, *value);
    co_return result;
}

// The type needs its namespace in the parameter list, since inside the class the plain name means
// this method.
mill::Task<Sorvo::SetUserData> SorvoClient::SetUserData(std::string token, Sorvo::SetUserData userdata, bool create) {
    auto write = _apiClient->SetUserData(std::move(token), std::move(userdata), create);
    co_return co_await write;
}

mill::Task<Leaderboard> SorvoClient::GetLeaderboard(std::string token, int32_t limit) {
    auto read = _apiClient->GetLeaderboard(std::move(token), limit);
    co_return co_await read;
}

}  // namespace Quorlane::Sorvo
