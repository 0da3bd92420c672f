/*
 * Tests how chooseSnapshotBackend and chooseSnapshotBackends pick a backend for source folders
 * when the temporary folder is not on btrfs, so each choice falls back to NoSnapshotBackend with a
 * reason. The plural form returns one backend plus the folder sets it refused, each with its own
 * reason. SnapshotService takes both through useBackend, after which begin answers with the live
 * file system and that set's reason. Other tests check that a live answer is fast and leaves no
 * files behind, and that userMaySnapshot allows btrfs snapshots only on a writable mount, and only
 * for root or for the subvolume's owner when user removal is allowed.
 */
#include "orchestration/snapshots/SnapshotBackendChoice.hpp"

#include "orchestration/snapshots/NoSnapshotBackend.hpp"
#include "orchestration/snapshots/SnapshotService.hpp"
#include "platform/snapshots/FileSystemPlace.hpp"
#include "tests/support/TestSupport.hpp"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>

namespace stowlark {
namespace {

namespace fs = std::filesystem;

// Every case here expects no snapshot, so each test is skipped when the temporary folder lies on
// btrfs.
class SnapshotBackendChoiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (FileSystemPlace::of(folder.path())->isBtrfs) {
            GTEST_SKIP() << "the temporary folder lies on btrfs here";
        }
    }

    test::TemporaryFolder folder;
    // The snapshot folder is only named, never created; the timing test checks that nothing under
    // support appears.
    fs::path snapshotFolder = folder / "support/snapshot";
};

TEST_F(SnapshotBackendChoiceTest, WithoutSnapshotsTheBackendSaysWhy) {
    // /proc/self lies on a different file system from the temporary folder, so pairing the two
    // spans file systems. No sources at all gets the same reason as one local folder.
    const struct Case {
        const char* label;
        std::vector<std::string> sources;
        const char* reason;
    } cases[] = {
        {"this machine's own file system",
         {(folder / "Documents").string()},
         NoSnapshotBackend::noLocalSnapshots},
        {"no sources", {}, NoSnapshotBackend::noLocalSnapshots},
        {"two file systems",
         {(folder / "Documents").string(), "/proc/self"},
         NoSnapshotBackend::severalFileSystems},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto backend = chooseSnapshotBackend(c.sources, snapshotFolder);
        EXPECT_EQ(backend->unavailableReason(), c.reason);
        // A backend without snapshots reports an empty volume.
        EXPECT_TRUE(backend->volume().empty());
    }
}

// Each backup tells its own folders' reason: one set across two file systems is no reason
// given for a set whose one folder lies on one.
TEST_F(SnapshotBackendChoiceTest, EachFolderSetIsRefusedForItsOwnReason) {
    const std::vector<std::string> documents = {(folder / "Documents").string()};
    const std::vector<std::string> spanning = {(folder / "Photos").string(), "/proc/self"};
    // The empty folder set is not listed among the refused sets, and the one backend returned
    // carries the single-local-file-system reason.
    const auto choices = chooseSnapshotBackends({documents, {}, spanning}, snapshotFolder);
    EXPECT_EQ(choices.refused, (SnapshotService::RefusedSources{
                                   {documents, NoSnapshotBackend::noLocalSnapshots},
                                   {spanning, NoSnapshotBackend::severalFileSystems},
                               }));
    EXPECT_EQ(choices.backend->unavailableReason(), NoSnapshotBackend::noLocalSnapshots);

    SnapshotService service(snapshotFolder, folder / "support/snapshots-in-flight.json",
                            choices.backend, 3);
    // useBackend hands over the refused sets, so begin can answer a known set with its own reason
    // instead of the backend's.
    service.useBackend(choices.backend, choices.refused);
    // A set unknown at choice time, even one on another file system, gets the backend's reason
    // rather than severalFileSystems.
    const struct Case {
        const char* label;
        std::vector<std::string> sources;
        const char* reason;
    } cases[] = {
        {"one folder on one file system", documents, NoSnapshotBackend::noLocalSnapshots},
        {"folders on two file systems", spanning, NoSnapshotBackend::severalFileSystems},
        {"folders chosen after the choice", {"/proc/self"}, NoSnapshotBackend::noLocalSnapshots},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto mode = service.begin(c.sources);
        ASSERT_TRUE(mode.is<ConsistencyMode::LiveFilesystem>());
        EXPECT_EQ(mode.get_if<ConsistencyMode::LiveFilesystem>()->reason, c.reason);
        EXPECT_FALSE(mode.snapshotWasPossible());
        // Each begin is paired with end so that the service's user count returns to zero.
        service.end(mode);
    }
    // With no folder sets at all, the choice still yields a backend, and it gives the local
    // no-snapshot reason.
    EXPECT_EQ(chooseSnapshotBackends({}, snapshotFolder).backend->unavailableReason(),
              NoSnapshotBackend::noLocalSnapshots);
}

TEST_F(SnapshotBackendChoiceTest, TheServiceAnswersTheLiveFileSystemAtOnceWithTheWarning) {
    const auto backend = chooseSnapshotBackend({folder.path().string()}, snapshotFolder);
    // The callback fails the test if the service ever pauses, so a live answer must come without
    // any wait between attempts.
    SnapshotService service(snapshotFolder, folder / "support/snapshots-in-flight.json", backend, 3,
                            {}, [](double) { ADD_FAILURE() << "paused"; });

    std::vector<double> seconds;
    // Fifty-one timed calls put the median at index 25.
    for (int i = 0; i < 51; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const auto mode = service.begin();
        seconds.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        ASSERT_EQ(mode.warning(),
                  "Backed up from the live disk rather than a snapshot (this computer's file "
                  "system has no local snapshots). Files being written during the backup may be "
                  "captured mid-change.");
        ASSERT_FALSE(mode.snapshotWasPossible());
        service.end(mode);
    }
    // The median, so that one descheduled call on a busy machine does not count.
    std::nth_element(seconds.begin(), seconds.begin() + 25, seconds.end());
    // The median call must take under a millisecond.
    EXPECT_LT(seconds[25], 0.001);
    EXPECT_EQ(service.activeUserCount(), 0);
    // Answering live creates neither the snapshot folder nor the in-flight file, so the support
    // folder never appears.
    EXPECT_FALSE(fs::exists(folder / "support"));
}

// A btrfs user without the rights would see every snapshot attempt fail, or pile up
// snapshots no one removes; the choice says no before the first backup.
TEST(SnapshotPermissionTest, OnlyWhoMayTakeAndRemoveASnapshotIsGivenOne) {
    // Builds a btrfs place under one fixed subvolume root; only the owner and the mount options
    // vary from case to case.
    const auto place = [](std::optional<std::uint32_t> owner, std::vector<std::string> options) {
        FileSystemPlace made;
        made.isBtrfs = true;
        made.subvolumeRoot = "/home";
        made.subvolumeOwner = owner;
        made.mountOptions = std::move(options);
        return made;
    };
    const std::vector<std::string> userRemoval = {"rw", "relatime", "rw", "user_subvol_rm_allowed"};
    const struct Case {
        const char* label;
        FileSystemPlace place;
        std::uint32_t user;
        bool may;
    } cases[] = {
        {"root on the usual layout", place(0, {"rw", "relatime"}), 0, true},
        {"root on a read-only mount", place(0, {"ro"}), 0, false},
        {"a user below a root-owned subvolume", place(0, userRemoval), 1000, false},
        {"the owner without user removal", place(1000, {"rw", "space_cache=v2"}), 1000, false},
        {"the owner with user removal", place(1000, userRemoval), 1000, true},
        {"the owner, read-only", place(1000, {"ro", "user_subvol_rm_allowed"}), 1000, false},
        {"another user's subvolume", place(1001, userRemoval), 1000, false},
        {"an owner that could not be read", place(std::nullopt, userRemoval), 1000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A read-only mount refuses everyone, an owner that could not be read refuses a non-root
        // user, and a non-root owner also needs user_subvol_rm_allowed among the options.
        EXPECT_EQ(userMaySnapshot(c.place, c.user), c.may);
    }
}

} // namespace
} // namespace stowlark
