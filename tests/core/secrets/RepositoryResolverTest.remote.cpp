#include "core/secrets/RepositoryResolver.hpp"

#include "core/model/StowlarkError.hpp"
#include "core/secrets/InMemoryCredentialStore.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "tests/support/RemoteServers.hpp"
#include "tests/support/ResticTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace stowlark {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// run runs a shell command line and tells whether it succeeded.
bool run(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

// SshAgent is an ssh-agent of the test's own, listening on a socket in a folder of the test,
// stopped by its process identifier when it goes.
class SshAgent {
public:
    explicit SshAgent(fs::path socket) : socket_(std::move(socket)) {
        std::string program = "ssh-agent";
        std::string foreground = "-D";
        std::string address = "-a";
        std::string path = socket_.string();
        char* argv[] = {program.data(), foreground.data(), address.data(), path.data(), nullptr};
        // Its greeting on standard output is for shells.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawnp(&pid_, "ssh-agent", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            pid_ = 0;
            return;
        }
        // The agent listens once its socket exists.
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!fs::exists(socket_) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(10ms);
        }
    }
    ~SshAgent() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    SshAgent(const SshAgent&) = delete;
    SshAgent& operator=(const SshAgent&) = delete;

    bool listens() const { return pid_ > 0 && fs::exists(socket_); }
    const fs::path& socket() const { return socket_; }

private:
    fs::path socket_;
    pid_t pid_ = 0;
};

// A key with a passphrase, the usual kind, is usable by restic's ssh only through the agent
// that holds it unlocked: ssh runs without a terminal to ask on. With the session's agent the
// destination signs in and backs up; without it, the server refuses the sign-in.
TEST(RepositoryResolverRemoteTest, AnSftpDestinationSignsInWithAKeyHeldBySshAgent) {
    const auto servers = test::RemoteServers::fromEnvironment();
    test::TemporaryFolder folder;
    const auto key = folder / "id_ed25519";
    ASSERT_TRUE(run("ssh-keygen -q -t ed25519 -N '' -C stowlark-agent-test -f " + key.string()));
    SshAgent agent(folder / "agent.socket");
    ASSERT_TRUE(agent.listens());
    ASSERT_TRUE(run("SSH_AUTH_SOCK=" + agent.socket().string() + " ssh-add -q " + key.string() +
                    " 2>/dev/null"));
    // The agent holds the key unlocked; the file on disk now needs its passphrase.
    ASSERT_TRUE(run("ssh-keygen -q -p -P '' -N 'agent test passphrase' -f " + key.string() +
                    " >/dev/null"));
    const auto authorized = test::readFile(servers.sftpAuthorizedKeys);
    test::writeFile(servers.sftpAuthorizedKeys, authorized + test::readFile(key.string() + ".pub"));
    // Only this key: the tier's own key must not sign in in its place.
    test::writeFile(folder / "ssh_config",
                    "Host stowlark-agent\n" + test::readFile(servers.sftpHostConfig) +
                        "    IdentityFile " + key.string() + "\n    IdentitiesOnly yes\n");

    Repository repository;
    repository.id = RepositoryID::random();
    repository.name = "Home server";
    repository.backend = RepositoryBackend::sftp("stowlark-sftp", "stowlark-agent", std::nullopt,
                                                 (servers.sftpRoot / "agent").string());
    auto credentials = std::make_shared<InMemoryCredentialStore>();
    credentials->setSecret("agent fixture password", SecretKind::repositoryPassword, repository.id);
    ResticDriver driver(test::resticExecutable, folder / "cache");
    ResticGlobalOptions options;
    options.extendedOptions = {
        {"sftp.command", "ssh -F " + (folder / "ssh_config").string() + " stowlark-agent -s sftp"}};
    driver.setGlobalOptions(options);
    const auto source = folder / "source";
    test::writeFile(source / "notes.txt", "signed in through the agent\n");

    const auto withAgent =
        RepositoryResolver(credentials, agent.socket().string()).reference(repository);
    driver.initializeRepository(withAgent);
    driver.backup(withAgent, {source.string()}, {}, {}, std::nullopt, false, false);
    EXPECT_EQ(driver.listSnapshots(withAgent).size(), 1u);

    const auto withoutAgent = RepositoryResolver(credentials, std::nullopt).reference(repository);
    try {
        driver.listSnapshots(withoutAgent);
        ADD_FAILURE() << "signed in without the agent";
    } catch (const StowlarkError& error) {
        // restic 0.18 may report that ssh ended before the refusal it printed is read: the
        // sign-in failed either way.
        const auto* denied = error.getIf<StowlarkError::PermissionDenied>();
        EXPECT_TRUE((denied != nullptr && denied->refuser == StowlarkError::Refuser::sftpServer) ||
                    error.is<StowlarkError::NetworkUnreachable>())
            << error.code() << ": " << error.what();
    }
    test::writeFile(servers.sftpAuthorizedKeys, authorized);
}

} // namespace
} // namespace stowlark
