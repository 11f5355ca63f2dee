/*
 * Signs the player in and reconciles coins and match counts between server and device, falling
 * back to the stored values when that fails. A connectivity result leads to GoOnline, which runs
 * one login under RunLogin: SilentLogin for a stored token still valid, a device login otherwise.
 * Both set session, then go through MergeMetadata and LoginTail. The player counts as signed in
 * only when OnServerTime is called with the details merged; WatchDetails ends the wait offline if
 * that takes too long. loginRunning_ keeps a second login from replacing the client and session
 * under a running one.
 */
#include "session/session_manager.h"

#include <charconv>
#include <stdexcept>

#include "log/log.h"
#include "platform/runtime.h"
#include "session/check_internet.h"
#include "session/world_date_time.h"

// Requests start in statements of their own before they are awaited: g++ 12
// mishandles temporaries inside a co_await expression.

namespace mill {

using Quorlane::Sorvo::ISession;
using Quorlane::Sorvo::Session;
using Quorlane::Sorvo::TextMap;

Ref<SessionManager> SessionManager::manager;

namespace {

constexpr std::string_view kLoadingMessage = "Signing in...";
constexpr std::string_view kOfflineMessage = "Could not sign in; playing offline for now";
// The user id of the account that the stored "WinCount" and "LooseCount" were counted for.
constexpr const char* kCountsAccount = "CountsAccount";

// The manager is kept across scene loads, so a menu reference may have no live object behind it;
// then nothing happens.
void show(const Ref<SceneObject>& object, bool shown) {
    if (SceneObject* live = object.get()) live->setActive(shown);
}

void setText(const Ref<SceneObject>& object, std::string_view text) {
    if (SceneObject* live = object.get()) live->visual.text = text;
}

}  // namespace

// The whole text must be one number that fits: "12" gives 12 and "-3" gives -3, while "", "12a", "
// 12", "+12" and "3000000000" give nothing.
std::optional<int32_t> ParseWhole(std::string_view text) {
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// Takes its arguments by value, so the coroutine still owns them after it suspends. The result's
// coin stays empty when the reply has none or an unusable one, and the caller then keeps the
// balance it already had.
Task<MetadataWritten> WriteUserMetadata(std::shared_ptr<Quorlane::Sorvo::IClient> client, std::string token,
                                        std::string coins, std::string winCount, std::string looseCount) {
    Quorlane::Sorvo::SetUserData record;
    record.meta_data =
        TextMap{{"coin", std::move(coins)}, {"WinCount", std::move(winCount)}, {"LooseCount", std::move(looseCount)}};
    auto write = client->SetUserData(std::move(token), std::move(record), true);
    const Quorlane::Sorvo::SetUserData reply = co_await write;
    MetadataWritten written{reply.status, std::nullopt};
    const std::string* coin = reply.meta_data ? reply.meta_data->find("coin") : nullptr;
    if (coin) written.coin = ParseWhole(*coin);
    // ParseWhole accepts a minus sign, so a balance such as "-5" is turned away here. The log
    // quotes at most 20 characters of the server's text.
    if (coin && (!written.coin || *written.coin < 0)) {
        log::error("Session: the server's balance \"" + coin->substr(0, 20) + "\" is not a balance; ignored");
        written.coin.reset();
    }
    co_return written;
}

SessionManager::SessionManager(SessionServices services) : services_(std::move(services)) {}

void SessionManager::awake() {
    // A later manager hands its scene's menu to the one already running and removes itself, so the
    // login state survives a reload of the menu while the display goes to the new objects.
    if (SessionManager* current = manager.get(); current && current != this) {
        current->menu = menu;
        runtime().destroy(object());
        return;
    }
    manager = this;
    object().name = "Old-Script";
    sessiondata->IsAuthenticated = false;
    runtime().keepAcrossLoads(object());
    // The check may finish after this manager is gone, so the callback goes through a Ref instead
    // of a bare pointer.
    services_.identity.CheckAndFixDependenciesAsync().then([self = Ref<SessionManager>(this)](const auto& check) {
        if (SessionManager* live = self.get()) live->OnDependencies(check);
    });
}

void SessionManager::start() {
    CheckInternet* checker = CheckInternet::checkinternet.get();
    if (!checker) {
        log::error("Session: no connectivity checker; nobody signs in");
        return;
    }
    RegisterCheckConnection(*checker);
    checker->CheckConnection();
}

// The subscribed handlers capture this, so they are removed by owner before the manager goes. The
// checker, clock and socket are each tested because they may be absent by then.
void SessionManager::onDestroy() {
    if (CheckInternet* checker = CheckInternet::checkinternet.get()) UnregisterCheckConnection(*checker);
    if (WorldDateTime* clock = WorldDateTime::worlddatetime.get()) clock->ServerTimeEvent.unsubscribeOwner(this);
    if (socket) {
        socket->Connected().unsubscribeOwner(this);
        socket->Closed().unsubscribeOwner(this);
    }
}

void SessionManager::RegisterCheckConnection(CheckInternet& checker) {
    checker.CheckConnectionEvent.subscribe([this](bool status) { CheckConnection(status); }, this);
}

void SessionManager::UnregisterCheckConnection(CheckInternet& checker) {
    checker.CheckConnectionEvent.unsubscribeOwner(this);
}

// Ends with either FirebaseSetupIsComplete or dependencyFailed_ set, also when reading the result
// throws; WaitForAuth waits for one of the two.
void SessionManager::OnDependencies(const Task<DependencyStatus>& check) {
    try {
        const DependencyStatus status = check.get();
        if (status == DependencyStatus::Available) {
            services_.identity.SetAnalyticsCollectionEnabled(true);
            auth = &services_.identity;
            FirebaseSetupIsComplete = true;
            return;
        }
        log::error(std::string("Could not resolve all Firebase dependencies: ") + toString(status));
    } catch (const std::exception& e) {
        log::error(std::string("The sign-in service's dependency check failed: ") + e.what());
    }
    dependencyFailed_ = true;
}

void SessionManager::CheckConnection(bool status) {
    AlreadyLoaded = true;
    // GoOnline would replace sorvoClient and reset the merge flags that the running login still
    // uses.
    if (loginRunning_) {
        log::info("Session: a login is running; this connectivity result is dropped");
        return;
    }
    if (status)
        GoOnline();
    else
        EndOffline("no connection");
}

void SessionManager::GoOnline() {
    show(menu.LoadingText, true);
    setText(menu.LoadingText, kLoadingMessage);
    log::debug("Before Sorvo");
    sorvoClient = services_.makeClient();
    log::debug("After Sorvo");
    // Cleared for each attempt, so a server time that arrives before this attempt's merge is
    // ignored by OnServerTime.
    detailsMerged_ = false;
    detailsPending_ = true;
    // Raising attempt_ also retires the watchers of earlier attempts, which compare their own
    // number with it.
    startRoutine(WatchDetails(++attempt_));

    const auto stored = services_.secrets.get("AuthToken");
    hasStoredToken_ = stored.has_value();
    storedTokenUser_.reset();
    if (stored) {
        const auto previous = StoredSession(*stored);
        // A session that is unauthenticated or expired is not used to log in, but its user id is
        // remembered below so that RenewStoredToken can tell whose token it was.
        if (previous && previous->isAuthenticated() && !previous->IsExpired()) {
            startRoutine(RunLogin(SilentLogin(previous)));
            return;
        }
        if (previous) storedTokenUser_ = previous->UserId();
    } else {
        show(menu.LinkButton, true);
    }
    // "Guest" is stored after a successful guest sign-in, so its presence means a current user is
    // expected and IdeviceIdLogin tries that one first.
    startRoutine(RunLogin(services_.settings.hasKey("Guest") ? IdeviceIdLogin() : GuestAuthCorutine()));
}

// The expiry is read only to decide whether to sign in again; the server checks the token.
std::shared_ptr<ISession> SessionManager::StoredSession(const std::string& token) const {
    // A token that can be read is returned even when expired or without authentication, because
    // GoOnline still needs its user id; null means that reading it threw.
    try {
        auto stored = std::make_shared<Session>(token, 1, "ok", true);
        if (!stored->isAuthenticated())
            log::info("Session: the stored session token carries no expiry; signing in by device");
        else if (stored->IsExpired())
            log::info("Session: the stored session token expired at " + std::to_string(stored->ExpireTime()) +
                      "; signing in by device");
        return stored;
    } catch (const std::exception& e) {
        log::error(std::string("Session: the stored session token does not read (") + e.what() +
                   "); signing in by device");
    }
    return nullptr;
}

void SessionManager::RenewStoredToken() {
    // Overwrites the stored token only for the same account: with a token of user A and a device
    // login as user B, A's token stays. The first test is needed because two empty user ids would
    // compare equal.
    if (!storedTokenUser_ || storedTokenUser_ != session->UserId()) {
        log::error(
            "Session: the device's account is not known to be the one of the stored session token; "
            "that token is kept, and its account is reached again by signing in with its mail identity");
        return;
    }
    if (!services_.secrets.set("AuthToken", *session->AuthToken()))
        log::error("Session: the renewed session token could not be stored");
}

void SessionManager::GuestLogin() {
    if (loginRunning_) {
        log::info("Session: a login is running; the guest sign-in is not started");
        return;
    }
    startRoutine(RunLogin(GuestAuthCorutine()));
}

// Wraps every login started here, so an exception from any depth of the awaited routines ends in
// ShowOffline.
Routine SessionManager::RunLogin(Routine login) {
    loginRunning_ = true;
    std::string failure;
    try {
        co_await std::move(login);
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = "an unknown error";
    }
    // Lowered before the failure is reported, so an OfflineEvent handler that asks for a new login
    // is not turned away.
    loginRunning_ = false;
    if (!failure.empty()) ShowOffline("Session: the login failed: " + failure);
}

Routine SessionManager::WaitForAuth() {
    if (!FirebaseSetupIsComplete && !dependencyFailed_)
        co_await waitUntil([this] { return FirebaseSetupIsComplete || dependencyFailed_; });
    // Reached after a failed check too; the exception travels up to RunLogin, which goes offline.
    if (!FirebaseSetupIsComplete) throw std::runtime_error("the sign-in service is unavailable");
}

Routine SessionManager::GuestAuthCorutine() {
    co_await WaitForAuth();
    if (auto current = auth->CurrentUser()) {
        // The account of this user keeps the player's coins and counts: reuse it.
        log::info("Guest-Entry");
        log::info("Session: signing in again as the current user");
        GuestUser = std::move(current);
    } else {
        auto signIn = auth->SignInAnonymouslyAsync();
        try {
            GuestUser = co_await signIn;
        } catch (const std::exception& e) {
            log::error(std::string("Faceebook-Login Failed : the anonymous sign-in: ") + e.what());
            // Logged here for its context, then passed on so that RunLogin ends the attempt;
            // "Guest" is not stored in that case.
            throw;
        }
        log::info("Guest Login-Success");
    }
    if (!hasStoredToken_) show(menu.LinkButton, true);  // a stored token marks a linked account
    services_.settings.setString("Guest", "True");
    co_await DeviceIdLogin();
}

Routine SessionManager::IdeviceIdLogin() {
    co_await WaitForAuth();
    if (!auth->CurrentUser()) {
        log::error("Session: \"Guest\" is stored but nobody is signed in; signing in anew");
        co_await GuestAuthCorutine();
        co_return;
    }
    co_await DeviceIdLogin();
}

Routine SessionManager::DeviceIdLogin() {
    log::info("User-ID");
    const auto user = auth ? auth->CurrentUser() : std::nullopt;
    if (!user) throw std::runtime_error("nobody is signed in for the device login");
    auto login = sorvoClient->AuthenticateDevideIDAsync(user->UserId, true);
    std::shared_ptr<ISession> reply = co_await login;
    // Checked before session is assigned, so a refused login does not replace the session held so
    // far.
    if (!reply->isAuthenticated())
        throw std::runtime_error("the server refused the device login: " + reply->ServerMessage() + " " +
                                 reply->Message());
    session = std::move(reply);
    // Needs the new session in place, since it compares that session's user and stores its token.
    if (hasStoredToken_) RenewStoredToken();
    co_await MergeMetadata();
    LoginTail();
}

Routine SessionManager::SilentLogin(std::shared_ptr<ISession> stored) {
    log::info("User-ID");
    session = std::move(stored);
    co_await MergeMetadata();
    LoginTail();
}

// Reads the server's record, chooses the counts, writes the merged record back and then asks for
// the server time that completes the sign-in. session and sorvoClient must be set. A missing or
// unreadable coin throws before any setting is changed.
Routine SessionManager::MergeMetadata() {
    const std::string token = session->AuthToken().value_or("");
    auto read = sorvoClient->GetUserData(token, true);
    const TextMap reply = co_await read;

    const std::string& coin = reply.at("coin");
    const auto coins = ParseWhole(coin);
    if (!coins) throw std::runtime_error("the server's coin balance '" + coin + "' is not a whole number");
    const std::string* serverWins = reply.find("WinCount");
    const std::string* serverLosses = reply.find("LooseCount");
    // The server's counts are taken as a pair: if either is missing or not a number, neither is
    // used.
    const bool serverHasCounts = serverWins && serverLosses && ParseWhole(*serverWins) && ParseWhole(*serverLosses);
    UserCoins = coin;
    services_.settings.setString("UserCoins", UserCoins);

    // The device's counts win for the account they were counted for (counts stored before their
    // account was recorded count as this one's); another account's counts are the server's.
    const std::string account = session->UserId().value_or("");
    const bool countsStored = services_.settings.hasKey("WinCount");
    const bool countsOurs = countsStored && (!services_.settings.hasKey(kCountsAccount) ||
                                             services_.settings.getString(kCountsAccount) == account);
    if (countsOurs) {
        WinCount = std::to_string(services_.settings.getInt("WinCount"));
        LooseCount = std::to_string(services_.settings.getInt("LooseCount"));
    } else if (serverHasCounts) {
        WinCount = *serverWins;
        LooseCount = *serverLosses;
    } else if (countsStored) {
        log::info("Session: the device's counts belong to another account; this one starts from none");
        WinCount = LooseCount = "0";
    }
    auto write = WriteUserMetadata(sorvoClient, token, UserCoins, WinCount, LooseCount);
    const MetadataWritten merged = co_await write;
    // With 120 read and 150 in the write's reply, 150 is shown and stored; a reply without a
    // usable coin leaves 120.
    const int32_t balance = merged.coin.value_or(*coins);  // the ledger's, should it have moved since the read
    UserCoins = std::to_string(balance);
    services_.settings.setString("UserCoins", UserCoins);
    if (!countsOurs) {
        services_.settings.setInt("WinCount", ParseWhole(WinCount).value_or(0));
        services_.settings.setInt("LooseCount", ParseWhole(LooseCount).value_or(0));
    }
    // Recorded after the counts themselves: the other way round, an interruption could leave
    // another account's counts marked as this one's.
    services_.settings.setString(kCountsAccount, account);

    setText(menu.UserNameText, session->Username().value_or(""));
    PlayerCoins = balance;
    // Must precede GetDateTime, because OnServerTime drops a time that comes while this is false.
    detailsMerged_ = true;
    WorldDateTime* clock = WorldDateTime::worlddatetime.get();
    // Nothing clears detailsPending_ on this path, so WatchDetails ends the attempt offline at its
    // limit.
    if (!clock) {
        log::error("Session: no server-time service; the daily bonus is not checked");
        co_return;
    }
    // Removing the earlier handler first keeps a repeated login from being answered twice for one
    // server time.
    clock->ServerTimeEvent.unsubscribeOwner(this);
    clock->ServerTimeEvent.subscribe([this](auto now, const std::string& text) { OnServerTime(now, text); }, this);
    clock->GetDateTime();
}

// Runs after MergeMetadata, whose PlayerCoins it shows and stores, and opens the socket with the
// client and session of this login.
void SessionManager::LoginTail() {
    PlayerName = session->Username().value_or("");
    services_.settings.setString("UserName", PlayerName);
    SelfPlayerID = session->UserId().value_or("");
    setText(menu.Coins, std::to_string(PlayerCoins));
    services_.settings.setString("UserCoins", std::to_string(PlayerCoins));

    socket = services_.makeSocket(*sorvoClient, session);
    socket->Connected().subscribe(
        [this] {
            log::info("Socket connected.");
            Socket_OnConnected();
        },
        this);
    socket->Closed().subscribe([] { log::info("Socket closed."); }, this);
}

void SessionManager::OnServerTime(std::chrono::sys_seconds now, const std::string& text) {
    if (!detailsMerged_) {
        log::error("Session: a server time without loaded details is ignored");
        return;
    }
    detailsPending_ = false;
    show(menu.LoadingText, false);
    show(menu.BG, false);
    signedIn_ = true;
    sessiondata->IsAuthenticated = true;
    SignedInEvent({session->Username().value_or(""), PlayerCoins, WinCount, LooseCount, now, text});
}

// Takes its number by value: if attempt 2 has begun when the watcher of attempt 1 wakes, 1 differs
// from 2 and nothing happens. The login itself is not cancelled, so a later server time can still
// sign the player in.
Routine SessionManager::WatchDetails(std::uint64_t attempt) {
    co_await waitSeconds(DetailsTimeLimitSeconds);
    if (attempt == attempt_ && detailsPending_)
        ShowOffline("Session: the online details did not arrive within " +
                    std::to_string(static_cast<int>(DetailsTimeLimitSeconds)) + " s");
}

// Shows the name and coins last stored on the device. A stored balance that does not parse leaves
// both the setting and the current PlayerCoins unchanged, so the text is not overwritten by a
// guess.
void SessionManager::EndOffline(const std::string& reason) {
    signedIn_ = false;
    PlayerName = services_.settings.getString("UserName", "Guest");
    setText(menu.UserNameText, PlayerName);
    if (!services_.settings.hasKey("UserCoins")) {
        services_.settings.setString("UserCoins", "0");
        PlayerCoins = 0;
    } else if (const auto stored = ParseWhole(services_.settings.getString("UserCoins"))) {
        PlayerCoins = *stored;
    } else {
        log::error("Session: the stored \"UserCoins\" is not a whole number; it is left as it is");
    }
    UserCoins = std::to_string(PlayerCoins);
    setText(menu.Coins, UserCoins);
    show(menu.BG, false);
    OfflineEvent(reason);
}

void SessionManager::ShowOffline(const std::string& reason) {
    log::error(reason);
    // Keeps this attempt's watcher from reporting a second failure when its time runs out.
    detailsPending_ = false;
    show(menu.LoadingText, true);
    setText(menu.LoadingText, kOfflineMessage);
    EndOffline(reason);
}

}  // namespace mill
