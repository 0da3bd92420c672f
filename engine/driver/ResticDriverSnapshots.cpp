#include "engine/driver/ResticDriver.hpp"
#include "engine/output/ResticJSONStream.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace stowlark {

namespace {

namespace fs = std::filesystem;

void throwIfFailed(const ResticDriver::Run& run) {
    if (run.error) {
        throw *run.error;
    }
}

// restoredContents counts what a restore wrote into its target folder, which was empty or
// missing before: every entry that is not a folder as one file, and the bytes of the
// regular files.
RestoreResult restoredContents(const fs::path& target, double duration) {
    RestoreResult result;
    result.duration = duration;
    std::error_code error;
    for (fs::recursive_directory_iterator entry(target, error), end; !error && entry != end;
         entry.increment(error)) {
        const auto status = entry->symlink_status(error);
        if (error || fs::is_directory(status)) {
            continue;
        }
        ++result.filesRestored;
        if (fs::is_regular_file(status)) {
            result.bytesRestored += static_cast<std::int64_t>(entry->file_size(error));
        }
    }
    result.totalFiles = result.filesRestored;
    return result;
}

// RestoredItems counts the items a restore names in its "verbose_status" lines, leaving out
// the folders, which restic names too: those that it wrote or changed, and all it went over.
class RestoredItems {
public:
    explicit RestoredItems(fs::path target) : target_(std::move(target)) {}

    void add(const ResticVerboseStatus& status) {
        if (!status.action || !status.item || *status.action == "deleted") {
            return;
        }
        // The line does not say what kind of item it is: the restored copy does. One that
        // cannot be looked at is counted, since restic says it is there.
        std::error_code error;
        const auto copy = target_ / fs::path(*status.item).relative_path();
        if (fs::is_directory(fs::symlink_status(copy, error))) {
            return;
        }
        ++covered_;
        if (*status.action == "restored" || *status.action == "updated") {
            ++restored_;
        }
    }
    void reset() { restored_ = covered_ = 0; }
    std::int64_t restored() const { return restored_; }
    std::int64_t covered() const { return covered_; }

private:
    fs::path target_;
    std::int64_t restored_ = 0;
    std::int64_t covered_ = 0;
};

// refuseUnlessEmptyFolder throws unless the target is an empty folder or does not exist
// yet; a target that cannot be looked at counts as holding something.
void refuseUnlessEmptyFolder(const fs::path& target) {
    std::error_code error;
    const auto status = fs::status(target, error);
    if (status.type() == fs::file_type::not_found) {
        return;
    }
    bool empty = false;
    if (fs::is_directory(status)) {
        const fs::directory_iterator entries(target, error);
        empty = !error && entries == fs::directory_iterator();
    }
    if (!empty) {
        throw StowlarkError::resticFailed(
            0, fmt::format("refusing to restore into {}, which is not an empty folder: this "
                           "restic would replace the files there",
                           target.string()));
    }
}

// NewFile is a file that did not exist before: it is written as bytes arrive, and removed
// again unless it is closed complete.
class NewFile {
public:
    explicit NewFile(fs::path path) : path_(std::move(path)) {
        descriptor_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (descriptor_ < 0) {
            fail(errno);
        }
    }
    ~NewFile() {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
            std::error_code ignored;
            fs::remove(path_, ignored);
        }
    }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    /// rewind empties the file, for a run that starts again from the beginning.
    void rewind() {
        if (failure_ == 0 &&
            (::ftruncate(descriptor_, 0) != 0 || ::lseek(descriptor_, 0, SEEK_SET) != 0)) {
            failure_ = errno;
        }
    }

    /// write appends the bytes; false once a write has failed.
    bool write(std::string_view bytes) {
        while (failure_ == 0 && !bytes.empty()) {
            const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
            if (written > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(written));
            } else if (written == 0 || errno != EINTR) {
                failure_ = written == 0 ? EIO : errno;
            }
        }
        return failure_ == 0;
    }

    bool failed() const { return failure_ != 0; }

    /// close keeps the file, or throws the first failure to write it (and removes it).
    void close() {
        if (failure_ != 0) {
            fail(failure_);
        }
        const int descriptor = std::exchange(descriptor_, -1);
        if (::close(descriptor) != 0) {
            const int code = errno;
            std::error_code ignored;
            fs::remove(path_, ignored);
            fail(code);
        }
    }

private:
    [[noreturn]] void fail(int code) const {
        throw fs::filesystem_error("cannot write the dumped file", path_,
                                   std::error_code(code, std::generic_category()));
    }

    fs::path path_;
    int descriptor_ = -1;
    int failure_ = 0;
};

} // namespace

BackupResult ResticDriver::backup(const ResticRepositoryReference& repository,
                                  const std::vector<std::string>& paths,
                                  const ExcludeRuleSet& excludes,
                                  const std::vector<std::string>& tags,
                                  const std::optional<std::string>& host, bool oneFileSystem,
                                  bool dryRun, const ProgressHandler& onProgress,
                                  std::stop_token stopToken) {
    auto parameters = operationParameters(repository);
    parameters.onMessage = [onProgress](const ResticMessage& message) {
        forwardProgress(message, onProgress);
    };
    const Run run =
        this->run(ResticCommand::backup(paths, excludes, tags, host, oneFileSystem, false, dryRun),
                  parameters, stopToken);
    return makeBackupResult(run.error, run.messages, run.outcome.duration, run.unkeptItemErrors);
}

std::vector<ResticSnapshot> ResticDriver::listSnapshots(const ResticRepositoryReference& repository,
                                                        const std::optional<std::string>& host,
                                                        const std::vector<std::string>& paths,
                                                        const std::vector<std::string>& tags,
                                                        std::stop_token stopToken) {
    auto parameters = operationParameters(repository);
    parameters.capturingStandardOutput = true;
    parameters.timeout = 300;
    // Listing the versions only reads: a lock left on the destination must not hide them.
    parameters.globalOptions = lockFreeOptions();
    const Run run =
        this->run(ResticCommand::snapshots(host, paths, tags, std::nullopt), parameters, stopToken);
    throwIfFailed(run);
    if (!run.rawStdout || run.rawStdout->empty()) {
        return {};
    }
    return ResticJSONStream(maximumLineLength).decodeArray<ResticSnapshot>(*run.rawStdout);
}

void ResticDriver::streamList(const ResticRepositoryReference& repository,
                              const std::string& snapshot,
                              const std::optional<std::string>& directory, bool recursive,
                              const NodeHandler& onNode, std::stop_token stopToken) {
    Atomic<bool> stopped{false};
    Atomic<std::shared_ptr<ResticProcess>> currentProcess;
    auto parameters = operationParameters(repository);
    parameters.timeout = 3600;
    parameters.onProcess = [&](const std::shared_ptr<ResticProcess>& process) {
        currentProcess.withLock([&](std::shared_ptr<ResticProcess>& held) { held = process; });
    };
    parameters.onMessage = [&](const ResticMessage& message) {
        const auto* node = message.get_if<ResticNode>();
        if (node == nullptr || stopped.withLock([](bool& flag) { return flag; })) {
            return;
        }
        if (onNode(*node)) {
            return;
        }
        stopped.withLock([](bool& flag) { flag = true; });
        const auto process =
            currentProcess.withLock([](std::shared_ptr<ResticProcess>& held) { return held; });
        if (process) {
            process->cancel();
        }
    };
    const Run run =
        this->run(ResticCommand::ls(snapshot, directory, recursive, false), parameters, stopToken);
    if (stopped.withLock([](bool& flag) { return flag; })) {
        return;
    }
    throwIfFailed(run);
}

std::vector<ResticNode> ResticDriver::list(const ResticRepositoryReference& repository,
                                           const std::string& snapshot,
                                           const std::optional<std::string>& directory,
                                           bool recursive, std::stop_token stopToken) {
    Atomic<std::vector<ResticNode>> nodes;
    streamList(
        repository, snapshot, directory, recursive,
        [&](const ResticNode& node) {
            nodes.withLock([&](std::vector<ResticNode>& held) { held.push_back(node); });
            return true;
        },
        std::move(stopToken));
    return nodes.withLock([](std::vector<ResticNode>& held) { return std::move(held); });
}

RestoreResult ResticDriver::restore(const ResticRepositoryReference& repository,
                                    const std::string& snapshot, const fs::path& target,
                                    const std::vector<std::string>& includes, bool verify,
                                    const ProgressHandler& onProgress, std::stop_token stopToken,
                                    const UnrestoredHandler& onUnrestored) {
    // restic before 0.17 has no "--overwrite never": it replaces the files it finds in the
    // target folder, and they would then be counted as restored.
    if (!capabilities().restoreOverwrite) {
        refuseUnlessEmptyFolder(target);
    }
    const ResticCapabilities restic = capabilities();
    auto command =
        ResticCommand::restore(snapshot, target.string(), includes, {},
                               ResticCommand::OverwriteBehavior::never, verify, false, false);
    // The summary of restic 0.17 and later counts the folders a restore makes as files
    // restored: the items it names one by one are counted instead, folders left out.
    std::optional<RestoredItems> items;
    if (restic.restoreSummaryCountsFolders) {
        command.subcommandArguments.insert(command.subcommandArguments.begin(), "--verbose=2");
        items.emplace(target);
    }
    auto parameters = operationParameters(repository);
    // Every one is kept, however many: each names a file that must not pass for whole. Both
    // streams are read at once, so the list takes a lock.
    Atomic<std::vector<UnrestoredItem>> unrestored;
    parameters.onProcess = [&items, &unrestored](const std::shared_ptr<ResticProcess>&) {
        // A retry after an unusable cache restores from the start again.
        if (items) {
            items->reset();
        }
        unrestored.withLock([](auto& named) { named.clear(); });
    };
    parameters.onMessage = [onProgress, &items, &unrestored](const ResticMessage& message) {
        if (auto item = unrestoredItem(message)) {
            unrestored.withLock([&](auto& named) { named.push_back(std::move(*item)); });
            return;
        }
        if (const auto* item = message.get_if<ResticVerboseStatus>()) {
            if (items) {
                items->add(*item);
            }
            return;
        }
        forwardProgress(message, onProgress);
    };
    const Run run = this->run(command, parameters, stopToken);
    if (auto named = unrestored.withLock([](auto& named) { return std::move(named); });
        onUnrestored && !named.empty()) {
        onUnrestored(named);
    }
    RestoreResult result = makeRestoreResult(run.error, run.messages, run.outcome.duration);
    if (items) {
        result.filesRestored = items->restored();
        result.totalFiles = items->covered();
    }
    // restic before 0.16 prints no status and no summary for a restore: what it restored is
    // counted in the target folder instead, so that a real restore never reads as empty.
    if (!restic.restorePrintsJSON && lastSummary(run.messages) == nullptr) {
        result = restoredContents(target, run.outcome.duration);
    }
    return result;
}

void ResticDriver::dump(const ResticRepositoryReference& repository, const std::string& snapshot,
                        const std::string& path, const fs::path& destination,
                        std::stop_token stopToken) {
    // The file is written as restic prints it, so that a file of any size passes through
    // without being held in memory; it is made before restic starts, so that nothing in
    // its place is ever overwritten.
    NewFile file(destination);
    Atomic<std::shared_ptr<ResticProcess>> currentProcess;
    auto parameters = operationParameters(repository);
    parameters.timeout = 1800;
    parameters.onProcess = [&](const std::shared_ptr<ResticProcess>& process) {
        // A retry after an unusable cache prints the file again from its start.
        file.rewind();
        currentProcess.withLock([&](std::shared_ptr<ResticProcess>& held) { held = process; });
    };
    parameters.onStandardOutput = [&](std::string_view bytes) {
        if (!file.write(bytes)) {
            if (const auto process = currentProcess.withLock(
                    [](std::shared_ptr<ResticProcess>& held) { return held; })) {
                process->cancel();
            }
        }
    };
    const Run run =
        this->run(ResticCommand::dump(snapshot, path, std::nullopt), parameters, stopToken);
    // A failed write stopped restic: that failure, not the stop, is the one to report.
    if (!file.failed()) {
        throwIfFailed(run);
    }
    file.close();
}

} // namespace stowlark
