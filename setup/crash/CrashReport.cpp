/*
 * Builds a crash report's two stored forms: the constructor cleans every frame once, plainText
 * lays the report file out from CrashReportText's shared wording, and to_json and from_json carry
 * the same nine fields as JSON. Decoding keeps stored frames as they are, so cleaning happens only
 * when a report is constructed.
 */
#include "setup/crash/CrashReport.hpp"

#include "setup/crash/CrashFrame.hpp"

#include <fmt/format.h>

namespace stowlark {

#if defined(__x86_64__)
// The architecture name is fixed at compile time, and a build for any other processor fails here.
const std::string_view CrashReport::currentArchitecture = "x86_64";
#elif defined(__aarch64__)
const std::string_view CrashReport::currentArchitecture = "arm64";
#else
#error "Name this processor architecture for crash reports."
#endif

CrashReport::CrashReport(std::string identifier, Date occurredAt, std::string appVersion,
                         std::string buildNumber, std::string macOSVersion,
                         std::string architecture, std::string reason,
                         const std::vector<std::string>& frames, std::string activity)
    : identifier(std::move(identifier)), occurredAt(occurredAt), appVersion(std::move(appVersion)),
      buildNumber(std::move(buildNumber)), macOSVersion(std::move(macOSVersion)),
      architecture(std::move(architecture)), reason(std::move(reason)),
      activity(std::move(activity)) {
    this->frames.reserve(frames.size());
    for (const auto& frame : frames) {
        // This uses the allocating overload of CrashFrame::clean, so each cleaned frame is a new
        // string.
        this->frames.push_back(CrashFrame::clean(frame));
    }
}

std::string CrashReportText::versionValue(std::string_view appVersion, std::string_view buildNumber,
                                          std::string_view architecture) {
    // For appVersion "2.3", buildNumber "41" and architecture "arm64" this gives "2.3 (41) arm64".
    return fmt::format("{} ({}) {}", appVersion, buildNumber, architecture);
}

std::string CrashReport::plainText() const {
    using Text = CrashReportText;
    // Seven lines come from this one format: the title, six label and value lines with occurredAt
    // as an internet date-time, then an empty line and the backtrace heading.
    std::string text = fmt::format(
        "{}\n{}{}\n{}{}\n{}{}\n{}{}\n{}{}\n{}{}\n\n{}\n", Text::title, Text::identifierLabel,
        identifier, Text::whenLabel, formatInternetDateTime(occurredAt), Text::versionLabel,
        Text::versionValue(appVersion, buildNumber, architecture), Text::systemLabel, macOSVersion,
        Text::reasonLabel, reason, Text::activityLabel, activity, Text::backtraceHeading);
    for (std::size_t position = 0; position < frames.size(); ++position) {
        // Each frame line is two spaces, its zero-based position, two spaces and the frame, so
        // position 3 with frame "f" reads "  3  f".
        text += fmt::format("  {}  {}\n", position, frames[position]);
    }
    return text;
}

void to_json(Json& out, const CrashReport& report) {
    // The keys here must match those that from_json reads, or a stored report cannot be decoded.
    out = Json{{"identifier", report.identifier},
               {"occurredAt", formatInternetDateTime(report.occurredAt)},
               {"appVersion", report.appVersion},
               {"buildNumber", report.buildNumber},
               {"macOSVersion", report.macOSVersion},
               {"architecture", report.architecture},
               {"reason", report.reason},
               {"frames", report.frames},
               {"activity", report.activity}};
}

void from_json(const Json& in, CrashReport& report) {
    // The date is parsed before any field is assigned, so a badly formatted date throws with the
    // report still unchanged.
    const auto occurredAt = parseInternetDateTime(json::string(in, "occurredAt"), false);
    if (!occurredAt) {
        throw DecodingError(DecodingError::Kind::dataCorrupted,
                            "Expected date string to be ISO8601-formatted.");
    }
    report.identifier = json::string(in, "identifier");
    report.occurredAt = *occurredAt;
    report.appVersion = json::string(in, "appVersion");
    report.buildNumber = json::string(in, "buildNumber");
    report.macOSVersion = json::string(in, "macOSVersion");
    report.architecture = json::string(in, "architecture");
    report.reason = json::string(in, "reason");
    report.frames = json::strings(in, "frames");
    report.activity = json::string(in, "activity");
}

} // namespace stowlark
