#include "app/model/AppModel.hpp"

#include "core/secrets/RepositoryResolver.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "tests/app/model/ModelFixture.hpp"
#include "tests/support/CaseLabels.hpp"
#include "tests/support/HistoryBuilder.hpp"
#include "tests/support/LockableKeyring.hpp"
#include "tests/support/ResticTestSupport.hpp"
#include "tests/support/qt/ModelRefresh.hpp"
#include "tests/support/qt/WaitFor.hpp"

#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <set>
#include <vector>

namespace stowlark::test {
namespace {

using namespace std::chrono_literals;

// Mend is something that happens to a destination while the schedule waits out its failure:
// what the user does, what the application sees, or only time.
enum class Mend {
    nextTick,
    newName,
    backUpNow,
    passwordEntered,
    keyringUnlocked,
    diskPluggedIn,
    locationChanged,
    spaceFreed,
    lockRemoved,
};

const char* nameOf(Mend mend) {
    switch (mend) {
    case Mend::nextTick:
        return "the next tick";
    case Mend::newName:
        return "a new name only";
    case Mend::backUpNow:
        return "Back up now";
    case Mend::passwordEntered:
        return "a password entered";
    case Mend::keyringUnlocked:
        return "the keyring unlocked";
    case Mend::diskPluggedIn:
        return "the disk plugged back in";
    case Mend::locationChanged:
        return "the destination moved";
    case Mend::spaceFreed:
        return "space freed at the destination";
    case Mend::lockRemoved:
        return "Remove the lock…";
    }
    return "";
}

constexpr Mend allMends[] = {Mend::nextTick,        Mend::newName,         Mend::backUpNow,
                             Mend::passwordEntered, Mend::keyringUnlocked, Mend::diskPluggedIn,
                             Mend::locationChanged, Mend::spaceFreed,      Mend::lockRemoved};

// Cause is a failure as the schedule meets it on record, what ends its wait, and how long the
// wait lasts when nothing does.
struct Cause {
    const char* label;
    StowlarkError error;
    std::set<Mend> endedBy;
    std::chrono::minutes fallback;
    /// failuresInARow of it are on record: a failure of unknown cause backs off longer after
    /// each.
    int failuresInARow = 1;
};

// PrintTo names a cause in GoogleTest's messages by its label.
void PrintTo(const Cause& cause, std::ostream* out) {
    *out << cause.label;
}

// AppModelScheduleWaitsTest is a folder set backed up into two destinations: "Travel disk",
// a repository on a removable disk with a second one beside it to move to, whose failures are
// waited out, and "Attic", which is never held back by them. The keyring can be locked, and
// the free space at the destinations is the test's.
class AppModelScheduleWaitsTest : public ModelFixture, public testing::WithParamInterface<Cause> {
protected:
    Repository travel = folderDestination("Travel disk", media / "TRAVEL" / "repo");
    Repository attic = folderDestination("Attic", folder / "attic");
    std::filesystem::path moved = media / "TRAVEL" / "moved";
    std::shared_ptr<LockableKeyring> keyring = std::make_shared<LockableKeyring>(credentials);
    std::shared_ptr<std::atomic<std::int64_t>> free =
        std::make_shared<std::atomic<std::int64_t>>(std::int64_t{10} << 30);

    void SetUp() override {
        std::filesystem::create_directories(media / "TRAVEL");
        configure({travel, attic}, {sourceSet("Documents", {travel.id, attic.id})});
        // Both places the destination lies in hold a repository, so that its locks can be read
        // wherever it was moved.
        ResticDriver driver(resticExecutable, folder / "cache");
        for (const auto& place : {travel.backend, RepositoryBackend::localFolder(moved.string())}) {
            auto repository = travel;
            repository.backend = place;
            driver.initializeRepository(RepositoryResolver(credentials).reference(repository));
        }
    }

    std::unique_ptr<AppModel> model() {
        auto settings = options();
        settings.credentials = keyring;
        settings.freeSpace = std::make_shared<const FreeSpaceReader>(
            std::chrono::minutes(1),
            [free = free](const std::filesystem::path&) { return std::optional(free->load()); });
        return makeModel(settings);
    }

    static RunRecord failed(const Repository& repository, const StowlarkError& error, Date at) {
        auto run = HistoryBuilder::run(repository.id, RunKind::backup, RunOutcome::failed, at, at);
        run.errorCode = std::string(error.code());
        run.errorDetail = error.plainEnglishMessage();
        return run;
    }

    // tick runs the schedule a minute later, and waits for the look at the keyring it may
    // start.
    void tick(AppModel& model) const {
        clock->advance(60);
        model.runScheduledWork();
        ASSERT_TRUE(waitFor([&] { return !model.isProbingKeyring(); }));
    }

    // current is the destination as the model holds it now: renamed or moved.
    Repository current(const AppModel& model) const {
        return *std::ranges::find(model.state().repositories, travel.id, &Repository::id);
    }

    std::size_t backupsOfTravel(const AppModel& model) const {
        return std::ranges::count(model.history().runs(Date{}, travel.id), RunKind::backup,
                                  &RunRecord::kind);
    }

    // mark notes the backups on record, so that started also sees a backup that started and
    // already ended: one a scheduled run asks the keyring for ends at once when the user says no.
    void mark(const AppModel& model) { backupsAtMark = backupsOfTravel(model); }

    bool started(const AppModel& model) const {
        return model.state().runningRepositories.contains(travel.id) ||
               backupsOfTravel(model) > backupsAtMark;
    }

    std::size_t backupsAtMark = 0;

    // happen makes the mend happen a minute after the last thing did, and says whether the
    // destination's backup then started.
    bool happen(Mend mend, AppModel& model) {
        mark(model);
        const auto edit = [&](const std::function<void(Repository&)>& change) {
            model.store().mutate([&](RepositoryConfiguration& configuration) {
                for (auto& each : configuration.repositories) {
                    if (each.id == travel.id) {
                        change(each);
                    }
                }
            });
            model.refresh();
            tick(model);
        };
        switch (mend) {
        case Mend::nextTick:
            tick(model);
            break;
        case Mend::newName:
            edit([](Repository& repository) { repository.name += " ’"; });
            break;
        case Mend::backUpNow:
            clock->advance(60);
            model.backUpNow(current(model));
            break;
        case Mend::passwordEntered:
            clock->advance(60);
            model.replacedRepositoryPassword(current(model));
            break;
        case Mend::keyringUnlocked:
            keyring->locked = false;
            tick(model);
            // The look at the keyring ends the wait when it finds the password readable.
            EXPECT_TRUE(waitFor([&] { return !model.isProbingKeyring(); }));
            break;
        case Mend::diskPluggedIn:
            unmounted->insert(media / "TRAVEL");
            tick(model);
            EXPECT_FALSE(started(model)) << "not while the disk is away";
            unmounted->clear();
            tick(model);
            break;
        case Mend::locationChanged:
            edit([&](Repository& repository) {
                const auto* local = repository.backend.get_if<RepositoryBackend::LocalFolder>();
                const auto there = local && local->path == moved.string()
                                       ? (media / "TRAVEL" / "repo").string()
                                       : moved.string();
                repository.backend = RepositoryBackend::localFolder(there);
            });
            break;
        case Mend::spaceFreed:
            *free += std::int64_t{1} << 30;
            // The tick judges free space by what the last refresh read.
            EXPECT_TRUE(refreshAndWait(model));
            tick(model);
            break;
        case Mend::lockRemoved: {
            clock->advance(60);
            // Shared with the answer, which may still come after a wait that timed out.
            auto removal = std::make_shared<std::optional<AppModel::LockRemovalResult>>();
            model.removeStaleLocks(current(model),
                                   [removal](const auto& result) { *removal = result; });
            EXPECT_TRUE(waitFor([&] { return removal->has_value(); }));
            // The next tick finds the lock gone.
            model.runScheduledWork();
            break;
        }
        }
        return started(model);
    }
};

// causes are the failures the schedule waits out, each with what ends its wait.
std::vector<Cause> causes() {
    using enum Mend;
    const auto stale =
        StowlarkError::repositoryLocked(LockInfo{"repo", "other-box", 7, "ann", 7200, {}});
    return {
        {"a locked keyring",
         StowlarkError::keyringUnavailable("The keyring is locked."),
         {backUpNow, passwordEntered, keyringUnlocked},
         60min},
        // Another disk of the same name may have been the one plugged in.
        {"a wrong password",
         StowlarkError::wrongPassword("repo"),
         {backUpNow, passwordEntered, diskPluggedIn, locationChanged},
         60min},
        {"no saved password",
         StowlarkError::passwordMissing("repo"),
         {backUpNow, passwordEntered},
         60min},
        {"no backup there",
         StowlarkError::repositoryNotFound("repo"),
         {backUpNow, diskPluggedIn, locationChanged},
         60min},
        {"a full destination",
         StowlarkError::destinationFull("repo", "no space left on device"),
         {backUpNow, diskPluggedIn, locationChanged, spaceFreed},
         60min},
        {"a refused sign-in",
         StowlarkError::permissionDenied(std::nullopt, "", StowlarkError::Refuser::sftpServer),
         {backUpNow, locationChanged},
         60min},
        {"an unknown host key",
         StowlarkError::hostKeyUnverified("sftp:home:/b", false, "x"),
         {backUpNow, locationChanged},
         60min},
        {"an unsafe address",
         StowlarkError::unsafeSftpAddress("user name"),
         {backUpNow, locationChanged},
         60min},
        {"damaged stored data",
         StowlarkError::corruptedPack("repo", {"aa11"}, "x"),
         {backUpNow},
         60min},
        {"no backup engine",
         StowlarkError::resticUnavailable(ResticUnavailableReason::missing("/x")),
         {backUpNow},
         60min},
        {"a stale lock", stale, {backUpNow, lockRemoved}, 60min},
        // Five in a row: the back-off has grown to its longest, half an hour.
        {"a failure of unknown cause",
         StowlarkError::resticFailed(1, "Fatal: nobody foresaw"),
         {backUpNow, diskPluggedIn, locationChanged},
         30min,
         5},
        {"output not understood",
         StowlarkError::malformedResticOutput("{"),
         {backUpNow, diskPluggedIn, locationChanged},
         30min,
         5},
    };
}

// Each failure the schedule waits out is ended by what could mend it, and by nothing else: an
// hour later a tick tries again (a failure of unknown cause after its back-off). The other
// destination is never held back, and one failure is never waited out for the other. Each
// cause is a test of its own, since each mend runs real backups.
TEST_P(AppModelScheduleWaitsTest, IsWaitedOutUntilWhatMendsItAndNothingElse) {
    const Cause& cause = GetParam();
    keyring->locked = cause.endedBy.contains(Mend::keyringUnlocked);
    const auto model = this->model();
    const auto failedAt = clock->now();
    for (const auto& each : {travel, attic}) {
        const auto before = failedAt - 3h;
        model->history().record(
            HistoryBuilder::run(each.id, RunKind::backup, RunOutcome::succeeded, before, before));
    }
    for (int inARow = cause.failuresInARow; inARow > 0; --inARow) {
        model->history().record(
            failed(travel, cause.error, failedAt - std::chrono::seconds(inARow - 1)));
    }

    // The other destination is due and starts at the first tick; this one waits.
    mark(*model);
    tick(*model);
    EXPECT_TRUE(model->state().runningRepositories.contains(attic.id));
    EXPECT_FALSE(started(*model));
    ASSERT_TRUE(settle(*model));
    for (const auto mend : allMends) {
        if (!cause.endedBy.contains(mend)) {
            SCOPED_TRACE(nameOf(mend));
            EXPECT_FALSE(happen(mend, *model));
            ASSERT_TRUE(settle(*model));
        }
    }
    // The fallback: a tick once the wait is over.
    clock->set(failedAt + cause.fallback - 2min);
    mark(*model);
    tick(*model);
    EXPECT_FALSE(started(*model));
    tick(*model);
    EXPECT_TRUE(started(*model)) << "the wait is over";
    ASSERT_TRUE(settle(*model));

    // Each mend ends a wait that began before it, at once.
    for (const auto mend : cause.endedBy) {
        SCOPED_TRACE(nameOf(mend));
        keyring->locked = cause.endedBy.contains(Mend::keyringUnlocked);
        clock->advance(60);
        for (int inARow = cause.failuresInARow; inARow > 0; --inARow) {
            model->history().record(failed(travel, cause.error, clock->now()));
        }
        mark(*model);
        tick(*model);
        ASSERT_FALSE(started(*model));
        EXPECT_TRUE(happen(mend, *model));
        ASSERT_TRUE(settle(*model));
    }
}

INSTANTIATE_TEST_SUITE_P(Causes, AppModelScheduleWaitsTest, testing::ValuesIn(causes()),
                         byLabel<Cause>);

// A lock that is still renewed is retried within the run: the schedule waits for nothing.
TEST_F(AppModelScheduleWaitsTest, ALiveLockIsNotWaitedOut) {
    const auto model = this->model();
    const auto before = clock->now() - 3h;
    for (const auto& each : {travel, attic}) {
        model->history().record(
            HistoryBuilder::run(each.id, RunKind::backup, RunOutcome::succeeded, before, before));
    }
    const auto live =
        StowlarkError::repositoryLocked(LockInfo{"repo", "other-box", 7, "ann", 60, {}});
    model->history().record(failed(travel, live, clock->now()));
    mark(*model);
    tick(*model);
    EXPECT_TRUE(started(*model));
    EXPECT_TRUE(model->state().runningRepositories.contains(attic.id));
    ASSERT_TRUE(settle(*model));
}

} // namespace
} // namespace stowlark::test
