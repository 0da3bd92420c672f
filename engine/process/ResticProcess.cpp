/*
 * Runs restic once as a child and waits for its end, bounding the wait only after a kill. The
 * executable is checked first. A password is put in a channel whose read end the launch hands
 * over. The child runs with a fixed environment and is published in a shared Control. Cancels, the
 * time-out timer and the kill timer all act through Control's flags under one lock, so a cancel
 * from any thread sends exactly one interrupt. Termination arrives from the reaping thread through
 * a condition variable, which run waits on. Timers and callbacks hold Control weakly, so they may
 * fire after the run without keeping it alive.
 */
#include "engine/process/ResticProcess.hpp"

#include "core/model/StowlarkError.hpp"
#include "core/system/Atomic.hpp"
#include "engine/process/ChildProcess.hpp"
#include "engine/process/OneShotTimer.hpp"
#include "engine/process/PasswordChannel.hpp"
#include "engine/process/Seconds.hpp"

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace stowlark {
namespace {

static_assert(PasswordChannel::childDescriptor == ChildProcess::inheritedDescriptorNumber,
              "the password command reads the descriptor the launch hands over");

// stat follows links, so a link to a program passes, while a directory with its execute bit set
// fails S_ISREG; access checks the real user's permission.
bool isExecutableFile(const std::filesystem::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// signalGroup signals the child's whole process group, or the child alone when the group
// is gone; other failures change nothing the run could act on.
void signalGroup(std::int32_t processIdentifier, int signal) {
    // A negative identifier addresses the process group with that number; ESRCH means no such
    // group exists, so only then is the single process tried, and errors such as EPERM are
    // dropped.
    if (::kill(-processIdentifier, signal) != 0 && errno == ESRCH) {
        ::kill(processIdentifier, signal);
    }
}

} // namespace

// enable_shared_from_this lets the kill timer capture weak_from_this, which is only non-empty
// because the constructor of ResticProcess creates Control with make_shared.
struct ResticProcess::Control : std::enable_shared_from_this<Control> {
    // launched is set by run after the launch, canceled by the first cancel, timedOut by the
    // time-out timer just before it cancels, and finished once the wait has ended.
    struct State {
        bool launched = false;
        bool canceled = false;
        bool timedOut = false;
        bool finished = false;
    };

    explicit Control(double terminationGracePeriod)
        : terminationGracePeriod(terminationGracePeriod) {}

    std::shared_ptr<ChildProcess> currentChild() {
        return child.withLock([](std::shared_ptr<ChildProcess>& value) { return value; });
    }

    void cancel() {
        // One locked step, so that exactly one of cancel and the launch sends the interrupt.
        const bool interrupt = state.withLock([](State& s) {
            // exchange answers the old flag, so a second cancel finds it set and sends nothing; a
            // cancel before the launch only marks the run, and run then sees canceled when it sets
            // launched.
            const bool first = !std::exchange(s.canceled, true);
            return first && s.launched && !s.finished;
        });
        if (interrupt) {
            sendInterrupt();
        }
    }

    void sendInterrupt() {
        // Nothing is signalled when no child was published or it has already been reaped.
        const auto process = currentChild();
        if (!process || process->termination()) {
            return;
        }
        signalGroup(process->processIdentifier(), SIGINT);
        // The timer captures Control weakly: Control owns the timer, so a strong capture would
        // keep Control alive through its own member.
        killTimer.withLock([&](std::optional<OneShotTimer>& timer) {
            timer.emplace(durationFromSeconds(terminationGracePeriod),
                          [weakControl = weak_from_this()] {
                              if (const auto control = weakControl.lock()) {
                                  control->killIfRunning();
                              }
                          });
        });
    }

    void killIfRunning() {
        const auto process = currentChild();
        // killedAt is recorded only when a kill was sent, since it is what starts awaitEnd's
        // bounded second wait.
        if (process && !process->termination()) {
            signalGroup(process->processIdentifier(), SIGKILL);
            {
                std::lock_guard lock(endLock);
                killedAt = std::chrono::steady_clock::now();
            }
            endChanged.notify_all();
        }
    }

    // Runs on the thread that reaps the child, through the callback run registers.
    void terminated(const ChildProcess::Termination& how) {
        {
            std::lock_guard lock(endLock);
            termination = how;
        }
        endChanged.notify_all();
    }

    // awaitEnd waits for the child's end; once it was killed, for reapWait more at most.
    std::optional<ChildProcess::Termination> awaitEnd() {
        std::unique_lock lock(endLock);
        // The predicate covers spurious wake-ups; this first wait has no limit, so an unkilled
        // restic is waited for as long as it runs.
        endChanged.wait(lock, [this] { return termination || killedAt; });
        if (!termination) {
            // Killed at time t, the wait ends by t plus 3 seconds; an empty answer then becomes
            // leftRunning.
            endChanged.wait_until(lock, *killedAt + durationFromSeconds(reapWait),
                                  [this] { return termination.has_value(); });
        }
        return termination;
    }

    const double terminationGracePeriod;
    // child is written once by run and read by cancel and the timers on other threads, hence the
    // lock.
    Atomic<std::shared_ptr<ChildProcess>> child;
    Atomic<State> state;
    Atomic<std::optional<OneShotTimer>> killTimer;
    // What the run waits for: the child's end, or its kill and then its end for a while.
    std::mutex endLock;
    std::condition_variable endChanged;
    std::optional<ChildProcess::Termination> termination;
    std::optional<std::chrono::steady_clock::time_point> killedAt;
};

ResticProcess::ResticProcess(ResticProcessConfiguration configuration)
    : configuration_(std::move(configuration)),
      control_(std::make_shared<Control>(configuration_.terminationGracePeriod)) {}

ResticProcess::~ResticProcess() = default;

std::map<std::string, std::string>
ResticProcess::childEnvironment(const std::optional<std::string>& passwordCommand) const {
    // Entries are applied in order, so the configuration's environment, laid last, overrides
    // everything, even PATH or RESTIC_PASSWORD_COMMAND.
    std::map<std::string, std::string> environment{
        {"PATH", "/usr/bin:/bin:/usr/sbin:/sbin"},
        {"LANG", "en_US.UTF-8"},
        {"LC_ALL", "en_US.UTF-8"},
    };
    for (const char* name : {"HOME", "TMPDIR"}) {
        if (const char* value = std::getenv(name)) {
            environment[name] = value;
        }
    }
    if (configuration_.cacheDirectory) {
        environment["RESTIC_CACHE_DIR"] = configuration_.cacheDirectory->string();
    }
    if (passwordCommand) {
        environment["RESTIC_PASSWORD_COMMAND"] = *passwordCommand;
    }
    for (const auto& [name, value] : configuration_.environment) {
        environment[name] = value;
    }
    return environment;
}

ResticProcessOutcome ResticProcess::run(OutputHandler onStandardOutput,
                                        OutputHandler onStandardError, std::stop_token stopToken) {
    const std::string path = configuration_.executable.string();
    // Checked before the password channel is made, so a missing program creates no pipe; a launch
    // that still fails is reported at the catch below.
    if (!isExecutableFile(configuration_.executable)) {
        throw StowlarkError::resticUnavailable(ResticUnavailableReason::notExecutable(path));
    }
    std::optional<PasswordChannel> channel;
    if (configuration_.password) {
        // The channel's constructor may throw ChannelError, which leaves run unchanged.
        channel.emplace(*configuration_.password);
    }
    const auto start = std::chrono::steady_clock::now();
    const auto environment = childEnvironment(
        channel ? std::optional(PasswordChannel::passwordCommand()) : std::nullopt);

    std::shared_ptr<ChildProcess> child;
    try {
        child = ChildProcess::launch(path, configuration_.arguments, environment,
                                     ChildProcess::GroupAtExit::ended,
                                     channel ? channel->readDescriptor() : -1);
    } catch (const ChildProcess::SpawnError& error) {
        throw StowlarkError::resticUnavailable(ResticUnavailableReason::launchFailed(error.what()));
    }
    // restic holds the password's pipe now; the application needs no copy of its end.
    if (channel) {
        channel->stop();
    }
    // The child is published before launched is set, so any cancel that sees launched also finds a
    // child to interrupt; in the other order the interrupt could be lost.
    control_->child.withLock([&](std::shared_ptr<ChildProcess>& value) { value = child; });
    const bool canceledBeforeLaunch = control_->state.withLock([](Control::State& s) {
        s.launched = true;
        return s.canceled;
    });

    ResticOutputStreams streams(*child, std::move(onStandardOutput), std::move(onStandardError));
    if (canceledBeforeLaunch) {
        control_->sendInterrupt();
    }
    std::optional<OneShotTimer> timeoutTimer;
    if (configuration_.timeout) {
        // timedOut is set before cancel so that when the cancel ends restic, run already reads
        // both flags as true.
        timeoutTimer.emplace(durationFromSeconds(*configuration_.timeout),
                             [weakControl = std::weak_ptr<Control>(control_)] {
                                 if (const auto control = weakControl.lock()) {
                                     control->state.withLock(
                                         [](Control::State& s) { s.timedOut = true; });
                                     control->cancel();
                                 }
                             });
    }

    // Captured weakly because the reaping thread may report the end after the run and this object
    // are gone.
    child->whenTerminated(
        [weakControl = std::weak_ptr<Control>(control_)](const ChildProcess::Termination& how) {
            if (const auto control = weakControl.lock()) {
                control->terminated(how);
            }
        });
    std::optional<ChildProcess::Termination> termination;
    {
        // A stop already requested runs the callback at once in this constructor; leaving the
        // block unregisters it, so later stop requests do nothing.
        std::stop_callback cancelOnStop(stopToken, [this] { cancel(); });
        termination = control_->awaitEnd();
    }
    const auto [canceled, timedOut] = control_->state.withLock([](Control::State& s) {
        // finished stops later cancels from signalling and makes isRunning false; the flags read
        // here are what the outcome reports.
        s.finished = true;
        return std::pair(s.canceled, s.timedOut);
    });

    // A restic left running keeps its pipes open: nothing more will come from them.
    streams.finishAfterExit(canceled, termination.has_value());
    auto standardError = streams.decodedStandardError();
    const double duration =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A time-out firing now only changes flags already read, since finished blocks its interrupt.
    timeoutTimer.reset();
    // restic has ended or been killed, so a pending kill would find nothing to do.
    control_->killTimer.withLock([](std::optional<OneShotTimer>& timer) { timer.reset(); });
    // Without a termination the status is unknown: exitCode -1, no signal, and leftRunning true.
    return ResticProcessOutcome{termination ? termination->exitCode : -1,
                                termination ? termination->signal : std::nullopt,
                                std::move(standardError),
                                duration,
                                canceled,
                                timedOut,
                                !termination};
}

void ResticProcess::cancel() {
    control_->cancel();
}

bool ResticProcess::isRunning() const {
    // False before run has launched restic and again once the wait has ended.
    return control_->state.withLock([](Control::State& s) { return s.launched && !s.finished; });
}

void ResticProcess::whenEnded(std::function<void()> ended) const {
    const auto child = control_->currentChild();
    // Before any launch there is no child to wait for, so ended runs at once on the caller's
    // thread.
    if (!child) {
        ended();
        return;
    }
    // The thread that reaps the child holds it only weakly: the waiter keeps it until then.
    child->whenTerminated(
        [child, ended = std::move(ended)](const ChildProcess::Termination&) { ended(); });
}

std::optional<std::int32_t> ResticProcess::processIdentifier() const {
    const auto child = control_->currentChild();
    return child ? std::optional(child->processIdentifier()) : std::nullopt;
}

} // namespace stowlark
