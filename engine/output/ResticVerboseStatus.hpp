#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace stowlark {

/// ResticVerboseStatus is the payload of a "verbose_status" line: one item processed.
struct ResticVerboseStatus {
    std::optional<std::string> action;      // "action"
    std::optional<std::string> item;        // "item", a path
    std::optional<double> duration;         // "duration", seconds
    std::optional<std::int64_t> dataSize;   // "data_size", bytes
    std::optional<std::int64_t> totalFiles; // "total_files"

    bool operator==(const ResticVerboseStatus&) const = default;
};

} // namespace stowlark
