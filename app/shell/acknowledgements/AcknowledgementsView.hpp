#pragma once

#include "core/system/Acknowledgements.hpp"

#include <QWidget>
#include <vector>

class QListWidget;
class QScrollArea;

namespace stowlark {

/// AcknowledgementsView is the acknowledgements window's content: the components in a
/// sidebar and, beside it, the chosen one's page with its version, licence, web address,
/// why Stowlark uses it and its full licence text.
class AcknowledgementsView : public QWidget {
    Q_OBJECT

public:
    /// AcknowledgementsView starts with the first component chosen; licence texts come from
    /// `bundle`, read each time a component's page is built.
    explicit AcknowledgementsView(
        std::vector<Acknowledgements::Component> components = Acknowledgements::components(),
        ResourceBundle bundle = ResourceBundle::stowlarkKit(), QWidget* parent = nullptr);

    /// selected is the name of the chosen component; empty when the list is empty.
    QString selected() const { return selected_; }

    QListWidget* sidebar() const { return sidebar_; }
    QScrollArea* detail() const { return detail_; }

private:
    void showPage();

    std::vector<Acknowledgements::Component> components_;
    ResourceBundle bundle_;
    QString selected_;
    QListWidget* sidebar_;
    QScrollArea* detail_;
};

} // namespace stowlark
