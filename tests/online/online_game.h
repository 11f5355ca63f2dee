// Our game headless with the run's online services against the development
// server, signed in, its first daily bonus collected; and, for matches, a
// second device on the official socket.io-client (NodePeer).
//
// The fixture starts its own server, except in a second device that a test
// started as a process of its own (see second_device.h): that one joins the
// server named by MILL_SECOND_DEVICE_PORT and MILL_SECOND_DEVICE_CA, and
// keeps its settings and secrets in the folder MILL_SECOND_DEVICE_DATA, so
// that a second device started again is the same player.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/online_services.h"
#include "app/scenes.h"
#include "backend/dev_server.h"
#include "online/node_peer.h"
#include "online/online_conn.h"
#include "platform/controls.h"
#include "platform/headless.h"
#include "platform/net/curl_http_client.h"
#include "platform/store/settings.h"
#include "scene/board/gamemanager.h"
#include "scene/board/point_data.h"
#include "scene/board/stone.h"
#include "scene/ui/object_helpers.h"
#include "session/game_start.h"
#include "session/session_manager.h"
#include "session/world_date_time.h"

namespace mill::testing {

using Json = nlohmann::json;

class OnlineGame : public ::testing::Test {
protected:
    static constexpr const char* kPlay = "OnlineMatch/OnlineMatchContent/OnlineVs/PlayButton";
    // The balance after sign-in (the server's 500) and the first day's bonus.
    static constexpr int kStartCoins = 550;

    explicit OnlineGame(std::vector<std::string> serverArguments = {}) {
        if (const char* port = std::getenv("MILL_SECOND_DEVICE_PORT")) {
            port_ = std::stoi(port);
            const char* ca = std::getenv("MILL_SECOND_DEVICE_CA");
            certificate_ = ca ? ca : "";
            return;
        }
        server = std::make_unique<Quorlane::Sorvo::testing::DevServer>(Quorlane::Sorvo::testing::DevServer::Mode::Https,
                                                                       std::move(serverArguments));
        port_ = server->port();
        certificate_ = server->certificate();
    }

    // For a fixture that starts servers of its own: it sets port_ and certificate_ before SetUp.
    struct OwnServers {};
    explicit OnlineGame(OwnServers) {}

    void SetUp() override {
        online.backend = {"https", "127.0.0.1", port_, url() + "/gettime"};
        if (const char* data = std::getenv("MILL_SECOND_DEVICE_DATA"))
            online.secrets = std::make_unique<FileSecretStore>(std::filesystem::path(data) / "secrets");
        else
            online.secrets = std::make_unique<MemorySecretStore>();
        online.identity = std::make_unique<LocalAuthService>(*online.secrets);
        CurlHttpOptions trust;
        trust.caFile = certificate_;
        online.http = std::make_shared<CurlHttpClient>(std::move(trust));
        online.menuLink = std::make_unique<SessionMenuLink>();
        registerScenes(app.runtime(), settings, assetsFolder(), &online);
        app.runtime().loadScene("Menu");
        app.step();
        until(
            [] {
                const SessionManager* s = SessionManager::manager.get();
                return s && s->IsDeatilsFetched() && s->socket;
            },
            "signed in", 30.0);
        if (std::getenv("MILL_SECOND_DEVICE_STARTED_AGAIN")) return;  // today\'s bonus is collected
        until([&] { return app.isShown("DailyBonusPanel"); }, "the first daily bonus offered");
        app.tap("DailyBonusPanel/Card/Day1/Collect");
        until([&] { return session().PlayerCoins == kStartCoins; }, "the first bonus collected");
        app.tap("DailyBonusPanel/Card/Close");
        app.step();
    }

    void TearDown() override { quit(app); }

    // Steps the game until `done`; a failure lists the game's log.
    void until(const std::function<bool()>& done, const std::string& what, double seconds = 15.0) {
        if (app.stepUntil(done, seconds)) return;
        for (const auto& line : app.log().lines()) ADD_FAILURE() << line.text;
        throw std::runtime_error("timed out waiting for: " + what);
    }

    std::string url() const { return "https://127.0.0.1:" + std::to_string(port_); }

    static SessionManager& session() {
        SessionManager* s = SessionManager::manager.get();
        if (!s) throw std::logic_error("no session manager");
        return *s;
    }
    static OnlineConn& conn() {
        OnlineConn* c = OnlineConn::onlineconn.get();
        if (!c) throw std::logic_error("no online controller");
        return *c;
    }
    static Gamemanager& match() {
        Gamemanager* gm = Gamemanager::manager.get();
        if (!gm) throw std::logic_error("no game scene");
        return *gm;
    }
    static std::string self() { return session().SelfPlayerID; }

    // Online -> World: the vs-world panel is open.
    void openWorld() {
        app.tap("Online/Button");
        until([&] { return app.isShown("VsPanel/Vs"); }, "the online modes");
        app.stepSeconds(0.5);
        app.tap("VsPanel/Vs/OnlineModes/World");
        until([&] { return app.isShown(kPlay); }, "the vs-world panel");
    }

    // A second device, signed in and connected.
    std::unique_ptr<NodePeer> makePeer(const std::string& device) {
        auto peer = std::make_unique<NodePeer>(url(), certificate_, device);
        until([&] { return !peer->find("ready").is_null(); }, "the peer connected");
        return peer;
    }
    static std::string uid(const NodePeer& peer) { return peer.find("ready")["uid"]; }

    // A public match against `peer`: our game searches first (blue, position 0), the peer
    // second (red, position 1, it moves first) and introduces itself.
    void matchWith(NodePeer& peer) {
        openWorld();
        app.tap(kPlay);
        until([&] { return conn().Match.roomid.has_value(); }, "the search answered");
        peer.send({{"emit", "/game/findsinglematch"},
                   {"data",
                    {{"min_player", "2"},
                     {"max_player", "2"},
                     {"private_match", "0"},
                     {"meta_data", {{"xtradata", "anything"}}}}}});
        until([&] { return received(peer, {{"OpCode", "101"}}); }, "our match start");
        peer.live({{"OpCode", "101"}});  // the peer's own, as every device sends one
        until([] { return Gamemanager::manager && !match().CurrentplayerTurn().empty(); }, "the match started");
        peer.live({{"OpCode", "97"}, {"PlayerID", uid(peer)}, {"PlayerCoins", "900"}, {"ID", "1"}});
        peer.live({{"OpCode", "98"}});
        until([&] { return match().StartPlayStatus(); }, "the turn timers running");
    }

    // The peer's set on `point` and its hand-over; our turn has come.
    void peerSets(NodePeer& peer, int point) {
        peer.live({{"OpCode", "104"}, {"PointIndex", std::to_string(point)}});
        peer.live({{"OpCode", "102"}, {"PlayerID", uid(peer)}});
        until([&] { return match().CurrentplayerTurn() == self() && match().Hasturn(); }, "our turn");
    }

    // Whether the peer has received the relay `message` (all its keys and values), from its `from`th relay on.
    static bool received(const NodePeer& peer, const Json& message, std::size_t from = 0) {
        const std::vector<Json> relays = peer.relays();
        for (std::size_t i = from; i < relays.size(); ++i) {
            const Json& relay = relays[i];
            bool all = true;
            for (const auto& [key, value] : message.items()) all = all && relay.value(key, "") == value;
            if (all) return true;
        }
        return false;
    }

    // The stones on the board: point index -> side.
    static std::map<int, int> board() {
        std::map<int, int> stones;
        for (const auto& ref : match().Points()) {
            const PointData* p = ref.get();
            if (const Stone* s = p ? p->stone.get() : nullptr) stones[p->PointIndex] = s->StoneCode;
        }
        return stones;
    }

    // The user metadata on the server, read with our session.
    Quorlane::Sorvo::TextMap serverMetadata() {
        auto read = session().sorvoClient->GetUserData(session().session->AuthToken().value_or(""), false);
        until([&] { return read.done(); }, "the metadata read");
        return read.get();
    }

    // Steps until the server's metadata holds `key` = `value` (a write nobody awaits).
    void serverHolds(const std::string& key, const std::string& value) {
        std::string last;
        for (int attempt = 0; attempt < 50; ++attempt) {
            const auto metadata = serverMetadata();
            if (const std::string* v = metadata.find(key); v && (last = *v) == value) return;
            app.stepSeconds(0.1);
        }
        ADD_FAILURE() << "the server holds " << key << " = " << last << ", not " << value;
    }

    std::unique_ptr<Quorlane::Sorvo::testing::DevServer> server;  // none in a second device
    int port_ = 0;
    std::string certificate_;
    // The game's stored settings: kept in the data folder of a second device, in memory otherwise.
    static std::unique_ptr<Settings> makeSettings() {
        const char* data = std::getenv("MILL_SECOND_DEVICE_DATA");
        if (!data) return std::make_unique<MemorySettings>();
        std::filesystem::create_directories(data);
        return std::make_unique<SqliteSettings>(std::filesystem::path(data) / "settings.db");
    }
    std::unique_ptr<Settings> storedSettings = makeSettings();
    Settings& settings = *storedSettings;
    OnlineServices online;
    Headless app;
};

}  // namespace mill::testing
