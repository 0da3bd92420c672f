#pragma once

#include <QWidget>

namespace stowlark {

/// Divider is a one-pixel line in the hairline colour across its container.
class Divider : public QWidget {
    Q_OBJECT
public:
    explicit Divider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

/// PageBackground is a page of a screen: the shared page background under its content.
class PageBackground : public QWidget {
    Q_OBJECT
public:
    explicit PageBackground(QWidget* parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace stowlark
