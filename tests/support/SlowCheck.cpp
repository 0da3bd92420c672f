/*
 * Starts a `restic check`, throttled to 64 KiB/s, on a background thread and records the process
 * the driver starts, so that kill() or the destructor can end it with SIGKILL and join the thread.
 */
#include "tests/support/SlowCheck.hpp"

#include "tests/support/ResticTestSupport.hpp"

#include <csignal>

namespace stowlark::test {

SlowCheck::SlowCheck(ResticDriver& driver, const ResticRepositoryReference& repository,
                     const std::filesystem::path& folder) {
    ResticDriver::RunParameters parameters;
    parameters.repository = repository;
    parameters.globalOptions = driver.globalOptions();
    // The download limit keeps the check reading, and holding its lock, for a long time.
    parameters.globalOptions->downloadLimitKiBps = 64;
    // onProcess runs on the driver's thread, so the shared pointer is stored under process_'s
    // lock.
    parameters.onProcess = [this](const std::shared_ptr<ResticProcess>& started) {
        process_.withLock([&](auto& held) { held = started; });
    };
    // The driver is captured by reference and must outlive this object; the parameters are copied
    // into the thread.
    thread_ = std::jthread([&driver, parameters] {
        driver.run(ResticCommand::check(std::nullopt, true), parameters);
    });
    locked_ = waitForLockFile(folder);
}

SlowCheck::~SlowCheck() {
    kill();
}

std::optional<pid_t> SlowCheck::processID() {
    return process_.withLock([](auto& held) -> std::optional<pid_t> {
        return held ? held->processIdentifier() : std::nullopt;
    });
}

void SlowCheck::kill() {
    // After an earlier kill the thread is no longer joinable, so a second call does nothing.
    if (!thread_.joinable()) {
        return;
    }
    // If the process has not started yet, no signal is sent and join waits for the run to end by
    // itself.
    if (const auto pid = processID()) {
        ::kill(*pid, SIGKILL);
    }
    thread_.join();
}

} // namespace stowlark::test
