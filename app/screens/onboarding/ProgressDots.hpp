#pragma once

#include <QWidget>

namespace stowlark {

/// ProgressDots is the row of step markers in the onboarding header: the current step's
/// marker wide, the steps reached in the accent colour, the rest in the hairline colour.
class ProgressDots : public QWidget {
    Q_OBJECT
public:
    ProgressDots(int current, int total, QWidget* parent = nullptr);

    void setCurrent(int current);
    int current() const { return current_; }
    int total() const { return total_; }

    /// dotWidth is the width of the marker at the index.
    int dotWidth(int index) const;
    /// isReached is whether the marker at the index is drawn in the accent colour.
    bool isReached(int index) const { return index <= current_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int current_;
    int total_;
};

} // namespace stowlark
