// A headless stand-in for the menu scene around the session manager: the
// menu objects it fills, the connectivity checker and the server-time
// service, over a device's settings, secrets and sign-in service.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/headless.h"
#include "platform/identity/auth_service.h"
#include "platform/net/web_request.h"
#include "platform/store/secret_store.h"
#include "platform/store/settings.h"
#include "session/check_internet.h"
#include "session/session_manager.h"
#include "session/world_date_time.h"

namespace mill::testing {

// What survives a restart of the game on one device.
struct Device {
    MemorySettings settings;
    MemorySecretStore secrets;
};

// The web of a scripted device: the probe page answers while `online`, the
// time endpoint (a URL ending in "/gettime") while `timeAnswers`.
class ScriptedWeb final : public WebRequest {
public:
    std::atomic<bool> online = true;
    std::atomic<bool> timeAnswers = true;

    WebResponse get(const std::string& url) override {
        const bool time = url.ends_with("/gettime");
        WebResponse response;
        if (time ? timeAnswers.load() : online.load()) {
            response.result = WebRequestResult::Success;
            response.responseCode = 200;
            response.text = time ? "2026-12-24T10:00:00Z" : "<html>";
        } else {
            response.error = "Could not connect";
        }
        return response;
    }
};

// The live session manager; throws when there is none.
inline SessionManager& sessionManager() {
    SessionManager* live = SessionManager::manager.get();
    if (!live) throw std::runtime_error("no session manager");
    return *live;
}

// The menu objects of one game start, and how its sign-ins ended as the menu
// heard them: "signed in <name> <coins> <wins>/<losses>" or "offline: <reason>".
struct MenuObjects {
    SceneObject *loadingText, *linkButton, *userName, *coins, *cover;
    std::shared_ptr<std::vector<std::string>> ends = std::make_shared<std::vector<std::string>>();
};

// Builds the services and the menu objects, then the session manager, as
// the menu scene does: the manager starts and probes in the next frame.
inline MenuObjects buildMenu(Runtime& rt, SessionServices services, std::shared_ptr<WebRequest> web,
                             const std::string& probeUrl, const std::string& timeUrl) {
    rt.create("Internet").add<CheckInternet>(web, probeUrl);
    rt.create("Time").add<WorldDateTime>(std::move(web), timeUrl);
    MenuObjects menu{&rt.create("LoadingText"), &rt.create("LinkButton"), &rt.create("UserNameText"),
                     &rt.create("Coins"), &rt.create("BG")};
    menu.loadingText->setActive(false);
    menu.linkButton->setActive(false);
    SessionManager* run = SessionManager::manager.get();
    auto& created = rt.create("SessionManager").add<SessionManager>(std::move(services));
    created.menu = {menu.loadingText, menu.linkButton, menu.userName, menu.coins, menu.cover};
    SessionManager& manager = run ? *run : created;
    manager.SignedInEvent.subscribe([ends = menu.ends](const SignedIn& account) {
        ends->push_back("signed in " + account.name + " " + std::to_string(account.coins) + " " + account.wins + "/" +
                        account.losses);
    });
    manager.OfflineEvent.subscribe(
        [ends = menu.ends](const std::string& reason) { ends->push_back("offline: " + reason); });
    return menu;
}

// Ends the game: every object goes, the session manager with them.
inline void quit(Headless& app) {
    std::vector<SceneObject*> roots;
    for (const auto& root : app.runtime().roots()) roots.push_back(root.get());
    for (SceneObject* root : roots)
        if (root->alive()) app.runtime().destroy(*root);
    app.step();
}

// Steps the game until it is signed in with its match socket connected; a
// failure lists the game's log and throws.
inline SessionManager& signedInAndConnected(Headless& app) {
    const bool done = app.stepUntil(
        [&app] {
            const SessionManager* s = SessionManager::manager.get();
            return s && s->sessiondata->IsAuthenticated && app.log().contains("Socket connected.", log::Level::Info);
        },
        30.0);
    SessionManager* session = SessionManager::manager.get();
    if (!done || !session) {
        for (const auto& line : app.log().lines()) ADD_FAILURE() << line.text;
        throw std::runtime_error("the game did not sign in");
    }
    return *session;
}

// How often `text` was logged (at any level).
inline int logged(const Headless& app, std::string_view text) {
    int count = 0;
    for (const auto& line : app.log().lines())
        if (line.text.find(text) != std::string::npos) ++count;
    return count;
}

}  // namespace mill::testing
