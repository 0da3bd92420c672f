#pragma once

// Shared by the status screens' offscreen tests: a piece on the page background at a fixed
// width, its screenshots in light and dark, and the colour drawn at a point.

#include "app/screens/kit/Palette.hpp"
#include "tests/support/qt/Screenshots.hpp"

#include <QAccessible>
#include <QElapsedTimer>
#include <QPainter>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace stowlark::test {

/// StatusPage is the page background with one piece on it, laid out at a width.
class StatusPage : public QWidget {
public:
    StatusPage(QWidget* piece, int width) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(16, 16, 16, 16);
        layout->addWidget(piece);
        setFixedWidth(width + 32);
    }

    /// laidOut shows the page at the height its content needs.
    void layOut() {
        show();
        layout()->activate();
        resize(width(), hasHeightForWidth() ? heightForWidth(width()) : sizeHint().height());
        layout()->activate();
        QApplication::processEvents();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), Palette::pageBackground().resolved(palette()));
    }
};

/// screenshotPage writes status-<name>-light.png and -dark.png of the piece make() builds.
inline void screenshotPage(const std::string& name, int width,
                           const std::function<QWidget*()>& make) {
    EXPECT_TRUE(writeScreenshots("status-" + name, [&] {
        auto* page = new StatusPage(make(), width);
        page->layOut();
        return page;
    }));
}

/// useAppearance sets the application palette of the appearance.
inline void useAppearance(Appearance appearance) {
    QApplication::setPalette(appearance == Appearance::dark ? darkPalette() : lightPalette());
    QApplication::processEvents();
}

/// pixelAt is the colour drawn at a point of the widget.
inline QColor pixelAt(QWidget& widget, QPointF point) {
    return widget.grab().toImage().pixelColor(point.toPoint());
}

/// waitFor runs the event loop until the condition holds, for ten seconds at most; the model
/// publishes a refresh from its worker.
inline bool waitFor(const std::function<bool()>& condition) {
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < 10'000) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return condition();
}

/// accessibleText is a text of the widget's accessible interface.
inline QString accessibleText(QWidget* widget, QAccessible::Text kind = QAccessible::Name) {
    QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(widget);
    return interface ? interface->text(kind) : QString();
}

} // namespace stowlark::test
