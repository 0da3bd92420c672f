#pragma once

#include "app/screens/main/Tab.hpp"

#include <QAbstractButton>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

namespace stowlark {

class AppModel;
class FlowStepButton;
struct FlowStep;
enum class HealthState : int;

/// FlowStrip is the dashboard's chain of the three steps, what is backed up, where it is
/// kept and the proof that it works, each with a line of live state and opening its section
/// when clicked. Its lines follow every change the model publishes.
class FlowStrip : public QWidget {
    Q_OBJECT
public:
    /// FlowStrip calls open with the section of a step when the step is clicked: sources,
    /// destinations or health.
    FlowStrip(AppModel& model, std::function<void(Tab)> open, QWidget* parent = nullptr);

    /// stepButton is the button of the step that opens the section; null for any other.
    FlowStepButton* stepButton(Tab section) const;

private:
    void showSteps();

    AppModel& model_;
    std::array<FlowStepButton*, 3> buttons_{};
};

/// FlowStepButton is one step: its symbol, its title in upper case, always whole, over its
/// line of state cut off at the end, the whole of it clickable, read as its one label.
class FlowStepButton : public QAbstractButton {
    Q_OBJECT
public:
    FlowStepButton(const QString& symbol, const QString& title, QWidget* parent = nullptr);

    /// showStep puts the step's mark, its line of state and the label read for it.
    void showStep(const FlowStep& step);
    QString symbol() const { return symbol_; }
    QString subtitle() const { return subtitle_; }
    /// shownTitle is the title as drawn, in upper case.
    QString shownTitle() const { return shownTitle_; }
    /// showsWholeTitle is true when the step's width holds its whole title.
    bool showsWholeTitle() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont titleFont() const;
    QFont subtitleFont() const;
    int textLeft() const;

    QString symbol_;
    std::optional<HealthState> markState_;
    QString shownTitle_;
    QString subtitle_;
};

} // namespace stowlark
