/*
 * Turns the health assessments into the sidebar's rows: title and symbol come from the section,
 * and only the dashboard and destinations rows count the assessments that are not healthy, showing
 * the count as a badge and adding it to the label a screen reader reads.
 */
#include "app/screens/main/SidebarRows.hpp"

#include <algorithm>

namespace stowlark {

int attentionCount(Tab tab, const Assessments& assessments) {
    if (tab != Tab::dashboard && tab != Tab::destinations) {
        return 0;
    }
    return static_cast<int>(std::ranges::count_if(
        assessments, [](const auto& entry) { return !entry.second.isHealthy(); }));
}

SidebarRow sidebarRow(Tab tab, const Assessments& assessments) {
    const int count = attentionCount(tab, assessments);
    const QString name = title(tab);
    // Digits without grouping, as every count in the screens.
    const QString badge = count > 0 ? QString::number(count) : QString();
    return SidebarRow{
        .tab = tab,
        .title = name,
        .symbol = symbol(tab),
        .badge = badge,
        .accessibleLabel = badge.isEmpty() ? name
                                           : name + QStringLiteral(", ") + badge +
                                                 QStringLiteral(" needing attention"),
    };
}

QString currentSectionDescription(Tab shown) {
    return QStringLiteral("Current section: ") + title(shown);
}

std::vector<SidebarRow> sidebarRows(const Assessments& assessments) {
    std::vector<SidebarRow> rows;
    for (Tab tab : allTabs) {
        rows.push_back(sidebarRow(tab, assessments));
    }
    return rows;
}

} // namespace stowlark
