#include "tests/support/HungMount.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/fuse.h>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace stowlark::test {

namespace {

// bufferSize is what one read of the device takes: the kernel refuses reads smaller than a
// request can be, which the maximum write of 4096 bytes answered at INIT keeps small.
constexpr std::size_t bufferSize = 256 * 1024;

// serve runs in the forked server. It answers INIT, so that the kernel sends requests, and takes
// every later one without answering it: a request the server has taken is waited for by its
// caller in a way that not even SIGKILL ends. Only system calls: the process was forked from a
// process with threads.
[[noreturn]] void serve(int device, char* buffer, std::atomic<int>& taken) {
    for (;;) {
        const ssize_t count = ::read(device, buffer, bufferSize);
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (count < static_cast<ssize_t>(sizeof(fuse_in_header))) {
            ::_exit(0);
        }
        fuse_in_header header{};
        std::memcpy(&header, buffer, sizeof header);
        if (header.opcode != FUSE_INIT) {
            if (header.opcode != FUSE_INTERRUPT && header.opcode != FUSE_FORGET &&
                header.opcode != FUSE_BATCH_FORGET) {
                taken.fetch_add(1);
            }
            continue;
        }
        fuse_init_in asked{};
        std::memcpy(&asked, buffer + sizeof header,
                    std::min(sizeof asked, static_cast<std::size_t>(count) - sizeof header));
        struct {
            fuse_out_header header;
            fuse_init_out init;
        } reply{};
        reply.header.len = sizeof reply;
        reply.header.unique = header.unique;
        reply.init.major = FUSE_KERNEL_VERSION;
        reply.init.minor = std::min<std::uint32_t>(asked.minor, FUSE_KERNEL_MINOR_VERSION);
        reply.init.max_readahead = asked.max_readahead;
        reply.init.max_write = 4096;
        if (::write(device, &reply, sizeof reply) != static_cast<ssize_t>(sizeof reply)) {
            ::_exit(1);
        }
    }
}

std::runtime_error failure(const std::string& step) {
    return std::runtime_error(step + ": " + std::strerror(errno));
}

} // namespace

HungMount::HungMount(std::filesystem::path folder) : folder_(std::move(folder)) {
    std::filesystem::create_directories(folder_);
    const int device = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (device < 0) {
        throw failure("cannot open /dev/fuse");
    }
    const std::string options =
        "fd=" + std::to_string(device) + ",rootmode=40000,user_id=0,group_id=0";
    if (::mount("stowlark-hung", folder_.c_str(), "fuse.stowlark-hung", MS_NOSUID | MS_NODEV,
                options.c_str()) != 0) {
        const auto error = failure("cannot mount a FUSE file system on " + folder_.string());
        ::close(device);
        throw error;
    }
    void* shared = ::mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE,
                          MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) {
        const auto error = failure("cannot map memory for the FUSE server");
        ::umount2(folder_.c_str(), MNT_DETACH);
        ::close(device);
        throw error;
    }
    static_assert(std::atomic<int>::is_always_lock_free, "shared with another process");
    taken_ = new (shared) std::atomic<int>(0);
    const auto buffer = std::make_unique<char[]>(bufferSize);
    const pid_t parent = ::getpid();
    server_ = ::fork();
    if (server_ == 0) {
        // The server holds the device alone, and no pipe of the tests' processes, whose ends
        // it would otherwise keep open; it goes when the test program goes.
        ::syscall(SYS_close_range, 3U, static_cast<unsigned>(device) - 1, 0U);
        ::syscall(SYS_close_range, static_cast<unsigned>(device) + 1, ~0U, 0U);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) {
            ::_exit(0);
        }
        serve(device, buffer.get(), *taken_);
    }
    ::close(device);
    if (server_ < 0) {
        const auto error = failure("cannot start the FUSE server");
        ::umount2(folder_.c_str(), MNT_DETACH);
        throw error;
    }
}

HungMount::~HungMount() {
    release();
    ::umount2(folder_.c_str(), MNT_DETACH);
    ::munmap(taken_, sizeof(std::atomic<int>));
}

void HungMount::release() {
    if (server_ <= 0) {
        return;
    }
    // The device's last holder gone, the kernel aborts the connection and fails every call.
    ::kill(server_, SIGKILL);
    while (::waitpid(server_, nullptr, 0) < 0 && errno == EINTR) {
    }
    server_ = -1;
}

} // namespace stowlark::test
