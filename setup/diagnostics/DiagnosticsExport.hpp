#pragma once

#include "core/history/HistoryRecords.hpp"
#include "core/system/Date.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace stowlark {

/// DiagnosticsExport composes the plain-text report a user may attach to a request for
/// help: versions, the kinds of destinations and recent history, passed whole through the
/// redactor so that it names no destination address, file path or secret.
struct DiagnosticsExport {
    DiagnosticsExport() = delete;

    /// Context is what the caller gathers for the report's head.
    struct Context {
        std::string appVersion;
        std::string resticVersion;
        std::string macOSVersion;
        std::int64_t repositoryCount = 0;
        /// backendKinds holds each destination's redacted description, in order.
        std::vector<std::string> backendKinds;
        Date generatedAt;

        bool operator==(const Context&) const = default;
    };

    /// build composes the report from the given lists, each in the order given. It reads
    /// no file, database or clock and never fails.
    static std::string build(const Context& context, const std::vector<LogEntry>& logEntries,
                             const std::vector<RunRecord>& runs,
                             const std::vector<VerificationRecord>& verifications,
                             const std::vector<DrillRecord>& drills);

    /// write stores a report in `folder` as "Stowlark diagnostics yyyy-MM-dd HH.mm.txt",
    /// `now` in the local time zone, atomically; returns the file's path and throws
    /// std::system_error when it cannot be written.
    static std::filesystem::path write(const std::string& report,
                                       const std::filesystem::path& folder, Date now);
};

} // namespace stowlark
