#pragma once

#include "engine/output/ResticOutputStreams.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace stowlark {

/// ResticProcessConfiguration is everything one run of restic needs.
struct ResticProcessConfiguration {
    std::filesystem::path executable;
    std::vector<std::string> arguments;
    /// environment is laid over the base child environment and wins over it.
    std::map<std::string, std::string> environment;
    /// password, when present, is served through a password channel, never the environment.
    std::optional<std::string> password;
    std::optional<std::filesystem::path> cacheDirectory;
    /// workingDirectory is carried along; the child starts in the application's own folder.
    std::optional<std::filesystem::path> workingDirectory;
    /// timeout in seconds; absent means no limit.
    std::optional<double> timeout;
    /// terminationGracePeriod is the seconds between the interrupt and the kill.
    double terminationGracePeriod = 0;

    bool operator==(const ResticProcessConfiguration&) const = default;
};

/// ResticProcessOutcome is how one restic child ended.
struct ResticProcessOutcome {
    std::int32_t exitCode = 0;                     // -1 when a signal ended restic
    std::optional<std::int32_t> terminatingSignal; // absent after a normal exit
    std::string standardError;                     // the kept standard error, decoded
    double duration = 0;                           // seconds from the spawn to the drain
    bool wasCanceled = false;                      // also set by a time-out
    bool timedOut = false;
    /// leftRunning: restic had not ended when the run returned. It was killed and is held in
    /// the kernel, by a file-system call on a folder that does not answer; it is reaped when
    /// that call returns, and exitCode and terminatingSignal then say nothing.
    bool leftRunning = false;

    /// isSuccess is true exactly for exit status 0 without a signal.
    bool isSuccess() const { return exitCode == 0 && !terminatingSignal; }
    bool operator==(const ResticProcessOutcome&) const = default;
};

/// ResticProcess runs restic once as a child process with a minimal environment, hands its
/// output on as it arrives, interrupts and then kills its process group on cancel or
/// time-out, and reports how it ended.
class ResticProcess {
public:
    using OutputHandler = ResticOutputStreams::OutputHandler;
    static constexpr std::size_t stderrCaptureLimit = ResticOutputStreams::stderrCaptureLimit;

    /// ResticProcess stores the configuration and starts nothing.
    explicit ResticProcess(ResticProcessConfiguration configuration);
    ~ResticProcess();
    ResticProcess(const ResticProcess&) = delete;
    ResticProcess& operator=(const ResticProcess&) = delete;

    /// run starts restic and returns once it has ended and its output has been handed on, or,
    /// once it was stopped and killed, when it has still not ended reapWait after the kill:
    /// the outcome is then leftRunning. The handlers are called on reading threads, possibly both
    /// at once, each stream's chunks in order. A stop request on stopToken cancels the run. Throws
    /// StowlarkError::resticUnavailable when restic cannot start, and the password channel's
    /// ChannelError unchanged. Call it once per instance.
    ResticProcessOutcome run(OutputHandler onStandardOutput, OutputHandler onStandardError,
                             std::stop_token stopToken = {});

    /// cancel interrupts restic's process group, and kills it after the grace period; before
    /// the launch it only marks the run, after the end it does nothing. Safe from any thread
    /// and more than once.
    void cancel();

    /// isRunning is true from the spawn until the run returns.
    bool isRunning() const;

    /// whenEnded calls ended once restic has ended and been reaped: at once when it has, or
    /// never started, otherwise on the thread that reaps it. It keeps what it needs, so the
    /// call comes also after this object is gone.
    void whenEnded(std::function<void()> ended) const;

    /// reapWait is how long a run waits for a killed restic to end before it returns without
    /// it. A killed process is reaped within milliseconds; one that is not after seconds is
    /// held in the kernel by a file-system call that does not return (a network mount whose
    /// server is stopped), for as long as that call lasts.
    static constexpr double reapWait = 3;

    /// processIdentifier is restic's once it has been spawned.
    std::optional<std::int32_t> processIdentifier() const;

private:
    struct Control;
    std::map<std::string, std::string>
    childEnvironment(const std::optional<std::string>& passwordCommand) const;

    const ResticProcessConfiguration configuration_;
    // Shared with the timers, which hold it only weakly.
    std::shared_ptr<Control> control_;
};

} // namespace stowlark
