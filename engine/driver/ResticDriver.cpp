/*
 * Drives restic: it holds the executable, the cache directory, the global options and the handler
 * for unrecognized output, with the last two guarded by locks. version() reads restic's version
 * once under call_once and keeps either the version text with the capabilities derived from it, or
 * the error. Later calls therefore return or rethrow that same result without running restic
 * again. capabilities() hides that error and returns whatever capabilities were stored.
 */
#include "engine/driver/ResticDriver.hpp"

#include "core/text/Utf8.hpp"

namespace stowlark {

namespace {

// An explicit cacheDirectory in the options wins; the driver's own directory only fills in an
// absent one.
ResticGlobalOptions withCacheDirectory(ResticGlobalOptions options,
                                       const std::filesystem::path& cacheDirectory) {
    if (!options.cacheDirectory) {
        options.cacheDirectory = cacheDirectory;
    }
    return options;
}

} // namespace

ResticDriver::ResticDriver(std::filesystem::path executable, std::filesystem::path cacheDirectory,
                           ResticGlobalOptions globalOptions)
    : executable_(std::move(executable)), cacheDirectory_(std::move(cacheDirectory)),
      globalOptions_(withCacheDirectory(std::move(globalOptions), cacheDirectory_)) {}

ResticGlobalOptions ResticDriver::globalOptions() const {
    // Returns a copy taken under the lock, so callers never share the stored options.
    return globalOptions_.withLock([](const ResticGlobalOptions& options) { return options; });
}

void ResticDriver::setGlobalOptions(ResticGlobalOptions options) {
    globalOptions_.withLock([&](ResticGlobalOptions& stored) { stored = std::move(options); });
}

ResticDriver::TextHandler ResticDriver::onUnrecognizedOutput() const {
    return onUnrecognizedOutput_.withLock([](const TextHandler& handler) { return handler; });
}

void ResticDriver::setOnUnrecognizedOutput(TextHandler handler) {
    onUnrecognizedOutput_.withLock([&](TextHandler& stored) { stored = std::move(handler); });
}

std::string ResticDriver::version() {
    // A StowlarkError is caught inside the callable so that call_once counts as done and the error
    // is stored. Any other exception would leave the flag unset, and the next call would try
    // again.
    std::call_once(versionRead_, [this] {
        try {
            version_ = readVersion();
            capabilities_ = ResticCapabilities::fromVersionText(*version_);
        } catch (const StowlarkError& error) {
            versionError_ = error;
        }
    });
    if (versionError_) {
        // Every later call rethrows the same stored error.
        throw *versionError_;
    }
    return *version_;
}

std::string ResticDriver::readVersion() {
    RunParameters parameters;
    parameters.capturingStandardOutput = true;
    parameters.timeout = 30;
    parameters.stoppingOnPermanentFailure = true;
    parameters.keepingAllMessages = true;
    // The version decides the capabilities, so it is read with what every restic accepts.
    const Run run =
        runCore(ResticCommand::version(), parameters, {}, ResticCapabilities{}, std::nullopt);
    if (run.error) {
        throw *run.error;
    }
    // Absent standard output counts as empty and ends in the error below.
    const std::string output = run.rawStdout.value_or("");
    std::vector<std::string_view> pieces;
    if (isValidUtf8(output)) {
        std::string_view rest = output;
        // Splits on single spaces, skips empty pieces, and stops after two. For "restic 0.16.4
        // compiled with go" the pieces are "restic" and "0.16.4", and "0.16.4" is returned. Output
        // that is not valid UTF-8 gives no pieces.
        while (!rest.empty() && pieces.size() < 2) {
            const auto end = rest.find(' ');
            // An end of 0 means the text starts with a space, which would give an empty piece.
            if (end != 0) {
                pieces.push_back(rest.substr(0, end));
            }
            if (end == std::string_view::npos) {
                break;
            }
            rest.remove_prefix(end + 1);
        }
    }
    if (pieces.size() < 2) {
        throw StowlarkError::malformedResticOutput(
            "could not read a version from `restic version`");
    }
    return std::string(pieces[1]);
}

void ResticDriver::assertPinnedVersion() {
    const std::string found = version();
    // Exact text comparison, so "0.17.1" does not match a pinned "0.17.1-dev".
    if (found != pinnedVersion) {
        throw StowlarkError::resticUnavailable(
            ResticUnavailableReason::versionMismatch(found, std::string(pinnedVersion)));
    }
}

ResticCapabilities ResticDriver::capabilities() {
    try {
        version();
    } catch (const StowlarkError&) {
        // The operation's own run reports why restic cannot be used; command lines are then
        // those every supported restic accepts.
    }
    // When the version could not be read, capabilities_ holds whatever it held before, since the
    // failed run never assigned it.
    return capabilities_;
}

void ResticDriver::forwardProgress(const ResticMessage& message,
                                   const ProgressHandler& onProgress) {
    // Only status messages reach the handler, and only when a handler is set.
    if (const auto* status = message.get_if<ResticStatus>(); status && onProgress) {
        onProgress(*status);
    }
}

} // namespace stowlark
