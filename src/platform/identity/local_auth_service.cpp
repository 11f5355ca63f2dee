/*
 * Signs a device in with a random id and keeps that user in one secret, so the next start finds
 * the same user. `CheckAndFixDependenciesAsync` has to succeed first: it sets `ready_`, without
 * which sign-in fails, and loads the stored user into `current_`. Signing in, linking and
 * forgetting each change the secret first and `current_` only after that worked, so memory does
 * not run ahead of the store. Failures come back as failed tasks or a false result.
 */
#include <sys/random.h>

#include <array>
#include <cerrno>
#include <stdexcept>

#include "log/log.h"
#include "platform/identity/auth_service.h"

namespace mill {
namespace {

// The secret holding the current user: its id, then its linked mail on a
// second line when there is one.
constexpr std::string_view kUserSecret = "IdentityUser";
// 16 bytes give the 32 hex digits that `isId` demands; with another value, ids already stored
// would no longer read.
constexpr std::size_t kIdBytes = 16;

// Accepts only lower-case digits, the form `newId` writes.
bool isId(std::string_view text) {
    return text.size() == 2 * kIdBytes && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// Logs the message and wraps it in a task that has already failed, so callers get the error
// through the task and not as a throw from the call.
template <class T>
Task<T> failed(const std::string& message) {
    log::error("Sign-in service: " + message);
    return Task<T>::fromError(std::make_exception_ptr(std::runtime_error(message)));
}

}  // namespace

AuthService::~AuthService() = default;

const char* toString(DependencyStatus status) {
    switch (status) {
        case DependencyStatus::Available: return "Available";
        case DependencyStatus::UnavailableMissing: return "UnavailableMissing";
        case DependencyStatus::UnavailableOther: return "UnavailableOther";
    }
    // Reached only by a value outside the enumerators, such as one made by a cast.
    return "Unknown";
}

bool LocalAuthService::systemRandom(std::span<std::byte> bytes) {
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        // getrandom may return fewer bytes than asked for or be interrupted by a signal. After 10
        // of 16 bytes, the next round asks for the remaining 6 at offset 10.
        const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        filled += static_cast<std::size_t>(got);
    }
    return true;
}

LocalAuthService::LocalAuthService(SecretStore& secrets, RandomSource random)
    : secrets_(secrets), random_(std::move(random)) {}

Task<DependencyStatus> LocalAuthService::CheckAndFixDependenciesAsync() {
    // A trial id, thrown away at once: it shows that the random source answers before any sign-in
    // depends on it.
    if (!newId()) {
        log::error("Sign-in service: no cryptographic random source answers");
        return Task<DependencyStatus>::fromValue(DependencyStatus::UnavailableOther);
    }
    ready_ = true;
    current_ = storedUser();
    // The user id is the device's login to the backend: it stays out of the log.
    log::info(current_ ? "Sign-in service: the stored user is signed in" : "Sign-in service: nobody is signed in");
    return Task<DependencyStatus>::fromValue(DependencyStatus::Available);
}

void LocalAuthService::SetAnalyticsCollectionEnabled(bool enabled) {
    log::info(std::string("Analytics collection switched ") + (enabled ? "on" : "off") +
              "; this build collects no analytics");
}

Task<AuthUser> LocalAuthService::SignInAnonymouslyAsync() {
    if (!ready_) return failed<AuthUser>("sign-in before the dependency check");
    const auto id = newId();
    if (!id) return failed<AuthUser>("no cryptographic random source for a user id");
    // Stored before `current_` changes, so a failed write leaves the previous state in place. A
    // successful one replaces whatever user the secret held.
    if (!secrets_.set(kUserSecret, *id)) return failed<AuthUser>("the new user could not be stored");
    current_ = AuthUser{*id, true, {}};
    log::info("Sign-in service: signed in anonymously");
    return Task<AuthUser>::fromValue(*current_);
}

Task<void> LocalAuthService::DeleteAsync() {
    if (!current_) return failed<void>("no current user to delete");
    if (!forget()) return failed<void>("the current user could not be deleted");
    log::info("Sign-in service: deleted the current user");
    return Task<void>::completed();
}

void LocalAuthService::SignOut() {
    if (current_ && forget()) log::info("Sign-in service: signed out");
}

Task<AuthUser> LocalAuthService::LinkWithCredentialAsync(MailCredential credential) {
    if (!current_) return failed<AuthUser>("no current user to link");
    // The line break separates id and mail in the secret, so a mail holding one would break the
    // two-line form.
    if (credential.Email.empty() || credential.Email.find('\n') != std::string::npos)
        return failed<AuthUser>("the " + credential.Provider + " credential holds no usable mail address");
    AuthUser linked{current_->UserId, false, credential.Email};
    if (!secrets_.set(kUserSecret, linked.UserId + "\n" + linked.Email))
        return failed<AuthUser>("the linked user could not be stored");
    current_ = linked;
    log::info("Sign-in service: the current user is linked with " + credential.Provider);
    return Task<AuthUser>::fromValue(linked);
}

std::optional<std::string> LocalAuthService::newId() const {
    std::array<std::byte, kIdBytes> bytes{};
    // An empty `std::function` counts as a failing source, since calling it would throw.
    if (!random_ || !random_(bytes)) return std::nullopt;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id;
    for (const std::byte b : bytes) {
        // High half first: the byte 0xA7 becomes "a7".
        id += kHex[std::to_integer<unsigned>(b) >> 4];
        id += kHex[std::to_integer<unsigned>(b) & 0xF];
    }
    return id;
}

std::optional<AuthUser> LocalAuthService::storedUser() const {
    const auto stored = secrets_.get(kUserSecret);
    if (!stored) return std::nullopt;
    const auto newline = stored->find('\n');
    // Without a line break `newline` is npos and substr takes the whole text: an anonymous user.
    // With one, the id ends there and the rest is the mail.
    AuthUser user{stored->substr(0, newline), true, {}};
    if (newline != std::string::npos) {
        user.Email = stored->substr(newline + 1);
        user.IsAnonymous = false;
    }
    if (!isId(user.UserId)) {
        log::error("Sign-in service: the stored user does not read; nobody is signed in");
        return std::nullopt;
    }
    return user;
}

bool LocalAuthService::forget() {
    // When the secret cannot be erased the user stays current, in step with what a restart would
    // load.
    if (!secrets_.erase(kUserSecret)) return false;
    current_.reset();
    return true;
}

}  // namespace mill
