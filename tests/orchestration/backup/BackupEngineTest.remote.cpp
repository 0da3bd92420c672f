/*
 * Backs up once to an SFTP and once to an S3-compatible server, started by the test support,
 * through an EngineWorld using the restic from certifyingRestic. Each destination gets a unique
 * name, is set up as the application does and is initialised through the driver. The test then
 * backs up two files and checks the report, the repository's single snapshot and the run record.
 */
#include "orchestration/backup/BackupEngine.hpp"

#include "tests/orchestration/backup/BackupEngineFixture.hpp"
#include "tests/support/RemoteServers.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

using test::EngineWorld;
using test::RemoteBackend;

// servers points to RemoteServers::started and is called wherever the servers' settings are
// needed.
constexpr auto servers = &test::RemoteServers::started;

// One backup to each of the tier's servers, as the application makes it: the destination's
// secrets in the credential store, its reference from the resolver.
TEST(BackupEngineRemoteTest, BacksUpToEachRemoteKindOfDestination) {
    for (const auto backend : {RemoteBackend::sftp, RemoteBackend::s3}) {
        SCOPED_TRACE(backend == RemoteBackend::sftp ? "sftp" : "s3");
        test::TemporaryFolder scratch;
        EngineWorld world(std::make_shared<NoSnapshotBackend>(NoSnapshotBackend::noLocalSnapshots),
                          RetryPolicy::standard(), servers().certifyingRestic(scratch.path()));
        const auto name = "engine-" + RepositoryID::random().description();
        // The local path is never used because the backend is replaced below. destination still
        // stores the repository password under the new id.
        auto repository = world.destination(world.folder / "unused");
        if (backend == RemoteBackend::sftp) {
            repository.backend =
                RepositoryBackend::sftp("stowlark-sftp", "stowlark-sftp", std::nullopt,
                                        (servers().sftpRoot / name).string());
            // The SFTP options are set on the driver's global options, so they apply to every
            // restic call the world makes.
            auto options = world.driver->globalOptions();
            options.extendedOptions = servers().sftpOptions();
            world.driver->setGlobalOptions(options);
        } else {
            S3Settings settings;
            settings.provider = S3Provider::other;
            settings.endpoint = servers().s3Endpoint.substr(servers().s3Endpoint.find("://") + 3);
            settings.bucket = servers().s3Bucket;
            // A unique prefix keeps each run's repository apart inside the shared bucket.
            settings.prefix = name;
            repository.backend = RepositoryBackend::s3Compatible(settings);
            world.credentials->setSecret(servers().s3AccessKeyID, SecretKind::s3AccessKeyID,
                                         repository.id);
            world.credentials->setSecret(servers().s3SecretAccessKey, SecretKind::s3SecretAccessKey,
                                         repository.id);
        }
        world.driver->initializeRepository(world.reference(repository));
        const auto source = world.folder / "source";
        test::writeFile(source / "letter.txt", "to the server");
        test::writeFile(source / "data.bin", test::pseudoRandomBytes(300 * 1024, 5));

        const auto report =
            world.engine().backUp(EngineWorld::sourceSet({source.string()}), repository, true);
        EXPECT_EQ(report.outcome, RunOutcome::succeeded)
            << (report.error ? report.error->what() : "");
        // Both source files are new to the empty repository, so filesNew is 2.
        EXPECT_EQ(report.filesNew, 2);
        EXPECT_EQ(report.attempts, 1);
        ASSERT_TRUE(report.snapshotID);
        const auto listed = world.driver->listSnapshots(world.reference(repository));
        ASSERT_EQ(listed.size(), 1u);
        // The one listed snapshot must be the run's own, with the source folder as its only path.
        EXPECT_TRUE(listed[0].isIdentifiedBy(*report.snapshotID));
        EXPECT_EQ(listed[0].paths, std::vector<std::string>{source.string()});
        EXPECT_EQ(world.onlyRun(repository.id).snapshotID, report.snapshotID);
    }
}

} // namespace
} // namespace stowlark
