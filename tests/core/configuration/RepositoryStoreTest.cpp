/*
 * Tests RepositoryStore, which keeps a RepositoryConfiguration in a JSON file beside a .bak safety
 * copy. The tests cover three paths. Saving: owner-only permissions, the previous file becoming
 * the safety copy, and sorted members. Loading: damaged files are moved aside as
 * repositories.json.corrupt-<n>, the safety copy is the fallback, newer schemas and non-regular
 * files are refused, and leftovers of interrupted saves are removed. Changing: add, update, forget
 * and mutate either save the whole result or leave memory and file as they were. Helpers fork
 * children, either to drop root so permission checks apply or to cap a scenario's running time.
 */
#include "core/configuration/RepositoryStore.hpp"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <limits>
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

// A random identifier keeps destinations built by separate calls distinct; the other fields are
// fixed, and createdAt falls on a whole second so it survives a save and reload unchanged.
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

// Only the permission bits are kept, so 0600 means owner read and write and nothing else; a failed
// stat is reported as a test failure.
mode_t permissions(const fs::path& file) {
    struct stat info {};
    EXPECT_EQ(::stat(file.c_str(), &info), 0) << file;
    return info.st_mode & 0777;
}

// Quarantined copies are found by name prefix alone; the suffix after corrupt- is not checked.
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
    // A non-root user is already subject to permission checks, so the scenario runs in this
    // process.
    if (::geteuid() != 0) {
        return scenario();
    }
    // Every entry and then the folder itself go to the nobody account, so the child can still
    // reach them once it has given up root.
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        EXPECT_EQ(::chown(entry.path().c_str(), 65534, 65534), 0);
    }
    EXPECT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    // Forking keeps the change of user out of the test process, which still needs root for the
    // rest of the run.
    const pid_t child = ::fork();
    if (child == 0) {
        // The group is changed first because a process that has already given up root can no
        // longer change its group; exit code 2 marks this failure.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(2);
        }
        ::_exit(scenario() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child that was killed by a signal also counts as a failure.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// file sits in a support subfolder that does not exist yet, so a test can observe whether the
// store creates folders.
class RepositoryStoreTest : public ::testing::Test {
protected:
    test::TemporaryFolder folder;
    fs::path file = folder / "support/repositories.json";
    fs::path backup = folder / "support/repositories.json.bak";

    // Produces the text of a really saved file, made in a separate scratch folder so the fixture's
    // own files are untouched; used as a known-good safety copy.
    std::string savedConfiguration(const std::string& name) {
        test::TemporaryFolder scratch;
        RepositoryStore store(scratch / "repositories.json");
        store.add(destination(name));
        return readFile(scratch / "repositories.json");
    }
};

// Opening only reads, and a missing file is the empty configuration; the support folder must not
// appear.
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
    // The first save has no earlier file, so there is nothing to keep as a safety copy.
    EXPECT_FALSE(fs::exists(backup));
    const auto firstFile = readFile(file);

    store.add(destination("second"));
    // The second save turns the file written by the first save into the safety copy.
    EXPECT_EQ(readFile(backup), firstFile);
    EXPECT_EQ(permissions(backup), 0600u);

    RepositoryStore reopened(file);
    EXPECT_EQ(reopened.configuration(), store.configuration());
    // Only the two files: no temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator{}),
              2);
}

// The 0.75 fraction is dropped when written and stays dropped on reload, while members appear
// sorted by name: repositories, schemaVersion, sourceSets.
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

// Each damaged content is opened twice. Without a safety copy the store starts empty and moves the
// file aside byte for byte; with one it loads the safety copy instead.
TEST_F(RepositoryStoreTest, DamagedFilesAreQuarantinedAndTheSafetyCopyIsUsed) {
    const auto good = savedConfiguration("from-safety-copy");
    // One byte above the limit, so the size check alone must reject it.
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

        // The first pass moved the damaged file away, so it is written again.
        writeFile(f, c.contents);
        writeFile(scratch / "repositories.json.bak", good);
        RepositoryStore store(f);
        ASSERT_EQ(store.repositories().size(), 1u);
        EXPECT_EQ(store.repositories().front().name, "from-safety-copy");
    }
}

// An empty file counts as the empty configuration, not as damage, so nothing is quarantined.
TEST_F(RepositoryStoreTest, AnEmptyFileIsTheEmptyConfiguration) {
    writeFile(file, "");
    RepositoryStore store(file);
    EXPECT_EQ(store.configuration(), RepositoryConfiguration::empty());
    EXPECT_TRUE(quarantined(file.parent_path()).empty());
}

// What a power loss can leave on ext4: the main file empty, the safety copy whole. The safety
// copy is loaded, and the next save does not replace it with the empty file.
TEST_F(RepositoryStoreTest, AnEmptyFileNextToASafetyCopyLoadsTheSafetyCopy) {
    const auto good = savedConfiguration("kept");
    writeFile(file, "");
    writeFile(backup, good);
    {
        RepositoryStore store(file);
        ASSERT_EQ(store.repositories().size(), 1u);
        EXPECT_EQ(store.repositories().front().name, "kept");
        store.add(destination("added"));
        // The save after loading the safety copy keeps the good safety copy instead of rotating
        // the empty main file into it.
        EXPECT_EQ(readFile(backup), good);
    }
    EXPECT_EQ(RepositoryStore(file).repositories().size(), 2u);
}

// A file with a newer schemaVersion raises UnsupportedSchema and is neither quarantined nor
// rewritten.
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
            // found carries the file's version and supported is 1, the only layout this store
            // reads.
            EXPECT_GT(unsupported->found, 1);
            EXPECT_EQ(unsupported->supported, 1);
        }
        EXPECT_EQ(readFile(file), contents);
        EXPECT_TRUE(quarantined(file.parent_path()).empty());
    }
}

// When the damaged main file sends the store to a safety copy with a newer layout, that refusal is
// raised as well.
TEST_F(RepositoryStoreTest, ANewerSafetyCopyIsRefusedToo) {
    writeFile(file, "{}");
    writeFile(backup, R"({"repositories": [], "schemaVersion": 2, "sourceSets": []})");
    EXPECT_THROW(RepositoryStore store(file), RepositoryStore::StoreError);
}

// With no main file the safety copy is loaded, and the next save writes a main file holding both
// destinations.
TEST_F(RepositoryStoreTest, AMissingMainFileFallsBackToTheSafetyCopy) {
    writeFile(backup, savedConfiguration("kept"));
    {
        RepositoryStore store(file);
        ASSERT_EQ(store.repositories().size(), 1u);
        store.add(destination("added"));
    }
    EXPECT_EQ(RepositoryStore(file).repositories().size(), 2u);
}

// The quarantine move fails in a read-only folder; the damaged file stays in place, and the next
// save must still leave the good safety copy instead of rotating the damaged file into it.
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
        // The main file still exists because the quarantine move was refused.
        if (store.repositories().size() != 1 || !fs::exists(file)) {
            return false;
        }
        store.add(destination("second"));
        return readFile(backup) == good && RepositoryStore(file).repositories().size() == 2;
    });
    EXPECT_TRUE(succeeded);
}

// A file the store cannot read raises FileAccess and is neither removed nor quarantined; as
// nobody, mode 0 blocks reading even when the tests run as root.
TEST_F(RepositoryStoreTest, AnUnreadableFileFailsConstruction) {
    writeFile(file, "{}");
    ::chmod(file.c_str(), 0);
    EXPECT_TRUE(asUnprivilegedUser(folder.path(), [&] {
        try {
            RepositoryStore store(file);
        } catch (const RepositoryStore::StoreError& error) {
            return error.get_if<RepositoryStore::StoreError::FileAccess>() && fs::exists(file) &&
                   quarantined(file.parent_path()).empty();
        }
        return false;
    }));
}

/// finishesWithin runs `scenario` in a child process and is false when it fails or has not
/// finished after `limit` (the child is then killed), so that a store that would wait
/// forever fails the test instead of hanging it.
bool finishesWithin(std::chrono::seconds limit, const std::function<bool()>& scenario) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(scenario() ? 0 : 1);
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    // The child is polled every 20 ms without blocking until it exits or the deadline passes.
    while (::waitpid(child, &status, WNOHANG) == 0) {
        // The killed child is reaped so that no zombie process is left behind.
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Opening a FIFO for reading can block until a writer appears, so each case runs under a time
// limit. The error must be NotARegularFile, carry the offending path, whether main file or safety
// copy, and say so in its message.
TEST_F(RepositoryStoreTest, WhatIsNotARegularFileIsRefusedWithoutWaiting) {
    struct Case {
        const char* label;
        const char* name;
        std::function<void(const fs::path&)> make;
    } cases[] = {
        {"a FIFO as the file", "repositories.json",
         [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
        {"a FIFO as the safety copy", "repositories.json.bak",
         [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
        {"a folder as the file", "repositories.json",
         [](const fs::path& at) { fs::create_directories(at); }},
        {"a device as the file", "repositories.json",
         [](const fs::path& at) { fs::create_symlink("/dev/zero", at); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        test::TemporaryFolder scratch;
        const auto f = scratch / "repositories.json";
        c.make(scratch / c.name);
        EXPECT_TRUE(finishesWithin(std::chrono::seconds(20), [&] {
            try {
                RepositoryStore store(f);
            } catch (const RepositoryStore::StoreError& error) {
                const auto* refused = error.get_if<RepositoryStore::StoreError::NotARegularFile>();
                return refused && refused->path == (scratch / c.name).string() &&
                       std::string(error.what()).find("not a regular file") != std::string::npos;
            }
            return false;
        }));
    }
}

// Quarantine names end in a count of seconds. Names for this second and the next four already
// exist, so whichever second the store uses, it must choose an unused name instead of overwriting
// one.
TEST_F(RepositoryStoreTest, AQuarantineNeverReplacesAnEarlierOne) {
    // Files quarantined earlier in this second and the next few, whatever the clock says.
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    std::vector<fs::path> earlier;
    for (auto second = now; second < now + 5; ++second) {
        earlier.push_back(fs::path(file.string() + ".corrupt-" + std::to_string(second)));
        writeFile(earlier.back(), "earlier " + std::to_string(second));
    }
    writeFile(file, "{ damaged");
    RepositoryStore store(file);
    // The damaged file was moved aside, not left in place.
    EXPECT_FALSE(fs::exists(file));
    for (auto second = now; second < now + 5; ++second) {
        EXPECT_EQ(readFile(earlier[static_cast<std::size_t>(second - now)]),
                  "earlier " + std::to_string(second));
    }
    const auto all = quarantined(file.parent_path());
    // Exactly one new quarantined file, holding the damaged contents.
    ASSERT_EQ(all.size(), earlier.size() + 1);
    EXPECT_TRUE(std::any_of(all.begin(), all.end(),
                            [](const fs::path& p) { return readFile(p) == "{ damaged"; }));
}

// JSON has no NaN or infinity, and the name is not valid UTF-8, so the save raises NotEncodable.
// The message names the field, repositories[2] being the third destination. Main file, safety copy
// and memory all stay as before.
TEST_F(RepositoryStoreTest, AConfigurationJsonCannotCarryIsRefusedAndNothingIsWritten) {
    struct Case {
        const char* label;
        std::function<void(Repository&)> spoil;
        const char* named;
    } cases[] = {
        {"not a number",
         [](Repository& r) { r.readDataPercentage = std::numeric_limits<double>::quiet_NaN(); },
         "repositories[2].readDataPercentage"},
        {"infinity",
         [](Repository& r) { r.readDataPercentage = std::numeric_limits<double>::infinity(); },
         "repositories[2].readDataPercentage"},
        {"a name that is not UTF-8", [](Repository& r) { r.name = "bad \xff name"; }, "UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        test::TemporaryFolder scratch;
        const auto f = scratch / "support/repositories.json";
        RepositoryStore store(f);
        store.add(destination("first"));
        store.add(destination("second"));
        // After two saves both the main file and the safety copy exist, so both can be compared
        // afterwards.
        const auto before = readFile(f), safetyCopyBefore = readFile(f.string() + ".bak");
        auto spoiled = destination("spoiled");
        c.spoil(spoiled);
        try {
            store.add(spoiled);
            FAIL() << "saved what cannot be read back";
        } catch (const RepositoryStore::StoreError& error) {
            EXPECT_TRUE(error.get_if<RepositoryStore::StoreError::NotEncodable>());
            EXPECT_NE(std::string(error.what()).find(c.named), std::string::npos) << error.what();
        }
        EXPECT_EQ(readFile(f), before);
        EXPECT_EQ(readFile(f.string() + ".bak"), safetyCopyBefore);
        EXPECT_EQ(store.repositories().size(), 2u);
        EXPECT_EQ(RepositoryStore(f).repositories().size(), 2u);
    }
}

// Only hidden names made of the file name and a six-character letters-and-digits suffix count as
// leftovers; a seven-character suffix, a hyphen, another base name or a quarantined copy must
// survive loading.
TEST_F(RepositoryStoreTest, LoadingRemovesTheLeftoversOfInterruptedSaves) {
    const auto in = file.parent_path();
    const char* leftovers[] = {".repositories.json.AbC123", ".repositories.json.bak.x1Y2z3"};
    const char* others[] = {".repositories.json.toolong7", ".repositories.json.ab-123",
                            ".other.json.AbC123", "repositories.json.corrupt-1"};
    for (const char* name : leftovers) {
        writeFile(in / name, "partial");
    }
    for (const char* name : others) {
        writeFile(in / name, "not ours");
    }
    RepositoryStore store(file);
    for (const char* name : leftovers) {
        EXPECT_FALSE(fs::exists(in / name)) << name;
    }
    for (const char* name : others) {
        EXPECT_TRUE(fs::exists(in / name)) << name;
    }
}

// With umask 0, folders created with default modes would be open to everyone, so the store has to
// set 0700 and 0600 itself; the umask is restored before the checks.
TEST_F(RepositoryStoreTest, FoldersItCreatesAreOwnerOnlyWhateverTheUmask) {
    const auto previous = ::umask(0);
    const auto deep = folder / "a/b/repositories.json";
    RepositoryStore store(deep);
    store.add(destination("d"));
    ::umask(previous);
    EXPECT_EQ(permissions(folder / "a"), 0700u);
    EXPECT_EQ(permissions(folder / "a/b"), 0700u);
    EXPECT_EQ(permissions(deep), 0600u);
}

// Creating the folder fails because a file has its name; this surfaces as FileAccess, and the add
// is not kept in memory.
TEST_F(RepositoryStoreTest, AFolderThatCannotBeMadeIsTheStoresOwnError) {
    RepositoryStore store(file);
    writeFile(folder / "support", "a file where the folder should be");
    try {
        store.add(destination("d"));
        FAIL() << "saved below a file";
    } catch (const RepositoryStore::StoreError& error) {
        EXPECT_TRUE(error.get_if<RepositoryStore::StoreError::FileAccess>()) << error.what();
    }
    EXPECT_TRUE(store.repositories().empty());
}

TEST_F(RepositoryStoreTest, ChangesFollowTheirRules) {
    RepositoryStore store(file);
    const auto d = destination("first");
    store.add(d);
    store.add(destination("second"));
    ASSERT_EQ(store.repositories().size(), 2u);

    auto renamed = d;
    renamed.name = "renamed";
    // update replaces the destination with the same identifier in place, keeping the order of the
    // list.
    store.update(renamed);
    EXPECT_EQ(store.repositories()[0].name, "renamed");
    EXPECT_EQ(store.repositories()[1].name, "second");

    const auto before = readFile(file);
    const auto stranger = destination("stranger");
    try {
        // An unknown identifier raises notFound and writes nothing.
        store.update(stranger);
        FAIL() << "updated a destination that is not stored";
    } catch (const RepositoryStore::StoreError& error) {
        EXPECT_EQ(error, RepositoryStore::StoreError::notFound(stranger.id));
    }
    EXPECT_EQ(readFile(file), before);

    // Forgetting an unknown identifier raises nothing and still saves, which is why the file read
    // before now sits in the safety copy.
    store.forget(stranger.id);
    EXPECT_EQ(readFile(backup), before);
    store.forget(d.id);
    ASSERT_EQ(store.repositories().size(), 1u);
    EXPECT_EQ(store.repositories()[0].name, "second");
}

// A destination's password, history and place in the source sets hang on its identifier, so
// no save may leave two holders of one; a single destination with the nil identifier (as an
// earlier build wrote) is still read and kept.
TEST_F(RepositoryStoreTest, TwoHoldersOfOneIdentifierAreRefusedAndNothingIsWritten) {
    // A destination with the nil identifier, and a source set that refers to it.
    auto nil = destination("nil");
    nil.id = RepositoryID();
    const auto set = SourceSet::suggestedForHomeFolder("/home/me", {nil.id});
    struct Case {
        const char* label;
        std::function<void(RepositoryConfiguration&)> change;
        const char* named;
    } cases[] = {
        {"a destination added twice",
         [&](RepositoryConfiguration& c) { c.repositories.push_back(c.repositories[0]); },
         "two destinations share the identifier"},
        {"a second destination with the nil identifier",
         [&](RepositoryConfiguration& c) {
             auto other = destination("other");
             other.id = RepositoryID();
             c.repositories.push_back(other);
         },
         "two destinations share the identifier 00000000-0000-0000-0000-000000000000"},
        {"a source set added twice",
         [&](RepositoryConfiguration& c) { c.sourceSets.push_back(c.sourceSets[0]); },
         "two source sets share the identifier"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        test::TemporaryFolder scratch;
        const auto f = scratch / "repositories.json";
        RepositoryStore store(f);
        // A single holder of the nil identifier is accepted and saved.
        store.mutate([&](RepositoryConfiguration& configuration) {
            configuration.repositories = {nil};
            configuration.sourceSets = {set};
        });
        const auto before = readFile(f);
        try {
            // Each change adds a second holder of an identifier already in use; mutate raises
            // SharedIdentifier naming the clash, and neither file nor memory changes.
            store.mutate(c.change);
            FAIL() << "saved two holders of one identifier";
        } catch (const RepositoryStore::StoreError& error) {
            EXPECT_TRUE(error.get_if<RepositoryStore::StoreError::SharedIdentifier>());
            EXPECT_NE(std::string(error.what()).find(c.named), std::string::npos) << error.what();
        }
        EXPECT_EQ(readFile(f), before);
        EXPECT_EQ(RepositoryStore(f).repositories(), std::vector{nil});
    }
}

// mutate lets an exception from the change pass through and keeps the configuration from before
// the change; when the change returns a value, mutate returns it.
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
    // A fixed seed makes the kill moments the same on every run.
    std::mt19937 random(20261212);
    std::uniform_int_distribution<int> delay(0, 4000);
    for (int round = 0; round < 100; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child saves forever; each save renames the destination and holds 0 to 6 source
            // sets with fresh identifiers, so successive files differ in content and size.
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
        // The kill lands between 2000 and 6000 microseconds after the fork.
        std::this_thread::sleep_for(std::chrono::microseconds(2000 + delay(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);

        // Whatever moment the kill hit, the reload finds exactly one destination, quarantines
        // nothing and leaves no hidden temporary file.
        RepositoryStore store(file);
        ASSERT_EQ(store.repositories().size(), 1u) << "round " << round;
        EXPECT_TRUE(quarantined(file.parent_path()).empty()) << "round " << round;
        // Loading removed whatever temporary file the kill left behind.
        for (const auto& entry : fs::directory_iterator(file.parent_path())) {
            EXPECT_FALSE(entry.path().filename().string().starts_with("."))
                << entry.path() << " round " << round;
        }
    }
}

} // namespace
} // namespace stowlark
