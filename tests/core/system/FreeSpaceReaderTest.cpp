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

namespace stowlark {

void PrintTo(const FreeSpaceReader::Answer& answer, std::ostream* out) {
    constexpr const char* states[] = {"answered", "still asking", "not answering"};
    *out << (answer.bytes ? std::to_string(*answer.bytes) : "unknown") << ", "
         << states[static_cast<int>(answer.state)];
}

namespace test {
namespace {

using namespace std::chrono_literals;
using testing::Each;
using testing::ElementsAre;
using testing::Optional;
using Answer = FreeSpaceReader::Answer;
using State = FreeSpaceReader::State;

TEST(FreeSpaceReaderTest, ReadsTheFileSystemOfAFolderAndNothingOfAMissingOne) {
    const TemporaryFolder folder;
    const FreeSpaceReader reader(FreeSpaceReader::standardWait);
    EXPECT_THAT(reader.available(folder.path()), testing::Optional(testing::Gt(0)));
    EXPECT_EQ(reader.available(folder / "missing"), std::nullopt);
}

// A read that does not come back within the wait is still asking; while it waits, its folder
// is not read again, other folders are, and once it ended the folder is read anew. Asked with
// others, it is still asking alone: the others are answered in their order, and a folder asked
// for twice is read once. Past its bound it is not answering, told at once.
TEST(FreeSpaceReaderTest, AReadNotBackWithinTheWaitIsNotStartedAgain) {
    const std::filesystem::path hung = "/mnt/server-gone";
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::atomic<int> hungReads = 0;
    std::atomic<int> otherReads = 0;
    const auto awake = std::make_shared<TestAwakeClock>();
    // The wait is one a read that does not hang meets on a busy machine too.
    const FreeSpaceReader reader(
        FreeSpaceReader::standardWait,
        [&](const std::filesystem::path& folder) {
            if (folder == hung) {
                ++hungReads;
                released.wait();
                return std::optional<std::int64_t>(7);
            }
            ++otherReads;
            return std::optional<std::int64_t>(folder == "/home" ? 42 : 43);
        },
        FreeSpaceReader::notAnsweringBound, awake);

    const std::vector<std::filesystem::path> folders{"/home", hung, "/srv", "/home"};
    const Answer stillAsking{std::nullopt, State::stillAsking};
    EXPECT_THAT(reader.answers(folders),
                ElementsAre(Answer{42}, stillAsking, Answer{43}, Answer{42}));
    EXPECT_EQ(otherReads, 2);
    awake->advance(FreeSpaceReader::notAnsweringBound);
    EXPECT_EQ(reader.answers(std::span(&hung, 1)).front(),
              (Answer{std::nullopt, State::notAnswering}));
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
}

/// Gate is a free-space read the test holds and lets go: while closed, a read waits in it as
/// one waits on a slow or hung mount. It counts the reads and answers the free space set.
/// Shared with the reads, which may outlive the test.
class Gate {
public:
    static FreeSpaceReader::Read read(const std::shared_ptr<Gate>& gate) {
        return [gate](const std::filesystem::path&) {
            std::unique_lock held(gate->lock_);
            ++gate->reads_;
            gate->changed_.wait(held, [&] { return gate->open_; });
            return std::optional(gate->free_);
        };
    }

    void close() {
        const std::lock_guard held(lock_);
        open_ = false;
    }
    /// open lets every read waiting and every later one answer `free`.
    void open(std::int64_t free) {
        const std::lock_guard held(lock_);
        open_ = true;
        free_ = free;
        changed_.notify_all();
    }
    int reads() const {
        const std::lock_guard held(lock_);
        return reads_;
    }

private:
    mutable std::mutex lock_;
    std::condition_variable changed_;
    bool open_ = true;
    int reads_ = 0;
    std::int64_t free_ = 0;
};

/// GatedFolder is one folder read through a gate, with a wait short enough to be asked
/// again and again, and an awake clock the test moves.
struct GatedFolder {
    std::filesystem::path folder = "/mnt/share";
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    std::shared_ptr<TestAwakeClock> awake = std::make_shared<TestAwakeClock>();
    FreeSpaceReader reader{20ms, Gate::read(gate), FreeSpaceReader::notAnsweringBound, awake};

    Answer ask() const { return reader.answers(std::span(&folder, 1)).front(); }
    /// settled asks until the read has come back, for a minute at most: each call waits for it
    /// the reader's wait, except for a read already past its bound.
    Answer settled() const {
        const auto deadline = std::chrono::steady_clock::now() + 1min;
        auto answer = ask();
        while (answer.state != State::answered && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
            answer = ask();
        }
        return answer;
    }
};

// A share whose every read takes seconds, longer than the wait, is still asking at each
// refresh and never told as not answering; meanwhile it keeps the free space its latest read
// that came back told.
TEST(FreeSpaceReaderTest, AFolderSlowerThanTheWaitIsNeverToldAsNotAnswering) {
    GatedFolder share;
    std::optional<std::int64_t> known;
    for (const std::int64_t free : {100, 90, 80}) {
        SCOPED_TRACE(free);
        share.gate->close();
        EXPECT_EQ(share.ask(), (Answer{known, State::stillAsking}));
        share.awake->advance(2.5s);
        EXPECT_EQ(share.ask(), (Answer{known, State::stillAsking}));
        share.gate->open(free);
        EXPECT_EQ(share.settled(), (Answer{free, State::answered}));
        known = free;
    }
}

// A read that does not come back is still asking, with what was known, until it has waited
// its bound on the awake clock, and not answering from then on, with nothing known; it is
// never started again meanwhile, and once it comes back the folder answers again.
TEST(FreeSpaceReaderTest, AReadThatNeverComesBackIsToldAsNotAnsweringAtItsBound) {
    GatedFolder share;
    share.gate->open(100);
    ASSERT_EQ(share.settled(), (Answer{100, State::answered}));
    share.gate->close();
    ASSERT_EQ(share.ask(), (Answer{100, State::stillAsking}));
    const int reads = share.gate->reads();

    const struct {
        const char* label;
        std::chrono::milliseconds waited;
        Answer answer;
    } cases[] = {
        {"a disk spinning up", 10s, {100, State::stillAsking}},
        {"just short of the bound",
         FreeSpaceReader::notAnsweringBound - 1ms,
         {100, State::stillAsking}},
        {"at the bound", FreeSpaceReader::notAnsweringBound, {std::nullopt, State::notAnswering}},
        {"an hour on", 1h, {std::nullopt, State::notAnswering}},
    };
    std::chrono::milliseconds waited{0};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        share.awake->advance(c.waited - waited);
        waited = c.waited;
        EXPECT_EQ(share.ask(), c.answer);
        EXPECT_EQ(share.gate->reads(), reads) << "the read under way is asked again";
    }

    share.gate->open(70);
    EXPECT_EQ(share.settled(), (Answer{70, State::answered}));
}

// The folders asked for together are read at once: each read here ends only once every one
// has started, so that reads one after the other would leave the first unanswered when its
// wait passes.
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
} // namespace test
} // namespace stowlark
