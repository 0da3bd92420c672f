/*
 * Maps each section to its raw identifier, title and symbol through one table read by the enum's
 * value, so the table's entries must stay in the order of the cases; tabFromRawValue finds a
 * section by comparing its text with each identifier in turn.
 */
#include "app/screens/main/Tab.hpp"

namespace stowlark {

namespace {

struct TabNames {
    std::string_view raw;
    const char* title;
    const char* symbol;
};

// In the order of the cases.
constexpr std::array<TabNames, allTabs.size()> names{{
    {"dashboard", "Dashboard", "square.grid.2x2"},
    {"sources", "What to back up", "folder"},
    {"destinations", "Where it's kept", "lock.doc"},
    {"snapshots", "Restore", "clock.arrow.circlepath"},
    {"health", "Proof", "checkmark.seal"},
    {"log", "Log", "text.alignleft"},
}};

const TabNames& namesOf(Tab tab) {
    // The case's value is the index: Tab::destinations is 2, so its raw value is "destinations".
    return names[static_cast<std::size_t>(tab)];
}

} // namespace

std::string_view rawValue(Tab tab) {
    return namesOf(tab).raw;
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
    return QString::fromUtf8(namesOf(tab).title);
}

QString symbol(Tab tab) {
    return QString::fromUtf8(namesOf(tab).symbol);
}

} // namespace stowlark
