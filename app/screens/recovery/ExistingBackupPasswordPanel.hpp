#pragma once

#include <QWidget>
#include <string>

class QLineEdit;
class QPushButton;

namespace stowlark {

class KitLabel;

/// ExistingBackupPasswordPanel asks for the password of a backup that already exists, as its
/// recovery sheet shows it: one named field, hidden unless the user shows it, and a note
/// when a pasted line break at its end is left out. The host's primary button connects, so
/// Return in the field presses it; the host shows failures in its footer.
class ExistingBackupPasswordPanel : public QWidget {
    Q_OBJECT
public:
    explicit ExistingBackupPasswordPanel(QWidget* parent = nullptr);

    /// setIntroduction is the sentence above the field: what holds the backup, or which
    /// destination the password is for.
    void setIntroduction(const QString& sentence);
    QString introduction() const;
    /// setFieldHint is what a screen reader says of the field after its name as the focus
    /// arrives: a sentence told apart would cut the name off.
    void setFieldHint(const QString& sentence);

    /// typedPassword is the field's text exactly as typed.
    std::string typedPassword() const;
    /// hasPassword is true when the field holds more than a line break.
    bool hasPassword() const;
    /// note is the sentence under the field, empty when there is none.
    QString note() const;

    /// setRevealed shows the password in the clear, or hides it again.
    void setRevealed(bool revealed);
    bool isRevealed() const;

    /// refused keeps the password typed and selects it, so that typing again replaces it.
    void refused();
    /// clear forgets the password, when the panel is shown for another backup.
    void clear();

signals:
    /// passwordChanged follows every change of the field.
    void passwordChanged();

private:
    void showNote();

    KitLabel* introduction_ = nullptr;
    QLineEdit* field_ = nullptr;
    QPushButton* reveal_ = nullptr;
    KitLabel* note_ = nullptr;
};

} // namespace stowlark
