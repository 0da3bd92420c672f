/*
 * Tests SourceSet's JSON coding and the suggested home-folder set. Every member is required, and a
 * missing member or null fails for each of them. Paths and destinations are arrays, each
 * destination is a rawValue object, and the schedule uses its one-case object form.
 */
#include "core/model/SourceSet.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

SourceSet sample() {
    // The path is listed twice, and the round trip must keep both entries.
    return SourceSet{
        .id = SourceSetID(*Uuid::fromString("1B4E28BA-2FA1-11D2-883F-0016D3CCA427")),
        .name = "Photos",
        .paths = {"/home/ann/Pictures", "/home/ann/Pictures"},
        .excludes = ExcludeRuleSet::macOSDefaults(),
        .destinationIDs = {RepositoryID::random(), RepositoryID::random()},
        .schedule = BackupSchedule::daily(3, 30),
        .isEnabled = false,
        .stayOnOneFileSystem = true,
    };
}

TEST(SourceSetTest, JsonRoundTripsEveryMember) {
    const auto sourceSet = sample();
    const Json encoded = sourceSet;
    // Destinations keep their order: entry 1 holds the second random ID.
    EXPECT_EQ(encoded.at("destinationIDs").at(1).at("rawValue"),
              sourceSet.destinationIDs[1].description());
    EXPECT_EQ(encoded.at("schedule").dump(), R"({"daily":{"hour":3,"minute":30}})");
    EXPECT_EQ(encoded.get<SourceSet>(), sourceSet);

    // Empty arrays are valid and round trip unchanged.
    auto empty = sourceSet;
    empty.paths.clear();
    empty.destinationIDs.clear();
    EXPECT_EQ(Json(empty).get<SourceSet>(), empty);
}

TEST(SourceSetTest, DecodingFailsOnAMissingNullOrMistypedMember) {
    const Json valid = sample();
    for (const char* key : {"id", "name", "paths", "excludes", "destinationIDs", "schedule",
                            "isEnabled", "stayOnOneFileSystem"}) {
        SCOPED_TRACE(key);
        auto missing = valid;
        missing.erase(key);
        EXPECT_THROW(missing.get<SourceSet>(), DecodingError);
        auto null = valid;
        // Null is refused for every member here, the same as leaving it out.
        null[key] = nullptr;
        EXPECT_THROW(null.get<SourceSet>(), DecodingError);
    }
    struct Case {
        const char* key;
        Json value;
    } cases[] = {
        {"paths", "/home/ann"},
        {"paths", Json::array({1})},
        {"destinationIDs", Json{{"rawValue", "1B4E28BA-2FA1-11D2-883F-0016D3CCA427"}}},
        {"destinationIDs", Json::array({"1B4E28BA-2FA1-11D2-883F-0016D3CCA427"})},
        {"isEnabled", 1},
        {"schedule", "hourly"},
    };
    // Each mistyped value throws: a single string for paths, numbers inside paths, one object or
    // bare UUID strings for destinationIDs, an integer for isEnabled, and a bare case name for
    // schedule.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key + (" = " + c.value.dump()));
        auto bad = valid;
        bad[c.key] = c.value;
        EXPECT_THROW(bad.get<SourceSet>(), DecodingError);
    }
}

TEST(SourceSetTest, SuggestionForTheHomeFolderDiffersOnlyInItsIdentifier) {
    const std::vector<RepositoryID> destinations{RepositoryID::random(), RepositoryID::random()};
    // Name, paths, excludes, the hourly schedule and both flags are fixed, and the destinations
    // are copied in order. Only the ID is freshly random, so two calls differ in nothing else.
    const auto first = SourceSet::suggestedForHomeFolder("/home/ann", destinations);
    EXPECT_EQ(first.name, "Home folder");
    EXPECT_EQ(first.paths, std::vector<std::string>{"/home/ann"});
    EXPECT_EQ(first.excludes, ExcludeRuleSet::macOSDefaults());
    EXPECT_EQ(first.destinationIDs, destinations);
    EXPECT_EQ(first.schedule, BackupSchedule::hourly());
    EXPECT_TRUE(first.isEnabled);
    EXPECT_TRUE(first.stayOnOneFileSystem);

    auto second = SourceSet::suggestedForHomeFolder("/home/ann", destinations);
    EXPECT_NE(second.id, first.id);
    second.id = first.id;
    EXPECT_EQ(second, first);

    // An empty destination list is accepted and stays empty.
    EXPECT_TRUE(SourceSet::suggestedForHomeFolder("/home/ann", {}).destinationIDs.empty());
}

} // namespace
} // namespace stowlark
