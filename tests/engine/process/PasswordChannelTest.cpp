#include "engine/process/PasswordChannel.hpp"

#include "core/model/Uuid.hpp"
#include "engine/process/ChildProcess.hpp"
#include "tests/support/ProcessTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <chrono>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace stowlark {
namespace {

namespace fs = std::filesystem;

// readOnce runs the password command's reader, as restic would, and answers what it printed.
std::string readOnce(const fs::path& fifo) {
    auto head = ChildProcess::launch("/usr/bin/head", {"-n", "1", fifo.string()}, {});
    auto text = test::readToEnd(head->standardOutput());
    head->waitForTermination();
    return text;
}

mode_t permissions(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0);
    return status.st_mode;
}

TEST(PasswordChannelTest, EveryReaderGetsThePasswordExactlyAsGivenAsOneLine) {
    const struct Case {
        const char* label;
        std::string password;
    } cases[] = {
        {"plain", "correct horse battery staple"},
        {"empty", ""},
        {"white space at both ends", "  padded\t"},
        {"quotes and shell characters", "it's \"$HOME\" `x` \\ ;|&"},
        {"non-ASCII", "pässwörd ✓ 鍵"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        PasswordChannel channel(c.password);
        EXPECT_EQ(readOnce(channel.fifo()), c.password + "\n");
        EXPECT_EQ(readOnce(channel.fifo()), c.password + "\n") << "a second reader";
    }
}

TEST(PasswordChannelTest, MakesAPrivateFolderAndFifo) {
    PasswordChannel channel("secret");
    EXPECT_EQ(channel.directory().parent_path(), PasswordChannel::temporaryDirectory());
    const auto name = channel.directory().filename().string();
    // Named after this process, so that a later start can tell a killed process's folder.
    const auto prefix = "stowlark-pw-" + std::to_string(::getpid()) + "-";
    ASSERT_TRUE(name.starts_with(prefix)) << name;
    EXPECT_TRUE(Uuid::fromString(name.substr(prefix.size())).has_value()) << name;
    EXPECT_EQ(channel.fifo(), channel.directory() / "pw");
    EXPECT_TRUE(S_ISDIR(permissions(channel.directory())));
    EXPECT_EQ(permissions(channel.directory()) & 07777, 0700u);
    EXPECT_TRUE(S_ISFIFO(permissions(channel.fifo())));
    EXPECT_EQ(permissions(channel.fifo()) & 07777, 0600u);
}

// endedProcess is the identifier of a process that has ended and been reaped.
pid_t endedProcess() {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    return child;
}

TEST(PasswordChannelTest, LeftoversOfEndedProcessesAreRemovedAndNothingElse) {
    const test::TemporaryFolder folder;
    const test::ScopedEnvironmentVariable tmpdir("TMPDIR", folder.path().string());
    const auto named = [&](pid_t process, const std::string& rest) {
        return folder / ("stowlark-pw-" + std::to_string(process) + "-" + rest);
    };
    const pid_t ended = endedProcess();
    const auto uuid = Uuid::random().uuidString();
    // What a killed process left: its folder and FIFO.
    const auto leftover = named(ended, uuid);
    fs::create_directory(leftover);
    ASSERT_EQ(::mkfifo((leftover / "pw").c_str(), 0600), 0);
    // What must stay.
    const auto running = named(1, uuid);
    const auto own = named(::getpid(), uuid);
    const auto unnamed = folder / ("stowlark-pw-" + uuid);
    const auto link = named(ended, "link");
    const auto file = named(ended, "file");
    const auto target = folder / "target";
    for (const auto& kept : {running, own, unnamed, target}) {
        fs::create_directory(kept);
        test::writeFile(kept / "pw", "x");
    }
    fs::create_directory_symlink(target, link);
    test::writeFile(file, "x");
    std::vector<fs::path> stays{running, own, unnamed, link, file, target / "pw"};
    if (::geteuid() == 0) {
        const auto foreign = named(ended, "foreign");
        fs::create_directory(foreign);
        test::writeFile(foreign / "pw", "x");
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
        stays.push_back(foreign / "pw");
    }

    EXPECT_EQ(PasswordChannel::removeLeftovers(), 1);
    EXPECT_FALSE(fs::exists(fs::symlink_status(leftover)));
    for (const auto& path : stays) {
        EXPECT_TRUE(fs::exists(fs::symlink_status(path))) << path;
    }
    EXPECT_EQ(PasswordChannel::removeLeftovers(), 0);
}

TEST(PasswordChannelTest, StopRemovesTheFolderOnceAndEndsTheWriterAtOnce) {
    auto channel = std::make_unique<PasswordChannel>("secret");
    const auto directory = channel->directory();
    const auto start = std::chrono::steady_clock::now();
    channel->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_FALSE(fs::exists(directory));

    fs::create_directory(directory); // a second stop must not remove anything again
    channel->stop();
    channel.reset();
    EXPECT_TRUE(fs::exists(directory));
    fs::remove(directory);
}

TEST(PasswordChannelTest, DestroyingAChannelStopsIt) {
    fs::path directory;
    {
        PasswordChannel channel("secret");
        directory = channel.directory();
    }
    EXPECT_FALSE(fs::exists(directory));
}

TEST(PasswordChannelTest, UsesTmpdirOnlyWhenItsPathNeedsNoQuoting) {
    test::TemporaryFolder folder;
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

TEST(PasswordChannelTest, AMissingTemporaryDirectoryCannotHoldTheFolder) {
    test::TemporaryFolder folder;
    test::ScopedEnvironmentVariable tmpdir("TMPDIR", (folder / "missing").string());
    try {
        PasswordChannel channel("secret");
        FAIL() << "expected an error";
    } catch (const PasswordChannel::ChannelError& error) {
        ASSERT_TRUE(error.is<PasswordChannel::ChannelError::CouldNotCreateDirectory>());
        EXPECT_STREQ(error.what(), "No such file or directory");
    }
}

} // namespace
} // namespace stowlark
