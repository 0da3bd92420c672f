/*
 * Tests how the locator chooses the restic program for an installation. The order is the copy in
 * the program's own tree (libexec/stowlark/restic beside its bin folder), then a STOWLARK_ENGINE
 * override, then the first executable file on the installation's search path, and finally the own
 * copy's path when nothing is usable. Each test builds a fresh tree in a temporary folder through
 * Layout. It writes small shell scripts with chosen permissions and passes variables through a
 * lookup function instead of the process environment.
 */
#include "engine/driver/ResticEngineLocator.hpp"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <map>

namespace stowlark {
namespace {

namespace fs = std::filesystem;
using Installation = ResticEngineLocator::Installation;

// Builds the lookup the locator takes in place of the real environment. A name absent from the map
// gives nullopt, which differs from a name present with an empty value.
ResticEngineLocator::Environment environmentWith(std::map<std::string, std::string> variables) {
    // The lambda captures the map by value, so the returned function stays valid after the
    // caller's map is gone.
    return [variables](const std::string& name) -> std::optional<std::string> {
        const auto found = variables.find(name);
        return found == variables.end() ? std::nullopt : std::optional(found->second);
    };
}

// The flag picks mode 0755 or 0644, so a test can make a file that exists but is not executable
// and check that the locator passes it over.
void writeProgram(const fs::path& path, bool executable) {
    test::writeFile(path, "#!/bin/sh\n");
    fs::permissions(path, executable ? fs::perms(0755) : fs::perms(0644));
}

// The program's tree, another installation's tree and a system folder, with no restic anywhere
// yet.
struct Layout {
    // Declared first because the path members below are initialized from it, in declaration order.
    test::TemporaryFolder folder;
    fs::path program = folder / "my prefix/bin/stowlark";
    // The copy the locator treats as bundled: the program's prefix ("my prefix", two levels above
    // bin/stowlark) joined with libexec/stowlark/restic.
    fs::path ownCopy = folder / "my prefix/libexec/stowlark/restic";
    // Same relative layout as the own copy, but under a different prefix, so it belongs to another
    // installation.
    fs::path otherInstallationsCopy = folder / "usr/local/libexec/stowlark/restic";
    fs::path systemCopy = folder / "usr/bin/restic";
    fs::path otherSystemCopy = folder / "usr/local/bin/restic";

    // The search path lists systemCopy before otherSystemCopy; the search-order test depends on
    // that order.
    Installation installation() const { return {program, {systemCopy, otherSystemCopy}}; }
};

TEST(ResticEngineLocatorTest, BundledIsTheCopyInTheProgramsOwnTreeWhereverItIs) {
    const Layout layout;
    // bundled only derives a path from the program's location, so it is named even though no file
    // exists yet.
    EXPECT_EQ(ResticEngineLocator::bundled(layout.installation()), layout.ownCopy)
        << "named even before it exists";
    writeProgram(layout.ownCopy, true);
    // Moving the whole prefix shows the own copy is found relative to wherever the program now is,
    // not at a fixed place.
    fs::rename(layout.folder / "my prefix", layout.folder / "moved");
    // An empty search path leaves the moved own copy as the only candidate.
    const Installation moved{layout.folder / "moved/bin/stowlark", {}};
    EXPECT_EQ(ResticEngineLocator::resolve(moved, environmentWith({})),
              layout.folder / "moved/libexec/stowlark/restic");
}

TEST(ResticEngineLocatorTest, AnotherInstallationsCopyIsNeverTaken) {
    const Layout layout;
    writeProgram(layout.otherInstallationsCopy, true);
    writeProgram(layout.systemCopy, true);
    // The other prefix's executable restic is skipped and the search path's first entry is chosen.
    EXPECT_EQ(ResticEngineLocator::resolve(layout.installation(), environmentWith({})),
              layout.systemCopy);
    EXPECT_FALSE(
        ResticEngineLocator::isBundled(layout.otherInstallationsCopy, layout.installation()));
}

TEST(ResticEngineLocatorTest, OnlyTheOwnCopyCountsAsBundled) {
    const Layout layout;
    writeProgram(layout.ownCopy, true);
    writeProgram(layout.systemCopy, true);
    const auto installation = layout.installation();
    EXPECT_TRUE(ResticEngineLocator::isBundled(layout.ownCopy, installation));
    // The same file by another path, as a symbolic link to it gives.
    fs::create_directory_symlink(layout.folder / "my prefix", layout.folder / "alias");
    // isBundled accepts the alias, so it compares the files themselves and not the path strings.
    EXPECT_TRUE(ResticEngineLocator::isBundled(layout.folder / "alias/libexec/stowlark/restic",
                                               installation));
    EXPECT_FALSE(ResticEngineLocator::isBundled(layout.systemCopy, installation));
    // A path that does not exist is simply not bundled; the call returns false rather than
    // failing.
    EXPECT_FALSE(ResticEngineLocator::isBundled(layout.folder / "missing", installation));
}

TEST(ResticEngineLocatorTest, ResolvesTheOwnCopyThenTheOverrideThenTheSystemCopy) {
    // Three states of the own copy: absent, present but mode 0644, and present and runnable.
    enum class Copy { none, notExecutable, executable };
    const struct {
        const char* label;
        Copy own;
        std::optional<std::string> override;
        bool systemCopy;
        // The expected value is either a keyword or the override text itself, which is compared as
        // a path.
        const char* expected; // "own", "system" or the override as it stands
    } cases[] = {
        {"own copy executable wins over the override", Copy::executable, "/elsewhere/restic", true,
         "own"},
        {"own copy not executable: the override, even if nothing is there", Copy::notExecutable,
         "/nowhere/restic", true, "/nowhere/restic"},
        {"own copy missing: the override", Copy::none, "/nowhere/restic", false, "/nowhere/restic"},
        {"override empty: the system copy", Copy::none, "", true, "system"},
        {"override absent: the system copy", Copy::notExecutable, std::nullopt, true, "system"},
        {"nothing usable: the own copy anyway", Copy::none, "", false, "own"},
    };
    // Each case gets its own Layout and temporary folder, so files written for one case never
    // reach another.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const Layout layout;
        if (c.own != Copy::none) {
            writeProgram(layout.ownCopy, c.own == Copy::executable);
        }
        if (c.systemCopy) {
            // Only the second search entry is written, so "system" must come from searching past
            // the missing first entry.
            writeProgram(layout.otherSystemCopy, true);
        }
        std::map<std::string, std::string> variables;
        // An empty string is still stored as a variable; the "override empty" case shows it is
        // ignored like an absent one.
        if (c.override) {
            variables["STOWLARK_ENGINE"] = *c.override;
        }
        const auto resolved =
            ResticEngineLocator::resolve(layout.installation(), environmentWith(variables));
        const std::string expected = c.expected;
        // Example: for "own copy not executable", the own copy has mode 0644 and the override
        // "/nowhere/restic" is returned unchanged even though nothing exists there.
        EXPECT_EQ(resolved, expected == "own"      ? layout.ownCopy
                            : expected == "system" ? layout.otherSystemCopy
                                                   : fs::path(expected));
    }
}

TEST(ResticEngineLocatorTest, SearchesTheSystemFoldersInOrderForAnExecutableFile) {
    const Layout layout;
    // A directory at the first entry's path is not an executable file, so the search continues to
    // the second entry.
    fs::create_directories(layout.systemCopy); // a folder named restic is no program
    writeProgram(layout.otherSystemCopy, true);
    const auto none = environmentWith({});
    EXPECT_EQ(ResticEngineLocator::resolve(layout.installation(), none), layout.otherSystemCopy);

    // Once the first entry is a real executable, it wins, which shows the entries are tried in
    // order.
    fs::remove(layout.systemCopy);
    writeProgram(layout.systemCopy, true);
    EXPECT_EQ(ResticEngineLocator::resolve(layout.installation(), none), layout.systemCopy);
}

TEST(ResticEngineLocatorTest, TakesARelativeOverrideRelativeToTheCurrentFolder) {
    const Layout layout;
    const auto resolved = ResticEngineLocator::resolve(
        layout.installation(), environmentWith({{"STOWLARK_ENGINE", "tools/restic"}}));
    // A relative override is joined onto the current working folder rather than onto the program's
    // folder.
    EXPECT_EQ(resolved, fs::current_path() / "tools/restic");
}

TEST(ResticEngineLocatorTest, TheCurrentInstallationNamesThisProgramAndDebiansRestic) {
    // current() takes the running test binary as the program and uses a fixed pair of system paths
    // as its search path.
    const auto installation = Installation::current();
    EXPECT_EQ(installation.programPath.filename(), "engine_tests");
    EXPECT_EQ(installation.searchPath,
              (std::vector<fs::path>{"/usr/bin/restic", "/usr/local/bin/restic"}));
}

} // namespace
} // namespace stowlark
