#include "app/model/AppModel.hpp"

#include "tests/app/model/ModelFixture.hpp"
#include "tests/support/HistoryStatements.hpp"
#include "tests/support/qt/ModelRefresh.hpp"

#include <gmock/gmock.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <tuple>

namespace stowlark::test {
namespace {

using testing::Contains;
using testing::IsEmpty;
using testing::Not;
using testing::SizeIs;

using AppModelRefreshTest = ModelFixture;

// The model is made with nothing read of the history on the GUI thread: the first refresh
// reads it on a thread of its own, and until it is published the state says so instead of
// telling of a history without backups.
TEST_F(AppModelRefreshTest, TheFirstHistoryIsReadOffTheGuiThreadAndKnownOnlyOncePublished) {
    const auto [healthy, stale] = configureProvenAndStale();

    const HistoryStatements statements;
    const auto model = std::make_unique<AppModel>(notifier, options());
    EXPECT_THAT(statements.readsOn(std::this_thread::get_id()), IsEmpty());
    EXPECT_TRUE(model->isRefreshing());
    EXPECT_FALSE(model->state().historyRead);
    EXPECT_THAT(model->state().assessments, IsEmpty());
    EXPECT_EQ(model->statusHeadline(), "Reading the backup history…");

    ASSERT_TRUE(waitForRefresh(*model));
    EXPECT_GT(statements.readCount(), 0U);
    EXPECT_TRUE(model->state().historyRead);
    EXPECT_THAT(model->state().assessments, SizeIs(2));
    EXPECT_EQ(model->state().assessments.at(stale.id).state, HealthState::atRisk);
    EXPECT_NE(model->statusHeadline(), "Reading the backup history…");
}

// The timelines' runs are read beside the rest through a connection of their own; where that
// cannot be opened they are read through the refresh's connection, and the timelines tell the
// same as ever. Here the file's name leads to a folder, while the connections already open still
// hold the history. Backups are started by hand only, so that no tick adds to the history
// meanwhile.
TEST_F(AppModelRefreshTest, TimelinesAreReadAllTheSameWhenTheirOwnConnectionCannotBeOpened) {
    const auto healthy = folderDestination("Healthy", folder / "healthy");
    const auto stale = folderDestination("Stale", folder / "stale");
    configure({healthy, stale},
              {sourceSet("Everything", {healthy.id, stale.id}, BackupSchedule::manual())});
    recordProvenAndStale(healthy.id, stale.id);
    const auto model = makeModel();
    const auto timeline = model->state().timeline;
    const auto byDestination = model->state().timelineByRepository;
    const auto proofs = [](const ProofTimeline& line) {
        std::int64_t checks = 0, drills = 0, daysWithWork = 0;
        for (const auto& day : line.days()) {
            checks += day.checks;
            drills += day.drills;
            daysWithWork += day.didSomething() ? 1 : 0;
        }
        return std::tuple{checks, drills, daysWithWork};
    };
    ASSERT_EQ(proofs(byDestination.at(healthy.id)), std::tuple(2, 1, 1));
    ASSERT_EQ(proofs(byDestination.at(stale.id)), std::tuple(0, 0, 1));

    const auto file = support / "history.sqlite";
    const auto aside = support / "history.aside";
    std::filesystem::rename(file, aside);
    std::filesystem::create_directory(file);
    EXPECT_THROW(HistoryStore{file}, HistoryDatabaseError);
    model->refresh();
    ASSERT_TRUE(waitForRefresh(*model));
    EXPECT_EQ(model->state().timeline, timeline);
    EXPECT_EQ(model->state().timelineByRepository, byDestination);
    std::filesystem::remove(file);
    std::filesystem::rename(aside, file);
}

/// WatchedFreeSpace stands in for the free-space reader: it records the thread that asks for
/// each folder and answers `free`. While held, every caller waits in it until it is let go, as
/// one waits on a mount whose server is gone; a caller still held after a minute gives up, so
/// that a test that caught the GUI thread in it ends and says so.
class WatchedFreeSpace final : public FreeSpaceReader {
public:
    WatchedFreeSpace() : FreeSpaceReader(std::chrono::milliseconds(0)) {}

    std::vector<Answer> answers(std::span<const std::filesystem::path> folders) const override {
        std::unique_lock lock(lock_);
        callers_.insert(callers_.end(), folders.size(), std::this_thread::get_id());
        ++waiting_;
        if (!changed_.wait_for(lock, std::chrono::minutes(1), [&] { return !held_; })) {
            gaveUp_ = true;
        }
        --waiting_;
        return std::vector<Answer>(folders.size(), Answer{free_});
    }

    void hold() {
        set([&] { held_ = true; });
    }
    void letGo() {
        set([&] { held_ = false; });
    }
    void answer(std::int64_t free) {
        set([&] { free_ = free; });
    }

    std::vector<std::thread::id> callers() const {
        const std::lock_guard guard(lock_);
        return callers_;
    }
    int waiting() const {
        const std::lock_guard guard(lock_);
        return waiting_;
    }
    bool gaveUp() const {
        const std::lock_guard guard(lock_);
        return gaveUp_;
    }

private:
    template <typename Change> void set(Change change) {
        const std::lock_guard guard(lock_);
        change();
        changed_.notify_all();
    }

    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    mutable std::vector<std::thread::id> callers_;
    mutable int waiting_ = 0;
    mutable bool gaveUp_ = false;
    bool held_ = false;
    std::int64_t free_ = 1LL << 30;
};

class AppModelFreeSpaceTest : public ModelFixture {
protected:
    std::shared_ptr<WatchedFreeSpace> freeSpace = std::make_shared<WatchedFreeSpace>();
    Repository first = folderDestination("First", folder / "first");
    Repository second = folderDestination("Second", folder / "second");

    /// SetUp configures both destinations backed up by hand only, so that no tick starts a
    /// backup unless a test asks for a schedule.
    void SetUp() override { configureBoth(BackupSchedule::manual()); }

    void configureBoth(const BackupSchedule& schedule) {
        configure({first, second}, {sourceSet("Documents", {first.id, second.id}, schedule)});
    }

    AppModel::Options withFreeSpace() const {
        auto settings = options();
        settings.freeSpace = freeSpace;
        return settings;
    }
};

// Free space is read by the refresh's reading alone: construction, its refreshes and the
// ticks never ask the file system on the GUI thread, where a slow one would freeze the window.
TEST_F(AppModelFreeSpaceTest, TheGuiThreadNeverReadsFreeSpace) {
    const auto model = makeModel(withFreeSpace());
    processEvents(); // the first tick
    model->runScheduledWork();
    ASSERT_TRUE(refreshAndWait(*model));
    model->runScheduledWork();

    const auto callers = freeSpace->callers();
    EXPECT_THAT(callers, SizeIs(4)) << "each destination, by each of the two readings";
    EXPECT_THAT(callers, Not(Contains(std::this_thread::get_id())));
}

// A free-space read that never returns holds up the reading that made it, and nothing else:
// the ticks and the refreshes asked for meanwhile return at once, and the reading is published
// once the read comes back, with the refresh asked for after it read anew.
TEST_F(AppModelFreeSpaceTest, AReadThatNeverReturnsHoldsBackNoTickAndNoRefresh) {
    freeSpace->hold();
    const auto model = std::make_unique<AppModel>(notifier, withFreeSpace());
    ASSERT_TRUE(waitFor([&] { return freeSpace->waiting() == 1; }));
    int changes = 0;
    QObject::connect(model.get(), &AppModel::stateChanged, [&] { ++changes; });

    model->runScheduledWork();
    model->refresh();
    model->runScheduledWork();
    EXPECT_TRUE(model->isRefreshing());
    EXPECT_FALSE(model->state().historyRead);
    EXPECT_EQ(freeSpace->waiting(), 1) << "still held";
    EXPECT_FALSE(freeSpace->gaveUp()) << "the GUI thread waited in a read";

    freeSpace->letGo();
    ASSERT_TRUE(waitForRefresh(*model));
    EXPECT_EQ(changes, 2) << "the first reading, then the refresh asked for during it";
    EXPECT_THAT(model->state().assessments, SizeIs(2));
    EXPECT_THAT(freeSpace->callers(), Not(Contains(std::this_thread::get_id())));
}

// The refresh timer asks for a refresh every 30 seconds, whether or not the last has been
// published: a reading that takes longer is still published, and the refreshes asked for
// meanwhile read once after it, finding what was recorded since it began.
TEST_F(AppModelFreeSpaceTest, ARefreshUnderWayIsPublishedWhateverIsAskedMeanwhile) {
    const auto model = makeModel(withFreeSpace());
    processEvents(); // the first tick, which starts nothing here
    std::vector<bool> published;
    QObject::connect(model.get(), &AppModel::stateChanged, [&] {
        published.push_back(model->state().lastBackupByRepository.contains(first.id));
    });
    freeSpace->hold();
    model->refresh();
    ASSERT_TRUE(waitFor([&] { return freeSpace->waiting() == 1; }));
    model->history().record(
        HistoryBuilder::run(first.id, RunKind::backup, RunOutcome::succeeded, start, start));
    for (int tick = 0; tick < 3; ++tick) {
        model->refresh();
    }
    freeSpace->letGo();
    ASSERT_TRUE(waitForRefresh(*model));
    ASSERT_THAT(published, SizeIs(2)) << "the reading under way, then one for the three asked";
    EXPECT_TRUE(published.back());
}

// A destination that failed because it was full waits until space is freed there. The tick
// judges that from the free space the refreshes read: the space freed is seen once a refresh
// has read it, and the backup is tried again at the next tick.
TEST_F(AppModelFreeSpaceTest, SpaceFreedAtAFullDestinationEndsItsWaitOnceARefreshReadsIt) {
    configureBoth(BackupSchedule::hourly());
    const auto model = makeModel(withFreeSpace());
    const auto before = start - std::chrono::hours(3);
    for (const auto& destination : {first, second}) {
        model->history().record(HistoryBuilder::run(destination.id, RunKind::backup,
                                                    RunOutcome::succeeded, before, before));
        auto full =
            HistoryBuilder::run(destination.id, RunKind::backup, RunOutcome::failed, start, start);
        const auto error = StowlarkError::destinationFull("repo", "no space left on device");
        full.errorCode = std::string(error.code());
        full.errorDetail = error.plainEnglishMessage();
        model->history().record(full);
    }
    clock->advance(60);
    ASSERT_TRUE(refreshAndWait(*model));
    model->runScheduledWork();
    ASSERT_TRUE(model->state().runningRepositories.empty());

    freeSpace->answer(2LL << 30);
    clock->advance(60);
    model->runScheduledWork();
    EXPECT_TRUE(model->state().runningRepositories.empty()) << "no refresh has read it yet";
    ASSERT_TRUE(refreshAndWait(*model));
    clock->advance(60);
    model->runScheduledWork();
    EXPECT_TRUE(model->state().runningRepositories.contains(first.id));
    EXPECT_TRUE(model->state().runningRepositories.contains(second.id));
    ASSERT_TRUE(settle(*model));
}

/// HungFreeSpace is a free-space read that hangs, as on a network mount whose server is gone,
/// until the test releases it, and that counts its calls.
struct HungFreeSpace {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> calls = 0;

    std::optional<std::int64_t> operator()(const std::filesystem::path&) {
        ++calls;
        released.wait();
        return 1;
    }
};

// The real reader waits for a hung read only for its wait: the refresh's reading goes on
// without the destination's free space, and the hung read is not started again while it hangs.
TEST_F(AppModelRefreshTest, AHungFreeSpaceReadHoldsBackNoRefresh) {
    const auto destination = folderDestination("Server", folder / "server");
    configure({destination}, {sourceSet("Documents", {destination.id})});
    const auto hung = std::make_shared<HungFreeSpace>();
    auto settings = options();
    settings.freeSpace = std::make_shared<const FreeSpaceReader>(
        std::chrono::milliseconds(50),
        [hung](const std::filesystem::path& path) { return (*hung)(path); });

    const auto model = std::make_unique<AppModel>(notifier, settings);
    ASSERT_TRUE(waitForRefresh(*model));
    EXPECT_THAT(model->state().assessments, SizeIs(1));
    ASSERT_TRUE(refreshAndWait(*model));
    // The read's own thread may start after the reader stopped waiting for it.
    ASSERT_TRUE(waitFor([&] { return hung->calls > 0; }));
    EXPECT_EQ(hung->calls, 1) << "the hung read is not started again";
    hung->release.set_value();
}

} // namespace
} // namespace stowlark::test
