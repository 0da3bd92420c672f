#include "core/system/Hostname.hpp"
#include "core/system/PrivateFolders.hpp"
#include "core/system/ProcessLiveness.hpp"
#include "engine/driver/KeptMessages.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "engine/output/BackupResult.hpp"
#include "engine/output/ErrorMapper.hpp"
#include "engine/output/ResticJSONStream.hpp"

#include <fmt/format.h>

#include <cstdlib>
#include <system_error>

namespace stowlark {

namespace {

// RemovedFolder removes a folder with everything in it when it goes away; failures are
// ignored.
struct RemovedFolder {
    std::optional<std::filesystem::path> folder;
    ~RemovedFolder() {
        if (folder) {
            std::error_code ignored;
            std::filesystem::remove_all(*folder, ignored);
        }
    }
};

// CapturedOutput is standard output kept as raw bytes, up to a limit.
struct CapturedOutput {
    std::string bytes;
    bool overflowed = false;

    // append keeps the chunk while the output stays within the limit; false once it has
    // passed it, from when on nothing more is kept.
    bool append(std::string_view chunk, std::size_t limit) {
        overflowed = overflowed || bytes.size() + chunk.size() > limit;
        if (!overflowed) {
            bytes.append(chunk);
        }
        return !overflowed;
    }
};

// withLockHolderJudged is the error with its lock marked as left by an ended process when
// the lock names this computer and a process that no longer runs, as restic's unlock judges it.
std::optional<StowlarkError> withLockHolderJudged(std::optional<StowlarkError> error) {
    const auto* locked = error ? error->getIf<StowlarkError::RepositoryLocked>() : nullptr;
    if (locked == nullptr || locked->info.processEnded ||
        !LockInfo::heldByEndedProcess(locked->info.hostname, locked->info.processID,
                                      Hostname::current(), isProcessAlive)) {
        return error;
    }
    auto info = locked->info;
    info.processEnded = true;
    return StowlarkError::repositoryLocked(std::move(info));
}

} // namespace

struct ResticDriver::RunState {
    RunState(const RunParameters& parameters, TextHandler unrecognized)
        : capturing(parameters.capturingStandardOutput),
          capturedOutputLimit(parameters.capturedOutputLimit),
          stoppingOnPermanentFailure(parameters.stoppingOnPermanentFailure),
          repository(parameters.repository ? parameters.repository->location : std::string()),
          onUnrecognizedOutput(std::move(unrecognized)), onMessage(parameters.onMessage),
          onStandardOutput(parameters.onStandardOutput) {}

    const bool capturing;
    const std::size_t capturedOutputLimit;
    const bool stoppingOnPermanentFailure;
    const std::string repository;
    const TextHandler onUnrecognizedOutput;
    const MessageHandler& onMessage;
    const OutputHandler& onStandardOutput;

    Atomic<KeptMessages> keptMessages;
    Atomic<CapturedOutput> capturedOutput;
    Atomic<std::optional<StowlarkError>> earlyFailure;
    // Each stream is fed by one reading thread only; the handlers are made once, so that
    // no chunk pays for making them.
    ResticJSONStream outputStream{maximumLineLength};
    ResticJSONStream errorStream{maximumLineLength};
    const ResticJSONStream::MessageHandler onOutputMessage = [this](const ResticMessage& message) {
        deliverMessage(*this, message);
    };
    const ResticJSONStream::MessageHandler onErrorMessage = [this](const ResticMessage& message) {
        deliverMessage(*this, message);
        judgeErrorLine(*this, message);
    };
    // Held without keeping the process alive.
    std::weak_ptr<ResticProcess> process;
};

ResticDriver::Run ResticDriver::run(const ResticCommand& command, RunParameters parameters,
                                    std::stop_token stopToken) {
    return runCore(command, parameters, std::move(stopToken), capabilities(), std::nullopt);
}

ResticDriver::Run ResticDriver::runCore(const ResticCommand& command,
                                        const RunParameters& parameters, std::stop_token stopToken,
                                        const ResticCapabilities& capabilities,
                                        const std::optional<std::filesystem::path>& cacheOverride) {
    // 1. Options.
    ResticGlobalOptions options = parameters.globalOptions.value_or(globalOptions());
    if (cacheOverride && options.cacheDirectory) {
        options.cacheDirectory = cacheOverride;
    }
    // 2. Argument list, without what the installed restic lacks.
    const auto& repository = parameters.repository;
    const auto arguments = capabilities.adapted(command).argv(
        repository ? std::optional(repository->location) : std::nullopt,
        capabilities.adapted(options, command.subcommand));
    // 3. Runner configuration.
    ResticProcessConfiguration configuration{
        executable_,
        arguments,
        repository ? repository->environment : std::map<std::string, std::string>{},
        repository ? std::optional(repository->password) : std::nullopt,
        cacheOverride.value_or(cacheDirectory_),
        std::nullopt,
        parameters.timeout,
        terminationGracePeriod};
    // 4. The run's state.
    RunState state(parameters, onUnrecognizedOutput());
    // 5. The process, handed out before it starts.
    const auto process = std::make_shared<ResticProcess>(std::move(configuration));
    state.process = process;
    if (parameters.onProcess) {
        parameters.onProcess(process);
    }
    // 6. The run itself; the runner's failures pass through.
    const ResticProcessOutcome outcome = process->run(
        [&state](std::string_view chunk) { handleStandardOutput(state, chunk); },
        [&state](std::string_view chunk) { handleStandardError(state, chunk); }, stopToken);
    // A restic left running is held in a call on its repository that does not return; the
    // location is told as held until the kernel lets restic go and it is reaped.
    if (outcome.leftRunning) {
        leftRunning_->withLock(
            [&](std::multiset<std::string>& held) { held.insert(state.repository); });
        process->whenEnded([held = leftRunning_, location = state.repository] {
            held->withLock([&](std::multiset<std::string>& locations) {
                if (const auto found = locations.find(location); found != locations.end()) {
                    locations.erase(found);
                }
            });
        });
    }
    // 7. What the streams still hold.
    if (!state.capturing && !state.onStandardOutput) {
        state.outputStream.finish(state.onOutputMessage);
    }
    state.errorStream.finish(state.onErrorMessage);
    // 8. Kept messages, then the early failure.
    Run run;
    run.outcome = outcome;
    run.messages = state.keptMessages.withLock([&run](KeptMessages& kept) {
        run.unkeptItemErrors = kept.unkeptItemErrors();
        return kept.take();
    });
    auto earlyFailure =
        state.earlyFailure.withLock([](std::optional<StowlarkError>& found) { return found; });
    const bool stoppedEarly = earlyFailure.has_value();
    // 9. The run's error.
    run.error = withLockHolderJudged(earlyFailure ? std::move(earlyFailure)
                                                  : ErrorMapper::map(ErrorMapper::Context{
                                                        state.repository, outcome, run.messages}));
    if (const auto* hostKey =
            run.error ? run.error->getIf<StowlarkError::HostKeyUnverified>() : nullptr;
        hostKey != nullptr && repository && !repository->knownHost.empty()) {
        // ssh's text names the host as it was asked; the fix names the key's exact entry.
        run.error = StowlarkError::hostKeyUnverified(hostKey->repository, hostKey->changed,
                                                     hostKey->detail, repository->knownHost);
    }
    if (const auto* incomplete =
            run.error ? run.error->getIf<StowlarkError::IncompleteBackup>() : nullptr;
        incomplete != nullptr && run.unkeptItemErrors > 0) {
        run.error = StowlarkError::incompleteBackup(
            incomplete->unreadableCount + run.unkeptItemErrors, incomplete->examples);
    }
    // 10. One more run with a fresh cache, when the cache was unusable.
    if (shouldRetryAfterClearingCache(run, parameters, stoppedEarly, stopToken)) {
        if (const auto handler = onUnrecognizedOutput()) {
            handler(std::string(cacheRetryNotice));
        }
        const RemovedFolder privateFolder{privateCacheFolder()};
        RunParameters retry = parameters;
        retry.isCacheRetry = true;
        return runCore(command, retry, stopToken, capabilities,
                       privateFolder.folder ? privateFolder.folder : cacheOverride);
    }
    // 11. The result.
    if (state.capturing) {
        run.rawStdout = state.capturedOutput.withLock(
            [](CapturedOutput& captured) { return std::move(captured.bytes); });
    }
    return run;
}

std::vector<std::string> ResticDriver::leftRunning() const {
    return leftRunning_->withLock([](const std::multiset<std::string>& held) {
        return std::vector<std::string>(held.begin(), held.end());
    });
}

bool ResticDriver::isLeftRunning(const std::string& location) const {
    return leftRunning_->withLock(
        [&](const std::multiset<std::string>& held) { return held.contains(location); });
}

void ResticDriver::handleStandardOutput(RunState& state, std::string_view chunk) {
    if (state.onStandardOutput) {
        state.onStandardOutput(chunk);
    } else if (!state.capturing) {
        state.outputStream.consume(chunk, state.onOutputMessage);
    } else if (!state.capturedOutput.withLock([&](CapturedOutput& captured) {
                   return captured.append(chunk, state.capturedOutputLimit);
               })) {
        // Nothing restic prints in one answer is this large; holding more would let its
        // output take the memory of the whole application.
        stopEarly(state, StowlarkError::malformedResticOutput(
                             fmt::format("restic printed more than the {} MiB of output that "
                                         "are read from it",
                                         state.capturedOutputLimit / (1024 * 1024))));
    }
}

void ResticDriver::handleStandardError(RunState& state, std::string_view chunk) {
    state.errorStream.consume(chunk, state.onErrorMessage);
}

void ResticDriver::deliverMessage(RunState& state, const ResticMessage& message) {
    if (KeptMessages::isKept(message)) {
        state.keptMessages.withLock([&](KeptMessages& kept) { kept.keep(message); });
    }
    const auto* unrecognized = message.get_if<ResticMessage::Unrecognized>();
    if (unrecognized && !unrecognized->messageType.empty() && state.onUnrecognizedOutput) {
        state.onUnrecognizedOutput(unrecognized->messageType + ": " + unrecognized->raw);
    }
    if (state.onMessage) {
        state.onMessage(message);
    }
}

void ResticDriver::judgeErrorLine(RunState& state, const ResticMessage& message) {
    // Whole lines only, and never an item error's: its text names a file, and a file named
    // "Not enough space.txt" says nothing about the destination.
    const std::string* text = nullptr;
    if (const auto* unrecognized = message.get_if<ResticMessage::Unrecognized>()) {
        text = &unrecognized->raw;
    } else if (const auto* exitError = message.get_if<ResticMessage::ExitError>()) {
        text = &exitError->message;
    }
    if (text == nullptr || !state.stoppingOnPermanentFailure ||
        state.earlyFailure.withLock(
            [](std::optional<StowlarkError>& found) { return found.has_value(); })) {
        return;
    }
    if (auto failure = ErrorMapper::permanentBackendFailure(*text, state.repository)) {
        stopEarly(state, std::move(*failure));
    }
}

void ResticDriver::stopEarly(RunState& state, StowlarkError failure) {
    const bool first = state.earlyFailure.withLock([&](std::optional<StowlarkError>& found) {
        if (found) {
            return false;
        }
        found = std::move(failure);
        return true;
    });
    if (first) {
        if (const auto process = state.process.lock()) {
            process->cancel();
        }
    }
}

bool ResticDriver::shouldRetryAfterClearingCache(const Run& run, const RunParameters& parameters,
                                                 bool stoppedEarly,
                                                 const std::stop_token& stopToken) const {
    // A run that was canceled, timed out or stopped early ended for a reason a fresh cache
    // does not cure; running restic again would override the caller's decision.
    const bool endedOnRequest = run.outcome.wasCanceled || run.outcome.timedOut || stoppedEarly ||
                                stopToken.stop_requested();
    // restic 0.14 only warns "unable to open cache" and goes on without one: a backup that
    // ran to its end (its summary came, exit 0 or 3 for unreadable files) saved its snapshot,
    // and running it again would save a second one.
    const auto& outcome = run.outcome;
    const bool ranToItsEnd = !outcome.terminatingSignal &&
                             (outcome.exitCode == 0 || outcome.exitCode == 3) &&
                             lastSummary(run.messages) != nullptr;
    return run.error && !parameters.isCacheRetry && !endedOnRequest && !ranToItsEnd &&
           ErrorMapper::indicatesUnusableCache(outcome.standardError);
}

std::optional<std::filesystem::path> ResticDriver::privateCacheFolder() const {
    std::filesystem::path shared = cacheDirectory_;
    if (!shared.has_filename()) {
        shared = shared.parent_path();
    }
    tryCreatePrivateFolders(shared.parent_path());
    std::string pattern = shared.string() + "-retry-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        return std::nullopt;
    }
    return std::filesystem::path(pattern);
}

} // namespace stowlark
