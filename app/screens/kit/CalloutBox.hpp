#pragma once

#include <QList>
#include <QWidget>

namespace stowlark {

class KitLabel;

/// CalloutBox is the orange notice box of the setup screens: a symbol, a short title, a
/// longer detail and an optional row of buttons; a screen reader reaches it as one container
/// announced by its title with the detail as hint.
class CalloutBox : public QWidget {
    Q_OBJECT
public:
    /// CalloutBox takes ownership of the action widgets, shown in their order.
    CalloutBox(const QString& symbol, const QString& title, const QString& detail,
               const QList<QWidget*>& actions = {}, QWidget* parent = nullptr);

    KitLabel* titleLabel() const { return title_; }
    KitLabel* detailLabel() const { return detail_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    KitLabel* title_;
    KitLabel* detail_;
};

} // namespace stowlark
