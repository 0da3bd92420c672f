/*
 * Decides from text alone whether a path lies in a cloud-sync folder: it lower-cases the path with
 * ICU, searches it for fixed path fragments, and turns the first fragment found into a Finding
 * whose message and suggestion name the service. isLikelyPlaceholder works separately, reading one
 * file's metadata and accepting iCloud-style names or a positive length with no allocated blocks.
 * The services array backs fromRawValue and allCases, so both see the cases in its order.
 */
#include "core/exclusions/CloudStorageDetector.hpp"

#include <array>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <utility>

namespace stowlark {

namespace CloudStorageDetector {

namespace {

// Lists each Service once, in enum order. A new case must be added here before fromRawValue can
// parse it or allCases can list it.
constexpr std::array services = {
    Service::iCloudDrive,
    Service::dropbox,
    Service::googleDrive,
    Service::oneDrive,
};

// Ordered by service, in the order of detection: the first marker found decides.
constexpr std::pair<Service, std::string_view> markers[] = {
    {Service::iCloudDrive, "/library/mobile documents"},
    {Service::iCloudDrive, "/icloud drive"},
    {Service::dropbox, "/dropbox"},
    {Service::googleDrive, "/google drive"},
    {Service::googleDrive, "/library/cloudstorage/googledrive"},
    {Service::oneDrive, "/onedrive"},
    {Service::oneDrive, "/library/cloudstorage/onedrive"},
};

// The whole Unicode lower-case mapping, independent of the process locale.
std::string lowercased(const std::string& text) {
    std::string result;
    // The root locale makes the mapping the same on every machine, so "/Users/me/Dropbox" becomes
    // "/users/me/dropbox" and matches the lower-case markers.
    icu::UnicodeString::fromUTF8(text).toLower(icu::Locale::getRoot()).toUTF8String(result);
    return result;
}

std::optional<Finding> finding(const std::string& path) {
    const auto lowered = lowercased(path);
    // Markers match as plain substrings, not whole path components. "/Users/me/Dropbox/OneDrive"
    // is reported as Dropbox because its marker comes first, and "/dropbox-old" matches too.
    for (const auto& [service, marker] : markers) {
        if (lowered.find(marker) == std::string::npos) {
            continue;
        }
        const auto name = displayName(service);
        // The finding keeps the path as it was given, not its lower-cased form.
        return Finding{
            .path = path,
            .service = service,
            .message = fmt::format("This folder is managed by {}. Files kept “in the cloud "
                                   "only” are not really on this computer.",
                                   name),
            .suggestion = fmt::format(
                "Stowlark skips those placeholders rather than downloading them, so they will "
                "not be in your backup. If you want them backed up, ask {} to keep a local copy "
                "first.",
                name),
        };
    }
    return std::nullopt;
}

} // namespace

std::string_view rawValue(Service service) {
    switch (service) {
    case Service::iCloudDrive:
        return "iCloudDrive";
    case Service::dropbox:
        return "dropbox";
    case Service::googleDrive:
        return "googleDrive";
    case Service::oneDrive:
        return "oneDrive";
    }
    return {};
}

std::string_view displayName(Service service) {
    switch (service) {
    case Service::iCloudDrive:
        return "iCloud Drive";
    case Service::dropbox:
        return "Dropbox";
    case Service::googleDrive:
        return "Google Drive";
    case Service::oneDrive:
        return "OneDrive";
    }
    return {};
}

std::vector<Finding> inspect(const std::vector<std::string>& paths) {
    std::vector<Finding> findings;
    for (const auto& path : paths) {
        if (auto found = finding(path)) {
            findings.push_back(std::move(*found));
        }
    }
    return findings;
}

bool isLikelyPlaceholder(const std::filesystem::path& path) {
    // The item's own attributes first, without following a symbolic link.
    struct stat attributes {};
    // A missing item, an lstat error, or an entry of size 0 is never a placeholder. For a symbolic
    // link, this tests the link itself.
    if (::lstat(path.c_str(), &attributes) != 0 || attributes.st_size <= 0) {
        return false;
    }
    if (path.extension() == ".icloud") {
        return true;
    }
    const auto name = path.filename().string();
    // Also accepts a hidden name such as ".icloud", whose extension() is empty because the leading
    // dot begins the stem.
    if (name.starts_with(".") && name.ends_with(".icloud")) {
        return true;
    }
    struct stat status {};
    // Unlike lstat, this follows a link, so the link's target decides the block test.
    if (::stat(path.c_str(), &status) != 0) {
        return false;
    }
    // A file of 4096 bytes with st_blocks 0 has a length but no data on disk, so it counts as a
    // placeholder.
    return status.st_size > 0 && status.st_blocks == 0;
}

} // namespace CloudStorageDetector

// Compares exactly, with case: "googleDrive" gives googleDrive, while "GoogleDrive" gives nullopt.
template <>
std::optional<CloudStorageDetector::Service>
fromRawValue<CloudStorageDetector::Service>(std::string_view text) {
    for (const auto service : CloudStorageDetector::services) {
        if (rawValue(service) == text) {
            return service;
        }
    }
    return std::nullopt;
}

template <>
std::span<const CloudStorageDetector::Service> allCases<CloudStorageDetector::Service>() {
    return CloudStorageDetector::services;
}

} // namespace stowlark
