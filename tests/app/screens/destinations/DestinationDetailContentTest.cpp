#include "app/screens/destinations/DestinationDetailContent.hpp"

#include "app/screens/destinations/RemovalTexts.hpp"
#include "tests/app/model/ModelFixture.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

struct Builders : test::ModelFixture {
    using ModelFixture::folderDestination;
};

Repository destination(RepositoryBackend backend) {
    auto repository = Builders::folderDestination("Studio “B”", "/srv/backup");
    repository.backend = std::move(backend);
    return repository;
}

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
        const auto content =
            destinationDetailContent(destination(backend), std::nullopt, false, false);
        EXPECT_EQ(content.kindName, kindName);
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
    struct Case {
        const char* label;
        std::optional<HealthAssessment> assessment;
        HealthState badge;
        std::optional<QString> headline;
    };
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
        const auto content = destinationDetailContent(repository, c.assessment, false, false);
        EXPECT_EQ(content.badgeState, c.badge);
        EXPECT_EQ(content.headline, c.headline);
    }
}

TEST(DestinationDetailContentTest, BusyDisablesTheActionsAndOnlyARunningBackupCanBeStopped) {
    const auto repository = destination(RepositoryBackend::localFolder("/srv/backup"));
    struct Case {
        const char* label;
        bool busy;
        bool running;
        bool enabled;
        bool stop;
    };
    const Case cases[] = {
        {"idle", false, false, true, false},
        {"checking or testing", true, false, false, false},
        {"backing up", true, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto content = destinationDetailContent(repository, std::nullopt, c.busy, c.running);
        EXPECT_EQ(content.actionsEnabled, c.enabled);
        EXPECT_EQ(content.showsStop, c.stop);
    }
    const auto content = destinationDetailContent(repository, std::nullopt, false, false);
    EXPECT_EQ(content.accessibleLabel, QStringLiteral("Destination Studio “B”"));
    EXPECT_EQ(content.removeAccessibleLabel, QStringLiteral("Remove Studio “B”"));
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
    EXPECT_FALSE(RemovalTexts::message(repository).contains(QStringLiteral("add it again")));
}

} // namespace
} // namespace stowlark
