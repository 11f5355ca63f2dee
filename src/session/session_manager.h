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
// One login runs at a time; a result arriving meanwhile is dropped. A login
// that fails or is refused leaves the stored name and coins alone, makes no
// socket and lifts the menu's cover with a message; so does a run whose
// details have not arrived within DetailsTimeLimitSeconds.
#pragma once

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
    // The daily-bonus answer (or the menu) found the details loaded.
    bool IsDeatilsFetched = false;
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
    // Longest wait, in game seconds, from an online result to the loaded details.
    double DetailsTimeLimitSeconds = 45.0;

    // Handles a connectivity result: true online, false offline.
    void CheckConnection(bool status);
    // Subscribes CheckConnection to the checker's connection answers, or removes it.
    void RegisterCheckConnection(CheckInternet& checker);
    void UnregisterCheckConnection(CheckInternet& checker);
    // Starts the guest sign-in (unless a login is running).
    void GuestLogin();
    // The daily-bonus check has run for this login: the menu counts the
    // details as loaded (cover and loading text hidden). Ignored unless the
    // metadata of the current login was merged.
    void OnDailyBonusChecked();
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
    // Lifts the cover once the time limit has passed without the details.
    Routine WatchDetails(std::uint64_t attempt);

    // The offline path: the stored name and coins.
    void ShowStoredDetails();
    // A failed login: logged, the stored details shown with a message.
    void ShowOffline(const std::string& reason);

    SessionServices services_;
    bool loginRunning_ = false;
    bool dependencyFailed_ = false;
    bool hasStoredToken_ = false;
    std::optional<std::string> storedTokenUser_;  // the account of a stale stored token
    bool detailsMerged_ = false;
    bool detailsPending_ = false;
    std::uint64_t attempt_ = 0;
};

// Writes the user metadata {"coin", "WinCount", "LooseCount"} for `token`;
// the task gives the server's "status".
Task<int32_t> WriteUserMetadata(std::shared_ptr<Quorlane::Sorvo::IClient> client, std::string token,
                                std::string coins, std::string winCount, std::string looseCount);

// `text` as a whole 32-bit decimal number; none when it is not one.
std::optional<int32_t> ParseWhole(std::string_view text);

}  // namespace mill
