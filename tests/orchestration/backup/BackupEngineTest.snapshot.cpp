#include "orchestration/backup/BackupEngine.hpp"

#include "orchestration/snapshots/BtrfsSnapshotBackend.hpp"
#include "tests/orchestration/backup/BackupEngineFixture.hpp"
#include "tests/support/SnapshotTier.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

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

// DamagedExt4 is a small ext4 image, loop-mounted read-only, holding a readable note and the
// named files with their inodes' extent headers overwritten: files even root cannot read
// ("Structure needs cleaning"), where a mode of 000 stops no root. Unmounted when it goes.
class DamagedExt4 {
public:
    DamagedExt4(const fs::path& folder, const std::vector<std::string>& damaged)
        : mount_(folder / "mnt") {
        const auto image = (folder / "image").string();
        const auto blob = folder / "blob";
        test::writeFile(blob, test::pseudoRandomBytes(20000, 3));
        test::writeFile(folder / "note.txt", "readable\n");
        fs::create_directories(mount_);
        std::string script = "set -e; truncate -s 8M '" + image + "'; mkfs.ext4 -q '" + image +
                             "'; debugfs -w -R \"write " + (folder / "note.txt").string() +
                             " note.txt\" '" + image + "'";
        for (const auto& name : damaged) {
            script += "; debugfs -w -R \"write " + blob.string() + " " + name + "\" '" + image +
                      "'; debugfs -w -R \"sif /" + name + " block[0] 0\" '" + image + "'";
        }
        script += "; mount -o loop,ro '" + image + "' '" + mount_.string() + "'";
        mounted_ = std::system(("(" + script + ") >/dev/null 2>&1").c_str()) == 0;
    }
    ~DamagedExt4() {
        if (mounted_) {
            static_cast<void>(std::system(("umount '" + mount_.string() + "'").c_str()));
        }
    }
    DamagedExt4(const DamagedExt4&) = delete;
    DamagedExt4& operator=(const DamagedExt4&) = delete;

    bool mounted() const { return mounted_; }
    const fs::path& mount() const { return mount_; }

private:
    fs::path mount_;
    bool mounted_ = false;
};

// restic reports a file it cannot read while it scans and again while it archives: the
// report, the history and the Log count each file once, with one file and with two.
TEST(BackupEngineSnapshotTest, CountsEachUnreadableFileOnce) {
    const struct {
        const char* label;
        std::vector<std::string> damaged;
        const char* line;
    } cases[] = {
        {"one",
         {"report.pdf"},
         "Backup of “Test destination” finished, but 1 item could not be read."},
        {"two",
         {"report.pdf", "photo.jpg"},
         "Backup of “Test destination” finished, but 2 items could not be read."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EngineWorld world;
        const DamagedExt4 disk(world.folder / "disk", c.damaged);
        ASSERT_TRUE(disk.mounted());
        std::error_code unreadable;
        static_cast<void>(fs::symlink_status(disk.mount() / c.damaged.front(), unreadable));
        ASSERT_TRUE(unreadable) << "the damaged file can be read";
        const auto repository = world.initializedDestination();

        const auto report = world.engine().backUp(EngineWorld::sourceSet({disk.mount().string()}),
                                                  repository, true);
        ASSERT_EQ(report.outcome, RunOutcome::succeededWithOmissions)
            << (report.error ? report.error->what() : "");
        EXPECT_EQ(report.omittedItemCount(), static_cast<std::int64_t>(c.damaged.size()));
        EXPECT_EQ(report.omittedItems.size(), c.damaged.size());
        EXPECT_EQ(world.onlyRun(repository.id).omittedItemCount,
                  static_cast<std::int64_t>(c.damaged.size()));
        EXPECT_EQ(world.lines(repository.id).back(), c.line);
    }
}

} // namespace
} // namespace stowlark
