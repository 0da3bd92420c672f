/*
 * Runs the restic executable named by the test support through ResticProcess. runRestic builds one
 * configuration per call, with the password as a configuration field rather than an argument,
 * gathers every chunk the output callback receives and returns it with the outcome. The tests
 * check the version text, then initialise, list and list with a wrong password a repository in a
 * temporary folder. anyFileHolds then searches that folder for the password text.
 */
#include "engine/process/ResticProcess.hpp"

#include "engine/driver/ResticCapabilities.hpp"
#include "tests/support/ProcessTestSupport.hpp"
#include "tests/support/ResticTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <filesystem>
#include <gtest/gtest.h>

namespace stowlark {
namespace {

namespace fs = std::filesystem;

struct Run {
    ResticProcessOutcome outcome;
    std::string output;
};

// The optional cache directory defaults to none, so the version runs leave no cache anywhere.
Run runRestic(std::vector<std::string> arguments, std::optional<std::string> password,
              std::optional<fs::path> cacheDirectory = std::nullopt) {
    ResticProcess process(ResticProcessConfiguration{test::resticExecutable,
                                                     std::move(arguments),
                                                     {},
                                                     std::move(password),
                                                     cacheDirectory,
                                                     std::nullopt,
                                                     120.0,
                                                     1.0});
    std::string output;
    // The callback may be called many times; each chunk is appended in arrival order, so output
    // ends as everything received.
    auto outcome = process.run([&](std::string_view chunk) { output.append(chunk); }, nullptr);
    return {std::move(outcome), std::move(output)};
}

// Reads every regular file under the folder, however deep, and returns true at the first one
// holding the text. It returns false when none does, including for an empty folder.
bool anyFileHolds(const fs::path& folder, const std::string& text) {
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() &&
            test::readFile(entry.path()).find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST(ResticProcessResticTest, RunsResticVersion) {
    const auto run = runRestic({"version"}, std::nullopt);
    EXPECT_TRUE(run.outcome.isSuccess()) << run.outcome.standardError;
    // Only the version prefix is checked, so any restic 0.x release passes.
    EXPECT_TRUE(run.output.starts_with("restic 0.")) << run.output;
}

TEST(ResticProcessResticTest, InitialisesAndListsARepositoryWithThePasswordFromTheChannel) {
    // restic splits the password command into words itself: a temporary directory whose
    // path holds an apostrophe and a space must not reach the command.
    test::TemporaryFolder folder;
    // TMPDIR points inside the test folder, so any temporary file written during the runs lands
    // where anyFileHolds later searches.
    const auto awkward = folder / "it's a tmp";
    fs::create_directory(awkward);
    test::ScopedEnvironmentVariable tmpdir("TMPDIR", awkward.string());
    const std::string password = "pw 5c1e-channel-only";
    const auto repository = (folder / "repo").string();
    // The cache is kept under the folder too, so its files are also searched for the password.
    const auto cache = folder / "cache";

    const auto init = runRestic({"--repo", repository, "init"}, password, cache);
    ASSERT_TRUE(init.outcome.isSuccess()) << init.outcome.standardError;

    const auto snapshots =
        runRestic({"--repo", repository, "snapshots", "--json"}, password, cache);
    EXPECT_TRUE(snapshots.outcome.isSuccess()) << snapshots.outcome.standardError;
    EXPECT_EQ(snapshots.output, "[]\n");

    const auto wrong = runRestic({"--repo", repository, "snapshots", "--json"}, "not it", cache);
    // The expected exit code depends on what the installed restic reports. Versions whose
    // capabilities set wrongPasswordExitCode give 12, others 1.
    const auto restic = ResticCapabilities::fromVersionText(runRestic({"version"}, {}).output);
    EXPECT_EQ(wrong.outcome.exitCode, restic.wrongPasswordExitCode ? 12 : 1);
    EXPECT_NE(wrong.outcome.standardError.find("wrong password"), std::string::npos)
        << wrong.outcome.standardError;

    // Nothing under the folder holds the password in plain text: not the repository, the cache or
    // the temporary directory.
    EXPECT_FALSE(anyFileHolds(folder.path(), password));
}

} // namespace
} // namespace stowlark
