#pragma once

#include <QWidget>

namespace stowlark {

/// Divider is a one-pixel line across its container in the palette's hairline colour.
class Divider : public QWidget {
    Q_OBJECT

public:
    explicit Divider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace stowlark
