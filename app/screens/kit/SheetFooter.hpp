#pragma once

#include <QWidget>

class QDialog;
class QPushButton;

namespace stowlark {

class KitLabel;

/// SheetFooter is a small setup sheet's footer: its failure sentence in red, a busy indicator,
/// Cancel, which closes the sheet, and the primary button, which Return presses.
class SheetFooter : public QWidget {
    Q_OBJECT
public:
    /// SheetFooter names its parts "<prefix>.error", "<prefix>.cancel" and "<prefix>.<action
    /// name>"; the action's title is also its accessible name.
    SheetFooter(QDialog& sheet, const QString& prefix, const QString& actionName,
                const QString& action);

    QPushButton* primary() const { return primary_; }
    /// errorMessage is the failure sentence shown; empty when there is none.
    QString errorMessage() const;
    void showError(const QString& sentence);
    /// setWorking shows the busy indicator while work runs and enables the primary button or
    /// not; a button with the keyboard that the work disables hands it to the indicator, which
    /// gives it back when the button is enabled again.
    void setWorking(bool working, bool primaryEnabled);

private:
    KitLabel* error_ = nullptr;
    QWidget* busy_ = nullptr;
    QPushButton* primary_ = nullptr;
};

} // namespace stowlark
