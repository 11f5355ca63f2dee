#include "app/social_services.h"

#include <string>

#include "app/config.h"
#include "app/online_services.h"
#include "app/standins.h"
#include "app/widgets.h"
#include "log/log.h"
#include "platform/controls.h"
#include "platform/store/data_folder.h"
#include "scene/ui/object_helpers.h"
#include "session/session_manager.h"
#include "session/web_fetch.h"
#include "social/sharing.h"
#include "social/sign_in.h"

namespace mill {

namespace {

// Calls `call` on a click of the button at `path`, while the target lives.
template <class T, class Call>
void bindButton(Runtime& runtime, std::string_view path, T& target, Call call) {
    // A path that leads to no button is logged and skipped, so the remaining buttons still get
    // bound. Renaming a menu object means changing its path in buildSocial too.
    SceneObject* object = runtime.find(path);
    Button* button = object ? object->get<Button>() : nullptr;
    if (!button) {
        log::error("Social: the menu has no button " + std::string(path));
        return;
    }
    ui::onClick(*button, target, call);
}

// How many of the top players the leaderboard shows.
constexpr std::int32_t kLeaders = 8;

// The server's leaderboard for the signed-in player, none before a sign-in.
std::optional<Task<Quorlane::Sorvo::Leaderboard>> serverLeaderboard() {
    // Handed over as a function and run at each request, so a sign-in made after the menu was
    // built counts.
    const SessionManager* session = SessionManager::manager.get();
    if (!session || !session->IsDeatilsFetched() || !session->sorvoClient || !session->session) return std::nullopt;
    // A session without a token sends an empty one and leaves the answer to the server.
    return session->sorvoClient->GetLeaderboard(session->session->AuthToken().value_or(""), kLeaders);
}

}  // namespace

void buildSocial(Runtime& runtime, MenuManager& menu, OnlineServices* online) {
    SceneObject& social = runtime.create("Social");
    const std::string key = online ? online->identityKey : std::string();
    AuthService* auth = online ? online->identity.get() : nullptr;
    auto& facebook =
        social.add<FacebookScript>(social.add<FacebookStandIn>(key), std::string(config::mailDomainSuffix), auth);
    auto& google =
        social.add<GoogleSignInHandler>(social.add<GoogleStandIn>(key), std::string(config::signInClientId), auth);
    std::shared_ptr<WebRequest> probe = online ? makeWebRequest(online->http) : nullptr;
    const std::string probeUrl = online ? online->backend.probeUrl : std::string();
    auto& board = social.add<LeaderBoard>(social.add<GamesStandIn>(serverLeaderboard), probe, probeUrl,
                                          std::string(config::leaderboardId));
    auto& share = social.add<Share>(social.add<ShareSheetStandIn>(), userCacheFolder(), std::string(config::storeUrl));
    auto& ads = social.add<ShowAdd>(social.add<AdsStandIn>(),
                                    AdIds{std::string(config::adsGameIdAndroid), std::string(config::adsGameIdIos),
                                          std::string(config::adsEditorGameId)});
    // From here on a private match code can be offered, because matchmaking's share callback looks
    // for the script in this reference.
    menu.ShareScrpRef = &share;
    ads._showAdButton = runtime.find("Online/WatchAd");
    setInteractable(ads._showAdButton, false);  // until the service has initialised

    bindButton(runtime, "LoginPanel/LoginContent/LoginCard/Facebook", facebook, &FacebookScript::FBLogin);
    bindButton(runtime, "LoginPanel/LoginContent/LoginCard/Google", google, &GoogleSignInHandler::SignInWithGoogle);
    bindButton(runtime, "Online/Share", share, &Share::ShareApp);
    bindButton(runtime, "Online/WatchAd", ads, &ShowAdd::On_showAdButton_Click);
    bindButton(runtime, "Online/Leaderboard", board, &LeaderBoard::ShowLeaderboard);
}

}  // namespace mill
