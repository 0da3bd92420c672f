#include "setup/destinations/TypedDestinationPath.hpp"

#include "core/system/FolderContainment.hpp"

namespace stowlark::TypedDestinationPath {

namespace {

constexpr std::string_view blanks = " \t";

bool startsWithTilde(std::string_view path) {
    return path == "~" || path.substr(0, 2) == "~/";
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
                const std::filesystem::path& home) {
    if (trimmed(typed).empty()) {
        return {};
    }
    auto path = resolved(typed, home);
    if (!path) {
        return {.path = {}, .refusal = std::string(notAbsoluteMessage), .verdict = std::nullopt};
    }
    auto verdict = DestinationSafety::check(*path, backedUp, home);
    return {.path = std::move(*path), .refusal = std::nullopt, .verdict = std::move(verdict)};
}

} // namespace stowlark::TypedDestinationPath
