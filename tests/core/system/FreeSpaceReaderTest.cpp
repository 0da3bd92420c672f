#include "core/system/FreeSpaceReader.hpp"

#include "tests/support/TestSupport.hpp"

#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace stowlark::test {
namespace {

using namespace std::chrono_literals;

TEST(FreeSpaceReaderTest, ReadsTheFileSystemOfAFolderAndNothingOfAMissingOne) {
    const TemporaryFolder folder;
    const FreeSpaceReader reader(FreeSpaceReader::standardDeadline);
    EXPECT_THAT(reader.available(folder.path()), testing::Optional(testing::Gt(0)));
    EXPECT_EQ(reader.available(folder / "missing"), std::nullopt);
}

// A read that does not come back within the deadline answers "unknown"; while it hangs, its
// folder is not read again, other folders are, and once it ended the folder is read anew.
TEST(FreeSpaceReaderTest, AHungReadIsWaitedForOnlyUntilItsDeadlineAndNotStartedAgain) {
    const std::filesystem::path hung = "/mnt/server-gone";
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::atomic<int> hungReads = 0;
    std::atomic<int> otherReads = 0;
    // The deadline is one a read that does not hang meets on a busy machine too.
    const FreeSpaceReader reader(FreeSpaceReader::standardDeadline,
                                 [&](const std::filesystem::path& folder) {
                                     if (folder == hung) {
                                         ++hungReads;
                                         released.wait();
                                         return std::optional<std::int64_t>(7);
                                     }
                                     ++otherReads;
                                     return std::optional<std::int64_t>(42);
                                 });

    EXPECT_EQ(reader.available(hung), std::nullopt);
    EXPECT_EQ(reader.available(hung), std::nullopt);
    EXPECT_EQ(hungReads, 1) << "a hung mount holds one thread at most";
    EXPECT_EQ(reader.available("/home"), 42);
    EXPECT_EQ(otherReads, 1);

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

} // namespace
} // namespace stowlark::test
