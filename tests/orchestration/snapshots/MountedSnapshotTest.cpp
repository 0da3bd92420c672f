/*
 * Tests the JSON form of MountedSnapshot. It encodes to four keys, with the creation time as a UTC
 * ISO-8601 string that keeps nanoseconds, and decodes back to an equal value. Decoding reports
 * keyNotFound for any missing key and dataCorrupted for a time it cannot parse.
 */
#include "orchestration/snapshots/MountedSnapshot.hpp"

#include "core/model/JsonCoding.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

MountedSnapshot mounted() {
    // 2025-03-14T09:30:15.123456789Z: the nanoseconds a mount's time carries.
    const Date createdAt{std::chrono::nanoseconds(1'741'944'615'123'456'789)};
    return {"2025-03-14-093015", "2025-03-14-093015", "/home/ada/.local/share/Stowlark/snapshot",
            createdAt};
}

TEST(MountedSnapshotTest, RoundTripsThroughItsFourKeys) {
    const Json encoded = mounted();
    EXPECT_EQ(encoded, Json::parse(R"({
        "date": "2025-03-14-093015",
        "name": "2025-03-14-093015",
        "mountPoint": "/home/ada/.local/share/Stowlark/snapshot",
        "createdAt": "2025-03-14T09:30:15.123456789Z"
    })"));
    // Decoding from dumped text, not only from the Json value, checks that the nanoseconds survive
    // serialization.
    EXPECT_EQ(Json::parse(encoded.dump()).get<MountedSnapshot>(), mounted());
}

TEST(MountedSnapshotTest, DecodingRefusesAMissingKeyOrAnUnreadableTime) {
    for (const char* key : {"date", "name", "mountPoint", "createdAt"}) {
        SCOPED_TRACE(key);
        Json encoded = mounted();
        // Each pass removes one key from a fresh encoding, so each refusal is caused by that key
        // alone.
        encoded.erase(key);
        try {
            (void)encoded.get<MountedSnapshot>();
            // Reached only when decoding did not throw.
            ADD_FAILURE() << "decoded without " << key;
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), DecodingError::Kind::keyNotFound);
        }
    }
    Json encoded = mounted();
    encoded["createdAt"] = "yesterday";
    try {
        (void)encoded.get<MountedSnapshot>();
        ADD_FAILURE() << "decoded an unreadable time";
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.kind(), DecodingError::Kind::dataCorrupted);
    }
}

} // namespace
} // namespace stowlark
