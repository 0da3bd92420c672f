/*
 * Tests S3Settings: how endpoint, bucket and prefix form a restic s3 location, and which
 * environment variables carry the credentials and region. It also checks the fixed provider table
 * with raw values, names and traits, and JSON coding that leaves out absent optionals. A shared
 * helper builds settings for one provider and varies only the optional parts.
 */
#include "core/model/S3Settings.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

// MinIO settings with a host:port endpoint. Only prefix, TLS and region vary, with TLS on and no
// region by default.
S3Settings settings(std::optional<std::string> prefix, bool useTLS = true,
                    std::optional<std::string> region = std::nullopt) {
    return S3Settings{S3Provider::minio, "s3.example.com:9000", "photos",
                      std::move(prefix), std::move(region),     useTLS};
}

TEST(S3SettingsTest, LocationTrimsOnlyTheOuterSlashesOfThePrefix) {
    struct Case {
        const char* label;
        S3Settings settings;
        const char* expected;
    } cases[] = {
        {"no prefix", settings(std::nullopt), "s3:https://s3.example.com:9000/photos"},
        {"empty prefix", settings(""), "s3:https://s3.example.com:9000/photos"},
        {"only slashes", settings("///"), "s3:https://s3.example.com:9000/photos"},
        {"plain prefix", settings("a/b"), "s3:https://s3.example.com:9000/photos/a/b"},
        {"slashes around", settings("/a/b/"), "s3:https://s3.example.com:9000/photos/a/b"},
        {"inner slashes stay", settings("//mac//home//"),
         "s3:https://s3.example.com:9000/photos/mac//home"},
        {"plain HTTP", settings(std::nullopt, false), "s3:http://s3.example.com:9000/photos"},
    };
    // Only the leading and trailing slashes of the prefix are removed, and an empty result adds
    // nothing. With "//mac//home//" the inner double slash stays. useTLS picks https or http.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.settings.resticLocation(), c.expected);
    }
}

TEST(S3SettingsTest, EnvironmentNamesTheRegionOnlyWhenOneIsSet) {
    using Variables = std::map<std::string, std::string>;
    // The access key and secret are always set, even when empty. The region variable is added only
    // for a non-empty region, so an empty region string still gives two entries.
    EXPECT_EQ(settings(std::nullopt).environment("AKID", "secret"),
              (Variables{{"AWS_ACCESS_KEY_ID", "AKID"}, {"AWS_SECRET_ACCESS_KEY", "secret"}}));
    EXPECT_EQ(settings(std::nullopt, true, "").environment("", "").size(), 2u);
    EXPECT_EQ(settings(std::nullopt, true, "eu-central-1").environment("", ""),
              (Variables{{"AWS_ACCESS_KEY_ID", ""},
                         {"AWS_SECRET_ACCESS_KEY", ""},
                         {"AWS_DEFAULT_REGION", "eu-central-1"}}));
}

TEST(S3SettingsTest, ProvidersHaveTheirNamesAndTraits) {
    struct Case {
        S3Provider provider;
        const char* raw;
        const char* name;
        bool hasEndpoint;
        bool minimumDuration;
    } cases[] = {
        {S3Provider::amazonS3, "s3", "Amazon S3", true, false},
        {S3Provider::backblazeB2, "b2", "Backblaze B2", true, true},
        {S3Provider::wasabi, "wasabi", "Wasabi", true, true},
        {S3Provider::minio, "minio", "MinIO", false, false},
        {S3Provider::other, "other", "S3-compatible storage", false, false},
    };
    const auto all = allCases<S3Provider>();
    // Cases are matched by index, so allCases must list the providers in exactly this table's
    // order.
    ASSERT_EQ(all.size(), std::size(cases));
    for (std::size_t i = 0; i < all.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(all[i], c.provider);
        EXPECT_EQ(rawValue(c.provider), c.raw);
        EXPECT_EQ(fromRawValue<S3Provider>(c.raw), c.provider);
        EXPECT_EQ(displayName(c.provider), c.name);
        // In this table, MinIO and other offer no suggested endpoint. Only B2 and Wasabi have a
        // minimum storage duration.
        EXPECT_EQ(suggestedEndpoint(c.provider).has_value(), c.hasEndpoint);
        EXPECT_EQ(hasMinimumStorageDuration(c.provider), c.minimumDuration);
    }
    // Raw values match case-sensitively, so "S3" is not the raw value "s3".
    EXPECT_FALSE(fromRawValue<S3Provider>("S3"));
}

TEST(S3SettingsTest, JsonLeavesOutAbsentOptionalsAndRefusesUnknownProviders) {
    const auto bare = settings(std::nullopt);
    const Json encoded = bare;
    // Absent prefix and region are left out, and members appear in alphabetical order.
    EXPECT_EQ(encoded.dump(), R"({"bucket":"photos","endpoint":"s3.example.com:9000",)"
                              R"("provider":"minio","useTLS":true})");
    EXPECT_EQ(encoded.get<S3Settings>(), bare);

    const auto full = settings("/a/", false, "us-east-1");
    EXPECT_EQ(Json(full).get<S3Settings>(), full);

    auto withNulls = encoded;
    // Null for an optional member decodes the same as leaving it out.
    withNulls["prefix"] = nullptr;
    withNulls["region"] = nullptr;
    EXPECT_EQ(withNulls.get<S3Settings>(), bare);

    for (const char* key : {"provider", "endpoint", "bucket", "useTLS"}) {
        SCOPED_TRACE(key);
        auto missing = encoded;
        missing.erase(key);
        EXPECT_THROW(missing.get<S3Settings>(), DecodingError);
    }
    auto unknown = encoded;
    unknown["provider"] = "S3";
    // provider must be one of the raw values, and useTLS must be a JSON boolean rather than text.
    EXPECT_THROW(unknown.get<S3Settings>(), DecodingError);
    auto textFlag = encoded;
    textFlag["useTLS"] = "true";
    EXPECT_THROW(textFlag.get<S3Settings>(), DecodingError);
}

} // namespace
} // namespace stowlark
