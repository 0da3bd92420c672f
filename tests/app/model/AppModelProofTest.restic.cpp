#include "tests/app/model/ProofFixture.hpp"
#include "tests/support/CaseLabels.hpp"
#include "tests/support/qt/ModelRefresh.hpp"

#include "app/screens/restore/BrowserModel.hpp"
#include "proof/health/HealthFinding.hpp"

#include <gmock/gmock.h>

namespace stowlark::test {
namespace {

using testing::HasSubstr;
using testing::IsEmpty;
using testing::SizeIs;

// Fault is one way a repository goes bad, and what the check that finds it must leave behind.
struct Fault {
    const char* label;
    /// apply damages the repository and names the pack it damaged, if it damaged one whole.
    std::string (*apply)(const ProofFixture& fixture);
    /// deep: only a check that reads the stored data back can find it.
    bool deep;
    /// logged is part of the error line the failed check writes; a damaged pack's name is
    /// checked besides.
    const char* logged;
    /// sentence is how the check's outcome reads; empty for the count of problems restic found.
    const char* sentence;
};

class ProofMatrixTest : public ProofFixture, public testing::WithParamInterface<Fault> {
protected:
    void SetUp() override {
        ProofFixture::SetUp();
        // Every pack is read by the deep check, so that which pack is damaged does not matter.
        destination.readDataPercentage = 100;
        configure({destination}, {documents});
    }
};

TEST_P(ProofMatrixTest, TheNextCheckFindsTheFaultAndEveryPlaceSaysSo) {
    const Fault& fault = GetParam();
    auto model = makeResticModel();
    ASSERT_TRUE(backUp(*model));
    ASSERT_TRUE(check(*model, fault.deep));
    ASSERT_TRUE(model->state().lastOutcome.at(destination.id).passed())
        << model->state().lastOutcome.at(destination.id).sentence;
    ASSERT_THAT(errorLines(*model), IsEmpty());

    const std::string pack = fault.apply(*this);
    ASSERT_TRUE(check(*model, fault.deep));

    const auto kind = fault.deep ? RunKind::dataCheck : RunKind::structureCheck;
    const auto record = model->history().lastVerification(kind, destination.id);
    ASSERT_TRUE(record.has_value());
    EXPECT_FALSE(record->passed);
    EXPECT_GE(record->errorCount, 1);
    if (!pack.empty()) {
        EXPECT_EQ(record->brokenPacks, pack);
    }

    const auto& outcome = model->state().lastOutcome.at(destination.id);
    EXPECT_EQ(outcome.verdict, RunVerdict::failed);
    if (*fault.sentence != '\0') {
        EXPECT_EQ(outcome.sentence, fault.sentence);
    } else {
        EXPECT_THAT(outcome.sentence, HasSubstr("The check found"));
    }

    const auto lines = errorLines(*model);
    ASSERT_THAT(lines, SizeIs(1));
    EXPECT_EQ(lines[0].category, "verification");
    EXPECT_EQ(lines[0].repositoryID, destination.id.description());
    EXPECT_THAT(lines[0].message,
                HasSubstr(std::string(displayName(kind)) + " of “Local” failed: "));
    RecordProperty("logged", lines[0].message);
    EXPECT_THAT(lines[0].message, HasSubstr(fault.logged));
    if (!pack.empty()) {
        EXPECT_THAT(lines[0].message, HasSubstr("(" + pack + ")."));
    }
    EXPECT_THAT(lines[0].message, testing::Not(HasSubstr("busy")));

    const auto& assessment = model->state().assessments.at(destination.id);
    EXPECT_EQ(assessment.state, HealthState::failed);
    EXPECT_TRUE(std::any_of(assessment.findings.begin(), assessment.findings.end(),
                            [](const HealthFinding& finding) {
                                return finding.kind == HealthFinding::Kind::verificationFailed &&
                                       finding.severity == HealthState::failed;
                            }));

    // The dashboard refreshes often; the failure is told once.
    ASSERT_TRUE(test::refreshAndWait(*model));
    ASSERT_TRUE(test::refreshAndWait(*model));
    const auto told = notificationsOf(StowlarkNotification::Kind::verificationFailed);
    ASSERT_THAT(told, SizeIs(1));
    EXPECT_EQ(told[0].repositoryID, destination.id);
}

// damageBlob overwrites the middle of the first blob of a pack of the type and names that pack.
std::string damageBlob(const ProofFixture& fixture, const std::string& type) {
    const auto place = fixture.firstBlobOf(type);
    ProofFixture::damageMiddle(place);
    return place.pack.filename().string();
}

constexpr const char* problemFound = "failed: the check found 1 problem in the repository.";

const Fault faults[] = {
    // restic names the tree blob that does not decrypt, not its pack.
    {"a tree pack damaged in place",
     [](const ProofFixture& f) {
         damageBlob(f, "tree");
         return std::string();
     },
     false, problemFound, ""},
    {"a data pack damaged in place", [](const ProofFixture& f) { return damageBlob(f, "data"); },
     true, "failed: 1 stored data file is damaged", ""},
    {"a data pack truncated",
     [](const ProofFixture& f) {
         const auto pack = f.firstBlobOf("data").pack;
         std::filesystem::permissions(pack, std::filesystem::perms::owner_write,
                                      std::filesystem::perm_options::add);
         std::filesystem::resize_file(pack, std::filesystem::file_size(pack) / 2);
         return pack.filename().string();
     },
     false, "failed: 1 stored data file is damaged", ""},
    {"an index file damaged",
     [](const ProofFixture& f) {
         f.damageOnlyFileIn("index");
         return std::string();
     },
     false, problemFound, ""},
    {"a snapshot file damaged",
     [](const ProofFixture& f) {
         f.damageOnlyFileIn("snapshots");
         return std::string();
     },
     false, problemFound, ""},
};

INSTANTIATE_TEST_SUITE_P(Faults, ProofMatrixTest, testing::ValuesIn(faults), byLabel<Fault>);

// NotRun is a way a check cannot open the repository, and the sentence that tells it.
struct NotRun {
    enum class Cause { wrongPassword, keysGone, repositoryGone };
    const char* label;
    Cause cause;
    const char* sentence;
};

class ProofNotRunTest : public ProofFixture, public testing::WithParamInterface<NotRun> {
protected:
    void apply(NotRun::Cause cause) {
        switch (cause) {
        case NotRun::Cause::wrongPassword:
            credentials->setSecret("not the password", SecretKind::repositoryPassword,
                                   destination.id);
            break;
        case NotRun::Cause::keysGone:
            for (const auto& key : filesUnder(repository() / "keys")) {
                std::filesystem::remove(key);
            }
            break;
        case NotRun::Cause::repositoryGone:
            std::filesystem::rename(repository(), folder / "elsewhere");
            break;
        }
    }
};

// A check that cannot open the repository read nothing of it: it is told in its error's own
// words, once, and raises no damage, no advice to back up elsewhere and no alarm.
TEST_P(ProofNotRunTest, ACheckThatCannotOpenTheRepositoryIsToldAsItsErrorNotAsDamage) {
    const NotRun& c = GetParam();
    auto model = makeResticModel();
    ASSERT_TRUE(backUp(*model));
    apply(c.cause);
    for (const bool deep : {false, true}) {
        clock->advance(60);
        ASSERT_TRUE(check(*model, deep));
        const auto& outcome = model->state().lastOutcome.at(destination.id);
        EXPECT_EQ(outcome.verdict, RunVerdict::notRun);
        EXPECT_EQ(outcome.sentence, c.sentence);
    }
    EXPECT_THAT(model->history().verifications(destination.id, 10), IsEmpty())
        << "no check that found a fault is on record";

    ASSERT_TRUE(test::refreshAndWait(*model));
    ASSERT_TRUE(test::refreshAndWait(*model));
    const auto& assessment = model->state().assessments.at(destination.id);
    std::vector<HealthFinding> notRun;
    for (const auto& finding : assessment.findings) {
        EXPECT_NE(finding.kind, HealthFinding::Kind::verificationFailed) << finding.message;
        EXPECT_THAT(finding.suggestion, testing::Not(HasSubstr("second destination")));
        if (finding.kind == HealthFinding::Kind::checkCouldNotRun) {
            notRun.push_back(finding);
        }
    }
    ASSERT_THAT(notRun, SizeIs(1)) << "told once";
    EXPECT_EQ(notRun[0].message,
              std::string("The last deep check of “Local” could not run. ") + c.sentence);
    RecordProperty("finding", notRun[0].message + " " + notRun[0].suggestion);
    EXPECT_THAT(notificationsOf(StowlarkNotification::Kind::verificationFailed), IsEmpty());

    const auto lines = errorLines(*model);
    ASSERT_THAT(lines, SizeIs(2));
    for (const auto& line : lines) {
        EXPECT_THAT(line.message,
                    HasSubstr(" of “Local” could not run: " + std::string(c.sentence)));
        EXPECT_THAT(line.message, testing::Not(HasSubstr("_")));
    }

    // A restore test meets the same refusal: it did not run either, and says why.
    clock->advance(60);
    ASSERT_TRUE(drill(*model));
    const auto& drilled = model->state().lastOutcome.at(destination.id);
    EXPECT_EQ(drilled.verdict, RunVerdict::notRun);
    EXPECT_EQ(drilled.sentence, c.sentence);
}

const NotRun notRuns[] = {
    {"a wrong password in the keyring", NotRun::Cause::wrongPassword,
     "The saved password does not open this backup destination."},
    // restic cannot tell a repository without keys from a wrong password, nor can we.
    {"the keys folder emptied", NotRun::Cause::keysGone,
     "The saved password does not open this backup destination."},
    {"the repository folder gone", NotRun::Cause::repositoryGone,
     "There is no backup at this location."},
};

INSTANTIATE_TEST_SUITE_P(Faults, ProofNotRunTest, testing::ValuesIn(notRuns), byLabel<NotRun>);

// DrillFault is damage a restore drill meets, and what the drill then says of it.
struct DrillFault {
    const char* label;
    /// type is the kind of blob whose pack is damaged: "data" or "tree".
    const char* type;
    /// checkedFirst: a check finds the damage before the drill runs, as the Proof section's
    /// advice then leads to the drill.
    bool checkedFirst;
    /// sentence is how the drill's outcome begins.
    const char* sentence;
};

class ProofDrillTest : public ProofFixture, public testing::WithParamInterface<DrillFault> {};

// A drill that meets damage fails: its own sentence, Failed health, one notification.
TEST_P(ProofDrillTest, ADrillThatMeetsDamageFailsAndSaysSo) {
    const DrillFault& fault = GetParam();
    auto model = makeResticModel();
    ASSERT_TRUE(backUp(*model));
    ASSERT_TRUE(check(*model, false));
    damageMiddle(firstBlobOf(fault.type));
    if (fault.checkedFirst) {
        ASSERT_TRUE(check(*model, false));
        ASSERT_FALSE(model->state().lastOutcome.at(destination.id).passed());
    }

    ASSERT_TRUE(drill(*model));
    const auto record = model->history().lastDrill(destination.id);
    ASSERT_TRUE(record.has_value());
    EXPECT_FALSE(record->passed);
    EXPECT_TRUE(record->repositoryDamaged);
    const auto& outcome = model->state().lastOutcome.at(destination.id);
    EXPECT_EQ(outcome.verdict, RunVerdict::failed);
    EXPECT_THAT(outcome.sentence, testing::StartsWith(fault.sentence));
    RecordProperty("sentence", outcome.sentence);

    const auto& assessment = model->state().assessments.at(destination.id);
    EXPECT_EQ(assessment.state, HealthState::failed);
    const auto drillFinding = std::find_if(
        assessment.findings.begin(), assessment.findings.end(), [](const HealthFinding& finding) {
            return finding.kind == HealthFinding::Kind::drillFailed;
        });
    ASSERT_NE(drillFinding, assessment.findings.end());
    EXPECT_EQ(drillFinding->severity, HealthState::failed);
    // The drill has told what it can; the deep check has not run yet.
    EXPECT_THAT(drillFinding->suggestion, HasSubstr("use Deep check in the Proof section"));
    for (const auto& finding : assessment.findings) {
        EXPECT_NE(finding.kind, HealthFinding::Kind::drillInconclusive) << finding.message;
        EXPECT_THAT(finding.suggestion, testing::Not(HasSubstr("Test a restore")))
            << finding.message;
    }

    ASSERT_TRUE(test::refreshAndWait(*model));
    ASSERT_TRUE(test::refreshAndWait(*model));
    const auto told = notificationsOf(StowlarkNotification::Kind::drillFailed);
    ASSERT_THAT(told, SizeIs(1));
    EXPECT_EQ(told[0].title, "A restore test failed");
    EXPECT_EQ(told[0].repositoryID, destination.id);
}

const DrillFault drillFaults[] = {
    {"a data pack damaged", "data", false, "1 of 2 test files did not restore correctly."},
    // The check ran before the damage and its trees stayed in the application's cache.
    {"a tree pack damaged after a check", "tree", true,
     "Some of the stored data files are damaged."},
};

INSTANTIATE_TEST_SUITE_P(Faults, ProofDrillTest, testing::ValuesIn(drillFaults),
                         byLabel<DrillFault>);

// ProofRestoreTest restores from the Restore section's model into a home of its own.
class ProofRestoreTest : public ProofFixture {
protected:
    void SetUp() override {
        ProofFixture::SetUp();
        environment["HOME"] = (folder / "home").string();
        std::filesystem::create_directories(folder / "home/Desktop");
        // Every pack is read by the deep check, so that it finds the damage the restore met.
        destination.readDataPercentage = 100;
        configure({destination}, {documents});
    }

    bool settle() {
        return waitUntil([&] { return !browser.isLoading() && !browser.isRestoring(); });
    }

    /// restoreSources restores the backed-up folder as the user does: searched for, selected,
    /// restored.
    void restoreSources(AppModel& model) {
        browser.setSelectedRepositoryID(destination.id);
        browser.loadSnapshots(model, BrowserModel::Asker::user);
        ASSERT_TRUE(settle());
        browser.setQuery("source");
        browser.search();
        ASSERT_TRUE(settle());
        const auto found = std::ranges::find(browser.items(), "source", &BrowsedItem::name);
        ASSERT_NE(found, browser.items().end()) << browser.errorMessage().value_or("");
        browser.setSelection({found->storedPath});
        browser.restoreSelected(model);
        ASSERT_TRUE(settle());
    }

    std::vector<HealthFinding> damageFindings(const AppModel& model) const {
        std::vector<HealthFinding> found;
        for (const auto& finding : model.state().assessments.at(destination.id).findings) {
            if (finding.kind == HealthFinding::Kind::verificationFailed) {
                found.push_back(finding);
            }
        }
        return found;
    }

    BrowserModel browser;
};

// Checks and drills read samples and can miss damage; a restore that meets it is proof of it.
// The destination reads Failed, is told once, and stays so until a deep check passes.
TEST_F(ProofRestoreTest, ARestoreThatMeetsDamagedDataFailsTheDestinationUntilADeepCheckPasses) {
    auto model = makeResticModel();
    ASSERT_TRUE(backUp(*model));
    ASSERT_TRUE(check(*model, true));
    ASSERT_TRUE(model->state().lastOutcome.at(destination.id).passed());
    const auto place = firstBlobOf("data");
    const auto original = folder / "original-pack";
    std::filesystem::copy_file(place.pack, original);
    damageMiddle(place);
    clock->advance(60);

    restoreSources(*model);
    ASSERT_TRUE(browser.restoreStatus());
    EXPECT_THAT(*browser.restoreStatus(), HasSubstr("stored data files are damaged"));
    const auto restore =
        model->history().lastFailure(RunKind::restore, "corrupted_pack", destination.id);
    ASSERT_TRUE(restore.has_value());

    // The restore's end alone brings the state up to date, once its refresh is published.
    ASSERT_TRUE(test::waitForRefresh(*model));
    const auto& assessment = model->state().assessments.at(destination.id);
    EXPECT_EQ(assessment.state, HealthState::failed);
    const auto findings = damageFindings(*model);
    ASSERT_THAT(findings, SizeIs(1));
    EXPECT_EQ(findings[0].severity, HealthState::failed);
    EXPECT_THAT(findings[0].message, testing::StartsWith("A restore from “Local” "));
    EXPECT_THAT(findings[0].message, HasSubstr(" ago failed: " + *restore->errorDetail));
    EXPECT_EQ(assessment.headline, findings[0].message);
    RecordProperty("finding", findings[0].message);
    // No check is on record that did not run.
    EXPECT_THAT(model->history().verifications(destination.id, 10), SizeIs(1));

    ASSERT_TRUE(test::refreshAndWait(*model));
    ASSERT_TRUE(test::refreshAndWait(*model));
    auto told = notificationsOf(StowlarkNotification::Kind::verificationFailed);
    ASSERT_THAT(told, SizeIs(1));
    EXPECT_EQ(told[0].title, "Your backup may be damaged");
    EXPECT_EQ(told[0].repositoryID, destination.id);
    EXPECT_THAT(told[0].body, testing::StartsWith(findings[0].message + " "));

    // A structure check reads no data: the damage stays told.
    ASSERT_TRUE(check(*model, false));
    EXPECT_TRUE(model->state().lastOutcome.at(destination.id).passed());
    EXPECT_EQ(model->state().assessments.at(destination.id).state, HealthState::failed);
    EXPECT_THAT(damageFindings(*model), SizeIs(1));

    // Once the pack is whole again, the deep check that reads it has the last word.
    std::filesystem::permissions(place.pack, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    std::filesystem::copy_file(original, place.pack,
                               std::filesystem::copy_options::overwrite_existing);
    clock->advance(60);
    ASSERT_TRUE(check(*model, true));
    EXPECT_TRUE(model->state().lastOutcome.at(destination.id).passed())
        << model->state().lastOutcome.at(destination.id).sentence;
    EXPECT_NE(model->state().assessments.at(destination.id).state, HealthState::failed);
    EXPECT_THAT(damageFindings(*model), IsEmpty());
    told = notificationsOf(StowlarkNotification::Kind::verificationFailed);
    EXPECT_THAT(told, SizeIs(1));
}

class ProofLockTest : public ProofFixture {};

// A backup killed midway leaves its lock; the next check removes it, says so once, and passes.
TEST_F(ProofLockTest, TheLockOfAKilledBackupIsRemovedAndTheCheckPasses) {
    auto model = makeResticModel();
    ASSERT_TRUE(backUp(*model));
    killBackupMidway();

    ASSERT_TRUE(check(*model, false));
    const auto& outcome = model->state().lastOutcome.at(destination.id);
    EXPECT_TRUE(outcome.passed()) << outcome.sentence;
    EXPECT_THAT(lockFiles(repository()), IsEmpty());
    EXPECT_THAT(errorLines(*model), IsEmpty());
    const auto warnings = logMessages(*model, "verification");
    ASSERT_THAT(warnings, SizeIs(1));
    EXPECT_THAT(warnings[0], HasSubstr("Removed the lock that a stopped run of this "
                                       "computer (process "));
    EXPECT_THAT(warnings[0], HasSubstr("left on “Local”."));
    EXPECT_NE(model->state().assessments.at(destination.id).state, HealthState::failed);
    EXPECT_THAT(notificationsOf(StowlarkNotification::Kind::verificationFailed), IsEmpty());

    ASSERT_TRUE(check(*model, false));
    EXPECT_TRUE(model->state().lastOutcome.at(destination.id).passed());
    EXPECT_THAT(logMessages(*model, "verification"), SizeIs(1)) << "no lock was left to remove";
}

} // namespace
} // namespace stowlark::test
