/*
 * Keeps each secret as a file of its own in one folder, under the secret's name, with access for
 * the current user alone. get(), set() and erase() first check the name, since it becomes part of
 * a path, and then hold the same mutex for their file work. set() also makes sure of the folder,
 * writes a temporary file beside the target and renames it into place. Failures are logged and
 * returned as false or nullopt rather than thrown.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "log/log.h"
#include "platform/store/secret_store.h"

namespace mill {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t maxSecretBytes = 64 * 1024;

// A name usable as a file name of its own: no separators, no hidden files.
bool validName(std::string_view name) {
    // The ban on a leading dot rules out "." and "..", and keeps names apart from the temporary
    // files of set(), which start with one. "token.v1" passes; ".token" and "a/b" do not.
    if (name.empty() || name.size() > 128 || name.front() == '.') return false;
    for (const char c : name) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                             c == '-' || c == '.';
        if (!allowed) return false;
    }
    return true;
}

std::string quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

// Reads errno when called, so call it before anything else can overwrite the failed call's value.
std::string systemError() { return std::generic_category().message(errno); }

// Closes a file descriptor when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // Closes now; false when the close reported an error.
    bool close() {
        // The descriptor is given up before the result is known, so the destructor can't close the
        // same number a second time, even after an error.
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// Repeats until all bytes are taken, as write() may accept fewer: of 10 bytes with 4 written, the
// next round offers 6. Empty data succeeds without a write.
bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

FileSecretStore::FileSecretStore(fs::path folder) : folder_(std::move(folder)) {}

std::optional<std::string> FileSecretStore::get(std::string_view name) {
    if (!validName(name)) {
        log::error("Refused to read secret " + quoted(name) + ": not a valid secret name");
        return std::nullopt;
    }
    std::lock_guard lock(mutex_);
    const fs::path path = folder_ / name;
    // O_NOFOLLOW makes the open fail when the secret's own path is a symbolic link.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (file.get() < 0) {
        // A secret that was never stored is an ordinary result, so it isn't logged.
        if (errno != ENOENT) log::error("Could not read secret " + quoted(name) + ": " + systemError());
        return std::nullopt;
    }
    struct stat info {};
    // Checks the open descriptor, not the path, so the file examined is the one read below. A size
    // of exactly 65536 bytes still passes.
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid() ||
        static_cast<std::size_t>(info.st_size) > maxSecretBytes) {
        log::error("Refused to read secret " + quoted(name) + ": " + path.string() +
                   " is not a small regular file of this user");
        return std::nullopt;
    }
    // Any group or other permission bit counts: 0640 & 077 is 040, so the mode is tightened and
    // reading goes on.
    if ((info.st_mode & 077) != 0) {
        log::error("Secret file " + path.string() + " was readable by others; restricted to the user");
        ::fchmod(file.get(), 0600);
    }
    std::string value(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t done = 0;
    while (done < value.size()) {
        const ssize_t got = ::read(file.get(), value.data() + done, value.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            log::error("Could not read secret " + quoted(name) + ": " + systemError());
            return std::nullopt;
        }
        // The file became shorter after fstat(); the value is cut to the bytes read.
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    value.resize(done);
    log::hideSecret(value);
    log::info("Secret " + quoted(name) + " read");
    return value;
}

// Called by set() with the mutex held. mkdir() makes only the last path component, and an existing
// entry is accepted only if it is this user's directory.
bool FileSecretStore::folderForTheUserAlone(std::string_view name) const {
    const std::string refused = "Could not store secret " + quoted(name) + ": ";
    if (::mkdir(folder_.c_str(), 0700) != 0 && errno != EEXIST) {
        log::error(refused + "cannot create " + folder_.string() + ": " + systemError());
        return false;
    }
    struct stat info {};
    if (::stat(folder_.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
        log::error(refused + folder_.string() + " is not a folder of this user");
        return false;
    }
    if ((info.st_mode & 077) != 0) {
        if (::chmod(folder_.c_str(), 0700) != 0) {
            log::error(refused + "cannot restrict " + folder_.string() + " to the user: " + systemError());
            return false;
        }
        log::error("Secrets folder " + folder_.string() + " was open to others; restricted to the user");
    }
    return true;
}

bool FileSecretStore::set(std::string_view name, std::string_view value) {
    log::hideSecret(value);
    if (!validName(name)) {
        log::error("Refused to store secret " + quoted(name) + ": not a valid secret name");
        return false;
    }
    std::lock_guard lock(mutex_);
    if (!folderForTheUserAlone(name)) return false;
    // Written to a fresh 0600 file, then renamed over the old one: a reader
    // sees the old or the new secret, never a part.
    std::string temporary = (folder_ / ("." + std::string(name) + ".XXXXXX")).string();
    // mkostemp() replaces the X's in `temporary` itself, so the rename and unlink below use the
    // real file name.
    FileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (file.get() < 0) {
        log::error("Could not store secret " + quoted(name) + ": " + systemError());
        return false;
    }
    // The order matters: data reaches the disk before the rename exposes it. If a step fails, the
    // later ones are skipped and the old secret stays.
    const bool written = writeAll(file.get(), value) && ::fsync(file.get()) == 0 && file.close();
    const fs::path path = folder_ / name;
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        log::error("Could not store secret " + quoted(name) + ": " + systemError());
        ::unlink(temporary.c_str());
        return false;
    }
    log::info("Secret " + quoted(name) + " stored");
    return true;
}

bool FileSecretStore::erase(std::string_view name) {
    if (!validName(name)) {
        log::error("Refused to erase secret " + quoted(name) + ": not a valid secret name");
        return false;
    }
    std::lock_guard lock(mutex_);
    const fs::path path = folder_ / name;
    // A missing file counts as erased, so repeating the call succeeds.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        log::error("Could not erase secret " + quoted(name) + ": " + systemError());
        return false;
    }
    log::info("Secret " + quoted(name) + " erased");
    return true;
}

}  // namespace mill
