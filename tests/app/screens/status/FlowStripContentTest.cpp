/*
 * Checks the text and marks of the status screen's three-step strip, built from plain model state
 * with no widgets. flowSteps gives the steps in the order sources, destinations, proof.
 * sourcesSubtitle, destinationsSubtitle and proofSubtitle each compute one step's subtitle. Each
 * table-driven test runs its cases under SCOPED_TRACE, so a failure names its case.
 */
#include "app/screens/status/FlowStripContent.hpp"

#include "tests/app/screens/status/AssessedDestinations.hpp"

#include <gmock/gmock.h>

namespace stowlark {
namespace {

// Builds a source set with a fresh random ID, so sets in one case never share an identifier. Sets
// are enabled unless told otherwise.
SourceSet sourceSet(std::vector<std::string> paths, bool enabled = true) {
    SourceSet set;
    set.id = SourceSetID::random();
    set.paths = std::move(paths);
    set.isEnabled = enabled;
    return set;
}

TEST(FlowStripContentTest, BeforeAnySetupTheStepsSayNothingYet) {
    // A default model has no sources, no destinations and no assessments, so every step shows its
    // empty wording. Index 0 is the sources step, 1 the destinations step and 2 the proof step.
    const auto steps = flowSteps({});
    EXPECT_EQ(steps[0].subtitle, QStringLiteral("Nothing yet"));
    EXPECT_EQ(steps[1].subtitle, QStringLiteral("Nowhere yet"));
    EXPECT_EQ(steps[2].subtitle, QStringLiteral("Not yet tested"));
    // The accessible label joins the step title, the subtitle and a hint that activating the step
    // opens its section.
    EXPECT_EQ(steps[1].accessibleLabel,
              QStringLiteral("Where it's kept: Nowhere yet. Opens that section."));
    EXPECT_EQ(steps[0].title, QStringLiteral("What to back up"));
    EXPECT_EQ(steps[0].symbol, QStringLiteral("folder"));
    EXPECT_EQ(steps[1].symbol, QStringLiteral("lock.doc"));
    EXPECT_EQ(steps[2].title, QStringLiteral("Proof it works"));
    EXPECT_EQ(steps[2].symbol, QStringLiteral("exclamationmark.circle.fill"))
        << "nothing proven, no check mark";
}

// The subtitle takes the last path component of the first path found across the sets in order,
// skipping empty sets, then adds the count of every other path, disabled sets included. For
// example, two paths plus three gives five, so the first name is followed by +4. A trailing slash
// is ignored and the root stays as /.
TEST(FlowStripContentTest, TheFirstFolderNamesTheSourcesWithACountOfTheOthers) {
    struct Case {
        const char* label;
        std::vector<SourceSet> sets;
        QString subtitle;
    } cases[] = {
        {"a home folder", {sourceSet({"/home/ana"})}, QStringLiteral("ana")},
        {"a trailing slash",
         {sourceSet({"/media/ana/Data/Documents/"})},
         QStringLiteral("Documents")},
        {"two sets of two and three, a disabled one counting",
         {sourceSet({"/home/ana/Documents", "/home/ana/Pictures"}),
          sourceSet({"/srv/a", "/srv/b", "/srv/c"}, false)},
         QStringLiteral("Documents +4")},
        {"an empty set first",
         {sourceSet({}), sourceSet({"/srv/a", "/srv/b"})},
         QStringLiteral("a +1")},
        {"the root folder", {sourceSet({"/"})}, QStringLiteral("/")},
        {"more than a thousand, no grouping",
         {sourceSet(std::vector<std::string>(1235, "/srv/x"))},
         QStringLiteral("x +1234")},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        EXPECT_EQ(sourcesSubtitle(test.sets), test.subtitle);
    }
}

// With one destination only its name shows; with three, the first name is followed by +2 for the
// other two.
TEST(FlowStripContentTest, TheFirstDestinationNamesThemAll) {
    EXPECT_EQ(destinationsSubtitle({test::namedDestination("Home disk")}),
              QStringLiteral("Home disk"));
    EXPECT_EQ(
        destinationsSubtitle({test::namedDestination("Home disk"), test::namedDestination("Office"),
                              test::namedDestination("Cloud")}),
        QStringLiteral("Home disk +2"));
}

// The step's mark says what is true: the seal only when every destination is verified, else
// the mark of the worst health, at least "Attention" while one is unproven.
TEST(FlowStripContentTest, OnlyDestinationsAssessedHealthyAreVerifiedAndOnlyAllShowTheSeal) {
    // Besides the rule above, the cases show that an assessment keyed by a destination not
    // configured is ignored: it neither counts as verified nor raises or lowers the mark.
    const Repository first = test::namedDestination("First"),
                     second = test::namedDestination("Second"),
                     third = test::namedDestination("Third"),
                     removed = test::namedDestination("Removed");
    struct Case {
        const char* label;
        std::vector<Repository> repositories;
        std::vector<std::pair<RepositoryID, HealthState>> assessments;
        QString subtitle;
        std::optional<HealthState> mark; // none: the seal, in the accent colour
    } cases[] = {
        {"none assessed", {first}, {}, QStringLiteral("Not yet tested"), HealthState::attention},
        {"only a removed destination assessed",
         {first},
         {{removed.id, HealthState::healthy}},
         QStringLiteral("Not yet tested"),
         HealthState::attention},
        {"all assessed healthy",
         {first, second},
         {{first.id, HealthState::healthy}, {second.id, HealthState::healthy}},
         QStringLiteral("All verified"),
         std::nullopt},
        {"one healthy, one attention, one never assessed",
         {first, second, third},
         {{first.id, HealthState::healthy}, {second.id, HealthState::attention}},
         QStringLiteral("1 of 3 verified"),
         HealthState::attention},
        {"two healthy and one never assessed is not all",
         {first, second, third},
         {{first.id, HealthState::healthy}, {second.id, HealthState::healthy}},
         QStringLiteral("2 of 3 verified"),
         HealthState::attention},
        {"the only one failed",
         {first},
         {{first.id, HealthState::failed}},
         QStringLiteral("0 of 1 verified"),
         HealthState::failed},
        {"none healthy",
         {first, second, third},
         {{first.id, HealthState::atRisk},
          {second.id, HealthState::atRisk},
          {third.id, HealthState::attention}},
         QStringLiteral("0 of 3 verified"),
         HealthState::atRisk},
        {"a leftover healthy assessment changes nothing",
         {first, second},
         {{first.id, HealthState::healthy},
          {second.id, HealthState::failed},
          {removed.id, HealthState::healthy}},
         QStringLiteral("1 of 2 verified"),
         HealthState::failed},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        // One model feeds both proofSubtitle and the third step of flowSteps, so the subtitle and
        // the mark are checked against the same state.
        const AppModelState model = test::modelWith(test.repositories, test.assessments);
        EXPECT_EQ(proofSubtitle(model), test.subtitle);
        const FlowStep proof = flowSteps(model)[2];
        EXPECT_EQ(proof.markState, test.mark);
        // When a mark is expected, the symbol is that health state's own symbol name; only the
        // all-verified case shows the seal.
        EXPECT_EQ(proof.symbol, test.mark ? QString::fromUtf8(symbolName(*test.mark))
                                          : QStringLiteral("checkmark.seal"));
    }
}

} // namespace
} // namespace stowlark
