/*
 * Makes the run's online services once, then, for a menu that is already built, creates the
 * objects that use them: connectivity checker, server time, session manager, and a controller with
 * its wallet and matchmaking. SessionMenuLink carries calls the other way, from the menu to these
 * objects. It keeps no state and looks up the live object through a static reference at each call,
 * so one link can serve menu after menu. When the object is missing, a call does nothing, logs an
 * error or answers false.
 */
#include "app/online_services.h"

#include <string>

#include "app/config.h"
#include "backend/match_socket.h"
#include "backend/sorvo_client.h"
#include "app/widgets.h"
#include "log/log.h"
#include "online/online_conn.h"
#include "online/rating.h"
#include "platform/net/curl_http_client.h"
#include "platform/social/identity_token.h"
#include "scene/ui/menu_handler.h"
#include "scene/ui/object_helpers.h"
#include "session/check_internet.h"
#include "session/web_fetch.h"
#include "session/world_date_time.h"
#include "social/sharing.h"

namespace mill {

namespace Sorvo = Quorlane::Sorvo;

// The path is appended as it stands, so it must bring its own leading slash, as "/gettime" does.
// The port is written out even when it is the scheme's default.
std::string BackendAddress::url(std::string_view path) const {
    return scheme + "://" + host + ":" + std::to_string(port) + std::string(path);
}

OnlineServices makeOnlineServices() {
    OnlineServices online;
    online.backend = {std::string(config::backendScheme), std::string(config::backendHost), config::backendPort,
                      std::string(config::probeUrl)};
    online.secrets = makeSecretStore();
    // The store must exist before it is dereferenced here. It lives on the heap, so moving the
    // returned struct does not change its address.
    online.identity = std::make_unique<LocalAuthService>(*online.secrets);
    CurlHttpOptions options;
    options.caFile = std::string(config::backendTrustedCertificate);
    online.http = std::make_shared<CurlHttpClient>(std::move(options));
    online.menuLink = std::make_unique<SessionMenuLink>();
    if (!config::identityKeyFile.empty()) online.identityKey = readIdentityKey(std::string(config::identityKeyFile));
    return online;
}

namespace {

// The root object that holds `object`.
SceneObject* rootOf(SceneObject* object) {
    while (object && object->parent()) object = object->parent();
    // An object without a parent is its own root, and null gives null.
    return object;
}

// The menu's share script offering a private match code.
Matchmaking::ShareMatchCode shareThrough(MenuManager& menu) {
    // The share script is looked up when a code is offered, not here, because buildSocial sets
    // ShareScrpRef only after this has run. The Ref covers a menu that has gone by then.
    return [menu = Ref<MenuManager>(&menu)](const std::string& code) {
        const MenuManager* m = menu.get();
        if (auto* share = m ? dynamic_cast<Share*>(m->ShareScrpRef.get()) : nullptr) share->ShareMatchCode(code);
    };
}

// The menu's fresh online controller with its matchmaking and wallet, the
// vs-world panel's bid button and the daily-bonus buttons wired to them.
void buildOnlineConn(Runtime& runtime, Settings& settings, OnlineServices& online, MenuManager& menu,
                     SessionManager& session) {
    MenuHandler* handler = menu.object().get<MenuHandler>();
    SceneObject& object = runtime.create("OnlineConn");
    // The order is fixed by the references passed on: matchmaking takes the wallet, and the
    // controller takes both.
    auto& wallet = object.add<Wallet>(settings, *online.secrets, &session, &menu, handler, Share::ShareBonus);
    auto& matchmaking = object.add<Matchmaking>(wallet, &session, &menu, handler, shareThrough(menu));
    object.add<OnlineConn>(settings, *online.secrets, matchmaking, wallet);
    object.add<PlayerRating>(&session, &menu);
    matchmaking.VsWorldPanel = rootOf(menu.ObjectToTween.get());
    const SceneObject* bidObject = menu.IncreaseBidValue.get();
    if (Button* bid = bidObject ? bidObject->get<Button>() : nullptr)
        ui::onClick(*bid, wallet, &Wallet::IncreaseBidAmount);
    if (!handler) return;
    // Stops at the shorter of the two lists, so seven buttons with five amounts would wire days 0
    // to 4 and leave the last two buttons without a handler.
    for (std::size_t day = 0; day < handler->DailyBonusCollectButtons.size() && day < config::dailyBonusAmounts.size();
         ++day) {
        SceneObject* collect = handler->DailyBonusCollectButtons[day].get();
        Button* button = collect ? collect->get<Button>() : nullptr;
        if (!button) continue;
        // The tile's label and the collect call get this same text, so the amount shown is the
        // amount asked for.
        const std::string amount = std::to_string(config::dailyBonusAmounts[day]);
        if (SceneObject* tile = collect->parent())
            if (SceneObject* label = tile->child("Amount")) label->visual.text = amount;
        ui::onClick(*button, wallet, [amount](Wallet& w) { w.CollectDailyBonus(amount); });
    }
}

}  // namespace

void buildSessionServices(Runtime& runtime, Settings& settings, OnlineServices& online, MenuManager& menu) {
    const auto web = makeWebRequest(online.http);
    auto& checker = runtime.create("CheckInternet").add<CheckInternet>(web, online.backend.probeUrl);
    // The menu's online checks answer its controller.
    if (auto* anim = menu.object().get<MenuTweenAnim>())
        checker.CheckOnlineEvent.subscribe([ref = Ref<MenuTweenAnim>(anim)](bool status) {
            // The checker may report after the menu's animation object has gone, hence the check
            // through the Ref.
            if (MenuTweenAnim* a = ref.get()) a->IsOnline(status);
        });
    runtime.create("WorldDateTime").add<WorldDateTime>(web, online.backend.url("/gettime"));
    SessionServices services{
        settings, *online.secrets, *online.identity,
        [backend = online.backend, http = online.http] {
            // The factory holds its own copies of the address and of the shared HTTP pointer, so
            // each new client reuses the one HTTP client.
            return std::make_shared<Sorvo::SorvoClient>(backend.scheme, backend.host, backend.port, http);
        },
        [http = online.http](const Sorvo::IClient& client, std::shared_ptr<const Sorvo::ISession> session) {
            return std::make_shared<Sorvo::Socket>(client, std::move(session), http);
        }};
    // A later load's instance hands its menu to the run's manager and removes its own object.
    show(menu.BG, true);
    // Read before the new instance is created. It is null on the first menu load, when the new
    // instance serves; on a later load it is the manager that stays, and the controller must be
    // bound to that one because the new instance removes itself.
    SessionManager* run = SessionManager::manager.get();
    auto& created = runtime.create("SessionManager").add<SessionManager>(std::move(services));
    created.menu = {menu.LoadingText, menu.LinkButton, menu.UserNameText, menu.Coins, menu.BG};
    buildOnlineConn(runtime, settings, online, menu, run ? *run : created);
}

// The answer does not come back from this call but through CheckOnlineEvent, which
// buildSessionServices ties to the menu's IsOnline.
void SessionMenuLink::CheckOnline() {
    if (CheckInternet* checker = CheckInternet::checkinternet.get())
        checker->CheckOnline();
    else
        log::error("Menu: no connectivity checker in this scene");
}

void SessionMenuLink::CheckConnection() {
    SessionManager* session = SessionManager::manager.get();
    CheckInternet* checker = CheckInternet::checkinternet.get();
    if (!session || !checker) return;
    // Registering comes first, so that the session is already listening when the check reports.
    session->RegisterCheckConnection(*checker);
    checker->CheckConnection();
}

void SessionMenuLink::RemoveCheckConnection() {
    SessionManager* session = SessionManager::manager.get();
    CheckInternet* checker = CheckInternet::checkinternet.get();
    if (session && checker) session->UnregisterCheckConnection(*checker);
}

// In this query and the two after it, a missing session manager counts as "no", so the menu may
// ask before one exists.
bool SessionMenuLink::IsAuthenticated() const {
    const SessionManager* session = SessionManager::manager.get();
    return session && session->sessiondata->IsAuthenticated;
}

bool SessionMenuLink::AlreadyLoaded() const {
    const SessionManager* session = SessionManager::manager.get();
    return session && session->AlreadyLoaded;
}

bool SessionMenuLink::IsDeatilsFetched() const {
    const SessionManager* session = SessionManager::manager.get();
    return session && session->IsDeatilsFetched();
}

// Folds two events into one handler: true for a sign-in, false for going offline, whose text is
// dropped. Without a session manager nothing is subscribed and the handler is not called. `owner`
// is the key for removal.
void SessionMenuLink::ListenToSignIn(const void* owner, std::function<void(bool signedIn)> handler) {
    SessionManager* session = SessionManager::manager.get();
    if (!session) return;
    session->SignedInEvent.subscribe([handler](const SignedIn&) { handler(true); }, owner);
    session->OfflineEvent.subscribe([handler](const std::string&) { handler(false); }, owner);
}

// Needs the same `owner` pointer that was given to ListenToSignIn, since both subscriptions are
// found by it.
void SessionMenuLink::StopListening(const void* owner) {
    if (SessionManager* session = SessionManager::manager.get()) {
        session->SignedInEvent.unsubscribeOwner(owner);
        session->OfflineEvent.unsubscribeOwner(owner);
    }
}

// The menu shown again in a signed-in run: the session's name and balance, the cover lifted.
void SessionMenuLink::AlreadyAuth() {
    SessionManager* session = SessionManager::manager.get();
    if (!session) return;
    session->AlreadyLoaded = true;
    setText(session->menu.UserNameText, session->PlayerName);
    setText(session->menu.Coins, std::to_string(session->PlayerCoins));
    show(session->menu.BG, false);
}

namespace {

// Calls `call` on the live online controller; without one (a menu built without online services) logs.
template <class Call>
void onController(const char* what, Call call) {
    if (OnlineConn* conn = OnlineConn::onlineconn.get())
        call(*conn);
    else
        log::error(std::string("Menu: no online controller for ") + what);
}

}  // namespace

void SessionMenuLink::OnOnlineModeButtonClick() {
    onController("the vs-world panel", [](OnlineConn& c) { c.OnOnlineModeButtonClick(); });
}
void SessionMenuLink::OnFriendButtonClick() {
    onController("the private panel", [](OnlineConn& c) { c.OnFriendButtonClick(); });
}
void SessionMenuLink::OnOnlineButtonClick() {
    onController("the search", [](OnlineConn& c) { c.OnOnlineButtonClick(); });
}
void SessionMenuLink::OnCreateButtonClick() {
    onController("a private match", [](OnlineConn& c) { c.OnCreateButtonClick(); });
}
void SessionMenuLink::OnJoinButtonClick() {
    onController("a match code", [](OnlineConn& c) { c.OnJoinButtonClick(); });
}
void SessionMenuLink::OnLinkButtonClick() {
    onController("the account link", [](OnlineConn& c) { c.OnLinkButtonClick(); });
}

}  // namespace mill
