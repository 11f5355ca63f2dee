// The local HTTP/HTTPS server of the network tests: a Node.js script started
// on free loopback ports, with a self-signed certificate made for the run
// (localhost and 127.0.0.1), and a second HTTPS port whose certificate is made
// for another name alone.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace mill::test {

class TestServer {
public:
    // Makes the certificate and starts the server; throws std::runtime_error
    // when either fails within a few seconds.
    TestServer();
    // Stops the server and removes the certificate.
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    // "http://127.0.0.1:<port><path>".
    std::string http(const std::string& path) const;
    // "https://<host>:<port><path>".
    std::string https(const std::string& path, const std::string& host = "localhost") const;
    // The PEM file of the server's certificate.
    std::string caFile() const { return (folder_ / "cert.pem").string(); }
    // "https://127.0.0.1:<port><path>" on the port whose certificate names only otherName().
    std::string httpsForAnotherName(const std::string& path) const;
    // That certificate (to trust it) and the name it is made for.
    std::string otherNameCaFile() const { return (folder_ / "other-cert.pem").string(); }
    static constexpr const char* otherName() { return "elsewhere.example"; }

private:
    void stop();

    std::filesystem::path folder_;
    pid_t pid_ = -1;
    int input_ = -1;  // the server's standard input; it exits when this closes
    int httpPort_ = 0;
    int httpsPort_ = 0;
    int otherNamePort_ = 0;
};

// A loopback port on which nothing listens.
int closedPort();

}  // namespace mill::test
