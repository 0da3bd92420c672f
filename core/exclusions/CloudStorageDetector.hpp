#pragma once

#include "core/model/RawValue.hpp"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace stowlark {

/// CloudStorageDetector recognises folders that a cloud-sync service manages from their
/// path alone, and tells whether one file is likely a cloud placeholder.
namespace CloudStorageDetector {

/// Service is a cloud-sync service; the case order is also the order of detection.
enum class Service {
    iCloudDrive,
    dropbox,
    googleDrive,
    oneDrive,
};

/// rawValue is the service's stored name, such as "googleDrive".
std::string_view rawValue(Service service);

/// displayName is the service's name for people, such as "Google Drive".
std::string_view displayName(Service service);

/// Finding says which service manages a path and what that means for its backup.
struct Finding {
    std::string path;
    Service service = Service::iCloudDrive;
    std::string message;
    std::string suggestion;

    bool operator==(const Finding&) const = default;
};

/// inspect returns at most one finding per path, in the order of the paths, for each path
/// inside a synced folder. It touches no file.
std::vector<Finding> inspect(const std::vector<std::string>& paths);

/// isLikelyPlaceholder tells whether the file at path is probably a cloud placeholder:
/// a non-empty file named like an iCloud stand-in, or one with a length but no blocks on
/// the disk. Every error reads as false.
bool isLikelyPlaceholder(const std::filesystem::path& path);

} // namespace CloudStorageDetector

template <>
std::optional<CloudStorageDetector::Service>
fromRawValue<CloudStorageDetector::Service>(std::string_view text);
template <>
std::span<const CloudStorageDetector::Service> allCases<CloudStorageDetector::Service>();

} // namespace stowlark
