/*
 * Tests DestinationSafety, which judges a candidate backup folder. check takes the candidate, the
 * backed-up folders and a home folder of /home/a, and returns a Verdict. The verdict is one of:
 * inside a cloud-synced folder, inside or containing a backed-up folder, not empty, holding a
 * backup or a stray config, or safe. containment compares only where the folders lie. The last
 * test pins, for each verdict, whether it refuses and the exact message it gives.
 */
#include "setup/destinations/DestinationSafety.hpp"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace stowlark {
namespace {

using DestinationSafety::Verdict;
using Service = CloudStorageDetector::Service;

// This home folder expands a leading tilde and decides when a message says "your home folder".
const std::filesystem::path home = "/home/a";

TEST(DestinationSafetyTest, JudgesACandidateAgainstTheBackedUpFolders) {
    struct Case {
        const char* label;
        std::string candidate;
        std::vector<std::string> backedUp;
        Verdict expected;
    };
    // Cloud detection wins: /home/a/Dropbox/Backups is also inside /home/a, yet it is reported as
    // Dropbox. Trailing and doubled separators, a tilde and dot-dot are resolved before comparing,
    // so ~/Docs against /home/a/Docs// counts as equal. Comparison goes by whole path parts, so
    // Docs2 is not inside Docs. Backed-up folders are tried in order and the first hit names the
    // verdict: for /srv/x/y, /srv/x wins over /srv. Paths under /nonexistent keep folder contents
    // out of these verdicts.
    const Case cases[] = {
        {"cloud comes first",
         "/home/a/Dropbox/Backups",
         {"/home/a"},
         Verdict::insideCloudSyncedFolder(Service::dropbox)},
        {"equal", "/home/a/Docs", {"/home/a/Docs"}, Verdict::insideBackedUpFolder("/home/a/Docs")},
        {"equal after a trailing separator",
         "/home/a/Docs/",
         {"/home/a/Docs"},
         Verdict::insideBackedUpFolder("/home/a/Docs")},
        {"equal after a tilde",
         "~/Docs",
         {"/home/a/Docs//"},
         Verdict::insideBackedUpFolder("/home/a/Docs")},
        {"inside the home folder",
         "/home/a/Backups",
         {"/home/a"},
         Verdict::insideBackedUpFolder("/home/a")},
        {"contains a backed-up folder",
         "/media/a/Disk",
         {"/media/a/Disk/Photos"},
         Verdict::containsBackedUpFolder("/media/a/Disk/Photos")},
        {"a shared prefix is not inside",
         "/nonexistent/a/Docs2",
         {"/nonexistent/a/Docs"},
         Verdict::safe()},
        {"the first match names the verdict",
         "/srv/x/y",
         {"/elsewhere", "/srv/x", "/srv"},
         Verdict::insideBackedUpFolder("/srv/x")},
        {"everything is inside the root",
         "/nonexistent/Backups",
         {"/"},
         Verdict::insideBackedUpFolder("/")},
        {"the root contains everything",
         "/",
         {"/home/a"},
         Verdict::containsBackedUpFolder("/home/a")},
        {"dot-dot is resolved",
         "/home/b/../a/Docs/x",
         {"/home/a/Docs"},
         Verdict::insideBackedUpFolder("/home/a/Docs")},
        {"a missing folder is safe", "/nonexistent/folder", {}, Verdict::safe()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // home is passed explicitly, so tilde expansion does not depend on the machine's own home.
        const auto verdict = DestinationSafety::check(c.candidate, c.backedUp, home);
        EXPECT_EQ(verdict, c.expected);
    }
}

// containment judges only where the folders lie: a destination in a synced folder, which check
// refuses for that reason first, is still caught inside a backed-up folder.
TEST(DestinationSafetyTest, ContainmentLooksOnlyAtTheBackedUpFolders) {
    // Here the Dropbox folder, which check reports as cloud-synced first, is found inside the
    // backed-up /home/a/Dropbox.
    EXPECT_EQ(DestinationSafety::containment("/home/a/Dropbox/Backups", {"/home/a/Dropbox"}, home),
              Verdict::insideBackedUpFolder("/home/a/Dropbox"));
    // /srv matches neither way. The next folder lies under the expanded ~/Backups, which gives
    // containsBackedUpFolder.
    EXPECT_EQ(DestinationSafety::containment("~/Backups", {"/srv", "/home/a/Backups/data"}, home),
              Verdict::containsBackedUpFolder("/home/a/Backups/data"));
    // /home/a/Back is a string prefix of the candidate but not a parent, so the verdict is safe.
    EXPECT_EQ(DestinationSafety::containment("/home/a/Backups", {"/home/a/Back"}, home),
              Verdict::safe());
}

TEST(DestinationSafetyTest, CountsOnlyVisibleItems) {
    const test::TemporaryFolder folder;
    // A new temporary folder is empty and not backed up, so it is safe.
    EXPECT_EQ(DestinationSafety::check(folder.path(), {}, home), Verdict::safe());
    test::writeFile(folder / ".hidden", "x");
    std::filesystem::create_directory(folder / ".cache");
    // Names starting with a dot are not counted, whether files or folders.
    EXPECT_EQ(DestinationSafety::check(folder.path(), {}, home), Verdict::safe());
    test::writeFile(folder / "one", "x");
    const auto one = DestinationSafety::check(folder.path(), {}, home);
    // One visible file gives a count of 1 and the singular "item" in the message.
    EXPECT_EQ(one, Verdict::folderNotEmpty(1));
    EXPECT_EQ(*one.message(home), "This folder already has 1 item in it. Stowlark will add its "
                                  "own files alongside them. An empty folder, or a whole disk, "
                                  "keeps things tidier.");
    test::writeFile(folder / "two", "x");
    std::filesystem::create_directory(folder / "three");
    const auto three = DestinationSafety::check(folder.path(), {}, home);
    // Folders count too: two files and one folder give 3, and the message switches to "items".
    EXPECT_EQ(three, Verdict::folderNotEmpty(3));
    EXPECT_NE(three.message(home)->find("already has 3 items in it."), std::string::npos);
}

// restic refuses to make a backup wherever anything named "config" is, and opens one only
// where that config comes with a key: the folder is judged by those two entries.
TEST(DestinationSafetyTest, TellsABackupAndAStrayConfigFromOtherFiles) {
    using DestinationSafety::Purpose;
    namespace fs = std::filesystem;
    struct Case {
        const char* label;
        std::function<void(const fs::path&)> fill;
        Verdict adding;
        Verdict settingUp;
    };
    // Lays out a minimal restic layout: a config file, one file in keys, and the four data
    // folders.
    const auto backup = [](const fs::path& at) {
        test::writeFile(at / "config", "encrypted");
        test::writeFile(at / "keys/5f1e", "encrypted");
        for (const auto* name : {"data", "index", "snapshots", "locks"}) {
            fs::create_directories(at / name);
        }
    };
    // A config counts as foreign unless keys holds a file; an empty keys folder is not enough. The
    // flag is true for a folder named config and false for a file, even a dangling link. A keys
    // folder without a config is simply one ordinary item.
    const Case cases[] = {
        {"empty", [](const fs::path&) {}, Verdict::safe(), Verdict::safe()},
        {"other files", [](const fs::path& at) { test::writeFile(at / "IMG_0001.jpg", "x"); },
         Verdict::folderNotEmpty(1), Verdict::folderNotEmpty(1)},
        {"a restic backup", backup, Verdict::holdsBackup(Purpose::newOrExistingBackup),
         Verdict::holdsBackup(Purpose::newBackupOnly)},
        {"a stray config", [](const fs::path& at) { test::writeFile(at / "config", "[user]"); },
         Verdict::holdsForeignConfig(false), Verdict::holdsForeignConfig(false)},
        {"a config beside an empty keys folder",
         [](const fs::path& at) {
             test::writeFile(at / "config", "[user]");
             fs::create_directories(at / "keys");
         },
         Verdict::holdsForeignConfig(false), Verdict::holdsForeignConfig(false)},
        {"a folder named config", [](const fs::path& at) { fs::create_directories(at / "config"); },
         Verdict::holdsForeignConfig(true), Verdict::holdsForeignConfig(true)},
        {"a dangling link named config",
         [](const fs::path& at) { fs::create_symlink(at / "gone", at / "config"); },
         Verdict::holdsForeignConfig(false), Verdict::holdsForeignConfig(false)},
        {"keys without a config",
         [](const fs::path& at) { test::writeFile(at / "keys/5f1e", "encrypted"); },
         Verdict::folderNotEmpty(1), Verdict::folderNotEmpty(1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case fills a fresh temporary folder, so entries never carry over between cases.
        const test::TemporaryFolder folder;
        c.fill(folder.path());
        // Called without a purpose, check gives the verdicts listed for adding, where a backup is
        // offered for connecting. For newBackupOnly, the same backup is a refusal.
        EXPECT_EQ(DestinationSafety::check(folder.path(), {}, home), c.adding);
        EXPECT_EQ(DestinationSafety::check(folder.path(), {}, home, Purpose::newBackupOnly),
                  c.settingUp);
    }
}

TEST(DestinationSafetyTest, MessagesNameTheSourceAndSayWhichCasesRefuse) {
    struct Case {
        Verdict verdict;
        bool refusal;
        std::optional<std::string> message;
    };
    // A source equal to home is named "your home folder"; other sources are named by their last
    // part in quotes, and the root as "/". Only folderNotEmpty and holdsBackup for
    // newOrExistingBackup are not refusals. safe gives no message at all.
    const Case cases[] = {
        {Verdict::insideBackedUpFolder("/home/a"), true,
         "This folder is inside your home folder, which Stowlark is backing up. The backup would "
         "end up inside the thing it is protecting, and would keep backing up its own copies. "
         "Choose a folder somewhere else — ideally on a different disk."},
        {Verdict::containsBackedUpFolder("/media/a/Disk/Photos"), true,
         "This folder contains “Photos”, which Stowlark is backing up. Keeping the originals and "
         "the backup in one place means losing that folder loses both. Choose a folder somewhere "
         "else — ideally on a different disk."},
        {Verdict::insideBackedUpFolder("/"), true,
         "This folder is inside “/”, which Stowlark is backing up. The backup would end up "
         "inside the thing it is protecting, and would keep backing up its own copies. Choose a "
         "folder somewhere else — ideally on a different disk."},
        {Verdict::insideCloudSyncedFolder(Service::googleDrive), true,
         "This folder is managed by Google Drive, and a repository kept in a synced folder fails "
         "in ways that are hard to notice. The sync client can evict its contents to save space, "
         "leaving files that look present but hold nothing, and syncing can duplicate or reorder "
         "the files a repository depends on — usually discovered on the day it has to be "
         "restored. Use a disk that is not synced. Cloud storage is fine as a destination of its "
         "own, which Stowlark uploads to directly instead of leaving to a sync client."},
        {Verdict::folderNotEmpty(2), false,
         "This folder already has 2 items in it. Stowlark will add its own files alongside them. "
         "An empty folder, or a whole disk, keeps things tidier."},
        {Verdict::holdsBackup(DestinationSafety::Purpose::newOrExistingBackup), false,
         "This folder already holds a backup, so Continue offers to connect it with the password "
         "from its recovery sheet instead of making a new one."},
        {Verdict::holdsBackup(DestinationSafety::Purpose::newBackupOnly), true,
         "This folder already holds a backup, so a new one cannot be made in it. Choose an empty "
         "folder or a new folder. Once setup is done, Add destination in “Where it's kept” can "
         "connect this backup."},
        {Verdict::holdsForeignConfig(false), true,
         "This folder holds a file named “config” that is not a backup, so restic cannot create "
         "a backup here. Choose an empty folder or a new folder."},
        {Verdict::holdsForeignConfig(true), true,
         "This folder holds a folder named “config” that is not a backup, so restic cannot "
         "create a backup here. Choose an empty folder or a new folder."},
        {Verdict::safe(), false, std::nullopt},
    };
    for (const auto& c : cases) {
        // A safe verdict has no message, so its trace reads "safe".
        SCOPED_TRACE(c.message.value_or("safe"));
        EXPECT_EQ(c.verdict.isRefusal(), c.refusal);
        // message takes the home folder so it can tell when a source is the home folder itself.
        EXPECT_EQ(c.verdict.message(home), c.message);
    }
}

} // namespace
} // namespace stowlark
