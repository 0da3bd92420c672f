/*
 * Checks RemovableDisks, which finds the removable volume folder holding a path, tells whether
 * that volume's disk is present, and finds a mounted volume by name. The Computer fixture gives it
 * a temporary root laid out like the system and a fake mount test backed by a shared set. Tests
 * mount and unmount by editing that set, while the folders stay on disk. The last test runs the
 * real isMountPoint against the live system.
 */
#include "core/system/RemovableDisks.hpp"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace stowlark {
namespace {

namespace fs = std::filesystem;

// Computer is a temporary tree laid out as the system's media folders, whose mounts are a
// set of folders the test changes: a folder left where a disk was unmounted stays a folder.
struct Computer {
    test::TemporaryFolder root;
    // Shared so that the lambda handed to disks sees every later mount and unmount; disks is
    // declared after root and mounted because its initializer reads both, and members are built in
    // declaration order.
    std::shared_ptr<std::set<fs::path>> mounted = std::make_shared<std::set<fs::path>>();
    RemovableDisks disks{"ann",
                         [mounted = mounted](const fs::path& folder) {
                             // The asked path is normalized before lookup, so dots or a trailing
                             // slash still match the normalized entry stored by mount.
                             return mounted->contains(folder.lexically_normal());
                         },
                         root.path()};

    fs::path at(const std::string& relative) const { return root / relative; }
    void mount(const std::string& relative) {
        fs::create_directories(at(relative));
        mounted->insert(at(relative).lexically_normal());
    }
    void unmount(const std::string& relative) { mounted->erase(at(relative).lexically_normal()); }
};

TEST(RemovableDisksTest, AFolderIsOnAPresentDiskOnlyWhenItsVolumeFolderIsMounted) {
    Computer computer;
    // USB stays mounted, while Left is mounted and unmounted again, so only its folder is left.
    computer.mount("media/ann/USB");
    computer.mount("media/ann/Left"); // unmounted below, its empty folder left behind
    computer.unmount("media/ann/Left");
    computer.mount("run/media/ann/Passport");
    computer.mount("media/Shared"); // where the system mounts every disk under /media
    // A folder straight under media that nothing is mounted on, for the unplugged /media/<volume>
    // case.
    fs::create_directories(computer.at("media/Gone"));
    // ann2 begins with the user name ann, yet its disk must be reported at media/ann2/Theirs
    // rather than taken for one of ann's folders.
    computer.mount("media/ann2/Theirs");
    // A folder on the system disk, outside every media folder.
    fs::create_directories(computer.at("home/ann/kept"));
    const struct Case {
        const char* label;
        std::string folder;
        std::optional<std::string> volume; // relative to the tree
        bool present;
    } cases[] = {
        {"a folder on the system disk", "home/ann/kept", std::nullopt, true},
        {"a folder deleted from the system disk", "home/ann/backups/restic", std::nullopt, true},
        {"a folder renamed on a mounted disk", "media/ann/USB/restic", "media/ann/USB", true},
        {"the mounted disk's own folder", "media/ann/USB", "media/ann/USB", true},
        {"a disk whose mount folder stays", "media/ann/Left/restic", "media/ann/Left", false},
        {"a disk whose mount folder went too", "media/ann/Stick/restic", "media/ann/Stick", false},
        {"written with a trailing slash", "media/ann/Left/restic/", "media/ann/Left", false},
        {"reached through dots", "media/ann/USB/../Left/restic", "media/ann/Left", false},
        {"leaving the media folder through dots", "media/ann/../../home/ann/backups", std::nullopt,
         true},
        {"a disk under /run/media", "run/media/ann/Passport/restic", "run/media/ann/Passport",
         true},
        // /run/media/ann is made only at the first mount after start-up.
        {"an unplugged disk under /run/media while /media/ann exists",
         "run/media/ann/Travel/restic", "run/media/ann/Travel", false},
        {"a disk mounted on /media/<volume>", "media/Shared/restic", "media/Shared", true},
        {"an unplugged disk of /media/<volume>", "media/Gone/restic", "media/Gone", false},
        {"another user's mounted disk", "media/ann2/Theirs/restic", "media/ann2/Theirs", true},
        {"the user's media folder", "media/ann", std::nullopt, true},
        {"the shared media folder", "media", std::nullopt, true},
        {"the user's folder under /run/media", "run/media/ann", std::nullopt, true},
        {"a media folder elsewhere", "mnt/media/ann/USB/restic", std::nullopt, true},
    };
    // Per the cases, every folder with no volume is present, and the asked path is matched after
    // dots are resolved: USB/../Left belongs to Left.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto volume = computer.disks.volumeFolder(computer.at(c.folder));
        // Expected volumes are written relative to the tree and made absolute here; no volume
        // means nullopt.
        EXPECT_EQ(volume, c.volume ? std::optional(computer.at(*c.volume)) : std::nullopt);
        EXPECT_EQ(computer.disks.diskOfFolderIsPresent(computer.at(c.folder)), c.present);
    }
}

// The fake mount set is read at every call, so answers follow mounts and unmounts without a new
// RemovableDisks.
TEST(RemovableDisksTest, EachQuestionSeesTheMountsOfItsMoment) {
    // A session started before any disk was plugged: no /run/media/ann yet.
    Computer computer;
    // Only media/ann exists, so the run/media folder of the asked path is missing entirely.
    fs::create_directories(computer.at("media/ann"));
    const auto folder = computer.at("run/media/ann/Travel/restic");
    EXPECT_FALSE(computer.disks.diskOfFolderIsPresent(folder));
    EXPECT_EQ(computer.disks.mountedVolume("Travel"), std::nullopt);

    computer.mount("run/media/ann/Travel");
    EXPECT_TRUE(computer.disks.diskOfFolderIsPresent(folder));
    EXPECT_EQ(computer.disks.mountedVolume("Travel"), computer.at("run/media/ann/Travel"));

    computer.unmount("run/media/ann/Travel");
    EXPECT_FALSE(computer.disks.diskOfFolderIsPresent(folder)) << "its empty folder stays";
    EXPECT_EQ(computer.disks.mountedVolume("Travel"), std::nullopt);
}

TEST(RemovableDisksTest, FindsADiskByNameInEveryLayout) {
    const struct Case {
        const char* label;
        std::vector<std::string> mounts;
        std::string name;
        std::optional<std::string> volume;
    } cases[] = {
        {"the user's /media folder", {"media/ann/Travel"}, "Travel", "media/ann/Travel"},
        {"the user's /run/media folder",
         {"run/media/ann/Travel"},
         "Travel",
         "run/media/ann/Travel"},
        {"/media itself", {"media/Travel"}, "Travel", "media/Travel"},
        {"the user's own first",
         {"media/Travel", "run/media/ann/Travel"},
         "Travel",
         "run/media/ann/Travel"},
        {"a folder left where it was unmounted", {}, "Travel", std::nullopt},
        {"another disk", {"media/ann/Other"}, "Travel", std::nullopt},
        {"a user's folder under /run/media is no disk",
         {"run/media/Travel"},
         "Travel",
         std::nullopt},
        {"a name with a slash", {"media/ann/a/b"}, "a/b", std::nullopt},
        {"a name of dots", {"media/ann"}, "..", std::nullopt},
        {"no name", {"media/ann"}, "", std::nullopt},
    };
    // Each case gets a fresh Computer in which media/ann/Travel exists but is not mounted, so a
    // name is found only through the case's mounts.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Computer computer;
        fs::create_directories(computer.at("media/ann/Travel"));
        for (const auto& mount : c.mounts) {
            computer.mount(mount);
        }
        // With both media/Travel and run/media/ann/Travel mounted, the user's own folder wins; a
        // name holding a slash, made of dots, or empty is never found.
        EXPECT_EQ(computer.disks.mountedVolume(c.name),
                  c.volume ? std::optional(computer.at(*c.volume)) : std::nullopt);
    }
}

// Uses the real isMountPoint: / and /proc are mounts, and a link pointing at / must not count as a
// mount itself.
TEST(RemovableDisksTest, TheKernelsMountTestTellsAMountFromAFolder) {
    const test::TemporaryFolder folder;
    fs::create_directories(folder / "plain");
    fs::create_symlink("/", folder / "link");
    const struct Case {
        const char* label;
        fs::path path;
        bool mounted;
    } cases[] = {
        {"the root", "/", true},
        {"the process file system", "/proc", true},
        {"a plain folder", folder / "plain", false},
        {"a folder that is not there", folder / "missing", false},
        {"a link to a mount", folder / "link", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(isMountPoint(c.path), c.mounted);
    }
}

} // namespace
} // namespace stowlark
