#include "core/configuration/RepositoryStore.hpp"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace stowlark {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::writeFile;

Repository destination(const std::string& name) {
    Repository repository;
    repository.id = RepositoryID::random();
    repository.name = name;
    repository.backend = RepositoryBackend::localFolder("/srv/backups/" + name);
    repository.createdAt = dateFromUnixSeconds(1781270200);
    repository.structureCheckIntervalDays = 7;
    repository.readDataCheckIntervalDays = 30;
    repository.readDataPercentage = 5.0;
    repository.restoreDrillIntervalDays = 30;
    repository.drillFileCount = 12;
    return repository;
}

mode_t permissions(const fs::path& file) {
    struct stat info {};
    EXPECT_EQ(::stat(file.c_str(), &info), 0) << file;
    return info.st_mode & 0777;
}

std::vector<fs::path> quarantined(const fs::path& folder) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with("repositories.json.corrupt-")) {
            found.push_back(entry.path());
        }
    }
    return found;
}

/// asUnprivilegedUser runs `scenario` in a child process as the user nobody, so that
/// permission failures happen even when the tests run as root; the folder is handed to
/// nobody first. Returns false when the scenario failed.
bool asUnprivilegedUser(const fs::path& folder, const std::function<bool()>& scenario) {
    if (::geteuid() != 0) {
        return scenario();
    }
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        EXPECT_EQ(::chown(entry.path().c_str(), 65534, 65534), 0);
    }
    EXPECT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(2);
        }
        ::_exit(scenario() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class RepositoryStoreTest : public ::testing::Test {
protected:
    test::TemporaryFolder folder;
    fs::path file = folder / "support/repositories.json";
    fs::path backup = folder / "support/repositories.json.bak";

    std::string savedConfiguration(const std::string& name) {
        test::TemporaryFolder scratch;
        RepositoryStore store(scratch / "repositories.json");
        store.add(destination(name));
        return readFile(scratch / "repositories.json");
    }
};

TEST_F(RepositoryStoreTest, StartsEmptyAndWritesNothingUntilTheFirstChange) {
    RepositoryStore store(file);
    EXPECT_EQ(store.configuration(), RepositoryConfiguration::empty());
    EXPECT_FALSE(fs::exists(file.parent_path()));
}

TEST_F(RepositoryStoreTest, SavesOwnerOnlyAndKeepsThePreviousFileAsSafetyCopy) {
    RepositoryStore store(file);
    const auto first = destination("first");
    store.add(first);
    EXPECT_EQ(permissions(file), 0600u);
    EXPECT_FALSE(fs::exists(backup));
    const auto firstFile = readFile(file);

    store.add(destination("second"));
    EXPECT_EQ(readFile(backup), firstFile);
    EXPECT_EQ(permissions(backup), 0600u);

    RepositoryStore reopened(file);
    EXPECT_EQ(reopened.configuration(), store.configuration());
    // Only the two files: no temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator{}),
              2);
}

TEST_F(RepositoryStoreTest, WritesSortedMembersAndWholeSecondDates) {
    RepositoryStore store(file);
    auto d = destination("d");
    d.createdAt = dateFromUnixSeconds(1781270200.75);
    store.add(d);
    const auto text = readFile(file);
    EXPECT_NE(text.find("\"createdAt\": \"2026-06-12T13:16:40Z\""), std::string::npos) << text;
    EXPECT_LT(text.find("\"repositories\""), text.find("\"schemaVersion\""));
    EXPECT_LT(text.find("\"schemaVersion\""), text.find("\"sourceSets\""));
    EXPECT_EQ(RepositoryStore(file).repositories().front().createdAt,
              dateFromUnixSeconds(1781270200));
}

TEST_F(RepositoryStoreTest, DamagedFilesAreQuarantinedAndTheSafetyCopyIsUsed) {
    const auto good = savedConfiguration("from-safety-copy");
    std::string huge(RepositoryStore::maximumFileSize + 1, ' ');
    struct Case {
        const char* label;
        std::string contents;
    } cases[] = {
        {"no members", "{}"},
        {"truncated", good.substr(0, good.size() / 2)},
        {"wrong types", R"({"repositories": {}, "schemaVersion": 1, "sourceSets": []})"},
        {"integer given a fraction",
         R"({"repositories": [], "schemaVersion": 0.5, "sourceSets": []})"},
        {"invalid UTF-8",
         "{\"repositories\": [], \"schemaVersion\": 1, \"sourceSets\": [], \"x\": \"\xff\xfe\"}"},
        {"not JSON", "\x01\x02 binary"},
        {"too large", huge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        test::TemporaryFolder scratch;
        const auto f = scratch / "repositories.json";
        writeFile(f, c.contents);
        {
            RepositoryStore store(f);
            EXPECT_TRUE(store.configuration().repositories.empty());
        }
        ASSERT_EQ(quarantined(scratch.path()).size(), 1u);
        EXPECT_EQ(readFile(quarantined(scratch.path()).front()), c.contents);

        writeFile(f, c.contents);
        writeFile(scratch / "repositories.json.bak", good);
        RepositoryStore store(f);
        ASSERT_EQ(store.repositories().size(), 1u);
        EXPECT_EQ(store.repositories().front().name, "from-safety-copy");
    }
}

TEST_F(RepositoryStoreTest, AnEmptyFileIsTheEmptyConfiguration) {
    writeFile(file, "");
    RepositoryStore store(file);
    EXPECT_EQ(store.configuration(), RepositoryConfiguration::empty());
    EXPECT_TRUE(quarantined(file.parent_path()).empty());
}

TEST_F(RepositoryStoreTest, NewerLayoutsAreRefusedAndLeftAlone) {
    const char* newer[] = {
        R"({"repositories": [], "schemaVersion": 2, "sourceSets": []})",
        // Read the version first: a newer file need not decode as this version's layout.
        R"({"schemaVersion": 3, "destinations": {"a": 1}})",
    };
    for (const char* contents : newer) {
        SCOPED_TRACE(contents);
        writeFile(file, contents);
        try {
            RepositoryStore store(file);
            FAIL() << "opened a newer file";
        } catch (const RepositoryStore::StoreError& error) {
            const auto* unsupported =
                error.get_if<RepositoryStore::StoreError::UnsupportedSchema>();
            ASSERT_NE(unsupported, nullptr);
            EXPECT_GT(unsupported->found, 1);
            EXPECT_EQ(unsupported->supported, 1);
        }
        EXPECT_EQ(readFile(file), contents);
        EXPECT_TRUE(quarantined(file.parent_path()).empty());
    }
}

TEST_F(RepositoryStoreTest, ANewerSafetyCopyIsRefusedToo) {
    writeFile(file, "{}");
    writeFile(backup, R"({"repositories": [], "schemaVersion": 2, "sourceSets": []})");
    EXPECT_THROW(RepositoryStore store(file), RepositoryStore::StoreError);
}

TEST_F(RepositoryStoreTest, AMissingMainFileFallsBackToTheSafetyCopy) {
    writeFile(backup, savedConfiguration("kept"));
    {
        RepositoryStore store(file);
        ASSERT_EQ(store.repositories().size(), 1u);
        store.add(destination("added"));
    }
    EXPECT_EQ(RepositoryStore(file).repositories().size(), 2u);
}

TEST_F(RepositoryStoreTest, ADamagedFileThatCannotBeMovedNeverReplacesTheSafetyCopy) {
    const auto good = savedConfiguration("good");
    writeFile(file, "{ damaged");
    writeFile(backup, good);
    const auto folderPath = file.parent_path();
    const bool succeeded = asUnprivilegedUser(folder.path(), [&] {
        // The folder refuses the quarantine move; the store still starts from the safety copy.
        ::chmod(folderPath.c_str(), 0500);
        RepositoryStore store(file);
        ::chmod(folderPath.c_str(), 0700);
        if (store.repositories().size() != 1 || !fs::exists(file)) {
            return false;
        }
        store.add(destination("second"));
        return readFile(backup) == good && RepositoryStore(file).repositories().size() == 2;
    });
    EXPECT_TRUE(succeeded);
}

TEST_F(RepositoryStoreTest, AnUnreadableFileFailsConstruction) {
    writeFile(file, "{}");
    ::chmod(file.c_str(), 0);
    EXPECT_TRUE(asUnprivilegedUser(folder.path(), [&] {
        try {
            RepositoryStore store(file);
        } catch (const std::system_error&) {
            return fs::exists(file) && quarantined(file.parent_path()).empty();
        }
        return false;
    }));
}

TEST_F(RepositoryStoreTest, ChangesFollowTheirRules) {
    RepositoryStore store(file);
    const auto d = destination("twice");
    store.add(d);
    store.add(d);
    ASSERT_EQ(store.repositories().size(), 2u);

    auto renamed = d;
    renamed.name = "renamed";
    store.update(renamed);
    EXPECT_EQ(store.repositories()[0].name, "renamed");
    EXPECT_EQ(store.repositories()[1].name, "twice");

    const auto before = readFile(file);
    const auto stranger = destination("stranger");
    try {
        store.update(stranger);
        FAIL() << "updated a destination that is not stored";
    } catch (const RepositoryStore::StoreError& error) {
        EXPECT_EQ(error, RepositoryStore::StoreError::notFound(stranger.id));
    }
    EXPECT_EQ(readFile(file), before);

    store.forget(stranger.id);
    EXPECT_EQ(readFile(backup), before);
    store.forget(d.id);
    EXPECT_TRUE(store.repositories().empty());
}

TEST_F(RepositoryStoreTest, AChangeThatThrowsLeavesMemoryAndFileAsBefore) {
    RepositoryStore store(file);
    store.add(destination("kept"));
    const auto before = readFile(file);
    EXPECT_THROW(store.mutate([](RepositoryConfiguration& configuration) {
        configuration.repositories.clear();
        throw std::runtime_error("no");
    }),
                 std::runtime_error);
    EXPECT_EQ(store.repositories().size(), 1u);
    EXPECT_EQ(readFile(file), before);
    EXPECT_EQ(store.mutate([](RepositoryConfiguration& configuration) {
        return configuration.repositories.size();
    }),
              1u);
}

// A process that saves in a loop is killed at random moments; every time, the file that
// remains loads as one of the configurations that were written, never an empty or damaged one.
TEST_F(RepositoryStoreTest, SurvivesBeingKilledWhileSaving) {
    {
        RepositoryStore store(file);
        store.add(destination("0"));
    }
    std::mt19937 random(20261212);
    std::uniform_int_distribution<int> delay(0, 4000);
    for (int round = 0; round < 100; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            RepositoryStore store(file);
            for (int i = 0;; ++i) {
                store.mutate([&](RepositoryConfiguration& configuration) {
                    configuration.repositories.front().name = std::to_string(i);
                    configuration.sourceSets.resize(static_cast<std::size_t>(i % 7));
                    for (auto& sourceSet : configuration.sourceSets) {
                        sourceSet.id = SourceSetID::random();
                        sourceSet.paths = {"/home/ann/Documents"};
                    }
                });
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(2000 + delay(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);

        RepositoryStore store(file);
        ASSERT_EQ(store.repositories().size(), 1u) << "round " << round;
        EXPECT_TRUE(quarantined(file.parent_path()).empty()) << "round " << round;
    }
}

} // namespace
} // namespace stowlark
