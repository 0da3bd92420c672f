#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace stowlark {

/// ProgressFormatter writes the short texts shown under progress bars: byte counts, throughput,
/// time left and percentage. Stateless; safe from any thread.
struct ProgressFormatter {
    ProgressFormatter() = delete;

    /// bytes writes a byte count in decimal units from KB to TB (1 KB = 1000 bytes): whole
    /// kilobytes, megabytes to one decimal, gigabytes and terabytes to two, without trailing
    /// zeros; a count above 0 but below 1 KB shows as 1 KB. Digits follow the ICU locale named,
    /// or the process's when the name is empty.
    static std::string bytes(std::int64_t count, const std::string& localeName = {});

    /// throughput is "—" unless the rate is above 0, else the whole bytes per second as bytes
    /// writes them, followed by "/s".
    static std::string throughput(double bytesPerSecond, const std::string& localeName = {});

    /// timeRemaining is a phrase such as "about 5 minutes left"; empty when the seconds are
    /// absent, not finite or not above 0.
    static std::string timeRemaining(std::optional<double> seconds);

    /// percentage is the fraction times 100 to the nearest whole number, halves away from
    /// zero, followed by "%"; a fraction that is not finite counts as 0.
    static std::string percentage(double fraction);
};

} // namespace stowlark
