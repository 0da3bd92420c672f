#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace stowlark {

/// OperatingSystemVersion is the operating system's version sentence for people, as crash
/// reports and the diagnostics report name it: the distribution's pretty name from
/// os-release and the kernel release, such as "Debian GNU/Linux 12 (bookworm), Linux 6.1.0"
/// (or "Linux 6.1.0" for a system without a pretty name).
struct OperatingSystemVersion {
    OperatingSystemVersion() = delete;

    /// current reads /etc/os-release (else /usr/lib/os-release) and the kernel release
    /// once per process. Never fails.
    static const std::string& current();

    /// describe makes the sentence from the text of an os-release file (nothing when none
    /// could be read) and the kernel release (empty when unknown).
    static std::string describe(std::optional<std::string_view> osRelease,
                                std::string_view kernelRelease);

    /// prettyName is the value of PRETTY_NAME in an os-release text, unquoted; "Linux", as
    /// os-release's own default, when the entry is missing or empty.
    static std::string prettyName(std::string_view osRelease);
};

} // namespace stowlark
