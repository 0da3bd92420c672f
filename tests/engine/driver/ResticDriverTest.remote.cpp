#include "engine/driver/ResticDriver.hpp"
#include "core/secrets/InMemoryCredentialStore.hpp"
#include "core/secrets/RepositoryResolver.hpp"
#include "engine/output/ErrorMapper.hpp"
#include "tests/support/RemoteServers.hpp"
#include "tests/support/ResticTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <future>
#include <map>
#include <memory>

namespace stowlark {
namespace {

using test::RemoteBackend;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using test::expectError;
using test::SourceTree;

constexpr const char* password = "remote fixture password";

constexpr auto servers = &test::RemoteServers::started;

// Destination is a remote repository as the application holds it: the destination with
// its secrets in a credential store, plus what restic needs besides to reach the tier's
// servers. Its reference comes from the resolver, as the application's would.
struct Destination {
    Repository repository;
    std::shared_ptr<InMemoryCredentialStore> credentials;
    /// certificateEnvironment makes restic trust the S3 server's throwaway certificate.
    std::map<std::string, std::string> certificateEnvironment;

    ResticRepositoryReference reference() const {
        auto reference = RepositoryResolver(credentials).reference(repository);
        reference.environment.insert(certificateEnvironment.begin(), certificateEnvironment.end());
        return reference;
    }
};

Destination makeDestination(RemoteBackend backend, const std::string& name,
                            const std::string& repositoryPassword) {
    const auto& remote = servers();
    Destination made;
    made.repository.id = RepositoryID::random();
    made.repository.name = name;
    made.credentials = std::make_shared<InMemoryCredentialStore>();
    made.credentials->setSecret(repositoryPassword, SecretKind::repositoryPassword,
                                made.repository.id);
    if (backend == RemoteBackend::sftp) {
        // The host is the name the tier's ssh configuration knows; restic reaches it through
        // the sftp.command option, which replaces the user and host of the location.
        made.repository.backend = RepositoryBackend::sftp("stowlark-sftp", "stowlark-sftp",
                                                          std::nullopt, remote.sftpRoot / name);
    } else {
        S3Settings settings;
        settings.provider = S3Provider::other;
        settings.endpoint = remote.s3Endpoint.substr(remote.s3Endpoint.find("://") + 3);
        settings.bucket = remote.s3Bucket;
        settings.prefix = name;
        made.repository.backend = RepositoryBackend::s3Compatible(settings);
        made.credentials->setSecret(remote.s3AccessKeyID, SecretKind::s3AccessKeyID,
                                    made.repository.id);
        made.credentials->setSecret(remote.s3SecretAccessKey, SecretKind::s3SecretAccessKey,
                                    made.repository.id);
        made.certificateEnvironment = {{"SSL_CERT_FILE", remote.s3CertificateFile.string()}};
    }
    return made;
}

ResticGlobalOptions globalOptions(RemoteBackend backend) {
    ResticGlobalOptions options;
    if (backend == RemoteBackend::sftp) {
        options.extendedOptions = servers().sftpOptions();
    }
    return options;
}

void stopServer(RemoteBackend backend) {
    if (backend == RemoteBackend::sftp) {
        servers().stopSftpServer();
    } else {
        servers().stopS3Server();
    }
}

const fs::path& sourceTree() {
    static const test::TemporaryFolder folder;
    static const fs::path source = [] {
        const auto path = folder / "src";
        SourceTree::write(path);
        return path;
    }();
    return source;
}

// SharedRepository is one repository per server, made once per test process (init costs
// ~2.3 s, and s3rver is slow), holding one snapshot of the source tree. Tests only add to
// it or remove what they added.
struct SharedRepository {
    Destination destination;
    std::string identifier;
    std::string snapshot;
};

const SharedRepository& sharedRepository(RemoteBackend backend) {
    static std::map<RemoteBackend, SharedRepository> made;
    static const test::TemporaryFolder cacheFolder;
    if (const auto found = made.find(backend); found != made.end()) {
        return found->second;
    }
    SharedRepository shared{makeDestination(backend, "shared", password), {}, {}};
    ResticDriver driver(test::resticExecutable, cacheFolder / "cache", globalOptions(backend));
    const auto repository = shared.destination.reference();
    shared.identifier = driver.initializeRepository(repository);
    driver.backup(repository, {sourceTree().string()}, {}, {"fixture"}, "fixture-host", false,
                  false);
    shared.snapshot = driver.listSnapshots(repository).at(0).id;
    return made.emplace(backend, std::move(shared)).first->second;
}

RetentionPolicy keepingTheLastOne() {
    RetentionPolicy policy;
    policy.keepLast = 1;
    return policy;
}

class ResticDriverRemoteTest : public ::testing::TestWithParam<RemoteBackend> {
protected:
    const SharedRepository& shared() const { return sharedRepository(GetParam()); }
    ResticRepositoryReference repository() const { return shared().destination.reference(); }
    std::string sourceFile(const std::string& relative) const {
        return (sourceTree() / relative).string();
    }

    // slowSource is a file that a throttled backup uploads for about half a minute.
    fs::path slowSource() const {
        const auto source = folder / "slow";
        test::writeFile(source / "random.bin", test::pseudoRandomBytes(8 * 1024 * 1024, 99));
        return source;
    }

    // throttledBackup are the parameters of a backup that uploads slowly and calls
    // onFirstStatus once, when restic reports progress that `reached` accepts (any, by
    // default), by then holding its lock.
    ResticDriver::RunParameters throttledBackup(
        std::function<void()> onFirstStatus, std::function<bool(const ResticStatus&)> reached =
                                                 [](const ResticStatus&) { return true; }) const {
        ResticDriver::RunParameters parameters;
        parameters.repository = repository();
        auto options = driver.globalOptions();
        options.uploadLimitKiBps = 256;
        parameters.globalOptions = options;
        parameters.stoppingOnPermanentFailure = true;
        parameters.onMessage = [onFirstStatus, reached,
                                called = std::make_shared<std::once_flag>()](
                                   const ResticMessage& message) {
            if (const auto* status = message.get_if<ResticStatus>(); status && reached(*status)) {
                std::call_once(*called, onFirstStatus);
            }
        };
        return parameters;
    }

    test::TemporaryFolder folder;
    ResticDriver driver{test::resticExecutable, folder / "cache", globalOptions(GetParam())};
};

TEST_P(ResticDriverRemoteTest, InitialisesARepositoryAndReadsItsConfiguration) {
    EXPECT_EQ(shared().identifier.size(), 64u) << shared().identifier;
    const auto config = driver.repositoryConfig(repository(), 60);
    EXPECT_EQ(config.id, shared().identifier);
    EXPECT_EQ(config.version, 2);
    EXPECT_TRUE(config.chunkerPolynomial.has_value());
}

TEST_P(ResticDriverRemoteTest, BacksUpWithExclusionsTagsAndHostAndListsByThem) {
    const auto source = folder / "source";
    test::writeFile(source / "keep.txt", "kept");
    test::writeFile(source / "scratch.tmp", "excluded by pattern");
    test::writeFile(source / "skipped" / ".nobackup", "");
    test::writeFile(source / "skipped" / "inside.txt", "excluded by marker");
    ExcludeRuleSet excludes;
    excludes.patterns = {"*.tmp"};
    excludes.excludeIfPresent = {".nobackup"};

    const auto result = driver.backup(repository(), {source.string()}, excludes, {"one", "two"},
                                      "host-a", false, false);
    EXPECT_FALSE(result.wasIncomplete());
    // restic keeps the marker file of a folder it leaves out.
    EXPECT_EQ(result.filesNew, 2);
    ASSERT_TRUE(result.snapshotID.has_value());

    const auto mine = driver.listSnapshots(repository(), "host-a", {source.string()}, {"one"});
    ASSERT_EQ(mine.size(), 1u);
    // restic 0.14's summary names the snapshot by its short identifier.
    EXPECT_TRUE(mine[0].id.starts_with(*result.snapshotID));
    EXPECT_EQ(mine[0].tags, (std::vector<std::string>{"one", "two"}));
    EXPECT_TRUE(driver.listSnapshots(repository(), "host-a", {}, {"three"}).empty());

    std::vector<std::string> names;
    for (const auto& node : driver.list(repository(), mine[0].id, std::nullopt, true)) {
        names.push_back(node.name);
    }
    EXPECT_NE(std::find(names.begin(), names.end(), "keep.txt"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "scratch.tmp"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "inside.txt"), names.end());
}

TEST_P(ResticDriverRemoteTest, ListsATreeAndStopsAStreamEarly) {
    const auto docs = driver.list(repository(), shared().snapshot, sourceFile("docs"), false);
    std::vector<std::string> names;
    for (const auto& node : docs) {
        names.push_back(node.name);
    }
    // restic lists the folder itself, then what it holds.
    EXPECT_EQ(names, (std::vector<std::string>{"docs", SourceTree::globFileName, "readme.txt"}));

    int seen = 0;
    driver.streamList(repository(), shared().snapshot, std::nullopt, true,
                      [&](const ResticNode& node) {
                          ++seen;
                          return node.name != "many";
                      });
    EXPECT_LT(seen, SourceTree::smallFileCount);
    // The stopped restic left no lock behind: an exclusive lock is granted at once.
    driver.forget(repository(), keepingTheLastOne(), "no-such-host", false, false);
}

TEST_P(ResticDriverRemoteTest, MeasuresInEveryStatisticsMode) {
    for (const auto mode : ResticCommand::allStatsModes) {
        SCOPED_TRACE(rawValue(mode));
        EXPECT_GT(driver.stats(repository(), {shared().snapshot}, mode).totalSize, 0);
    }
}

TEST_P(ResticDriverRemoteTest, RestoresOnlyTheIncludedPathsAndDumpsOneFile) {
    const auto included = sourceFile(fs::path("docs") / SourceTree::globFileName);
    const auto only =
        driver.restore(repository(), shared().snapshot, folder / "only", {included}, true);
    const auto restoredFiles = test::filesUnder(folder / "only");
    ASSERT_EQ(restoredFiles.size(), 1u);
    EXPECT_EQ(restoredFiles[0].filename(), SourceTree::globFileName);
    EXPECT_EQ(only.filesRestored, 1);
    EXPECT_EQ(only.bytesRestored, static_cast<std::int64_t>(fs::file_size(included)));

    const auto destination = folder / "dumped.bin";
    driver.dump(repository(), shared().snapshot, sourceFile("data/big.bin"), destination);
    EXPECT_EQ(test::readFile(destination), test::readFile(sourceFile("data/big.bin")));
}

TEST_P(ResticDriverRemoteTest, ChecksTheStructureAndASubsetOfTheData) {
    const auto structure = driver.check(repository(), std::nullopt, false);
    EXPECT_TRUE(structure.isClean());
    EXPECT_TRUE(structure.depth.is<CheckResult::Depth::StructureOnly>());
    const auto subset = driver.check(repository(), "1/2", false);
    EXPECT_TRUE(subset.isClean());
    EXPECT_FALSE(subset.depth.is<CheckResult::Depth::StructureOnly>());
}

TEST_P(ResticDriverRemoteTest, UnlockRemovesTheLockOfAResticThatDied) {
    Atomic<std::shared_ptr<ResticProcess>> process;
    auto parameters = throttledBackup([&] {
        process.withLock([](auto& held) {
            if (const auto pid = held->processIdentifier()) {
                ::kill(*pid, SIGKILL);
            }
        });
    });
    parameters.onProcess = [&](const std::shared_ptr<ResticProcess>& started) {
        process.withLock([&](auto& held) { held = started; });
    };
    const auto killed = driver.run(
        ResticCommand::backup({slowSource().string()}, {}, {}, std::nullopt, false, false, false),
        parameters);
    ASSERT_EQ(killed.outcome.terminatingSignal, SIGKILL);

    expectError<StowlarkError::RepositoryLocked>(
        [&] { driver.forget(repository(), keepingTheLastOne(), "no-such-host", false, false); });
    driver.unlock(repository(), false);
    driver.forget(repository(), keepingTheLastOne(), "no-such-host", false, false);
}

TEST_P(ResticDriverRemoteTest, ForgetsByPolicyAndPrunes) {
    const auto source = folder / "forgotten";
    for (const auto* contents : {"first", "second"}) {
        test::writeFile(source / "file.txt", contents);
        driver.backup(repository(), {source.string()}, {}, {}, "forget-host", false, false);
    }
    ASSERT_EQ(driver.listSnapshots(repository(), "forget-host").size(), 2u);

    driver.forget(repository(), keepingTheLastOne(), "forget-host", false, false);
    EXPECT_EQ(driver.listSnapshots(repository(), "forget-host").size(), 1u);
    EXPECT_EQ(driver.listSnapshots(repository(), "fixture-host").size(), 1u)
        << "only the host's snapshots";

    driver.prune(repository(), false, std::string("0%"));
    EXPECT_TRUE(driver.check(repository(), std::nullopt, false).isClean());
}

TEST_P(ResticDriverRemoteTest, AWrongPasswordIsTold) {
    const auto wrong = makeDestination(GetParam(), "shared", "not the password");
    ASSERT_EQ(wrong.reference().location, repository().location);
    expectError<StowlarkError::WrongPassword>([&] { driver.listSnapshots(wrong.reference()); });
}

INSTANTIATE_TEST_SUITE_P(Servers, ResticDriverRemoteTest,
                         ::testing::Values(RemoteBackend::sftp, RemoteBackend::s3),
                         test::remoteBackendName);

// A server that refuses Stowlark says so, and never reads as an outage that a retry cures.
// restic passes ssh's words on in one task while another closes ssh's pipes, so a run may
// lose them (measured: 1 run in 10 to 20); each run then reads as unreachable, and a few
// runs show the refusal.
TEST(ResticDriverRemoteRefusalTest, ARefusingServerIsToldAsARefusal) {
    const test::TemporaryFolder folder;
    const auto shared = sharedRepository(RemoteBackend::sftp).destination;
    // Another server's key where this one's is expected, as after a reinstalled server.
    test::writeFile(folder / "changed_hosts",
                    "127.0.0.1 ssh-ed25519 "
                    "AAAAC3NzaC1lZDI1NTE5AAAAIN87sD+ilarnM5TPuWG2pU5KS5M4/IuXmDQ6qIia06hc\n");
    test::writeFile(folder / "empty_hosts", "");
    // sshOptions go before the tier's own configuration, which ssh reads only for what they
    // leave unset.
    const auto withSsh = [&](const std::string& sshOptions) {
        auto options = globalOptions(RemoteBackend::sftp);
        auto& command = options.extendedOptions.at("sftp.command");
        command.insert(command.find(' '), " " + sshOptions);
        return options;
    };
    auto refusedKey = makeDestination(RemoteBackend::s3, "shared", password);
    refusedKey.credentials->setSecret("NOSUCHKEY", SecretKind::s3AccessKeyID,
                                      refusedKey.repository.id);
    struct Case {
        const char* label;
        ResticGlobalOptions options;
        ResticRepositoryReference repository;
        StowlarkError expected;
    };
    const std::vector<Case> cases = {
        {"an unknown host key",
         withSsh("-o UserKnownHostsFile=" + (folder / "empty_hosts").string()), shared.reference(),
         StowlarkError::hostKeyUnverified("", false, "")},
        {"a changed host key",
         withSsh("-o UserKnownHostsFile=" + (folder / "changed_hosts").string()),
         shared.reference(), StowlarkError::hostKeyUnverified("", true, "")},
        {"a refused login", withSsh("-o User=root"), shared.reference(),
         StowlarkError::permissionDenied(std::nullopt, "", StowlarkError::Refuser::sftpServer)},
        {"a refused access key",
         {},
         refusedKey.reference(),
         StowlarkError::permissionDenied(std::nullopt, "", StowlarkError::Refuser::objectStorage)},
    };
    // sameRefusal compares all but the texts restic gave.
    const auto sameRefusal = [](const StowlarkError& error, const StowlarkError& expected) {
        if (const auto* hostKey = error.getIf<StowlarkError::HostKeyUnverified>()) {
            const auto* wanted = expected.getIf<StowlarkError::HostKeyUnverified>();
            return wanted && hostKey->changed == wanted->changed;
        }
        const auto* denied = error.getIf<StowlarkError::PermissionDenied>();
        const auto* wanted = expected.getIf<StowlarkError::PermissionDenied>();
        return denied && wanted && denied->refuser == wanted->refuser && !denied->path;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ResticDriver driver(test::resticExecutable, folder / "cache", c.options);
        bool refused = false;
        for (int run = 0; run < 6 && !refused; ++run) {
            const auto started = std::chrono::steady_clock::now();
            try {
                driver.listSnapshots(c.repository);
                ADD_FAILURE() << "no error";
                break;
            } catch (const StowlarkError& error) {
                refused = sameRefusal(error, c.expected);
                EXPECT_TRUE(refused || error.is<StowlarkError::NetworkUnreachable>())
                    << error.code() << ": " << error.what();
                EXPECT_FALSE(error.isTransient() && refused);
            }
            // restic 0.18 would retry opening with a refused key for 15 minutes.
            EXPECT_LT(std::chrono::steady_clock::now() - started, 60s);
        }
        EXPECT_TRUE(refused) << "ssh's or the server's words were lost in every run";
    }
}

// Stopping a server ends it for the rest of the process, so these run last.
class ResticDriverRemoteStopTest : public ResticDriverRemoteTest {
protected:
    // What "at once" means on a machine busy with other work: far below the minutes a restic
    // that retries takes (S3 uploads ~350 s, 0.17's opening 15 minutes).
    static constexpr auto promptly = 60s;

    /// expectUnreachable checks that the user is told the destination could not be reached,
    /// whichever of its forms restic's text took: restic passes ssh's own line on in one
    /// task and closes ssh's pipes in another, so that line may be missing.
    static void expectUnreachable(const StowlarkError& error) {
        EXPECT_TRUE(error.is<StowlarkError::NetworkUnreachable>())
            << error.code() << ": " << error.what();
        EXPECT_EQ(error.plainEnglishMessage(), "Stowlark could not reach this backup destination.");
    }
};

TEST_P(ResticDriverRemoteStopTest, StoppingTheServerMidRunEndsTheRunWithoutHanging) {
    const auto repositoryLocation = repository().location;
    std::promise<void> uploading;
    // Once restic has read source data, its packs are on their way up.
    auto parameters = throttledBackup(
        [&] { uploading.set_value(); },
        [](const ResticStatus& status) { return status.bytesDone.value_or(0) > 0; });
    // Bounds the run: restic 0.14 keeps retrying S3 for minutes once the server is gone.
    parameters.timeout = 10;
    auto backup = std::async(std::launch::async, [&] {
        return driver.run(ResticCommand::backup({slowSource().string()}, {}, {}, std::nullopt,
                                                false, false, false),
                          parameters);
    });
    ASSERT_EQ(uploading.get_future().wait_for(60s), std::future_status::ready);
    stopServer(GetParam());
    const auto stopped = std::chrono::steady_clock::now();

    ASSERT_EQ(backup.wait_for(std::chrono::duration<double>(*parameters.timeout +
                                                            ResticDriver::terminationGracePeriod) +
                              10s),
              std::future_status::ready);
    const auto run = backup.get();
    ASSERT_TRUE(run.error.has_value());
    if (GetParam() == RemoteBackend::sftp) {
        // restic 0.14 gives up at once: the SFTP connection is lost and its ssh has ended.
        expectUnreachable(*run.error);
        EXPECT_LT(std::chrono::steady_clock::now() - stopped, promptly);
    } else {
        // restic 0.14 retries every upload (measured: it exits by itself ~350 s after the
        // stop) and, once interrupted, retries removing its lock until it is killed, so the
        // time limit and the grace period end it; a timed-out run is told as such, while
        // what restic printed by then is a network failure.
        EXPECT_TRUE(run.error->is<StowlarkError::TimedOut>()) << run.error->what();
        auto unlimited = run.outcome;
        unlimited.timedOut = false;
        unlimited.wasCanceled = false;
        unlimited.terminatingSignal.reset();
        unlimited.exitCode = 1;
        const auto error = ErrorMapper::map({repositoryLocation, unlimited, run.messages});
        ASSERT_TRUE(error.has_value());
        expectUnreachable(*error);
    }

    // restic 0.14 gives up opening the repository at once; 0.17 and later would retry for 15
    // minutes, until the driver hears the refusal.
    const auto started = std::chrono::steady_clock::now();
    try {
        driver.listSnapshots(repository());
        ADD_FAILURE() << "no error";
    } catch (const StowlarkError& error) {
        expectUnreachable(error);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, promptly);
}

INSTANTIATE_TEST_SUITE_P(Servers, ResticDriverRemoteStopTest,
                         ::testing::Values(RemoteBackend::sftp, RemoteBackend::s3),
                         test::remoteBackendName);

} // namespace
} // namespace stowlark
