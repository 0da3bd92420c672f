#include "engine/process/PasswordChannel.hpp"

#include "core/model/Uuid.hpp"
#include "engine/process/ChildProcess.hpp"
#include "tests/support/ProcessTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <chrono>
#include <gtest/gtest.h>
#include <sys/stat.h>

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
    ASSERT_TRUE(name.starts_with("stowlark-pw-"));
    EXPECT_TRUE(Uuid::fromString(name.substr(12)).has_value()) << name;
    EXPECT_EQ(channel.fifo(), channel.directory() / "pw");
    EXPECT_TRUE(S_ISDIR(permissions(channel.directory())));
    EXPECT_EQ(permissions(channel.directory()) & 07777, 0700u);
    EXPECT_TRUE(S_ISFIFO(permissions(channel.fifo())));
    EXPECT_EQ(permissions(channel.fifo()) & 07777, 0600u);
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
