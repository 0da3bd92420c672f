#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace stowlark {

/// Hostname is the name of this computer, as restic's host field and the proof report use it.
struct Hostname {
    Hostname() = delete;

    /// HostnameCall fills a buffer of the given length the way POSIX gethostname does and
    /// returns 0 on success.
    using HostnameCall = std::function<int(char* buffer, std::size_t length)>;

    /// fallback is the name used when the system gives none.
    static constexpr const char* fallback = "this computer";

    /// current is the host name, read once per process; a later change is not seen.
    static const std::string& current();

    /// read asks the given call for the host name: at most 1024 bytes, decoded as UTF-8 with
    /// U+FFFD in place of invalid sequences, and the fallback when the call fails or the name
    /// is empty.
    static std::string read(const HostnameCall& call);
};

} // namespace stowlark
