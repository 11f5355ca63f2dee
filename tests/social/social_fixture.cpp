/*
 * Gives each social test a throwaway folder, a development server, a signing key and a headless
 * menu, plus steps that tap and type their way through the menu. The constructor builds folder,
 * key and server; start then fills in the online services and loads the menu, and the remaining
 * steps need that running menu. Scenes are ended before the settings are replaced or the folder is
 * removed.
 */
#include "social/social_fixture.h"

#include <cstdlib>
#include <fstream>
#include <vector>

#include "app/scenes.h"
#include "scene/ui/menu_manager.h"
#include "scene/ui/object_helpers.h"
#include "session/game_start.h"
#include "session/world_date_time.h"

namespace mill::testing {

namespace {

// mkdtemp writes the real name over the six X characters in place, so the string itself becomes
// the path to return.
std::filesystem::path makeFolder() {
    std::string dir = (std::filesystem::temp_directory_path() / "mill-social-XXXXXX").string();
    if (!mkdtemp(dir.data())) throw std::runtime_error("no temporary folder");
    return dir;
}

// A key file for the run; the server reads it, the stand-ins sign with its text.
std::vector<std::string> keyArguments(const std::filesystem::path& folder, const std::string& key) {
    const auto file = folder / "identity.key";
    // The temporary stream closes at the end of this statement, so the key is on disk before the
    // server is given the path.
    std::ofstream(file) << key << "\n";
    return {"--identity-key-file", file.string()};
}

}  // namespace

// Members are initialised in the order the class declares them: the server's arguments read both
// the folder and the key, so it must stay declared after them.
SocialMenu::SocialMenu()
    : folder_(makeFolder()),
      key_("0123456789abcdef0123456789abcdef-social-tests"),
      server(Quorlane::Sorvo::testing::DevServer::Mode::Https, keyArguments(folder_, key_)) {
    setenv("XDG_CACHE_HOME", (folder_ / "cache").c_str(), 1);
}

SocialMenu::~SocialMenu() {
    endScenes();
    // With an error code, a failed removal is ignored instead of throwing out of the destructor.
    std::error_code error;
    std::filesystem::remove_all(folder_, error);
}

void SocialMenu::endScenes() { quit(app); }

void SocialMenu::start(bool withOnline) {
    if (withOnline) {
        online.backend = {server.scheme(), "127.0.0.1", server.port(),
                          server.scheme() + "://127.0.0.1:" + std::to_string(server.port()) + "/gettime"};
        online.secrets = std::make_unique<MemorySecretStore>();
        // The identity service is built on the secret store, so the store is created first.
        online.identity = std::make_unique<LocalAuthService>(*online.secrets);
        online.http = server.httpClient();
        online.menuLink = std::make_unique<SessionMenuLink>();
        online.identityKey = key_;
    }
    registerScenes(app.runtime(), *settings, assetsFolder(), withOnline ? &online : nullptr);
    app.runtime().loadScene("Menu");
    app.step();
}

void SocialMenu::newDevice() {
    // The running scenes were registered with the old settings, so they end before those are
    // replaced.
    endScenes();
    settings = std::make_unique<MemorySettings>();
    start();
}

SessionManager& SocialMenu::signedIn() { return signedInAndConnected(app); }

void SocialMenu::collectFirstBonus() {
    ASSERT_TRUE(app.stepUntil([&] { return app.isShown("DailyBonusPanel"); }, 10.0));
    app.tap("DailyBonusPanel/Card/Day1/Collect");
    // The stored DateTime key is the sign that the collection went through; only then is the panel
    // closed.
    ASSERT_TRUE(app.stepUntil([&] { return settings->hasKey("DateTime"); }, 10.0));
    app.tap("DailyBonusPanel/Card/Close");
    app.step();
}

void SocialMenu::typeInto(const std::string& path, const std::string& text) {
    // Typing names no field, so the tap is what selects it.
    app.tap(path);
    app.type(text);
}

void SocialMenu::openLinkChoice() {
    app.stepSeconds(1.5);  // the opening slide
    // The panel may already be open by itself after the slide.
    if (!app.isShown("LoginPanel")) app.tap("PlayerCard/LinkButton");
    ASSERT_TRUE(app.isShown("LoginPanel"));
}

void SocialMenu::fillFacebook(const std::string& name, const std::string& mail) {
    ASSERT_TRUE(app.isShown("FacebookDialog"));
    typeInto("FacebookDialog/Card/Name", name);
    typeInto("FacebookDialog/Card/Mail", mail);
}

void SocialMenu::fillGoogle(const std::string& name, const std::string& mail) {
    ASSERT_TRUE(app.isShown("GoogleDialog"));
    typeInto("GoogleDialog/Card/Name", name);
    typeInto("GoogleDialog/Card/Mail", mail);
}

std::string SocialMenu::coinsShown() const {
    const MenuManager* menu = MenuManager::menumanager.get();
    // Without a menu this is empty, so a comparison with an amount fails instead of crashing.
    return menu ? text(menu->Coins) : std::string();
}

}  // namespace mill::testing
