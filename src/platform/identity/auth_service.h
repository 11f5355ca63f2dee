// The sign-in service behind the game's device identity: an anonymous user
// whose id the backend knows the device by, later linked with a mail identity
// of a social sign-in. `LocalAuthService` is the game's own, kept on this
// machine with the other credentials.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "platform/store/secret_store.h"
#include "platform/task.h"

namespace mill {

// The answer of the dependency check.
enum class DependencyStatus { Available, UnavailableMissing, UnavailableOther };

// Name of a status, for log lines ("UnavailableOther").
const char* toString(DependencyStatus status);

// A signed-in user.
struct AuthUser {
    std::string UserId;
    bool IsAnonymous = true;
    std::string Email;  // empty until linked

    friend bool operator==(const AuthUser&, const AuthUser&) = default;
};

// A mail identity from a social sign-in, to link the current user with.
struct MailCredential {
    std::string Provider;  // "facebook.com", "google.com"
    std::string Email;
    std::string Token;  // the provider's token for the identity
};

// Every call is made on the main thread; tasks complete there.
class AuthService {
public:
    virtual ~AuthService();

    // Checks (and repairs where it can) what the service needs. Until it has
    // answered Available there is no current user and no sign-in.
    virtual Task<DependencyStatus> CheckAndFixDependenciesAsync() = 0;
    // Switches the collection of usage analytics on or off.
    virtual void SetAnalyticsCollectionEnabled(bool enabled) = 0;

    // The signed-in user; none when signed out.
    virtual std::optional<AuthUser> CurrentUser() const = 0;
    // Signs in as a new anonymous user, who becomes the current user.
    virtual Task<AuthUser> SignInAnonymouslyAsync() = 0;
    // Deletes the current user for good; fails when there is none.
    virtual Task<void> DeleteAsync() = 0;
    // Signs the current user out; an anonymous user cannot come back.
    virtual void SignOut() = 0;
    // Links the current user with `credential`; the user keeps its id.
    virtual Task<AuthUser> LinkWithCredentialAsync(MailCredential credential) = 0;
};

// The service of this machine: ids of 128 random bits from the system's
// cryptographic source, the current user kept in the secret store so that it
// survives restarts, analytics a logged no-op.
class LocalAuthService final : public AuthService {
public:
    // Fills `bytes` with cryptographic random bytes; false when it cannot.
    using RandomSource = std::function<bool(std::span<std::byte> bytes)>;

    // The system's source (getrandom).
    static bool systemRandom(std::span<std::byte> bytes);

    // The user is kept in `secrets`; `random` makes the ids (a test passes
    // one that fails to make the dependency check fail).
    explicit LocalAuthService(SecretStore& secrets, RandomSource random = systemRandom);

    Task<DependencyStatus> CheckAndFixDependenciesAsync() override;
    void SetAnalyticsCollectionEnabled(bool enabled) override;
    std::optional<AuthUser> CurrentUser() const override { return current_; }
    Task<AuthUser> SignInAnonymouslyAsync() override;
    Task<void> DeleteAsync() override;
    void SignOut() override;
    Task<AuthUser> LinkWithCredentialAsync(MailCredential credential) override;

private:
    // A fresh id: 32 hex digits; none when the random source fails.
    std::optional<std::string> newId() const;
    // The user kept in the secret store, if one is there and reads.
    std::optional<AuthUser> storedUser() const;
    // Removes the current user here and in the secret store.
    bool forget();

    SecretStore& secrets_;
    RandomSource random_;
    bool ready_ = false;
    std::optional<AuthUser> current_;
};

}  // namespace mill
