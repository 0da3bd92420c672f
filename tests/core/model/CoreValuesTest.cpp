/*
 * Exercises the core value types the model shares: Uuid parsing and generation, identifiers coded
 * as a rawValue object, the json readers that refuse loose types, and the Date functions that
 * parse, format and add at the clock's ends. A Date outside the representable range is clamped to
 * Date::min() or Date::max() rather than rejected. Text that names no real date gives nullopt.
 */
#include "core/model/Identifiers.hpp"
#include "core/model/JsonCoding.hpp"
#include "core/system/Date.hpp"

#include <gtest/gtest.h>
#include <limits>

namespace stowlark {
namespace {

using namespace std::chrono;

TEST(UuidTest, RoundTripsCanonicalUpperCaseText) {
    const auto uuid = Uuid::fromString("0f8fad5b-d9cb-469f-a165-70867728950e");
    ASSERT_TRUE(uuid);
    // Parsing accepts lower-case hex, but the text form is upper case, so the round trip compares
    // values rather than the original text.
    EXPECT_EQ(uuid->uuidString(), "0F8FAD5B-D9CB-469F-A165-70867728950E");
    EXPECT_EQ(Uuid::fromString(uuid->uuidString()), uuid);
}

TEST(UuidTest, RejectsMalformedText) {
    // Each rejected text breaks one rule: it is empty, one digit short, uses a wrong separator,
    // has a non-hex digit, or wraps a valid value in braces.
    for (const char* text :
         {"", "0f8fad5b-d9cb-469f-a165-70867728950", "0f8fad5bxd9cb-469f-a165-70867728950e",
          "0f8fad5b-d9cb-469f-a165-70867728950g", "{0f8fad5b-d9cb-469f-a165-70867728950e}"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Uuid::fromString(text));
    }
}

TEST(UuidTest, RandomIsVersionFourAndDistinct) {
    const auto a = Uuid::random();
    const auto b = Uuid::random();
    EXPECT_NE(a, b);
    // Position 14 is the version digit. Position 19 is the variant digit, which for a random UUID
    // is one of 8, 9, A or B.
    EXPECT_EQ(a.uuidString()[14], '4');
    EXPECT_NE(std::string("89AB").find(a.uuidString()[19]), std::string::npos);
}

TEST(IdentifierTest, CodesAsRawValueObject) {
    const RepositoryID id(*Uuid::fromString("0F8FAD5B-D9CB-469F-A165-70867728950E"));
    const Json encoded = id;
    EXPECT_EQ(encoded.dump(), R"({"rawValue":"0F8FAD5B-D9CB-469F-A165-70867728950E"})");
    // Lower-case text decodes to the same identifier as its upper-case form.
    EXPECT_EQ(
        Json::parse(R"({"rawValue":"0f8fad5b-d9cb-469f-a165-70867728950e"})").get<RepositoryID>(),
        id);
    EXPECT_THROW(Json::parse(R"({"rawValue":"nope"})").get<RepositoryID>(), DecodingError);
    // Only the member named rawValue is read, so a valid value under another name still fails.
    EXPECT_THROW(
        Json::parse(R"({"value":"0F8FAD5B-D9CB-469F-A165-70867728950E"})").get<RepositoryID>(),
        DecodingError);
}

TEST(JsonCodingTest, IntegerFieldsRefuseFractionsAndOtherTypes) {
    const auto doc =
        Json::parse(R"({"whole": 3.0, "half": 2.5, "text": "3", "flag": true, "big": 1e300})");
    // A whole-valued floating number such as 3.0 reads as the integer 3. A fraction, a numeric
    // string, a boolean, a value as large as 1e300 and a missing key all throw.
    EXPECT_EQ(json::integer(doc, "whole"), 3);
    for (const char* key : {"half", "text", "flag", "big", "missing"}) {
        SCOPED_TRACE(key);
        EXPECT_THROW(json::integer(doc, key), DecodingError);
    }
}

TEST(JsonCodingTest, CaseNameNeedsExactlyOneCaseMember) {
    struct Case {
        const char* label;
        const char* json;
        const char* expected;
    } cases[] = {
        {"one case", R"({"a": {}})", "a"},
        {"one case and another member", R"({"a": {}, "zzz": 1})", "a"},
        {"two cases", R"({"a": {}, "b": {}})", nullptr},
        {"no member", R"({})", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto doc = Json::parse(c.json);
        if (c.expected) {
            // Only members named in the given list count, so the stray zzz member is skipped. Zero
            // or two listed members throw typeMismatch with the fixed text.
            EXPECT_EQ(json::caseName(doc, {"a", "b"}), c.expected);
        } else {
            try {
                json::caseName(doc, {"a", "b"});
                FAIL() << "decoded";
            } catch (const DecodingError& error) {
                EXPECT_EQ(error.kind(), DecodingError::Kind::typeMismatch);
                EXPECT_EQ(error.description(), "Invalid number of keys found, expected one.");
            }
        }
    }
}

TEST(JsonCodingTest, OptionalMembersReadNullAsAbsent) {
    const auto doc = Json::parse(R"({"a": null, "b": "x"})");
    // The optional reader treats null and a missing key alike as absent. The required reader
    // treats null as a decoding error.
    EXPECT_FALSE(json::optionalString(doc, "a"));
    EXPECT_FALSE(json::optionalString(doc, "missing"));
    EXPECT_EQ(json::optionalString(doc, "b"), "x");
    EXPECT_THROW(json::string(doc, "a"), DecodingError);
}

TEST(DateTest, ParsesInternetDateTimes) {
    // The whole-second cases write this one instant in different offsets. The +02:00 text shows a
    // local hour two higher, and subtracting the offset gives the same UTC value.
    const Date epochPlus = dateFromUnixSeconds(1781270200);
    struct Case {
        const char* text;
        bool allowFraction;
        std::optional<Date> expected;
    } cases[] = {
        {"2026-06-12T13:16:40Z", false, epochPlus},
        {"2026-06-12T15:16:40+02:00", false, epochPlus},
        {"2026-06-12T13:16:40.5Z", true, epochPlus + milliseconds(500)},
        {"2026-06-12T13:16:40.123456789-00:30", true,
         epochPlus + minutes(30) + nanoseconds(123456789)},
        {"2026-06-12T13:16:40.5Z", false, std::nullopt},
        {"2026-06-12T13:16:40.1234567891Z", true, std::nullopt},
        {"2026-02-30T13:16:40Z", false, std::nullopt},
        {"2026-06-12 13:16:40Z", false, std::nullopt},
        {"2026-06-12T13:16:40", false, std::nullopt},
        {"2026-06-12T13:16:40Zjunk", false, std::nullopt},
        // Beyond the clock's range a valid date is clamped to its ends; an invalid one is not.
        {"0001-01-01T00:00:00Z", false, Date::min()},
        {"9999-12-31T23:59:59Z", false, Date::max()},
        {"9999-12-31T23:59:59.999999999-23:59", true, Date::max()},
        {"0000-01-01T00:00:00+23:59", false, Date::min()},
        {"2262-04-11T23:47:16.854775807Z", true, Date::max()},
        {"2262-04-11T23:47:16.854775808Z", true, Date::max()},
        {"2262-04-11T23:47:16.854775806Z", true, Date::max() - nanoseconds(1)},
        {"1677-09-21T00:12:43.145224192Z", true, Date::min()},
        {"1677-09-21T00:12:43.145224191Z", true, Date::min()},
        {"1677-09-21T00:12:43.145224193Z", true, Date::min() + nanoseconds(1)},
        {"1677-09-21T01:12:43.145224193+01:00", true, Date::min() + nanoseconds(1)},
        {"0001-02-29T00:00:00Z", false, std::nullopt},
        {"9999-12-31T24:00:00Z", false, std::nullopt},
        {"9999-12-31T23:59:59+24:00", false, std::nullopt},
    };
    // A -00:30 offset means local time is half an hour behind UTC, so the instant is 30 minutes
    // later. With allowFraction false any fraction fails, and ten fraction digits fail even when
    // fractions are allowed. Clamping applies only to a real date, so February 29 of year 1, hour
    // 24 and a +24:00 offset give nullopt. Near the lower end, the +01:00 text an hour ahead of
    // the .145224193 instant lands on min plus one nanosecond.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseInternetDateTime(c.text, c.allowFraction), c.expected);
    }
}

TEST(DateTest, SecondsBetweenTheClockEndsDoNotOverflow) {
    // The span between the ends comes out positive from min to max and negative the other way,
    // without wrapping. A single nanosecond reads as exactly 1e-9.
    EXPECT_NEAR(secondsBetween(Date::min(), Date::max()), 18446744073.709551615, 1e-3);
    EXPECT_NEAR(secondsBetween(Date::max(), Date::min()), -18446744073.709551615, 1e-3);
    EXPECT_EQ(secondsBetween(Date{}, Date{} + nanoseconds(1)), 1e-9);
}

TEST(DateTest, AddingSecondsStopsAtTheClockEnds) {
    // Fractional and negative seconds shift by exactly that amount. Any result past an end stops
    // at that end, including 1e300 and minus infinity. NaN leaves the date unchanged.
    const Date start = dateFromUnixSeconds(1781270200);
    EXPECT_EQ(addingSeconds(start, 3600), start + hours(1));
    EXPECT_EQ(addingSeconds(start, -0.5), start - milliseconds(500));
    EXPECT_EQ(addingSeconds(Date::max() - seconds(10), 3600), Date::max());
    EXPECT_EQ(addingSeconds(start, 1e300), Date::max());
    EXPECT_EQ(addingSeconds(start, -std::numeric_limits<double>::infinity()), Date::min());
    EXPECT_EQ(addingSeconds(start, std::numeric_limits<double>::quiet_NaN()), start);
}

TEST(DateTest, FormatsWholeSecondsInUtc) {
    // The fraction is dropped, not rounded, so .75 of a second still prints as second 40. The
    // output is in UTC with a Z suffix.
    EXPECT_EQ(formatInternetDateTime(dateFromUnixSeconds(1781270200.75)), "2026-06-12T13:16:40Z");
    EXPECT_EQ(formatInternetDateTime(dateFromUnixSeconds(0)), "1970-01-01T00:00:00Z");
}

} // namespace
} // namespace stowlark
