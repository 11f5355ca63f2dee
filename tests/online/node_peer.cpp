/*
 * Runs a Node.js script as a child process and exchanges JSON lines with it over two pipes.
 * Commands are written from the calling thread, while a reader thread parses the child's output
 * into a list guarded by a mutex. Queries work on copies of that list, so a test polls them until
 * the awaited record has arrived.
 */
#include "online/node_peer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

namespace mill::testing {

NodePeer::NodePeer(const std::string& url, const std::string& caFile, const std::string& deviceId,
                   bool clientDefaults) {
    int in[2], out[2];
    // Kept from processes started later (a server started again): the peer's input must close with ours.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const std::string script = (std::filesystem::path(MILL_SOURCE_DIR) / "tests" / "online" / "peer.js").string();
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The copies made by dup2 lack the close-on-exec flag, so they outlive the exec while the
        // original pipe ends close.
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        close(in[1]);
        close(out[0]);
        execlp("node", "node", script.c_str(), url.c_str(), caFile.c_str(), deviceId.c_str(),
               clientDefaults ? "defaults" : "quick", nullptr);
        _exit(127);
    }
    // With our copy of the output's write end closed, the reader sees end of file once the child
    // exits.
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    reader_ = std::thread([this, fd = out[0]] { read(fd); });
}

NodePeer::~NodePeer() {
    // Closing comes first: the child ends on it, and its exit ends the reader's loop, so the join
    // can return.
    close(input_);
    int status = 0;
    waitpid(pid_, &status, 0);
    reader_.join();
}

void NodePeer::send(const Json& command) {
    const std::string line = command.dump() + "\n";
    if (write(input_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        throw std::runtime_error("the peer does not take commands");
}

void NodePeer::read(int fd) {
    std::string buffer;
    char chunk[4096];
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) {
        buffer.append(chunk, static_cast<std::size_t>(n));
        // A chunk may end mid-record: after `{"a":1}\n{"b"`, one record is stored and `{"b"` waits
        // for the next read.
        for (std::size_t end; (end = buffer.find('\n')) != std::string::npos; buffer.erase(0, end + 1)) {
            const std::lock_guard lock(mutex_);
            events_.push_back(Json::parse(buffer.substr(0, end), nullptr, false));
        }
    }
    close(fd);
}

std::vector<NodePeer::Json> NodePeer::events() const {
    const std::lock_guard lock(mutex_);
    return events_;
}

NodePeer::Json NodePeer::find(const std::string& event, const std::function<bool(const Json&)>& match) const {
    for (const Json& e : events())
        if (e.value("event", "") == event && (!match || match(e))) return e;
    return nullptr;
}

std::vector<NodePeer::Json> NodePeer::relays() const {
    std::vector<Json> out;
    for (const Json& e : events())
        if (e.value("event", "") == "/game/singlegamestart/singlematch") out.push_back(e["data"]["metaData"]);
    return out;
}

}  // namespace mill::testing
