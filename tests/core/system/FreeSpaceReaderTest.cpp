#include "core/system/FreeSpaceReader.hpp"

#include "tests/support/TestSupport.hpp"

#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace stowlark::test {
namespace {

using namespace std::chrono_literals;
using testing::Each;
using testing::ElementsAre;
using testing::Optional;

TEST(FreeSpaceReaderTest, ReadsTheFileSystemOfAFolderAndNothingOfAMissingOne) {
    const TemporaryFolder folder;
    const FreeSpaceReader reader(FreeSpaceReader::standardDeadline);
    EXPECT_THAT(reader.available(folder.path()), testing::Optional(testing::Gt(0)));
    EXPECT_EQ(reader.available(folder / "missing"), std::nullopt);
}

// A read that does not come back within the deadline answers "unknown" and tells that the
// folder does not answer; while it hangs, its folder is not read again, other folders are, and once
// it ended the folder is read anew. Asked with others, it answers "unknown" alone: the others are
// answered in their order, and a folder asked for twice is read once.
TEST(FreeSpaceReaderTest, AHungReadIsWaitedForOnlyUntilItsDeadlineAndNotStartedAgain) {
    const std::filesystem::path hung = "/mnt/server-gone";
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::atomic<int> hungReads = 0;
    std::atomic<int> otherReads = 0;
    // The deadline is one a read that does not hang meets on a busy machine too.
    const FreeSpaceReader reader(
        FreeSpaceReader::standardDeadline, [&](const std::filesystem::path& folder) {
            if (folder == hung) {
                ++hungReads;
                released.wait();
                return std::optional<std::int64_t>(7);
            }
            ++otherReads;
            return std::optional<std::int64_t>(folder == "/home" ? 42 : 43);
        });

    const std::vector<std::filesystem::path> folders{"/home", hung, "/srv", "/home"};
    using Answer = FreeSpaceReader::Answer;
    EXPECT_THAT(reader.answers(folders),
                ElementsAre(Answer{42}, Answer{std::nullopt, false}, Answer{43}, Answer{42}));
    EXPECT_EQ(otherReads, 2);
    EXPECT_EQ(reader.answers(std::span(&hung, 1)).front(), (Answer{std::nullopt, false}))
        << "a folder whose read has not come back does not answer";
    EXPECT_EQ(hungReads, 1) << "a hung mount holds one thread at most";
    EXPECT_EQ(reader.available("/home"), 42);
    EXPECT_EQ(otherReads, 3);

    release.set_value();
    // The hung read ends on its own thread; the folder is answered again once it has.
    std::optional<std::int64_t> answer;
    const auto deadline = std::chrono::steady_clock::now() + 1min;
    while (!answer && std::chrono::steady_clock::now() < deadline) {
        answer = reader.available(hung);
        std::this_thread::yield();
    }
    EXPECT_EQ(answer, 7);
    EXPECT_GE(hungReads, 2);
}

// The folders asked for together are read at once: each read here ends only once every one
// has started, so that reads one after the other would leave the first unanswered when its
// deadline passes.
TEST(FreeSpaceReaderTest, FoldersAskedForTogetherAreReadAtOnce) {
    std::mutex lock;
    std::condition_variable changed;
    int started = 0;
    const FreeSpaceReader reader(1min, [&](const std::filesystem::path&) {
        std::unique_lock held(lock);
        ++started;
        changed.notify_all();
        // Bounded, so that reads one after the other end the test.
        changed.wait_for(held, 2min, [&] { return started == 3; });
        return std::optional<std::int64_t>(started);
    });
    const std::vector<std::filesystem::path> folders{"/a", "/b", "/c"};
    EXPECT_THAT(reader.available(folders), Each(Optional(3)));
}

} // namespace
} // namespace stowlark::test
