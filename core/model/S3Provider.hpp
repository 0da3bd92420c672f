#pragma once

#include "core/model/JsonCoding.hpp"
#include "core/model/RawValue.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace stowlark {

/// S3Provider is the service behind an object-storage destination.
enum class S3Provider {
    amazonS3,
    backblazeB2,
    wasabi,
    minio,
    other,
};

/// rawValue is the provider's stored name, such as "b2".
std::string_view rawValue(S3Provider provider);

/// displayName is the provider's name for people, such as "Backblaze B2".
std::string_view displayName(S3Provider provider);

/// suggestedEndpoint is the provider's regional S3 host name with "<region>" standing for
/// the region, or nothing for providers without a fixed host.
std::optional<std::string> suggestedEndpoint(S3Provider provider);

/// hasMinimumStorageDuration tells whether the provider bills deleted data for a minimum
/// storage period.
bool hasMinimumStorageDuration(S3Provider provider);

template <> std::optional<S3Provider> fromRawValue<S3Provider>(std::string_view text);
template <> std::span<const S3Provider> allCases<S3Provider>();

void to_json(Json& out, S3Provider provider);
void from_json(const Json& in, S3Provider& provider);

} // namespace stowlark
