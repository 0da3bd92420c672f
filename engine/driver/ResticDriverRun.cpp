#include "core/text/Utf8.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "engine/output/BackupResult.hpp"
#include "engine/output/ErrorMapper.hpp"
#include "engine/output/ResticJSONStream.hpp"

#include <cstdlib>
#include <system_error>

namespace stowlark {

namespace {

bool isContinuationByte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// appendToWindow keeps the newest `limit` characters (code points, not bytes) of a text
// that is valid UTF-8.
void appendToWindow(std::string& window, std::string_view text, std::size_t limit) {
    window.append(text);
    std::size_t characters = 0;
    for (const char byte : window) {
        characters += isContinuationByte(byte) ? 0 : 1;
    }
    std::size_t cut = 0;
    for (std::size_t excess = characters > limit ? characters - limit : 0; excess > 0; --excess) {
        ++cut;
        while (cut < window.size() && isContinuationByte(window[cut])) {
            ++cut;
        }
    }
    window.erase(0, cut);
}

bool isAlwaysKept(const ResticMessage& message) {
    return message.is<ResticSummary>() || message.is<ResticItemError>() ||
           message.is<ResticMessage::ExitError>();
}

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

} // namespace

struct ResticDriver::RunState {
    RunState(const RunParameters& parameters, TextHandler unrecognized)
        : capturing(parameters.capturingStandardOutput),
          keepingAllMessages(parameters.keepingAllMessages),
          stoppingOnPermanentFailure(parameters.stoppingOnPermanentFailure),
          repository(parameters.repository ? parameters.repository->location : std::string()),
          onUnrecognizedOutput(std::move(unrecognized)), onMessage(parameters.onMessage) {}

    const bool capturing;
    const bool keepingAllMessages;
    const bool stoppingOnPermanentFailure;
    const std::string repository;
    const TextHandler onUnrecognizedOutput;
    const MessageHandler& onMessage;

    Atomic<std::vector<ResticMessage>> keptMessages;
    Atomic<std::string> capturedOutput;
    Atomic<std::optional<StowlarkError>> earlyFailure;
    Atomic<std::string> errorWindow;
    // Each stream is fed by one reading thread only.
    ResticJSONStream outputStream{maximumLineLength};
    ResticJSONStream errorStream{maximumLineLength};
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
        capabilities.adapted(options));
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
    // 7. What the streams still hold.
    if (!state.capturing) {
        deliverMessages(state, state.outputStream.finish());
    }
    deliverMessages(state, state.errorStream.finish());
    // 8. Kept messages, then the early failure.
    Run run;
    run.outcome = outcome;
    run.messages =
        state.keptMessages.withLock([](std::vector<ResticMessage>& kept) { return kept; });
    auto earlyFailure =
        state.earlyFailure.withLock([](std::optional<StowlarkError>& found) { return found; });
    const bool stoppedEarly = earlyFailure.has_value();
    // 9. The run's error.
    run.error =
        earlyFailure
            ? std::move(earlyFailure)
            : ErrorMapper::map(ErrorMapper::Context{state.repository, outcome, run.messages});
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
        run.rawStdout = state.capturedOutput.withLock([](std::string& bytes) { return bytes; });
    }
    return run;
}

void ResticDriver::handleStandardOutput(RunState& state, std::string_view chunk) {
    if (state.capturing) {
        state.capturedOutput.withLock([&](std::string& bytes) { bytes.append(chunk); });
        return;
    }
    deliverMessages(state, state.outputStream.consume(chunk));
}

void ResticDriver::handleStandardError(RunState& state, std::string_view chunk) {
    deliverMessages(state, state.errorStream.consume(chunk));
    if (!state.stoppingOnPermanentFailure) {
        return;
    }
    if (state.earlyFailure.withLock(
            [](std::optional<StowlarkError>& found) { return found.has_value(); })) {
        return;
    }
    const std::string_view text = isValidUtf8(chunk) ? chunk : std::string_view();
    const std::string window = state.errorWindow.withLock([&](std::string& held) {
        appendToWindow(held, text, errorWindowLength);
        return held;
    });
    auto failure = ErrorMapper::permanentBackendFailure(window, state.repository);
    if (!failure) {
        return;
    }
    state.earlyFailure.withLock([&](std::optional<StowlarkError>& found) { found = failure; });
    if (const auto process = state.process.lock()) {
        process->cancel();
    }
}

void ResticDriver::deliverMessages(RunState& state, std::vector<ResticMessage> batch) {
    if (batch.empty()) {
        return;
    }
    state.keptMessages.withLock([&](std::vector<ResticMessage>& kept) {
        for (const auto& message : batch) {
            if (state.keepingAllMessages || isAlwaysKept(message)) {
                kept.push_back(message);
            }
        }
    });
    for (const auto& message : batch) {
        const auto* unrecognized = message.get_if<ResticMessage::Unrecognized>();
        if (unrecognized && !unrecognized->messageType.empty() && state.onUnrecognizedOutput) {
            state.onUnrecognizedOutput(unrecognized->messageType + ": " + unrecognized->raw);
        }
        if (state.onMessage) {
            state.onMessage(message);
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
    std::error_code ignored;
    std::filesystem::create_directories(shared.parent_path(), ignored);
    std::string pattern = shared.string() + "-retry-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        return std::nullopt;
    }
    return std::filesystem::path(pattern);
}

} // namespace stowlark
