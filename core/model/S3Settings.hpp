#pragma once

#include "core/model/JsonCoding.hpp"
#include "core/model/S3Provider.hpp"

#include <map>
#include <optional>
#include <string>

namespace stowlark {

/// S3Settings names a bucket, optionally under a key prefix, on an S3-compatible service.
/// Its texts are stored as given: nothing is trimmed or validated.
struct S3Settings {
    S3Provider provider = S3Provider::amazonS3;
    /// endpoint is the host name, optionally with ":" and a port, without a scheme.
    std::string endpoint;
    std::string bucket;
    std::optional<std::string> prefix;
    std::optional<std::string> region;
    bool useTLS = true;

    bool operator==(const S3Settings&) const = default;

    /// resticLocation is restic's repository text for the bucket and prefix, such as
    /// "s3:https://host/bucket/prefix".
    std::string resticLocation() const;

    /// environment is the child-environment variables that give restic the access keys,
    /// and the region when one is set.
    std::map<std::string, std::string> environment(const std::string& accessKeyID,
                                                   const std::string& secretAccessKey) const;
};

void to_json(Json& out, const S3Settings& settings);
void from_json(const Json& in, S3Settings& settings);

} // namespace stowlark
