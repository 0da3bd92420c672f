#pragma once

// Shared by the kit's screenshot tests: each piece drawn on a page of the shared background in
// the light and the dark appearance, saved as a PNG, and checked for text that is cut off.

#include "app/screens/kit/Palette.hpp"
#include "tests/app/screens/kit/TestPalettes.hpp"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>
#include <functional>
#include <gmock/gmock.h>
#include <memory>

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

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), Palette::pageBackground().resolved(palette()));
    }
};

/// KitRenderingTest draws with the Fusion style and puts the light palette back after each test.
class KitRenderingTest : public testing::Test {
protected:
    static void SetUpTestSuite() { QApplication::setStyle(QStringLiteral("Fusion")); }
    void TearDown() override { QApplication::setPalette(lightPalette()); }

    static void useAppearance(Appearance appearance) {
        QApplication::setPalette(appearance == Appearance::dark ? darkPalette() : lightPalette());
        QApplication::processEvents();
    }

    /// laidOut shows the page at its width and the height its content needs.
    static void layOut(Page& page) {
        page.show();
        page.layout()->activate();
        const int height =
            page.hasHeightForWidth() ? page.heightForWidth(page.width()) : page.sizeHint().height();
        page.resize(page.width(), std::max(height, page.minimumSizeHint().height()));
        page.layout()->activate();
        QApplication::processEvents();
    }

    /// screenshotFolder is screenshots/ in the build folder, beside the test programs' folder.
    static QString screenshotFolder() {
        const QString folder = QDir(QApplication::applicationDirPath())
                                   .absoluteFilePath(QStringLiteral("../screenshots"));
        QDir().mkpath(folder);
        return QDir::cleanPath(folder);
    }

    /// render draws the piece the factory makes, in light and dark, at the width, saves
    /// kit-<name>-light.png and kit-<name>-dark.png and hands each laid-out page to check.
    static void render(const QString& name, int width, const std::function<QWidget*()>& make,
                       const std::function<void(QWidget& piece, Appearance)>& check) {
        for (Appearance appearance : {Appearance::light, Appearance::dark}) {
            SCOPED_TRACE(appearance == Appearance::dark ? "dark" : "light");
            useAppearance(appearance);
            QWidget* piece = make();
            Page page(piece, width);
            layOut(page);
            const QImage image = page.grab().toImage();
            const QString file = QStringLiteral("%1/kit-%2-%3.png")
                                     .arg(screenshotFolder(), name,
                                          appearance == Appearance::dark ? "dark" : "light");
            EXPECT_TRUE(image.save(file)) << file.toStdString();
            expectNothingCutOff(page);
            check(*piece, appearance);
        }
    }

    /// expectNothingCutOff fails for a shown text or control that does not fit where it is
    /// placed: a one-line text narrower than its words, a wrapping text shorter than its lines,
    /// a drawn piece smaller than it asks for, or anything outside the page.
    static void expectNothingCutOff(QWidget& page) {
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

    /// shownTexts are the texts of the labels, buttons and drawn pieces on the page.
    static QStringList shownTexts(QWidget& root) {
        QStringList texts;
        for (QWidget* widget : root.findChildren<QWidget*>()) {
            if (!widget->isVisibleTo(&root)) {
                continue;
            }
            if (auto* label = qobject_cast<QLabel*>(widget)) {
                texts << label->text();
            } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
                texts << button->text();
            } else if (!widget->accessibleName().isEmpty()) {
                texts << widget->accessibleName();
            }
        }
        return texts;
    }

    static QString accessibleText(QWidget* widget, QAccessible::Text kind) {
        QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(widget);
        return interface ? interface->text(kind) : QString();
    }

    /// pixelAt is the colour drawn at a point of the widget.
    static QColor pixelAt(QWidget& widget, QPoint point) {
        return widget.grab().toImage().pixelColor(point);
    }
};

} // namespace stowlark::test
