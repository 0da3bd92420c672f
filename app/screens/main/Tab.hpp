#pragma once

#include <QString>
#include <array>
#include <optional>
#include <string_view>

namespace stowlark {

/// Tab is a section of the main window; the order of the cases is the sidebar's order.
enum class Tab { dashboard, sources, destinations, snapshots, health, log };

/// allTabs lists the sections in sidebar order.
inline constexpr std::array<Tab, 6> allTabs{Tab::dashboard, Tab::sources, Tab::destinations,
                                            Tab::snapshots, Tab::health,  Tab::log};

/// rawValue is the section's stable identifier ("dashboard", "sources", …).
std::string_view rawValue(Tab tab);

/// tabFromRawValue is the section of an identifier; nothing for any other text.
std::optional<Tab> tabFromRawValue(std::string_view rawValue);

/// title is the sidebar row's title, shown as written.
QString title(Tab tab);

/// symbol is the system symbol of the sidebar row.
QString symbol(Tab tab);

} // namespace stowlark
