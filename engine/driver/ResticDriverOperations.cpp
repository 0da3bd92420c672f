/*
 * Each repository operation starts from operationParameters, adjusts the time limit, capture or
 * options, runs one restic command through the run core, and either throws the Run's error or
 * builds a typed result from its messages or raw output. Operations that only read
 * (repositoryConfig, locks) swap in lockFreeOptions, so no lock is taken or awaited. stats and
 * check pass the error to their result builders instead of throwing it here. check calls runCore
 * directly to hand restic its own cache folder, and locks runs one command to list lock ids, then
 * one more per id.
 */
#include "engine/driver/ResticDriver.hpp"

#include "engine/output/ResticJSONStream.hpp"
#include "engine/process/OwnedFolder.hpp"

#include <sstream>

namespace stowlark {

namespace {

// Throws a copy of the run's StowlarkError; a run without an error returns normally, so callers
// can go on to read its messages or output.
void throwIfFailed(const ResticDriver::Run& run) {
    if (run.error) {
        throw *run.error;
    }
}

} // namespace

// Every operation stops restic early on refused credentials or a full destination; no operation
// sets a timeout here, so one left unset means no time limit.
ResticDriver::RunParameters
ResticDriver::operationParameters(const ResticRepositoryReference& repository) {
    RunParameters parameters;
    parameters.repository = repository;
    parameters.stoppingOnPermanentFailure = true;
    return parameters;
}

// Starts from the driver's options as they are at this call, so a later setGlobalOptions does not
// reach a run already prepared with them.
ResticGlobalOptions ResticDriver::lockFreeOptions() const {
    ResticGlobalOptions options = globalOptions();
    options.noLock = true;
    options.retryLock.reset();
    return options;
}

std::string ResticDriver::initializeRepository(const ResticRepositoryReference& repository,
                                               std::stop_token stopToken) {
    auto parameters = operationParameters(repository);
    parameters.timeout = 300;
    // The time limit is 300 seconds.
    const Run run = this->run(ResticCommand::initialize("stable"), parameters, stopToken);
    throwIfFailed(run);
    // The first Initialized message that carries an id wins; those without one are passed over.
    for (const auto& message : run.messages) {
        if (const auto* initialized = message.get_if<ResticMessage::Initialized>();
            initialized && initialized->repositoryID) {
            return *initialized->repositoryID;
        }
    }
    // restic 0.14 prints "created restic repository 3874439519 at …" as text, with a short
    // identifier only; the configuration holds the whole one.
    if (!capabilities().initPrintsJSON) {
        return repositoryConfig(repository, 300, stopToken).id;
    }
    // A restic that prints JSON for init but sent no id is treated as malformed output rather than
    // falling back to the configuration.
    throw StowlarkError::malformedResticOutput("`restic init` reported no repository id");
}

ResticRepositoryConfig ResticDriver::repositoryConfig(const ResticRepositoryReference& repository,
                                                      double timeout, std::stop_token stopToken) {
    auto parameters = operationParameters(repository);
    parameters.capturingStandardOutput = true;
    parameters.timeout = timeout;
    // Recognising a backup reads one file: a lock, and the wait for one, would let a lock
    // that another computer left stop this computer from connecting.
    ResticGlobalOptions options = lockFreeOptions();
    // try_emplace leaves any s3.retries the caller already set and adds "1" only when absent.
    options.extendedOptions.try_emplace("s3.retries", "1");
    parameters.globalOptions = std::move(options);
    const Run run = this->run(ResticCommand::catConfig(), parameters, stopToken);
    throwIfFailed(run);
    // Absent or empty output is refused before decoding, so the decoder never sees an empty
    // document.
    if (!run.rawStdout || run.rawStdout->empty()) {
        throw StowlarkError::malformedResticOutput("`restic cat config` produced no output");
    }
    return ResticJSONStream(maximumLineLength).decodeObject<ResticRepositoryConfig>(*run.rawStdout);
}

RepositoryStats ResticDriver::stats(const ResticRepositoryReference& repository,
                                    const std::vector<std::string>& snapshots,
                                    ResticCommand::StatsMode mode, std::stop_token stopToken) {
    auto parameters = operationParameters(repository);
    parameters.capturingStandardOutput = true;
    parameters.timeout = 1800;
    const Run run = this->run(ResticCommand::stats(snapshots, mode), parameters, stopToken);
    // The builder gets both the error and the raw output; this function itself throws nothing from
    // the run.
    return makeRepositoryStats(run.error, run.rawStdout);
}

CheckResult ResticDriver::check(const ResticRepositoryReference& repository,
                                const std::optional<std::string>& readDataSubset, bool readAllData,
                                const ProgressHandler& onProgress, std::stop_token stopToken,
                                std::optional<std::int64_t> downloadLimitKiBps) {
    auto parameters = operationParameters(repository);
    // Without a limit, parameters.globalOptions stays absent and runCore takes the driver's
    // options when the run starts.
    if (downloadLimitKiBps) {
        ResticGlobalOptions options = globalOptions();
        options.downloadLimitKiBps = downloadLimitKiBps;
        parameters.globalOptions = std::move(options);
    }
    // onProgress is captured by value, and the lambda runs on a reading thread for every decoded
    // message.
    parameters.onMessage = [onProgress](const ResticMessage& message) {
        forwardProgress(message, onProgress);
    };
    // restic before 0.18 prints text for "check --json": the result then rests on the exit
    // status and the error mapping, which finds damaged and missing packs in that text.
    // restic names a check's temporary cache at random: in a folder named after this process,
    // one left by a check killed with the application can be told from a running check's.
    const OwnedFolder cache(cacheDirectory_, checkCacheFolderPrefix);
    // In runCore the override replaces the cache folder only when the options name one; it is also
    // the process's cache directory.
    const Run run = runCore(ResticCommand::check(readDataSubset, readAllData), parameters,
                            stopToken, capabilities(), cache.folder);
    return makeCheckResult(run.error, run.messages, run.outcome.duration, readAllData,
                           readDataSubset);
}

void ResticDriver::unlock(const ResticRepositoryReference& repository, bool removeAll,
                          std::stop_token stopToken) {
    auto parameters = operationParameters(repository);
    parameters.timeout = 300;
    throwIfFailed(this->run(ResticCommand::unlock(removeAll), parameters, stopToken));
}

std::vector<ResticLock> ResticDriver::locks(const ResticRepositoryReference& repository,
                                            std::stop_token stopToken) {
    auto parameters = operationParameters(repository);
    parameters.capturingStandardOutput = true;
    parameters.timeout = 300;
    // Reading the locks must not wait for them, nor add one of its own.
    parameters.globalOptions = lockFreeOptions();
    // The same parameters serve every cat lock below, so each read is lock-free and captured too,
    // with its own 300-second limit.
    const Run listed = this->run(ResticCommand::listLocks(), parameters, stopToken);
    throwIfFailed(listed);
    std::vector<ResticLock> locks;
    // An empty or absent listing yields no locks; blank lines are skipped.
    std::istringstream lines(listed.rawStdout.value_or(""));
    for (std::string id; std::getline(lines, id);) {
        if (id.empty()) {
            continue;
        }
        // A failure reading any one lock throws, and the locks already read are lost.
        const Run read = this->run(ResticCommand::catLock(id), parameters, stopToken);
        throwIfFailed(read);
        auto lock = ResticJSONStream(maximumLineLength)
                        .decodeObject<ResticLock>(read.rawStdout.value_or(""));
        // The id comes from the listing line and replaces whatever the decoded object held.
        lock.id = id;
        locks.push_back(std::move(lock));
    }
    return locks;
}

void ResticDriver::forget(const ResticRepositoryReference& repository,
                          const RetentionPolicy& policy, const std::optional<std::string>& host,
                          bool prune, bool dryRun, std::stop_token stopToken) {
    // The policy is judged before any process is made, so a refused policy never starts restic.
    if (!policy.isSafe()) {
        throw StowlarkError::resticFailed(
            0, "refusing to run forget with a policy that would keep no snapshots");
    }
    throwIfFailed(this->run(ResticCommand::forget(policy, host, {}, prune, dryRun),
                            operationParameters(repository), stopToken));
}

void ResticDriver::prune(const ResticRepositoryReference& repository, bool dryRun,
                         const std::optional<std::string>& maxUnused, std::stop_token stopToken) {
    throwIfFailed(this->run(ResticCommand::prune(dryRun, maxUnused),
                            operationParameters(repository), stopToken));
}

} // namespace stowlark
