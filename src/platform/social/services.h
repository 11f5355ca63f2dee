// The phone services of the social features, as the game calls them: a
// social login with its Graph interface, a second sign-in provider, the games
// service's leaderboard, the share sheet and an advertising service. A phone
// build puts the real clients behind these; this machine has the stand-ins of
// app/standins.h, drawn by the runtime.
#pragma once

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/task.h"

namespace mill {

// --- the social login (Facebook)

struct FacebookAccessToken {
    std::string TokenString;  // the provider's signed identity token
    std::string UserId;       // the numeric user id
    std::vector<std::string> Permissions;
};

// A login's answer: an error text, or whether a user is now logged in (false: cancelled).
struct FacebookLoginResult {
    std::string Error;
    bool Cancelled = false;
};

// A Graph request's answer: an error text, or the fields asked for.
struct FacebookGraphResult {
    std::string Error;
    std::map<std::string, std::string> ResultDictionary;
};

class FacebookClient {
public:
    virtual ~FacebookClient() = default;
    // `onHideUnity(false)` when the provider's dialog covers the game, `(true)` when it is shown again.
    virtual void Init(std::function<void()> onInitComplete, std::function<void(bool isGameShown)> onHideUnity) = 0;
    virtual bool IsLoggedIn() const = 0;
    virtual const FacebookAccessToken& CurrentAccessToken() const = 0;
    virtual void LogInWithReadPermissions(std::vector<std::string> permissions,
                                          std::function<void(const FacebookLoginResult&)> callback) = 0;
    // A GET of the Graph interface ("/me?fields=first_name,email").
    virtual void API(std::string query, std::function<void(const FacebookGraphResult&)> callback) = 0;
};

// --- the second sign-in provider (Google)

struct GoogleSignInConfiguration {
    std::string WebClientId;
    bool RequestEmail = false;
    bool RequestIdToken = false;
    bool UseGameSignIn = false;
};

struct GoogleSignInUser {
    std::string DisplayName, Email, IdToken, ImageUrl, UserId;
};

// A failed sign-in: its status name and message.
class GoogleSignInError : public std::runtime_error {
public:
    GoogleSignInError(std::string status, const std::string& message)
        : std::runtime_error(message), Status(std::move(status)) {}
    std::string Status;
};

// A sign-in the player cancelled.
class SignInCanceled : public std::runtime_error {
public:
    SignInCanceled() : std::runtime_error("Canceled") {}
};

class GoogleSignIn {
public:
    virtual ~GoogleSignIn() = default;
    GoogleSignInConfiguration Configuration;
    // Fails with GoogleSignInError, or with SignInCanceled.
    virtual Task<GoogleSignInUser> SignIn() = 0;
    // The last signed-in user without a dialog.
    virtual Task<GoogleSignInUser> SignInSilently() = 0;
    virtual void SignOut() = 0;
    virtual void Disconnect() = 0;
};

// --- the games service

class GamesService {
public:
    virtual ~GamesService() = default;
    virtual void Activate() = 0;
    virtual void ReportScore(long score, std::string leaderboardId, std::function<void(bool success)> callback) = 0;
    virtual void ShowLeaderboardUI(std::string leaderboardId) = 0;
};

// --- the share sheet

enum class ShareResult { Shared, NotShared, Unknown };
const char* toString(ShareResult result);

struct ShareRequest {
    std::string file, subject, text, url;
};

class ShareSheet {
public:
    virtual ~ShareSheet() = default;
    // `callback` gets the result and the chosen target.
    virtual void Share(ShareRequest request, std::function<void(ShareResult, const std::string& target)> callback) = 0;
};

// --- the advertising service

enum class ShowCompletionState { Completed, Skipped, Unknown };

class AdsListener {
public:
    virtual ~AdsListener() = default;
    virtual void OnInitializationComplete() = 0;
    virtual void OnInitializationFailed(const std::string& error, const std::string& message) = 0;
    virtual void OnAdLoaded(const std::string& placement) = 0;
    virtual void OnAdFailedToLoad(const std::string& placement, const std::string& error,
                                  const std::string& message) = 0;
    virtual void OnShowFailure(const std::string& placement, const std::string& error, const std::string& message) = 0;
    virtual void OnShowStart(const std::string& placement) = 0;
    virtual void OnShowClick(const std::string& placement) = 0;
    virtual void OnShowComplete(const std::string& placement, ShowCompletionState state) = 0;
};

class Advertising {
public:
    virtual ~Advertising() = default;
    virtual void Initialize(std::string gameId, bool testMode, bool perPlacementMode, AdsListener& listener) = 0;
    virtual void Load(std::string placement, AdsListener& listener) = 0;
    virtual void Show(std::string placement, AdsListener& listener) = 0;
};

}  // namespace mill
