#pragma once

#include <QWidget>

namespace stowlark {

/// HairlineDivider is a one-pixel line across its container in the hairline colour.
class HairlineDivider : public QWidget {
    Q_OBJECT
public:
    explicit HairlineDivider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace stowlark
