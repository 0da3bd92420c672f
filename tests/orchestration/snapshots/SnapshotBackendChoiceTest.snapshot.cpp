#include "orchestration/snapshots/SnapshotBackendChoice.hpp"

#include "orchestration/snapshots/NoSnapshotBackend.hpp"
#include "tests/support/SnapshotTier.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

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

} // namespace
} // namespace stowlark
