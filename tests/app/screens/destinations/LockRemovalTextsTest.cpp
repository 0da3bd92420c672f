/*
 * Checks the sentences shown about removing a backup engine's lock from a destination: the
 * question, which names the computer and the lock's age; the explanation of why the lock counts as
 * left behind; and the result line for each outcome of a removal. Every case is measured against
 * one fixed instant and a destination named only “NAS”.
 */
#include "app/screens/destinations/LockRemovalTexts.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

using Lock = StaleLockRemoval::Lock;

// A fixed now, so every lock's age, and the age wording built from it, is the same on every run.
const Date now = dateFromUnixSeconds(1'800'000'000);

// Builds a lock stamped age seconds before now, with an optional host and process ID and a stale
// flag, in the order the Lock aggregate takes them.
Lock lock(std::optional<std::string> host, double age, bool stale,
          std::optional<std::int64_t> processID = std::nullopt) {
    return Lock{std::move(host), processID, addingSeconds(now, -age), stale};
}

// Only the name is set, since the texts quote just that.
Repository nas() {
    Repository repository;
    repository.name = "NAS";
    return repository;
}

// Each case checks both the question and the explanation for one kind of lock.
TEST(LockRemovalTextsTest, TheQuestionNamesTheComputerAndAgeAndTheExplanationWhyItIsLeft) {
    struct Case {
        const char* label;
        Lock lock;
        const char* question;
        const char* explanation;
    } cases[] = {
        {"another computer, days old", lock("old-laptop", 3 * 86400 + 60, true),
         "Remove the lock that “old-laptop” left 3 days ago?",
         "A run on “old-laptop” locked “NAS” and has not renewed the lock for 3 days. A run that "
         "is still going renews its lock every few minutes, so the backup engine counts this one "
         "as left behind. Removing it deletes no backups: it lets backups and checks of this "
         "destination run again."},
        {"no host named", lock(std::nullopt, 2 * 3600, true),
         "Remove the lock that another computer left 2 hours ago?",
         "A run on another computer locked “NAS” and has not renewed the lock for 2 hours. A run "
         "that is still going renews its lock every few minutes, so the backup engine counts "
         "this one as left behind. Removing it deletes no backups: it lets backups and checks of "
         "this destination run again."},
        {"this computer's stopped process", lock("studio", 5 * 60, true, 4242),
         "Remove the lock that “studio” left 5 minutes ago?",
         "A run on this computer (process 4242) locked “NAS” and stopped without removing the "
         "lock. Removing it deletes no backups: it lets backups and checks of this destination "
         "run again."},
    };
    // Ages are rounded to their largest unit: 3 days plus 60 seconds reads as “3 days”, 7200
    // seconds as “2 hours” and 300 seconds as “5 minutes”. A missing host reads as “another
    // computer”. A lock with a process ID is explained as a stopped run on this computer, without
    // the renewal sentence.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(LockRemovalTexts::question(c.lock, now).toStdString(), c.question);
        EXPECT_EQ(LockRemovalTexts::explanation(c.lock, nas(), now).toStdString(), c.explanation);
    }
}

TEST(LockRemovalTextsTest, TheResultSaysWhatWentAndWhyALockStayed) {
    using Result = AppModel::LockRemovalResult;
    const auto left = lock("old-laptop", 3 * 86400, true);
    // Not stale and only 90 seconds old, with a process ID; the result calls its renewal “a moment
    // ago” and leaves it in place.
    const auto live = lock("studio", 90, false, 77);
    struct Case {
        const char* label;
        Result result;
        const char* sentence;
    } cases[] = {
        {"removed", Result{{{left}, {}}, std::nullopt},
         "Removed the lock that “old-laptop” left on “NAS”. Backups and checks of it can run "
         "again."},
        {"removed, another run holds its own", Result{{{left}, {live}}, std::nullopt},
         "Removed the lock that “old-laptop” left on “NAS”. A run on “studio” renewed its lock "
         "on “NAS” a moment ago, so it is still going: Stowlark leaves that lock alone and waits "
         "for the run to finish."},
        {"held by a running process", Result{{{}, {live}}, std::nullopt},
         "A run on “studio” renewed its lock on “NAS” a moment ago, so it is still going: "
         "Stowlark leaves that lock alone and waits for the run to finish."},
        {"gone before", Result{{{}, {}}, std::nullopt},
         "“NAS” holds no lock any more: backups and checks of it can run again."},
        {"still there", Result{{{}, {left}}, std::nullopt},
         "The lock on “NAS” is still there. Try again, or export diagnostics from the Log "
         "section."},
        {"could not run", Result{{}, "Stowlark could not reach this backup destination."},
         "The lock on “NAS” could not be removed. Stowlark could not reach this backup "
         "destination."},
    };
    // Six outcomes: removed, removed while a live lock remains, only a live lock, no lock at all,
    // a stale lock still there, and an error, which is quoted after the failure sentence.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(LockRemovalTexts::result(nas(), c.result, now).toStdString(), c.sentence);
    }
}

} // namespace
} // namespace stowlark
