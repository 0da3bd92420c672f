#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace stowlark {

/// CrashReportWriter writes one crash report file from inside a signal handler. Everything
/// that does not belong to the crash itself (the file's location, its identifier, the
/// version and system lines) is prepared at construction; write then only formats into its
/// own buffers and stores the file with open, write(2) and rename, allocating nothing and
/// taking no lock. Its bytes are those of CrashReport::plainText for the same values.
class CrashReportWriter {
public:
    /// CrashReportWriter prepares the report "<identifier>.txt" in `directory`.
    CrashReportWriter(const std::filesystem::path& directory, std::string identifier,
                      std::string_view operatingSystemVersion);
    CrashReportWriter(const CrashReportWriter&) = delete;
    CrashReportWriter& operator=(const CrashReportWriter&) = delete;

    /// identifier names the report and its file.
    const std::string& identifier() const { return identifier_; }

    /// write stores the report of a crash at `unixSeconds`: `frames` holds one call-stack
    /// line per text line, as backtrace_symbols_fd prints them, cleaned here. The file is
    /// written beside its final name and renamed over it. Returns whether it was stored.
    /// Safe in a signal handler; not to be called from two threads at once.
    bool write(std::string_view reason, std::string_view frames, std::int64_t unixSeconds,
               std::string_view activity) noexcept;

private:
    std::string identifier_;
    std::string reportPath_;
    std::string temporaryPath_;
    std::string head_;   // the lines before the date
    std::string middle_; // from after the date to the reason's label
    std::unique_ptr<char[]> scratch_;
    std::unique_ptr<char[]> cleaned_;
};

} // namespace stowlark
