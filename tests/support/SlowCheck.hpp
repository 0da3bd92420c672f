#pragma once

#include "core/system/Atomic.hpp"
#include "engine/driver/ResticDriver.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

namespace stowlark::test {

/// SlowCheck is a `restic check` of this computer that reads all the data of a local
/// repository at 64 KiB/s, and so holds its exclusive lock for about a minute of every 4 MiB
/// stored, until it is killed; killed, it leaves its lock behind, as a crash would.
class SlowCheck {
public:
    /// SlowCheck starts the check and waits until its lock file is in the repository folder.
    SlowCheck(ResticDriver& driver, const ResticRepositoryReference& repository,
              const std::filesystem::path& folder);
    ~SlowCheck();
    SlowCheck(const SlowCheck&) = delete;
    SlowCheck& operator=(const SlowCheck&) = delete;

    /// locked: the check's lock file appeared.
    bool locked() const { return locked_; }
    std::optional<pid_t> processID();
    /// kill ends the check with SIGKILL and waits for it; its lock stays.
    void kill();

private:
    Atomic<std::shared_ptr<ResticProcess>> process_;
    std::jthread thread_;
    bool locked_ = false;
};

} // namespace stowlark::test
