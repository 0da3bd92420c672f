#pragma once

#include <QWidget>
#include <optional>

class QCheckBox;
class QLineEdit;
class QStackedLayout;

namespace stowlark {

class KitLabel;
struct RecoverySheet;

/// RecoverySheetPlaceholder stands for the recovery-sheet panel of the third step until that
/// panel exists: the password, the "saved" toggle and the confirmation field.
class RecoverySheetPlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit RecoverySheetPlaceholder(QWidget* parent = nullptr);

    void setSheet(const std::optional<RecoverySheet>& sheet);
    bool isSaved() const;
    QString typedConfirmation() const;

    QCheckBox* savedToggle() const { return saved_; }
    QLineEdit* confirmationField() const { return typed_; }

signals:
    void confirmationChanged();

private:
    QStackedLayout* pages_ = nullptr;
    KitLabel* password_ = nullptr;
    QCheckBox* saved_ = nullptr;
    QLineEdit* typed_ = nullptr;
};

} // namespace stowlark
