// The online side of a run, as the menu scene meets it: the services made
// once at start (secrets, the anonymous sign-in, one HTTP client), the
// scene services each menu load creates (the connectivity checker, the
// server time, the session manager), and the menu's link to them.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "menu/menu_tween_anim.h"
#include "platform/identity/auth_service.h"
#include "platform/net/http_client.h"
#include "platform/runtime.h"
#include "platform/store/secret_store.h"
#include "platform/store/settings.h"
#include "scene/ui/menu_manager.h"
#include "session/session_manager.h"

namespace mill {

// Where the backend answers, and the page the connectivity probe fetches.
struct BackendAddress {
    std::string scheme, host;
    int port = 0;
    std::string probeUrl;

    // "scheme://host:port" + path.
    std::string url(std::string_view path) const;
};

// Made once per run, before the runtime, and kept until its end.
struct OnlineServices {
    BackendAddress backend;
    std::unique_ptr<SecretStore> secrets;  // "AuthToken" and the sign-in service's user
    std::unique_ptr<AuthService> identity;
    std::shared_ptr<HttpClient> http;  // backend, match socket, probe and server time
    std::unique_ptr<MenuOnlineLink> menuLink;
    std::string identityKey;  // the sign-in stand-ins' key; empty: their sign-ins fail
};

// The services of this machine for the configured backend, trusting its configured certificate.
OnlineServices makeOnlineServices();

// Creates the menu scene's checker, server-time service, session manager
// (which fills the menu's name, coins, loading text and link offer and lifts
// its cover, shown here, once the player's details are known) and online
// controller, with the bid and daily-bonus buttons wired to it.
void buildSessionServices(Runtime& runtime, Settings& settings, OnlineServices& online, MenuManager& menu);

// What the menu asks of the session and of the online controller.
class SessionMenuLink final : public MenuOnlineLink {
public:
    void CheckOnline() override;
    void CheckConnection() override;
    void RemoveCheckConnection() override;
    bool IsAuthenticated() const override;
    bool AlreadyLoaded() const override;
    bool IsDeatilsFetched() const override;
    void ListenToSignIn(const void* owner, std::function<void(bool signedIn)> handler) override;
    void StopListening(const void* owner) override;
    void AlreadyAuth() override;
    void OnOnlineModeButtonClick() override;
    void OnFriendButtonClick() override;
    void OnOnlineButtonClick() override;
    void OnCreateButtonClick() override;
    void OnJoinButtonClick() override;
    void OnLinkButtonClick() override;
};

}  // namespace mill
