#pragma once

#include <QWidget>
#include <functional>

class QPushButton;

namespace stowlark {

/// OnboardingWelcome is the opening page of the first-run sheet: what the product does in a
/// title, a sentence and three feature rows, and one button that starts the steps.
class OnboardingWelcome : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingWelcome(std::function<void()> onContinue, QWidget* parent = nullptr);

    QPushButton* getStartedButton() const { return button_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPushButton* button_ = nullptr;
};

} // namespace stowlark
