/*
 * Runs a Node.js script as a child process and builds the URLs that reach it. The constructor
 * makes a temporary folder, has openssl write two key and certificate pairs into it, starts node
 * with pipes on its standard input and output, and reads three ports from its first line of
 * output. stop() ends the process and removes the folder, called by the destructor or by the
 * constructor itself when the ports do not arrive.
 */
#include "test_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace mill::test {
namespace {

using Clock = std::chrono::steady_clock;

// Returns without waiting, so the caller must reap the pid. `arguments` must not be empty: its
// first entry is the program, looked up in PATH.
pid_t spawn(const std::vector<std::string>& arguments, posix_spawn_file_actions_t* actions) {
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("could not start " + arguments[0]);
    return pid;
}

// Waits for `pid` up to `limit`; kills it when it takes longer. Its exit status.
int waitBounded(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A death by signal gives -1 like a timeout, so a caller that compares with 0 sees both as
    // failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reads one line from `fd`, waiting at most `limit` in all.
std::string readLine(int fd, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    std::string line;
    char c = 0;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd ready{fd, POLLIN, 0};
        // The time left is worked out again for each byte, so a slow writer cannot stretch the
        // limit. The test for `left <= 0` must come first, because poll() takes a negative timeout
        // as "wait for ever".
        if (left <= 0 || ::poll(&ready, 1, static_cast<int>(left)) <= 0) return line;
        // End of output also returns what has arrived so far; the caller has to judge whether the
        // line is complete.
        if (::read(fd, &c, 1) != 1 || c == '\n') return line;
        line += c;
    }
}

}  // namespace

TestServer::TestServer() {
    std::string pattern = (std::filesystem::temp_directory_path() / "mill-net-XXXXXX").string();
    // mkdtemp() replaces the X's in `pattern` itself, which then holds the real folder name.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
    folder_ = pattern;

    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    const auto makeCertificate = [&](const std::string& name, const std::string& altNames, const std::string& key,
                                     const std::string& cert) {
        const pid_t openssl = spawn(
            {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days",
             "2", "-subj", "/CN=" + name, "-addext", "subjectAltName=" + altNames, "-keyout", key, "-out", cert},
            &quiet);
        if (waitBounded(openssl, std::chrono::seconds(20)) != 0)
            throw std::runtime_error("openssl could not make a certificate");
    };
    makeCertificate("localhost", "DNS:localhost,IP:127.0.0.1", (folder_ / "key.pem").string(), caFile());
    makeCertificate(otherName(), std::string("DNS:") + otherName(), (folder_ / "other-key.pem").string(),
                    otherNameCaFile());
    posix_spawn_file_actions_destroy(&quiet);

    int toServer[2];
    int fromServer[2];
    // Close-on-exec keeps the parent's pipe ends out of node. If node inherited the write end of
    // its own standard input, it would never see that input close. The dup2 copies on 0 and 1 lose
    // the flag and stay open.
    if (::pipe2(toServer, O_CLOEXEC) != 0 || ::pipe2(fromServer, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
    posix_spawn_file_actions_t pipes;
    posix_spawn_file_actions_init(&pipes);
    posix_spawn_file_actions_adddup2(&pipes, toServer[0], 0);
    posix_spawn_file_actions_adddup2(&pipes, fromServer[1], 1);
    pid_ = spawn({"node", MILL_NET_TEST_SERVER, (folder_ / "key.pem").string(), caFile(),
                  (folder_ / "other-key.pem").string(), otherNameCaFile()},
                 &pipes);
    // Node has its own copies now. With fromServer[1] still open here, readLine() would sit out
    // its whole limit if node exited early, instead of seeing the end of output.
    posix_spawn_file_actions_destroy(&pipes);
    ::close(toServer[0]);
    ::close(fromServer[1]);
    input_ = toServer[1];

    const std::string line = readLine(fromServer[0], std::chrono::seconds(15));
    ::close(fromServer[0]);
    std::istringstream words(line);
    std::string ready;
    // Expects a line such as "ready 40001 40002 40003". A missing or malformed number leaves its
    // port at 0, which the check below rejects.
    words >> ready >> httpPort_ >> httpsPort_ >> otherNamePort_;
    if (ready != "ready" || httpPort_ <= 0 || httpsPort_ <= 0 || otherNamePort_ <= 0) {
        // A constructor that throws gets no destructor call, so the child and the folder are
        // cleaned up here.
        stop();
        throw std::runtime_error("the test server did not start (it said \"" + line + "\")");
    }
}

TestServer::~TestServer() { stop(); }

void TestServer::stop() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
    std::error_code ignored;
    // The error_code overload does not throw on a file system error, which matters because the
    // destructor comes through here.
    std::filesystem::remove_all(folder_, ignored);
}

std::string TestServer::http(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(httpPort_) + path;
}

std::string TestServer::https(const std::string& path, const std::string& host) const {
    return "https://" + host + ":" + std::to_string(httpsPort_) + path;
}

// The host is an address the certificate does not name, so a client that checks names has to
// refuse it even when it trusts otherNameCaFile().
std::string TestServer::httpsForAnotherName(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(otherNamePort_) + path;
}

int closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    // The port stays 0, which lets the kernel pick a free one; getsockname() reads it back, and
    // closing the socket without ever listening leaves it unused.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), length);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

}  // namespace mill::test
