#include "engine/process/LeftoverFolders.hpp"

#include "core/system/Hostname.hpp"
#include "engine/process/OwnedFolder.hpp"
#include "tests/support/ProcessTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace stowlark {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view prefix = "restic-drill-cache-";

// LockHolder is another process that holds the lock of a folder's lock file until it goes.
class LockHolder {
public:
    explicit LockHolder(const fs::path& folder) {
        int ready[2];
        int release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0) {
            ADD_FAILURE() << "no pipe";
            return;
        }
        const auto lockFile = folder / LeftoverFolders::lockFileName;
        child_ = ::fork();
        if (child_ == 0) {
            // Only the parent's end may hold the release pipe open.
            ::close(release[1]);
            ::close(ready[0]);
            const int lock = ::open(lockFile.c_str(), O_RDWR);
            const char held = lock >= 0 && ::flock(lock, LOCK_EX) == 0 ? 'y' : 'n';
            (void)::write(ready[1], &held, 1);
            char ignored;
            (void)::read(release[0], &ignored, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        char held = 'n';
        EXPECT_EQ(::read(ready[0], &held, 1), 1);
        EXPECT_EQ(held, 'y') << "the other process took the lock";
        ::close(ready[0]);
    }
    ~LockHolder() {
        ::close(release_);
        ::waitpid(child_, nullptr, 0);
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

private:
    pid_t child_ = -1;
    int release_ = -1;
};

TEST(LeftoverFoldersTest, NamesAFolderAfterThisComputerAndThisProcess) {
    EXPECT_EQ(LeftoverFolders::ownedPrefix("Stowlark Drill "),
              LeftoverFolders::ownedPrefix("Stowlark Drill ", Hostname::current(), ::getpid()));
    EXPECT_EQ(LeftoverFolders::ownedPrefix("p-", "ann-laptop.local", 42), "p-ann-laptop.local@42-");
    // A name the system allows but a file name or the separator could not carry.
    EXPECT_EQ(LeftoverFolders::ownedPrefix("p-", "a/b@c d", 42), "p-a_b_c_d@42-");
}

// What a killed run left goes with everything in it; what a running process uses, here or on
// another computer sharing the folder, what is not a real folder of this user's, and what is
// named otherwise stays, and no link is followed.
TEST(LeftoverFoldersTest, RemovesTheFoldersOfEndedProcessesOnlyWithoutFollowingLinks) {
    const test::TemporaryFolder folder;
    const auto parent = folder / "tmp";
    const auto outside = folder / "outside";
    test::writeFile(outside / "kept", "x");
    test::writeFile(outside / "folder/kept", "x");
    const pid_t ended = test::endedProcess();
    const auto here = [&](pid_t process, const std::string& rest) {
        return parent / (LeftoverFolders::ownedPrefix(prefix, Hostname::current(), process) + rest);
    };
    const auto earlier = [&](const std::string& rest) {
        return parent / (std::string(prefix) + rest);
    };
    const auto makeFolder = [](const fs::path& path) { test::writeFile(path / "file", "x"); };
    const auto withLockFile = [](const fs::path& path) {
        test::writeFile(path / "file", "x");
        test::writeFile(path / LeftoverFolders::lockFileName, "");
    };
    const auto unchangedFor = [](std::chrono::hours hours) {
        return [hours](const fs::path& path) {
            test::writeFile(path / "file", "x");
            fs::last_write_time(path, fs::file_time_type::clock::now() - hours);
        };
    };
    const auto endedName = std::to_string(ended);

    const struct Case {
        const char* label;
        fs::path path;
        std::function<void(const fs::path&)> make;
        bool stays;
    } cases[] = {
        {"left by a killed run", here(ended, "Ab12Cd"),
         [&](const fs::path& path) {
             test::writeFile(path / LeftoverFolders::lockFileName, "");
             test::writeFile(path / "0123abcd/data/01/pack", "x");
             test::writeFile(path / "Stowlark Drill/home/ann/a.txt", "x");
             // Folders restored with the backed-up permissions.
             test::writeFile(path / "locked/file", "x");
             fs::permissions(path / "locked", fs::perms::owner_read | fs::perms::owner_exec);
             fs::create_symlink(outside / "kept", path / "file link");
             fs::create_directory_symlink(outside / "folder", path / "folder link");
         },
         false},
        {"killed before its lock file was made", here(ended, "Ef34Gh"), makeFolder, false},
        {"this process's", here(::getpid(), "Ab12Cd"), withLockFile, true},
        {"a running process's", here(1, "Ab12Cd"), withLockFile, true},
        {"another computer's",
         parent / (LeftoverFolders::ownedPrefix(prefix, "elsewhere", ended) + "Ab12Cd"),
         withLockFile, true},
        {"another computer's whose name begins with this one's",
         parent /
             (LeftoverFolders::ownedPrefix(prefix, Hostname::current() + "-2", ended) + "Ab12Cd"),
         withLockFile, true},
        {"named by an earlier version, a day unchanged", earlier(endedName + "-Ab12Cd"),
         unchangedFor(std::chrono::hours(25)), false},
        // Maybe a running copy's on another computer that an earlier version runs.
        {"named by an earlier version, changed lately", earlier(endedName + "-Cd34Ef"),
         unchangedFor(std::chrono::hours(23)), true},
        {"named by an earlier version after a running process", earlier("1-Ab12Cd"),
         unchangedFor(std::chrono::hours(25)), true},
        {"named by a still earlier version", earlier("Ab12Cd"), makeFolder, true},
        {"named at random by restic", earlier(endedName), makeFolder, true},
        {"a link named as left", here(ended, "link"),
         [&](const fs::path& path) { fs::create_directory_symlink(outside / "folder", path); },
         true},
        {"a file named as left", here(ended, "file"),
         [](const fs::path& path) { test::writeFile(path, "x"); }, true},
        {"of another kind",
         parent / (LeftoverFolders::ownedPrefix("restic-check-cache-", Hostname::current(), ended) +
                   "Ab12Cd"),
         makeFolder, true},
    };
    for (const auto& c : cases) {
        c.make(c.path);
    }
    if (::geteuid() == 0) {
        const auto foreign = here(ended, "foreign");
        makeFolder(foreign);
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    }

    EXPECT_EQ(LeftoverFolders::remove(parent, prefix), 3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(fs::exists(fs::symlink_status(c.path)), c.stays);
    }
    if (::geteuid() == 0) {
        EXPECT_TRUE(fs::exists(here(ended, "foreign") / "file")) << "another user's folder";
    }
    EXPECT_TRUE(fs::exists(outside / "kept"));
    EXPECT_TRUE(fs::exists(outside / "folder/kept"));
    EXPECT_EQ(LeftoverFolders::remove(parent, prefix), 0);
    EXPECT_EQ(LeftoverFolders::remove(folder / "missing", prefix), 0);
}

// A process identifier means nothing on another computer, nor in another process namespace:
// as long as a process holds the folder's lock, the folder stays, whatever process its name
// gives; once the holder ends, it goes.
TEST(LeftoverFoldersTest, AFolderStaysWhileAnotherProcessHoldsItsLock) {
    const test::TemporaryFolder folder;
    const auto left =
        folder / (LeftoverFolders::ownedPrefix(prefix, Hostname::current(), test::endedProcess()) +
                  "Ab12Cd");
    test::writeFile(left / "0123abcd/data/01/pack", "x");
    test::writeFile(left / LeftoverFolders::lockFileName, "");
    {
        const LockHolder holder(left);
        EXPECT_EQ(LeftoverFolders::remove(folder.path(), prefix), 0);
        EXPECT_TRUE(fs::exists(left / "0123abcd/data/01/pack"));
    }
    EXPECT_EQ(LeftoverFolders::remove(folder.path(), prefix), 1);
    EXPECT_FALSE(fs::exists(left));
}

// A folder this process owns is locked while it lasts, as the sweep of another process sees.
TEST(LeftoverFoldersTest, AnOwnedFolderHoldsItsLockUntilItGoes) {
    const test::TemporaryFolder folder;
    fs::path made;
    {
        const OwnedFolder owned(folder.path(), prefix);
        ASSERT_TRUE(owned.folder);
        made = *owned.folder;
        EXPECT_TRUE(made.filename().string().starts_with(LeftoverFolders::ownedPrefix(prefix)));
        const int lock = ::open((made / LeftoverFolders::lockFileName).c_str(), O_RDWR);
        ASSERT_GE(lock, 0);
        EXPECT_NE(::flock(lock, LOCK_EX | LOCK_NB), 0);
        ::close(lock);
    }
    EXPECT_FALSE(fs::exists(made));
}

} // namespace
} // namespace stowlark
