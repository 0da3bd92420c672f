/*
 * Checks PasswordChannel, which hands a password to a child through the read end of a FIFO.
 * readOnce runs the channel's passwordCommand under /bin/sh with readDescriptor() passed in, so
 * the password must arrive once, followed by a line feed, and a later reader must meet end of
 * file. Other tests check three things: nothing is left in TMPDIR while the channel exists, and
 * stop closes the descriptor and may repeat. removeLeftovers deletes only aged folders named after
 * ended processes, and temporaryDirectory picks TMPDIR only for plain paths.
 */
#include "engine/process/PasswordChannel.hpp"

#include "core/model/Uuid.hpp"
#include "engine/process/ChildProcess.hpp"
#include "tests/support/ProcessTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace stowlark {
namespace {

namespace fs = std::filesystem;

// readOnce runs the password command as restic runs it, with the channel's descriptor
// handed over, and answers what it printed.
std::string readOnce(const PasswordChannel& channel) {
    // The descriptor is passed explicitly because the channel marks it close-on-exec, as the
    // lifecycle test checks.
    auto head = ChildProcess::launch("/bin/sh", {"-c", PasswordChannel::passwordCommand()}, {},
                                     ChildProcess::GroupAtExit::left, channel.readDescriptor());
    // Output is drained before waiting: the 200 KiB case prints more than a pipe holds by default,
    // and a child blocked on a full pipe would never terminate.
    auto text = test::readToEnd(head->standardOutput());
    head->waitForTermination();
    return text;
}

TEST(PasswordChannelTest, TheReaderGetsThePasswordExactlyAsGivenAsOneLineThenTheEnd) {
    const struct Case {
        const char* label;
        std::string password;
    } cases[] = {
        {"plain", "correct horse battery staple"},
        {"empty", ""},
        {"white space at both ends", "  padded\t"},
        {"quotes and shell characters", "it's \"$HOME\" `x` \\ ;|&"},
        {"non-ASCII", "pässwörd ✓ 鍵"},
        // Larger than a pipe holds by default: the pipe is made larger, nothing waits.
        {"200 KiB", std::string(200 * 1024, 'p')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        PasswordChannel channel(c.password);
        // The password plus exactly one line feed, so even an empty password gives a single line.
        EXPECT_EQ(readOnce(channel), c.password + "\n");
        // restic reads it once; a later reader finds the end at once instead of waiting.
        EXPECT_EQ(readOnce(channel), "") << "a second reader";
    }
}

TEST(PasswordChannelTest, HoldsNothingOnDiskAndStopsOnce) {
    const test::TemporaryFolder folder;
    // Pointing TMPDIR at an empty folder lets the test see whether the channel leaves anything
    // there.
    const test::ScopedEnvironmentVariable tmpdir("TMPDIR", folder.path().string());
    auto channel = std::make_unique<PasswordChannel>("secret");
    EXPECT_TRUE(fs::is_empty(folder.path()));
    const int descriptor = channel->readDescriptor();
    ASSERT_GE(descriptor, 0);
    struct stat status {};
    ASSERT_EQ(::fstat(descriptor, &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    // Close-on-exec keeps the read end out of children that are not handed it on purpose.
    EXPECT_EQ(::fcntl(descriptor, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);

    channel->stop();
    EXPECT_EQ(channel->readDescriptor(), -1);
    // fcntl on a closed descriptor fails with -1, which shows stop closed the descriptor rather
    // than only forgetting it.
    EXPECT_EQ(::fcntl(descriptor, F_GETFD), -1) << "the read end is closed";
    // Stopping a second time and then destroying the channel must both be harmless.
    channel->stop();
    channel.reset();
}

TEST(PasswordChannelTest, LeftoversOfEndedProcessesAreRemovedAndNothingElse) {
    const test::TemporaryFolder folder;
    const test::ScopedEnvironmentVariable tmpdir("TMPDIR", folder.path().string());
    // Builds the "stowlark-pw-<process>-<rest>" names that removeLeftovers examines.
    const auto named = [&](pid_t process, const std::string& rest) {
        return folder / ("stowlark-pw-" + std::to_string(process) + "-" + rest);
    };
    const pid_t ended = test::endedProcess();
    const auto uuid = Uuid::random().uuidString();
    // What a killed process left: its folder and FIFO.
    const auto leftover = named(ended, uuid);
    fs::create_directory(leftover);
    ASSERT_EQ(::mkfifo((leftover / "pw").c_str(), 0600), 0);
    // Such a name tells no computer: only a day unchanged shows it is not another's.
    fs::last_write_time(leftover, fs::file_time_type::clock::now() - std::chrono::hours(25));
    // What must stay.
    const auto running = named(1, uuid);
    const auto own = named(::getpid(), uuid);
    // A random identifier whose first group is all digits would read as a process.
    const auto unnamed = folder / ("stowlark-pw-A" + uuid.substr(1));
    const auto link = named(ended, "link");
    const auto file = named(ended, "file");
    const auto target = folder / "target";
    // None of these carries an ended process's name with a digits-only first group: process 1 and
    // this process run, "unnamed" starts with a letter, and "target" lacks the prefix. None is
    // aged either.
    for (const auto& kept : {running, own, unnamed, target}) {
        fs::create_directory(kept);
        test::writeFile(kept / "pw", "x");
    }
    // A symbolic link to a folder and a plain file carry an ended process's name but are not
    // folders; they stay, and so must "target/pw" behind the link.
    fs::create_directory_symlink(target, link);
    test::writeFile(file, "x");
    std::vector<fs::path> stays{running, own, unnamed, link, file, target / "pw"};
    // Only root can give a folder to another owner, so the foreign-owner entry is tested only
    // then.
    if (::geteuid() == 0) {
        const auto foreign = named(ended, "foreign");
        fs::create_directory(foreign);
        test::writeFile(foreign / "pw", "x");
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
        stays.push_back(foreign / "pw");
    }

    // Exactly one removal: the aged folder of the ended process, together with its FIFO.
    EXPECT_EQ(PasswordChannel::removeLeftovers(), 1);
    EXPECT_FALSE(fs::exists(fs::symlink_status(leftover)));
    for (const auto& path : stays) {
        EXPECT_TRUE(fs::exists(fs::symlink_status(path))) << path;
    }
    // A second pass finds nothing to remove.
    EXPECT_EQ(PasswordChannel::removeLeftovers(), 0);
}

TEST(PasswordChannelTest, UsesTmpdirOnlyWhenItsPathNeedsNoQuoting) {
    test::TemporaryFolder folder;
    // This folder is never created, so the choice rests on the path's characters alone.
    // Underscore, hyphen and dot are accepted; an apostrophe or a space falls back to "/tmp", as
    // do an unset or an empty TMPDIR.
    const auto plain = (folder / "plain_dir-1.x").string();
    const struct Case {
        const char* label;
        std::optional<std::string> tmpdir;
        std::string expected;
    } cases[] = {
        {"plain path", plain, plain},
        {"apostrophe and space", folder.path().string() + "/it's here", "/tmp"},
        {"space", folder.path().string() + "/a b", "/tmp"},
        {"unset", std::nullopt, "/tmp"},
        {"empty", std::string(), "/tmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        test::ScopedEnvironmentVariable tmpdir("TMPDIR", c.tmpdir);
        EXPECT_EQ(PasswordChannel::temporaryDirectory(), fs::path(c.expected));
    }
}

} // namespace
} // namespace stowlark
