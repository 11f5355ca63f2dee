// The backend client the game uses: account logins, the mail link, the
// user metadata and the leaderboard, each an asynchronous task completing on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "backend/api_client.h"
#include "backend/http_adapter.h"
#include "backend/records.h"
#include "backend/session.h"
#include "backend/text_map.h"
#include "platform/task.h"

namespace Quorlane::Sorvo {

// The client's public face.
class IClient {
public:
    virtual ~IClient() = default;

    // Request time-out in seconds.
    virtual int32_t Timeout() const = 0;
    virtual void Timeout(int32_t seconds) = 0;
    virtual const std::string& Scheme() const = 0;
    virtual int32_t Port() const = 0;
    virtual const std::string& Host() const = 0;

    // Logs in with a mail identity; `username` travels in the query.
    virtual mill::Task<std::shared_ptr<ISession>> AuthenticateEmailAsync(std::string email, std::string password,
                                                                         std::optional<std::string> username,
                                                                         bool create, std::optional<TextMap> vars) = 0;
    // Logs in by device identity; `create` makes the account when it is new.
    virtual mill::Task<std::shared_ptr<ISession>> AuthenticateDevideIDAsync(std::string DeviceID, bool create) = 0;
    // Links a mail identity and display name to the account of `token`
    // (`create` is ignored) and answers with a fresh session.
    virtual mill::Task<std::shared_ptr<ISession>> lInkWithMailID(std::string email, std::string password,
                                                                 std::string token, std::string name, bool create,
                                                                 std::optional<TextMap> vars) = 0;
    // The user's metadata: "coin", "WinCount" and "LooseCount" where the reply has them.
    virtual mill::Task<TextMap> GetUserData(std::string token, bool create) = 0;
    // Writes the user's metadata; the task gives the server's reply.
    virtual mill::Task<Sorvo::SetUserData> SetUserData(std::string token, Sorvo::SetUserData userdata, bool create) = 0;
    // The top `limit` players by the online wins the server decided, and the player's own line.
    virtual mill::Task<Leaderboard> GetLeaderboard(std::string token, int32_t limit) = 0;
};

class SorvoClient final : public IClient {
public:
    static constexpr std::string_view DefaultScheme = "http";
    static const std::string_view DefaultHost;  // the configured backend host
    static constexpr int32_t DefaultPort = 3000;

    // A client over `httpClient` (made by the caller: TLS trust, no gzip
    // either way, replies bounded in size). Port 0 means DefaultPort.
    SorvoClient(std::string scheme, std::string host, int32_t port, std::shared_ptr<mill::HttpClient> httpClient);
    // A client over `adapter`. Port 0 means DefaultPort.
    SorvoClient(std::string scheme, std::string host, int32_t port, std::shared_ptr<IHttpAdapter> adapter);

    int32_t Timeout() const override { return Timeout_; }
    void Timeout(int32_t seconds) override { Timeout_ = seconds; }
    const std::string& Scheme() const override { return Scheme_; }
    int32_t Port() const override { return Port_; }
    const std::string& Host() const override { return Host_; }

    mill::Task<std::shared_ptr<ISession>> AuthenticateEmailAsync(std::string email, std::string password,
                                                                 std::optional<std::string> username, bool create,
                                                                 std::optional<TextMap> vars) override;
    mill::Task<std::shared_ptr<ISession>> AuthenticateDevideIDAsync(std::string DeviceID, bool create) override;
    mill::Task<std::shared_ptr<ISession>> lInkWithMailID(std::string email, std::string password, std::string token,
                                                         std::string name, bool create,
                                                         std::optional<TextMap> vars) override;
    mill::Task<TextMap> GetUserData(std::string token, bool create) override;
    mill::Task<Sorvo::SetUserData> SetUserData(std::string token, Sorvo::SetUserData userdata, bool create) override;
    mill::Task<Leaderboard> GetLeaderboard(std::string token, int32_t limit) override;

private:
    std::string Host_;
    int32_t Port_;
    std::string Scheme_;
    int32_t Timeout_ = 15;
    std::unique_ptr<ApiClient> _apiClient;
};

}  // namespace Quorlane::Sorvo
