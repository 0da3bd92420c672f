#pragma once

#include <QString>
#include <optional>

namespace stowlark {

/// AboutContent is what the About window says: the application's name and version, and the
/// restic it backs up with.
struct AboutContent {
    QString title;
    QString versionLine;
    QString engineLine;

    /// make words the content for the application's version and the restic in use, whose
    /// version is absent while restic is still being asked for it, and empty when it could
    /// not be run.
    static AboutContent make(const QString& applicationVersion,
                             const std::optional<QString>& engineVersion, bool engineIsBundled);

    bool operator==(const AboutContent&) const = default;
};

} // namespace stowlark
