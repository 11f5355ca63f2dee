/*
 * Opens and feeds the games service's leaderboard, shares a captured screen, and loads and shows
 * advertisements. The leaderboard needs awake to have run, because that sets the service its calls
 * go through. A share runs as a routine: wait for the frame's end, write the picture, open the
 * sheet. An advertisement is a chain of service callbacks tied together by _adUnitId: load, show
 * once loaded, and on completion the button is usable again.
 */
#include "social/sharing.h"

#include <optional>

#include "log/log.h"
#include "online/wallet.h"
#include "platform/controls.h"
#include "platform/runtime.h"
#include "scene/ui/object_helpers.h"
#include "session/session_manager.h"
#include "session/web_fetch.h"

namespace mill {

// --- the leaderboard

LeaderBoard::LeaderBoard(GamesService& games, std::shared_ptr<WebRequest> probe, std::string probeUrl,
                         std::string leaderboardId)
    : leaderboard_ID(std::move(leaderboardId)),
      games_(games),
      probe_(std::move(probe)),
      probeUrl_(std::move(probeUrl)) {}

void LeaderBoard::awake() {
    // The newest board wins: an earlier one loses its whole object, and the test against this
    // keeps a repeated awake from destroying itself.
    if (LeaderBoard* earlier = board.get(); earlier && earlier != this) runtime().destroy(earlier->object());
    board = this;
    if (!platform) {
        games_.Activate();
        platform = &games_;
    }
}

void LeaderBoard::ShowLeaderboard() { startRoutine(CheckInternetAndShow()); }

Routine LeaderBoard::CheckInternetAndShow() {
    const WebResponse response = co_await fetch(probe_, probeUrl_);
    // Stricter than a check for ConnectionError: any outcome but Success keeps the leaderboard
    // closed.
    if (response.result != WebRequestResult::Success) {
        log::error(response.error);
        co_return;
    }
    platform->ShowLeaderboardUI(leaderboard_ID);
    log::info("Form upload complete!");
}

void LeaderBoard::SendDataToLeaderBoard(const std::string& totalWins) {
    // Blank text returns without the error below, so "  " is silent while "12a" is logged.
    if (totalWins.find_first_not_of(" \t\r\n") == std::string::npos) return;
    const std::optional<int32_t> score = ParseWhole(totalWins);
    if (!score) {
        log::error("LeaderBoard: the score \"" + totalWins + "\" is not a whole number; nothing is reported");
        return;
    }
    // "0" and "-3" parse but stop here without a log entry; "7" is reported as 7.
    if (*score <= 0) return;
    platform->ReportScore(*score, leaderboard_ID, [](bool success) {
        log::info(success ? "Reported score successfully" : "Failed to report score");
    });
}

// --- sharing

Share::Share(ShareSheet& sheet, std::filesystem::path cacheFolder, std::string storeUrl)
    : sheet_(sheet), cacheFolder_(std::move(cacheFolder)), storeUrl_(std::move(storeUrl)) {}

void Share::ShareApp() { startRoutine(TakeScreenshotAndShare("GLENTARO", "Awesome Game You Must Try This....!")); }

void Share::ShareMatchCode(const std::string& code) {
    startRoutine(TakeScreenshotAndShare("Join Match", "Match Code : " + code));
}

// Subject and text are taken by value, since the routine goes on after the caller's strings are
// gone.
Routine Share::TakeScreenshotAndShare(std::string subject, std::string text) {
    // The capture waits for the frame's end so that the picture holds a finished frame.
    co_await waitEndOfFrame();
    const std::filesystem::path file = cacheFolder_ / kFileName;
    if (!runtime().captureScreen(file)) {
        log::error("Share: the screenshot could not be written to " + file.string() + "; nothing is shared");
        co_return;
    }
    // The sheet may answer after this component is gone; the reference then yields null and the
    // result is dropped.
    Ref<Share> self(this);
    sheet_.Share({file.string(), std::move(subject), std::move(text), storeUrl_},
                 [self](ShareResult result, const std::string& target) {
                     if (auto* s = self.get()) s->OnShareResult(result, target);
                 });
}

void Share::OnShareResult(ShareResult result, const std::string& target) {
    // The amount travels as text, and the event is raised only when it has a listener; the result
    // is logged either way.
    if (result == ShareResult::Shared && !ShareBonus.empty()) ShareBonus(std::to_string(Wallet::kShareBonus.amount));
    log::info(std::string("Share result: ") + toString(result) + ", selected app: " + target);
}

// --- advertisements

ShowAdd::ShowAdd(Advertising& ads, AdIds ids)
    : _androidGameId(std::move(ids.androidGameId)),
      _iOsGameId(std::move(ids.iosGameId)),
      ads_(ads),
      editorGameId_(std::move(ids.editorGameId)) {}

void ShowAdd::awake() {
    log::info("Initializing Adds ");
    // Platforms other than the iPhone take the Android game id.
    _gameId = runtime().platform() == PlatformKind::IPhonePlayer ? _iOsGameId : _androidGameId;
    ads_.Initialize(_gameId, _testMode, _enablePerPlacementMode, *this);
}

void ShowAdd::EditorAddINIT() { ads_.Initialize(editorGameId_, true, _enablePerPlacementMode, *this); }

void ShowAdd::SetButtonUsable(bool usable) { setInteractable(_showAdButton, usable); }

void ShowAdd::OnInitializationComplete() {
    log::info("Advertising: initialisation complete.");
    SetButtonUsable(true);
}

void ShowAdd::OnInitializationFailed(const std::string& error, const std::string& message) {
    log::error("Advertising: initialisation failed: " + error + " - " + message);
}

void ShowAdd::On_showAdButton_Click() {
    // Disabled before the load, so a second click cannot start another request while this one
    // runs.
    SetButtonUsable(false);
    RevardedAddINIT();
}

void ShowAdd::RevardedAddINIT() {
    // Has to be set before LoadAd, which reads it; OnShowComplete later compares the finished
    // placement against it.
    _adUnitId = runtime().platform() == PlatformKind::IPhonePlayer ? _RevradediOsAdUnitId : _RevradedandroidAdUnitId;
    LoadAd();
}

void ShowAdd::InterstitialAddINIT() {
    _adUnitId = runtime().platform() == PlatformKind::IPhonePlayer ? _iOsAdUnitId : _androidAdUnitId;
    LoadAd();
}

void ShowAdd::LoadAd() {
    log::info("Loading Ad: " + _adUnitId);
    ads_.Load(_adUnitId, *this);
}

void ShowAdd::OnAdLoaded(const std::string& placement) {
    log::info("Showing Ad: " + _adUnitId);
    ads_.Show(placement, *this);
}

void ShowAdd::OnAdFailedToLoad(const std::string& placement, const std::string& error, const std::string& message) {
    log::error("Error loading Ad Unit: " + placement + " - " + error + " - " + message);
}

void ShowAdd::OnShowFailure(const std::string& placement, const std::string& error, const std::string& message) {
    log::error("Error showing Ad Unit " + placement + ": " + error + " - " + message);
}

void ShowAdd::OnShowComplete(const std::string& placement, ShowCompletionState state) {
    // Passes a show of the unit chosen last that ran to its end: with "Rewarded_Android" chosen,
    // that placement and Completed go on to the button.
    if (placement != _adUnitId || state != ShowCompletionState::Completed) return;
    log::info("Advertising: the rewarded advertisement was completed.");
    SetButtonUsable(true);
}

}  // namespace mill
