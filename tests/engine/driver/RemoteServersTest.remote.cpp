/*
 * Runs restic directly against the SFTP and S3 servers that RemoteServers describes, to prove that
 * each can hold a repository. It also checks that stopping a server ends its process and its
 * children. run spawns a program with a merged environment and collects its exit code and output
 * through files in a scratch folder. restic builds each command line from a Destination, and
 * isRunning reads /proc to tell a live process from a zombie.
 */
#include "tests/support/RemoteServers.hpp"
#include "tests/support/ResticTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace stowlark::test {
namespace {

// exitCode is 128 plus the signal number when the program was killed by a signal.
struct Finished {
    int exitCode;
    std::string standardOutput;
    std::string standardError;
};

// Runs a program with extra environment variables and returns what it printed.
Finished run(const std::vector<std::string>& argv, const std::map<std::string, std::string>& extra,
             const TemporaryFolder& scratch) {
    // Inherited variables are copied except those that extra replaces, so each key appears once.
    // An entry without '=' is compared whole.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        if (!extra.contains(text.substr(0, text.find('=')))) {
            environment.push_back(text);
        }
    }
    for (const auto& [key, value] : extra) {
        environment.push_back(key + "=" + value);
    }
    // posix_spawn takes null-terminated char* arrays that point into argv and environment, so both
    // must outlive the call.
    std::vector<char*> args;
    for (const auto& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    std::vector<char*> env;
    for (auto& entry : environment) {
        env.push_back(entry.data());
    }
    env.push_back(nullptr);

    // Output goes to files that are read only after the program ends, and each run truncates them,
    // replacing the previous run's output.
    const auto out = scratch / "stdout";
    const auto err = scratch / "stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so argv[0] must be a path to the program.
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        throw std::runtime_error("cannot start " + argv[0]);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), readFile(out),
            readFile(err)};
}

// Whether a process exists and is no zombie (orphans wait for their reaper as zombies).
bool isRunning(pid_t pid) {
    // The stat line holds the pid, the command name in parentheses, then the state letter. The
    // name may itself contain ')', so the last one is found, and the state stands two characters
    // after it. A missing file or a missing ')' counts as not running.
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) {
        return false;
    }
    const auto nameEnd = line.rfind(')');
    return nameEnd != std::string::npos && line.find('Z', nameEnd) != nameEnd + 2;
}

// Says how to reach one server: a location for --repo, extended options for --option, and
// variables added to restic's environment.
struct Destination {
    const char* label;
    std::string location;
    std::map<std::string, std::string> options;
    std::map<std::string, std::string> environment;
};

// SFTP comes first and S3 second; the second test picks them by these positions.
std::vector<Destination> destinations(const RemoteServers& servers, const std::string& name) {
    return {
        {"sftp", servers.sftpLocation(name), servers.sftpOptions(), {}},
        {"s3", servers.s3Location(name), {}, servers.s3Environment()},
    };
}

// One restic run against a destination: "--repo", the extended options, then the command.
Finished restic(const Destination& destination, std::vector<std::string> command,
                const TemporaryFolder& scratch) {
    std::vector<std::string> argv{test::resticExecutable, "--repo", destination.location,
                                  "--cache-dir", (scratch / "cache").string()};
    for (const auto& [key, value] : destination.options) {
        argv.insert(argv.end(), {"--option", key + "=" + value});
    }
    argv.insert(argv.end(), command.begin(), command.end());
    auto environment = destination.environment;
    // The password travels through the environment and replaces any inherited value.
    environment["RESTIC_PASSWORD"] = "remote tier password";
    return run(argv, environment, scratch);
}

TEST(RemoteServersTest, ResticInitialisesBacksUpAndListsOnEachServer) {
    const auto servers = RemoteServers::fromEnvironment();
    const TemporaryFolder scratch;
    const auto source = scratch / "source";
    writeFile(source / "notes.txt", "remote tier\n");
    writeFile(source / "folder" / "data.bin", std::string(64 * 1024, 'x'));

    for (const auto& destination : destinations(servers, "proof")) {
        SCOPED_TRACE(destination.label);

        const auto init = restic(destination, {"init"}, scratch);
        ASSERT_EQ(init.exitCode, 0) << init.standardError;
        EXPECT_NE(init.standardOutput.find("created restic repository"), std::string::npos);

        const auto backup =
            restic(destination, {"--json", "backup", "--tag", "proof", source.string()}, scratch);
        ASSERT_EQ(backup.exitCode, 0) << backup.standardError;
        // The search starts two characters from the end to step over the final newline and find
        // the one before the last line. If there is no earlier newline, rfind gives npos, and npos
        // + 1 wraps to zero, taking the whole output.
        const auto lastLine = backup.standardOutput.substr(
            backup.standardOutput.rfind('\n', backup.standardOutput.size() - 2) + 1);
        const auto summary = nlohmann::json::parse(lastLine);
        ASSERT_EQ(summary.at("message_type"), "summary");
        // The two new files are notes.txt and folder/data.bin.
        EXPECT_EQ(summary.at("files_new"), 2);
        const std::string savedID = summary.at("snapshot_id");

        const auto snapshots = restic(destination, {"--json", "snapshots"}, scratch);
        ASSERT_EQ(snapshots.exitCode, 0) << snapshots.standardError;
        const auto listed = nlohmann::json::parse(snapshots.standardOutput);
        // Each repository was just created, so it holds exactly one snapshot.
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed[0].at("paths"), nlohmann::json::array({source.string()}));
        EXPECT_EQ(listed[0].at("tags"), nlohmann::json::array({"proof"}));
        // restic 0.14's summary carries the short identifier, listings the full one.
        EXPECT_EQ(listed[0].at("id").get<std::string>().rfind(savedID, 0), 0u);
    }
    // The SFTP repository really lies in the folder the server serves.
    EXPECT_TRUE(std::filesystem::is_regular_file(servers.sftpRoot / "proof" / "config"));
}

// init must fail when the SFTP command option or the S3 certificate variable is missing, which
// shows that each server needs it.
TEST(RemoteServersTest, ResticNeedsTheSftpCommandAndTheCertificate) {
    const auto servers = RemoteServers::fromEnvironment();
    const TemporaryFolder scratch;
    auto withoutCommand = destinations(servers, "unreached")[0];
    withoutCommand.options.clear(); // plain ssh knows no host "stowlark-sftp"
    auto withoutCertificate = destinations(servers, "unreached")[1];
    withoutCertificate.environment.erase("SSL_CERT_FILE");

    for (const auto& destination : {withoutCommand, withoutCertificate}) {
        SCOPED_TRACE(destination.label);
        const auto init = restic(destination, {"init"}, scratch);
        EXPECT_NE(init.exitCode, 0);
    }
}

// A shell that starts two sleeps and waits for them is handed to RemoteServers as the SFTP server
// and stopped. The shell must end by a signal well before the sleeps would, and neither sleep may
// outlive it.
TEST(RemoteServersTest, StoppingAServerEndsItAndEverythingItForked) {
    // A stand-in server with two children, so that the tier's real servers keep running.
    const TemporaryFolder scratch;
    pid_t server = 0;
    const char* argv[] = {"/bin/sh", "-c", "sleep 60 & sleep 60 & wait", nullptr};
    ASSERT_EQ(posix_spawn(&server, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ),
              0);
    // Both children, once the shell has started them (slowly on a machine busy with other work).
    Finished children{};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    // pgrep prints one child pid per line. The loop repeats until two lines appear or a minute
    // passes, and exit code zero shows that at least one child was found.
    do {
        children = run({"/usr/bin/pgrep", "-P", std::to_string(server)}, {}, scratch);
    } while (std::count(children.standardOutput.begin(), children.standardOutput.end(), '\n') < 2 &&
             std::chrono::steady_clock::now() < deadline);
    ASSERT_EQ(children.exitCode, 0);

    RemoteServers servers;
    servers.sftpPid = server;
    const auto started = std::chrono::steady_clock::now();
    servers.stopSftpServer();
    // Far sooner than the children would end by themselves.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));

    int status = 0;
    // The shell is this process's own child, so the test reaps it here and reads how it ended.
    ASSERT_EQ(waitpid(server, &status, 0), server);
    EXPECT_TRUE(WIFSIGNALED(status));
    std::istringstream pids(children.standardOutput);
    // Each pid that pgrep printed must be gone or left only as a zombie.
    for (pid_t child = 0; pids >> child;) {
        EXPECT_FALSE(isRunning(child)) << "child " << child << " still runs";
    }
}

} // namespace
} // namespace stowlark::test
