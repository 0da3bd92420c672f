#pragma once

#include <string_view>

namespace stowlark {

/// StowlarkKit holds the framework's fixed facts about itself.
struct StowlarkKit {
    StowlarkKit() = delete;

    /// version is the framework's version, which diagnostics report as the application's.
    static constexpr std::string_view version = "1.0.0";

    /// pinnedResticVersion is the restic version the framework is built against.
    static constexpr std::string_view pinnedResticVersion = "0.18.0";
};

} // namespace stowlark
