/*
 * Runs SnapshotService against a real btrfs subvolume through BtrfsSnapshotBackend. The tests
 * check that the view is read-only and frozen at begin, and that restic backs up the translated
 * paths with the service's excludes. They check that concurrent begins make one snapshot, removed
 * once. A helper re-runs this binary as a child that holds a snapshot until killed, to show the
 * next begin cleans up what a crashed process left in the ledger. A wrapper around btrfs that
 * deletes as an unprivileged user makes removal fail for real, to show the entry survives until a
 * later clean-up.
 */
#include "orchestration/snapshots/SnapshotService.hpp"

#include "engine/driver/ResticDriver.hpp"
#include "orchestration/snapshots/BtrfsSnapshotBackend.hpp"
#include "orchestration/snapshots/SnapshotDateStamp.hpp"
#include "platform/snapshots/FileSystemPlace.hpp"
#include "tests/support/ResticTestSupport.hpp"
#include "tests/support/SnapshotTestSupport.hpp"
#include "tests/support/SnapshotTier.hpp"
#include "tests/support/TestSupport.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <latch>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Used to copy this process's environment into the holder child.
extern char** environ;

namespace stowlark {
namespace {

namespace fs = std::filesystem;
using test::snapshotOf;
using namespace std::chrono_literals;

// Carries the support folder to the holder child; the holder test asserts it is set.
constexpr const char* holderVariable = "STOWLARK_TEST_HOLDER_SUPPORT";

/// CountingBackend passes every step to the real backend and counts creations and removals.
class CountingBackend final : public SnapshotBackend {
public:
    explicit CountingBackend(std::shared_ptr<SnapshotBackend> backend)
        : backend_(std::move(backend)) {}

    std::optional<std::string> unavailableReason() const override {
        return backend_->unavailableReason();
    }
    fs::path volume() const override { return backend_->volume(); }
    std::string toolName() const override { return backend_->toolName(); }
    std::vector<std::string> list() override { return backend_->list(); }
    std::string create() override {
        ++creations;
        return backend_->create();
    }
    fs::path makeVisible(const std::string& date) override { return backend_->makeVisible(date); }
    std::optional<std::string> remove(const std::string& date) override {
        ++removals;
        return backend_->remove(date);
    }

    // Atomic because begin runs on two threads in the overlap test.
    std::atomic<int> creations = 0;
    std::atomic<int> removals = 0;

private:
    std::shared_ptr<SnapshotBackend> backend_;
};

// The data folder lies inside the snapshotted subvolume, as a data folder lies in the home
// subvolume, so every snapshot holds an empty place for the snapshot folder.
class SnapshotServiceSnapshotTest : public ::testing::Test {
protected:
    // The tool path can be swapped for a wrapper script, as the refused-removal test does.
    std::shared_ptr<SnapshotBackend> btrfs(const std::string& tool = "/usr/bin/btrfs") const {
        return std::make_shared<BtrfsSnapshotBackend>(subvolume, snapshotFolder, tool);
    }

    // One attempt and a pause callback that fails the test: with a single attempt no pause may
    // ever happen.
    std::unique_ptr<SnapshotService> makeService(std::shared_ptr<SnapshotBackend> backend) {
        return std::make_unique<SnapshotService>(
            snapshotFolder, support / "snapshots-in-flight.json", std::move(backend), 1,
            [this](const std::string& message) { warnings.push_back(message); },
            [](double) { ADD_FAILURE() << "paused"; });
    }

    std::string ledgerText() const { return test::readFile(support / "snapshots-in-flight.json"); }

    // Snapshots are named by their date stamps, and sorting makes the comparisons order-free.
    std::vector<std::string> snapshotsOnDisk() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(snapshotFolder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    /// inView is where a path of the workspace lies inside a snapshot's view.
    fs::path inView(const MountedSnapshot& snapshot, const std::string& name) const {
        // Example: with the workspace at subvolume/w, "notes/today.txt" becomes
        // mountPoint/w/notes/today.txt.
        return snapshot.mountPoint / (workspace / name).lexically_relative(subvolume);
    }

    // Members are initialized in this order: each later path is built from the one before.
    const fs::path subvolume = test::btrfsSubvolume();
    const test::BtrfsWorkspace workspace{subvolume};
    const fs::path support = workspace / "support";
    const fs::path snapshotFolder = support / "snapshot";
    std::vector<std::string> warnings;
};

TEST_F(SnapshotServiceSnapshotTest, MakesAReadOnlyViewOfTheSubvolumeAndRemovesIt) {
    auto service = makeService(btrfs());
    const auto mode = service->begin();
    const auto snapshot = snapshotOf(mode);
    EXPECT_TRUE(isSnapshotDateStamp(snapshot.date));
    EXPECT_EQ(snapshot.mountPoint, snapshotFolder / snapshot.date);
    // The view must be a mount with a device of its own, not a plain folder.
    EXPECT_TRUE(hasOwnDevice(snapshot.mountPoint));
    EXPECT_EQ(test::readFile(snapshot.mountPoint / "documents/readme.txt"),
              "hello from the subvolume\n");
    EXPECT_EQ(ledgerText(), "[\"" + snapshot.date + "\"]");

    const auto intruder = snapshot.mountPoint / "documents/intruder.txt";
    const int fd = ::open(intruder.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    // errno is read at once, before any other call can change it.
    const int error = errno;
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(error, EROFS);
    EXPECT_EQ(::rename((snapshot.mountPoint / "documents/readme.txt").c_str(),
                       (snapshot.mountPoint / "documents/moved.txt").c_str()),
              -1);

    service->end(mode);
    EXPECT_FALSE(fs::exists(snapshot.mountPoint));
    EXPECT_EQ(ledgerText(), "[]");
    EXPECT_TRUE(warnings.empty());
}

// Edits, deletions and new files after begin must not reach the view, while the live file keeps
// its new text.
TEST_F(SnapshotServiceSnapshotTest, AFileChangedAfterBeginIsUnchangedInTheView) {
    test::writeFile(workspace / "notes/today.txt", "before");
    test::writeFile(workspace / "notes/old.txt", "soon deleted");
    auto service = makeService(btrfs());
    const auto mode = service->begin();
    const auto snapshot = snapshotOf(mode);

    test::writeFile(workspace / "notes/today.txt", "after");
    fs::remove(workspace / "notes/old.txt");
    test::writeFile(workspace / "notes/new.txt", "written later");

    EXPECT_EQ(test::readFile(inView(snapshot, "notes/today.txt")), "before");
    EXPECT_EQ(test::readFile(inView(snapshot, "notes/old.txt")), "soon deleted");
    EXPECT_FALSE(fs::exists(inView(snapshot, "notes/new.txt")));
    EXPECT_EQ(test::readFile(workspace / "notes/today.txt"), "after");
    service->end(mode);
}

TEST_F(SnapshotServiceSnapshotTest, ResticBacksUpTheTranslatedPathsAsTheyWereAtBegin) {
    test::writeFile(workspace / "notes/today.txt", "before");
    test::writeFile(workspace / "notes/skip.tmp", "left out by an absolute pattern");
    auto service = makeService(btrfs());
    const auto mode = service->begin();
    const auto snapshot = snapshotOf(mode);
    test::writeFile(workspace / "notes/today.txt", "after");

    std::vector<std::string> paths;
    for (const auto& source : {subvolume / "documents", workspace.path()}) {
        // Both the subvolume's own folder and the workspace must have a place in the view.
        const auto translated = service->translate(source.string(), snapshot);
        ASSERT_TRUE(translated.has_value()) << source;
        paths.push_back(*translated);
    }
    ExcludeRuleSet rules;
    rules.patterns = {(workspace / "notes/skip.tmp").string()};

    const test::TemporaryFolder resticFolder;
    ResticDriver driver(test::resticExecutable, resticFolder / "cache");
    const ResticRepositoryReference repository{(resticFolder / "repo").string(), "tier", {}};
    driver.initializeRepository(repository);
    // The excludes are built for the snapshot mode. The skip.tmp pattern is rewritten into the
    // view, and the snapshot folder inside the view is left out.
    const auto result =
        driver.backup(repository, paths, service->excludes(rules, mode), {}, {}, false, false);
    // end runs before the ASSERTs so the snapshot is removed even if one of them stops the test.
    service->end(mode);
    ASSERT_TRUE(result.snapshotID.has_value());
    EXPECT_FALSE(result.wasIncomplete());

    std::vector<std::string> stored;
    for (const auto& node : driver.list(repository, *result.snapshotID, std::nullopt, true)) {
        stored.push_back(node.path);
    }
    const auto has = [&](const fs::path& path) {
        return std::find(stored.begin(), stored.end(), path.string()) != stored.end();
    };
    EXPECT_TRUE(has(snapshot.mountPoint / "documents/readme.txt"));
    EXPECT_TRUE(has(inView(snapshot, "notes/today.txt")));
    EXPECT_FALSE(has(inView(snapshot, "notes/skip.tmp")));
    // support is stored but its snapshot folder is not, because of the snapshot folder exclude.
    EXPECT_TRUE(has(inView(snapshot, "support")));
    EXPECT_FALSE(has(inView(snapshot, "support/snapshot")));

    driver.dump(repository, *result.snapshotID, inView(snapshot, "notes/today.txt").string(),
                resticFolder / "today.txt");
    // The stored file has the text from before begin, not the later edit.
    EXPECT_EQ(test::readFile(resticFolder / "today.txt"), "before");
}

// The latch releases both threads into begin together, so one of them must join the other's
// creation.
TEST_F(SnapshotServiceSnapshotTest, OverlappingBackupsShareOneSnapshotRemovedExactlyOnce) {
    const auto backend = std::make_shared<CountingBackend>(btrfs());
    auto service = makeService(backend);
    std::latch start(2);
    const auto beginTogether = [&] {
        start.arrive_and_wait();
        return service->begin();
    };
    auto first = std::async(std::launch::async, beginTogether);
    auto second = std::async(std::launch::async, beginTogether);
    const auto a = first.get();
    const auto b = second.get();
    const auto snapshot = snapshotOf(a);
    EXPECT_EQ(b, a);
    EXPECT_EQ(backend->creations, 1);
    EXPECT_EQ(service->activeUserCount(), 2);
    EXPECT_EQ(snapshotsOnDisk(), std::vector<std::string>{snapshot.date});

    service->end(a);
    EXPECT_TRUE(fs::exists(snapshot.mountPoint / "documents/readme.txt"));
    EXPECT_EQ(backend->removals, 0);
    service->end(b);
    // The repeated end must not remove a second time.
    service->end(b);
    EXPECT_EQ(backend->removals, 1);
    EXPECT_TRUE(snapshotsOnDisk().empty());
    EXPECT_EQ(ledgerText(), "[]");
}

// Re-runs this test binary via /proc/self/exe, limited to the disabled holder test. It passes the
// current environment plus holderVariable naming the support folder, and sends stdout to
// /dev/null. It returns the child's pid, or -1 if the spawn failed.
pid_t startHolder(const fs::path& support) {
    const auto self = fs::read_symlink("/proc/self/exe").string();
    std::vector<std::string> arguments = {
        self, "--gtest_also_run_disabled_tests",
        "--gtest_filter=SnapshotServiceHolder.DISABLED_HoldsASnapshotUntilKilled"};
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        variables.emplace_back(*variable);
    }
    variables.push_back(std::string(holderVariable) + "=" + support.string());
    // posix_spawn takes char* arrays ending in nullptr; the lists point into arguments and
    // variables, which must outlive the spawn call.
    const auto pointers = [](std::vector<std::string>& texts) {
        std::vector<char*> list;
        for (auto& text : texts) {
            list.push_back(text.data());
        }
        list.push_back(nullptr);
        return list;
    };
    auto argv = pointers(arguments);
    auto envp = pointers(variables);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int status =
        ::posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(status, 0);
    return status == 0 ? pid : -1;
}

// Run only by the clean-up test, in a process of its own, which it kills while the
// snapshot is held.
TEST(SnapshotServiceHolder, DISABLED_HoldsASnapshotUntilKilled) {
    // Writes "holding" when begin got a snapshot, or else the fallback's warning, which the
    // parent's check then shows. It then pauses forever, so only a kill ends it, leaving the
    // snapshot and its ledger entry behind.
    const char* support = std::getenv(holderVariable);
    ASSERT_NE(support, nullptr);
    const fs::path folder = support;
    SnapshotService service(
        folder / "snapshot", folder / "snapshots-in-flight.json",
        std::make_shared<BtrfsSnapshotBackend>(test::btrfsSubvolume(), folder / "snapshot"), 1);
    const auto mode = service.begin();
    test::writeFile(folder / "holder-ready", mode.warning().value_or("holding"));
    for (;;) {
        ::pause();
    }
}

TEST_F(SnapshotServiceSnapshotTest, CleansUpWhatAKilledProcessLeftBehind) {
    const pid_t holder = startHolder(support);
    ASSERT_GT(holder, 0);
    // Polls for up to 60 seconds, 1200 times 50 ms, for the ready file.
    for (int i = 0; i < 1200 && !fs::exists(support / "holder-ready"); ++i) {
        std::this_thread::sleep_for(50ms);
    }
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ASSERT_EQ(test::readFile(support / "holder-ready"), "holding");
    const auto orphans = snapshotsOnDisk();
    ASSERT_EQ(orphans.size(), 1u);
    // The orphan is still on disk and still in the ledger.
    EXPECT_EQ(ledgerText(), "[\"" + orphans[0] + "\"]");

    // A new snapshot gets a stamp of its own.
    while (snapshotDateStamp(std::chrono::system_clock::now()) == orphans[0]) {
        std::this_thread::sleep_for(50ms);
    }
    // This begin's clean-up must remove the orphan named in the ledger before creating, leaving
    // only the new snapshot.
    auto service = makeService(btrfs());
    const auto mode = service->begin();
    const auto snapshot = snapshotOf(mode);
    EXPECT_EQ(snapshotsOnDisk(), std::vector<std::string>{snapshot.date});
    EXPECT_EQ(ledgerText(), "[\"" + snapshot.date + "\"]");
    service->end(mode);
    EXPECT_TRUE(snapshotsOnDisk().empty());
    EXPECT_EQ(ledgerText(), "[]");
}

TEST_F(SnapshotServiceSnapshotTest, ARefusedRemovalKeepsItsLedgerEntryForTheNextCleanUp) {
    // Removal runs as an unprivileged user on a file system mounted without
    // user_subvol_rm_allowed; everything else runs as the test does.
    const test::TemporaryFolder tools;
    const auto unprivileged = tools / "btrfs-removing-as-nobody";
    // Only "subvolume delete" runs as user and group 65534 with no supplementary groups; every
    // other command runs the real btrfs directly.
    test::writeFile(unprivileged, "#!/bin/sh\n"
                                  "if [ \"$1\" = subvolume ] && [ \"$2\" = delete ]; then\n"
                                  "    exec /usr/bin/setpriv --reuid=65534 --regid=65534 "
                                  "--clear-groups /usr/bin/btrfs \"$@\"\n"
                                  "fi\n"
                                  "exec /usr/bin/btrfs \"$@\"\n");
    // The script must be executable, and the workspace must be enterable by others so the
    // unprivileged delete can reach it.
    fs::permissions(unprivileged, fs::perms::owner_all | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read |
                                      fs::perms::others_exec);
    fs::permissions(workspace.path(), fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::add);

    auto refused = makeService(btrfs(unprivileged.string()));
    const auto mode = refused->begin();
    const auto snapshot = snapshotOf(mode);
    // The snapshot folder is the owner's alone; the unprivileged remover must reach the
    // subvolume for btrfs itself to refuse.
    ASSERT_EQ(snapshot.mountPoint.string().rfind(workspace.path().string() + "/", 0), 0u);
    // Opens each folder from the view's parent up to the workspace to others.
    for (auto folder = snapshot.mountPoint.parent_path(); folder != workspace.path();
         folder = folder.parent_path()) {
        fs::permissions(folder, fs::perms::others_read | fs::perms::others_exec,
                        fs::perm_options::add);
    }
    // The removal is refused, so the snapshot stays on disk, its ledger entry stays, and exactly
    // one warning names it with the tool's error.
    refused->end(mode);
    EXPECT_TRUE(fs::exists(snapshot.mountPoint / "documents/readme.txt"));
    EXPECT_EQ(ledgerText(), "[\"" + snapshot.date + "\"]");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("Could not remove the local snapshot " + snapshot.date),
              std::string::npos)
        << warnings[0];
    EXPECT_NE(warnings[0].find("Operation not permitted"), std::string::npos) << warnings[0];

    while (snapshotDateStamp(std::chrono::system_clock::now()) == snapshot.date) {
        std::this_thread::sleep_for(50ms);
    }
    // With the normal tool, this begin's clean-up removes the kept snapshot, and its own end
    // removes the new one.
    auto service = makeService(btrfs());
    service->end(service->begin());
    EXPECT_TRUE(snapshotsOnDisk().empty());
    EXPECT_EQ(ledgerText(), "[]");
}

} // namespace
} // namespace stowlark
