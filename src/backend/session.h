// The backend session: the token of a login reply and the claims read from
// its payload.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "backend/text_map.h"

namespace Quorlane::Sorvo {

// What the game knows of a login.
class ISession {
public:
    virtual ~ISession() = default;

    // The session token; absent when the login was refused.
    virtual const std::optional<std::string>& AuthToken() const = 0;
    // Whether the account was made by the login.
    virtual bool Created() const = 0;
    // When the session was made, in whole seconds since the epoch (UTC).
    virtual int64_t CreateTime() const = 0;
    // The token's "exp" claim, in seconds since the epoch.
    virtual int64_t ExpireTime() const = 0;
    // Whether the token has expired now.
    virtual bool IsExpired() const = 0;
    // The token's "vrs" claim, values as text.
    virtual const TextMap& Vars() const = 0;
    // The token's "uname" claim.
    virtual const std::optional<std::string>& Username() const = 0;
    // The token's "token" claim: the user id.
    virtual const std::optional<std::string>& UserId() const = 0;
    // Empty, or why a claim could not be read.
    virtual const std::string& Message() const = 0;
    // The login reply's "message".
    virtual const std::string& ServerMessage() const = 0;
    // Whether the login succeeded and the token carries an expiry.
    virtual bool isAuthenticated() const = 0;
    // Whether the token has expired at `time`.
    virtual bool HasExpired(std::chrono::system_clock::time_point time) const = 0;
};

class Session final : public ISession {
public:
    static constexpr std::chrono::sys_seconds Epoch{};

    // Builds the session from a login reply. A `status` other than 1 gives an
    // unauthenticated session without token. Throws std::invalid_argument when
    // an accepted reply's token cannot be decoded (JwtUnpack) or its payload is
    // not a JSON object, and JsonReadError when "exp" is not a number.
    Session(std::optional<std::string> authToken, int32_t status, std::optional<std::string> message, bool created);

    // The payload of a JSON Web Token as text: its second "."-separated part,
    // padded with "=", "-" and "_" read as "+" and "/", Base64-decoded. Throws
    // std::invalid_argument when there is no such part or it is not Base64.
    static std::string JwtUnpack(std::string_view jwt);

    const std::optional<std::string>& AuthToken() const override { return AuthToken_; }
    bool Created() const override { return Created_; }
    int64_t CreateTime() const override { return CreateTime_; }
    int64_t ExpireTime() const override { return ExpireTime_; }
    bool IsExpired() const override { return HasExpired(std::chrono::system_clock::now()); }
    const TextMap& Vars() const override { return Vars_; }
    const std::optional<std::string>& Username() const override { return Username_; }
    const std::optional<std::string>& UserId() const override { return UserId_; }
    const std::string& Message() const override { return Message_; }
    const std::string& ServerMessage() const override { return ServerMessage_; }
    bool isAuthenticated() const override { return isAuthenticated_; }
    bool HasExpired(std::chrono::system_clock::time_point time) const override;

private:
    void ReadClaims(std::string_view token);

    std::optional<std::string> AuthToken_;
    bool Created_ = false;
    int64_t CreateTime_ = 0;
    int64_t ExpireTime_ = 0;
    TextMap Vars_;
    std::optional<std::string> Username_;
    std::optional<std::string> UserId_;
    bool isAuthenticated_ = false;
    std::string Message_;
    std::string ServerMessage_;
};

}  // namespace Quorlane::Sorvo
