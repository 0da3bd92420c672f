/*
 * Tests how NotificationPolicy turns a destination's health assessment into notifications and an
 * updated history. Its inputs are the assessment, a count of consecutive failures, the history of
 * earlier postings and an optional description of skipped files. The fixture shares one TestClock
 * with the policy, so tests move time with set and advance. Each test feeds a result's history,
 * which maps a notification key to the time it was posted, into the next call. Two tests run the
 * real HealthMonitor on the same clock to show how drill and restore outcomes reach the policy,
 * and a last test checks the kinds and the key format.
 */
#include "proof/notifications/NotificationPolicy.hpp"

#include "proof/health/HealthMonitor.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <map>

namespace stowlark {
namespace {

using namespace std::chrono_literals;
using FindingKind = HealthFinding::Kind;
using Kind = StowlarkNotification::Kind;

// 2024-03-15T12:00:00Z
const Date start = dateFromUnixSeconds(1'710'504'000);

// The message and suggestion are the kind's raw value plus fixed text, so expected bodies can be
// spelled out: verificationFailed gives "verificationFailed message." and "verificationFailed
// suggestion.". Severity defaults to failed, the level at which the stale finding notifies.
HealthFinding finding(FindingKind kind, HealthState severity = HealthState::failed) {
    return {kind, severity, std::string(rawValue(kind)) + " message.",
            std::string(rawValue(kind)) + " suggestion."};
}

// Only the findings are set; the assessment's state stays default, so the policy is judged on
// findings alone here.
HealthAssessment assessmentOf(std::vector<HealthFinding> findings) {
    HealthAssessment assessment;
    assessment.findings = std::move(findings);
    return assessment;
}

class NotificationPolicyTest : public ::testing::Test {
protected:
    // A fresh random id per test means keys from key() cannot match entries left under another
    // destination.
    NotificationPolicyTest() {
        repository.id = RepositoryID::random();
        repository.name = "Studio Disk";
    }

    // The history is taken by value and moved in, so a caller keeps its own copy to compare with
    // the returned history. No skipped-file description is passed.
    NotificationPolicy::Evaluation evaluate(const HealthAssessment& assessment,
                                            std::int64_t consecutiveFailures = 0,
                                            NotificationHistory history = {}) const {
        return policy.evaluate(repository, assessment, consecutiveFailures, std::move(history));
    }

    // The key is the kind's raw value, a dash and the id's description, as the first test spells
    // out.
    std::string key(Kind kind) const { return notificationKey(kind, repository.id); }

    // The policy holds this same clock, so set and advance here change the time it stamps into
    // history and compares against.
    std::shared_ptr<TestClock> clock = std::make_shared<TestClock>(start);
    NotificationPolicy policy{clock};
    Repository repository;
};

TEST_F(NotificationPolicyTest, AFailedVerificationIsWordedAndRecorded) {
    const auto result = evaluate(assessmentOf({finding(FindingKind::verificationFailed)}));
    ASSERT_EQ(result.notifications.size(), 1u);
    const auto& notification = result.notifications.front();
    // The body joins message and suggestion with one space, and destination names the section
    // shown when the notification is opened.
    EXPECT_EQ(notification,
              (StowlarkNotification{
                  .kind = Kind::verificationFailed,
                  .repositoryID = repository.id,
                  .title = "Your backup may be damaged",
                  .body = "verificationFailed message. verificationFailed suggestion.",
                  .destination = "health",
              }));
    const auto expectedKey = "verificationFailed-" + repository.id.description();
    EXPECT_EQ(notification.id(), expectedKey);
    // The history holds just this key, stamped with the clock's current time.
    EXPECT_EQ(result.history, (NotificationHistory{{expectedKey, start}}));
}

TEST_F(NotificationPolicyTest, EachNotifyingFindingHasItsKindTitleBodyAndSection) {
    struct Case {
        HealthFinding finding;
        // backupFailing notifies as a first failure only with a count of one; the other kinds pass
        // zero.
        std::int64_t consecutiveFailures;
        Kind kind;
        const char* title;
        // Only the stale-backup body leaves out the suggestion.
        bool bodyHasSuggestion;
        const char* section;
    } cases[] = {
        {finding(FindingKind::staleBackup), 0, Kind::staleBackup, "No backup for three days", false,
         "dashboard"},
        {finding(FindingKind::backupFailing, HealthState::attention), 1, Kind::firstFailure,
         "Backup failed", true, "log"},
        {finding(FindingKind::drillFailed), 0, Kind::drillFailed, "A restore test failed", true,
         "health"},
        {finding(FindingKind::destinationFull), 0, Kind::destinationFull,
         "Backup destination is full", true, "destinations"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // Each case starts from an empty history, so nothing suppresses it.
        const auto result = evaluate(assessmentOf({c.finding}), c.consecutiveFailures);
        ASSERT_EQ(result.notifications.size(), 1u);
        const auto& notification = result.notifications.front();
        EXPECT_EQ(notification.kind, c.kind);
        EXPECT_EQ(notification.title, c.title);
        EXPECT_EQ(notification.body, c.bodyHasSuggestion
                                         ? c.finding.message + " " + c.finding.suggestion
                                         : c.finding.message);
        EXPECT_EQ(notification.destination, c.section);
        // The notification's id, its key and the history entry agree, which is how a later call
        // finds it.
        EXPECT_EQ(notification.id(), key(c.kind));
        EXPECT_EQ(result.history.count(key(c.kind)), 1u);
    }
}

// A run that succeeded, with or without omissions, gives no news on its own, even with new files.
TEST_F(NotificationPolicyTest, ASuccessfulBackupIsNeverItselfNews) {
    // Skipped files are told through their finding, not through the run.
    for (const auto outcome : {RunOutcome::succeeded, RunOutcome::succeededWithOmissions}) {
        SCOPED_TRACE(rawValue(outcome));
        BackupRunReport report;
        report.outcome = outcome;
        report.filesNew = 3;
        // Omitted items are only given to the outcome that reports them.
        if (outcome == RunOutcome::succeededWithOmissions) {
            report.omittedItems = {"/home/ann/locked.db"};
        }
        EXPECT_FALSE(policy.shouldNotify(report));
    }
}

// Each case must pass without a notification and hand back the history untouched. The stale
// finding is silent below failed severity, and backupFailing is silent at counts of zero, two and
// three whatever its severity.
TEST_F(NotificationPolicyTest, FindingsThatNeverNotify) {
    struct Case {
        const char* label;
        HealthFinding finding;
        std::int64_t consecutiveFailures;
    } cases[] = {
        {"stale at risk", finding(FindingKind::staleBackup, HealthState::atRisk), 0},
        {"stale in the future", finding(FindingKind::staleBackup, HealthState::attention), 0},
        {"second failure in a row", finding(FindingKind::backupFailing, HealthState::attention), 2},
        {"third failure in a row", finding(FindingKind::backupFailing), 3},
        {"failing with no count", finding(FindingKind::backupFailing), 0},
        {"paused", finding(FindingKind::paused, HealthState::attention), 1},
        {"never backed up", finding(FindingKind::neverBackedUp), 1},
        {"low space", finding(FindingKind::destinationLow, HealthState::atRisk), 1},
        {"unreachable", finding(FindingKind::destinationUnreachable, HealthState::atRisk), 1},
        {"drill overdue", finding(FindingKind::drillOverdue, HealthState::atRisk), 1},
        {"inconclusive drill", finding(FindingKind::drillInconclusive, HealthState::atRisk), 1},
        {"a check that could not run", finding(FindingKind::checkCouldNotRun, HealthState::atRisk),
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // An unrelated hour-old entry must come back as is, so the policy neither drops nor adds
        // keys when it posts nothing.
        const NotificationHistory history{{"unrelated", start - 1h}};
        const auto result = evaluate(assessmentOf({c.finding}), c.consecutiveFailures, history);
        EXPECT_TRUE(result.notifications.empty());
        EXPECT_EQ(result.history, history);
    }
}

// Two findings of the same kind for one destination give a single notification.
TEST_F(NotificationPolicyTest, TwoFailedChecksRaiseOneNotification) {
    const auto result = evaluate(assessmentOf(
        {finding(FindingKind::verificationFailed), finding(FindingKind::verificationFailed)}));
    EXPECT_EQ(result.notifications.size(), 1u);
}

// How a drill ended decides, through the health monitor, whether the user hears of it: a
// drill that met damaged data is a failed drill, told once; one that could not start is not.
TEST_F(NotificationPolicyTest, ADrillThatMetDamageIsToldOnceAndOneThatCouldNotRunIsNot) {
    const std::string damage = "Some of the stored data files are damaged. Files in this backup "
                               "may not restore correctly.";
    // Only the tested, matched and mismatched counts, the detail and the damaged flag vary; the
    // drill ran over the two minutes before start.
    const auto drill = [&](std::int64_t tested, std::int64_t matched, std::int64_t mismatched,
                           std::string detail, bool damaged) {
        return DrillRecord("D", repository.id.description(), std::nullopt, start - 2min,
                           start - 1min, tested, matched, 0, mismatched, 0, false,
                           std::move(detail), damaged);
    };
    const struct {
        const char* label;
        DrillRecord drill;
        // How many notifications the first evaluation must give.
        std::size_t told;
    } cases[] = {
        {"a damaged tree stopped it before any file", drill(0, 0, 0, damage, true), 1},
        {"damage kept one file of fifty back",
         drill(50, 49, 1, "1 of 50 test files did not come back correctly. " + damage, true), 1},
        {"the destination was out of reach",
         drill(0, 0, 0, "“Studio Disk” cannot be reached right now.", false), 0},
    };
    // The monitor reads the same clock, so its view of the times matches the policy's.
    const HealthMonitor monitor(clock);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        HealthInputs inputs;
        inputs.repositoryName = repository.name;
        // A backup an hour old keeps the drill as the one thing that varies between cases.
        inputs.lastSuccessfulBackup = start - 1h;
        inputs.lastDrill = c.drill;
        const auto assessment = monitor.assess(inputs);
        const auto first = evaluate(assessment);
        ASSERT_EQ(first.notifications.size(), c.told);
        // When nothing is told, the monitor must not have judged the state failed either.
        if (c.told == 0) {
            EXPECT_NE(assessment.state, HealthState::failed);
            continue;
        }
        EXPECT_EQ(assessment.state, HealthState::failed);
        EXPECT_EQ(first.notifications[0].kind, Kind::drillFailed);
        EXPECT_EQ(first.notifications[0].title, "A restore test failed");
        // With no file tested the body must carry the damage text. Otherwise it must carry wording
        // unlike the record's "did not come back correctly", so the body comes from the monitor's
        // finding rather than the detail as stored.
        EXPECT_NE(first.notifications[0].body.find(
                      c.drill.filesTested == 0 ? damage : "1 of 50 test files did not restore"),
                  std::string::npos)
            << first.notifications[0].body;
        // Given its own history at the same moment, the policy posts nothing: the drill is told
        // once.
        EXPECT_TRUE(evaluate(assessment, 0, first.history).notifications.empty());
    }
}

// A restore that met damaged data is told once as damage, also beside a failed check of the
// same destination; one that failed for another reason is not told.
TEST_F(NotificationPolicyTest, ARestoreThatMetDamageIsToldOnceAndOneThatFailedOtherwiseIsNot) {
    // Every restore failed over the two minutes before start; only the code and the detail vary.
    const auto restore = [&](std::string code, std::string detail) {
        return RunRecord("R", repository.id.description(), std::nullopt, RunKind::restore,
                         RunOutcome::failed, start - 2min, start - 1min, "abc", 0, 0, 0, 0, 0, 0,
                         false, std::move(code), std::move(detail), 1);
    };
    const std::string damage = "Some of the stored data files are damaged. Files in this backup "
                               "may not restore correctly.";
    const struct {
        const char* label;
        RunRecord restore;
        // When set, a structure check three hours old with one listed entry is added beside the
        // restore.
        bool checkFailed;
        std::size_t told;
    } cases[] = {
        {"damage", restore("corrupted_pack", damage), false, 1},
        {"damage after a failed check", restore("corrupted_pack", damage), true, 1},
        {"out of reach",
         restore("network_unreachable", "“Studio Disk” cannot be reached right now."), false, 0},
        {"stopped", restore("canceled", "The operation was stopped."), false, 0},
    };
    const HealthMonitor monitor(clock);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        HealthInputs inputs;
        inputs.repositoryName = repository.name;
        inputs.lastSuccessfulBackup = start - 1h;
        // Every case places its restore in the same input; only the corrupted_pack cases are told,
        // so the field alone does not decide.
        inputs.lastDamagedRestore = c.restore;
        if (c.checkFailed) {
            inputs.lastStructureCheck =
                VerificationRecord("V", repository.id.description(), RunKind::structureCheck,
                                   start - 3h, start - 3h, 1, {"aa11"}, std::nullopt, false);
        }
        const auto assessment = monitor.assess(inputs);
        const auto first = evaluate(assessment);
        ASSERT_EQ(first.notifications.size(), c.told);
        if (c.told == 0) {
            EXPECT_NE(assessment.state, HealthState::failed);
            continue;
        }
        EXPECT_EQ(assessment.state, HealthState::failed);
        // A damaged restore is told under the same kind as a failed check, so the two together
        // still give one notification.
        EXPECT_EQ(first.notifications[0].kind, Kind::verificationFailed);
        EXPECT_EQ(first.notifications[0].title, "Your backup may be damaged");
        // The body must begin with the check's wording when a check failed, and with the restore's
        // otherwise.
        EXPECT_EQ(first.notifications[0].body.find(c.checkFailed ? "1 stored data file"
                                                                 : "A restore from “Studio Disk”"),
                  0u)
            << first.notifications[0].body;
        EXPECT_TRUE(evaluate(assessment, 0, first.history).notifications.empty());
    }
}

TEST_F(NotificationPolicyTest, NotificationsFollowTheFindingsOrder) {
    // A skipped-files description is passed as the fifth argument; paused does not notify, so two
    // notifications remain, in the order of their findings.
    const auto result = policy.evaluate(
        repository,
        assessmentOf({finding(FindingKind::destinationFull), finding(FindingKind::paused),
                      finding(FindingKind::backupOmittedFiles)}),
        0, {}, "/home/ann/locked.db\n+0");
    ASSERT_EQ(result.notifications.size(), 2u);
    EXPECT_EQ(result.notifications[0].title, "Backup destination is full");
    EXPECT_EQ(result.notifications[1].title, "Some files were skipped");
}

TEST_F(NotificationPolicyTest, ANotificationReturnsOnceItsIntervalHasPassed) {
    struct Case {
        FindingKind finding;
        std::int64_t consecutiveFailures;
        Kind kind;
        // Seconds: a week for damage and drills, a day for staleness and first failures, half a
        // day for a full destination.
        double interval;
    } cases[] = {
        {FindingKind::verificationFailed, 0, Kind::verificationFailed, 604800},
        {FindingKind::drillFailed, 0, Kind::drillFailed, 604800},
        {FindingKind::staleBackup, 0, Kind::staleBackup, 86400},
        {FindingKind::backupFailing, 1, Kind::firstFailure, 86400},
        {FindingKind::destinationFull, 0, Kind::destinationFull, 43200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rawValue(c.kind));
        // The clock runs on across cases, so each case resets it to start.
        clock->set(start);
        const auto assessment = assessmentOf({finding(c.finding)});
        const auto first = evaluate(assessment, c.consecutiveFailures);
        // One second short of the interval, nothing is posted and the history stays as it was.
        clock->advance(c.interval - 1);
        const auto early = evaluate(assessment, c.consecutiveFailures, first.history);
        EXPECT_TRUE(early.notifications.empty());
        EXPECT_EQ(early.history, first.history);
        // At exactly the interval the notification returns, and its history time becomes now.
        clock->advance(1);
        const auto due = evaluate(assessment, c.consecutiveFailures, early.history);
        EXPECT_EQ(due.notifications.size(), 1u);
        EXPECT_EQ(due.history.at(key(c.kind)), clock->now());
    }
}

// One unreadable file skipped by every hourly backup to every destination is told once; other
// files skipped are news again, and files nobody saw skipped are not told.
TEST_F(NotificationPolicyTest, SkippedFilesAreToldOnceForEachSetOfThem) {
    const auto skipped =
        assessmentOf({finding(FindingKind::backupOmittedFiles, HealthState::atRisk)});
    Repository other = repository;
    other.id = RepositoryID::random();
    // A description of a set of skipped files, given to the policy as a string.
    const std::string locked = "/home/ann/locked.db\n+0";
    const struct {
        const char* label;
        // Steps alternate between the fixture's destination and a second one with another id.
        const Repository& destination;
        std::optional<std::string> files;
        double later;
        bool told;
    } steps[] = {
        {"files not known", repository, std::nullopt, 0, false},
        {"first seen", repository, locked, 0, true},
        {"the next backup", repository, locked, 3600, false},
        {"another destination", other, locked, 600, false},
        {"a month later", repository, locked, 30 * 86400, false},
        {"another file too", other, "/home/ann/a.db\n/home/ann/locked.db\n+0", 60, true},
    };
    // One history is moved into each call and taken back, as the application carries it between
    // refreshes.
    NotificationHistory history;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.label);
        // The first two steps happen at the same instant; later steps move on by their own amount.
        clock->advance(step.later);
        auto result = policy.evaluate(step.destination, skipped, 0, std::move(history), step.files);
        history = std::move(result.history);
        // Unknown files tell nothing. The same set is not told again an hour later, on another
        // destination or a month later, so its key depends on the files alone. A set that adds a
        // file is told even on the second destination.
        ASSERT_EQ(result.notifications.size(), step.told ? 1u : 0u);
        if (step.told) {
            const auto& notification = result.notifications.front();
            EXPECT_EQ(notification.kind, Kind::omittedFiles);
            EXPECT_EQ(notification.title, "Some files were skipped");
            EXPECT_EQ(notification.repositoryID, step.destination.id);
            EXPECT_EQ(notification.body,
                      "backupOmittedFiles message. backupOmittedFiles suggestion.");
            // Opening it shows the destination's card, which names the files.
            EXPECT_EQ(notification.destination, "destinations");
        }
    }
    // The history is kept in the settings, which promise no paths.
    for (const auto& [key, time] : history) {
        // No key may keep a path.
        EXPECT_EQ(key.find("/home/ann"), std::string::npos) << key;
    }
}

// A history kept when skipped files were keyed by their paths: each such key becomes the key of
// the same files, so nothing is posted again and no path is kept; other keys stay as they are.
TEST_F(NotificationPolicyTest, SkippedFilesKeptByTheirPathsAreKeptByTheirKey) {
    const auto skipped =
        assessmentOf({finding(FindingKind::backupOmittedFiles, HealthState::atRisk)});
    const std::string locked = "/home/ann/locked.db\n+0";
    const auto failure = notificationKey(Kind::firstFailure, repository.id);
    const auto posted = addingSeconds(clock->now(), -600);
    const auto kept =
        NotificationPolicy::withoutPaths({{"omittedFiles:" + locked, posted}, {failure, posted}});
    // Conversion keeps both entries; the first-failure key and its time are untouched, and every
    // time is kept.
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept.at(failure), posted);
    for (const auto& [key, time] : kept) {
        // After conversion no key holds a path separator.
        EXPECT_EQ(key.find('/'), std::string::npos) << key;
        EXPECT_EQ(time, posted);
    }
    // Converting an already converted history must change nothing, so it can run on every start.
    EXPECT_EQ(NotificationPolicy::withoutPaths(kept), kept) << "a second start changes nothing";

    // The converted key equals the one the policy derives from the same description, so the files
    // are not told again, while a different set still is.
    const auto again = policy.evaluate(repository, skipped, 0, kept, locked);
    EXPECT_TRUE(again.notifications.empty()) << "the same files were told before";
    const auto other = policy.evaluate(repository, skipped, 0, kept, "/home/ann/a.db\n+0");
    EXPECT_EQ(other.notifications.size(), 1u);
}

// A time kept ahead of the clock (the clock set back since) suppresses the notification and
// counts as now: the notification returns one interval later, not one interval after that time.
TEST_F(NotificationPolicyTest, AStoredTimeInTheFutureSuppressesAndCountsAsNow) {
    const struct {
        FindingKind finding;
        Kind kind;
        double interval;
    } kinds[] = {
        {FindingKind::destinationFull, Kind::destinationFull, 43200},
        {FindingKind::staleBackup, Kind::staleBackup, 86400},
    };
    for (const auto& c : kinds) {
        for (const auto ahead : {1h, 24h, 30 * 24h}) {
            SCOPED_TRACE(fmt::format("{} {} h ahead", rawValue(c.kind), ahead.count()));
            clock->set(start);
            const auto assessment = assessmentOf({finding(c.finding)});
            // A stored time ahead of now suppresses the notification, and the history comes back
            // with now in its place.
            const auto first = evaluate(assessment, 0, {{key(c.kind), start + ahead}});
            EXPECT_TRUE(first.notifications.empty());
            EXPECT_EQ(first.history, (NotificationHistory{{key(c.kind), start}}));
            // The interval runs from start, not from the stored future time: one second short is
            // silent, and the full interval posts.
            clock->advance(c.interval - 1);
            const auto early = evaluate(assessment, 0, first.history);
            EXPECT_TRUE(early.notifications.empty());
            clock->advance(1);
            EXPECT_EQ(evaluate(assessment, 0, early.history).notifications.size(), 1u);
        }
    }
}

TEST_F(NotificationPolicyTest, EachDestinationHasItsOwnRecord) {
    const auto assessment = assessmentOf({finding(FindingKind::drillFailed)});
    const auto first = evaluate(assessment);
    Repository other = repository;
    other.id = RepositoryID::random();
    // The second destination is told despite the first one's entry, and both keys end up in the
    // history.
    const auto second = policy.evaluate(other, assessment, 0, first.history);
    ASSERT_EQ(second.notifications.size(), 1u);
    EXPECT_EQ(second.notifications.front().repositoryID, other.id);
    EXPECT_EQ(second.history.size(), 2u);
}

// A week of refreshes every 30 seconds, the way the application calls the policy, on a
// destination that stays full, damaged and without a backup for three days, whose first
// failure has just happened.
TEST_F(NotificationPolicyTest, AWeekOfRefreshesRaisesEachProblemOncePerInterval) {
    // Five findings, of which paused never notifies, so four titles are expected.
    const auto assessment =
        assessmentOf({finding(FindingKind::staleBackup), finding(FindingKind::verificationFailed),
                      finding(FindingKind::destinationFull),
                      finding(FindingKind::backupFailing, HealthState::attention),
                      finding(FindingKind::paused, HealthState::attention)});
    NotificationHistory history;
    std::map<std::string, std::vector<double>> postedAt;
    // Two refreshes a minute, so 120 per hour, 2,880 per day and 20,160 per week.
    constexpr int refreshesPerWeek = 7 * 24 * 120;
    for (int refresh = 0; refresh < refreshesPerWeek; ++refresh) {
        // The count stays at one on every refresh, so backupFailing keeps notifying as a first
        // failure.
        auto result = policy.evaluate(repository, assessment, 1, std::move(history));
        history = std::move(result.history);
        for (const auto& notification : result.notifications) {
            // Each posting is recorded as seconds since start, under its title.
            postedAt[notification.title].push_back(secondsBetween(start, clock->now()));
        }
        clock->advance(30);
    }
    // Expected posting times: every(43200, 14) gives 0, 43200, …, 561600.
    const auto every = [](double interval, int count) {
        std::vector<double> times;
        for (int i = 0; i < count; ++i) {
            times.push_back(interval * i);
        }
        return times;
    };
    // Half a day gives 14 postings in a week, a day gives 7, and the week-long damage interval
    // gives only the first.
    EXPECT_EQ(postedAt["Backup destination is full"], every(43200, 14));
    EXPECT_EQ(postedAt["No backup for three days"], every(86400, 7));
    EXPECT_EQ(postedAt["Backup failed"], every(86400, 7));
    EXPECT_EQ(postedAt["Your backup may be damaged"], every(604800, 1));
    // Exactly four titles were ever posted; paused never shows up.
    EXPECT_EQ(postedAt.size(), 4u);

    // A week to the second after the first, the damage is raised again.
    EXPECT_EQ(clock->now(), start + 7 * 24h);
    // At this moment every one of the four kinds is due again.
    const auto weekLater = policy.evaluate(repository, assessment, 1, history);
    std::vector<std::string> titles;
    for (const auto& notification : weekLater.notifications) {
        titles.push_back(notification.title);
    }
    // Notifications come in the order of the findings, with paused skipped.
    EXPECT_EQ(titles,
              (std::vector<std::string>{"No backup for three days", "Your backup may be damaged",
                                        "Backup destination is full", "Backup failed"}));
}

TEST(StowlarkNotificationTest, KindsAndKeys) {
    // Seven kinds, each of which must survive a round trip through its raw value.
    EXPECT_EQ(allCases<StowlarkNotification::Kind>().size(), 7u);
    for (const auto kind : allCases<StowlarkNotification::Kind>()) {
        EXPECT_EQ(fromRawValue<StowlarkNotification::Kind>(rawValue(kind)), kind);
    }
    // Parsing is case sensitive, so a capitalised raw value gives nothing.
    EXPECT_EQ(fromRawValue<StowlarkNotification::Kind>("FirstFailure"), std::nullopt);
    const auto id = RepositoryID(*Uuid::fromString("0f8fad5b-d9cb-469f-a165-70867728950e"));
    // The key uses the id's description, which comes out in upper case even from a lower-case
    // string.
    EXPECT_EQ(notificationKey(Kind::omittedFiles, id),
              "omittedFiles-0F8FAD5B-D9CB-469F-A165-70867728950E");
    StowlarkNotification notification;
    notification.kind = Kind::destinationFull;
    // A notification with no repository set takes "app" in place of an id.
    EXPECT_EQ(notification.id(), "destinationFull-app");
}

} // namespace
} // namespace stowlark
