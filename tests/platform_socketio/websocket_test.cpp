// The WebSocket upgrade's TLS checks against the development server. The
// server answers a session id it does not know with HTTP 400, so that reply
// shows that the TLS peer was accepted.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "../backend/dev_server.h"
#include "../platform_net/test_server.h"
#include "platform/net/curl_http_client.h"
#include "platform/socketio/websocket_transport.h"

namespace mill {
namespace {

using namespace std::chrono_literals;
using Quorlane::Sorvo::testing::DevServer;
using Quorlane::Sorvo::testing::SilentListener;

// A self-signed certificate and key made for `name` alone, in a folder of their own.
class OtherCertificate {
public:
    // Both the subject and the alternative name are `name`, so a check against another host fails
    // even where the certificate itself is trusted. Throws if the folder or the certificate cannot
    // be made.
    explicit OtherCertificate(const std::string& name) {
        std::string dir = (std::filesystem::temp_directory_path() / "mill-cert-XXXXXX").string();
        // mkdtemp writes the final name over the X's, so it needs a string it may change.
        if (!mkdtemp(dir.data())) throw std::runtime_error("no temporary folder");
        // Has to be set before the command is built, because key() and cert() put their paths
        // together from it.
        dir_ = dir;
        const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=" + name +
                                    " -addext subjectAltName=DNS:" + name + " -keyout " + key() + " -out " + cert() +
                                    " >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) throw std::runtime_error("openssl failed");
    }
    ~OtherCertificate() {
        // The overload with an error code does not throw when removal fails, as a destructor must
        // not.
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    std::string cert() const { return (dir_ / "cert.pem").string(); }
    std::string key() const { return (dir_ / "key.pem").string(); }

private:
    std::filesystem::path dir_;
};

TEST(WebSocketUpgradeTest, PeersAreVerifiedWithTheGivenTrustAndTheirHostName) {
    const DevServer server(DevServer::Mode::Https);
    // Made before the server that is started with its files, and so removed after that server has
    // ended.
    const OtherCertificate other("elsewhere.example");
    const DevServer elsewhere(DevServer::Mode::Https, {"--cert", other.cert(), "--key", other.key()});
    const SilentListener silent;
    const std::string port = std::to_string(server.port());
    struct Case {
        const char* what;
        std::string url;
        TlsTrust trust;
        const char* failure;
    };
    // "HTTP 400" is the good outcome: the handshake passed and the server answered. The fourth
    // case trusts the very certificate it is shown, so the host name alone can make it fail.
    const Case cases[] = {
        {"trusted, by address", "https://127.0.0.1:" + port, {server.certificate(), "", nullptr}, "HTTP 400"},
        {"trusted, by name", "https://localhost:" + port, {server.certificate(), "", nullptr}, "HTTP 400"},
        {"the system's trust only", "https://127.0.0.1:" + port, {}, "TLS handshake failed"},
        {"trusted, made for another name",
         "https://127.0.0.1:" + std::to_string(elsewhere.port()),
         {other.cert(), "", nullptr},
         "TLS handshake failed"},
        {"silent peer", "http://127.0.0.1:" + std::to_string(silent.port()), {}, "timed out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto start = std::chrono::steady_clock::now();
        try {
            // Each case has to throw. The 500 ms limit is what ends the silent one, and the 2
            // seconds checked below leave room for slow machines.
            engineio::upgradeToWebSocket(c.url, "unknown-session", c.trust, 500ms, {});
            ADD_FAILURE() << "the upgrade went through";
        } catch (const std::exception& e) {
            EXPECT_THAT(e.what(), ::testing::HasSubstr(c.failure));
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    }
}

TEST(WebSocketUpgradeTest, TheUpgradeResumesTheTlsSessionOfTheHttpClient) {
    const test::TestServer server;  // notes each upgrade and refuses it with HTTP 400
    CurlHttpOptions options;
    options.caFile = server.caFile();
    CurlHttpClient http(options);
    HttpRequest request;
    request.url = server.https("/echo");
    // A full handshake, which leaves the client a TLS session that a later connection can resume.
    http.send(request);
    // Without sessions first and with them second: the server lists upgrades in that order, which
    // the expected JSON depends on.
    for (const bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "the client's sessions" : "no sessions");
        TlsTrust trust = http.tlsTrust();
        // Takes away the shared sessions but keeps the certificate file, so both rounds verify the
        // server alike and differ in resumption alone.
        if (!shared) trust.sessions = nullptr;
        try {
            engineio::upgradeToWebSocket(server.https(""), "any-session", trust, 5s, {});
            ADD_FAILURE() << "the upgrade went through";
        } catch (const std::exception& e) {
            EXPECT_THAT(e.what(), ::testing::HasSubstr("HTTP 400"));
        }
    }
    request.url = server.https("/upgrades");
    // The server's own notes are compared, since both upgrades look the same from here: each ends
    // in HTTP 400.
    EXPECT_EQ(nlohmann::json::parse(http.send(request).body),
              nlohmann::json::parse(R"([{"resumed": false}, {"resumed": true}])"));
}

}  // namespace
}  // namespace mill
