/*
 * Drives SnapshotService's begin and end against a stub backend that records each call in order.
 * Overlapping begins share one snapshot, counted by activeUserCount, and only the last end removes
 * it. A JSON ledger of snapshots in flight is written before a snapshot is used and cleared after
 * removal. Its entries are removed in order before the next creation. Failures fall back to a
 * live-filesystem mode with a reason, after paused retries. A begin that arrives during a creation
 * waits and shares its result. Warnings and pauses are collected through callbacks instead of
 * being logged or slept.
 */
#include "orchestration/snapshots/SnapshotService.hpp"

#include "engine/process/SystemCommand.hpp"
#include "tests/support/FileModes.hpp"
#include "tests/support/SnapshotTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <future>
#include <gtest/gtest.h>

namespace stowlark {
namespace {

namespace fs = std::filesystem;
using test::snapshotOf;
using Calls = std::vector<std::string>;

// The date the stub's first creation answers; the refused-removal test shows its next creation
// answering 2025-03-14-093011.
constexpr const char* first = "2025-03-14-093010";

// A snapshot mode yields a placeholder, so comparing it with an expected reason fails visibly.
std::string reasonOf(const ConsistencyMode& mode) {
    const auto* live = mode.get_if<ConsistencyMode::LiveFilesystem>();
    return live ? live->reason : "<snapshot>";
}

class SnapshotServiceTest : public ::testing::Test {
protected:
    // Attempts default to 3. The warning and pause callbacks record into the fixture, so retries
    // cost no real time. waiting is called when a begin starts waiting on another's creation,
    // which the concurrency tests use as their signal.
    std::unique_ptr<SnapshotService> makeService(int attempts = 3,
                                                 SnapshotService::Waiting waiting = {}) {
        return std::make_unique<SnapshotService>(
            folder / "support/snapshot", ledger(), backend, attempts,
            [this](const std::string& message) { warnings.push_back(message); },
            [this](double seconds) { pauses.push_back(seconds); }, std::move(waiting));
    }

    fs::path ledger() const { return folder / "support/snapshots-in-flight.json"; }
    std::string ledgerText() const {
        // "<no file>" keeps a missing ledger apart from an empty list "[]".
        return fs::exists(ledger()) ? test::readFile(ledger()) : "<no file>";
    }

    test::TemporaryFolder folder;
    std::shared_ptr<test::StubSnapshotBackend> backend =
        std::make_shared<test::StubSnapshotBackend>();
    std::vector<std::string> warnings;
    std::vector<double> pauses;
};

TEST_F(SnapshotServiceTest, OverlappingBackupsShareTheSnapshotAndTheLastOneRemovesIt) {
    auto service = makeService();
    const auto a = service->begin();
    const auto b = service->begin();
    const auto snapshot = snapshotOf(a);
    EXPECT_EQ(b, a);
    EXPECT_EQ(snapshot.date, first);
    EXPECT_EQ(snapshot.name, first);
    EXPECT_EQ(snapshot.mountPoint, "/proc");
    EXPECT_EQ(service->activeUserCount(), 2);
    // The ledger records the date as soon as the snapshot is made, before any end.
    EXPECT_EQ(ledgerText(), "[\"2025-03-14-093010\"]");

    service->end(a);
    EXPECT_EQ(service->activeUserCount(), 1);
    // The snapshot stays in the stub while b still uses it.
    EXPECT_EQ(backend->existing(), Calls{first});
    service->end(b);
    EXPECT_EQ(service->activeUserCount(), 0);
    // An answer ended twice removes nothing more.
    service->end(b);
    // One list and one create serve both begins, and only one remove follows despite three ends.
    EXPECT_EQ(backend->calls(), (Calls{"list", "create", "makeVisible 2025-03-14-093010",
                                       "remove 2025-03-14-093010"}));
    EXPECT_EQ(ledgerText(), "[]");
    EXPECT_TRUE(warnings.empty());
}

// Under umask 0 default modes would be open to everyone. Modes 0600 and 0700 show the service sets
// them itself. The braces restore the umask before the checks.
TEST_F(SnapshotServiceTest, TheLedgerAndItsFolderAreOwnerOnlyWhateverTheUmask) {
    auto service = makeService();
    {
        const test::ScopedUmask open(0);
        service->end(service->begin());
    }
    EXPECT_EQ(test::modeOf(ledger()), 0600u);
    EXPECT_EQ(test::modeOf(ledger().parent_path()), 0700u);
}

// The live mode has no snapshot, so ending it touches neither the backend nor the ledger.
TEST_F(SnapshotServiceTest, EndingTheLiveFileSystemRunsNothing) {
    makeService()->end(ConsistencyMode::liveFilesystem("whatever"));
    EXPECT_TRUE(backend->calls().empty());
    EXPECT_EQ(ledgerText(), "<no file>");
}

// Three attempts give two pauses, 5 then 10 seconds, and none after the last failure. The reason
// answered is the last attempt's, the command timeout, not the earlier creation errors.
TEST_F(SnapshotServiceTest, EveryAttemptFailingAnswersTheLastReasonAfterGrowingPauses) {
    int attempt = 0;
    backend->setOnCreate([&attempt] {
        if (++attempt < 3) {
            throw SnapshotError::creationFailed("attempt " + std::to_string(attempt));
        }
        throw SystemCommand::CommandError::timedOut("/usr/bin/btrfs", 300);
    });
    const auto mode = makeService()->begin();
    EXPECT_EQ(pauses, (std::vector<double>{5, 10}));
    EXPECT_EQ(mode, ConsistencyMode::liveFilesystem("/usr/bin/btrfs did not finish within 300s"));
    EXPECT_FALSE(mode.isConsistent());
    // A snapshot was possible here and failed: the line stays a warning.
    EXPECT_TRUE(mode.snapshotWasPossible());
    EXPECT_EQ(mode.warning(),
              "Backed up from the live disk rather than a snapshot (/usr/bin/btrfs did not finish "
              "within 300s). Files being written during the backup may be captured mid-change.");
    // A snapshot mode carries no warning.
    EXPECT_EQ(ConsistencyMode::snapshot({}).warning(), std::nullopt);
}

// The creation answers a date that list showed before, so the snapshot is treated as someone
// else's. Nothing is recorded in the ledger and end removes nothing.
TEST_F(SnapshotServiceTest, ASnapshotThatExistedBeforeIsUsedButNeverRemoved) {
    backend->setExisting({first});
    backend->setNextDate(first);
    auto service = makeService();
    const auto mode = service->begin();
    EXPECT_EQ(snapshotOf(mode).date, first);
    service->end(mode);
    EXPECT_EQ(backend->calls(), (Calls{"list", "create", "makeVisible 2025-03-14-093010"}));
    EXPECT_EQ(backend->existing(), Calls{first});
    EXPECT_EQ(ledgerText(), "<no file>");
}

// With one attempt, an unreadable creation answer falls straight back to the live disk.
TEST_F(SnapshotServiceTest, ACreationAnsweringNoDateStampAnswersTheLiveDisk) {
    backend->setNextDate("snapshot made");
    const auto mode = makeService(1)->begin();
    EXPECT_EQ(reasonOf(mode), "could not read the snapshot date from: snapshot made");
    // Nothing is shown or recorded under a name that is not a date stamp.
    EXPECT_EQ(backend->calls(), (Calls{"list", "create"}));
    EXPECT_EQ(ledgerText(), "<no file>");
}

// The view is a plain folder, not a mount, so begin fails after makeVisible. It removes the
// snapshot it just made. The ledger text "[]" shows the entry was written and then cleared.
TEST_F(SnapshotServiceTest, AViewWithoutADeviceOfItsOwnFailsAndTheNewSnapshotGoes) {
    fs::create_directories(folder / "plain");
    backend->setView(folder / "plain");
    const auto mode = makeService(1)->begin();
    EXPECT_EQ(reasonOf(mode),
              "could not mount the snapshot: stub reported success but nothing is mounted");
    EXPECT_EQ(backend->calls(), (Calls{"list", "create", "makeVisible 2025-03-14-093010",
                                       "remove 2025-03-14-093010"}));
    EXPECT_EQ(ledgerText(), "[]");
}

TEST_F(SnapshotServiceTest, ABeginDuringCreationWaitsAndJoinsIt) {
    // A stale ledger entry makes the first begin clean up first, so a second begin that did not
    // wait would show its own remove, list and create.
    test::writeFile(ledger(), "[\"2025-01-01-000000\"]");
    backend->setExisting({"2025-01-01-000000"});
    std::promise<void> creating;
    std::promise<void> release;
    auto released = release.get_future().share();
    backend->setOnCreate([&creating, released] {
        creating.set_value();
        released.wait();
    });
    std::promise<void> waiting;
    auto service = makeService(3, [&waiting] { waiting.set_value(); });
    auto firstBegin = std::async(std::launch::async, [&] { return service->begin(); });
    // Once creating is set, the first begin is inside create and blocked on release.
    creating.get_future().wait();
    // With the hook cleared, a second begin that created anyway would not block and would show up
    // as extra calls rather than hang.
    backend->setOnCreate({});
    auto secondBegin = std::async(std::launch::async, [&] { return service->begin(); });
    // Had the second call not waited, it would clean up and create meanwhile.
    waiting.get_future().wait();
    // Released only after the second begin has signalled that it waits.
    release.set_value();
    const auto a = firstBegin.get();
    const auto b = secondBegin.get();
    EXPECT_EQ(b, a);
    EXPECT_EQ(snapshotOf(a).date, first);
    // Both begins count as users of the one snapshot.
    EXPECT_EQ(service->activeUserCount(), 2);
    EXPECT_EQ(backend->calls(), (Calls{"remove 2025-01-01-000000", "list", "create",
                                       "makeVisible 2025-03-14-093010"}));
    EXPECT_EQ(ledgerText(), "[\"2025-03-14-093010\"]");
}

// The waiting begin gets the same fallback and reason as the failed creation, and it does not try
// a creation of its own.
TEST_F(SnapshotServiceTest, ABeginDuringAFailingCreationSharesItsReason) {
    std::promise<void> creating;
    std::promise<void> release;
    auto released = release.get_future().share();
    backend->setOnCreate([&creating, released] {
        creating.set_value();
        released.wait();
        throw SnapshotError::creationFailed("no space");
    });
    std::promise<void> waiting;
    auto service = makeService(1, [&waiting] { waiting.set_value(); });
    auto firstBegin = std::async(std::launch::async, [&] { return service->begin(); });
    creating.get_future().wait();
    auto secondBegin = std::async(std::launch::async, [&] { return service->begin(); });
    waiting.get_future().wait();
    release.set_value();
    const auto expected =
        ConsistencyMode::liveFilesystem("could not create a local snapshot: no space");
    EXPECT_EQ(firstBegin.get(), expected);
    EXPECT_EQ(secondBegin.get(), expected);
    EXPECT_EQ(backend->calls(), (Calls{"list", "create"}));
}

TEST_F(SnapshotServiceTest, ARefusedRemovalKeepsItsLedgerEntryUntilARemovalSucceeds) {
    auto service = makeService();
    // The stub refuses to remove this date, as the real tool does with "Operation not permitted".
    backend->setRefusing({first});
    const auto a = service->begin();
    service->end(a);
    EXPECT_EQ(ledgerText(), "[\"2025-03-14-093010\"]");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Could not remove the local snapshot 2025-03-14-093010; it will be "
                           "tried again before the next snapshot: Operation not permitted");

    // The next begin's clean-up is refused too and keeps it; the one after removes it.
    const auto b = service->begin();
    // The new snapshot is appended after the entry still kept from the refused removal.
    EXPECT_EQ(ledgerText(), "[\"2025-03-14-093010\",\"2025-03-14-093011\"]");
    EXPECT_EQ(warnings.size(), 2u);
    backend->setRefusing({});
    service->end(b);
    // After refusals stop, end(b) removes 093011 and the next begin's clean-up removes 093010.
    // That begin's own snapshot is removed by its end, and no warning is added.
    service->end(service->begin());
    EXPECT_EQ(ledgerText(), "[]");
    EXPECT_TRUE(backend->existing().empty());
    EXPECT_EQ(warnings.size(), 2u);
}

// Entries are removed in ledger order, before list and create. Afterwards the ledger holds only
// the new date, and the entry that is no date stamp is not kept.
TEST_F(SnapshotServiceTest, CleanUpRemovesTheRecordedSnapshotsInOrderBeforeCreating) {
    test::writeFile(ledger(), "[\"2025-01-01-000002\",\"../../home\",\"2025-01-01-000001\"]");
    makeService()->begin();
    // An entry that is no date stamp is never handed to the tool as a path.
    EXPECT_EQ(backend->calls(), (Calls{"remove 2025-01-01-000002", "remove 2025-01-01-000001",
                                       "list", "create", "makeVisible 2025-03-14-093010"}));
    EXPECT_EQ(ledgerText(), "[\"2025-03-14-093010\"]");
}

// A ledger that is missing, not JSON, not an array, or holds a non-string is ignored: nothing is
// removed. Since creation fails, the file is left exactly as it was.
TEST_F(SnapshotServiceTest, AMissingOrDamagedLedgerCleansUpNothingAndStaysAsItIs) {
    backend->setOnCreate([] { throw SnapshotError::creationFailed("refused"); });
    const struct Case {
        const char* label;
        std::optional<std::string> text;
    } cases[] = {
        {"no file", std::nullopt},
        {"not JSON", "2025-01-01-000001"},
        {"an object", "{\"dates\":[\"2025-01-01-000001\"]}"},
        {"a number among the dates", "[\"2025-01-01-000001\",3]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case starts from its own ledger text, not the previous case's.
        fs::remove(ledger());
        if (c.text) {
            test::writeFile(ledger(), *c.text);
        }
        const auto before = backend->calls().size();
        makeService(1)->begin();
        // Two calls per case: list and create, with no remove.
        EXPECT_EQ(backend->calls().size(), before + 2) << "only list and create";
        EXPECT_EQ(ledgerText(), c.text.value_or("<no file>"));
    }
}

// The service has no user for either snapshot. Ending one it never recorded removes nothing;
// ending one the ledger holds removes it and clears the entry.
TEST_F(SnapshotServiceTest, EndingASnapshotNotInUseRemovesItOnlyWhenTheLedgerHoldsIt) {
    test::writeFile(ledger(), "[\"2025-01-01-000001\"]");
    auto service = makeService();
    const auto recorded = MountedSnapshot{"2025-01-01-000001", "2025-01-01-000001", "/proc", {}};
    const auto foreign = MountedSnapshot{"2025-01-01-000002", "2025-01-01-000002", "/proc", {}};
    service->end(ConsistencyMode::snapshot(foreign));
    service->end(ConsistencyMode::snapshot(recorded));
    EXPECT_EQ(backend->calls(), Calls{"remove 2025-01-01-000001"});
    EXPECT_EQ(ledgerText(), "[]");
}

} // namespace
} // namespace stowlark
