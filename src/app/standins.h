// This machine's stand-ins for the phone services of the social features,
// each an in-game dialog drawn by the runtime: the social login (name and
// mail; a numeric user id from the mail), the second sign-in provider, the
// games service's leaderboard (the server's, of every device), the share sheet
// (text, link and picture) and the advertising service (a full-screen
// advertisement that can be skipped or watched to the end).
//
// The sign-in stand-ins issue identity tokens signed with the providers'
// development key (empty: their sign-ins fail, logged). Tests make a step
// fail through the `…Error` fields, which hold the error of the next call.
#pragma once

#include <optional>
#include <set>
#include <string>

#include "backend/records.h"
#include "platform/object.h"
#include "platform/routine.h"
#include "platform/social/services.h"
#include "platform/store/settings.h"

namespace mill {

// The numeric user id the social-login stand-in gives the person of `mail` (the same on every device).
std::string standInUserId(const std::string& mail);

class FacebookStandIn final : public Behaviour, public FacebookClient {
public:
    explicit FacebookStandIn(std::string identityKey) : key_(std::move(identityKey)) {}

    std::optional<std::string> loginError, graphError;

    void Init(std::function<void()> onInitComplete, std::function<void(bool)> onHideUnity) override;
    bool IsLoggedIn() const override { return loggedIn_; }
    const FacebookAccessToken& CurrentAccessToken() const override { return token_; }
    void LogInWithReadPermissions(std::vector<std::string> permissions,
                                  std::function<void(const FacebookLoginResult&)> callback) override;
    void API(std::string query, std::function<void(const FacebookGraphResult&)> callback) override;

private:
    void Continue(const std::vector<std::string>& permissions);
    void Close(const FacebookLoginResult& result);

    std::string key_;
    std::function<void(bool)> onHideUnity_;
    std::function<void(const FacebookLoginResult&)> pending_;
    Ref<SceneObject> dialog_;
    bool loggedIn_ = false;
    FacebookAccessToken token_;
    std::string name_, mail_;
};

class GoogleStandIn final : public Behaviour, public GoogleSignIn {
public:
    explicit GoogleStandIn(std::string identityKey) : key_(std::move(identityKey)) {}

    std::optional<GoogleSignInError> signInError;

    Task<GoogleSignInUser> SignIn() override;
    Task<GoogleSignInUser> SignInSilently() override;
    void SignOut() override { lastUser_.reset(); }
    void Disconnect() override { lastUser_.reset(); }

private:
    void Next();
    void Cancel();
    // The user of `name` and `mail`, with an identity token when the configuration asks for one.
    GoogleSignInUser UserOf(const std::string& name, const std::string& mail) const;

    std::string key_;
    std::optional<Promise<GoogleSignInUser>> pending_;
    Ref<SceneObject> dialog_;
    std::optional<GoogleSignInUser> lastUser_;
};

class GamesStandIn final : public Behaviour, public GamesService {
public:
    // The server's leaderboard read for the signed-in player; none while nobody is signed in.
    using BoardSource = std::function<std::optional<Task<Quorlane::Sorvo::Leaderboard>>()>;

    explicit GamesStandIn(BoardSource board) : board_(std::move(board)) {}

    std::optional<std::string> reportError;

    void Activate() override;
    // The server counts the online wins it decided: a reported score is acknowledged, not kept.
    void ReportScore(long score, std::string leaderboardId, std::function<void(bool)> callback) override;
    // The screen of the server's leaderboard, once read; a read that fails is logged and opens nothing.
    void ShowLeaderboardUI(std::string leaderboardId) override;

private:
    Routine ReadAndShow(Task<Quorlane::Sorvo::Leaderboard> read);
    // The screen with `board`'s top players and the player's own line; none: nobody is signed in.
    void ShowScreen(const std::optional<Quorlane::Sorvo::Leaderboard>& board);

    BoardSource board_;
    bool activated_ = false;
};

class ShareSheetStandIn final : public Behaviour, public ShareSheet {
public:
    void Share(ShareRequest request, std::function<void(ShareResult, const std::string&)> callback) override;

private:
    void Close(ShareResult result, const std::string& target);

    std::function<void(ShareResult, const std::string&)> pending_;
    Ref<SceneObject> dialog_;
    int previews_ = 0;
};

class AdsStandIn final : public Behaviour, public Advertising {
public:
    std::optional<std::string> initError, loadError, showError;
    // How long an advertisement runs before it can be closed (it pays nothing, so it promises nothing).
    float adSeconds = 5.0F;

    void Initialize(std::string gameId, bool testMode, bool perPlacementMode, AdsListener& listener) override;
    void Load(std::string placement, AdsListener& listener) override;
    void Show(std::string placement, AdsListener& listener) override;
    void update() override;

private:
    void Finish(ShowCompletionState state);

    bool ready_ = false;
    bool testMode_ = true;
    std::set<std::string> loaded_;
    AdsListener* listener_ = nullptr;
    Ref<Behaviour> listenerAlive_;
    std::string showing_;
    Ref<SceneObject> overlay_;
    float elapsed_ = 0.0F;
};

}  // namespace mill
