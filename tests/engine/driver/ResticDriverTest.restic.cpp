#include "engine/driver/ResticDriver.hpp"
#include "engine/process/LeftoverFolders.hpp"

#include "tests/support/ReadOnlyMount.hpp"
#include "tests/support/ResticTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <iostream>
#include <mutex>
#include <sys/file.h>
#include <sys/mount.h>
#include <thread>
#include <unistd.h>

namespace stowlark {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using test::expectError;
using test::filesUnder;
using test::ReadOnlyMount;
using test::SourceTree;

const std::string& restic = test::resticExecutable;
constexpr const char* password = "fixture password";
constexpr const char* globFileName = SourceTree::globFileName;
constexpr int smallFileCount = SourceTree::smallFileCount;

// Fixture is one repository with one snapshot of a small tree, made once per machine and
// shared by every test process (opening costs ~0.5 s, init ~2.3 s); each test copies it.
struct Fixture {
    fs::path repository;
    fs::path source;
    std::string snapshot;
};

const Fixture& fixture() {
    static const Fixture shared = [] {
        const fs::path root = fs::temp_directory_path() / "stowlark-driver-fixture-1";
        Fixture made{root / "repo", root / "src", {}};
        const std::string lockPath = root.string() + ".lock";
        const int lock = ::open(lockPath.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
        ::flock(lock, LOCK_EX);
        if (!fs::exists(root / "snapshot")) {
            fs::remove_all(root);
            SourceTree::write(made.source);
            ResticDriver driver(restic, root / "cache");
            const ResticRepositoryReference repository{made.repository.string(), password, {}};
            driver.initializeRepository(repository);
            driver.backup(repository, {made.source.string()}, {}, {"fixture"}, "fixture-host",
                          false, false);
            test::writeFile(root / "snapshot", driver.listSnapshots(repository).at(0).id);
        }
        made.snapshot = test::readFile(root / "snapshot");
        ::close(lock);
        return made;
    }();
    return shared;
}

class ResticDriverResticTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy(fixture().repository, repositoryPath(), fs::copy_options::recursive);
        repository = {repositoryPath().string(), password, {}};
    }

    fs::path repositoryPath() const { return folder / "repo"; }
    std::string snapshot() const { return fixture().snapshot; }
    fs::path fixtureFile(const std::string& relative) const { return fixture().source / relative; }

    // largestPack is the repository's data pack holding the big file.
    fs::path largestPack() const {
        auto packs = filesUnder(repositoryPath() / "data");
        return *std::max_element(packs.begin(), packs.end(), [](const auto& a, const auto& b) {
            return fs::file_size(a) < fs::file_size(b);
        });
    }

    // slowSource is a file that a throttled backup uploads for about a minute, holding its
    // lock all the while.
    fs::path slowSource() const {
        const auto source = folder / "slow";
        test::writeFile(source / "random.bin", test::pseudoRandomBytes(4 * 1024 * 1024, 99));
        return source;
    }

    ResticGlobalOptions throttled() const {
        auto options = driver.globalOptions();
        // Fast enough to write the lock file at once: restic 0.14 interrupted while it
        // writes its lock hangs in its clean-up until it is killed, and leaves the lock.
        options.uploadLimitKiBps = 64;
        return options;
    }

    // resticAsNobody is restic running as nobody, which owns the repository.
    fs::path resticAsNobody() const {
        fs::permissions(folder.path(),
                        fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        test::giveToNobody(repositoryPath());
        return test::writeResticAsNobody(folder.path());
    }

    // sourceWithAnUnreadableFile holds "readable.txt" and "secret.txt", which nobody
    // cannot read.
    fs::path sourceWithAnUnreadableFile() const {
        const auto source = folder / "source";
        test::writeFile(source / "readable.txt", "anyone reads this");
        test::writeFile(source / "secret.txt", "nobody reads this");
        fs::permissions(source / "secret.txt", fs::perms::none);
        return source;
    }

    test::TemporaryFolder folder;
    ResticDriver driver{restic, folder / "cache"};
    ResticRepositoryReference repository;
};

TEST_F(ResticDriverResticTest, InitialisesARepositoryAndReadsItsConfiguration) {
    const ResticRepositoryReference fresh{(folder / "fresh").string(), password, {}};
    const auto identifier = driver.initializeRepository(fresh);
    EXPECT_EQ(identifier.size(), 64u) << identifier;
    const auto config = driver.repositoryConfig(fresh, 60);
    EXPECT_EQ(config.id, identifier);
    EXPECT_EQ(config.version, 2);
    EXPECT_TRUE(config.chunkerPolynomial.has_value());
}

TEST_F(ResticDriverResticTest, BacksUpWithExclusionsTagsAndHostAndListsByThem) {
    const auto source = folder / "source";
    test::writeFile(source / "keep.txt", "kept");
    test::writeFile(source / "scratch.tmp", "excluded by pattern");
    test::writeFile(source / "skipped" / ".nobackup", "");
    test::writeFile(source / "skipped" / "inside.txt", "excluded by marker");
    ExcludeRuleSet excludes;
    excludes.patterns = {"*.tmp"};
    excludes.excludeIfPresent = {".nobackup"};
    Atomic<int> progress{0};

    const auto result =
        driver.backup(repository, {source.string()}, excludes, {"one", "two"}, "host-a", true,
                      false, [&](const ResticStatus&) { progress.withLock([](int& n) { ++n; }); });
    EXPECT_FALSE(result.wasIncomplete());
    // restic keeps the marker file of a folder it leaves out.
    EXPECT_EQ(result.filesNew, 2);
    EXPECT_GT(progress.withLock([](int& n) { return n; }), 0);
    ASSERT_TRUE(result.snapshotID.has_value());

    const auto mine = driver.listSnapshots(repository, "host-a", {source.string()}, {"one"});
    ASSERT_EQ(mine.size(), 1u);
    // restic 0.14's summary names the snapshot by its short identifier.
    EXPECT_TRUE(mine[0].id.starts_with(*result.snapshotID));
    EXPECT_EQ(mine[0].tags, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(driver.listSnapshots(repository).size(), 2u);
    EXPECT_TRUE(driver.listSnapshots(repository, "elsewhere").empty());
    EXPECT_TRUE(driver.listSnapshots(repository, std::nullopt, {}, {"three"}).empty());

    std::vector<std::string> names;
    for (const auto& node : driver.list(repository, mine[0].id, std::nullopt, true)) {
        names.push_back(node.name);
    }
    EXPECT_NE(std::find(names.begin(), names.end(), "keep.txt"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "scratch.tmp"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "inside.txt"), names.end());

    driver.backup(repository, {source.string()}, {}, {}, std::nullopt, false, true);
    EXPECT_EQ(driver.listSnapshots(repository).size(), 2u) << "a dry run saves nothing";
}

TEST_F(ResticDriverResticTest, AnUnreadableFileMakesTheBackupIncomplete) {
    const auto source = sourceWithAnUnreadableFile();
    fs::create_directories(folder / "nobody-cache");
    test::giveToNobody(folder / "nobody-cache");
    ResticDriver asNobody(resticAsNobody(), folder / "nobody-cache");

    const auto result =
        asNobody.backup(repository, {source.string()}, {}, {}, std::nullopt, false, false);
    EXPECT_TRUE(result.wasIncomplete());
    ASSERT_EQ(result.unreadableItems.size(), 1u);
    EXPECT_NE(result.unreadableItems[0].find("secret.txt"), std::string::npos);
    EXPECT_EQ(result.filesNew, 1);
    EXPECT_TRUE(result.snapshotID.has_value());
}

TEST_F(ResticDriverResticTest, ListsATreeAndStopsAStreamEarly) {
    const auto docs = driver.list(repository, snapshot(), fixtureFile("docs").string(), false);
    std::vector<std::string> names;
    for (const auto& node : docs) {
        names.push_back(node.name);
    }
    EXPECT_NE(std::find(names.begin(), names.end(), globFileName), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "readme.txt"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "big.bin"), names.end());

    int seen = 0;
    driver.streamList(repository, snapshot(), std::nullopt, true, [&](const ResticNode& node) {
        ++seen;
        return node.name != "many";
    });
    EXPECT_LT(seen, smallFileCount);
    EXPECT_TRUE(filesUnder(repositoryPath() / "locks").empty());

    expectError<StowlarkError::ResticFailed>(
        [&] { driver.list(repository, "deadbeef", std::nullopt, true); });
}

TEST_F(ResticDriverResticTest, MeasuresInEveryStatisticsMode) {
    for (const auto mode : ResticCommand::allStatsModes) {
        SCOPED_TRACE(rawValue(mode));
        const auto stats = driver.stats(repository, {}, mode);
        EXPECT_GT(stats.totalSize, 0);
        const auto one = driver.stats(repository, {snapshot()}, mode);
        EXPECT_GT(one.totalSize, 0);
    }
    // Folders count as files in the restore size.
    EXPECT_GE(driver.stats(repository, {}, ResticCommand::StatsMode::restoreSize).totalFileCount,
              smallFileCount + 3);
}

TEST_F(ResticDriverResticTest, RestoresAllOrOnlyTheIncludedPaths) {
    const auto included = fixtureFile(fs::path("docs") / globFileName).string();
    const auto only = driver.restore(repository, snapshot(), folder / "only", {included}, false);
    const auto restoredFiles = filesUnder(folder / "only");
    ASSERT_EQ(restoredFiles.size(), 1u);
    EXPECT_EQ(restoredFiles[0].filename(), globFileName);
    EXPECT_EQ(only.filesRestored, 1);
    EXPECT_EQ(only.bytesRestored, static_cast<std::int64_t>(fs::file_size(included)));

    const auto all = driver.restore(repository, snapshot(), folder / "all", {}, true);
    EXPECT_EQ(all.filesRestored, smallFileCount + 3);
    EXPECT_GT(all.bytesRestored, 700 * 1024);
    EXPECT_EQ(test::readFile(folder / "all" / fixtureFile("data/big.bin").relative_path()),
              test::readFile(fixtureFile("data/big.bin")));
}

TEST_F(ResticDriverResticTest, ARestoreNeverReplacesWhatAFolderAlreadyHolds) {
    const auto readme = fixtureFile("docs/readme.txt");
    const auto target = folder / "target";
    const auto usersCopy = target / readme.relative_path();
    test::writeFile(usersCopy, "the user's own words");
    test::writeFile(target / "notes.txt", "more of the user's words");

    if (driver.capabilities().restoreOverwrite) {
        // This restic is told never to overwrite: it leaves the file alone and restores none.
        const auto result =
            driver.restore(repository, snapshot(), target, {readme.string()}, false);
        EXPECT_EQ(result.filesRestored, 0);
        EXPECT_EQ(result.totalFiles, 1);
    } else {
        // This one would replace it: the driver refuses before restic starts.
        expectError<StowlarkError::ResticFailed>(
            [&] { driver.restore(repository, snapshot(), target, {readme.string()}, false); });
    }
    EXPECT_EQ(test::readFile(usersCopy), "the user's own words");
    EXPECT_EQ(test::readFile(target / "notes.txt"), "more of the user's words");
    EXPECT_EQ(filesUnder(target).size(), 2u);

    // An empty folder is restored into, and only what the restore wrote is counted.
    const auto empty = folder / "empty";
    fs::create_directories(empty);
    const auto result = driver.restore(repository, snapshot(), empty, {readme.string()}, false);
    EXPECT_EQ(result.filesRestored, 1);
    EXPECT_EQ(result.bytesRestored, static_cast<std::int64_t>(fs::file_size(readme)));
    EXPECT_EQ(test::readFile(empty / readme.relative_path()), test::readFile(readme));
}

TEST_F(ResticDriverResticTest, AnOperationOnAnUnknownSnapshotFails) {
    const std::string unknown = "deadbeef";
    struct Case {
        const char* label;
        std::function<void()> operation;
    };
    for (const auto& c : std::vector<Case>{
             {"ls", [&] { driver.list(repository, unknown, std::nullopt, true); }},
             {"stats",
              [&] { driver.stats(repository, {unknown}, ResticCommand::StatsMode::restoreSize); }},
             {"dump",
              [&] {
                  driver.dump(repository, unknown, fixtureFile("docs/readme.txt").string(),
                              folder / "dumped");
              }},
             {"restore",
              [&] { driver.restore(repository, unknown, folder / "restored", {}, false); }},
             {"forget",
              [&] {
                  auto parameters = ResticDriver::RunParameters{};
                  parameters.repository = repository;
                  const auto run = driver.run(
                      ResticCommand{ResticCommand::Subcommand::forget, {"--", unknown}, true, true},
                      parameters);
                  if (run.error) {
                      throw *run.error;
                  }
              }},
         }) {
        SCOPED_TRACE(c.label);
        expectError<StowlarkError::ResticFailed>(c.operation);
    }
    EXPECT_EQ(driver.listSnapshots(repository).size(), 1u);
}

TEST_F(ResticDriverResticTest, AReadOnlyDestinationIsAPermissionProblem) {
    // restic 0.14 writing its lock to a read-only destination retries for about 43 s
    // before it fails (the mapping of that text is tested on its captured output); creating
    // a repository there fails at once.
    const ReadOnlyMount disk(folder / "disk", folder / "read-only");
    if (!disk.mounted()) {
        GTEST_SKIP() << "a read-only bind mount needs root";
    }
    const auto location = (folder / "read-only" / "repo").string();
    try {
        driver.initializeRepository({location, password, {}});
        ADD_FAILURE() << "no error";
    } catch (const StowlarkError& error) {
        const auto* denied = error.getIf<StowlarkError::PermissionDenied>();
        ASSERT_NE(denied, nullptr) << error.code() << ": " << error.what();
        EXPECT_EQ(denied->path, location);
    }
}

TEST_F(ResticDriverResticTest, ADestinationThatTurnsReadOnlyEndsTheBackupByItself) {
    // restic retries every write that fails, 0.17 and later for up to 15 minutes. Reading a
    // large sparse file writes nothing to the repository for seconds, so the destination can
    // be made read-only after restic has opened it and while no file there is open for
    // writing (which would refuse the remount).
    const auto disk = folder / "disk";
    fs::create_directories(disk);
    fs::rename(repositoryPath(), disk / "repo");
    const auto mounted = folder / "mounted";
    fs::create_directories(mounted);
    if (::mount(disk.c_str(), mounted.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        GTEST_SKIP() << "a bind mount needs root";
    }
    const std::shared_ptr<void> unmount(nullptr,
                                        [&](void*) { ::umount2(mounted.c_str(), MNT_DETACH); });
    const auto source = folder / "sparse";
    fs::create_directories(source);
    {
        std::ofstream(source / "zeros.bin").flush();
        fs::resize_file(source / "zeros.bin", std::uintmax_t{4} << 30);
    }
    const ResticRepositoryReference destination{(mounted / "repo").string(), password, {}};
    std::optional<StowlarkError> backupError;
    std::jthread backup([&] {
        try {
            driver.backup(destination, {source.string()}, {}, {}, std::nullopt, false, false);
        } catch (const StowlarkError& error) {
            backupError = error;
        }
    });
    ASSERT_TRUE(test::waitForLockFile(mounted / "repo"));
    const auto deadline = std::chrono::steady_clock::now() + 2min;
    while (::mount(nullptr, mounted.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) !=
           0) {
        ASSERT_EQ(errno, EBUSY) << "a file is open for writing; try again";
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        std::this_thread::sleep_for(20ms);
    }
    const auto readOnlyAt = std::chrono::steady_clock::now();
    backup.join();
    const auto took = std::chrono::steady_clock::now() - readOnlyAt;
    std::cout << "the backup ended " << std::chrono::duration<double>(took).count()
              << " s after its destination turned read-only\n";
    // restic reads the rest of the file (seconds), is interrupted at its first failed write
    // and killed after the grace period, since it cannot remove its lock either.
    EXPECT_LT(took, std::chrono::duration<double>(ResticDriver::terminationGracePeriod + 90));
    ASSERT_TRUE(backupError.has_value()) << "the backup did not fail";
    const auto* denied = backupError->getIf<StowlarkError::PermissionDenied>();
    ASSERT_NE(denied, nullptr) << backupError->code() << ": " << backupError->what();
    EXPECT_EQ(denied->path, destination.location);
}

TEST_F(ResticDriverResticTest, ACheckTellsAWrongPasswordOrALockWithOrWithoutItsCacheFolder) {
    // Without its cache folder, restic 0.14's check first warns "unable to create temporary
    // directory for cache during check, disabling cache: stat …: no such file or directory".
    driver.setGlobalOptions(throttled());
    const auto source = slowSource();
    std::jthread slowBackup([&](std::stop_token stopToken) {
        try {
            driver.backup(repository, {source.string()}, {}, {}, std::nullopt, false, false, {},
                          stopToken);
        } catch (const StowlarkError&) {
        }
    });
    for (const bool withCacheFolder : {false, true}) {
        SCOPED_TRACE(withCacheFolder ? "with its cache folder" : "without its cache folder");
        const auto cache = folder / (withCacheFolder ? "made-cache" : "missing-cache");
        if (withCacheFolder) {
            fs::create_directories(cache);
        }
        ResticDriver checking(restic, cache);
        expectError<StowlarkError::WrongPassword>([&] {
            checking.check({repository.location, "not the password", {}}, std::nullopt, false);
        });
        ASSERT_TRUE(test::waitForLockFile(repositoryPath()));
        expectError<StowlarkError::RepositoryLocked>(
            [&] { checking.check(repository, std::nullopt, false); });
    }
    slowBackup.request_stop();
}

TEST_F(ResticDriverResticTest, ABackupThatRanToItsEndIsNotRunAgainForAnUnusableCache) {
    // The cache folder is a file: restic 0.14 warns "unable to open cache", goes on without
    // one and ends with exit 3 for the unreadable file.
    const auto source = sourceWithAnUnreadableFile();
    test::writeFile(folder / "cache-file", "not a folder");
    ResticDriver asNobody(resticAsNobody(), folder / "cache-file");
    Atomic<std::vector<std::string>> notices;
    asNobody.setOnUnrecognizedOutput([&](const std::string& notice) {
        notices.withLock([&](auto& all) { all.push_back(notice); });
    });

    const auto result =
        asNobody.backup(repository, {source.string()}, {}, {}, std::nullopt, false, false);
    EXPECT_TRUE(result.wasIncomplete());
    EXPECT_TRUE(notices.withLock([](auto& all) { return all.empty(); }));
    EXPECT_EQ(driver.listSnapshots(repository).size(), 2u) << "one backup, one snapshot";
}

TEST_F(ResticDriverResticTest, DumpsOneFile) {
    const auto destination = folder / "dumped.bin";
    driver.dump(repository, snapshot(), fixtureFile("data/big.bin").string(), destination);
    EXPECT_EQ(test::readFile(destination), test::readFile(fixtureFile("data/big.bin")));
    EXPECT_THROW(
        driver.dump(repository, snapshot(), fixtureFile("docs/readme.txt").string(), destination),
        fs::filesystem_error);
}

TEST_F(ResticDriverResticTest, ChecksASoundRepositoryAtEveryDepth) {
    const auto structure = driver.check(repository, std::nullopt, false);
    EXPECT_TRUE(structure.isClean());
    EXPECT_TRUE(structure.depth.is<CheckResult::Depth::StructureOnly>());
    EXPECT_TRUE(driver.check(repository, "1/2", false).isClean());
    const auto full = driver.check(repository, "1/2", true);
    EXPECT_TRUE(full.isClean());
    EXPECT_TRUE(full.depth.is<CheckResult::Depth::ReadAllData>());
}

// restic names a check's temporary cache at random; a check killed with the application would
// leave it where nothing tells it from a running check's, so it is made inside a folder named
// after this process, which the check removes.
TEST_F(ResticDriverResticTest, ACheckKeepsItsTemporaryCacheInAFolderNamedAfterThisProcess) {
    // restic itself, started through a script that notes the cache folder it was given.
    const auto noted = folder / "cache-folder.txt";
    const auto wrapper = folder / "restic-wrapper";
    test::writeFile(wrapper,
                    "#!/bin/sh\nfor a; do [ \"$prev\" = --cache-dir ] && printf %s \"$a\" > '" +
                        noted.string() + "'; prev=$a; done\nexec '" + restic + "' \"$@\"\n");
    fs::permissions(wrapper, fs::perms::owner_all);
    ResticDriver checking(wrapper, folder / "cache");
    EXPECT_TRUE(checking.check(repository, std::nullopt, false).isClean());
    const fs::path given = test::readFile(noted);
    EXPECT_EQ(given.parent_path(), folder / "cache");
    EXPECT_TRUE(given.filename().string().starts_with(
        LeftoverFolders::ownedPrefix(ResticDriver::checkCacheFolderPrefix)))
        << given;
    EXPECT_FALSE(fs::exists(given)) << "the check removes its folder";
}

TEST_F(ResticDriverResticTest, ACheckReadingTheDataFindsADamagedPack) {
    const auto pack = largestPack();
    fs::permissions(pack, fs::perms::owner_write, fs::perm_options::add);
    {
        const int descriptor = ::open(pack.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(descriptor, 0);
        ASSERT_EQ(::pwrite(descriptor, "damaged!", 8, 100), 8);
        ::close(descriptor);
    }
    EXPECT_TRUE(driver.check(repository, std::nullopt, false).isClean())
        << "the structure check reads no pack data";
    for (const auto& subset : {std::optional<std::string>("1/1"), std::optional<std::string>()}) {
        const auto result = driver.check(repository, subset, !subset);
        EXPECT_GE(result.errorCount, 1);
        EXPECT_EQ(result.brokenPacks, std::vector<std::string>{pack.filename().string()});
    }
}

TEST_F(ResticDriverResticTest, ACheckFindsADeletedPack) {
    // Reading a deleted pack's data makes restic retry for about 45 s, so the structure
    // check, which finds it too, stands for every depth.
    const auto pack = largestPack();
    fs::remove(pack);
    const auto result = driver.check(repository, std::nullopt, false);
    EXPECT_GE(result.errorCount, 1);
    EXPECT_EQ(result.brokenPacks, std::vector<std::string>{pack.filename().string()});
}

TEST_F(ResticDriverResticTest, ForgetsByPolicyRefusesAPolicyThatKeepsNothingAndPrunes) {
    driver.backup(repository, {fixture().source.string()}, {}, {}, "fixture-host", false, false);
    ASSERT_EQ(driver.listSnapshots(repository).size(), 2u);

    expectError<StowlarkError::ResticFailed>(
        [&] { driver.forget(repository, RetentionPolicy{}, std::nullopt, false, false); });
    EXPECT_EQ(driver.listSnapshots(repository).size(), 2u);

    RetentionPolicy lastOne;
    lastOne.keepLast = 1;
    driver.forget(repository, lastOne, std::nullopt, false, true);
    EXPECT_EQ(driver.listSnapshots(repository).size(), 2u) << "a dry run forgets nothing";
    driver.forget(repository, lastOne, "elsewhere", false, false);
    EXPECT_EQ(driver.listSnapshots(repository).size(), 2u) << "only the host's snapshots";
    driver.forget(repository, lastOne, std::nullopt, true, false);
    EXPECT_EQ(driver.listSnapshots(repository).size(), 1u);

    const auto before = filesUnder(repositoryPath() / "data").size();
    driver.prune(repository, false, std::string("0%"));
    EXPECT_LE(filesUnder(repositoryPath() / "data").size(), before);
    EXPECT_TRUE(driver.check(repository, std::nullopt, false).isClean());
}

TEST_F(ResticDriverResticTest, AWrongPasswordAndAMissingRepositoryAreTold) {
    expectError<StowlarkError::WrongPassword>([&] {
        driver.listSnapshots({repository.location, "not the password", {}});
    });
    expectError<StowlarkError::RepositoryNotFound>([&] {
        driver.listSnapshots({(folder / "nothing-here").string(), password, {}});
    });
}

TEST_F(ResticDriverResticTest, ALockHeldByAnotherResticIsToldAndCancelingLeavesNoLock) {
    driver.setGlobalOptions(throttled());
    const auto source = slowSource();
    std::optional<StowlarkError> backupError;
    std::promise<void> reported;
    std::once_flag reporting;
    std::jthread slowBackup([&](std::stop_token stopToken) {
        try {
            driver.backup(
                repository, {source.string()}, {}, {}, std::nullopt, false, false,
                [&](const ResticStatus&) {
                    std::call_once(reporting, [&] { reported.set_value(); });
                },
                stopToken);
        } catch (const StowlarkError& error) {
            backupError = error;
        }
    });
    ASSERT_TRUE(test::waitForLockFile(repositoryPath()));
    // restic 0.14 stopped just after it wrote its lock may leave the lock behind; once it
    // reports progress, it is past that point.
    ASSERT_EQ(reported.get_future().wait_for(std::chrono::minutes(2)), std::future_status::ready);

    ResticDriver other(restic, folder / "other-cache");
    RetentionPolicy lastOne;
    lastOne.keepLast = 1;
    try {
        other.forget(repository, lastOne, std::nullopt, false, false);
        ADD_FAILURE() << "no error";
    } catch (const StowlarkError& error) {
        ASSERT_TRUE(error.is<StowlarkError::RepositoryLocked>()) << error.what();
        const auto& info = error.getIf<StowlarkError::RepositoryLocked>()->info;
        EXPECT_TRUE(info.processID.has_value());
        // Its holder runs: the destination is busy, and trying again later may help.
        EXPECT_FALSE(info.processEnded);
        EXPECT_TRUE(error.isTransient());
    }

    slowBackup.request_stop();
    slowBackup.join();
    ASSERT_TRUE(backupError.has_value());
    EXPECT_TRUE(backupError->is<StowlarkError::Canceled>()) << backupError->what();
    EXPECT_TRUE(filesUnder(repositoryPath() / "locks").empty());
}

TEST_F(ResticDriverResticTest, ATimedOutRunEndsResticAndLeavesNoLock) {
    ResticDriver::RunParameters parameters;
    parameters.repository = repository;
    parameters.globalOptions = throttled();
    parameters.timeout = 3;
    parameters.stoppingOnPermanentFailure = true;
    const auto start = std::chrono::steady_clock::now();
    const auto run = driver.run(
        ResticCommand::backup({slowSource().string()}, {}, {}, std::nullopt, false, false, false),
        parameters);
    // restic 0.14 ends at the interrupt; 0.17 and later let go of the lock at once but go on
    // uploading the pack they have begun, so the driver's kill after its grace period ends them.
    const auto bound = std::chrono::duration<double>(*parameters.timeout +
                                                     ResticDriver::terminationGracePeriod + 5);
    EXPECT_LT(std::chrono::steady_clock::now() - start, bound);
    ASSERT_TRUE(run.error.has_value());
    EXPECT_TRUE(run.error->is<StowlarkError::TimedOut>()) << run.error->what();
    EXPECT_TRUE(run.outcome.timedOut);
    EXPECT_TRUE(filesUnder(repositoryPath() / "locks").empty());
}

// A restic of this computer killed with SIGKILL leaves its lock: the next run it refuses tells
// it as left behind, never busy, reading the versions goes on beside it, and restic's unlock
// removes it.
TEST_F(ResticDriverResticTest, TheLockOfAResticThatDiedIsToldAsLeftAndUnlockRemovesIt) {
    Atomic<std::shared_ptr<ResticProcess>> process;
    ResticDriver::RunParameters parameters;
    parameters.repository = repository;
    parameters.globalOptions = throttled();
    parameters.onProcess = [&](const std::shared_ptr<ResticProcess>& started) {
        process.withLock([&](auto& held) { held = started; });
    };
    const auto source = slowSource();
    std::jthread slowBackup([&] {
        driver.run(
            ResticCommand::backup({source.string()}, {}, {}, std::nullopt, false, false, false),
            parameters);
    });
    ASSERT_TRUE(test::waitForLockFile(repositoryPath()));
    const auto pid = process.withLock([](auto& held) { return held->processIdentifier(); });
    ASSERT_TRUE(pid.has_value());
    ::kill(*pid, SIGKILL);
    slowBackup.join();
    ASSERT_FALSE(filesUnder(repositoryPath() / "locks").empty());

    RetentionPolicy lastOne;
    lastOne.keepLast = 1;
    try {
        driver.forget(repository, lastOne, std::nullopt, false, false);
        ADD_FAILURE() << "no error";
    } catch (const StowlarkError& error) {
        ASSERT_TRUE(error.is<StowlarkError::RepositoryLocked>()) << error.what();
        const auto& info = error.getIf<StowlarkError::RepositoryLocked>()->info;
        EXPECT_EQ(info.processID, pid);
        EXPECT_TRUE(info.processEnded);
        EXPECT_FALSE(error.isTransient());
        EXPECT_EQ(error.plainEnglishMessage(),
                  "A run on this computer stopped before it finished and left its lock behind on "
                  "this backup destination.");
    }
    // Reading the versions and the configuration takes no lock, so the left one stops neither.
    EXPECT_EQ(driver.listSnapshots(repository).size(), 1u);
    EXPECT_NO_THROW(driver.repositoryConfig(repository, 60));

    driver.unlock(repository, false);
    EXPECT_TRUE(filesUnder(repositoryPath() / "locks").empty());
    driver.unlock(repository, true);
}

} // namespace
} // namespace stowlark
