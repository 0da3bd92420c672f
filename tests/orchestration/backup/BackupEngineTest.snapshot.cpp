#include "orchestration/backup/BackupEngine.hpp"

#include "orchestration/snapshots/BtrfsSnapshotBackend.hpp"
#include "tests/orchestration/backup/BackupEngineFixture.hpp"
#include "tests/support/SnapshotTier.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

namespace fs = std::filesystem;
using test::EngineWorld;

// A backup from a btrfs snapshot: restic reads, and records, the paths inside the snapshot's
// view; a source outside the subvolume is read from the live disk; the snapshot is removed
// afterwards and the report says that one was used.
TEST(BackupEngineSnapshotTest, BacksUpFromALocalSnapshotAndRemovesIt) {
    const auto subvolume = test::btrfsSubvolume();
    const test::BtrfsWorkspace workspace{subvolume};
    const auto snapshotFolder = workspace / "support" / "snapshot";
    EngineWorld world;
    world.snapshots = std::make_shared<SnapshotService>(
        snapshotFolder, workspace / "support" / "snapshots-in-flight.json",
        std::make_shared<BtrfsSnapshotBackend>(subvolume, snapshotFolder), 1);
    const auto repository = world.initializedDestination();
    test::writeFile(workspace / "notes" / "today.txt", "written before the backup");
    const auto elsewhere = world.folder / "elsewhere";
    test::writeFile(elsewhere / "live.txt", "read from the live disk");
    const auto sourceSet =
        EngineWorld::sourceSet({(workspace / "notes").string(), elsewhere.string()});

    const auto report = world.engine().backUp(sourceSet, repository, true);
    ASSERT_EQ(report.outcome, RunOutcome::succeeded) << (report.error ? report.error->what() : "");
    EXPECT_TRUE(report.usedSnapshot);
    EXPECT_EQ(report.consistencyWarning, std::nullopt);
    EXPECT_EQ(report.filesNew, 2);
    EXPECT_TRUE(world.onlyRun(repository.id).usedSnapshot);
    ASSERT_EQ(world.lines(repository.id).size(), 1u);
    EXPECT_TRUE(
        world.lines(repository.id)[0].starts_with("Backup of “Test destination” finished. 2 new"));

    const auto listed = world.driver->listSnapshots(world.reference(repository));
    ASSERT_EQ(listed.size(), 1u);
    ASSERT_TRUE(report.snapshotID);
    EXPECT_TRUE(listed[0].isIdentifiedBy(*report.snapshotID));
    ASSERT_EQ(listed[0].paths.size(), 2u);
    // restic lists a snapshot's paths sorted; the view's folder sorts apart from the other.
    const auto inView =
        std::find_if(listed[0].paths.begin(), listed[0].paths.end(), [&](const std::string& path) {
            return path.starts_with(snapshotFolder.string() + "/");
        });
    ASSERT_NE(inView, listed[0].paths.end());
    EXPECT_TRUE(
        inView->ends_with("/" + (workspace / "notes").lexically_relative(subvolume).string()))
        << *inView;
    EXPECT_NE(std::find(listed[0].paths.begin(), listed[0].paths.end(), elsewhere.string()),
              listed[0].paths.end());

    EXPECT_EQ(world.snapshots->activeUserCount(), 0);
    EXPECT_TRUE(fs::is_empty(snapshotFolder));
}

} // namespace
} // namespace stowlark
