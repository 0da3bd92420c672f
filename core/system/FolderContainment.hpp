#pragma once

#include <filesystem>
#include <string>

namespace stowlark {

/// FolderContainment compares folder paths as text, the way the checks against backed-up
/// folders do: case-sensitive, without resolving symbolic links.
namespace FolderContainment {

/// standardizedPath expands a leading "~" to home and removes empty and "." components, a
/// trailing separator and, lexically, ".." components.
std::string standardizedPath(const std::string& path, const std::filesystem::path& home);

/// isStrictlyInside is true when the standardized path lies below the standardized folder.
bool isStrictlyInside(const std::string& path, const std::string& folder);

/// isSameOrInside is true when the standardized path is the folder or lies below it.
bool isSameOrInside(const std::string& path, const std::string& folder);

} // namespace FolderContainment

} // namespace stowlark
