#pragma once

#include "core/model/JsonCoding.hpp"
#include "core/system/Date.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace stowlark {

/// CrashReport is what the crash reporter records about one crash; its plain text is the
/// report file, "<identifier>.txt" in the reporter's folder.
struct CrashReport {
    std::string identifier;
    Date occurredAt;
    std::string appVersion;
    std::string buildNumber;
    std::string macOSVersion;
    std::string architecture;
    std::string reason;
    std::vector<std::string> frames;
    std::string activity;

    /// currentArchitecture is the processor architecture this program was built for.
    static const std::string_view currentArchitecture;

    /// CrashReport() is an empty report that JSON decoding fills in as stored.
    CrashReport() = default;

    /// CrashReport keeps every value as given but cleans each frame (CrashFrame).
    CrashReport(std::string identifier, Date occurredAt, std::string appVersion,
                std::string buildNumber, std::string macOSVersion, std::string architecture,
                std::string reason, const std::vector<std::string>& frames, std::string activity);

    /// plainText is the text of the report file: nine fixed lines and one line per frame,
    /// each ending in a line feed.
    std::string plainText() const;

    bool operator==(const CrashReport&) const = default;
};

/// CrashReportText is the fixed wording of the report file, shared by plainText and the
/// crash handler's writer so that both write the same bytes.
struct CrashReportText {
    CrashReportText() = delete;

    static constexpr std::string_view title = "Stowlark crash report";
    // Each label is padded to 13 characters, so that every value starts in column 14.
    static constexpr std::string_view identifierLabel = "identifier:  ";
    static constexpr std::string_view whenLabel = "when:        ";
    static constexpr std::string_view versionLabel = "version:     ";
    static constexpr std::string_view systemLabel = "System:      ";
    static constexpr std::string_view reasonLabel = "reason:      ";
    static constexpr std::string_view activityLabel = "activity:    ";
    static constexpr std::string_view backtraceHeading =
        "Backtrace (symbol names only; no paths, no file names, no repository details):";

    /// versionValue is the value of the version line, such as "1.0.0 (1) x86_64".
    static std::string versionValue(std::string_view appVersion, std::string_view buildNumber,
                                    std::string_view architecture);
};

/// to_json writes the nine fields under their names; occurredAt as an internet date.
void to_json(Json& out, const CrashReport& report);
/// from_json needs all nine fields, ignores others and keeps the frames as stored.
void from_json(const Json& in, CrashReport& report);

} // namespace stowlark
