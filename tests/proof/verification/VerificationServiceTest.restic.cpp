/*
 * Exercises the verification service against real restic repositories kept in temporary folders. A
 * fixture builds a local repository with one snapshot, and each test then damages, locks or hides
 * it before running structure or data checks through the service. Results are read back from the
 * shared history store in several forms: check records, run records and log lines, plus the health
 * assessment, the damage-standing rule and the notifications derived from that history. Checks
 * that could not open the repository are expected to leave runs with error codes but no
 * verification record. One test calls SetUp again to rebuild the repository under a fresh id after
 * cleaning up the previous one.
 */
#include "proof/verification/VerificationService.hpp"

#include "core/history/HistoryStore.hpp"
#include "core/model/Uuid.hpp"
#include "core/secrets/InMemoryCredentialStore.hpp"
#include "core/secrets/KeychainError.hpp"
#include "core/secrets/RepositoryResolver.hpp"
#include "core/system/Clock.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "orchestration/control/BackupQueue.hpp"
#include "platform/network/StubNetworkState.hpp"
#include "proof/health/HealthFindingRules.hpp"
#include "proof/health/HealthInputsReading.hpp"
#include "proof/health/HealthMonitor.hpp"
#include "proof/notifications/NotificationPolicy.hpp"
#include "proof/verification/ProofNotRun.hpp"
#include "tests/support/HistoryBuilder.hpp"
#include "tests/support/PinnedLocale.hpp"
#include "tests/support/RepositoryDamage.hpp"
#include "tests/support/ResticTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <unistd.h>

namespace stowlark {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Policy = VerificationService::Policy;
using test::HistoryBuilder;

// Stored as the repository's password in SetUp; the cannot-open test replaces it with another
// secret so that opening fails.
constexpr const char* password = "verification fixture password";

// Checked is a repository in a temporary folder with one snapshot of 4 MiB of random bytes and
// a few small files, and a verification service over it as the application makes one.
class VerificationServiceResticTest : public ::testing::Test {
protected:
    // Runs before each test, and again between the cases of the cannot-open test; each run draws a
    // fresh repository id, so secrets and history rows from an earlier case belong to another id.
    void SetUp() override {
        repository.id = RepositoryID::random();
        repository.name = "Local";
        repository.backend = RepositoryBackend::localFolder((folder / "repo").string());
        // The secret is stored under the repository id before the resolver builds the reference,
        // so initialization and backup can open the repository.
        credentials->setSecret(password, SecretKind::repositoryPassword, repository.id);
        const auto reference = resolver->reference(repository);
        driver->initializeRepository(reference);
        test::writeFile(folder / "source" / "random.bin",
                        test::pseudoRandomBytes(4 * 1024 * 1024, 11));
        for (int i = 0; i < 5; ++i) {
            test::writeFile(folder / "source" / "small" / std::to_string(i), std::to_string(i));
        }
        // One backup of the whole source folder gives the single snapshot every test starts from;
        // later backups in the tests repeat these arguments.
        driver->backup(reference, {(folder / "source").string()}, {}, {"stowlark"}, std::nullopt,
                       false, false);
    }

    fs::path repositoryPath() const { return folder / "repo"; }

    // largestPack is the data pack holding the random file.
    fs::path largestPack() const {
        // Packs sit in subfolders of data, and max_element compares by file size; this needs at
        // least one pack, which the fixture's backup provides.
        auto packs = test::filesUnder(repositoryPath() / "data");
        return *std::max_element(packs.begin(), packs.end(), [](const auto& a, const auto& b) {
            return fs::file_size(a) < fs::file_size(b);
        });
    }

    // Reads up to 100 entries at debug level with no repository filter; tests count them to see
    // how many lines a check wrote.
    std::vector<LogEntry> logLines() const {
        return history->logEntries(std::nullopt, LogLevel::debug, 100);
    }

    // assessment is the destination's health as the application judges it from the history.
    HealthAssessment assessment() const {
        // A new monitor is built on the shared clock at every call, so each assessment reflects
        // the history as it stands at that moment.
        return HealthMonitor(clock).assess(readHealthInputs(repository, *history, {}));
    }

    // A value is returned while a failed data check is not yet cleared by a passing full read, as
    // the sampled-check test shows.
    bool damageStands() const {
        return damageFoundSince(readHealthInputs(repository, *history, {}), *clock).has_value();
    }

    // Only the share and the download limit vary here; a share of 5 is recorded as the subset
    // "5%", and the lock test's 64 is a rate in KiB/s.
    static Policy dataPolicy(double percentage,
                             std::optional<std::int64_t> downloadLimit = std::nullopt) {
        return Policy{7, 30, percentage, true, downloadLimit};
    }

    test::TemporaryFolder folder;
    Repository repository;
    std::shared_ptr<InMemoryCredentialStore> credentials =
        std::make_shared<InMemoryCredentialStore>();
    std::shared_ptr<const RepositoryResolver> resolver =
        std::make_shared<RepositoryResolver>(credentials);
    // The driver keeps its cache in its own folder; the lock test gives its second driver a
    // different one.
    std::shared_ptr<ResticDriver> driver =
        std::make_shared<ResticDriver>(test::resticExecutable, folder / "cache");
    std::shared_ptr<HistoryStore> history =
        std::make_shared<HistoryStore>(folder / "history.sqlite");
    // Kept as a member so a test can confirm that no check is left active on the queue afterwards.
    std::shared_ptr<BackupQueue> queue = std::make_shared<BackupQueue>(2);
    std::shared_ptr<SystemClock> clock = std::make_shared<SystemClock>();
    // Declared last because members initialize in declaration order and the service takes the
    // driver, resolver, history, queue and clock declared above.
    VerificationService service{driver,  resolver,
                                history, queue,
                                clock,   std::make_shared<StubNetworkState>(true, false, false)};
};

// Both checks run in turn against the same sound repository; each record must become the last
// verification of its kind, and a passing check writes no log line.
TEST_F(VerificationServiceResticTest, ASoundRepositoryPassesBothChecksWithoutALogLine) {
    const auto structure = service.runStructureCheck(repository);
    EXPECT_TRUE(structure.passed);
    EXPECT_EQ(structure.errorCount, 0);
    EXPECT_EQ(structure.brokenPacks, "");
    // A structure check reads no pack data, so it carries no subset.
    EXPECT_FALSE(structure.dataSubset.has_value());
    EXPECT_LE(structure.startedAt, structure.finishedAt);

    const auto data = service.runDataCheck(repository, dataPolicy(5));
    EXPECT_TRUE(data.passed);
    EXPECT_EQ(data.dataSubset, std::optional<std::string>("5%"));

    EXPECT_EQ(history->lastVerification(RunKind::structureCheck, repository.id)->id, structure.id);
    EXPECT_EQ(history->lastVerification(RunKind::dataCheck, repository.id)->id, data.id);
    EXPECT_TRUE(logLines().empty());
    // A count of zero shows that each check gave up its place on the queue before returning.
    EXPECT_EQ(queue->activeCount(), 0);
}

// A desktop session runs with the user's locale; restic refuses "7,5%".
TEST_F(VerificationServiceResticTest, AFractionalShareIsAcceptedUnderAGermanLocale) {
    // The guard stays alive through the check, so 7.5 is formatted while the comma locale is
    // active, yet the record must still read 7.5%.
    const test::GermanLocale german;
    if (!german.active()) {
        GTEST_SKIP() << "no German locale is installed";
    }
    const auto record = service.runDataCheck(repository, dataPolicy(7.5));
    EXPECT_TRUE(record.passed);
    EXPECT_EQ(record.dataSubset, std::optional<std::string>("7.5%"));
    EXPECT_TRUE(logLines().empty());
}

TEST_F(VerificationServiceResticTest, AReadDataCheckNamesAPackWhoseBytesChanged) {
    const auto pack = largestPack();
    // The pack is not writable as it stands, so the owner is given write permission before the
    // overwrite.
    fs::permissions(pack, fs::perms::owner_write, fs::perm_options::add);
    {
        // Eight bytes are changed at offset 4096 while the pack's name and size are kept, so only
        // reading and hashing its data can notice.
        const int descriptor = ::open(pack.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(descriptor, 0);
        ASSERT_EQ(::pwrite(descriptor, "damaged!", 8, 4096), 8);
        ::close(descriptor);
    }
    EXPECT_TRUE(service.runStructureCheck(repository).passed)
        << "the structure check reads no pack data";

    const auto record = service.runDataCheck(repository, dataPolicy(100));
    EXPECT_FALSE(record.passed);
    EXPECT_GE(record.errorCount, 1);
    // The pack is named by its file name alone, without the data subfolder.
    EXPECT_EQ(record.brokenPacks, pack.filename().string());
    EXPECT_EQ(record.dataSubset, std::optional<std::string>("100%"));
    const auto lines = logLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, LogLevel::error);
    // The message counts the damaged files and lists their names in parentheses; one pack gives "1
    // stored data file is damaged (name)".
    EXPECT_EQ(lines[0].message,
              "Deep verification of “Local” failed: 1 stored data file is damaged (" +
                  pack.filename().string() + ").");
}

TEST_F(VerificationServiceResticTest, AStructureCheckFailsOnADeletedPack) {
    const auto pack = largestPack();
    // The index still names the removed pack, so the structure check finds it missing without
    // reading any data and reports its name.
    fs::remove(pack);
    const auto record = service.runStructureCheck(repository);
    EXPECT_FALSE(record.passed);
    EXPECT_GE(record.errorCount, 1);
    EXPECT_EQ(record.brokenPacks, pack.filename().string());
}

TEST_F(VerificationServiceResticTest, AStructureCheckFailsOnADeletedIndex) {
    // With every index file removed, the snapshot's trees can no longer be found, although every
    // pack is still on disk.
    for (const auto& index : test::filesUnder(repositoryPath() / "index")) {
        fs::remove(index);
    }
    const auto record = service.runStructureCheck(repository);
    EXPECT_FALSE(record.passed);
    EXPECT_GE(record.errorCount, 1);
    // restic 0.14 finds the snapshot's trees missing ("repository contains errors") and
    // every pack unindexed, which no pack's damage explains.
    EXPECT_EQ(record.brokenPacks, "") << "no pack is damaged";
}

// Another instance of the application (its own queue and driver) holds the repository's
// lock with a slow data check, whose download limit is its own.
TEST_F(VerificationServiceResticTest, ALockOfAnotherProcessIsToldAsTheLock) {
    // A second driver with its own cache stands for the other process; the resolver and history
    // are shared, so the lock shows up in the same log and run records.
    auto otherDriver = std::make_shared<ResticDriver>(test::resticExecutable, folder / "other");
    VerificationService other(otherDriver, resolver, history, std::make_shared<BackupQueue>(2),
                              clock, std::make_shared<StubNetworkState>(true, false, false));
    // The stop source lets the test end the slow holder instead of waiting out its throttled
    // download.
    std::stop_source stopHolder;
    // Reading 4 MiB at 64 KiB/s holds the check's exclusive lock for about a minute.
    auto holder = std::async(std::launch::async, [&] {
        return other.runDataCheck(repository, dataPolicy(100, 64), stopHolder.get_token());
    });
    // Waits until restic has written its lock in the repository, so the structure check below is
    // sure to meet it.
    ASSERT_TRUE(test::waitForLockFile(repositoryPath()));
    EXPECT_FALSE(otherDriver->globalOptions().downloadLimitKiBps.has_value())
        << "the limit is the check's, not the shared driver's";

    const auto refused = service.runStructureCheck(repository);
    EXPECT_FALSE(refused.passed);
    EXPECT_EQ(refused.errorCount, 1);
    EXPECT_EQ(refused.brokenPacks, "") << "a lock is no damage";
    const auto lines = logLines();
    ASSERT_EQ(lines.size(), 1u);
    // Calling rfind at position 0 tests that the message begins with this text; what follows may
    // vary.
    EXPECT_EQ(lines[0].message.rfind("Integrity check of “Local” could not run: This backup "
                                     "destination is busy",
                                     0),
              0u)
        << lines[0].message;
    EXPECT_FALSE(history->lastVerification(RunKind::structureCheck, repository.id))
        << "a check that could not run is no check record";
    // The slow check is on record as open while it runs; the refused one, ended, is not.
    const auto open = history->openRuns();
    // Only the holder's run is open: the refused check closed its run before returning.
    ASSERT_EQ(open.size(), 1U);
    EXPECT_EQ(open.front().kind, RunKind::dataCheck);

    stopHolder.request_stop();
    // Allows the driver's termination grace period plus a minute for restic to exit after the stop
    // request.
    ASSERT_EQ(
        holder.wait_for(std::chrono::duration<double>(ResticDriver::terminationGracePeriod) + 60s),
        std::future_status::ready);
    const auto stopped = holder.get();
    EXPECT_FALSE(stopped.passed);
    // A stopped check is not passed, but it still reports the subset it was asked to read.
    EXPECT_EQ(stopped.dataSubset, std::optional<std::string>("100%"));
    EXPECT_TRUE(history->openRuns().empty());
}

// kinds lists the kinds of the findings.
std::vector<HealthFinding::Kind> kinds(const HealthAssessment& assessment) {
    // Keeps the findings' order; the matchers below only ask whether a kind is present.
    std::vector<HealthFinding::Kind> found;
    for (const auto& finding : assessment.findings) {
        found.push_back(finding.kind);
    }
    return found;
}

// A damaged pack among several: samples that happen to read only sound packs pass, and must
// not clear what a full read found; the deep check reads everything while the damage stands.
TEST_F(VerificationServiceResticTest, DamageStandsThroughSampledChecksUntilAFullReadPasses) {
    const auto reference = resolver->reference(repository);
    // Six more backups of a new file each: at least seven data packs.
    for (int i = 0; i < 6; ++i) {
        test::writeFile(folder / "source" / ("more-" + std::to_string(i)),
                        test::pseudoRandomBytes(512 * 1024, 100 + i));
        driver->backup(reference, {(folder / "source").string()}, {}, {"stowlark"}, std::nullopt,
                       false, false);
    }
    ASSERT_GE(test::filesUnder(repositoryPath() / "data").size(), 7u);
    // A successful backup ending now is recorded by hand, so the history holds a recent backup
    // alongside the checks.
    history->record(HistoryBuilder::run(repository.id, RunKind::backup, RunOutcome::succeeded,
                                        clock->now() - 1min, clock->now()));
    const auto pack = largestPack();
    // The original bytes are kept so the pack can be restored later, which should clear the
    // damage.
    const auto original = test::readFile(pack);
    fs::permissions(pack, fs::perms::owner_write, fs::perm_options::add);
    // The pack is changed in place while its file stays, so only a data read can find the change.
    test::overwrite(pack, 4096, 100);

    // Setting readAllData forces a full read despite the 5% share, so this first check is sure to
    // meet the damaged pack; no error means the check ran.
    const auto full = service.check(RunKind::dataCheck, repository, [] {
        auto policy = dataPolicy(5);
        policy.readAllData = true;
        return policy;
    }());
    EXPECT_FALSE(full.error.has_value());
    EXPECT_FALSE(full.record.passed);
    EXPECT_EQ(full.record.brokenPacks, pack.filename().string());
    EXPECT_EQ(assessment().state, HealthState::failed);

    // Samples as a check of 5 % takes them, recorded as such: each reads a pack or two.
    int passedSamples = 0;
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        // Samples go straight to the driver, not through the service, so they cannot be raised to
        // a full read; each is then recorded as a 5% data check would be.
        const auto sample = driver->check(reference, std::string("5%"), false);
        history->record(VerificationRecord(Uuid::random().uuidString(), repository.id.description(),
                                           RunKind::dataCheck, clock->now(), clock->now(),
                                           sample.errorCount, sample.brokenPacks, std::string("5%"),
                                           sample.isClean()));
        passedSamples += sample.isClean() ? 1 : 0;
        const auto judged = assessment();
        EXPECT_NE(judged.state, HealthState::healthy);
        EXPECT_THAT(kinds(judged), ::testing::Contains(HealthFinding::Kind::verificationFailed));
        EXPECT_TRUE(damageStands());
    }
    // With at least seven packs and one of them damaged, a sample reading a pack or two mostly
    // misses it; requiring 5 of 8 leaves room for chance.
    EXPECT_GE(passedSamples, 5) << "most samples miss the one damaged pack";

    // While it stands, a deep check of the policy's 5 % reads everything, and still fails.
    const auto deep = service.runDataCheck(repository, dataPolicy(5));
    EXPECT_EQ(deep.dataSubset, std::optional<std::string>("100%"));
    EXPECT_FALSE(deep.passed);
    EXPECT_TRUE(damageStands());

    // Writing back the original bytes mends the pack, so the next full read passes and the
    // standing damage clears.
    test::writeFile(pack, original);
    const auto mended = service.runDataCheck(repository, dataPolicy(5));
    EXPECT_EQ(mended.dataSubset, std::optional<std::string>("100%"));
    EXPECT_TRUE(mended.passed);
    EXPECT_FALSE(damageStands());
    EXPECT_THAT(kinds(assessment()),
                ::testing::Not(::testing::Contains(HealthFinding::Kind::verificationFailed)));
    // With the damage gone, the next deep check samples again.
    EXPECT_EQ(service.runDataCheck(repository, dataPolicy(5)).dataSubset,
              std::optional<std::string>("5%"));
}

// A check that cannot open the repository has found nothing wrong with it: no damage, no
// alarm, the error's own sentence and fix.
TEST_F(VerificationServiceResticTest, ACheckThatCannotOpenTheRepositoryIsNoDamage) {
    // Each case breaks access in its own way and names the error code both kinds of check must
    // report.
    struct Case {
        const char* label;
        std::function<void()> breakIt;
        const char* code;
    } cases[] = {
        {"a wrong password",
         [&] {
             credentials->setSecret("not the password", SecretKind::repositoryPassword,
                                    repository.id);
         },
         "wrong_password"},
        {"the repository folder gone", [&] { fs::rename(repositoryPath(), folder / "moved"); },
         "repo_not_found"},
        // A keyring still locked after an automatic login is common; it is no damage either.
        {"a keyring that refuses the password",
         [&] {
             // Setting a failure makes the credential store fail with this keyring error, which
             // must come out as keyring_unavailable.
             credentials->failure = std::make_exception_ptr(KeychainError::unexpectedStatus(
                 2, "read", "The keyring that holds the secret is locked"));
         },
         "keyring_unavailable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The first case uses the fixture's repository; later cases need a new one because the
        // previous case's cleanup removed the repository and the source.
        if (&c != &cases[0]) {
            SetUp(); // a new destination and repository
        }
        c.breakIt();
        for (const auto kind : {RunKind::structureCheck, RunKind::dataCheck}) {
            const auto outcome = service.check(kind, repository, dataPolicy(5));
            ASSERT_TRUE(outcome.error.has_value());
            EXPECT_EQ(outcome.error->code(), c.code);
            // Not tried again at the next tick: an hour goes by first.
            const auto decision = service.decide(kind, repository, dataPolicy(5));
            const auto* notDue = decision.get_if<VerificationService::Decision::NotDue>();
            ASSERT_NE(notDue, nullptr);
            EXPECT_GE(notDue->nextDue, addingSeconds(clock->now(), notRunRetryDelay - 60));
        }
        // Neither kind gains a verification record; the failure lives only as a run carrying its
        // error code.
        EXPECT_FALSE(history->lastVerification(RunKind::structureCheck, repository.id));
        EXPECT_FALSE(history->lastVerification(RunKind::dataCheck, repository.id));

        const auto judged = assessment();
        EXPECT_THAT(kinds(judged),
                    ::testing::Not(::testing::Contains(HealthFinding::Kind::verificationFailed)));
        // The stored code maps back to the error whose message and suggested fix the finding must
        // carry.
        const auto error = StowlarkError::ofStoredCode(c.code);
        const auto notRun = std::find_if(
            judged.findings.begin(), judged.findings.end(), [](const HealthFinding& finding) {
                return finding.kind == HealthFinding::Kind::checkCouldNotRun;
            });
        ASSERT_NE(notRun, judged.findings.end());
        // The two attempts can finish within the same millisecond, so either may be the last.
        EXPECT_THAT(notRun->message,
                    ::testing::AnyOf("The last deep check of “Local” could not run. " +
                                         error->plainEnglishMessage(),
                                     "The last integrity check of “Local” could not run. " +
                                         error->plainEnglishMessage()));
        EXPECT_EQ(notRun->suggestion, error->suggestedFix());
        EXPECT_FALSE(damageStands());

        // Notifications are evaluated for this assessment with the remaining arguments zero or
        // empty; none may announce damage.
        const auto notified = NotificationPolicy(clock).evaluate(repository, judged, 0, {});
        for (const auto& notification : notified.notifications) {
            EXPECT_NE(notification.title, "Your backup may be damaged");
        }
        // Log lines must carry the plain sentence, never the raw code.
        for (const auto& line : logLines()) {
            EXPECT_EQ(line.message.find(c.code), std::string::npos) << line.message;
        }
        // Undoes this case's break and removes what it made, so the next SetUp starts afresh;
        // remove_all on a path that does not exist removes nothing.
        credentials->failure = nullptr;
        fs::remove_all(folder / "moved");
        fs::remove_all(repositoryPath());
        fs::remove_all(folder / "source");
    }
}

// Before checks that could not run had runs of their own, one was kept as a failed check
// with an error line naming its code. Such a row, and a wrong password since, is no damage.
TEST_F(VerificationServiceResticTest, AnOldFailedCheckThatCouldNotRunIsNoDamage) {
    const auto passed = service.runStructureCheck(repository);
    ASSERT_TRUE(passed.passed);
    // The old-style rows are dated a minute ahead, so they are newer than the passing check.
    const Date then = addingSeconds(clock->now(), 60);
    history->record(LogEntry(Uuid::random().uuidString(), then, LogLevel::error, "verification",
                             "Integrity check of “Local” failed: wrong_password — The saved "
                             "password does not open this backup destination.",
                             repository.id.description()));
    // One error, no broken packs, no subset and not passed: the old form of a check that could not
    // run.
    history->record(VerificationRecord(Uuid::random().uuidString(), repository.id.description(),
                                       RunKind::structureCheck, addingSeconds(then, -1), then, 1,
                                       {}, std::nullopt, false));
    // The reader must keep the earlier passing check as the last structure check, and read the old
    // row as a not-run check with the code taken from its log line.
    const auto before = readHealthInputs(repository, *history, {});
    ASSERT_TRUE(before.lastStructureCheck);
    EXPECT_EQ(before.lastStructureCheck->id, passed.id) << "the check that ran stands";
    ASSERT_TRUE(before.lastCheckNotRun);
    EXPECT_EQ(before.lastCheckNotRun->errorCode, std::optional<std::string>("wrong_password"));

    credentials->setSecret("not the password", SecretKind::repositoryPassword, repository.id);
    service.check(RunKind::structureCheck, repository, dataPolicy(5));
    const auto judged = assessment();
    EXPECT_THAT(kinds(judged),
                ::testing::Not(::testing::Contains(HealthFinding::Kind::verificationFailed)));
    EXPECT_THAT(kinds(judged), ::testing::Contains(HealthFinding::Kind::checkCouldNotRun));
    EXPECT_FALSE(damageStands());
    // With no damage standing, the policy's 5% share is not raised to a full read.
    EXPECT_FALSE(service.readsAllData(repository, dataPolicy(5)));
    for (const auto& notification :
         NotificationPolicy(clock).evaluate(repository, judged, 0, {}).notifications) {
        EXPECT_NE(notification.title, "Your backup may be damaged");
    }
}

} // namespace
} // namespace stowlark
