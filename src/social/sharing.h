// The games service's leaderboard, sharing a screenshot through the share
// sheet, and advertisements with the rewarded-advertisement button.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/event.h"
#include "platform/net/web_request.h"
#include "platform/object.h"
#include "platform/routine.h"
#include "platform/social/services.h"

namespace mill {

class LeaderBoard : public Behaviour {
public:
    // The instance created last.
    static inline Ref<LeaderBoard> board;

    // `probe` fetches `probeUrl` before the screen opens.
    LeaderBoard(GamesService& games, std::shared_ptr<WebRequest> probe, std::string probeUrl,
                std::string leaderboardId);

    GamesService* platform = nullptr;  // the activated games service
    std::string leaderboard_ID;

    void awake() override;
    // The menu's leaderboard button: opens the games service's screen when online.
    void ShowLeaderboard();
    // Reports a whole number above 0 as the player's score; anything else reports nothing.
    void SendDataToLeaderBoard(const std::string& totalWins);

private:
    Routine CheckInternetAndShow();

    GamesService& games_;
    std::shared_ptr<WebRequest> probe_;
    std::string probeUrl_;
};

class Share : public Behaviour {
public:
    // Raised with the share bonus's amount after each completed share.
    static inline Event<const std::string&> ShareBonus;
    static constexpr const char* kFileName = "shared img.png";

    // Screenshots go to `cacheFolder`; every share carries `storeUrl`.
    Share(ShareSheet& sheet, std::filesystem::path cacheFolder, std::string storeUrl);

    // The menu's share button: an invitation to the game.
    void ShareApp();
    // An invitation to the private match of `code`.
    void ShareMatchCode(const std::string& code);

private:
    Routine TakeScreenshotAndShare(std::string subject, std::string text);
    void OnShareResult(ShareResult result, const std::string& target);

    ShareSheet& sheet_;
    std::filesystem::path cacheFolder_;
    std::string storeUrl_;
};

// Ids of the advertising service: game ids and placements per platform.
struct AdIds {
    std::string androidGameId, iosGameId, editorGameId;
};

class ShowAdd : public Behaviour, public AdsListener {
public:
    ShowAdd(Advertising& ads, AdIds ids);

    std::string _androidGameId, _iOsGameId;
    bool _testMode = true;
    bool _enablePerPlacementMode = true;
    std::string _gameId;
    std::string _androidAdUnitId = "Interstitial_Android";
    std::string _iOsAdUnitId = "Interstitial_iOS";
    std::string _adUnitId;
    Ref<SceneObject> _showAdButton;
    std::string _RevradedandroidAdUnitId = "Rewarded_Android";
    std::string _RevradediOsAdUnitId = "Rewarded_iOS";

    void awake() override;
    // The rewarded-advertisement button.
    void On_showAdButton_Click();
    void RevardedAddINIT();
    void InterstitialAddINIT();
    // Initialises the service with the editor's fixed game id and test mode on.
    void EditorAddINIT();

    void OnInitializationComplete() override;
    void OnInitializationFailed(const std::string& error, const std::string& message) override;
    void OnAdLoaded(const std::string& placement) override;
    void OnAdFailedToLoad(const std::string& placement, const std::string& error, const std::string& message) override;
    void OnShowFailure(const std::string& placement, const std::string& error, const std::string& message) override;
    void OnShowStart(const std::string&) override {}
    void OnShowClick(const std::string&) override {}
    void OnShowComplete(const std::string& placement, ShowCompletionState state) override;

private:
    void LoadAd();
    void SetButtonUsable(bool usable);

    Advertising& ads_;
    std::string editorGameId_;
};

}  // namespace mill
