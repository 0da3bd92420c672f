#pragma once

// Shared by the screens' offscreen tests: a piece on the page background at a fixed width,
// its screenshots in light and dark, what it shows and reads, the colour drawn at a point,
// and a check for text that is cut off.

#include "app/screens/kit/Palette.hpp"
#include "tests/support/qt/Screenshots.hpp"
#include "tests/support/qt/WaitFor.hpp"

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace stowlark::test {

/// Page is a screen's background with one piece on it, at a fixed width.
class Page : public QWidget {
public:
    Page(QWidget* piece, int width) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(16, 16, 16, 16);
        layout->addWidget(piece);
        setFixedWidth(width + 32);
    }

    /// layOut shows the page at its width and the height its content needs.
    void layOut() {
        show();
        layout()->activate();
        const int height = hasHeightForWidth() ? heightForWidth(width()) : sizeHint().height();
        resize(width(), std::max(height, minimumSizeHint().height()));
        layout()->activate();
        QApplication::processEvents();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), Palette::pageBackground().resolved(palette()));
    }
};

/// screenshotPage writes name-light.png and name-dark.png of the piece make() builds.
inline void screenshotPage(const std::string& name, int width,
                           const std::function<QWidget*()>& make) {
    EXPECT_TRUE(writeScreenshots(name, [&] {
        auto* page = new Page(make(), width);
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

/// accessibleText is a text of the widget's accessible interface.
inline QString accessibleText(QWidget* widget, QAccessible::Text kind = QAccessible::Name) {
    QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(widget);
    return interface ? interface->text(kind) : QString();
}

/// shownTexts are the texts of the labels, buttons and drawn pieces shown under root.
inline QStringList shownTexts(QWidget& root) {
    QStringList texts;
    for (QWidget* widget : root.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&root)) {
            continue;
        }
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            texts << label->text();
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            texts << button->text();
        } else if (auto* field = qobject_cast<QLineEdit*>(widget)) {
            texts << field->text();
        } else if (!widget->accessibleName().isEmpty()) {
            texts << widget->accessibleName();
        }
    }
    return texts;
}

/// expectNothingCutOff fails for a shown text or control that does not fit where it is
/// placed: a one-line text narrower than its words, a wrapping text shorter than its lines,
/// a drawn piece smaller than it asks for, or anything outside the page.
inline void expectNothingCutOff(QWidget& page) {
    for (QWidget* widget : page.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&page)) {
            continue;
        }
        const std::string name =
            widget->metaObject()->className() + std::string(" ") +
            (qobject_cast<QLabel*>(widget) ? qobject_cast<QLabel*>(widget)->text()
                                           : widget->accessibleName())
                .toStdString();
        SCOPED_TRACE(name);
        const QRect placed(widget->mapTo(&page, QPoint(0, 0)), widget->size());
        EXPECT_TRUE(page.rect().contains(placed));
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            const QRect room = label->contentsRect();
            if (label->wordWrap()) {
                EXPECT_LE(label->heightForWidth(label->width()), label->height());
            } else {
                EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), room.width());
                EXPECT_LE(label->fontMetrics().height(), room.height());
            }
        } else if (widget->sizePolicy().horizontalPolicy() == QSizePolicy::Fixed) {
            EXPECT_GE(widget->width(), widget->sizeHint().width());
            EXPECT_GE(widget->height(), widget->sizeHint().height());
        }
    }
}

} // namespace stowlark::test
