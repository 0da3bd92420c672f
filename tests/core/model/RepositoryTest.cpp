/*
 * Checks Repository's JSON coding. The creation date is written as whole-second UTC text and the
 * ID as a rawValue object. The restic repository ID is left out when absent and read as absent
 * when null. Every other member is required and strictly typed, and resticLocation gives the
 * backend's location.
 */
#include "core/model/Repository.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

Repository sample() {
    // A fully filled repository with an SFTP backend on a non-default port, so the location check
    // at the end gets the URL form.
    return Repository{
        .id = RepositoryID(*Uuid::fromString("0F8FAD5B-D9CB-469F-A165-70867728950E")),
        .name = "Garage NAS",
        .backend = RepositoryBackend::sftp("ann", "nas.local", 2222, "/srv/restic"),
        .createdAt = dateFromUnixSeconds(1700000000),
        .resticRepositoryID = std::nullopt,
        .isPaused = false,
        .structureCheckIntervalDays = 7,
        .readDataCheckIntervalDays = 30,
        .readDataPercentage = 5.0,
        .restoreDrillIntervalDays = 30,
        .drillFileCount = 12,
    };
}

TEST(RepositoryTest, JsonRoundTripsWithTheDateInWholeSecondsUtc) {
    const auto repository = sample();
    const Json encoded = repository;
    // A whole number of Unix seconds encodes with no fraction and a Z suffix.
    EXPECT_EQ(encoded.at("createdAt"), "2023-11-14T22:13:20Z");
    EXPECT_EQ(encoded.at("id").at("rawValue"), "0F8FAD5B-D9CB-469F-A165-70867728950E");
    EXPECT_FALSE(encoded.contains("resticRepositoryID"));
    EXPECT_EQ(encoded.get<Repository>(), repository);

    auto known = repository;
    known.resticRepositoryID = "5e1f3c";
    known.isPaused = true;
    known.readDataPercentage = 2.5;
    EXPECT_EQ(Json(known).get<Repository>(), known);
    // An SFTP location needs no disk lookup. The call gives the URL form with port 2222, and the
    // absolute path follows a double slash.
    EXPECT_EQ(known.resticLocation(), "sftp://ann@nas.local:2222//srv/restic");
}

TEST(RepositoryTest, DecodingFailsWithoutARequiredMemberOrWithABadValue) {
    const Json valid = sample();

    auto withoutResticID = valid;
    // Null is accepted here only because this member is optional; the loop below shows that every
    // other member fails when it is missing.
    withoutResticID["resticRepositoryID"] = nullptr;
    EXPECT_FALSE(withoutResticID.get<Repository>().resticRepositoryID);

    for (const char* key : {"id", "name", "backend", "createdAt", "isPaused",
                            "structureCheckIntervalDays", "readDataCheckIntervalDays",
                            "readDataPercentage", "restoreDrillIntervalDays", "drillFileCount"}) {
        SCOPED_TRACE(key);
        auto missing = valid;
        missing.erase(key);
        EXPECT_THROW(missing.get<Repository>(), DecodingError);
    }

    struct Case {
        const char* key;
        Json value;
    } cases[] = {
        {"createdAt", "14 November 2023"},
        {"createdAt", "2023-11-14T22:13:20.5Z"},
        {"createdAt", 1700000000},
        {"isPaused", "false"},
        {"drillFileCount", 12.5},
        {"readDataPercentage", "5"},
        {"id", Json{{"rawValue", "not a uuid"}}},
    };
    // createdAt must be text with no fraction, so a fractional second or a plain number fails.
    // Flags, counts and percentages must have their exact JSON types, and the id text must parse
    // as a UUID.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key + (" = " + c.value.dump()));
        auto bad = valid;
        bad[c.key] = c.value;
        EXPECT_THROW(bad.get<Repository>(), DecodingError);
    }
}

} // namespace
} // namespace stowlark
