/*
 * Pins down every user-facing case of StowlarkError: for each factory the tables fix the stored
 * code, the sentence returned alike by plainEnglishMessage, errorDescription and what(), the
 * suggested fix, and whether trying again can help. Lock errors follow LockInfo's age and
 * processEnded as isStale judges them, and ofStoredCode must rebuild the same fix and transient
 * flag from a recorded code and sentence, with an optional known-host name for the changed-key
 * fix. Further tests cover duration truncation, edge payloads, payload-sensitive equality,
 * catching as std::exception with typed access, and what() surviving copies and assignment.
 */
#include "core/model/StowlarkError.hpp"

#include "core/model/RepositoryBackend.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace stowlark {
namespace {

// Shared by the wrong-password row and the recoverySuggestion test; the missing-password fix is
// only this text's first sentence.
const std::string kWrongPasswordFix =
    "On this destination's card under “Where it's kept”, choose “Enter the password…” and type "
    "the password from your recovery sheet. Without it the data cannot be read — not by "
    "Stowlark, and not by anyone else.";
// Fix of the file system's refusal, the form permissionDenied takes when no Refuser is given, and
// the form ofStoredCode gives for a bare permission_denied code.
const std::string kPermissionFix = "Check that your user account can read these files (their "
                                   "owner and permissions), then run the backup again.";
// Expected from corruptedPack whatever the pack count, one or three.
const std::string kCorruptedFix =
    "Make a second backup to a different destination before doing anything else, then use Deep "
    "check and Test a restore in the Proof section to see what is affected.";
// The timeout is transient, so its fix starts with trying again.
const std::string kTimedOutFix = "Try again. If it keeps timing out, the destination may be "
                                 "unusually slow — see its health in the Proof section.";
// All four ResticUnavailableReason forms share this fix and one sentence.
const std::string kEngineFix = "Reinstall Stowlark. Your backups are unaffected — they are "
                               "stored at the destination, not in the app.";
// Fix of a busy lock, also when it is rebuilt from a stored code and sentence.
const std::string kWaitFix = "Wait for the other run to finish.";

// Builds a lock on /srv/repo held by process 4242 of user ann with lock ID a1b2c3; only the
// holder's host and the age in seconds vary. A negative age means the lock is dated ahead of this
// computer's clock, and processEnded is left to its default unless a row sets it.
LockInfo lockInfo(std::optional<std::string> host, std::optional<double> age) {
    return LockInfo{"/srv/repo", std::move(host), 4242, "ann", age, "a1b2c3"};
}

// Each row pairs one factory call with the code, sentence, fix and transient flag it must produce;
// SCOPED_TRACE prints the label when a row fails.
TEST(StowlarkErrorTest, EveryCaseHasItsCodeSentenceFixAndTransientFlag) {
    struct Case {
        const char* label;
        StowlarkError error;
        std::string code;
        std::string message;
        // The empty string for canceled, which has no fix; recoverySuggestion turns that into an
        // absent value.
        std::string fix;
        // True in this table only for the busy lock, the unreachable network, the timeout and the
        // killed engine: cases where a later try can succeed without the user acting.
        bool transient;
    } cases[] = {
        {"busy lock", StowlarkError::repositoryLocked(lockInfo("studio", 60)), "repo_locked",
         "This backup destination is busy — “studio” is using it right now.", kWaitFix, true},
        {"wrong password", StowlarkError::wrongPassword("/srv/repo"), "wrong_password",
         "The saved password does not open this backup destination.", kWrongPasswordFix, false},
        {"network", StowlarkError::networkUnreachable("sftp:h:/r", "dial tcp: timeout"),
         "network_unreachable", "Stowlark could not reach this backup destination.",
         "Check your internet connection, then try again. Stowlark will keep retrying on its "
         "own schedule.",
         true},
        {"full", StowlarkError::destinationFull("/srv/repo", "no space left on device"),
         "disk_full", "The backup destination is full.",
         "Free up space at the destination, or connect a larger disk. Stowlark never deletes old "
         "snapshots on its own — you can review them in the Restore section.",
         false},
        {"permission with a path",
         StowlarkError::permissionDenied("/home/ann/Documents/tax.pdf", "permission denied"),
         "permission_denied", "Stowlark was not allowed to read “tax.pdf”.", kPermissionFix, false},
        // A refused sign-in keeps the stored code of every refusal, and says who refused.
        {"SFTP login refused",
         StowlarkError::permissionDenied(std::nullopt,
                                         "subprocess ssh: ann@nas: Permission denied (publickey).",
                                         StowlarkError::Refuser::sftpServer),
         "permission_denied", "The SFTP server refused Stowlark's sign-in.",
         "Check the user name in this destination's address, and that the server accepts your "
         "SSH key for it: signing in once with ssh in a terminal, as that user, shows why the "
         "server refuses.",
         false},
        {"access key refused",
         StowlarkError::permissionDenied(std::nullopt, "Stat: Access Denied.",
                                         StowlarkError::Refuser::objectStorage),
         "permission_denied", "The storage service refused Stowlark's access key.",
         "Check with your storage provider that the access key still exists and may use this "
         "bucket. Stowlark keeps this destination's access key in your keyring, under "
         "“Stowlark”.",
         false},
        // A file restic writes inside the destination is not one of the user's.
        {"write refused inside the destination",
         StowlarkError::permissionDenied("/srv/repo/data/ad/ad3dd3b4c1e5-tmp-2220488306",
                                         "permission denied",
                                         StowlarkError::Refuser::destinationFolder),
         "permission_denied", "The backup destination's folder does not let Stowlark write to it.",
         "Check that your user account may write to the destination's folder and the folders "
         "inside it (their owner and permissions), and that its disk is not mounted read-only, "
         "then try again.",
         false},
        {"unknown host key",
         StowlarkError::hostKeyUnverified("sftp:ann@nas:/r", false,
                                          "subprocess ssh: Host key verification failed."),
         "host_key_unverified",
         "This computer does not know the SFTP server's host key yet, so Stowlark did not "
         "connect to it.",
         "Connect once with ssh in a terminal, as the same user, check that the key's "
         "fingerprint is the server's and accept it; Stowlark then connects on its next try.",
         false},
        {"changed host key",
         StowlarkError::hostKeyUnverified("sftp:ann@nas:/r", true,
                                          "subprocess ssh: Host key for nas has changed and you "
                                          "have requested strict checking."),
         "host_key_unverified",
         "The SFTP server's host key has changed since this computer last connected, so "
         "Stowlark did not connect. The server may have been reinstalled — or someone may be "
         "intercepting the connection.",
         "Ask the server's administrator whether its key was changed. Only if it was, remove the "
         "old key in a terminal with “ssh-keygen -R” followed by the server's name (written "
         "“[name]:port” when the server uses a port other than 22), then connect once with ssh "
         "to check and accept the new key.",
         false},
        {"not found", StowlarkError::repositoryNotFound("/srv/repo"), "repo_not_found",
         "There is no backup at this location.",
         "Check the destination is connected and the folder still exists. If you moved it, "
         "remove this destination, then use Add destination and choose the folder where it is "
         "now to connect it again.",
         false},
        {"corrupted", StowlarkError::corruptedPack("/srv/repo", {"aa", "bb", "cc"}, "d"),
         "corrupted_pack",
         "3 of the stored data files are damaged. Files in this backup may not restore "
         "correctly.",
         kCorruptedFix, false},
        {"one corrupted", StowlarkError::corruptedPack("/srv/repo", {"aa"}, "d"), "corrupted_pack",
         "1 of the stored data files is damaged. Files in this backup may not restore correctly.",
         kCorruptedFix, false},
        {"incomplete", StowlarkError::incompleteBackup(3, {"/a", "/b"}), "incomplete_backup",
         "The backup finished, but 3 files could not be read and are not in this snapshot.",
         "Usually this is a file another app had open, or one Stowlark lacks permission to "
         "read. Check the files' owner and permissions; the next backup will pick these files "
         "up.",
         false},
        {"timed out", StowlarkError::timedOut(7200), "timed_out",
         "The operation was still running after 2 hours and was stopped.", kTimedOutFix, true},
        {"engine missing",
         StowlarkError::resticUnavailable(ResticUnavailableReason::missing("/usr/bin/restic")),
         "restic_unavailable", "Stowlark's backup engine is missing or damaged.", kEngineFix,
         false},
        {"engine not executable",
         StowlarkError::resticUnavailable(ResticUnavailableReason::notExecutable("/x")),
         "restic_unavailable", "Stowlark's backup engine is missing or damaged.", kEngineFix,
         false},
        {"engine launch failed",
         StowlarkError::resticUnavailable(ResticUnavailableReason::launchFailed("ENOMEM")),
         "restic_unavailable", "Stowlark's backup engine is missing or damaged.", kEngineFix,
         false},
        {"engine version",
         StowlarkError::resticUnavailable(
             ResticUnavailableReason::versionMismatch("0.9.6", "0.14.0")),
         "restic_unavailable", "Stowlark's backup engine is missing or damaged.", kEngineFix,
         false},
        {"restic failed", StowlarkError::resticFailed(1, "Fatal: something"), "restic_failed",
         "The backup engine reported a problem.",
         "Export diagnostics from the Log section and try again.", false},
        {"malformed", StowlarkError::malformedResticOutput("{"), "malformed_output",
         "Stowlark could not understand the backup engine's response.",
         "Export diagnostics from the Log section. Your data is not affected.", false},
        {"canceled", StowlarkError::canceled(), "canceled", "The operation was stopped.", "",
         false},
        // A refusal of the keyring is no wrong password: unlocking it mends it.
        {"keyring refused",
         StowlarkError::keyringUnavailable("Keyring read failed: The keyring is locked"),
         "keyring_unavailable",
         "Stowlark could not read this destination's password from your keyring, so the backup "
         "was not opened.",
         "Unlock your keyring (usually with your login password, in your desktop's passwords "
         "and keys settings) or allow Stowlark to use it, then try again. Nothing at the "
         "destination was read or changed.",
         false},
        // A keyring that never answers is neither locked nor a wrong password.
        {"keyring silent",
         StowlarkError::keyringUnavailable(
             "Keyring read failed: the keyring did not answer within 10 seconds", false),
         "keyring_unavailable",
         "Your keyring did not answer when Stowlark asked for this destination's password, so "
         "the backup was not opened.",
         "If a window asks for your keyring's password, type it there. If none does, your "
         "keyring may have stopped: log out and back in to start it again, then try again. "
         "Nothing at the destination was read or changed.",
         false},
        // The user dismissed the unlock window: the user's no, not a keyring that failed.
        {"keyring not unlocked",
         StowlarkError::keyringNotUnlocked("Keyring read failed: the keyring was not unlocked"),
         "keyring_unavailable",
         "Your keyring was not unlocked, so Stowlark could not read this destination's password "
         "and the backup was not opened.",
         "Try again, and type your keyring's password (usually your login password) when a "
         "window asks for it. Nothing at the destination was read or changed.",
         false},
        // The keyring's window was up when the run gave up: the user's to answer, no failure.
        {"keyring window open",
         StowlarkError::keyringPromptOpen(
             "Keyring read failed: the keyring's window is still waiting for its password"),
         "keyring_unavailable",
         "Your keyring's window is still waiting for its password, so Stowlark could not read "
         "this destination's password and the backup was not opened.",
         "Type your keyring's password (usually your login password) in that window, then try "
         "again; Stowlark does not ask a second time while it is open. Nothing at the "
         "destination was read or changed.",
         false},
        {"engine killed", StowlarkError::resticTerminated(9), "restic_terminated",
         "The backup engine was ended before it finished.",
         "The system may have stopped it when memory ran short. Close programs you are not "
         "using, then try again; Stowlark also tries again on its own schedule.",
         true},
        {"unsafe SFTP user", StowlarkError::unsafeSftpAddress("user name"), "unsafe_destination",
         "The SFTP user name of this destination is not valid.",
         "The user name in this destination's address must not be empty, begin with “-”, or "
         "contain spaces, control characters, “@” or “:”. Correct it where the destination was "
         "set up; nothing was sent to the server.",
         false},
        // Nothing was saved to try: no word of whether a password opens the backup.
        {"no saved password", StowlarkError::passwordMissing("ABC"), "password_missing",
         "No password is saved for this backup destination.",
         "On this destination's card under “Where it's kept”, choose “Enter the password…” and "
         "type the password from your recovery sheet.",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // code() is the stable key a record keeps; ofStoredCode maps it back to a case.
        EXPECT_EQ(c.error.code(), c.code);
        EXPECT_EQ(c.error.plainEnglishMessage(), c.message);
        // The three sentence accessors must agree, so a caller holding only std::exception reads
        // the same text as plainEnglishMessage.
        EXPECT_EQ(c.error.errorDescription(), c.message);
        EXPECT_EQ(std::string(c.error.what()), c.message);
        EXPECT_EQ(c.error.suggestedFix(), c.fix);
        EXPECT_EQ(c.error.isTransient(), c.transient);
    }
}

// recoverySuggestion is the optional form of suggestedFix: absent for canceled, whose fix is the
// empty string, and the fix text otherwise.
TEST(StowlarkErrorTest, RecoverySuggestionIsAbsentOnlyWhenThereIsNoFix) {
    EXPECT_FALSE(StowlarkError::canceled().recoverySuggestion());
    EXPECT_EQ(StowlarkError::wrongPassword("r").recoverySuggestion(), kWrongPasswordFix);
}

// A lock is told as restic judges it: busy while its holder may still renew it, left behind
// once it is unrenewed for over 30 minutes or its process on this computer has ended. Only a
// busy lock is worth trying again; a stale one offers its removal.
TEST(StowlarkErrorTest, LockMessageAndFixFollowWhetherResticCountsItStale) {
    // Fix of a stale lock held elsewhere; the holder's host is named in the sentence, not here.
    const std::string removeFix =
        "If no backup is still running on that computer, choose “Remove the lock…” on this "
        "destination's card under “Where it's kept”.";
    // Sentence for any lock whose process on this computer has ended, at every age tried here,
    // ahead of the clock included.
    const std::string leftHere =
        "A run on this computer stopped before it finished and left its lock behind on this "
        "backup destination.";
    const std::string leftHereFix = "Nothing on this computer is using it now: choose “Remove "
                                    "the lock…” on this destination's card under “Where it's "
                                    "kept”.";
    // Fix of a lock dated far ahead of this clock: still transient, since its holder may still be
    // running, but it also points at the clocks.
    const std::string aheadFix =
        "Wait for the other run to finish, and check the date and time on both computers.";
    // Takes the LockInfo by value, so the row gets a changed copy and the helper's result stays as
    // built.
    const auto ended = [](LockInfo info) {
        info.processEnded = true;
        return info;
    };
    // Rows walk the stale boundary: 1800 seconds stays busy, 1801 is stale and reads 30 minutes
    // because the phrase truncates, 3601 reads 1 hour. Ages ahead keep minutes beside hours, so
    // -(113*60+20) reads 1 hour 53 minutes and -7200.5 reads 2 hours with no minutes; from two
    // days on only days show. A minute ahead still gives the busy sentence, while 301 seconds
    // ahead reads 5 minutes and names the skew. A NaN age counts as busy.
    struct Case {
        const char* label;
        LockInfo info;
        std::string message;
        std::string fix;
        // Also expected to be the inverse of LockInfo::isStale for every row.
        bool transient;
    } cases[] = {
        {"no known age", lockInfo("studio", std::nullopt),
         "This backup destination is busy — “studio” is using it right now.", kWaitFix, true},
        {"exactly half an hour is not stale", lockInfo("studio", 1800),
         "This backup destination is busy — “studio” is using it right now.", kWaitFix, true},
        {"busy without a host", lockInfo(std::nullopt, 10),
         "This backup destination is busy — another computer is using it right now.", kWaitFix,
         true},
        {"a second past half an hour", lockInfo("studio", 1801),
         "This backup destination has been locked by “studio” for 30 minutes. That usually "
         "means a backup was interrupted.",
         removeFix, false},
        {"a second past an hour", lockInfo("studio", 3601),
         "This backup destination has been locked by “studio” for 1 hour. That usually means a "
         "backup was interrupted.",
         removeFix, false},
        {"old without a host", lockInfo(std::nullopt, 3 * 86400.0),
         "This backup destination has been locked by another computer for 3 days. That usually "
         "means a backup was interrupted.",
         removeFix, false},
        {"an age that is not a number is not old", lockInfo("studio", std::nan("")),
         "This backup destination is busy — “studio” is using it right now.", kWaitFix, true},
        {"this computer's ended process, a minute ago", ended(lockInfo("vm", 60)), leftHere,
         leftHereFix, false},
        // A lock dated ahead of this computer's clock is never stale by its age.
        {"a minute ahead is a clock's usual drift", lockInfo("studio", -60),
         "This backup destination is busy — “studio” is using it right now.", kWaitFix, true},
        {"two hours ahead", lockInfo("studio", -7200.5),
         "This backup destination is locked by “studio” (user “ann”, process 4242), and the "
         "lock is dated 2 hours ahead of this computer's clock.",
         aheadFix, true},
        // How far a clock is off is what the user checks: the minutes beside the hours stay.
        {"an hour and 53 minutes ahead", lockInfo("studio", -(113 * 60 + 20)),
         "This backup destination is locked by “studio” (user “ann”, process 4242), and the "
         "lock is dated 1 hour 53 minutes ahead of this computer's clock.",
         aheadFix, true},
        {"an hour and a minute ahead", lockInfo("studio", -61 * 60),
         "This backup destination is locked by “studio” (user “ann”, process 4242), and the "
         "lock is dated 1 hour 1 minute ahead of this computer's clock.",
         aheadFix, true},
        {"a minute short of two days ahead", lockInfo("studio", -2879 * 60),
         "This backup destination is locked by “studio” (user “ann”, process 4242), and the "
         "lock is dated 47 hours 59 minutes ahead of this computer's clock.",
         aheadFix, true},
        {"two days ahead and more", lockInfo("studio", -(2 * 86400 + 3 * 3600 + 7 * 60)),
         "This backup destination is locked by “studio” (user “ann”, process 4242), and the "
         "lock is dated 2 days ahead of this computer's clock.",
         aheadFix, true},
        {"ahead without a host or holder", LockInfo{"/srv/repo", {}, {}, {}, -301, {}},
         "This backup destination is locked by another computer, and the lock is dated 5 "
         "minutes ahead of this computer's clock.",
         aheadFix, true},
        {"this computer's ended process, ahead", ended(lockInfo("vm", -7200)), leftHere,
         leftHereFix, false},
        {"this computer's ended process, long ago", ended(lockInfo("vm", 86400)), leftHere,
         leftHereFix, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each error is built from the row's LockInfo alone, so sentence, fix and flag all come
        // from its age, host and processEnded.
        const auto error = StowlarkError::repositoryLocked(c.info);
        EXPECT_EQ(error.plainEnglishMessage(), c.message);
        EXPECT_EQ(error.suggestedFix(), c.fix);
        EXPECT_EQ(error.isTransient(), c.transient);
        // Ties the transient flag to the staleness judgement: in every row a stale lock is not
        // transient and a busy or skewed one is.
        EXPECT_EQ(c.info.isStale(), !c.transient);
        // Read back from the history, each is the same case with the same fix.
        const auto stored = StowlarkError::ofStoredCode(error.code(), error.plainEnglishMessage());
        // The code repo_locked is the same for busy, stale and left-behind locks, so ofStoredCode
        // must tell them apart from the sentence.
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(stored->suggestedFix(), c.fix);
        EXPECT_EQ(stored->isTransient(), c.transient);
    }
}

// timedOut turns seconds into whole minutes, at least one, then shows one unit: minutes below 60,
// hours below 2880 minutes, days from there, each truncated. So 90 seconds reads 1 minute, 119
// minutes reads 1 hour, and 4319 minutes, just under three days, reads 2 days.
TEST(StowlarkErrorTest, DurationPhraseShowsOneTruncatedUnit) {
    constexpr double minute = 60;
    // NaN, minus infinity and huge negatives fall to the 1-minute floor. Plus infinity and 1e300
    // give one same finite count, twice the last row, whose 2^62 minutes divided by 1440 minutes a
    // day truncate to 3202559735019019 days.
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* label;
        double seconds;
        // Only the duration words; the loop wraps them in the timeout sentence.
        std::string phrase;
    } cases[] = {
        {"zero", 0, "1 minute"},
        {"under a minute", 59.9, "1 minute"},
        {"negative", -600, "1 minute"},
        {"90 seconds", 90, "1 minute"},
        {"two minutes", 2 * minute, "2 minutes"},
        {"59 minutes 59 seconds", 59 * minute + 59, "59 minutes"},
        {"60 minutes", 60 * minute, "1 hour"},
        {"119 minutes", 119 * minute, "1 hour"},
        {"120 minutes", 120 * minute, "2 hours"},
        {"47 hours 59 minutes", 2879 * minute, "47 hours"},
        {"2880 minutes", 2880 * minute, "2 days"},
        {"4319 minutes", 4319 * minute, "2 days"},
        {"2 days 23 hours", (2 * 24 + 23) * 60 * minute, "2 days"},
        {"4320 minutes", 4320 * minute, "3 days"},
        // Values the error mapping never makes: they read sensibly instead of being
        // converted to an integer unchecked.
        {"not a number", std::nan(""), "1 minute"},
        {"minus infinity", -inf, "1 minute"},
        {"huge negative", -1e300, "1 minute"},
        {"plus infinity", inf, "6405119470038038 days"},
        {"huge", 1e300, "6405119470038038 days"},
        {"largest minute count that fits", 0x1p62 * minute, "3202559735019019 days"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The phrase is checked through the public sentence, so the truncation is tested as the
        // user reads it.
        EXPECT_EQ(StowlarkError::timedOut(c.seconds).plainEnglishMessage(),
                  "The operation was still running after " + c.phrase + " and was stopped.");
    }
}

// A path is named by its last non-empty component, skipping trailing and doubled slashes, and a
// missing, empty or root path falls back to some of your files. Counts choose singular or plural,
// with zero plural, and an empty pack list drops the number for Some of.
TEST(StowlarkErrorTest, SentencesUseTheirPayloadsEdges) {
    struct Case {
        const char* label;
        StowlarkError error;
        std::string message;
    } cases[] = {
        {"no path", StowlarkError::permissionDenied(std::nullopt, "d"),
         "Stowlark was not allowed to read some of your files."},
        {"root path", StowlarkError::permissionDenied("/", "d"),
         "Stowlark was not allowed to read some of your files."},
        {"empty path", StowlarkError::permissionDenied("", "d"),
         "Stowlark was not allowed to read some of your files."},
        {"trailing slash", StowlarkError::permissionDenied("Photos/2024/", "d"),
         "Stowlark was not allowed to read “2024”."},
        {"doubled slashes", StowlarkError::permissionDenied("//a//b.txt//", "d"),
         "Stowlark was not allowed to read “b.txt”."},
        {"bare name", StowlarkError::permissionDenied("notes.md", "d"),
         "Stowlark was not allowed to read “notes.md”."},
        {"no packs named", StowlarkError::corruptedPack("r", {}, "d"),
         "Some of the stored data files are damaged. Files in this backup may not restore "
         "correctly."},
        {"two packs", StowlarkError::corruptedPack("r", {"aa", "bb"}, "d"),
         "2 of the stored data files are damaged. Files in this backup may not restore "
         "correctly."},
        {"one unreadable", StowlarkError::incompleteBackup(1, {}),
         "The backup finished, but 1 file could not be read and is not in this snapshot."},
        {"none unreadable", StowlarkError::incompleteBackup(0, {}),
         "The backup finished, but 0 files could not be read and are not in this snapshot."},
        {"many unreadable", StowlarkError::incompleteBackup(1234567, {"/a"}),
         "The backup finished, but 1234567 files could not be read and are not in this "
         "snapshot."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.error.plainEnglishMessage(), c.message);
    }
}

// Equality compares the case and its whole payload, not the sentence or fix it yields.
TEST(StowlarkErrorTest, ErrorsAreEqualOnlyWithTheSameCaseAndPayload) {
    EXPECT_EQ(StowlarkError::timedOut(90), StowlarkError::timedOut(90));
    // Both read "1 minute" but are different durations.
    EXPECT_NE(StowlarkError::timedOut(90), StowlarkError::timedOut(91));
    EXPECT_EQ(StowlarkError::canceled(), StowlarkError::canceled());
    EXPECT_NE(StowlarkError::canceled(), StowlarkError::malformedResticOutput(""));
    EXPECT_NE(StowlarkError::networkUnreachable("r", "d"),
              StowlarkError::destinationFull("r", "d"));
    // An absent path and an empty one read the same sentence yet stay unequal.
    EXPECT_NE(StowlarkError::permissionDenied(std::nullopt, "d"),
              StowlarkError::permissionDenied("", "d"));
    // Leaving out the Refuser is its own value, distinct from naming the SFTP server.
    EXPECT_NE(
        StowlarkError::permissionDenied(std::nullopt, "d"),
        StowlarkError::permissionDenied(std::nullopt, "d", StowlarkError::Refuser::sftpServer));
    EXPECT_NE(StowlarkError::hostKeyUnverified("r", false, "d"),
              StowlarkError::hostKeyUnverified("r", true, "d"));
    // Pack lists compare in order, so the same names swapped are unequal.
    EXPECT_NE(StowlarkError::corruptedPack("r", {"a", "b"}, "d"),
              StowlarkError::corruptedPack("r", {"b", "a"}, "d"));
    EXPECT_NE(StowlarkError::resticUnavailable(ResticUnavailableReason::missing("/p")),
              StowlarkError::resticUnavailable(ResticUnavailableReason::notExecutable("/p")));
    // versionMismatch keeps its two versions in order; swapping them changes the reason.
    EXPECT_NE(ResticUnavailableReason::versionMismatch("1", "2"),
              ResticUnavailableReason::versionMismatch("2", "1"));

    // An age of 4000 seconds is past 1800, so these compare stale-lock errors.
    const LockInfo base = lockInfo("studio", 4000);
    EXPECT_EQ(StowlarkError::repositoryLocked(base), StowlarkError::repositoryLocked(base));
    // Seven copies of base, each with exactly one field changed, so every LockInfo field,
    // processEnded included, must take part in equality.
    auto changes = std::vector<LockInfo>(7, base);
    changes[6].processEnded = true;
    changes[0].repository = "/other";
    changes[1].hostname.reset();
    changes[2].processID = 1;
    changes[3].user = "bob";
    changes[4].age = 4001;
    changes[5].lockID = "ffff";
    for (std::size_t i = 0; i < changes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(StowlarkError::repositoryLocked(changes[i]),
                  StowlarkError::repositoryLocked(base));
    }
}

// Thrown by value and caught as std::exception: what() gives the sentence built from the path's
// last component, while the raw detail stays reachable through the typed case.
TEST(StowlarkErrorTest, IsCaughtAsAnExceptionWithItsSentenceAndPayload) {
    try {
        throw StowlarkError::permissionDenied("/home/ann/a.txt", "open /home/ann/a.txt: denied");
    } catch (const std::exception& caught) {
        EXPECT_STREQ(caught.what(), "Stowlark was not allowed to read “a.txt”.");
        // dynamic_cast recovers the StowlarkError from the base reference; is then tests the
        // active case and getIf reads it, giving null for any other case.
        const auto* error = dynamic_cast<const StowlarkError*>(&caught);
        ASSERT_NE(error, nullptr);
        EXPECT_TRUE(error->is<StowlarkError::PermissionDenied>());
        EXPECT_FALSE(error->is<StowlarkError::Canceled>());
        // detail keeps the underlying message untouched, unlike the sentence.
        EXPECT_EQ(error->getIf<StowlarkError::PermissionDenied>()->detail,
                  "open /home/ann/a.txt: denied");
        EXPECT_EQ(error->getIf<StowlarkError::WrongPassword>(), nullptr);
    }
}

// A copy's what() must stay readable after the original is freed, so the copy cannot rely on the
// original's text.
TEST(StowlarkErrorTest, WhatStaysValidInACopyAfterTheOriginalIsGone) {
    auto original = std::make_unique<StowlarkError>(StowlarkError::incompleteBackup(2, {}));
    StowlarkError copy = *original;
    original.reset();
    EXPECT_STREQ(copy.what(),
                 "The backup finished, but 2 files could not be read and are not in this "
                 "snapshot.");
    // Assigning over an error of another case must replace both its code and its sentence.
    StowlarkError assigned = StowlarkError::canceled();
    assigned = copy;
    EXPECT_EQ(assigned.code(), "incomplete_backup");
    EXPECT_STREQ(assigned.what(), copy.what());
}

// The fix of a changed host key names the exact command for the destination: ssh-keygen finds
// a key only under the name ssh filed it under, and a pasted command must mean that name.
TEST(StowlarkErrorTest, TheChangedKeysFixNamesTheEntryOfTheDestinationsHostAndPort) {
    // The expected fix with the command put in; without a known host name the changed-key fix
    // describes ssh-keygen -R in words instead, as the first test shows.
    const auto fix = [](const std::string& command) {
        return "Ask the server's administrator whether its key was changed. Only if it was, "
               "remove the old key by typing “" +
               command +
               "” in a terminal, then connect once with ssh to check and accept the new key.";
    };
    // Port 22 or none gives the bare host, with an IPv6 literal's brackets removed; any other port
    // gives [host]:port in single quotes so the shell keeps the brackets; a single quote in a name
    // is written '\'' so the whole name reaches ssh-keygen as one argument.
    struct Case {
        const char* label;
        RepositoryBackend backend;
        std::string command;
    } cases[] = {
        {"port 22", RepositoryBackend::sftp("ann", "nas.lan", 22, "/b"), "ssh-keygen -R nas.lan"},
        {"no port", RepositoryBackend::sftp("ann", "127.0.0.1", std::nullopt, "/b"),
         "ssh-keygen -R 127.0.0.1"},
        {"another port, quoted for the shell's brackets",
         RepositoryBackend::sftp("ann", "127.0.0.1", 2299, "/b"),
         "ssh-keygen -R '[127.0.0.1]:2299'"},
        {"IPv6 on port 22", RepositoryBackend::sftp("ann", "[::1]", std::nullopt, "/b"),
         "ssh-keygen -R ::1"},
        {"IPv6 on another port", RepositoryBackend::sftp("ann", "[::1]", 2222, "/b"),
         "ssh-keygen -R '[::1]:2222'"},
        {"a name a shell would read", RepositoryBackend::sftp("ann", "it's$home", 22, "/b"),
         "ssh-keygen -R 'it'\\''s$home'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Every row is built with RepositoryBackend::sftp, so get_if gives the Sftp form here.
        const auto knownHost = c.backend.get_if<RepositoryBackend::Sftp>()->knownHostName();
        // The fourth argument supplies the known-host name, and with it the fix carries the exact
        // command.
        EXPECT_EQ(StowlarkError::hostKeyUnverified("r", true, "changed", knownHost).suggestedFix(),
                  fix(c.command));
        // Read back from a record, with the destination's name for the key.
        const auto changed = StowlarkError::hostKeyUnverified("r", true, "");
        // The recorded sentence of a changed key names no host, so the name must come from
        // ofStoredCode's third argument.
        const auto read =
            StowlarkError::ofStoredCode(changed.code(), changed.plainEnglishMessage(), knownHost);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->suggestedFix(), fix(c.command));
    }
    // An unknown key's fix names no command, whatever the destination.
    EXPECT_EQ(StowlarkError::hostKeyUnverified("r", false, "", "[::1]:2222").suggestedFix(),
              StowlarkError::hostKeyUnverified("r", false, "").suggestedFix());
}

// A record keeps an error's code and sentence; the case read back from them gives the fix
// and the transient flag of the error that was recorded.
TEST(StowlarkErrorTest, AStoredCodeAndSentenceGiveBackTheRecordedErrorsFix) {
    using Refuser = StowlarkError::Refuser;
    // One error per form whose fix or flag ofStoredCode must rebuild: each permissionDenied
    // refuser, both host-key forms, both unsafeSftpAddress parts, and the four keyring forms,
    // which share keyring_unavailable and differ only by sentence.
    const StowlarkError recorded[] = {
        StowlarkError::wrongPassword("/backups"),
        StowlarkError::repositoryNotFound("/backups"),
        StowlarkError::networkUnreachable("/backups", "down"),
        StowlarkError::permissionDenied("/home/ann/tax.pdf", "denied"),
        StowlarkError::permissionDenied(std::nullopt, "denied", Refuser::sftpServer),
        StowlarkError::permissionDenied(std::nullopt, "denied", Refuser::objectStorage),
        StowlarkError::permissionDenied("/srv/repo/locks/a-tmp-1", "denied",
                                        Refuser::destinationFolder),
        StowlarkError::hostKeyUnverified("sftp:ann@host:/b", false, "failed"),
        StowlarkError::hostKeyUnverified("sftp:ann@host:/b", true, "changed"),
        StowlarkError::timedOut(7200),
        StowlarkError::canceled(),
        StowlarkError::keyringUnavailable("locked"),
        StowlarkError::keyringUnavailable("silent", false),
        StowlarkError::keyringNotUnlocked("dismissed"),
        StowlarkError::keyringPromptOpen("waiting"),
        StowlarkError::resticTerminated(9),
        StowlarkError::unsafeSftpAddress("user name"),
        StowlarkError::unsafeSftpAddress("server name"),
        StowlarkError::passwordMissing("ABC"),
    };
    for (const auto& error : recorded) {
        SCOPED_TRACE(error.plainEnglishMessage());
        // Only the code and the sentence are passed, as a record keeps them; the payload of the
        // recorded error is not compared.
        const auto read = StowlarkError::ofStoredCode(error.code(), error.plainEnglishMessage());
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->code(), error.code());
        EXPECT_EQ(read->suggestedFix(), error.suggestedFix());
        EXPECT_EQ(read->isTransient(), error.isTransient());
    }
    // Without a sentence that names a form, the general one: the file system's refusal.
    EXPECT_EQ(StowlarkError::ofStoredCode("permission_denied")->suggestedFix(),
              StowlarkError::permissionDenied(std::nullopt, "").suggestedFix());
    // An unknown code gives no error rather than a guessed case.
    EXPECT_FALSE(StowlarkError::ofStoredCode("no_such_code").has_value());
    // An old lock's sentence names its computer and age; its fix is the old lock's still.
    const auto old = StowlarkError::repositoryLocked(lockInfo("old-laptop", 3 * 86400.0));
    // Three days old with a named host: the sentence alone must still lead back to the stale
    // lock's fix.
    EXPECT_EQ(StowlarkError::ofStoredCode(old.code(), old.plainEnglishMessage())->suggestedFix(),
              old.suggestedFix());
    // A 60-second lock is busy, so it rebuilds with the wait fix.
    const auto busy = StowlarkError::repositoryLocked(lockInfo("old-laptop", 60));
    EXPECT_EQ(StowlarkError::ofStoredCode(busy.code(), busy.plainEnglishMessage())->suggestedFix(),
              kWaitFix);
}

} // namespace
} // namespace stowlark
