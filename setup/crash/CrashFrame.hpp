#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace stowlark {

/// CrashFrame cleans one call-stack line of a crash report: every path is cut to what
/// follows its last slash, every hexadecimal number after "0x" is masked as "0x…", and
/// spaces and tabs are trimmed from both ends. The same code runs inside the crash handler,
/// so the in-place form allocates nothing and takes no lock.
struct CrashFrame {
    CrashFrame() = delete;

    /// cleanedCapacity is the room the cleaned form of a line of `size` bytes may need:
    /// masking turns three bytes ("0x1") into five ("0x…").
    static constexpr std::size_t cleanedCapacity(std::size_t size) { return size / 3 * 5 + 2; }

    /// clean writes the cleaned line into `out`, which holds cleanedCapacity(line.size())
    /// bytes, using `scratch`, which holds line.size() bytes, and returns it as a view of
    /// `out`. Safe in a signal handler.
    static std::string_view clean(std::string_view line, char* scratch, char* out) noexcept;

    /// clean is the cleaned line as a new string.
    static std::string clean(std::string_view line);
};

} // namespace stowlark
