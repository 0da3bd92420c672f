#pragma once

#include "core/system/Date.hpp"

#include <memory>
#include <string>

namespace stowlark {

/// RelativeTimeFormatter writes a localized phrase for a moment seen from a reference moment
/// ("2 hr. ago", "in 3 weeks"), in the largest calendar unit in which the two differ; safe to
/// use from any thread.
class RelativeTimeFormatter {
public:
    /// UnitsStyle is how the unit is written: abbreviated ("2 hr. ago") or full ("2 hours ago").
    enum class UnitsStyle { abbreviated, full };

    /// RelativeTimeFormatter uses the given ICU locale name and time-zone ID; an empty one
    /// means the process's default.
    explicit RelativeTimeFormatter(UnitsStyle style, const std::string& localeName = {},
                                   const std::string& timeZoneID = {});
    ~RelativeTimeFormatter();
    RelativeTimeFormatter(const RelativeTimeFormatter&) = delete;
    RelativeTimeFormatter& operator=(const RelativeTimeFormatter&) = delete;

    /// phrase is the moment as seen from the reference: the whole count of the largest unit
    /// (year, month, week, day, hour, minute, second) in which they differ by at least one.
    std::string phrase(Date moment, Date reference) const;

private:
    struct Implementation;
    std::unique_ptr<Implementation> implementation_;
};

/// RelativeTime turns a moment into the short phrase that the screens show beside past runs.
struct RelativeTime {
    RelativeTime() = delete;

    /// compact is "just now" within a minute of the reference, else the abbreviated phrase in
    /// the process's locale.
    static std::string compact(Date moment, Date reference);

    /// spelled is "just now" within a minute of the reference, else the phrase with its unit
    /// written in full.
    static std::string spelled(Date moment, Date reference);

    /// compactAgo is compact for a moment on record as past, such as a run's end: one dated
    /// after the reference, recorded before the clock was set back, reads "just now" rather
    /// than "in 2 hr.".
    static std::string compactAgo(Date recorded, Date reference);

    /// spelledAgo is spelled for a moment on record as past, as compactAgo.
    static std::string spelledAgo(Date recorded, Date reference);

    /// prepare loads what compact needs of the locale, which its first phrase would otherwise
    /// load on whichever thread asks for one: on the GUI thread, 2-5 ms of the first frame.
    static void prepare();
};

} // namespace stowlark
