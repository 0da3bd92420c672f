#pragma once

#include <QWidget>

class QVBoxLayout;

namespace stowlark {

/// Divider is a one-pixel line in the hairline colour across its container.
class Divider : public QWidget {
    Q_OBJECT
public:
    explicit Divider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

/// sheetPageLayout fills a sheet with a page background and returns the page's column,
/// with the sheets' margins of 28 and the given spacing.
QVBoxLayout* sheetPageLayout(QWidget* sheet, int spacing);

/// PageBackground is a page of a screen: the shared page background under its content.
class PageBackground : public QWidget {
    Q_OBJECT
public:
    explicit PageBackground(QWidget* parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace stowlark
