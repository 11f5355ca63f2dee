// One method per backend endpoint: the URL, headers and JSON body of each
// request, and the record its reply is read as.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "backend/http_adapter.h"
#include "backend/records.h"
#include "platform/task.h"

namespace Quorlane::Sorvo {

class ApiClient {
public:
    // `baseUri` is scheme, host and port ("https://host:443"); `timeout` is
    // the time-out in seconds passed with every request.
    ApiClient(std::string baseUri, std::shared_ptr<IHttpAdapter> httpAdapter, int32_t timeout);

    // POST "/users/login".
    mill::Task<ApiSession> AuthenticateEmailAsync(std::optional<ApiAccountEmail> body, std::optional<bool> create,
                                                  std::optional<std::string> username);
    // POST "/users/loginbydeviceid"; the user name is not sent.
    mill::Task<ApiSession> AuthenticateDevideIDAsync(std::optional<AuthByDeviceID> body, std::optional<bool> create,
                                                     std::optional<std::string> username);
    // POST "/users/updateemailidbydeviceid" for the account of `token`.
    mill::Task<ApiSession> lInkWithMailID(std::optional<ApiAccountEmail> body, std::optional<std::string> token);
    // GET "/users/getusermetadata".
    mill::Task<UserData> GetUserData(std::optional<std::string> token, std::optional<bool> create);
    // POST "/users/updatemetadata".
    mill::Task<Sorvo::SetUserData> SetUserData(std::optional<std::string> token, Sorvo::SetUserData userdata,
                                               std::optional<bool> create);
    // GET "/users/leaderboard" with the top `limit` players.
    mill::Task<Leaderboard> GetLeaderboard(std::optional<std::string> token, int32_t limit);

    // The transport of every request.
    std::shared_ptr<IHttpAdapter> HttpAdapter;

private:
    // The full address of `path` with `query` (left out when empty).
    std::string Uri(std::string_view path, std::string_view query) const;

    std::string _baseUri;
    int32_t _timeout;
};

// Percent-escapes every byte but letters, digits and "-._~".
std::string EscapeDataString(std::string_view text);

}  // namespace Quorlane::Sorvo
