#pragma once

#include <atomic>
#include <filesystem>
#include <sys/types.h>

namespace stowlark::test {

/// HungMount is a FUSE file system whose server stopped answering, as an sshfs mount whose
/// SFTP server was stopped: the server, a process of its own, takes every request from the
/// kernel and answers none. A call on the mount blocks in the kernel, and a process blocked
/// there is not ended by SIGKILL: it cannot be reaped until the server goes. release ends the
/// server, and the kernel then fails every call that waits. Needs root (it mounts).
class HungMount {
public:
    /// HungMount mounts the file system on folder, which it makes; throws std::runtime_error
    /// when it cannot.
    explicit HungMount(std::filesystem::path folder);
    /// ~HungMount releases the calls that wait and unmounts.
    ~HungMount();
    HungMount(const HungMount&) = delete;
    HungMount& operator=(const HungMount&) = delete;

    const std::filesystem::path& folder() const { return folder_; }

    /// requestsTaken is how many requests the server has taken and left unanswered. A caller
    /// whose request is taken can no longer be killed; one whose request still waits in the
    /// kernel's queue can.
    int requestsTaken() const { return taken_->load(); }

    /// release ends the server: every call waiting on the mount fails at once, and later ones
    /// fail without waiting. Later calls do nothing.
    void release();

private:
    std::filesystem::path folder_;
    pid_t server_ = -1;
    // In memory shared with the server.
    std::atomic<int>* taken_ = nullptr;
};

} // namespace stowlark::test
