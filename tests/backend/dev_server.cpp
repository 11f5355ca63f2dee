/*
 * Runs the development server as a child process for one test, and offers a socket that takes
 * connections without answering. The constructor makes a temporary folder, builds the command line
 * and, for HTTPS, a certificate; start() then spawns node and learns the port from the server's
 * log. restart(), kill() and startAgain() keep that folder and port, so data and address outlive
 * the process. stop() and kill() rely on pid_ being -1 once the child has been reaped.
 */
#include "dev_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "platform/net/curl_http_client.h"

namespace Quorlane::Sorvo::testing {
namespace {

const std::filesystem::path kServerMain = std::filesystem::path(MILL_SOURCE_DIR) / "server" / "src" / "main.js";

// Starts `args` with stdout and stderr going to `logFile`; the child dies with the test.
pid_t spawn(const std::vector<std::string>& args, const std::filesystem::path& logFile) {
    // The pointers borrow the strings in `args`, and the list is built before fork so the child
    // has nothing left to allocate. execvp needs the closing null.
    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // The setting survives execvp. It is tied to the thread that called fork, so the server
        // gets SIGTERM when that thread ends, even if the process goes on.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int out = open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        execvp(argv[0], argv.data());
        // Reached only when execvp fails. _exit skips the exit handlers and stream buffers copied
        // from the test process; the parent sees status 127.
        _exit(127);
    }
    return pid;
}

// Runs `args` to its end; throws when it fails.
void run(const std::vector<std::string>& args, const std::filesystem::path& logFile) {
    int status = 0;
    waitpid(spawn(args, logFile), &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("command failed: " + args[0]);
}

// A file that does not exist yet reads as empty, so the first start() begins at offset 0.
std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

DevServer::DevServer(Mode mode, std::vector<std::string> extraArguments)
    : scheme_(mode == Mode::Https ? "https" : "http") {
    if (!std::filesystem::exists(kServerMain.parent_path().parent_path() / "node_modules"))
        throw std::runtime_error("server/node_modules is missing: run tools/setup.sh");
    std::string dir = (std::filesystem::temp_directory_path() / "mill-devserver-XXXXXX").string();
    if (!mkdtemp(dir.data())) throw std::runtime_error("no temporary folder");
    dir_ = dir;
    arguments_ = {"node", kServerMain.string(), "--host", "127.0.0.1", "--data-dir", (dir_ / "data").string()};
    if (mode == Mode::Https) {
        run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=localhost",
             "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1", "-keyout", (dir_ / "key.pem").string(), "-out",
             certificate()},
            dir_ / "openssl.log");
        arguments_.insert(arguments_.end(), {"--cert", certificate(), "--key", (dir_ / "key.pem").string()});
    } else {
        arguments_.push_back("--http");
    }
    arguments_.insert(arguments_.end(), extraArguments.begin(), extraArguments.end());
    // A constructor that throws gets no destructor call, so the folder has to go here. start() has
    // already stopped the child by then.
    try {
        start("0");
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
        throw;
    }
}

DevServer::~DevServer() {
    stop();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

void DevServer::restart() {
    stop();
    start(std::to_string(port_));
}

void DevServer::kill() {
    // A pid of -1 would make ::kill signal every process this user may signal, so this check must
    // come first.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

void DevServer::startAgain() { start(std::to_string(port_)); }

void DevServer::pause() {
    if (pid_ > 0) ::kill(pid_, SIGSTOP);
}

void DevServer::resume() {
    if (pid_ > 0) ::kill(pid_, SIGCONT);
}

// Spawns the server and waits for the "listening on" line it writes after the log's current end.
void DevServer::start(const std::string& port) {
    const auto logFile = dir_ / "server.log";
    // After a restart the log still holds the earlier "listening on" line; searching from here
    // keeps it from counting as the new one.
    const std::size_t logStart = readFile(logFile).size();
    std::vector<std::string> args = arguments_;
    args.insert(args.end(), {"--port", port});
    pid_ = spawn(args, logFile);

    const std::regex listening("listening on https?://[^:]+:([0-9]+)");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        std::smatch found;
        const std::string text = readFile(logFile).substr(logStart);
        if (std::regex_search(text, found, listening)) {
            port_ = std::stoi(found[1]);
            return;
        }
        // The server has exited and is now reaped, so pid_ is cleared and the stop() below does
        // nothing.
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const std::string text = log();
    stop();
    throw std::runtime_error("development server did not start:\n" + text);
}

void DevServer::stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGCONT);  // a paused server cannot take SIGTERM
    ::kill(pid_, SIGTERM);
    bool ended = false;
    for (int i = 0; i < 100 && !ended; ++i) {
        ended = waitpid(pid_, nullptr, WNOHANG) == pid_;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!ended) {  // never signal a pid once reaped: it may belong to another process by now
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
}

std::string DevServer::certificate() const { return scheme_ == "https" ? (dir_ / "cert.pem").string() : ""; }

std::shared_ptr<mill::HttpClient> DevServer::httpClient() const {
    mill::CurlHttpOptions options;
    options.caFile = certificate();
    return std::make_shared<mill::CurlHttpClient>(std::move(options));
}

std::string DevServer::log() const { return readFile(dir_ / "server.log"); }

SilentListener::SilentListener() {
    socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The zeroed port makes bind choose a free one, and getsockname writes the chosen number back
    // into `address`.
    if (socket_ < 0 || bind(socket_, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(socket_, 8) != 0 ||
        getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("no listening socket");
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] {
        while (!stopping_) {
            pollfd waiting{socket_, POLLIN, 0};
            // The 50 ms limit lets the loop notice stopping_ even when nobody connects.
            if (poll(&waiting, 1, 50) > 0) {
                const int connection = accept(socket_, nullptr, nullptr);
                if (connection < 0) continue;
                // The vector belongs to this thread until the join in the destructor; accepted()
                // reads the atomic count instead.
                accepted_.push_back(connection);
                ++acceptedCount_;
            }
        }
    });
}

SilentListener::~SilentListener() {
    stopping_ = true;
    acceptor_.join();
    for (const int connection : accepted_) close(connection);
    close(socket_);
}

}  // namespace Quorlane::Sorvo::testing
