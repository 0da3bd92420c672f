#include "app/screens/main/Tab.hpp"

namespace stowlark {

std::string_view rawValue(Tab tab) {
    switch (tab) {
    case Tab::dashboard:
        return "dashboard";
    case Tab::sources:
        return "sources";
    case Tab::destinations:
        return "destinations";
    case Tab::snapshots:
        return "snapshots";
    case Tab::health:
        return "health";
    case Tab::log:
        return "log";
    }
    return "dashboard";
}

std::optional<Tab> tabFromRawValue(std::string_view text) {
    for (Tab tab : allTabs) {
        if (rawValue(tab) == text) {
            return tab;
        }
    }
    return std::nullopt;
}

QString title(Tab tab) {
    switch (tab) {
    case Tab::dashboard:
        return QStringLiteral("Dashboard");
    case Tab::sources:
        return QStringLiteral("What to back up");
    case Tab::destinations:
        return QStringLiteral("Where it's kept");
    case Tab::snapshots:
        return QStringLiteral("Restore");
    case Tab::health:
        return QStringLiteral("Proof");
    case Tab::log:
        return QStringLiteral("Log");
    }
    return {};
}

QString symbol(Tab tab) {
    switch (tab) {
    case Tab::dashboard:
        return QStringLiteral("square.grid.2x2");
    case Tab::sources:
        return QStringLiteral("folder");
    case Tab::destinations:
        return QStringLiteral("lock.doc");
    case Tab::snapshots:
        return QStringLiteral("clock.arrow.circlepath");
    case Tab::health:
        return QStringLiteral("checkmark.seal");
    case Tab::log:
        return QStringLiteral("text.alignleft");
    }
    return {};
}

} // namespace stowlark
