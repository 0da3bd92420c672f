#pragma once

#include "core/model/JsonCoding.hpp"
#include "core/system/Clock.hpp"
#include "setup/diagnostics/UsageEvent.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace stowlark {

/// UsageTelemetry is the opt-in, local tally of how often a few things happen: one count per
/// event name, in memory and in a small JSON file rewritten atomically on every change.
/// Nothing sends it. Any thread may call any operation.
class UsageTelemetry {
public:
    /// optInKey is the settings key of the opt-in; off when absent.
    static constexpr std::string_view optInKey = "usage-telemetry-enabled";

    /// Counts maps event names to how often each was recorded.
    using Counts = std::map<std::string, std::int64_t>;

    /// Payload is a summary of the counts for the month it was composed in.
    struct Payload {
        std::string month;
        std::string appVersion;
        Counts counts;

        bool operator==(const Payload&) const = default;
    };

    /// UsageTelemetry keeps the file's location, the opt-in and the clock; when enabled it
    /// loads the counts from the file, keeping only known event names. A missing, damaged
    /// or oversized file gives empty counts and is left as it is until the next event.
    UsageTelemetry(std::filesystem::path storageURL, bool isEnabled,
                   std::shared_ptr<ClockProviding> clock);
    UsageTelemetry(const UsageTelemetry&) = delete;
    UsageTelemetry& operator=(const UsageTelemetry&) = delete;

    const std::filesystem::path& storageURL() const { return storageURL_; }

    /// isEnabled is the opt-in the counts were made with, until reset.
    bool isEnabled() const;

    /// record adds one to the event's count and rewrites the file, when enabled. The file
    /// always ends up holding the newest counts, however calls from several threads
    /// overlap. Failures are ignored.
    void record(UsageEvent event);

    /// currentCounts is a copy of the counts.
    Counts currentCounts() const;

    /// payload summarises the counts for the clock's current month in the local time zone;
    /// nothing when not enabled or when nothing was counted.
    std::optional<Payload> payload() const;

    /// reset is what turning the opt-in off does: from now on nothing is counted or written
    /// in this process, the counts are emptied and the file is deleted (a failure is
    /// ignored).
    void reset();

private:
    void save();

    const std::filesystem::path storageURL_;
    const std::shared_ptr<ClockProviding> clock_;
    mutable std::mutex lock_; // guards isEnabled_ and counts_
    bool isEnabled_;
    Counts counts_;
    // Held across taking the copy and writing it, so that writes reach the file in the
    // order of the counts they carry, and a reset is never overtaken by a write.
    std::mutex fileLock_;
};

/// to_json writes "month", "appVersion" and "counts", in that order.
void to_json(nlohmann::ordered_json& out, const UsageTelemetry::Payload& payload);
/// from_json needs the three keys; each count is a whole number.
void from_json(const Json& in, UsageTelemetry::Payload& payload);

} // namespace stowlark
