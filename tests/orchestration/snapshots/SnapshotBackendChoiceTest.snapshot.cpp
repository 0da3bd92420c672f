#include "orchestration/snapshots/SnapshotBackendChoice.hpp"

#include "engine/process/SystemCommand.hpp"
#include "orchestration/snapshots/NoSnapshotBackend.hpp"
#include "orchestration/snapshots/SnapshotService.hpp"
#include "platform/snapshots/FileSystemPlace.hpp"
#include "tests/support/SnapshotTier.hpp"
#include "tests/support/TestSupport.hpp"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace stowlark {
namespace {

namespace fs = std::filesystem;

TEST(SnapshotBackendChoiceSnapshotTest, SourcesOnOneSubvolumeAreSnapshottedFromItsRoot) {
    const auto subvolume = test::btrfsSubvolume();
    // The snapshot folder may lie on another subvolume of the same file system.
    const test::BtrfsWorkspace workspace(test::btrfsMount());
    const auto backend =
        chooseSnapshotBackend({(subvolume / "documents").string(), (subvolume / "photos").string()},
                              workspace / "support/snapshot");
    EXPECT_EQ(backend->unavailableReason(), std::nullopt);
    EXPECT_EQ(backend->toolName(), "btrfs");
    EXPECT_EQ(backend->volume(), subvolume);
}

TEST(SnapshotBackendChoiceSnapshotTest, WhereNoSnapshotCanBeMadeTheBackendSaysWhy) {
    const auto subvolume = test::btrfsSubvolume();
    const test::BtrfsWorkspace workspace(test::btrfsMount());
    const test::TemporaryFolder elsewhere;
    const struct Case {
        const char* label;
        std::vector<std::string> sources;
        fs::path snapshotFolder;
        const char* reason;
    } cases[] = {
        {"sources on two subvolumes",
         {(subvolume / "documents").string(), workspace.path().string()},
         workspace / "support/snapshot",
         NoSnapshotBackend::severalFileSystems},
        {"the data folder on another file system",
         {(subvolume / "documents").string()},
         elsewhere / "support/snapshot",
         NoSnapshotBackend::dataFolderElsewhere},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(chooseSnapshotBackend(c.sources, c.snapshotFolder)->unavailableReason(),
                  c.reason);
    }
}

/// asUser runs the check in a child process as the given user (root may become anyone) and
/// answers what it returned, or nothing when the child could not run it.
std::optional<bool> asUser(uid_t user, const std::function<bool()>& check) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0) {
            ::_exit(3);
        }
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) > 1) {
        return std::nullopt;
    }
    return WEXITSTATUS(status) == 0;
}

constexpr uid_t nobody = 65534;

// Root snapshots the sources' subvolume for real: the backup reads from the snapshot.
TEST(SnapshotBackendChoiceSnapshotTest, ASnapshotThisUserMayMakeIsMade) {
    const auto subvolume = test::btrfsSubvolume();
    const test::BtrfsWorkspace workspace(test::btrfsMount());
    const auto backend =
        chooseSnapshotBackend({(subvolume / "documents").string()}, workspace / "support/snapshot");
    ASSERT_EQ(backend->unavailableReason(), std::nullopt);
    SnapshotService service(workspace / "support/snapshot",
                            workspace / "support/snapshots-in-flight.json", backend, 1);
    const auto mode = service.begin();
    const auto* snapshot = mode.get_if<ConsistencyMode::Snapshot>();
    ASSERT_NE(snapshot, nullptr) << mode.warning().value_or("");
    EXPECT_EQ(test::readFile(snapshot->snapshot.mountPoint / "documents/readme.txt"),
              "hello from the subvolume\n");
    service.end(mode);
    EXPECT_TRUE(backend->list().empty());
}

// Folder sets are chosen for one by one: a set on the subvolume is snapshotted beside a set
// read live, and each live one tells its own reason, never "more than one file system".
TEST(SnapshotBackendChoiceSnapshotTest, EachFolderSetIsSnapshottedOrReadLiveOnItsOwn) {
    const auto subvolume = test::btrfsSubvolume();
    const test::BtrfsWorkspace workspace(test::btrfsMount());
    ASSERT_TRUE(SystemCommand::run("/usr/bin/btrfs",
                                   {"subvolume", "create", (workspace / "other").string()}, 60)
                    .isSuccess());
    const std::vector<std::string> documents = {(subvolume / "documents").string()};
    const std::vector<std::string> other = {(workspace / "other").string()};
    const std::vector<std::string> proc = {"/proc/self"};
    const auto choices =
        chooseSnapshotBackends({proc, documents, other}, workspace / "support/snapshot");
    EXPECT_EQ(choices.backend->volume(), subvolume);
    EXPECT_EQ(choices.refused, (SnapshotService::RefusedSources{
                                   {proc, NoSnapshotBackend::noLocalSnapshots},
                                   {other, NoSnapshotBackend::otherSubvolume},
                               }));

    SnapshotService service(workspace / "support/snapshot",
                            workspace / "support/snapshots-in-flight.json", choices.backend, 1);
    service.useBackend(choices.backend, choices.refused);
    const auto snapshotted = service.begin(documents);
    ASSERT_TRUE(snapshotted.isConsistent()) << snapshotted.warning().value_or("");
    const auto live = service.begin(proc);
    EXPECT_EQ(live.warning(),
              "Backed up from the live disk rather than a snapshot (this computer's file system "
              "has no local snapshots). Files being written during the backup may be captured "
              "mid-change.");
    service.end(live);
    service.end(snapshotted);
    EXPECT_TRUE(choices.backend->list().empty());
}

// A user below a subvolume it does not own, or on a mount that keeps users from removing
// subvolumes, gets no snapshot: the choice says so at once instead of every backup trying
// three times. The check runs as that user.
TEST(SnapshotBackendChoiceSnapshotTest, ASnapshotThisUserMayNotMakeIsNotTried) {
    const auto subvolume = test::btrfsSubvolume();
    const test::BtrfsWorkspace workspace(test::btrfsMount());
    // The user's own folders: its data folder, and a subvolume it owns on this mount, which
    // lacks user_subvol_rm_allowed.
    fs::create_directories(workspace / "support");
    ASSERT_EQ(::chown((workspace / "support").c_str(), nobody, nobody), 0);
    ASSERT_EQ(::chmod(workspace.path().c_str(), 0755), 0);
    ASSERT_TRUE(SystemCommand::run("/usr/bin/btrfs",
                                   {"subvolume", "create", (workspace / "own").string()}, 60)
                    .isSuccess());
    ASSERT_EQ(::chown((workspace / "own").c_str(), nobody, nobody), 0);
    const struct Case {
        const char* label;
        fs::path source;
    } cases[] = {
        {"a subvolume another user owns", subvolume / "documents"},
        {"its own subvolume, but removal is not allowed", workspace / "own"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto answered = asUser(nobody, [&] {
            const auto backend =
                chooseSnapshotBackend({c.source.string()}, workspace / "support/snapshot");
            if (backend->unavailableReason() != NoSnapshotBackend::notPermitted) {
                return false;
            }
            SnapshotService service(workspace / "support/snapshot",
                                    workspace / "support/snapshots-in-flight.json", backend, 3, {},
                                    [](double) { std::_Exit(2); });
            const auto start = std::chrono::steady_clock::now();
            const auto mode = service.begin();
            const bool atOnce = std::chrono::steady_clock::now() - start < std::chrono::seconds(1);
            service.end(mode);
            return atOnce && mode.get_if<ConsistencyMode::Snapshot>() == nullptr;
        });
        EXPECT_EQ(answered, true);
    }
    // Root, for whom the same subvolumes are fine, is not refused.
    EXPECT_EQ(chooseSnapshotBackend({(workspace / "own").string()}, workspace / "support/snapshot")
                  ->unavailableReason(),
              std::nullopt);
}

// Sources on a file system of their own are read live, however the data folder lies.
TEST(SnapshotBackendChoiceSnapshotTest, SourcesOnAnotherFileSystemAreReadLive) {
    const test::BtrfsWorkspace workspace(test::btrfsMount());
    const test::TemporaryFolder elsewhere;
    if (FileSystemPlace::of(elsewhere.path())->isBtrfs) {
        GTEST_SKIP() << "the temporary folder lies on btrfs here";
    }
    const auto backend =
        chooseSnapshotBackend({elsewhere.path().string()}, workspace / "support/snapshot");
    EXPECT_EQ(backend->unavailableReason(), NoSnapshotBackend::noLocalSnapshots);
    EXPECT_TRUE(backend->volume().empty());
}

} // namespace
} // namespace stowlark
