/*
 * Checks how SnapshotService maps paths between the live volume and a mounted snapshot's view. It
 * also checks which exclude patterns it adds. The fixture builds a real folder as the volume V,
 * with the snapshot folder M inside it and the view W inside M, and points a stub backend at V.
 * translate must map live paths into W, and answer nothing for paths that lie outside.
 * liveEquivalent must map view paths back to live ones. excludes must rewrite absolute patterns
 * and keep the snapshot folder out of a backup.
 */
#include "orchestration/snapshots/SnapshotService.hpp"

#include "core/system/RemovableMedia.hpp"
#include "tests/support/SnapshotTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

namespace fs = std::filesystem;
using Answer = std::optional<std::string>;

// This date names the view folder W and serves as both the date and the name of the fixture's
// snapshot.
constexpr const char* date = "2025-03-14-093015";

// The volume V is a real folder, so that symbolic links resolve; the snapshot folder M lies
// inside it, as the data folder lies in the home subvolume, and the view W inside M.
class SnapshotServicePathsTest : public ::testing::Test {
protected:
    std::string V() const { return volume.string(); }
    std::string M() const { return V() + "/data/snapshot"; }
    std::string W() const { return M() + "/" + date; }
    // The snapshot's mount point is W, so translate has a view to map into.
    MountedSnapshot snapshot() const { return {date, date, W(), {}}; }

    // Members are initialized in declaration order: volume needs folder, and service needs volume
    // through M() and needs backend, so service comes last.
    test::TemporaryFolder folder;
    // The canonical path is used because translate resolves symbolic links; expectations built
    // from V() must use the same resolved prefix.
    fs::path volume = fs::canonical(folder.path());
    // The stub's volume is set before service is built from it.
    std::shared_ptr<test::StubSnapshotBackend> backend = [this] {
        auto stub = std::make_shared<test::StubSnapshotBackend>();
        stub->setVolume(volume);
        return stub;
    }();
    SnapshotService service{M(), folder / "ledger.json", backend, 1};
};

// Matching goes by whole path components after normalizing. A trailing slash, a ".." and a
// symbolic link are all resolved. A relative path, a path elsewhere, a sibling that merely shares
// V's prefix and a removable disk get no translation.
TEST_F(SnapshotServicePathsTest, TranslatesPathsOfTheVolumeIntoTheView) {
    fs::create_directories(volume / "real/dir");
    // V/link points at V/real/dir, so its translation must land on W/real/dir and not on W/link.
    fs::create_directory_symlink(volume / "real/dir", volume / "link");
    const struct Case {
        std::string path;
        Answer expected;
    } cases[] = {
        {V() + "/ann/Documents", W() + "/ann/Documents"},
        {V(), W()},
        {V() + "/", W()},
        {V() + "/ann/gone/../notes", W() + "/ann/notes"},
        {V() + "/link", W() + "/real/dir"},
        {"Documents", std::nullopt},
        {"/elsewhere/Documents", std::nullopt},
        {V() + "-sibling/Documents", std::nullopt},
        {"/media/" + currentUserName() + "/External/Photos", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(service.translate(c.path, snapshot()), c.expected);
    }
}

// With "/" as the volume the cases expect no translation for /usr/bin and /usr/lib paths, even
// missing ones. They expect /usr/local and /System paths to map into the view.
TEST_F(SnapshotServicePathsTest, OnTheRootVolumeSystemFoldersHaveNoTranslation) {
    backend->setVolume("/");
    const struct Case {
        std::string path;
        Answer expected;
    } cases[] = {
        {"/", W()},
        {"/usr/bin/zip", std::nullopt},
        {"/usr/lib/os-release-missing", std::nullopt},
        {"/usr/local/bin-missing", W() + "/usr/local/bin-missing"},
        {"/System", W() + "/System"},
        // Removable disks are file systems of their own, in every layout.
        {"/media/" + currentUserName() + "/External/Photos", std::nullopt},
        {"/run/media/" + currentUserName() + "/External/Photos", std::nullopt},
        {"/media/External/Photos", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(service.translate(c.path, snapshot()), c.expected);
    }
}

// Only a path under a view of M maps back. M itself, the sibling M-old and a child of M not named
// by a date stamp come back unchanged, as does a path elsewhere.
TEST_F(SnapshotServicePathsTest, TurnsViewPathsBackIntoLivePaths) {
    const struct Case {
        std::string volume;
        std::string path;
        std::string expected;
    } cases[] = {
        {V(), W(), V()},
        {V(), W() + "/", V()},
        {V(), W() + "/ann/notes", V() + "/ann/notes"},
        {"/", W(), "/"},
        {"/", W() + "/ann", "/ann"},
        {V(), M(), M()},
        {V(), M() + "-old/" + date + "/ann", M() + "-old/" + date + "/ann"},
        {V(), M() + "/not-a-view/ann", M() + "/not-a-view/ann"},
        {V(), "/elsewhere/ann", "/elsewhere/ann"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The volume is set for each case because the cases mix V() and "/".
        backend->setVolume(c.volume);
        EXPECT_EQ(service.liveEquivalent(c.path), c.expected);
    }
}

// In live mode the snapshot folder and everything under it are added as case-insensitive excludes,
// and the other patterns are untouched. Running excludes on its own result again adds no
// duplicates.
TEST_F(SnapshotServicePathsTest, OnTheLiveFileSystemTheSnapshotFolderIsLeftOut) {
    const auto live = ConsistencyMode::liveFilesystem("no snapshots");
    EXPECT_EQ(service.protectiveExcludes(), (std::vector<std::string>{M(), M() + "/**"}));
    ExcludeRuleSet rules;
    rules.patterns = {V() + "/ann/Caches"};
    auto expected = rules;
    expected.caseInsensitivePatterns = {M(), M() + "/**"};
    EXPECT_EQ(service.excludes(rules, live), expected);
    EXPECT_EQ(service.excludes(expected, live), expected);
}

// Absolute patterns under V are rewritten into W, in both pattern lists. Relative patterns and
// those off the volume stay as they are, and the flags and other fields carry over unchanged.
TEST_F(SnapshotServicePathsTest, WithASnapshotAbsolutePatternsFollowThePathsIntoIt) {
    ExcludeRuleSet rules;
    rules.patterns = {V() + "/ann/Caches", "*.tmp", "/media/" + currentUserName() + "/External/x"};
    rules.caseInsensitivePatterns = {V() + "/ann/Thumbs", "relative/part"};
    rules.excludeTaggedCaches = true;
    rules.excludeCloudPlaceholders = true;
    rules.excludeIfPresent = {".nobackup"};
    rules.excludeLargerThan = "1G";
    auto expected = rules;
    expected.patterns = {W() + "/ann/Caches", "*.tmp",
                         "/media/" + currentUserName() + "/External/x"};
    // The snapshot holds the snapshot folder too, as an empty place: it is left out.
    const auto inside = W() + "/data/snapshot";
    expected.caseInsensitivePatterns = {W() + "/ann/Thumbs", "relative/part", inside,
                                        inside + "/**"};
    EXPECT_EQ(service.excludes(rules, ConsistencyMode::snapshot(snapshot())), expected);

    // A snapshot folder outside the volume has no place inside the snapshot.
    SnapshotService elsewhere{"/elsewhere/snapshot", folder / "ledger.json", backend, 1};
    expected.caseInsensitivePatterns = {W() + "/ann/Thumbs", "relative/part"};
    EXPECT_EQ(elsewhere.excludes(rules, ConsistencyMode::snapshot(snapshot())), expected);
}

} // namespace
} // namespace stowlark
