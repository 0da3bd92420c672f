/*
 * Tests giveOwnIdentifiers, which rewrites a RepositoryConfiguration so that no two destinations
 * or source sets share an identifier and no destination keeps the nil one, and sharedIdentifier,
 * which reports a remaining clash. The first test builds a table of identifier layouts and checks
 * what giveOwnIdentifiers returns. Each returned entry pairs the identifier given up with the new
 * identifiers, in position order. The second test checks that source sets follow the renewed
 * destinations, that a repeated source set identifier is renewed, and that a second call finds
 * nothing to change.
 */
#include "core/configuration/ConfigurationIdentifiers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace stowlark {
namespace {

// A default-constructed identifier; every case expects each destination holding it to receive a
// new one, even when only one destination holds it.
const RepositoryID nil;

// Only the name and identifier vary between destinations, so a test can compare everything except
// the identifier with the configuration before the call.
Repository destination(const std::string& name, const RepositoryID& id) {
    Repository repository;
    repository.id = id;
    repository.name = name;
    repository.backend = RepositoryBackend::localFolder("/media/me/" + name);
    return repository;
}

// The identifier is overwritten after construction so that two sets can be given the same one on
// purpose.
SourceSet sourceSet(const SourceSetID& id, std::vector<RepositoryID> destinations) {
    auto set = SourceSet::suggestedForHomeFolder("/home/me", std::move(destinations));
    set.id = id;
    return set;
}

// Identifiers in destination order, so position i matches configuration.repositories[i].
std::vector<RepositoryID> identifiers(const RepositoryConfiguration& configuration) {
    std::vector<RepositoryID> ids;
    for (const auto& repository : configuration.repositories) {
        ids.push_back(repository.id);
    }
    return ids;
}

TEST(ConfigurationIdentifiersTest, EveryDestinationEndsWithAnIdentifierOfItsOwn) {
    const auto kept = RepositoryID::random();
    const auto repeated = RepositoryID::random();
    // For each case, replaced lists every identifier expected to be given up, in the order the
    // returned entries must appear, with the positions whose new identifiers belong to it.
    struct Case {
        const char* label;
        std::vector<RepositoryID> ids;
        /// replaced: the identifier given up and at which positions new ones were given.
        std::vector<std::pair<RepositoryID, std::vector<std::size_t>>> replaced;
    } cases[] = {
        {"each its own already", {kept, repeated}, {}},
        {"one nil among others", {kept, nil}, {{nil, {1}}}},
        {"two nil", {nil, kept, nil}, {{nil, {0, 2}}}},
        {"a repeated one: the first keeps it", {repeated, kept, repeated}, {{repeated, {2}}}},
        {"nil and a repeated one",
         {nil, repeated, nil, repeated},
         {{nil, {0, 2}}, {repeated, {3}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        RepositoryConfiguration configuration;
        for (std::size_t i = 0; i < c.ids.size(); ++i) {
            configuration.repositories.push_back(destination("d" + std::to_string(i), c.ids[i]));
        }
        const auto before = configuration;
        // giveOwnIdentifiers changes configuration in place and returns what it replaced.
        const auto replaced = giveOwnIdentifiers(configuration);

        ASSERT_EQ(replaced.size(), c.replaced.size());
        std::set<std::size_t> renewed;
        for (std::size_t r = 0; r < replaced.size(); ++r) {
            EXPECT_EQ(replaced[r].shared, c.replaced[r].first);
            std::vector<RepositoryID> given;
            // The expected new identifiers are read back from the mended configuration at the
            // listed positions, so the check is that given names exactly those destinations, in
            // that order.
            for (const auto at : c.replaced[r].second) {
                given.push_back(configuration.repositories[at].id);
                renewed.insert(at);
            }
            EXPECT_EQ(replaced[r].given, given);
        }
        const auto ids = identifiers(configuration);
        // The set removes duplicates, so equal sizes mean all identifiers differ.
        EXPECT_EQ(std::set(ids.begin(), ids.end()).size(), ids.size());
        EXPECT_EQ(std::ranges::count(ids, nil), 0);
        for (std::size_t i = 0; i < ids.size(); ++i) {
            // Everything but the identifier stays; an identifier that was its own stays too.
            auto unchanged = configuration.repositories[i];
            unchanged.id = before.repositories[i].id;
            EXPECT_EQ(unchanged, before.repositories[i]);
            // An identifier changes exactly where a renewal was expected: for {nil, kept, nil}
            // positions 0 and 2 change and position 1 keeps kept.
            EXPECT_EQ(ids[i] == before.repositories[i].id, !renewed.contains(i)) << i;
        }
        EXPECT_FALSE(sharedIdentifier(configuration));
    }
}

TEST(ConfigurationIdentifiersTest, SourceSetsFollowTheDestinationsAndGetOwnIdentifiers) {
    const auto kept = RepositoryID::random();
    const auto setID = SourceSetID::random();
    RepositoryConfiguration configuration;
    configuration.repositories = {destination("a", nil), destination("b", kept),
                                  destination("c", nil)};
    // Sets 0 and 1 share setID; set 0 points at the nil identifier, which two destinations hold.
    configuration.sourceSets = {sourceSet(setID, {nil, kept}), sourceSet(setID, {kept}),
                                sourceSet(SourceSetID::random(), {})};
    // Before mending, the clash is reported with the shared identifier written out.
    EXPECT_EQ(sharedIdentifier(configuration),
              "two destinations share the identifier 00000000-0000-0000-0000-000000000000");
    const auto before = configuration;

    giveOwnIdentifiers(configuration);

    const auto& repositories = configuration.repositories;
    // Which of the two the nil identifier meant cannot be told: the set lists both.
    EXPECT_EQ(configuration.sourceSets[0].destinationIDs,
              (std::vector{kept, repositories[0].id, repositories[2].id}));
    EXPECT_EQ(configuration.sourceSets[1].destinationIDs, std::vector{kept});
    EXPECT_TRUE(configuration.sourceSets[2].destinationIDs.empty());
    // The first holder of a repeated source set identifier keeps it; later holders get new ones.
    EXPECT_EQ(configuration.sourceSets[0].id, setID);
    EXPECT_NE(configuration.sourceSets[1].id, setID);
    EXPECT_EQ(configuration.sourceSets[2].id, before.sourceSets[2].id);
    EXPECT_FALSE(sharedIdentifier(configuration));

    // A configuration of one's own identifiers is left exactly as it was.
    const auto mended = configuration;
    // An already mended configuration yields no replacements and no change of any kind.
    EXPECT_TRUE(giveOwnIdentifiers(configuration).empty());
    EXPECT_EQ(configuration, mended);
}

} // namespace
} // namespace stowlark
