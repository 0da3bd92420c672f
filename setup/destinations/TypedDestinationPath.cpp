#include "setup/destinations/TypedDestinationPath.hpp"

#include "core/system/FolderContainment.hpp"

namespace stowlark::TypedDestinationPath {

namespace {

constexpr std::string_view blanks = " \t";

bool startsWithTilde(std::string_view path) {
    return path == "~" || path.substr(0, 2) == "~/";
}

/// PathKind is what the file system holds at a resolved path, as far as setup cares.
enum class PathKind { folder, notAFolder, missing, fileInThePath, unknown };

PathKind kindOf(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    const auto link = fs::symlink_status(path, error);
    if (!error && fs::exists(link)) {
        // A link counts as what it leads to; a dangling one leads to no folder.
        const auto target = fs::status(path, error);
        return !error && fs::is_directory(target) ? PathKind::folder : PathKind::notAFolder;
    }
    if (error && error != std::errc::no_such_file_or_directory &&
        error != std::errc::not_a_directory) {
        return PathKind::unknown;
    }
    // Nothing there: the folder will be made, unless the nearest thing that exists on the way
    // is a file.
    for (auto parent = path.parent_path(); !parent.empty(); parent = parent.parent_path()) {
        std::error_code parentError;
        const auto status = fs::status(parent, parentError);
        if (!parentError && fs::exists(status)) {
            return fs::is_directory(status) ? PathKind::missing : PathKind::fileInThePath;
        }
        if (parent == parent.root_path()) {
            break;
        }
    }
    return PathKind::missing;
}

} // namespace

bool Judgement::allowsUse() const {
    return !path.empty() && !refusal && verdict && !verdict->isRefusal();
}

std::string_view trimmed(std::string_view typed) {
    const auto start = typed.find_first_not_of(blanks);
    if (start == std::string_view::npos) {
        return {};
    }
    return typed.substr(start, typed.find_last_not_of(blanks) - start + 1);
}

std::optional<std::string> resolved(std::string_view typed, const std::filesystem::path& home) {
    const auto text = trimmed(typed);
    if (text.empty()) {
        return std::nullopt;
    }
    // Without an absolute home a "~" would expand to a relative path or to the root.
    if (startsWithTilde(text) && !home.is_absolute()) {
        return std::nullopt;
    }
    auto path = FolderContainment::standardizedPath(std::string(text), home);
    if (path.empty() || path.front() != '/') {
        return std::nullopt;
    }
    return path;
}

Judgement judge(std::string_view typed, const std::vector<std::string>& backedUp,
                const std::filesystem::path& home, DestinationSafety::Purpose purpose) {
    if (trimmed(typed).empty()) {
        return {};
    }
    auto path = resolved(typed, home);
    if (!path) {
        return {.path = {}, .refusal = std::string(notAbsoluteMessage), .verdict = std::nullopt};
    }
    const auto kind = kindOf(*path);
    if (kind == PathKind::notAFolder || kind == PathKind::fileInThePath) {
        // Judged before safety: listing a file fails, and a failed listing reads as empty.
        return {.path = {},
                .refusal = std::string(kind == PathKind::notAFolder ? notAFolderMessage
                                                                    : fileInThePathMessage),
                .verdict = std::nullopt};
    }
    auto verdict = DestinationSafety::check(*path, backedUp, home, purpose);
    return {.path = std::move(*path),
            .refusal = std::nullopt,
            .verdict = std::move(verdict),
            .createsFolder = kind == PathKind::missing};
}

} // namespace stowlark::TypedDestinationPath
