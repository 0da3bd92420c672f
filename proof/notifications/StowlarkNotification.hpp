#pragma once

#include "core/model/Identifiers.hpp"
#include "core/model/RawValue.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace stowlark {

/// StowlarkNotification is one user notification to post: what it is about, its words, and
/// the section of the main window that opening it shows.
struct StowlarkNotification {
    /// Kind names the kinds of notification.
    enum class Kind {
        firstFailure,
        staleBackup,
        verificationFailed,
        drillFailed,
        destinationFull,
        omittedFiles,
        /// keepsRunning says, where no tray shows it, that the application runs on with its
        /// window closed.
        keepsRunning,
    };

    Kind kind = Kind::firstFailure;
    /// repositoryID is the destination the notification concerns.
    std::optional<RepositoryID> repositoryID;
    std::string title;
    std::string body;
    /// destination is the section to show: "log", "dashboard", "health" or "destinations".
    std::string destination;

    /// id is the notification's key: the kind's raw value, "-" and the destination's UUID
    /// text, or "app" for none. Posting uses it as the request and the thread identifier.
    std::string id() const;

    bool operator==(const StowlarkNotification&) const = default;
};

/// rawValue is the kind's case name, such as "firstFailure".
std::string_view rawValue(StowlarkNotification::Kind kind);

template <>
std::optional<StowlarkNotification::Kind>
fromRawValue<StowlarkNotification::Kind>(std::string_view text);

/// allCases<StowlarkNotification::Kind> lists the seven kinds in declaration order.
template <> std::span<const StowlarkNotification::Kind> allCases<StowlarkNotification::Kind>();

/// notificationKey is the key of a kind of notification about a destination, or about the
/// application when there is none.
std::string notificationKey(StowlarkNotification::Kind kind,
                            const std::optional<RepositoryID>& repository);

} // namespace stowlark
