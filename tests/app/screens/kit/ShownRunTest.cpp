/*
 * Checks that shownRun cuts the bracketed structural description from the end of a failed run's
 * error detail and keeps the readable message before it.
 */
#include "app/screens/kit/ShownRun.hpp"

#include "tests/support/HistoryBuilder.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

TEST(ShownRunTest, AFailedRunShowsItsMessageWithoutTheStructuralDescription) {
    const struct {
        const char* name;
        std::optional<std::string> detail;
        std::optional<std::string> shown;
    } cases[] = {
        {"as a backup records it",
         "The backup destination could not be found. [repositoryNotFound(repository: "
         "“Vault”)]",
         "The backup destination could not be found."},
        {"brackets inside the message stay", "The file [draft] could not be read. [io(code: 5)]",
         "The file [draft] could not be read."},
        {"a detail without a description", "The folder could not be written.",
         "The folder could not be written."},
        {"a detail that is a description alone", "[unknown]", "[unknown]"},
        {"no detail", std::nullopt, std::nullopt},
    };
    // Each case is a failed backup run with empty dates, so only errorDetail differs; only the
    // trailing bracket is cut, a bracket inside the message stays, a detail that is nothing but a
    // bracket is kept whole, and no detail stays absent.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto run = test::HistoryBuilder::run(RepositoryID::random(), RunKind::backup,
                                             RunOutcome::failed, Date{}, Date{});
        run.errorDetail = c.detail;
        EXPECT_EQ(shownRun(run).errorDetail, c.shown);
    }
}

} // namespace
} // namespace stowlark
