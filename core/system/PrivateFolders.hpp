#pragma once

#include <filesystem>

namespace stowlark {

/// createPrivateFolders creates `folder` and its missing parents readable, writable and
/// searchable by their owner only (0700), whatever the process's umask; folders that exist
/// already are left as they are. Throws std::system_error naming the folder it could not make.
void createPrivateFolders(const std::filesystem::path& folder);

/// tryCreatePrivateFolders is createPrivateFolders for callers that go on without the
/// folder: false when it could not be made.
bool tryCreatePrivateFolders(const std::filesystem::path& folder) noexcept;

} // namespace stowlark
