// The account state of a run: signs the player in at start (the stored
// session token, else the device's anonymous identity), merges coins and
// counts with the backend, creates the match socket, and shows the player's
// name and balance on the menu; offline, the values stored on the device.
//
// Login paths, chosen at each online connectivity result:
//   "AuthToken" stored and not expired  the session from the token alone
//   "Guest" stored                      device login with the current user
//   otherwise                           anonymous sign-in (or the current
//                                       user again), then device login
// After a login the coins are the server's; the counts are the device's when
// they were counted for this account (recorded as "CountsAccount"), else the
// server's. One login runs at a time; a result arriving meanwhile is dropped.
// A login that fails or is refused leaves the stored name and coins alone,
// makes no socket and lifts the menu's cover with a message; so does a run
// whose details have not arrived within DetailsTimeLimitSeconds.
//
// Every sign-in ends in one of two events: SignedInEvent once the account's
// details and the server's time are in (the daily-bonus check runs on it),
// or OfflineEvent with the reason.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "backend/match_socket.h"
#include "backend/records.h"
#include "backend/session.h"
#include "backend/sorvo_client.h"
#include "platform/identity/auth_service.h"
#include "platform/event.h"
#include "platform/lifetime.h"
#include "platform/object.h"
#include "platform/store/secret_store.h"
#include "platform/store/settings.h"
#include "platform/task.h"

namespace mill {

class CheckInternet;

// The run's shared data: whether its online details were loaded.
struct UserSessionData {
    bool IsAuthenticated = false;
};

// The menu objects the session manager shows, hides and fills (texts through
// their Visual); the menu scene's builder sets them at each load.
struct SessionMenu {
    Ref<SceneObject> LoadingText, LinkButton, UserNameText, Coins, BG;
};

// The end of a sign-in: the account's name, coins and counts, and the server's time it was loaded at.
struct SignedIn {
    std::string name;
    int32_t coins = 0;
    std::string wins, losses;
    std::chrono::sys_seconds serverTime{};
    std::string serverTimeText;
};

// What the session manager works through.
struct SessionServices {
    Settings& settings;
    SecretStore& secrets;  // "AuthToken"
    AuthService& identity;
    // A new backend client for the configured scheme, host and port.
    std::function<std::shared_ptr<Quorlane::Sorvo::IClient>()> makeClient;
    // A new match socket for the client and session, connecting at once.
    std::function<std::shared_ptr<Quorlane::Sorvo::ISocket>(const Quorlane::Sorvo::IClient&,
                                                            std::shared_ptr<const Quorlane::Sorvo::ISession>)>
        makeSocket;
};

class SessionManager : public Behaviour {
public:
    // The one instance; a later one hands it its menu and removes its own object.
    static Ref<SessionManager> manager;

    explicit SessionManager(SessionServices services);

    std::shared_ptr<UserSessionData> sessiondata = std::make_shared<UserSessionData>();
    // A connectivity result has been handled.
    bool AlreadyLoaded = false;
    std::string WinCount = "0";
    std::string LooseCount = "0";
    int32_t PlayerCoins = 0;
    std::string PlayerName;
    // The session's user id: the player's id in match messages.
    std::string SelfPlayerID;
    std::shared_ptr<Quorlane::Sorvo::ISocket> socket;
    std::shared_ptr<Quorlane::Sorvo::IClient> sorvoClient;
    std::shared_ptr<Quorlane::Sorvo::ISession> session;
    // The balance as text, as exchanged with the backend.
    std::string UserCoins;
    Quorlane::Sorvo::SingleMatchNewUser Match;
    // The sign-in service, once its dependency check has answered Available.
    AuthService* auth = nullptr;
    bool FirebaseSetupIsComplete = false;
    // The anonymous user of the guest sign-in.
    std::optional<AuthUser> GuestUser;

    SessionMenu menu;
    // Raised when a sign-in has loaded the account's details and the server's time.
    Event<const SignedIn&> SignedInEvent;
    // Raised with the reason when the run goes on offline (no connection, a failed login).
    Event<const std::string&> OfflineEvent;
    // Whether the last sign-in ended signed in: the account's details are loaded.
    bool IsDeatilsFetched() const { return signedIn_; }
    // Longest wait, in game seconds, from an online result to the loaded details.
    double DetailsTimeLimitSeconds = 45.0;

    // Handles a connectivity result: true online, false offline.
    void CheckConnection(bool status);
    // Subscribes CheckConnection to the checker's connection answers, or removes it.
    void RegisterCheckConnection(CheckInternet& checker);
    void UnregisterCheckConnection(CheckInternet& checker);
    // Starts the guest sign-in (unless a login is running).
    void GuestLogin();
    // Whether a login is running.
    bool LoginRunning() const { return loginRunning_; }

    void awake() override;
    void start() override;
    void onDestroy() override;

private:
    void GoOnline();
    // The session of the stored token, its expiry logged; none when it does not read.
    std::shared_ptr<Quorlane::Sorvo::ISession> StoredSession(const std::string& token) const;
    // After a device login that replaced a stale stored token: stores the new
    // token when it is of the same account.
    void RenewStoredToken();
    void OnDependencies(const Task<DependencyStatus>& check);

    // Runs `login` as the one login of the moment; a failure shows the offline state.
    Routine RunLogin(Routine login);
    Routine WaitForAuth();
    Routine GuestAuthCorutine();
    Routine IdeviceIdLogin();
    Routine DeviceIdLogin();
    Routine SilentLogin(std::shared_ptr<Quorlane::Sorvo::ISession> stored);
    Routine MergeMetadata();
    void LoginTail();
    void Socket_OnConnected() {}
    // The server's time is in: the details are loaded (cover and loading text
    // hidden) and the sign-in ends. Ignored unless the current login's metadata was merged.
    void OnServerTime(std::chrono::sys_seconds now, const std::string& text);
    // Lifts the cover once the time limit has passed without the details.
    Routine WatchDetails(std::uint64_t attempt);

    // The offline path: the stored name and coins; the sign-in ends offline for `reason`.
    void EndOffline(const std::string& reason);
    // A failed login: logged, the stored details shown with a message.
    void ShowOffline(const std::string& reason);

    SessionServices services_;
    bool loginRunning_ = false;
    bool dependencyFailed_ = false;
    bool hasStoredToken_ = false;
    std::optional<std::string> storedTokenUser_;  // the account of a stale stored token
    bool detailsMerged_ = false;
    bool detailsPending_ = false;
    bool signedIn_ = false;
    std::uint64_t attempt_ = 0;
};

// The server's answer to a metadata write: its "status", and the balance it
// keeps ("coin"), which may differ from the one written; none when the reply has none.
struct MetadataWritten {
    int32_t status = 0;
    std::optional<int32_t> coin;
};

// Writes the user metadata {"coin", "WinCount", "LooseCount"} for `token`.
Task<MetadataWritten> WriteUserMetadata(std::shared_ptr<Quorlane::Sorvo::IClient> client, std::string token,
                                        std::string coins, std::string winCount, std::string looseCount);

// `text` as a whole 32-bit decimal number; none when it is not one.
std::optional<int32_t> ParseWhole(std::string_view text);

}  // namespace mill
