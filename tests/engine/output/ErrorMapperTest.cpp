/*
 * Tests how ErrorMapper turns the end of a restic run into one StowlarkError, or none. It takes
 * the exit code, an optional signal, the cancel and timeout flags, the standard error text and the
 * decoded JSON messages. Table-driven cases fix the precedence between these inputs and the
 * phrases recognized in text recorded from several restic versions. Other tests cover
 * permanentBackendFailure, which judges one line during a run to decide whether to stop early.
 * They also cover the Go duration reader, cache and opening-problem detection, and the regex
 * capture helper. Each map call gets its messages decoded through the same stream the driver uses.
 */
#include "engine/output/ErrorMapper.hpp"

#include "engine/output/ResticJSONStream.hpp"
#include "tests/support/MessageTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

// Every case passes this path as the repository; a lock, missing repository or full disk is
// reported against it.
const std::string repo = "/srv/repo";

// Decodes restic output the way the driver keeps it, so plain non-JSON lines also become messages.
std::vector<ResticMessage> messagesOf(const std::string& lines) {
    return test::decodeMessages(lines);
}

// Loads recorded restic output from the test fixture folder, named by version and situation.
std::string fixture(const std::string& name) {
    return test::readFile(test::fixturePath(name));
}

// Takes the text before the first newline, or the whole text when it has none.
std::string firstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

// Builds the LockInfo a locked case expects, always for the shared repository path; any field can
// be left empty.
LockInfo lock(std::optional<std::string> host, std::optional<std::int64_t> pid,
              std::optional<std::string> user, std::optional<double> age,
              std::optional<std::string> id) {
    return LockInfo{repo, std::move(host), pid, std::move(user), age, std::move(id)};
}

// Each case fixes one rule of map's precedence, such as signal and cancel before exit codes, exit
// codes before text, and earlier phrase kinds before later ones.
TEST(ErrorMapperTest, MapsHowARunEnded) {
    struct Case {
        const char* label;
        std::int32_t exitCode = 1;
        std::optional<std::int32_t> signal;
        std::string standardError;
        // Fed to map as decoded messages and not as standard error, so these cases check that the
        // mapper reads the messages too.
        std::string messageLines; // restic's JSON output, decoded as the driver keeps it
        bool canceled = false;
        bool timedOut = false;
        // nullopt means the run counts as a success.
        std::optional<StowlarkError> expected;
    };
    // Both damaged-pack expectations use this one pack name.
    const std::string pack14 = "70cdeb2d5114e95f193809799a5e998aba30e9bd93c66969340033bd3963d9a0";
    const std::string pack19 = pack14;
    const std::vector<Case> cases = {
        {"success despite item errors",
         0,
         {},
         "",
         fixture("restic-0.14/backup-incomplete.stderr"),
         false,
         false,
         std::nullopt},
        {"0.14 skips an unknown snapshot and exits 0",
         0,
         {},
         "Ignoring \"deadbeef\": no matching ID found for prefix \"deadbeef\"\n",
         "",
         false,
         false,
         StowlarkError::resticFailed(
             0, "Ignoring \"deadbeef\": no matching ID found for prefix \"deadbeef\"")},
        {"0.14 finds no latest snapshot and exits 0",
         0,
         {},
         "Ignoring \"latest\", no snapshot matched given filter (Paths:[] Tags:[] Hosts:[])\n",
         "",
         false,
         false,
         StowlarkError::resticFailed(
             0,
             "Ignoring \"latest\", no snapshot matched given filter (Paths:[] Tags:[] Hosts:[])")},
        {"0.14 ignoring filters is only a warning",
         0,
         {},
         "Ignoring filters as there are explicit snapshot ids given\n",
         "",
         false,
         false,
         std::nullopt},
        {"a file named like a skipped snapshot",
         0,
         {},
         R"({"message_type":"error","error":{},"during":"archival","item":"/d/Ignoring \"x\": no matching ID found"})"
         "\n",
         R"({"message_type":"error","error":{},"during":"archival","item":"/d/Ignoring \"x\": no matching ID found"})",
         false,
         false,
         std::nullopt},
        {"timed out with a wrong password",
         1,
         {},
         "Fatal: wrong password or no key found",
         "",
         false,
         true,
         StowlarkError::wrongPassword(repo)},
        {"timed out with a refused connection",
         1,
         {},
         "dial tcp: connection refused",
         "",
         true,
         true,
         StowlarkError::timedOut(12.5)},
        {"timed out on a full disk",
         1,
         {},
         "write: no space left on device",
         "",
         false,
         true,
         StowlarkError::destinationFull(repo, "write: no space left on device")},
        {"canceled whatever the exit code", 3, {}, "", "", true, false, StowlarkError::canceled()},
        {"killed by signal 9", 0, 9, "", "", false, false, StowlarkError::resticTerminated(9)},
        {"interrupted by signal 2", 1, 2, "", "", false, false, StowlarkError::canceled()},
        {"terminated by signal 15", 1, 15, "", "", false, false, StowlarkError::canceled()},
        {"exit 3 without item errors",
         3,
         {},
         "",
         "",
         false,
         false,
         StowlarkError::incompleteBackup(1, {})},
        {"exit 3 with restic 0.14 item errors",
         3,
         {},
         "",
         fixture("restic-0.14/backup-incomplete.stderr"),
         false,
         false,
         // The folder is reported by the scan and again by the archiver: it counts once.
         StowlarkError::incompleteBackup(2, {"/tmp/rfx/src/closed", "/tmp/rfx/src/unreadable"})},
        {"exit 3 with seven item errors",
         3,
         {},
         "",
         "{\"message_type\":\"error\",\"item\":\"/1\"}\n{\"message_type\":\"error\",\"item\":\"/"
         "2\"}\n"
         "{\"message_type\":\"error\",\"message\":\" m3 "
         "\"}\n{\"message_type\":\"error\",\"item\":\"/4\"}\n"
         "{\"message_type\":\"error\"}\n{\"message_type\":\"error\",\"item\":\"/6\"}\n"
         "{\"message_type\":\"error\",\"item\":\"/7\"}\n",
         false,
         false,
         StowlarkError::incompleteBackup(7, {"/1", "/2", "m3", "/4", "unknown error"})},
        {"exit 10",
         10,
         {},
         "Fatal: wrong password or no key found",
         "",
         false,
         false,
         StowlarkError::repositoryNotFound(repo)},
        {"exit 12",
         12,
         {},
         "repository does not exist",
         "",
         false,
         false,
         StowlarkError::wrongPassword(repo)},
        {"exit 11 with seconds",
         11,
         {},
         "repository is already locked by PID 4711 on host-a by alice (UID 501, GID 20)\nlock "
         "was created at 2025-03-01 10:00:00 (42 seconds ago)\nstorage ID 0a1b2c3d",
         "",
         false,
         false,
         StowlarkError::repositoryLocked(lock("host-a", 4711, "alice", 42, "0a1b2c3d"))},
        {"0.19 lock in an exit error",
         11,
         {},
         "",
         fixture("restic-0.19/locked.stderr"),
         false,
         false,
         StowlarkError::repositoryLocked(lock("host-a", 4711, "alice", 7201, "0a1b2c3d"))},
        {"0.14 lock, exit 1",
         1,
         {},
         fixture("restic-0.14/locked.stderr"),
         "",
         false,
         false,
         StowlarkError::repositoryLocked(lock("vm", 10793, "root", 3.301186597, "1078dc80"))},
        {"0.14 lock a minute old",
         1,
         {},
         fixture("restic-0.14/locked-minute.stderr"),
         "",
         false,
         false,
         StowlarkError::repositoryLocked(lock("vm", 10793, "root", 65.769475356, "1078dc80"))},
        // A lock written by a computer whose clock runs ahead has a negative age.
        {"0.14 lock dated ahead",
         1,
         {},
         fixture("restic-0.14/locked-ahead.stderr"),
         "",
         false,
         false,
         StowlarkError::repositoryLocked(
             lock("shell-box", 4244, "someone", -7487.10530029, "7eedf707"))},
        {"0.18 lock dated ahead, in an exit error",
         11,
         {},
         "",
         fixture("restic-0.18/locked-ahead.stderr"),
         false,
         false,
         StowlarkError::repositoryLocked(
             lock("shell-box", 4244, "someone", -7490.714035866, "3b41d0df"))},
        {"a lock seconds ahead",
         11,
         {},
         "repository is already locked by PID 7 on h by u (UID 1, GID 1)\nlock was created at "
         "2025-03-01 10:00:00 (-42 seconds ago)\nstorage ID 0a1b2c3d",
         "",
         false,
         false,
         StowlarkError::repositoryLocked(lock("h", 7, "u", -42, "0a1b2c3d"))},
        {"lock age in milliseconds",
         1,
         {},
         "unable to create lock (434.76189ms ago)",
         "",
         false,
         false,
         StowlarkError::repositoryLocked(lock({}, {}, {}, 0.43476189, {}))},
        {"lock without details",
         11,
         {},
         "",
         "",
         false,
         false,
         StowlarkError::repositoryLocked(lock({}, {}, {}, {}, {}))},
        {"0.14 wrong password",
         1,
         {},
         fixture("restic-0.14/wrong-password.stderr"),
         "",
         false,
         false,
         StowlarkError::wrongPassword(repo)},
        {"0.19 wrong password",
         12,
         {},
         "",
         fixture("restic-0.19/wrong-password.stderr"),
         false,
         false,
         StowlarkError::wrongPassword(repo)},
        {"0.14 missing repository under a path holding eof",
         1,
         {},
         fixture("restic-0.14/missing-repository.stderr"),
         "",
         false,
         false,
         StowlarkError::repositoryNotFound(repo)},
        {"0.19 missing repository",
         10,
         {},
         "",
         fixture("restic-0.19/missing-repository.stderr"),
         false,
         false,
         StowlarkError::repositoryNotFound(repo)},
        {"bare EOF is a network failure",
         1,
         {},
         "Fatal: Load(<config/0>): read tcp: EOF",
         "",
         false,
         false,
         StowlarkError::networkUnreachable(repo, "Load(<config/0>): read tcp: EOF")},
        {"eof in a path is not",
         1,
         {},
         "Fatal: stat /mnt/eof/repo/config: permission denied",
         "",
         false,
         false,
         StowlarkError::permissionDenied("/mnt/eof/repo/config",
                                         "stat /mnt/eof/repo/config: permission denied")},
        {"unexpected EOF",
         1,
         {},
         "unexpected EOF",
         "",
         false,
         false,
         StowlarkError::networkUnreachable(repo, "unexpected EOF")},
        {"0.14 damaged pack",
         1,
         {},
         fixture("restic-0.14/check-damaged-pack.stderr"),
         "",
         false,
         false,
         StowlarkError::corruptedPack(repo, {pack14}, "error for tree ac08ce34:")},
        {"0.14 missing index: unindexed packs are not damaged",
         1,
         {},
         fixture("restic-0.14/check-missing-index.stderr"),
         fixture("restic-0.14/check-missing-index.stdout"),
         false,
         false,
         StowlarkError::corruptedPack(repo, {}, "error for tree 5265a1e9:")},
        {"0.14 check losing its SFTP server: a pack that failed to download is not damaged",
         1,
         {},
         fixture("restic-0.14/check-sftp-server-stopped.stderr"),
         fixture("restic-0.14/check-sftp-server-stopped.stdout"),
         false,
         false,
         StowlarkError::networkUnreachable(
             repo, "subprocess ssh: Connection to 127.0.0.1 closed by remote host.")},
        {"0.19 damaged pack from the summary",
         1,
         {},
         "",
         fixture("restic-0.19/check-damaged-pack.stdout") +
             fixture("restic-0.19/check-damaged-pack.stderr"),
         false,
         false,
         StowlarkError::corruptedPack(repo, {pack19},
                                      "pack " + pack19 +
                                          ": hash does not match id: want "
                                          "70cdeb2d, got 67677e8b")},
        {"broken packs without a phrase",
         1,
         {},
         "something",
         R"({"message_type":"summary","broken_packs":["aa","bb"]})",
         false,
         false,
         StowlarkError::corruptedPack(repo, {"aa", "bb"}, "something")},
        {"full disk before permission",
         1,
         {},
         "permission denied; no space left on device",
         "",
         false,
         false,
         StowlarkError::destinationFull(repo, "permission denied; no space left on device")},
        {"denied open",
         1,
         {},
         "Fatal: open /Users/a/notes: permission denied",
         "",
         false,
         false,
         StowlarkError::permissionDenied("/Users/a/notes",
                                         "open /Users/a/notes: permission denied")},
        {"denied path without operation",
         1,
         {},
         "/data/x: operation not permitted",
         "",
         false,
         false,
         StowlarkError::permissionDenied("/data/x", "/data/x: operation not permitted")},
        // restic writes each file into the destination under a temporary name: a folder of
        // the destination that refuses the write is the destination's refusal.
        {"a write refused inside the destination",
         1,
         {},
         "Fatal: unable to save snapshot: open "
         "/srv/repo/data/ad/ad3dd3b4c1e5-tmp-2220488306: permission denied",
         "",
         false,
         false,
         StowlarkError::permissionDenied(
             "/srv/repo/data/ad/ad3dd3b4c1e5-tmp-2220488306",
             "unable to save snapshot: open /srv/repo/data/ad/ad3dd3b4c1e5-tmp-2220488306: "
             "permission denied",
             StowlarkError::Refuser::destinationFolder)},
        {"a refused file beside the destination is the user's",
         1,
         {},
         "Fatal: open /srv/repository-2/notes: permission denied",
         "",
         false,
         false,
         StowlarkError::permissionDenied("/srv/repository-2/notes",
                                         "open /srv/repository-2/notes: permission denied")},
        {"S3 signature",
         1,
         {},
         "SignatureDoesNotMatch: The request signature",
         "",
         false,
         false,
         StowlarkError::permissionDenied(std::nullopt,
                                         "SignatureDoesNotMatch: The request signature",
                                         StowlarkError::Refuser::objectStorage)},
        {"0.14 after the SFTP server went away mid-run",
         1,
         {},
         fixture("restic-0.14/sftp-server-stopped.stderr"),
         "",
         false,
         false,
         StowlarkError::networkUnreachable(
             repo, "subprocess ssh: client_loop: send disconnect: Broken pipe")},
        {"0.14 SFTP connection lost",
         1,
         {},
         "Fatal: unable to save snapshot: Write: connection lost",
         "",
         false,
         false,
         StowlarkError::networkUnreachable(repo,
                                           "unable to save snapshot: Write: connection lost")},
        {"0.14 ssh gone",
         1,
         {},
         "Fatal: unable to save snapshot: ssh command exited: exit status 255",
         "",
         false,
         false,
         StowlarkError::networkUnreachable(
             repo, "unable to save snapshot: ssh command exited: exit status 255")},
        {"0.14 after the S3 server went away mid-run",
         1,
         {},
         fixture("restic-0.14/s3-server-stopped.stderr"),
         "",
         false,
         false,
         StowlarkError::networkUnreachable(
             repo, firstLine(fixture("restic-0.14/s3-server-stopped.stderr")))},
        {"network before not found",
         1,
         {},
         "dial tcp: no such host; 404 Not Found",
         "",
         false,
         false,
         StowlarkError::networkUnreachable(repo, "dial tcp: no such host; 404 Not Found")},
        {"not found before locked",
         1,
         {},
         "NoSuchBucket; unable to create lock",
         "",
         false,
         false,
         StowlarkError::repositoryNotFound(repo)},
        {"unmatched text",
         2,
         {},
         "\n  Fatal: something odd\nmore",
         "",
         false,
         false,
         StowlarkError::resticFailed(2, "something odd")},
        {"empty text", 1, {}, " \n ", "", false, false, StowlarkError::resticFailed(1, "")},
        {"plain text from a line stream",
         1,
         {},
         "",
         "Fatal: unable to open config file: stat "
         "/r/config: no such file or directory",
         false,
         false,
         StowlarkError::repositoryNotFound(repo)},
        {"0.14 on SFTP without a repository",
         1,
         {},
         "",
         "Fatal: unable to open config file: Lstat: file does not exist\n"
         "Is there a repository at the following location?\nsftp:host:/r",
         false,
         false,
         StowlarkError::repositoryNotFound(repo)},
        {"0.14 on S3 without a repository",
         1,
         {},
         "",
         "Fatal: unable to open config file: Stat: The specified key does not exist.\n"
         "Is there a repository at the following location?\ns3:https://host/bucket/r",
         false,
         false,
         StowlarkError::repositoryNotFound(repo)},
    };
    // Each case calls map with 12.5 as the timeout, which is the value a timedOut result carries.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto error = ErrorMapper::map(repo, c.exitCode, c.signal, c.standardError, 12.5,
                                            c.canceled, c.timedOut, messagesOf(c.messageLines));
        // On failure, the mapper's own plain-English sentence is printed to show which kind it
        // chose.
        EXPECT_EQ(error, c.expected) << (error ? error->plainEnglishMessage() : "no error");
        if (error && c.expected) {
            // Lock ages are parsed from decimal text, such as 3.301186597 seconds, so the age is
            // also checked within 1e-9.
            if (const auto* locked = error->getIf<StowlarkError::RepositoryLocked>()) {
                const auto& want = c.expected->getIf<StowlarkError::RepositoryLocked>()->info;
                if (want.age && locked->info.age) {
                    EXPECT_NEAR(*locked->info.age, *want.age, 1e-9);
                }
            }
        }
    }
}

// A lock that cannot be written because the destination is read-only must be reported as a refusal
// by the destination folder, not as a lock held elsewhere.
TEST(ErrorMapperTest, AReadOnlyDestinationIsNotLockedByAnotherComputer) {
    using Refuser = StowlarkError::Refuser;
    // restic 0.14 retried writing its lock for about 43 s, then said "unable to create lock".
    const std::string lockText = fixture("restic-0.14/read-only-destination.stderr");
    // The repository path the recorded lock failure was written against.
    const std::string lockRepository = "/tmp/stowlark-ro/ro/repo";
    const std::string initText = "Fatal: create repository at /media/ann/Backup/repo failed: "
                                 "mkdir /media/ann/Backup/repo/keys: read-only file system\n";
    const std::string restoreText = "ignoring error for /src/a.txt: open "
                                    "/media/ann/Restored/src/a.txt: read-only file system\n"
                                    "Fatal: There were 1 errors\n";
    struct Case {
        const char* label;
        std::string repository;
        std::string standardError;
        std::optional<StowlarkError> expected;
    };
    // The expected detail comes from detailLine, so these cases test which refuser and path are
    // chosen, not how the sentence is picked.
    for (const auto& c : std::vector<Case>{
             {"0.14 lock on a read-only destination", lockRepository, lockText,
              StowlarkError::permissionDenied(lockRepository, ErrorMapper::detailLine(lockText),
                                              Refuser::destinationFolder)},
             {"destination with a trailing slash", lockRepository + "/", lockText,
              StowlarkError::permissionDenied(lockRepository + "/",
                                              ErrorMapper::detailLine(lockText),
                                              Refuser::destinationFolder)},
             {"0.14 init on a read-only disk", "/media/ann/Backup/repo", initText,
              StowlarkError::permissionDenied("/media/ann/Backup/repo",
                                              ErrorMapper::detailLine(initText),
                                              Refuser::destinationFolder)},
             {"a neighbour of the destination is read-only", "/tmp/stowlark-ro/ro/rep", lockText,
              StowlarkError::repositoryLocked(
                  LockInfo{"/tmp/stowlark-ro/ro/rep", {}, {}, {}, {}, {}})},
             {"a read-only restore target is not the destination", "/media/ann/Backup/repo",
              restoreText,
              StowlarkError::resticFailed(1, "ignoring error for /src/a.txt: open "
                                             "/media/ann/Restored/src/a.txt: "
                                             "read-only file system")},
         }) {
        SCOPED_TRACE(c.label);
        // The outcome-based overload takes the exit code and standard error from a
        // ResticProcessOutcome inside a Context.
        ResticProcessOutcome outcome;
        outcome.exitCode = 1;
        outcome.standardError = c.standardError;
        EXPECT_EQ(ErrorMapper::map(ErrorMapper::Context{c.repository, outcome, {}}), c.expected);
    }
}

// A cache warning printed before the real failure must not decide the result. Only the failure
// that follows it does.
TEST(ErrorMapperTest, AWarningBeforeTheFailureDoesNotDecideIt) {
    // restic 0.14's check without its cache folder warns first and carries on; the file
    // error in the warning is not the run's failure.
    const std::string checkWarning =
        "unable to create temporary directory for cache during check, disabling cache: stat "
        "/home/ann/.cache/Stowlark/restic: no such file or directory\n";
    const std::string cacheWarning =
        "unable to open cache: mkdir /home/ann/.cache/Stowlark: permission denied\n";
    // Each case is mapped twice: from standard error alone, and with the same lines also given as
    // decoded messages. Both must agree.
    struct Case {
        const char* label;
        std::string standardError;
        std::optional<StowlarkError> expected;
    };
    for (const auto& c : std::vector<Case>{
             {"0.14 check, wrong password",
              checkWarning + fixture("restic-0.14/wrong-password.stderr"),
              StowlarkError::wrongPassword(repo)},
             {"0.14 check, locked", checkWarning + fixture("restic-0.14/locked.stderr"),
              StowlarkError::repositoryLocked(lock("vm", 10793, "root", 3.301186597, "1078dc80"))},
             {"unusable cache, wrong password",
              cacheWarning + fixture("restic-0.14/wrong-password.stderr"),
              StowlarkError::wrongPassword(repo)},
             {"the warning, then a failure it does not explain", checkWarning + "Fatal: odd\n",
              StowlarkError::resticFailed(1, "odd")},
             {"nothing but the warning", checkWarning, StowlarkError::repositoryNotFound(repo)},
         }) {
        SCOPED_TRACE(c.label);
        ResticProcessOutcome outcome;
        outcome.exitCode = 1;
        outcome.standardError = c.standardError;
        EXPECT_EQ(ErrorMapper::map(ErrorMapper::Context{repo, outcome, {}}), c.expected);
        // The driver also keeps each line of standard error as a message.
        EXPECT_EQ(
            ErrorMapper::map(ErrorMapper::Context{repo, outcome, messagesOf(c.standardError)}),
            c.expected);
    }
}

// The JSON exit_error line is decoded for its message. Both "Fatal: " prefixes inside it and the
// trailing escaped newline are dropped from the sentence.
TEST(ErrorMapperTest, AJSONErrorLineIsReadForItsSentence) {
    // restic 0.17 on ends a failed run with its error as one JSON line on standard error.
    const std::string exitError =
        R"({"message_type":"exit_error","code":1,"message":"Fatal: create repository at )"
        R"(/proc/x/repo failed: Fatal: unable to open repository at /proc/x/repo: )"
        R"(chmod /proc/x/repo: operation not supported\n"})"
        "\n";
    // None of the sentence's phrases match a specific kind, so the result is resticFailed with the
    // cleaned sentence and the exit code 1.
    const auto expected = StowlarkError::resticFailed(
        1, "create repository at /proc/x/repo failed: unable to open repository at "
           "/proc/x/repo: chmod /proc/x/repo: operation not supported");
    // The same text is mapped from standard error alone and with its decoded messages; both must
    // give the same error.
    for (const bool withMessages : {false, true}) {
        SCOPED_TRACE(withMessages ? "with the messages decoded from it" : "standard error alone");
        ResticProcessOutcome outcome;
        outcome.exitCode = 1;
        outcome.standardError = exitError;
        const auto error = ErrorMapper::map(ErrorMapper::Context{
            repo, outcome, withMessages ? messagesOf(exitError) : std::vector<ResticMessage>{}});
        EXPECT_EQ(error, expected) << (error ? error->plainEnglishMessage() : "no error");
    }
}

// SessionForm is one way restic says that the SFTP session could not start, once ssh has
// ended: what restic prints, word for word, after "Fatal: ".
struct SessionForm {
    // Shown in the trace to name the form.
    const char* label;
    // The sentence without its "Fatal: " prefix, which is also what the error's detail must equal
    // when ssh's own line is missing.
    std::string sentence;
    // True wraps the sentence in an exit_error JSON line instead of a plain "Fatal:" line.
    bool json; // restic 0.18 with --json: an exit_error line
};

// The six forms are built once in function-local statics and shared by the SFTP and host-key
// tests.
const std::vector<SessionForm>& sessionForms() {
    static const std::string opening = "unable to open repository at sftp:user@127.0.0.1:/x: "
                                       "unable to start the sftp session, error: ";
    static const std::vector<SessionForm> forms = {
        {"0.14", opening + "EOF", false},
        {"0.14, pipe closed first", opening + "read |0: file already closed", false},
        {"0.18",
         opening + "error receiving version packet from server: server unexpectedly closed "
                   "connection: unexpected EOF",
         false},
        {"0.18, pipe closed first",
         opening + "error receiving version packet from server: read |0: file already closed",
         false},
        {"0.18 JSON",
         opening + "error receiving version packet from server: server unexpectedly closed "
                   "connection: unexpected EOF",
         true},
        {"0.18 JSON, pipe closed first",
         opening + "error receiving version packet from server: read |0: file already closed",
         true},
    };
    return forms;
}

// lastLine is restic's last line: "Fatal: …", or 0.18's exit_error line with --json.
std::string lastLine(bool json, const std::string& sentence) {
    // Example: the plain form of sentence S is "Fatal: S" plus a newline. The JSON form puts
    // "Fatal: S" as the message of a code 1 exit_error line.
    return json ? R"({"message_type":"exit_error","code":1,"message":"Fatal: )" + sentence + "\"}\n"
                : "Fatal: " + sentence + "\n";
}

// Every form, with and without ssh's line, and with and without decoded messages, must map to an
// unreachable destination. That makes 24 combinations.
TEST(ErrorMapperTest, AnSFTPSessionThatCouldNotStartIsAnUnreachableDestination) {
    // What restic prints, word for word, when ssh cannot connect: ssh's own line comes first
    // unless restic closed ssh's pipes before it passed the line on.
    const std::string refused =
        "subprocess ssh: ssh: connect to host 127.0.0.1 port 1: Connection refused\n";
    const auto& forms = sessionForms();
    for (const auto& form : forms) {
        for (const bool sshLine : {true, false}) {
            for (const bool withMessages : {false, true}) {
                SCOPED_TRACE(std::string(form.label) +
                             (sshLine ? ", ssh's line" : ", no ssh line") +
                             (withMessages ? ", with the messages decoded from it" : ""));
                ResticProcessOutcome outcome;
                outcome.exitCode = 1;
                // ssh's line, when present, comes before restic's last line, as in the recorded
                // output.
                outcome.standardError =
                    (sshLine ? refused : "") + lastLine(form.json, form.sentence);
                const auto error = ErrorMapper::map(
                    ErrorMapper::Context{repo, outcome,
                                         withMessages ? messagesOf(outcome.standardError)
                                                      : std::vector<ResticMessage>{}});
                // The detail is ssh's refused-connection line when present, otherwise the sentence
                // after "Fatal: ".
                EXPECT_EQ(error, StowlarkError::networkUnreachable(
                                     repo, sshLine ? firstLine(refused) : form.sentence))
                    << (error ? error->plainEnglishMessage() : "no error");
            }
        }
    }

    // ssh's line decides when it is there: a refused login is the server's refusal, not an
    // unreachable server.
    for (const auto& form : forms) {
        // ssh's permission-denied line wins over the session sentence for every form.
        SCOPED_TRACE(std::string("refused login, ") + form.label);
        const std::string denied =
            "subprocess ssh: stowlark-sftp@127.0.0.1: Permission denied (publickey).";
        ResticProcessOutcome outcome;
        outcome.exitCode = 1;
        outcome.standardError = denied + "\n" + lastLine(form.json, form.sentence);
        // A refused login has no file path, and the refuser is the SFTP server.
        EXPECT_EQ(ErrorMapper::map(ErrorMapper::Context{repo, outcome, {}}),
                  StowlarkError::permissionDenied(std::nullopt, denied,
                                                  StowlarkError::Refuser::sftpServer));
    }
}

// Failed host-key checks map to hostKeyUnverified. The result is not transient, and it is not a
// reason to stop restic early.
TEST(ErrorMapperTest, AnSFTPServerWhoseHostKeySshCannotCheckIsNeitherUnreachableNorRetried) {
    // ssh's words, as restic 0.14 and 0.18 pass them on, plain and with --json, when the
    // known-hosts file is empty or holds another key for the server. By default ssh would ask
    // about an unknown key; with no terminal to ask on, the first form is all it says.
    const std::string failed = "subprocess ssh: Host key verification failed.";
    const std::string strictUnknown = "subprocess ssh: No ED25519 host key is known for "
                                      "[127.0.0.1]:2299 and you have requested strict checking.";
    const std::string strictChanged = "subprocess ssh: Host key for [127.0.0.1]:2299 has changed "
                                      "and you have requested strict checking.";
    const std::string bannerStart =
        "subprocess ssh: @@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@\n"
        "subprocess ssh: @    WARNING: REMOTE HOST IDENTIFICATION HAS CHANGED!     @\n";
    const std::string banner =
        bannerStart +
        "subprocess ssh: @@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@\n"
        "subprocess ssh: IT IS POSSIBLE THAT SOMEONE IS DOING SOMETHING NASTY!\n"
        "subprocess ssh: Someone could be eavesdropping on you right now (man-in-the-middle "
        "attack)!\n"
        "subprocess ssh: It is also possible that a host key has just been changed.\n"
        "subprocess ssh: The fingerprint for the ED25519 key sent by the remote host is\n"
        "subprocess ssh: SHA256:wx49gqKWps3051GBODhnG5Jc1Rhw2KyZ0FoejCdGSYs.\n"
        "subprocess ssh: Please contact your system administrator.\n"
        "subprocess ssh: Add correct host key in /home/ann/.ssh/known_hosts to get rid of this "
        "message.\n"
        "subprocess ssh: Offending ED25519 key in /home/ann/.ssh/known_hosts:1\n"
        "subprocess ssh:   remove with:\n"
        "subprocess ssh:   ssh-keygen -f \"/home/ann/.ssh/known_hosts\" -R \"[127.0.0.1]:2299\"\n";
    // changed is true only for the forms with the changed-key banner; detail is the ssh line the
    // error must carry.
    struct SshWords {
        const char* label;
        std::string lines;
        bool changed;
        std::string detail; // the line of ssh's that says most
    };
    // Four ssh texts: the bare failure, a strict-checking unknown key, the full changed-key
    // banner, and the banner cut off after its first two lines.
    const std::vector<SshWords> words = {
        {"an unknown key", failed + "\n", false, failed},
        {"an unknown key, strict checking", strictUnknown + "\n" + failed + "\n", false,
         strictUnknown},
        {"a changed key", banner + strictChanged + "\n" + failed + "\n", true, strictChanged},
        // restic may close ssh's pipe at any line.
        {"a changed key, only the banner's start passed on", bannerStart, true,
         "subprocess ssh: @    WARNING: REMOTE HOST IDENTIFICATION HAS CHANGED!     @"},
    };
    for (const auto& ssh : words) {
        for (const auto& form : sessionForms()) {
            for (const bool withMessages : {false, true}) {
                SCOPED_TRACE(std::string(ssh.label) + ", " + form.label +
                             (withMessages ? ", with the messages decoded from it" : ""));
                ResticProcessOutcome outcome;
                outcome.exitCode = 1;
                outcome.standardError = ssh.lines + lastLine(form.json, form.sentence);
                const auto error = ErrorMapper::map(
                    ErrorMapper::Context{repo, outcome,
                                         withMessages ? messagesOf(outcome.standardError)
                                                      : std::vector<ResticMessage>{}});
                // ASSERT stops this combination at once, so error is known to hold a value before
                // isTransient is called.
                ASSERT_EQ(error, StowlarkError::hostKeyUnverified(repo, ssh.changed, ssh.detail))
                    << (error ? error->plainEnglishMessage() : "no error");
                // isTransient is false, so the caller does not retry.
                EXPECT_FALSE(error->isTransient());
                // Nothing stops restic early: it ends at once by itself, with all of ssh's words.
                for (const auto& line : {firstLine(ssh.lines), ssh.detail}) {
                    EXPECT_EQ(ErrorMapper::permanentBackendFailure(line, repo), std::nullopt)
                        << line;
                }
            }
        }
    }
}

// An access key the storage service rejects maps to a permission refusal by object storage. That
// holds for the first retry line as well as for the final failure.
TEST(ErrorMapperTest, AnAccessKeyTheStorageRefusesIsTheStoragesRefusal) {
    using Refuser = StowlarkError::Refuser;
    // An S3 repository location; the expected refusals carry no path.
    const std::string s3 = "s3:https://127.0.0.1:2399/bucket/repo";
    // The refused access key is s3rver's answer, measured with both engines; the other
    // sentences are the storage service's documented words, which restic passes on whole.
    const std::vector<std::string> refusals = {
        "Stat: The AWS Access Key Id you provided does not exist in our records.",
        "Stat: The request signature we calculated does not match the signature you provided. "
        "Check your key and signing method.",
        "Stat: Access Denied.",
        "Stat: 403 Forbidden",
    };
    for (const auto& refusal : refusals) {
        // restic 0.14, plain or with --json, gives up at once; 0.18 (plain or --json) retries
        // opening for 15 minutes, one line each time, and says the same at its end.
        const std::string fatal = "unable to open config file: " + refusal;
        struct Form {
            const char* label;
            std::string standardError;
        };
        for (const auto& form : {
                 // 0.14 ends at once with the fatal line, followed by the question and the
                 // location.
                 Form{"0.14", "Fatal: " + fatal +
                                  "\nIs there a repository at the following location?\n" + s3 +
                                  "\n"},
                 Form{"0.18", "Stat(<config/>) returned error, retrying after 1.48254329s: " +
                                  refusal + "\n" + lastLine(false, fatal)},
                 Form{"0.18 JSON", "Stat(<config/>) returned error, retrying after "
                                   "851.495536ms: " +
                                       refusal + "\n" + lastLine(true, fatal)},
             }) {
            SCOPED_TRACE(std::string(form.label) + ": " + refusal);
            ResticProcessOutcome outcome;
            outcome.exitCode = 1;
            outcome.standardError = form.standardError;
            // The expected detail is whatever detailLine picks from the whole text, so this checks
            // the kind and refuser.
            const auto detail = ErrorMapper::detailLine(form.standardError);
            EXPECT_EQ(
                ErrorMapper::map(ErrorMapper::Context{s3, outcome, {}}),
                StowlarkError::permissionDenied(std::nullopt, detail, Refuser::objectStorage));
            // The first line already stops restic: no retry lets a refused key in.
            EXPECT_EQ(ErrorMapper::permanentBackendFailure(firstLine(form.standardError), s3),
                      StowlarkError::permissionDenied(std::nullopt, firstLine(detail),
                                                      Refuser::objectStorage));
        }
    }

    // ssh's refused login, whatever sign-in methods the server offers, is the server's
    // refusal; a file restic may not read stays the user's own.
    for (const auto& [text, refuser] : std::vector<std::pair<std::string, Refuser>>{
             {"subprocess ssh: ann@nas: Permission denied (publickey,password).",
              Refuser::sftpServer},
             {"subprocess ssh: ann@nas: Permission denied (password).", Refuser::sftpServer},
             {"subprocess ssh: ann@nas: Permission denied (keyboard-interactive).",
              Refuser::sftpServer},
             {"open /home/ann/notes (copy): permission denied", Refuser::fileSystem},
         }) {
        SCOPED_TRACE(text);
        ResticProcessOutcome outcome;
        outcome.exitCode = 1;
        outcome.standardError = text + "\n";
        const auto error = ErrorMapper::map(ErrorMapper::Context{repo, outcome, {}});
        ASSERT_TRUE(error && error->is<StowlarkError::PermissionDenied>());
        EXPECT_EQ(error->getIf<StowlarkError::PermissionDenied>()->refuser, refuser);
        EXPECT_EQ(error->code(), "permission_denied");
    }
}

TEST(ErrorMapperTest, NamesEachDamagedPackOnceFromTheRunsContext) {
    // restic 0.14's structure check after a pack was deleted; the driver also keeps the
    // lines of standard error as messages, so the text holds each line twice.
    const std::string line = "pack 3bc17bc38831eda1: does not exist";
    ResticProcessOutcome outcome;
    outcome.exitCode = 1;
    // The pack line appears once in standard error and again as a message, yet the pack must be
    // named only once.
    outcome.standardError = line + "\nFatal: repository contains errors\n";
    const auto error = ErrorMapper::map(ErrorMapper::Context{
        "/repo",
        outcome,
        {ResticMessage::unrecognized("", line),
         ResticMessage::unrecognized("", "Fatal: repository contains errors")}});
    ASSERT_TRUE(error.has_value());
    ASSERT_TRUE(error->is<StowlarkError::CorruptedPack>());
    // Only the pack's identifier is kept from "pack <id>: does not exist".
    EXPECT_EQ(error->getIf<StowlarkError::CorruptedPack>()->packs,
              std::vector<std::string>{"3bc17bc38831eda1"});
}

TEST(ErrorMapperTest, ReadsGoDurations) {
    struct Case {
        const char* text;
        std::optional<double> seconds;
    };
    // Go durations combine parts such as 1m8.085050972s for 68.085050972 seconds, and 2h0m1s for
    // 7201 seconds.
    for (const auto& c : std::vector<Case>{{"42s", 42},
                                           {"434.76189ms", 0.43476189},
                                           {"1m8.085050972s", 68.085050972},
                                           {"2h0m1s", 7201},
                                           {"5m3s", 303},
                                           {"12\xC2\xB5s", 12e-6},
                                           {"3ns", 3e-9},
                                           {"", std::nullopt},
                                           {"5", std::nullopt},
                                           {"5x", std::nullopt},
                                           {"m5s", std::nullopt},
                                           {"1..2s", std::nullopt}}) {
        SCOPED_TRACE(c.text);
        const auto seconds = parseGoDuration(c.text);
        // The presence of a value is asserted first so that the comparison below never reads an
        // empty optional.
        ASSERT_EQ(seconds.has_value(), c.seconds.has_value());
        if (seconds) {
            // Fractions are compared within 1e-12 seconds.
            EXPECT_NEAR(*seconds, *c.seconds, 1e-12);
        }
    }
}

// permanentBackendFailure reads one line during a run and returns an error only when that line
// shows the destination cannot recover. Otherwise restic is left to retry or carry on.
TEST(ErrorMapperTest, StopsEarlyOnlyOnDestinationFailures) {
    // restic 0.18, word for word.
    const std::string refusedOpening =
        "Stat(<config/>) returned error, retrying after 986.699994ms: Stat: Get "
        "\"https://127.0.0.1:1/bucket/?location=\": dial tcp 127.0.0.1:1: connect: connection "
        "refused";
    struct Case {
        const char* label;
        std::string text;
        std::optional<StowlarkError> expected;
    };
    for (const auto& c : std::vector<Case>{
             {"local permission", "permission denied", std::nullopt},
             {"403", "Fatal: Save: 403 FORBIDDEN",
              StowlarkError::permissionDenied(std::nullopt, "Save: 403 FORBIDDEN",
                                              StowlarkError::Refuser::objectStorage)},
             {"full", "write: no space left on device",
              StowlarkError::destinationFull(repo, "write: no space left on device")},
             {"lost SFTP connection",
              "Load(<data/09b8af2146>, 4194691, 0) returned error, retrying after 552ms: "
              "ReadFull: connection lost",
              StowlarkError::networkUnreachable(
                  repo, "Load(<data/09b8af2146>, 4194691, 0) returned error, retrying after "
                        "552ms: ReadFull: connection lost")},
             {"SFTP's ssh gone", "error while unlocking: ssh command exited: exit status 255",
              StowlarkError::networkUnreachable(
                  repo, "error while unlocking: ssh command exited: exit status 255")},
             {"ssh's notice of the closed connection",
              "subprocess ssh: Connection to 127.0.0.1 closed by remote host.",
              StowlarkError::networkUnreachable(
                  repo, "subprocess ssh: Connection to 127.0.0.1 closed by remote host.")},
             {"a reset connection may recover", "read: connection reset by peer", std::nullopt},
             {"refused while opening", refusedOpening,
              StowlarkError::networkUnreachable(repo, refusedOpening)},
             {"refused while reading the config file",
              "Load(<config/>, 0, 0) returned error, retrying after 2.7s: dial tcp "
              "127.0.0.1:9000: connect: connection refused",
              StowlarkError::networkUnreachable(
                  repo, "Load(<config/>, 0, 0) returned error, retrying after 2.7s: dial tcp "
                        "127.0.0.1:9000: connect: connection refused")},
             // Once the repository is open, a refused upload may be a server restarting,
             // which restic's retries ride out.
             {"refused mid-run",
              "Save(<data/09b8af2146>) returned error, retrying after 552ms: dial tcp "
              "127.0.0.1:9000: connect: connection refused",
              std::nullopt},
             {"a destination turned read-only",
              "Save(<data/49fd4b548c>) returned error, retrying after 1.08334304s: open "
              "/srv/repo/data/49/49fd4b548c-tmp-2220488306: read-only file system",
              StowlarkError::permissionDenied(
                  repo,
                  "Save(<data/49fd4b548c>) returned error, retrying after 1.08334304s: "
                  "open /srv/repo/data/49/49fd4b548c-tmp-2220488306: read-only file "
                  "system",
                  StowlarkError::Refuser::destinationFolder)},
             {"a folder of the destination refusing writes",
              "Save(<data/ad3dd3b4c1>) returned error, retrying after 552ms: open "
              "/srv/repo/data/ad/ad3dd3b4c1-tmp-2220488306: permission denied",
              StowlarkError::permissionDenied(
                  "/srv/repo/data/ad/ad3dd3b4c1-tmp-2220488306",
                  "Save(<data/ad3dd3b4c1>) returned error, retrying after 552ms: open "
                  "/srv/repo/data/ad/ad3dd3b4c1-tmp-2220488306: permission denied",
                  StowlarkError::Refuser::destinationFolder)},
             {"a refused file outside the destination goes on",
              "open /srv/repository-2/a: permission denied", std::nullopt},
             {"a read-only file outside the destination",
              "open /srv/repository-2/a: read-only file system", std::nullopt},
             {"opening retried for another reason",
              "Stat(<config/>) returned error, retrying after 986ms: Stat: 500 Internal Server "
              "Error",
              std::nullopt},
         }) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(ErrorMapper::permanentBackendFailure(c.text, repo), c.expected);
    }
}

TEST(ErrorMapperTest, UnusableCache) {
    // "Fatal: unable to open cache: ReadVersion" counts as an unusable cache.
    EXPECT_TRUE(ErrorMapper::indicatesUnusableCache("Fatal: unable to open cache: ReadVersion"));
    // A cache opening that failed ciphertext verification does not count as an unusable cache.
    EXPECT_FALSE(ErrorMapper::indicatesUnusableCache(
        "unable to open cache: ciphertext verification failed"));
    EXPECT_FALSE(ErrorMapper::indicatesUnusableCache("connection refused"));
}

TEST(ErrorMapperTest, CapturesSkipGroupsThatDidNotTakePart) {
    // "(a)|b" matches "a", "b" and "a" in "ab a". The match of "b" has no first group and is left
    // out, giving two entries.
    EXPECT_EQ(ErrorMapper::captures("(a)|b", "ab a"), (std::vector<std::string>{"a", "a"}));
    // An invalid pattern gives an empty result instead of throwing.
    EXPECT_TRUE(ErrorMapper::captures("(unclosed", "unclosed").empty());
}

// openingProblem sorts why an opened repository could not be read: a damaged config or key, an
// unsupported version, or neither.
TEST(ErrorMapperTest, ReadsWhyAnOpenedRepositoryCouldNotBeRead) {
    using Problem = ErrorMapper::OpeningProblem;
    const struct {
        const char* text;
        std::optional<Problem> expected;
    } cases[] = {
        // Both versions, as measured, for a config file with one byte changed.
        {"Fatal: config or key 93ac2e8e75f7 is damaged: ciphertext verification failed",
         Problem::damaged},
        {"Fatal: config cannot be loaded: unsupported repository version 3",
         Problem::unsupportedVersion},
        {"Fatal: wrong password or no key found", std::nullopt},
        // A damaged pack is the data's damage, not the repository's description.
        {"pack 5ac3: ciphertext verification failed", std::nullopt},
        {"the config or key file was read; nothing is damaged", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ErrorMapper::openingProblem(c.text), c.expected);
    }
}

} // namespace
} // namespace stowlark
