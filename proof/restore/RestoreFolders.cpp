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
#include <unistd.h>
#include <vector>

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

// outermostMissing is the outermost of the folder and its parents that does not exist yet;
// empty when the folder exists.
fs::path outermostMissing(const fs::path& folder) {
    fs::path missing;
    for (auto path = folder; !path.empty() && !somethingExists(path); path = path.parent_path()) {
        missing = path;
        if (path == path.parent_path()) {
            break;
        }
    }
    return missing;
}

// removeEmptyTree removes the empty folders inside the folder, deepest first, then the folder
// when that left it empty; answers whether the folder is gone. rmdir itself is the test that
// a folder is empty, so that nothing that appears meanwhile is ever removed.
bool removeEmptyTree(const fs::path& folder) {
    std::vector<fs::path> folders;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        std::error_code typeError;
        if (entry->symlink_status(typeError).type() == fs::file_type::directory) {
            folders.push_back(entry->path());
        }
    }
    for (const auto& inner : folders) {
        removeEmptyTree(inner);
    }
    return ::rmdir(folder.c_str()) == 0;
}

// liesWithin tells whether the path is the folder or lies inside it, component by
// component, as the paths are written.
bool liesWithin(const fs::path& path, const fs::path& folder) {
    auto inPath = path.begin();
    for (const auto& component : folder) {
        if (inPath == path.end() || *inPath != component) {
            return false;
        }
        ++inPath;
    }
    return !folder.empty();
}

} // namespace

std::string folderName(Date snapshotTime) {
    return "Stowlark Restore " + formattedTime(snapshotTime, "yyyy-MM-dd HH.mm");
}

NewFolder createUniqueDestination(const fs::path& base) {
    const auto parent = base.parent_path();
    const auto name = base.filename().string();
    const auto parentsMade = outermostMissing(parent);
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
            return {candidate, number > 1, parentsMade.empty() ? candidate : parentsMade};
        }
        if (errno != EEXIST) {
            throw RestoreError::couldNotCreateDestination(std::strerror(errno));
        }
    }
    throw RestoreError::couldNotCreateDestination("too many folders with similar names");
}

void removeFoldersHoldingNothing(const NewFolder& made) noexcept {
    try {
        if (!removeEmptyTree(made.folder) || !liesWithin(made.folder, made.outermostMade)) {
            return;
        }
        for (auto folder = made.folder; folder != made.outermostMade;) {
            if (folder == folder.parent_path()) {
                return;
            }
            folder = folder.parent_path();
            if (::rmdir(folder.c_str()) != 0) {
                return;
            }
        }
    } catch (const std::exception&) {
        // Out of memory while listing: what is left stays, as any folder holding a file does.
    }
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
