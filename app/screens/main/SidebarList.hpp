#pragma once

#include "app/screens/main/SidebarRows.hpp"

#include <QListWidget>
#include <optional>

namespace stowlark {

/// SidebarList is the sidebar's list of sections: one row per section with its symbol, title
/// and attention badge, each read by a screen reader with its composed label.
class SidebarList : public QListWidget {
    Q_OBJECT

public:
    /// BadgeRole holds a row's badge text; empty for no badge.
    static constexpr int BadgeRole = Qt::UserRole;
    /// TabRole holds the row's section as its raw value.
    static constexpr int TabRole = Qt::UserRole + 1;

    explicit SidebarList(QWidget* parent = nullptr);

    /// setRows updates the rows' texts and badges in place, keeping the selection.
    void setRows(const std::vector<SidebarRow>& rows);

    /// highlight selects the section's row, or no row, without reporting it as a choice.
    void highlight(std::optional<Tab> tab);

    /// rowOf is the row item of a section.
    QListWidgetItem* rowOf(Tab tab) const;

signals:
    /// chosen reports that the user selected a row, or cleared the selection.
    void chosen(std::optional<Tab> tab);

protected:
    void changeEvent(QEvent* event) override;

private:
    void paintIcons();
    void keepHighlightReadable();

    std::vector<SidebarRow> rows_;
    bool highlighting_ = false;
};

} // namespace stowlark
