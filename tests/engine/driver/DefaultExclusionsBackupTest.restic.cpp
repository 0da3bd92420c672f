/*
 * Builds a home folder and a mounted disk inside a temporary folder and backs both up through
 * ResticDriver with the real restic binary and the default exclusion catalogue. It then lists the
 * snapshot's files to see exactly which ones the rules kept.
 */
#include "core/exclusions/DefaultExcludeCatalog.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "tests/support/ResticTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace stowlark {
namespace {

// A home folder as a Linux desktop leaves it: the catalogue's rules leave out what the
// desktop throws away or rebuilds, and keep everything the user made.
TEST(DefaultExclusionsBackupTest, AHomeFoldersTrashAndCachesStayOutOfTheBackup) {
    const test::TemporaryFolder folder;
    const auto home = folder / "home/alice";
    const auto disk = folder / "media/alice/Disk";
    test::writeFile(home / "Documents/letter.txt", "dear");
    // Both the files and the info halves of the desktop trash are expected to stay out.
    test::writeFile(home / ".local/share/Trash/files/old.txt", "thrown away");
    test::writeFile(home / ".local/share/Trash/info/old.txt.trashinfo", "[Trash Info]");
    test::writeFile(home / ".local/share/keyrings/login.keyring", "kept");
    test::writeFile(home / ".cache/thumbnails/large/a.png", "rebuilt");
    test::writeFile(home / ".config/app/settings.ini", "kept");
    // A folder holding this tag file is expected to be left out whole, with the tag and object.o
    // inside it.
    test::writeFile(home / "build/CACHEDIR.TAG", "Signature: 8a477f597d28d172789f06886806bc55\n");
    test::writeFile(home / "build/object.o", "rebuilt");
    // A trash folder at the root of the other disk is expected to stay out as well.
    test::writeFile(disk / ".Trash-1000/files/photo.jpg", "thrown away");
    test::writeFile(disk / "Photos/photo.jpg", "kept");

    // The driver's cache lies inside the temporary folder too.
    ResticDriver driver(test::resticExecutable, folder / "cache");
    const ResticRepositoryReference repository{(folder / "repo").string(), "password", {}};
    driver.initializeRepository(repository);
    driver.backup(repository, {home.string(), disk.string()}, DefaultExcludeCatalog::ruleSet(), {},
                  "host", false, false);
    // A freshly initialised repository after one backup holds a single snapshot.
    const auto snapshot = driver.listSnapshots(repository).at(0).id;
    std::vector<std::string> files;
    // The recursive listing also yields directories; only file nodes are compared.
    for (const auto& node : driver.list(repository, snapshot, std::nullopt, true)) {
        if (node.type == "file") {
            files.push_back(node.path);
        }
    }
    // All four files must be present and no other file, in any order.
    EXPECT_THAT(files, testing::UnorderedElementsAre(
                           (home / "Documents/letter.txt").string(),
                           (home / ".local/share/keyrings/login.keyring").string(),
                           (home / ".config/app/settings.ini").string(),
                           (disk / "Photos/photo.jpg").string()));
}

} // namespace
} // namespace stowlark
