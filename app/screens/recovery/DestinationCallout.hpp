#pragma once

#include "setup/destinations/TypedDestinationPath.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace stowlark {

/// DestinationCallout is the notice a setup screen shows under a typed destination folder.
struct DestinationCallout {
    std::string symbol;
    std::string title;
    std::string detail;

    bool operator==(const DestinationCallout&) const = default;
};

/// destinationCallout is the notice for a judged path: a refusal (a path that is not absolute
/// or not a folder, or a refusing verdict) under "This folder cannot be used", a folder still
/// to be made under "A new folder", a backup that can be connected under "A backup is already
/// here", any other verdict with a message under "Worth knowing", nothing for a safe folder or
/// nothing typed.
std::optional<DestinationCallout>
destinationCallout(const TypedDestinationPath::Judgement& judgement,
                   const std::filesystem::path& home);

/// spokenCallout is the notice as one sentence for a screen reader: its title, then its detail.
std::string spokenCallout(const DestinationCallout& callout);

} // namespace stowlark
