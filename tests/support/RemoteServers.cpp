/*
 * Reads the remote tier's SFTP and S3 server settings from environment variables once per test
 * binary, and turns them into restic locations, options, environments and repository backends.
 * required and requiredPid throw a runtime_error naming the variable when it is missing, empty or
 * malformed. Stopping a server walks /proc for every descendant of its pid, sends SIGTERM to all
 * of them, then waits for each to exit or become a zombie, moving to SIGKILL after five seconds.
 */
#include "tests/support/RemoteServers.hpp"

#include "core/text/ShellQuoting.hpp"
#include "tests/support/ResticTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace stowlark::test {

namespace {

std::string required(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        throw std::runtime_error(std::string(name) +
                                 " is not set: run this binary through tests/tiers/remote.sh");
    }
    return value;
}

// from_chars must consume the whole text and give a positive number, so "12x", "0" and "-5" all
// throw.
pid_t requiredPid(const char* name) {
    const std::string text = required(name);
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
    if (error != std::errc{} || end != text.data() + text.size() || pid <= 0) {
        throw std::runtime_error(std::string(name) + " is not a process identifier: " + text);
    }
    return pid;
}

struct ProcessStatus {
    char state;
    pid_t parent;
};

// The state and parent of a process from /proc/<pid>/stat: "pid (name) state ppid …", where
// the name may itself hold spaces and parentheses.
std::optional<ProcessStatus> processStatus(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) {
        return std::nullopt;
    }
    // The last ')' ends the name, because the name itself may hold ')': for "42 (a) b) S 1 …" the
    // rest is " S 1 …", giving state 'S' and parent 1.
    const auto nameEnd = line.rfind(')');
    if (nameEnd == std::string::npos) {
        return std::nullopt;
    }
    std::istringstream rest(line.substr(nameEnd + 1));
    ProcessStatus status{};
    rest >> status.state >> status.parent;
    // If either field fails to parse, the stream is in a failed state and the process counts as
    // unreadable.
    return rest ? std::optional(status) : std::nullopt;
}

// Scans every numeric /proc entry ("self" and other names are skipped) and recurses depth-first,
// so each child is appended before its own children; each process found costs a full scan of
// /proc.
void collectDescendants(pid_t pid, std::vector<pid_t>& into) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        pid_t child = 0;
        const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), child);
        if (error != std::errc{} || end != name.data() + name.size()) {
            continue;
        }
        const auto status = processStatus(child);
        if (status && status->parent == pid) {
            into.push_back(child);
            collectDescendants(child, into);
        }
    }
}

bool isGone(pid_t pid) {
    // The server stays a zombie until the tier's script reaps it at the end.
    const auto status = processStatus(pid);
    // A process counts as gone when its stat can no longer be read or it is a zombie.
    return !status || status->state == 'Z';
}

// Ends a server and everything it forked (sshd serves each connection from a child that
// outlives the listener), each by its identifier, and waits until all are gone.
void stopProcessTree(pid_t server) {
    std::vector<pid_t> processes{server};
    collectDescendants(server, processes);
    for (const pid_t pid : processes) {
        // Every process gets SIGTERM before any waiting starts, so the children do not keep
        // serving while the wait for the listener runs.
        kill(pid, SIGTERM);
    }
    // One deadline is shared by all processes; once it has passed, SIGKILL is sent again on every
    // 10 ms turn until the process is gone.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (const pid_t pid : processes) {
        while (!isGone(pid)) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
}

} // namespace

std::string remoteBackendName(const ::testing::TestParamInfo<RemoteBackend>& info) {
    return info.param == RemoteBackend::sftp ? "sftp" : "s3";
}

void PrintTo(RemoteBackend backend, std::ostream* out) {
    *out << (backend == RemoteBackend::sftp ? "SFTP" : "S3");
}

const RemoteServers& RemoteServers::started() {
    // The function-local static is read on the first call, with thread-safe initialisation; if
    // fromEnvironment throws, the next call tries again.
    static const auto servers = fromEnvironment();
    return servers;
}

RemoteServers RemoteServers::fromEnvironment() {
    RemoteServers servers;
    servers.sftpLocationPrefix = required("STOWLARK_TEST_SFTP_LOCATION_PREFIX");
    servers.sftpCommand = required("STOWLARK_TEST_SFTP_COMMAND");
    servers.sftpRoot = required("STOWLARK_TEST_SFTP_ROOT");
    servers.sftpPid = requiredPid("STOWLARK_TEST_SFTP_PID");
    servers.sftpHostConfig = required("STOWLARK_TEST_SFTP_HOST_CONFIG");
    servers.sftpAuthorizedKeys = required("STOWLARK_TEST_SFTP_AUTHORIZED_KEYS");
    servers.s3Endpoint = required("STOWLARK_TEST_S3_ENDPOINT");
    servers.s3Bucket = required("STOWLARK_TEST_S3_BUCKET");
    servers.s3CertificateFile = required("STOWLARK_TEST_S3_CA_FILE");
    servers.s3AccessKeyID = required("STOWLARK_TEST_S3_ACCESS_KEY_ID");
    servers.s3SecretAccessKey = required("STOWLARK_TEST_S3_SECRET_ACCESS_KEY");
    servers.s3Pid = requiredPid("STOWLARK_TEST_S3_PID");
    return servers;
}

std::string RemoteServers::sftpLocation(const std::string& name) const {
    // For prefix "sftp:stowlark-sftp:/srv/sftp" and name "repo" this gives
    // "sftp:stowlark-sftp:/srv/sftp/repo".
    return sftpLocationPrefix + "/" + name;
}

std::map<std::string, std::string> RemoteServers::sftpOptions() const {
    return {{"sftp.command", sftpCommand}};
}

std::string RemoteServers::s3Location(const std::string& name) const {
    return "s3:" + s3Endpoint + "/" + s3Bucket + "/" + name;
}

std::map<std::string, std::string> RemoteServers::s3Environment() const {
    return {{"AWS_ACCESS_KEY_ID", s3AccessKeyID},
            {"AWS_SECRET_ACCESS_KEY", s3SecretAccessKey},
            {"SSL_CERT_FILE", s3CertificateFile.string()}};
}

RepositoryBackend RemoteServers::sftpBackend(const std::string& name) const {
    // The repository folder is the served root joined with name, given as a path in the local file
    // system.
    return RepositoryBackend::sftp("stowlark-sftp", "stowlark-sftp", std::nullopt,
                                   (sftpRoot / name).string());
}

RepositoryBackend RemoteServers::s3Backend(const std::string& name) const {
    S3Settings settings;
    settings.provider = S3Provider::other;
    settings.endpoint = s3Endpoint.substr(s3Endpoint.find("://") + 3);
    settings.bucket = s3Bucket;
    settings.prefix = name;
    return RepositoryBackend::s3Compatible(settings);
}

std::filesystem::path RemoteServers::certifyingRestic(const std::filesystem::path& folder) const {
    const auto wrapper = folder / "restic";
    // The certificate path is single-quoted for the shell, and "$@" passes every argument on to
    // restic unchanged.
    writeFile(wrapper, "#!/bin/sh\nSSL_CERT_FILE=" + shellSingleQuoted(s3CertificateFile.string()) +
                           " exec " + resticExecutable + " \"$@\"\n");
    // owner_all replaces the file's permissions with read, write and execute for the owner only.
    std::filesystem::permissions(wrapper, std::filesystem::perms::owner_all);
    return wrapper;
}

void RemoteServers::stopSftpServer() const {
    stopProcessTree(sftpPid);
}

void RemoteServers::stopS3Server() const {
    stopProcessTree(s3Pid);
}

} // namespace stowlark::test
