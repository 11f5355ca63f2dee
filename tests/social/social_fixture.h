// The game's menu with its social parts against the development server, which
// verifies the stand-ins' identity tokens with a key made for the run. A
// "device" is one set of settings and secrets; a test may switch to a new one.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/online_services.h"
#include "app/standins.h"
#include "backend/dev_server.h"
#include "platform/headless.h"
#include "platform/store/settings.h"
#include "session/session_manager.h"

namespace mill::testing {

class SocialMenu : public ::testing::Test {
protected:
    SocialMenu();
    ~SocialMenu() override;

    // Opens the menu on the current device; `online` false: no online services at all.
    void start(bool online = true);
    // Ends the scenes and starts over as a fresh device (new settings and secrets) on the same server.
    void newDevice();
    // Waits for the guest sign-in and the match socket.
    SessionManager& signedIn();
    // The first start's daily bonus: day 1 collected (+50), the panel closed.
    void collectFirstBonus();

    // Types `text` into the text field at `path`.
    void typeInto(const std::string& path, const std::string& text);
    // The link offer, then a provider's dialog filled in with `name` and `mail`.
    void openLinkChoice();
    void fillFacebook(const std::string& name, const std::string& mail);
    void fillGoogle(const std::string& name, const std::string& mail);

    template <class T>
    T& standIn() {
        SceneObject* social = app.runtime().find("Social");
        T* found = social ? social->get<T>() : nullptr;
        if (!found) throw std::runtime_error("no stand-in");
        return *found;
    }
    std::string coinsShown() const;
    // Whether a line at any level holds `text`.
    bool logged(std::string_view text) const {
        return app.log().contains(text, log::Level::Info) || app.log().contains(text, log::Level::Error);
    }
    bool covered() const { return app.isShown("BG"); }

    std::filesystem::path folder_;
    std::string key_;
    Quorlane::Sorvo::testing::DevServer server;
    std::unique_ptr<MemorySettings> settings = std::make_unique<MemorySettings>();
    OnlineServices online;
    Headless app;

private:
    void endScenes();
};

}  // namespace mill::testing
