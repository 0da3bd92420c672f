#pragma once

#include <QWidget>
#include <functional>

class QPushButton;

namespace stowlark {

/// OnboardingWelcome is the opening page of the first-run sheet: what the product does in a
/// title, a sentence and three feature rows, and one button that starts the steps; beside it,
/// when the host takes it, a way to restore from a backup made on another computer.
class OnboardingWelcome : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingWelcome(std::function<void()> onContinue,
                               std::function<void()> onRestore = {}, QWidget* parent = nullptr);

    QPushButton* getStartedButton() const { return button_; }
    /// restoreButton is "Restore from an existing backup…", absent without onRestore.
    QPushButton* restoreButton() const { return restore_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPushButton* button_ = nullptr;
    QPushButton* restore_ = nullptr;
};

} // namespace stowlark
