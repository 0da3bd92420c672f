#pragma once

#include "core/exclusions/DefaultExcludeCatalog.hpp"

#include <QSet>
#include <QString>
#include <QWidget>

class QToolButton;

namespace stowlark {

/// categoryAccessibleLabel is a category's title, ", ", its number of rules and " rules".
QString categoryAccessibleLabel(DefaultExcludeCatalog::Category category);

/// DefaultExclusionsSection is "Skipped automatically": the default exclusion catalogue by
/// category, each category opened to its reason and rules on request. It changes nothing.
class DefaultExclusionsSection : public QWidget {
    Q_OBJECT

public:
    /// DefaultExclusionsSection shows opened the categories whose titles expanded holds and
    /// keeps it up to date; the screen owns the set, so it outlives a redrawing.
    explicit DefaultExclusionsSection(QSet<QString>& expanded, QWidget* parent = nullptr);

    /// toggle is the disclosure button of a category.
    QToolButton* toggle(DefaultExcludeCatalog::Category category) const;
};

} // namespace stowlark
