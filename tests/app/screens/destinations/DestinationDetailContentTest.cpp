/*
 * Checks the pure content functions behind a destination's card: what destinationDetailContent
 * derives from a published AppModelState, a Repository and a fixed time, including its kind name,
 * location, badge, headline, which actions are enabled and the activity row. The tests build
 * minimal states with stateOf, run table-driven cases under SCOPED_TRACE, and compare the detail's
 * activity row with the Dashboard card that destinationCardContent builds from the same state.
 * RemovalTexts is checked for the wording of the removal confirmation.
 */
#include "app/screens/destinations/DestinationDetailContent.hpp"

#include "app/screens/destinations/RemovalTexts.hpp"
#include "app/screens/status/DashboardContent.hpp"
#include "tests/app/model/ModelFixture.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

// Exposes the fixture's folderDestination so that helpers outside a test can call it through the
// class, without a fixture instance.
struct Builders : test::ModelFixture {
    using ModelFixture::folderDestination;
};

// A fixed time, so no result depends on the clock of the machine running the tests.
const Date now = dateFromUnixSeconds(1'800'000'000);

// The name contains its own curly quotes, so every text that quotes the name shows how the nesting
// comes out.
Repository destination(RepositoryBackend backend) {
    auto repository = Builders::folderDestination("Studio “B”", "/srv/backup");
    repository.backend = std::move(backend);
    return repository;
}

/// stateOf is a published state with the destination alone, assessed as given.
AppModelState stateOf(const Repository& repository,
                      const std::optional<HealthAssessment>& assessment = std::nullopt) {
    AppModelState state;
    state.repositories = {repository};
    if (assessment) {
        state.assessments.emplace(repository.id, *assessment);
    }
    return state;
}

// Only the provider varies between these backends; endpoint and bucket are fixed, with no prefix
// and no region.
RepositoryBackend s3(S3Provider provider) {
    return RepositoryBackend::s3Compatible(S3Settings{.provider = provider,
                                                      .endpoint = "s3.example.com",
                                                      .bucket = "vault",
                                                      .prefix = std::nullopt,
                                                      .region = std::nullopt});
}

TEST(DestinationDetailContentTest, EachBackendAndProviderHasItsKindName) {
    const std::pair<RepositoryBackend, QString> cases[] = {
        {RepositoryBackend::localFolder("/srv/backup"), "Folder"},
        {RepositoryBackend::externalDisk("Travel", "Backups", std::nullopt), "External disk"},
        // A folder chosen on a connected disk, as the add sheet keeps it.
        {RepositoryBackend::localFolder("/run/media/ann/KSPARE/Backups"), "External disk"},
        {RepositoryBackend::sftp("me", "host", 2222, "/backups"), "SFTP server"},
        {s3(S3Provider::amazonS3), "Amazon S3"},
        {s3(S3Provider::backblazeB2), "Backblaze B2"},
        {s3(S3Provider::wasabi), "Wasabi"},
        {s3(S3Provider::minio), "MinIO"},
        {s3(S3Provider::other), "S3-compatible storage"},
    };
    for (const auto& [backend, kindName] : cases) {
        SCOPED_TRACE(kindName.toStdString());
        const auto repository = destination(backend);
        const auto content = destinationDetailContent(stateOf(repository), repository, now);
        EXPECT_EQ(content.kindName, kindName);
        // The location shown is the backend's restic location, unchanged, for every backend in the
        // table.
        EXPECT_EQ(content.location, QString::fromStdString(backend.resticLocation()));
    }
}

HealthAssessment assessment(HealthState state, std::string headline,
                            std::vector<HealthFinding> findings = {}) {
    HealthAssessment result;
    result.state = state;
    result.headline = std::move(headline);
    result.findings = std::move(findings);
    return result;
}

TEST(DestinationDetailContentTest, TheHeadlineIsShownOnlyWhenNoFindingRepeatsIt) {
    const auto repository = destination(RepositoryBackend::localFolder("/srv/backup"));
    const HealthFinding stale{.kind = HealthFinding::Kind::staleBackup,
                              .severity = HealthState::atRisk,
                              .message = "No backup for 3 days.",
                              .suggestion = "Connect the disk."};
    // badge is the state the card shows; headline is nullopt where the card shows no headline.
    struct Case {
        const char* label;
        std::optional<HealthAssessment> assessment;
        HealthState badge;
        std::optional<QString> headline;
    };
    // With no assessment the badge is attention. The headline is hidden only when a finding's
    // message equals it exactly, so a difference in letter case alone keeps it shown.
    const Case cases[] = {
        {"no assessment", std::nullopt, HealthState::attention, std::nullopt},
        {"no findings", assessment(HealthState::healthy, "All is well."), HealthState::healthy,
         QStringLiteral("All is well.")},
        {"repeated word for word", assessment(HealthState::atRisk, stale.message, {stale}),
         HealthState::atRisk, std::nullopt},
        {"differs in case", assessment(HealthState::atRisk, "no backup for 3 days.", {stale}),
         HealthState::atRisk, QStringLiteral("no backup for 3 days.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto content =
            destinationDetailContent(stateOf(repository, c.assessment), repository, now);
        EXPECT_EQ(content.badgeState, c.badge);
        EXPECT_EQ(content.headline, c.headline);
    }
}

// Stop is offered for a running backup alone, and not again once asked for: it stays shown,
// disabled, until the run ends, so that the row telling "Stopping…" keeps its focus.
TEST(DestinationDetailContentTest, BusyDisablesTheActionsAndOnlyARunningBackupCanBeStopped) {
    const auto repository = destination(RepositoryBackend::localFolder("/srv/backup"));
    // enabled covers both the general actions and Remove; stop and stopEnabled say whether Stop is
    // shown and whether it can be pressed.
    struct Case {
        const char* label;
        std::optional<RepositoryActivity> activity;
        bool enabled;
        bool stop;
        bool stopEnabled;
    };
    // Only a running backup shows Stop, and once stopping has been asked for, Stop stays shown but
    // disabled.
    const Case cases[] = {
        {"idle", std::nullopt, true, false, false},
        {"checking", RepositoryActivity::checking(false), false, false, false},
        {"testing a restore", RepositoryActivity::testingRestore(), false, false, false},
        {"backing up", RepositoryActivity::backingUp(), false, true, true},
        {"stopping", RepositoryActivity::stoppingBackup(), false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto state = stateOf(repository);
        if (c.activity) {
            state.activity.emplace(repository.id, *c.activity);
            // Only when the activity holds BackingUp is the destination also marked as running in
            // the state.
            if (c.activity->get_if<RepositoryActivity::BackingUp>()) {
                state.runningRepositories.insert(repository.id);
            }
        }
        const auto content = destinationDetailContent(state, repository, now);
        EXPECT_EQ(content.actionsEnabled, c.enabled);
        EXPECT_EQ(content.removeEnabled, c.enabled);
        EXPECT_EQ(content.showsStop, c.stop);
        EXPECT_EQ(content.stopEnabled, c.stopEnabled);
    }
    // The accessible labels are read from the idle state and quote the name exactly as it was
    // written.
    const auto content = destinationDetailContent(stateOf(repository), repository, now);
    EXPECT_EQ(content.accessibleLabel, QStringLiteral("Destination Studio “B”"));
    EXPECT_EQ(content.removeAccessibleLabel, QStringLiteral("Remove Studio “B”"));
}

// Every screen tells a destination's run from the same answer: the destination's card under
// Where it's kept says what the Dashboard's card says, and a backup held up or being stopped
// says so on both in place of "Backing up…" (and of the progress the Dashboard shows).
TEST(DestinationDetailContentTest, TheCardTellsTheRunAsTheDashboardsCardDoes) {
    const auto repository = destination(RepositoryBackend::localFolder("/srv/backup"));
    // The reason nests the destination's quoted name inside quotes, and it is used as both the
    // headline and the finding's message.
    const QString why = QStringLiteral("The folder of “Studio “B”” does not answer.");
    HealthAssessment notAnswering;
    notAnswering.state = HealthState::atRisk;
    notAnswering.headline = why.toStdString();
    notAnswering.findings = {{HealthFinding::Kind::destinationUnreachable, HealthState::atRisk,
                              why.toStdString(), "Check that the folder's disk or share answers."}};
    OperationProgress halfway;
    halfway.fractionComplete = 0.5;
    struct Case {
        const char* label;
        RepositoryActivity activity;
        std::optional<HealthAssessment> assessment;
        bool progress;
        QString sentence;
        bool stopEnabled;
        /// dashboardProgress: the Dashboard's card shows the progress in place of the row.
        bool dashboardProgress;
    };
    // When a not-answering finding is present it replaces "Backing up…" on the row, but
    // "Stopping…" still wins over it. The Dashboard shows progress only for a plain backup that
    // has progress.
    const Case cases[] = {
        {"backing up", RepositoryActivity::backingUp(), std::nullopt, false,
         QStringLiteral("Backing up…"), true, false},
        {"backing up with progress", RepositoryActivity::backingUp(), std::nullopt, true,
         QStringLiteral("Backing up…"), true, true},
        {"stopping", RepositoryActivity::stoppingBackup(), std::nullopt, true,
         QStringLiteral("Stopping…"), false, false},
        {"backing up, not answering", RepositoryActivity::backingUp(), notAnswering, true, why,
         true, false},
        {"stopping, not answering", RepositoryActivity::stoppingBackup(), notAnswering, true,
         QStringLiteral("Stopping…"), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto state = stateOf(repository, c.assessment);
        state.activity.emplace(repository.id, c.activity);
        // Every case marks the destination as running, whatever the activity.
        state.runningRepositories.insert(repository.id);
        if (c.progress) {
            state.progress.emplace(repository.id, halfway);
        }
        const auto detail = destinationDetailContent(state, repository, now);
        // The Dashboard card is built from the same state through dashboardCardInputs, so both
        // cards start from one answer.
        const auto card = destinationCardContent(dashboardCardInputs(state, repository), now);
        EXPECT_EQ(detail.activity.kind, ActivityRowContent::Kind::running);
        EXPECT_EQ(detail.activity.sentence, c.sentence);
        EXPECT_EQ(detail.activity.accessibleLabel, c.sentence);
        EXPECT_EQ(detail.stopEnabled, c.stopEnabled);
        // When the Dashboard shows progress, the detail row is marked as giving way to it;
        // otherwise the two rows must be equal.
        if (c.dashboardProgress) {
            EXPECT_EQ(card.lowerPart, DestinationCardContent::LowerPart::progress);
            EXPECT_TRUE(detail.activity.yieldsToProgress);
        } else {
            EXPECT_EQ(card.lowerPart, DestinationCardContent::LowerPart::activity);
            EXPECT_EQ(card.activity, detail.activity);
        }
    }
}

// The removal names the destination as the user wrote it and promises only what is true: the
// backup stays where it is, and how to connect it again.
TEST(DestinationDetailContentTest, TheRemovalMessageSaysWhereTheBackupStays) {
    const auto repository = destination(RepositoryBackend::localFolder("/srv/backup"));
    EXPECT_EQ(RemovalTexts::message(repository),
              QStringLiteral("Stowlark will stop backing up to “Studio “B”” and stop checking "
                             "it.\n\nThe backup itself is left exactly where it is, at "
                             "/srv/backup — nothing is deleted. Add destination and choose this "
                             "folder to connect it again."));
    // The message must not use the wording "add it again", only the instruction that connects the
    // kept backup again.
    EXPECT_FALSE(RemovalTexts::message(repository).contains(QStringLiteral("add it again")));
}

} // namespace
} // namespace stowlark
