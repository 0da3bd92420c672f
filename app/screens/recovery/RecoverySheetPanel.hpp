#pragma once

#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace stowlark {

class FileDialogs;
struct RecoverySheet;

/// RecoverySheetPanel shows a new destination's password once, offers to save, print or copy
/// it, and asks the user to confirm twice: a ticked box and the typed confirmation phrase.
/// A completed save ticks the box, and the user may tick it by hand; the host reads
/// isConfirmed() before creating.
class RecoverySheetPanel : public QWidget {
    Q_OBJECT
public:
    /// Variant is where the panel sits: the first-run onboarding (with its callout and the
    /// request to slow down) or the add-destination sheet (the password on a card).
    enum class Variant { onboarding, addDestination };

    RecoverySheetPanel(Variant variant, FileDialogs& dialogs, QWidget* parent = nullptr);
    ~RecoverySheetPanel() override;

    /// setSheet shows the sheet, or only a busy indicator without one; a different sheet
    /// starts with the box unticked and the field empty, since its password is new.
    void setSheet(std::optional<RecoverySheet> sheet);
    /// sheet is the sheet shown, if any.
    const RecoverySheet* sheet() const { return sheet_.get(); }

    /// isSheetSaved is whether the box "I have saved…" is ticked.
    bool isSheetSaved() const;
    /// isConfirmed is true when the box is ticked and the phrase typed.
    bool isConfirmed() const;
    /// typedConfirmation is the confirmation field's text as typed.
    std::string typedConfirmation() const;
    /// savedFiles are the files the sheet shown was saved to, each once, in the order saved.
    const std::vector<std::string>& savedFiles() const { return savedFiles_; }

    /// saveRecoverySheet asks where to save the sheet's PDF, writes it there and ticks the box.
    void saveRecoverySheet();
    /// printRecoverySheet writes a private copy of the PDF and opens it in the default viewer.
    void printRecoverySheet();
    /// copyRecoveryPassword puts the password on the clipboard for a while.
    void copyRecoveryPassword();

signals:
    /// confirmationChanged follows every change of the box or the typed phrase.
    void confirmationChanged();
    /// failed carries the sentence of a save or print that did not succeed.
    void failed(const QString& sentence);
    /// savedTo follows a save of the sheet shown, once savedFiles holds its file.
    void savedTo(const QString& file);

private:
    QWidget* makeContent(Variant variant);

    FileDialogs& dialogs_;
    std::unique_ptr<RecoverySheet> sheet_;
    QWidget* busy_ = nullptr;
    QWidget* content_ = nullptr;
    QLineEdit* password_ = nullptr;
    QString passwordLabelPrefix_;
    QCheckBox* saved_ = nullptr;
    QLineEdit* confirmation_ = nullptr;
    std::vector<std::string> savedFiles_;
};

} // namespace stowlark
