/*
 * Checks VerificationService: how its Policy writes the data subset for restic, and how decide
 * chooses to run, wait or defer a check from the history, the network and the policy. It also
 * checks how check and runStructureCheck record a check that could not run or was stopped. Each
 * test builds a fresh Service fixture with in-memory credentials, a history in a temporary folder,
 * a queue, a clock fixed at now and a stub network. Results are read back through the history's
 * records, runs and Log lines, and through the health findings built from them.
 */
#include "proof/verification/VerificationService.hpp"

#include "core/history/HistoryStore.hpp"
#include "core/secrets/InMemoryCredentialStore.hpp"
#include "core/secrets/KeychainError.hpp"
#include "core/secrets/RepositoryResolver.hpp"
#include "core/system/Clock.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "orchestration/control/BackupQueue.hpp"
#include "platform/network/StubNetworkState.hpp"
#include "proof/health/HealthFindingRules.hpp"
#include "proof/health/HealthInputsReading.hpp"
#include "proof/verification/ProofNotRun.hpp"
#include "tests/support/HistoryBuilder.hpp"
#include "tests/support/PinnedLocale.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <utility>

namespace stowlark {
namespace {

using namespace std::chrono;
using Decision = VerificationService::Decision;
using Policy = VerificationService::Policy;
using test::HistoryBuilder;

// Fixed at 09:00 UTC on 2024-05-14; the test clock starts here and moves only through advance.
const Date now = sys_days{year{2024} / 5 / 14} + hours{9};

// Each call draws a new random id, so a test that looks up history must keep the one repository it
// made.
Repository destination(RepositoryBackend backend) {
    Repository repository;
    repository.id = RepositoryID::random();
    repository.name = "Archive";
    repository.backend = std::move(backend);
    return repository;
}

S3Settings someBucket() {
    S3Settings settings;
    settings.endpoint = "s3.example.com";
    settings.bucket = "bucket";
    return settings;
}

// Service is a verification service over a history in a temporary folder, a clock standing
// at `now` and a restic that is not there unless a test writes one.
struct Service {
    // Members are built in declaration order, so the folder must exist before the history and the
    // driver take paths inside it.
    test::TemporaryFolder folder;
    std::shared_ptr<InMemoryCredentialStore> credentials =
        std::make_shared<InMemoryCredentialStore>();
    std::shared_ptr<HistoryStore> history =
        std::make_shared<HistoryStore>(folder / "history.sqlite");
    std::shared_ptr<BackupQueue> queue = std::make_shared<BackupQueue>(2);
    std::shared_ptr<TestClock> clock = std::make_shared<TestClock>(now);
    std::shared_ptr<StubNetworkState> network =
        std::make_shared<StubNetworkState>(true, false, false);
    VerificationService service{std::make_shared<ResticDriver>(folder / "restic", folder / "cache"),
                                std::make_shared<RepositoryResolver>(credentials),
                                history,
                                queue,
                                clock,
                                network};
};

// The third value is the data percentage, which a missing-password check records as "5%".
Policy policy(std::int64_t structureDays, std::int64_t dataDays, bool deferOnExpensive = true) {
    return Policy{structureDays, dataDays, 5, deferOnExpensive, std::nullopt};
}

// The percentage is clamped to 0.1 through 100 and printed with one decimal unless it is whole.
// Example: 12.34 gives "12.3%" and 0.05 gives "0.1%". 99.96 rounds to "100.0%", while an exact 100
// prints "100%", so the whole-number test looks at the value before rounding.
TEST(VerificationServiceTest, ReadDataSubsetIsAClampedPercentage) {
    const struct {
        double percentage;
        const char* text;
    } cases[] = {{5, "5%"},      {0, "0.1%"},   {150, "100%"}, {7.5, "7.5%"},    {12.34, "12.3%"},
                 {0.05, "0.1%"}, {100, "100%"}, {-3, "0.1%"},  {99.96, "100.0%"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percentage);
        Policy subject;
        subject.dataPercentage = c.percentage;
        EXPECT_EQ(subject.readDataSubset(), c.text);
    }
}

// A desktop session sets the process locale from the user's; restic refuses "7,5%".
TEST(VerificationServiceTest, ReadDataSubsetIgnoresTheProcessLocale) {
    // The expected text keeps a dot while the process locale uses a comma, which the line below
    // confirms first; machines without the locale skip.
    const test::GermanLocale german;
    if (!german.active()) {
        GTEST_SKIP() << "no German locale is installed";
    }
    ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",");
    for (const auto& [percentage, text] :
         {std::pair{7.5, "7.5%"}, std::pair{0.05, "0.1%"}, std::pair{12.34, "12.3%"}}) {
        SCOPED_TRACE(percentage);
        Policy subject;
        subject.dataPercentage = percentage;
        EXPECT_EQ(subject.readDataSubset(), text);
    }
}

// Only a structure-check record is written, so a data check finds none and runs. A check falls due
// at its last date plus the interval and runs once reached, so 3 days into 7 waits until now + 4
// days. A check dated in the future runs, and a restore-drill kind is looked up like a structure
// check.
TEST(VerificationServiceTest, DecidesFromTheLastCheckOfTheKind) {
    const struct {
        const char* label;
        std::optional<Date> lastStructureCheck;
        RunKind kind;
        std::int64_t intervalDays;
        Decision expected;
    } cases[] = {
        {"no check yet", std::nullopt, RunKind::structureCheck, 7, Decision::run()},
        {"a structure check but no data check", now - hours{1}, RunKind::dataCheck, 7,
         Decision::run()},
        {"three days into seven", now - days{3}, RunKind::structureCheck, 7,
         Decision::notDue(now + days{4})},
        {"exactly due", now - days{7}, RunKind::structureCheck, 7, Decision::run()},
        {"an interval of 0", now, RunKind::structureCheck, 0, Decision::run()},
        {"a check an hour in the future", now + hours{1}, RunKind::structureCheck, 7,
         Decision::run()},
        {"another kind counts as a structure check", now - days{3}, RunKind::restoreDrill, 7,
         Decision::notDue(now + days{4})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Service subject;
        const auto repository = destination(RepositoryBackend::localFolder("/backups"));
        if (c.lastStructureCheck) {
            subject.history->record(HistoryBuilder::check(repository.id, RunKind::structureCheck,
                                                          *c.lastStructureCheck));
        }
        EXPECT_EQ(
            subject.service.decide(c.kind, repository, policy(c.intervalDays, c.intervalDays)),
            c.expected);
    }
}

// A check is deferred only when all four hold: it is a data check, the destination is reached over
// a network (SFTP or object storage), the policy asks for deferral, and the network is expensive.
// A local folder, an external disk or a structure check runs.
TEST(VerificationServiceTest, DefersOnlyDueDataChecksOfNetworkDestinationsOnExpensiveNetworks) {
    const struct {
        const char* label;
        RepositoryBackend backend;
        RunKind kind;
        bool deferOnExpensive;
        bool expensive;
        Decision expected;
    } cases[] = {
        {"SFTP", RepositoryBackend::sftp("me", "host", std::nullopt, "/repo"), RunKind::dataCheck,
         true, true, Decision::deferredOnExpensiveNetwork()},
        {"object storage", RepositoryBackend::s3Compatible(someBucket()), RunKind::dataCheck, true,
         true, Decision::deferredOnExpensiveNetwork()},
        {"deferral off", RepositoryBackend::s3Compatible(someBucket()), RunKind::dataCheck, false,
         true, Decision::run()},
        {"a cheap network", RepositoryBackend::s3Compatible(someBucket()), RunKind::dataCheck, true,
         false, Decision::run()},
        {"a local folder", RepositoryBackend::localFolder("/backups"), RunKind::dataCheck, true,
         true, Decision::run()},
        {"an external disk", RepositoryBackend::externalDisk("Disk", "repo", std::nullopt),
         RunKind::dataCheck, true, true, Decision::run()},
        {"a structure check", RepositoryBackend::s3Compatible(someBucket()),
         RunKind::structureCheck, true, true, Decision::run()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Service subject;
        subject.network->setExpensive(c.expensive);
        EXPECT_EQ(subject.service.decide(c.kind, destination(c.backend),
                                         policy(7, 30, c.deferOnExpensive)),
                  c.expected);
    }
}

// Once a check fails for lack of a password, the queue holds no turn. The error is kept as a
// failed run of the data-check kind with its code, together with one error Log line.
TEST(VerificationServiceTest, AMissingPasswordIsACheckThatCouldNotRunNotAFailedOne) {
    Service subject;
    const auto repository = destination(RepositoryBackend::localFolder("/backups"));
    // The run's start is read from the same fixed clock, so it must equal this instant.
    const auto startedAt = subject.clock->now();
    const auto outcome = subject.service.check(RunKind::dataCheck, repository, policy(7, 30));

    ASSERT_TRUE(outcome.error.has_value());
    EXPECT_EQ(outcome.error->code(), "password_missing");
    EXPECT_FALSE(outcome.record.passed);
    EXPECT_EQ(outcome.record.dataSubset, std::optional<std::string>("5%"));
    EXPECT_EQ(subject.queue->activeCount(), 0);
    EXPECT_FALSE(subject.queue->isBusy(repository.id));
    // No check record, which every reader would take for a check that found a fault: a run
    // of the check's kind that keeps the error's code instead.
    EXPECT_FALSE(subject.history->lastVerification(RunKind::dataCheck, repository.id));
    const auto run = subject.history->lastRun(RunKind::dataCheck, repository.id);
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->outcome, RunOutcome::failed);
    EXPECT_EQ(run->errorCode, std::optional<std::string>("password_missing"));
    EXPECT_EQ(run->errorSentence(),
              std::optional<std::string>("No password is saved for this backup destination."));
    EXPECT_EQ(run->startedAt, startedAt);
    EXPECT_EQ(run->repositoryID, repository.id.description());

    const auto lines = subject.history->logEntries(std::nullopt, LogLevel::debug, 10);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, LogLevel::error);
    EXPECT_EQ(lines[0].category, "verification");
    EXPECT_EQ(lines[0].repositoryID, repository.id.description());
    EXPECT_EQ(lines[0].message, "Deep verification of “Archive” could not run: No password is "
                                "saved for this backup destination.");
}

// Whatever stops a check before restic read the repository, the check found nothing wrong
// with the stored data: it could not run, in its error's words, and waits an hour.
TEST(VerificationServiceTest, WhatStopsACheckBeforeResticReadAnythingIsNoDamage) {
    const struct {
        const char* label;
        RepositoryBackend backend;
        std::function<void(Service&, const Repository&)> prepare;
        StowlarkError error;
    } cases[] = {
        {"a keyring that refuses the password", RepositoryBackend::localFolder("/backups"),
         [](Service& subject, const Repository&) {
             // The credential store raises this KeychainError on access; only the error code is
             // compared with keyringUnavailable.
             subject.credentials->failure = std::make_exception_ptr(KeychainError::unexpectedStatus(
                 2, "read", "The keyring that holds the secret is locked"));
         },
         StowlarkError::keyringUnavailable("")},
        {"an SFTP user name the resolver refuses",
         RepositoryBackend::sftp("-oProxyCommand=x", "nas.local", std::nullopt, "/srv"),
         [](Service& subject, const Repository& repository) {
             // A password is saved, so the refusal comes from the user name and not from a missing
             // password.
             subject.credentials->setSecret("pw", SecretKind::repositoryPassword, repository.id);
         },
         StowlarkError::unsafeSftpAddress("user name")},
        {"no password saved", RepositoryBackend::localFolder("/backups"),
         [](Service&, const Repository&) {}, StowlarkError::passwordMissing("")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Service subject;
        const auto repository = destination(c.backend);
        c.prepare(subject, repository);
        const auto outcome =
            subject.service.check(RunKind::structureCheck, repository, policy(7, 30));
        ASSERT_TRUE(outcome.error.has_value());
        EXPECT_EQ(outcome.error->code(), c.error.code());
        EXPECT_FALSE(subject.history->lastVerification(RunKind::structureCheck, repository.id));
        const auto run = subject.history->lastRun(RunKind::structureCheck, repository.id);
        ASSERT_TRUE(run.has_value());
        EXPECT_EQ(run->errorCode, std::optional<std::string>(c.error.code()));
        EXPECT_EQ(run->errorSentence(), c.error.plainEnglishMessage());

        const auto findings =
            healthFindings(readHealthInputs(repository, *subject.history, {}), *subject.clock);
        // The second finding is about the check; the first is the destination never having been
        // backed up.
        ASSERT_EQ(findings.size(), 2u) << "never backed up, and the check";
        EXPECT_EQ(findings[1].kind, HealthFinding::Kind::checkCouldNotRun);
        EXPECT_EQ(findings[1].message, "The last integrity check of “Archive” could not run. " +
                                           c.error.plainEnglishMessage());
        EXPECT_EQ(findings[1].suggestion, c.error.suggestedFix());
        // The failed run holds the same kind off until now plus notRunRetryDelay.
        EXPECT_EQ(subject.service.decide(RunKind::structureCheck, repository, policy(7, 30)),
                  Decision::notDue(addingSeconds(now, notRunRetryDelay)));
    }
}

// A check whose engine something else ended ran until then: its outcome, its record, its Log
// line and its finding say that it was stopped, not that it could not run, and it is no
// damage. Real restic cannot be made to die at a known moment, so a stand-in kills itself.
TEST(VerificationServiceTest, ACheckWhoseEngineWasKilledWasStopped) {
    Service subject;
    const auto restic = subject.folder / "restic";
    // The script answers a version request and, for any other command, kills itself with SIGKILL,
    // so the driver sees the engine end by signal 9.
    test::writeFile(restic, "#!/bin/sh\n"
                            "for a in \"$@\"; do\n"
                            "  [ \"$a\" = version ] && "
                            "echo 'restic 0.18.0 compiled with go1.24.4 on linux/amd64' && exit 0\n"
                            "done\n"
                            "kill -KILL $$\n");
    // Owner read, write and execute let the driver start the script.
    std::filesystem::permissions(restic, std::filesystem::perms::owner_all);
    const auto repository = destination(RepositoryBackend::localFolder("/backups"));
    subject.credentials->setSecret("pw", SecretKind::repositoryPassword, repository.id);
    const auto killed = StowlarkError::resticTerminated(9);

    const auto outcome = subject.service.check(RunKind::dataCheck, repository, policy(7, 30));
    ASSERT_TRUE(outcome.error.has_value());
    ASSERT_EQ(*outcome.error, killed) << outcome.error->plainEnglishMessage();
    EXPECT_EQ(verdictOf(*outcome.error), RunVerdict::stopped);
    EXPECT_FALSE(subject.history->lastVerification(RunKind::dataCheck, repository.id));
    const auto run = subject.history->lastRun(RunKind::dataCheck, repository.id);
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(verdictOf(*run), RunVerdict::stopped);

    const auto lines = subject.history->logEntries(std::nullopt, LogLevel::debug, 10);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message,
              "Deep verification of “Archive” was stopped: " + killed.plainEnglishMessage());
    const auto findings =
        healthFindings(readHealthInputs(repository, *subject.history, {}), *subject.clock);
    ASSERT_EQ(findings.size(), 2u) << "never backed up, and the check";
    EXPECT_EQ(findings[1].kind, HealthFinding::Kind::checkCouldNotRun);
    // The Log line says "Deep verification" while the finding says "deep check", yet both say the
    // check was stopped.
    EXPECT_EQ(findings[1].message,
              "The last deep check of “Archive” was stopped. " + killed.plainEnglishMessage());
}

// A stop requested before the check is admitted leaves no queue turn held and no check record. It
// keeps a canceled run and writes no Log line.
TEST(VerificationServiceTest, AStopRequestBeforeAdmissionGivesTheTurnBackAndIsKeptAsStopped) {
    Service subject;
    const auto repository = destination(RepositoryBackend::localFolder("/backups"));
    subject.credentials->setSecret("secret", SecretKind::repositoryPassword, repository.id);
    std::stop_source stop;
    stop.request_stop();
    const auto record = subject.service.runStructureCheck(repository, stop.get_token());

    EXPECT_FALSE(record.passed);
    EXPECT_FALSE(record.dataSubset.has_value());
    EXPECT_FALSE(subject.queue->isBusy(repository.id));
    EXPECT_EQ(subject.queue->activeCount(), 0);
    EXPECT_FALSE(subject.history->lastVerification(RunKind::structureCheck, repository.id));
    const auto run = subject.history->lastRun(RunKind::structureCheck, repository.id);
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->outcome, RunOutcome::canceled);
    EXPECT_TRUE(subject.history->logEntries(std::nullopt, LogLevel::debug, 10).empty());
}

// A check that could not run for lack of a password makes its own kind wait until now plus
// notRunRetryDelay. A mending change dated after the failure lifts the wait, while one dated
// before it does not. Advancing the clock by the delay lets the check run again.
TEST(VerificationServiceTest, ACheckThatCouldNotRunIsTriedAgainAfterAnHourNotAtEveryTick) {
    Service subject;
    const auto repository = destination(RepositoryBackend::localFolder("/backups"));
    subject.service.check(RunKind::structureCheck, repository, policy(7, 30));

    const auto retry = addingSeconds(now, notRunRetryDelay);
    EXPECT_EQ(subject.service.decide(RunKind::structureCheck, repository, policy(7, 30)),
              Decision::notDue(retry));
    // Only the kind that could not run waits.
    EXPECT_EQ(subject.service.decide(RunKind::dataCheck, repository, policy(7, 30)),
              Decision::run());
    // A change that could mend it (a password entered) since lets it go at once; one before
    // it does not.
    const auto mendedBefore = now - std::chrono::seconds(1);
    EXPECT_EQ(
        subject.service.decide(RunKind::structureCheck, repository, policy(7, 30), mendedBefore),
        Decision::notDue(retry));
    EXPECT_EQ(subject.service.decide(RunKind::structureCheck, repository, policy(7, 30),
                                     now + std::chrono::seconds(1)),
              Decision::run());
    subject.clock->advance(notRunRetryDelay);
    EXPECT_EQ(subject.service.decide(RunKind::structureCheck, repository, policy(7, 30)),
              Decision::run());
}

} // namespace
} // namespace stowlark
