#pragma once

#include "core/model/RepositoryBackend.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <ostream>
#include <string>
#include <sys/types.h>

namespace stowlark::test {

/// RemoteBackend is which of the remote tier's servers a test runs against.
enum class RemoteBackend { sftp, s3 };

/// remoteBackendName names a test parameterised over the servers: "sftp" or "s3".
std::string remoteBackendName(const ::testing::TestParamInfo<RemoteBackend>& info);
void PrintTo(RemoteBackend backend, std::ostream* out);

/// RemoteServers describes the SFTP and S3 servers that tests/tiers/remote.sh starts on
/// 127.0.0.1 for the remote tier, read from the environment the script gives the test
/// binary:
///   STOWLARK_TEST_SFTP_LOCATION_PREFIX  "sftp:stowlark-sftp:/…/sftp", append "/<name>"
///   STOWLARK_TEST_SFTP_COMMAND          value of restic's "-o sftp.command=…"
///   STOWLARK_TEST_SFTP_ROOT             the served folder in the local file system
///   STOWLARK_TEST_SFTP_PID              the sshd listener
///   STOWLARK_TEST_SFTP_HOST_CONFIG      ssh configuration lines that reach the server
///                                       without naming a key
///   STOWLARK_TEST_SFTP_AUTHORIZED_KEYS  the server's authorized keys
///   STOWLARK_TEST_S3_ENDPOINT           "https://127.0.0.1:<port>"
///   STOWLARK_TEST_S3_BUCKET             a bucket that exists
///   STOWLARK_TEST_S3_CA_FILE            the server's certificate (restic's SSL_CERT_FILE)
///   STOWLARK_TEST_S3_ACCESS_KEY_ID, STOWLARK_TEST_S3_SECRET_ACCESS_KEY
///   STOWLARK_TEST_S3_PID                the s3rver process
struct RemoteServers {
    std::string sftpLocationPrefix;
    std::string sftpCommand;
    std::filesystem::path sftpRoot;
    pid_t sftpPid = 0;
    std::filesystem::path sftpHostConfig;
    std::filesystem::path sftpAuthorizedKeys;
    std::string s3Endpoint;
    std::string s3Bucket;
    std::filesystem::path s3CertificateFile;
    std::string s3AccessKeyID;
    std::string s3SecretAccessKey;
    pid_t s3Pid = 0;

    /// fromEnvironment reads the servers from the environment; it throws std::runtime_error
    /// naming the first missing variable when the binary was not started by the tier.
    static RemoteServers fromEnvironment();
    /// started is the servers read from the environment once for the whole test binary.
    static const RemoteServers& started();

    /// sftpLocation is the restic location of a repository named name on the SFTP server.
    std::string sftpLocation(const std::string& name) const;
    /// sftpOptions are the extended options that make restic reach the SFTP server.
    std::map<std::string, std::string> sftpOptions() const;
    /// s3Location is the restic location of a repository named name in the bucket.
    std::string s3Location(const std::string& name) const;
    /// s3Environment is what restic's environment needs for the S3 server: the access-key
    /// pair and the certificate to trust.
    std::map<std::string, std::string> s3Environment() const;

    /// sftpBackend is a destination on the SFTP server in a folder named name, reached through
    /// the host that sftpOptions' command serves.
    RepositoryBackend sftpBackend(const std::string& name) const;
    /// s3Backend is a destination in the bucket under the prefix name.
    RepositoryBackend s3Backend(const std::string& name) const;
    /// certifyingRestic writes into folder a restic that only adds the S3 server's certificate
    /// to its environment, so that the access keys must come from the code under test; it
    /// returns the program's path.
    std::filesystem::path certifyingRestic(const std::filesystem::path& folder) const;

    /// stopSftpServer ends sshd and its open sessions, so that running and later restic
    /// runs lose the server; it returns once they are gone.
    void stopSftpServer() const;
    /// stopS3Server ends s3rver; it returns once it is gone.
    void stopS3Server() const;
};

} // namespace stowlark::test
