#pragma once

#include "app/screens/main/Tab.hpp"
#include "core/model/Repository.hpp"
#include "proof/health/HealthAssessment.hpp"

#include <QString>
#include <unordered_map>
#include <vector>

namespace stowlark {

using Assessments = std::unordered_map<RepositoryID, HealthAssessment>;

/// attentionCount is the number of destinations a section's row flags: for the dashboard and
/// the destinations, the assessed destinations that are not healthy (one each, however many
/// findings); zero for every other section. An unassessed destination does not count.
int attentionCount(Tab tab, const Assessments& assessments);

/// SidebarRow is what one row of the sidebar shows and what a screen reader reads for it.
struct SidebarRow {
    Tab tab = Tab::dashboard;
    QString title;
    QString symbol;
    /// badge is the attention count in digits; empty when the count is zero.
    QString badge;
    /// accessibleLabel is the title, followed by ", N needing attention" when N is not zero.
    QString accessibleLabel;

    bool operator==(const SidebarRow&) const = default;
};

SidebarRow sidebarRow(Tab tab, const Assessments& assessments);

/// currentSectionDescription is the sidebar's accessible description: the section shown, which
/// a screen reader arriving at the list with no row focused would not otherwise say.
QString currentSectionDescription(Tab shown);

/// sidebarRows are the rows of every section, in sidebar order.
std::vector<SidebarRow> sidebarRows(const Assessments& assessments);

} // namespace stowlark
