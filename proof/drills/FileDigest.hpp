#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace stowlark {

/// sha256Hex is the SHA-256 digest of a file's bytes as 64 lower-case hexadecimal digits,
/// read in pieces of at most 1 MiB so that no file is held whole. It is absent when the file
/// cannot be opened or a read fails part-way: a digest of the bytes read before a failure
/// would tell a file that could not be read from one that differs.
std::optional<std::string> sha256Hex(const std::filesystem::path& file);

} // namespace stowlark
