#include "proof/restore/RestoreFolders.hpp"

#include "core/model/StowlarkError.hpp"
#include "core/system/Calendar.hpp"
#include "core/system/FolderContainment.hpp"
#include "core/system/PrivateFolders.hpp"
#include "proof/restore/RestoreError.hpp"

#include <fmt/format.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <system_error>

namespace stowlark::RestoreFolders {

namespace {

namespace fs = std::filesystem;

// formattedTime writes the time with the pattern; ICU is given the time zone by name each
// time, since its own default zone is read once per process.
std::string formattedTime(Date time, const char* pattern) {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(icu::UnicodeString(pattern), icu::Locale::getDefault(), status);
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        format = icu::SimpleDateFormat(icu::UnicodeString(pattern), icu::Locale::getRoot(), status);
    }
    const auto zoneName = icu::UnicodeString::fromUTF8(Calendar::current().timeZoneID());
    format.adoptTimeZone(icu::TimeZone::createTimeZone(zoneName));
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    icu::UnicodeString text;
    format.format(static_cast<UDate>(milliseconds), text);
    std::string result;
    text.toUTF8String(result);
    return result;
}

bool somethingExists(const fs::path& path) {
    std::error_code error;
    const auto status = fs::symlink_status(path, error);
    // A path that cannot be looked at may hold something: it is not offered as free.
    return status.type() != fs::file_type::not_found;
}

} // namespace

std::string folderName(Date snapshotTime) {
    return "Stowlark Restore " + formattedTime(snapshotTime, "yyyy-MM-dd HH.mm");
}

std::pair<fs::path, bool> createUniqueDestination(const fs::path& base) {
    const auto parent = base.parent_path();
    const auto name = base.filename().string();
    try {
        createPrivateFolders(parent);
    } catch (const std::system_error& error) {
        throw RestoreError::couldNotCreateDestination(error.code().message());
    }
    for (int number = 1; number <= maximumVariant; ++number) {
        const auto candidate = number == 1 ? base : parent / fmt::format("{} ({})", name, number);
        if (somethingExists(candidate)) {
            continue;
        }
        // mkdir itself is the test that the name is still free: a folder that appeared
        // since the look is never written into.
        if (::mkdir(candidate.c_str(), 0700) == 0) {
            // The file-creation mask may have taken more than the bits of group and others.
            ::chmod(candidate.c_str(), 0700);
            return {candidate, number > 1};
        }
        if (errno != EEXIST) {
            throw RestoreError::couldNotCreateDestination(std::strerror(errno));
        }
    }
    throw RestoreError::couldNotCreateDestination("too many folders with similar names");
}

void checkOutsideBackedUpFolders(const fs::path& destination,
                                 const std::vector<std::string>& backedUpPaths,
                                 const fs::path& home) {
    const auto target = FolderContainment::standardizedPath(destination.string(), home);
    for (const auto& path : backedUpPaths) {
        if (FolderContainment::isSameOrInside(target,
                                              FolderContainment::standardizedPath(path, home))) {
            throw RestoreError::destinationInsideBackedUpFolder(destination.string());
        }
    }
}

fs::path localName(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos) {
        throw StowlarkError::malformedResticOutput(fmt::format(
            "the snapshot names an item “{}”, which would lead out of its folder", name));
    }
    return name;
}

} // namespace stowlark::RestoreFolders
