#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>

namespace stowlark {

/// fullErrorText is how a failed listing reads: a StowlarkError's message, a space and its
/// suggested fix (then what restic could not restore whole, as shortErrorText); any other
/// error's own description.
std::string fullErrorText(const std::exception_ptr& error);

/// shortErrorText is how a failed restore reads: a StowlarkError's message, followed by the
/// sentence naming what restic could not restore whole when it carries one; any other
/// error's own description.
std::string shortErrorText(const std::exception_ptr& error);

/// restoredSentence is the status line of a restore that restored the given number of files
/// into the folder.
std::string restoredSentence(std::int64_t filesRestored, const std::filesystem::path& destination);

} // namespace stowlark
