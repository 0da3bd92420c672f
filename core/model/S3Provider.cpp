/*
 * Maps each S3Provider to its raw value, used in JSON and diagnostics, to a display name and to a
 * suggested endpoint. fromRawValue and allCases both work from one array of the cases, and
 * from_json reads the raw text back through fromRawValue.
 */
#include "core/model/S3Provider.hpp"

#include <array>
#include <fmt/format.h>

namespace stowlark {

namespace {

// The order here is the order allCases returns and the order fromRawValue scans.
constexpr std::array providers = {
    S3Provider::amazonS3, S3Provider::backblazeB2, S3Provider::wasabi,
    S3Provider::minio,    S3Provider::other,
};

} // namespace

std::string_view rawValue(S3Provider provider) {
    switch (provider) {
    case S3Provider::amazonS3:
        return "s3";
    case S3Provider::backblazeB2:
        return "b2";
    case S3Provider::wasabi:
        return "wasabi";
    case S3Provider::minio:
        return "minio";
    case S3Provider::other:
        return "other";
    }
    // Reached only by a value that matches no enumerator, which gets an empty view.
    return {};
}

std::string_view displayName(S3Provider provider) {
    switch (provider) {
    case S3Provider::amazonS3:
        return "Amazon S3";
    case S3Provider::backblazeB2:
        return "Backblaze B2";
    case S3Provider::wasabi:
        return "Wasabi";
    case S3Provider::minio:
        return "MinIO";
    case S3Provider::other:
        return "S3-compatible storage";
    }
    return {};
}

// The endpoints are templates whose <region> part is to be filled in; MinIO and other providers
// get none.
std::optional<std::string> suggestedEndpoint(S3Provider provider) {
    switch (provider) {
    case S3Provider::amazonS3:
        return "s3.<region>.amazonaws.com";
    case S3Provider::backblazeB2:
        return "s3.<region>.backblazeb2.com";
    case S3Provider::wasabi:
        return "s3.<region>.wasabisys.com";
    case S3Provider::minio:
    case S3Provider::other:
        return std::nullopt;
    }
    return std::nullopt;
}

bool hasMinimumStorageDuration(S3Provider provider) {
    return provider == S3Provider::backblazeB2 || provider == S3Provider::wasabi;
}

// Matching is exact and case-sensitive: "b2" gives backblazeB2, while "B2" gives nullopt.
template <> std::optional<S3Provider> fromRawValue<S3Provider>(std::string_view text) {
    for (const auto provider : providers) {
        if (rawValue(provider) == text) {
            return provider;
        }
    }
    return std::nullopt;
}

template <> std::span<const S3Provider> allCases<S3Provider>() {
    return providers;
}

void to_json(Json& out, S3Provider provider) {
    out = std::string(rawValue(provider));
}

// A non-string fails in json::string as typeMismatch; an unknown string such as "gcs" fails as
// dataCorrupted.
void from_json(const Json& in, S3Provider& provider) {
    const auto text = json::string(in);
    const auto read = fromRawValue<S3Provider>(text);
    if (!read) {
        throw DecodingError(
            DecodingError::Kind::dataCorrupted,
            fmt::format("Cannot initialize S3Provider from invalid String value {}", text));
    }
    provider = *read;
}

} // namespace stowlark
