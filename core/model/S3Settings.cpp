/*
 * Turns S3Settings into restic's repository text and the child's environment variables, and codes
 * the settings to and from JSON under the same key names both ways.
 */
#include "core/model/S3Settings.hpp"

namespace stowlark {

std::string S3Settings::resticLocation() const {
    std::string location = "s3:";
    location += useTLS ? "https" : "http";
    location += "://" + endpoint + "/" + bucket;
    if (prefix && !prefix->empty()) {
        const auto first = prefix->find_first_not_of('/');
        if (first != std::string::npos) {
            const auto last = prefix->find_last_not_of('/');
            location += "/" + prefix->substr(first, last - first + 1);
        }
    }
    return location;
}

std::map<std::string, std::string>
S3Settings::environment(const std::string& accessKeyID, const std::string& secretAccessKey) const {
    std::map<std::string, std::string> variables{
        {"AWS_ACCESS_KEY_ID", accessKeyID},
        {"AWS_SECRET_ACCESS_KEY", secretAccessKey},
    };
    // An absent or empty region sets no AWS_DEFAULT_REGION, so the two key variables are then the
    // only ones.
    if (region && !region->empty()) {
        variables["AWS_DEFAULT_REGION"] = *region;
    }
    return variables;
}

void to_json(Json& out, const S3Settings& settings) {
    out = Json::object();
    out["provider"] = settings.provider;
    out["endpoint"] = settings.endpoint;
    out["bucket"] = settings.bucket;
    // An absent prefix or region writes no key at all, while an empty string is written as given.
    if (settings.prefix) {
        out["prefix"] = *settings.prefix;
    }
    if (settings.region) {
        out["region"] = *settings.region;
    }
    out["useTLS"] = settings.useTLS;
}

void from_json(const Json& in, S3Settings& settings) {
    settings.provider = json::member(in, "provider").get<S3Provider>();
    settings.endpoint = json::string(in, "endpoint");
    settings.bucket = json::string(in, "bucket");
    settings.prefix = json::optionalString(in, "prefix");
    settings.region = json::optionalString(in, "region");
    settings.useTLS = json::boolean(in, "useTLS");
}

} // namespace stowlark
