#pragma once

#include <QWidget>

namespace stowlark {

/// BusyIndicator is the small indeterminate progress indicator: a turning arc.
class BusyIndicator : public QWidget {
    Q_OBJECT
public:
    explicit BusyIndicator(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int timer_ = 0;
    int angle_ = 0;
};

} // namespace stowlark
