#pragma once

#include "core/model/StowlarkError.hpp"
#include "engine/output/ResticMessage.hpp"
#include "engine/process/ResticProcess.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stowlark {

/// ErrorMapper decides which failure a user sees when a restic run ends badly, from how the
/// child ended, restic's standard error and the JSON messages it wrote. Stateless and pure.
class ErrorMapper {
public:
    // Lower-case phrases; a text matches a table when its lower-cased form contains one.
    static constexpr std::array<std::string_view, 12> packPhrases = {
        "ciphertext verification failed", "contains errors", "repository contains errors",
        "damaged pack", "unexpected pack id", "invalid data returned", "wrong data returned",
        "hash does not match", "does not match id", "pack file cannot be listed", "blob not found",
        // restic 0.14's check: "Pack ID does not match, want <id>, got <hash>".
        "pack id does not match"};
    static constexpr std::array<std::string_view, 1> passwordPhrases = {
        "wrong password or no key found"};
    /// authPhrases: object storage refused the access key or its signature. restic passes on
    /// the server's message without its code: "The AWS Access Key Id you provided does not
    /// exist in our records.", or "Access Denied." where a refused request had no body.
    static constexpr std::array<std::string_view, 11> authPhrases = {
        "access denied",
        "accessdenied",
        "403 forbidden",
        "signaturedoesnotmatch",
        "request signature we calculated does not match",
        "check your key and signing method",
        "invalidaccesskeyid",
        "access key id you provided does not exist",
        "invalid access key",
        "signature does not match",
        "authorization header is malformed"};
    /// sshLoginPhrases: ssh's refused login, "<user>@<host>: Permission denied (<the methods
    /// the server offers>).", which restic passes on as "subprocess ssh: …".
    static constexpr std::array<std::string_view, 5> sshLoginPhrases = {
        "permission denied (publickey", "permission denied (password",
        "permission denied (keyboard-interactive", "permission denied (hostbased",
        "permission denied (gssapi"};
    /// hostKeyPhrases: ssh did not connect because it could not check the server's host key:
    /// "Host key verification failed.", after "No ED25519 host key is known for … and you have
    /// requested strict checking." for an unknown key, or after the "REMOTE HOST
    /// IDENTIFICATION HAS CHANGED!" banner and "Host key for … has changed and you have
    /// requested strict checking." for a changed one. restic may lose any of these lines.
    /// In the order of what they tell: the line naming the server is the detail, else ssh's
    /// verdict, else the banner's title.
    static constexpr std::array<std::string_view, 3> hostKeyPhrases = {
        "and you have requested strict checking", "host key verification failed",
        "remote host identification has changed"};
    /// changedHostKeyPhrases tell a changed key from one that is not known.
    static constexpr std::array<std::string_view, 2> changedHostKeyPhrases = {
        "remote host identification has changed",
        "has changed and you have requested strict checking"};
    static constexpr std::array<std::string_view, 2> permissionPhrases = {
        "permission denied", "operation not permitted"};
    static constexpr std::array<std::string_view, 6> diskFullPhrases = {
        "no space left on device", "disk quota exceeded",  "quotaexceeded",
        "not enough space",        "insufficient storage", "507 insufficient storage"};
    static constexpr std::array<std::string_view, 20> networkPhrases = {
        "no such host",
        "connection refused",
        "network is unreachable",
        "no route to host",
        "i/o timeout",
        "tls handshake",
        "dial tcp",
        "could not resolve",
        "temporary failure in name resolution",
        "connection reset by peer",
        "context deadline exceeded",
        "unexpected eof",
        "server unexpectedly closed connection",
        "timeout awaiting response",
        "requesttimeout",
        "503 service unavailable",
        "502 bad gateway",
        // restic 0.14 over SFTP once the server is gone: the SFTP client's "connection
        // lost", then "ssh command exited: exit status 255" from the ssh it started.
        "connection lost",
        "ssh command exited",
        // ssh could not reach the server (or log in, or check its host key). restic forwards
        // ssh's standard error in one task while another closes the pipes once ssh has
        // ended, so ssh's own line ("Connection refused") is sometimes lost and this sentence
        // is all that is left, ending in "EOF" or "read |0: file already closed". A refused
        // login or host key whose line is there reads as such, as those phrases are read
        // first; one whose line was lost cannot be told from a server that is down and reads
        // as unreachable.
        "unable to start the sftp session",
    };
    /// networkWords match only as a word of their own, never inside a name or a path
    /// ("/home/geoffrey/", "VideoFiles"): Go's bare "EOF" after a failed read.
    static constexpr std::array<std::string_view, 1> networkWords = {"eof"};
    /// notFoundPhrases: restic 0.14 says a missing repository on SFTP or S3 only through the
    /// config file it could not find there ("Lstat: file does not exist", "Stat: The
    /// specified key does not exist.").
    static constexpr std::array<std::string_view, 6> notFoundPhrases = {
        "repository does not exist",
        "no such file or directory",
        "nosuchbucket",
        "404 not found",
        "unable to open config file: lstat: file does not exist",
        "unable to open config file: stat: the specified key does not exist"};
    /// lostSftpPhrases: restic 0.14's SFTP client once its ssh has gone, for good. ssh's own
    /// notice, which restic passes on as "subprocess ssh: …", comes first: a throttled check
    /// may read what the SFTP client had already fetched for a minute before it hears more.
    static constexpr std::array<std::string_view, 3> lostSftpPhrases = {
        "connection lost", "ssh command exited", "closed by remote host"};
    /// refusedOpeningPhrases, all in one line: restic 0.17 and later retrying, for up to 15
    /// minutes, to read the config file of a destination that refuses the connection, where
    /// 0.14 gives up at once; nothing has been done yet that a retry would save.
    static constexpr std::array<std::string_view, 3> refusedOpeningPhrases = {
        "(<config/>", "returned error, retrying after", "connection refused"};
    static constexpr std::array<std::string_view, 2> lockedPhrases = {
        "repository is already locked", "unable to create lock"};
    static constexpr std::array<std::string_view, 4> cachePhrases = {
        "unable to open cache", "readversion", "cache/cache.go", "error creating cache"};
    /// warningPhrases mark lines in which restic says what it does without and carries on:
    /// the file error they quote ("stat …: no such file or directory" of a missing cache
    /// folder) is not the run's failure, which a later line gives.
    static constexpr std::array<std::string_view, 2> warningPhrases = {
        // restic 0.14's check: "unable to create temporary directory for cache during check,
        // disabling cache: …".
        ", disabling cache:",
        // Every version: "unable to open cache: …", then the run goes on without it.
        "unable to open cache: "};
    /// readOnlyPhrase follows the path of a file restic could not write because its file
    /// system is mounted read-only, exactly as Go words it.
    static constexpr std::string_view readOnlyPhrase = ": read-only file system";

    /// Context is what map judges: the repository text the error cases carry (empty for a
    /// command without one), how the child ended, and the messages kept from the run.
    struct Context {
        std::string repository;
        ResticProcessOutcome outcome;
        std::vector<ResticMessage> messages;
    };

    /// map turns how a run ended into its error, or nothing when it succeeded.
    static std::optional<StowlarkError> map(const Context& context);

    /// map turns how a run ended into its error, or nothing when it succeeded. The inputs
    /// are the fields of the process runner's outcome: exit code, terminating signal, the
    /// standard error it kept, the run's duration in seconds, and whether it was canceled
    /// or timed out; repository is the text the error cases carry.
    static std::optional<StowlarkError> map(const std::string& repository, std::int32_t exitCode,
                                            std::optional<std::int32_t> terminatingSignal,
                                            std::string_view standardError, double duration,
                                            bool wasCanceled, bool timedOut,
                                            const std::vector<ResticMessage>& messages);

    /// permanentBackendFailure looks at a line of standard error while restic runs for
    /// failures that no retry cures: refused credentials or a destination whose file system
    /// turned read-only (permissionDenied), a full destination, a lost SFTP connection or a
    /// destination that refuses the connection while the repository is being opened
    /// (networkUnreachable). The driver never hands it a per-item error line, so that a file name
    /// cannot stop a whole backup.
    static std::optional<StowlarkError> permanentBackendFailure(std::string_view text,
                                                                const std::string& repository);

    /// indicatesUnusableCache tells whether a run failed because restic's cache was unusable.
    static bool indicatesUnusableCache(std::string_view text);

    /// diagnosticText is standard error (each JSON line read as its sentence) without its
    /// warning lines followed by the texts of item errors, exit errors and unrecognized
    /// lines, one a line; the warnings stay when nothing else is left.
    static std::string diagnosticText(std::string_view standardError,
                                      const std::vector<ResticMessage>& messages);
    /// detailLine is the first non-empty line of a text once every "Fatal: " is removed.
    static std::string detailLine(std::string_view text);
    /// captures is group 1 of every match of an ICU pattern, in order.
    static std::vector<std::string> captures(std::string_view pattern, std::string_view text);
    /// lockInfo reads the lock holder restic describes.
    static LockInfo lockInfo(std::string_view text, const std::string& repository);
    /// unreadablePath is the path restic names in a denied file operation, if any.
    static std::optional<std::string> unreadablePath(std::string_view text);
    /// skippedSnapshot is the line of standard error in which restic says it skipped a
    /// snapshot it was given ("Ignoring "…": no matching ID found …"), if any.
    static std::optional<std::string> skippedSnapshot(std::string_view standardError);
    /// writesToReadOnlyRepository tells whether restic names a path inside the repository
    /// that it could not write because the file system is read-only.
    static bool writesToReadOnlyRepository(std::string_view text, std::string_view repository);
    /// liesInRepository tells whether the path is the repository's folder or inside it; never
    /// for a repository that is not a local folder's path.
    static bool liesInRepository(std::string_view path, std::string_view repository);
    /// deniedPath is the refusal of the file restic names in a denied file operation: the
    /// destination folder's when the file lies inside the repository, else the file's.
    static StowlarkError deniedPath(std::string_view text, const std::string& repository);

    /// OpeningProblem is why restic could not open a repository whose key the password
    /// matched: its config or key file is damaged, or its config names a repository format
    /// version this restic cannot read.
    enum class OpeningProblem { damaged, unsupportedVersion };
    /// openingProblem reads restic's sentence of a repository it could not open ("config or
    /// key … is damaged: …", "config cannot be loaded: unsupported repository version 3"),
    /// if the text is one.
    static std::optional<OpeningProblem> openingProblem(std::string_view text);

private:
    static std::optional<StowlarkError> classify(std::string_view text,
                                                 const std::string& repository,
                                                 std::int32_t exitCode,
                                                 const std::vector<ResticMessage>& messages);
    static std::optional<StowlarkError>
    classifyTimedOut(std::string_view text, const std::string& repository,
                     const std::vector<ResticMessage>& messages);
    static std::optional<StowlarkError> refusal(std::string_view text, std::string_view lower,
                                                const std::string& repository);
    static std::optional<StowlarkError> corruptedPack(std::string_view text, std::string_view lower,
                                                      const std::string& repository,
                                                      const std::vector<ResticMessage>& messages);
};

/// parseGoDuration reads a duration as Go prints it ("434.76189ms", "1m8.085050972s",
/// "2h0m1s") into seconds; anything else gives nothing.
std::optional<double> parseGoDuration(std::string_view text);

} // namespace stowlark
