#include "engine/process/PasswordChannel.hpp"

#include "core/model/Uuid.hpp"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace stowlark {
namespace {

using namespace std::chrono_literals;

// The writer writes into a FIFO whose reader may be gone; without this a vanished reader
// would end the whole application with SIGPIPE instead of failing one write with EPIPE.
// Children get their default signal handling back through the spawn attributes.
void ignoreBrokenPipeSignal() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_handler = SIG_IGN;
        sigemptyset(&action.sa_mask);
        sigaction(SIGPIPE, &action, nullptr);
    });
}

// sleepFor pauses, returning early when a stop is requested.
void sleepFor(std::stop_token stopToken, std::chrono::milliseconds duration) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    wake.wait_for(lock, stopToken, duration, [] { return false; });
}

bool isPlainPathCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
           c == '.' || c == '_' || c == '-';
}

std::string systemMessage(int code) {
    return std::system_category().message(code);
}

void writeAll(int descriptor, const SecretBytes& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(descriptor, bytes.data() + written, bytes.size() - written);
        if (count > 0) {
            written += static_cast<std::size_t>(count);
        } else if (errno != EINTR) {
            return;
        }
    }
}

constexpr std::string_view folderPrefix = "stowlark-pw-";

// ownerOf is the process a channel folder's name gives ("stowlark-pw-<pid>-<uuid>"), or 0
// for another name.
pid_t ownerOf(std::string_view name) {
    if (!name.starts_with(folderPrefix)) {
        return 0;
    }
    name.remove_prefix(folderPrefix.size());
    pid_t owner = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), owner);
    if (error != std::errc() || owner <= 0 || end == name.data() + name.size() || *end != '-') {
        return 0;
    }
    return owner;
}

bool processIsGone(pid_t process) {
    return ::kill(process, 0) != 0 && errno == ESRCH;
}

// removeChannelFolder removes the folder `name` in `parent` and the files in it, opened
// without following a link and only when it is a folder of this user's; a folder inside it
// is left, and the folder with it.
bool removeChannelFolder(int parent, const char* name) {
    const int folder = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
        return false;
    }
    struct stat info {};
    if (::fstat(folder, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(folder);
        return false;
    }
    DIR* entries = ::fdopendir(folder);
    if (entries == nullptr) {
        ::close(folder);
        return false;
    }
    while (const dirent* entry = ::readdir(entries)) {
        const std::string_view entryName = entry->d_name;
        if (entryName != "." && entryName != "..") {
            ::unlinkat(::dirfd(entries), entry->d_name, 0);
        }
    }
    ::closedir(entries);
    return ::unlinkat(parent, name, AT_REMOVEDIR) == 0;
}

} // namespace

const char* PasswordChannel::ChannelError::what() const noexcept {
    if (const auto* directory = get_if<CouldNotCreateDirectory>()) {
        return directory->description.c_str();
    }
    return std::get<CouldNotCreateFIFO>(value_).message.c_str();
}

std::filesystem::path PasswordChannel::temporaryDirectory() {
    const char* value = std::getenv("TMPDIR");
    const std::string_view tmpdir = value == nullptr ? "" : value;
    bool plain = !tmpdir.empty();
    for (const char c : tmpdir) {
        plain = plain && isPlainPathCharacter(c);
    }
    return plain ? std::filesystem::path(tmpdir) : std::filesystem::path("/tmp");
}

PasswordChannel::PasswordChannel(std::string_view password) {
    // The process's identifier in the name lets a later start remove the folder of a
    // process that was killed before it could.
    directory_ = temporaryDirectory() / (std::string(folderPrefix) + std::to_string(::getpid()) +
                                         "-" + Uuid::random().uuidString());
    if (::mkdir(directory_.c_str(), 0700) != 0) {
        throw ChannelError::couldNotCreateDirectory(systemMessage(errno));
    }
    fifo_ = directory_ / "pw";
    if (::mkfifo(fifo_.c_str(), 0600) != 0) {
        throw ChannelError::couldNotCreateFIFO(systemMessage(errno));
    }
    passwordBytes_ = SecretBytes(password, "\n");

    ignoreBrokenPipeSignal();
    writer_ = std::jthread([this, fifoPath = fifo_.string(),
                            bytes = passwordBytes_.copy()](std::stop_token stopToken) mutable {
        writerLoop(stopToken, stopped_, fifoPath, std::move(bytes));
    });
}

PasswordChannel::~PasswordChannel() {
    stop();
}

void PasswordChannel::writerLoop(std::stop_token stopToken, Atomic<bool>& stopped,
                                 const std::string& fifoPath, SecretBytes bytes) {
    // bytes is the writer's own copy; it is wiped when this function returns.
    while (!stopped.withLock([](bool& value) { return value; })) {
        const int descriptor = ::open(fifoPath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (descriptor >= 0) {
            const int flags = ::fcntl(descriptor, F_GETFL);
            if (flags >= 0) {
                ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
            }
            writeAll(descriptor, bytes);
            ::close(descriptor);
            sleepFor(stopToken, 20ms);
        } else if (errno == ENXIO || errno == EINTR) {
            // Nobody has the FIFO open for reading yet.
            sleepFor(stopToken, 15ms);
        } else {
            return;
        }
    }
}

int PasswordChannel::removeLeftovers() noexcept {
    const auto folder = temporaryDirectory();
    const int parent = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) {
        return 0;
    }
    DIR* entries = ::fdopendir(parent);
    if (entries == nullptr) {
        ::close(parent);
        return 0;
    }
    std::vector<std::string> leftovers;
    while (const dirent* entry = ::readdir(entries)) {
        const pid_t owner = ownerOf(entry->d_name);
        if (owner != 0 && owner != ::getpid() && processIsGone(owner)) {
            leftovers.emplace_back(entry->d_name);
        }
    }
    int removed = 0;
    for (const auto& name : leftovers) {
        removed += removeChannelFolder(::dirfd(entries), name.c_str()) ? 1 : 0;
    }
    ::closedir(entries);
    return removed;
}

void PasswordChannel::stop() {
    const bool wasStopped =
        stopped_.withLock([](bool& value) { return std::exchange(value, true); });
    if (wasStopped) {
        return;
    }
    passwordBytes_.wipe();
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
    // The writer wipes its own copy as it ends; waiting for it means no copy outlives stop.
    writer_.request_stop();
    if (writer_.joinable() && writer_.get_id() != std::this_thread::get_id()) {
        writer_.join();
    }
}

} // namespace stowlark
