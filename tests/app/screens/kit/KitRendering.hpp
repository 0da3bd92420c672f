#pragma once

// Shared by the kit's screenshot tests: each piece drawn on a page of the shared background in
// the light and the dark appearance, saved as a PNG, and checked for text that is cut off.

#include "tests/support/qt/PageRendering.hpp"

#include <gmock/gmock.h>

namespace stowlark::test {

/// KitRenderingTest draws with the Fusion style and puts the light palette back after each test.
class KitRenderingTest : public testing::Test {
protected:
    static void SetUpTestSuite() { QApplication::setStyle(QStringLiteral("Fusion")); }
    void TearDown() override { QApplication::setPalette(lightPalette()); }

    static void useAppearance(Appearance appearance) { test::useAppearance(appearance); }
    static void layOut(Page& page) { page.layOut(); }
    static void expectNothingCutOff(QWidget& page) { test::expectNothingCutOff(page); }
    static QStringList shownTexts(QWidget& root) { return test::shownTexts(root); }
    static QString accessibleText(QWidget* widget, QAccessible::Text kind) {
        return test::accessibleText(widget, kind);
    }
    static QColor pixelAt(QWidget& widget, QPoint point) { return test::pixelAt(widget, point); }

    /// render draws the piece the factory makes, in light and dark, at the width, saves
    /// kit-<name>-light.png and kit-<name>-dark.png and hands each laid-out page to check.
    static void render(const QString& name, int width, const std::function<QWidget*()>& make,
                       const std::function<void(QWidget& piece, Appearance)>& check) {
        for (Appearance appearance : {Appearance::light, Appearance::dark}) {
            SCOPED_TRACE(appearance == Appearance::dark ? "dark" : "light");
            useAppearance(appearance);
            QWidget* piece = make();
            Page page(piece, width);
            page.layOut();
            const QString file = screenshotFolder().filePath(
                QStringLiteral("kit-%1-%2.png")
                    .arg(name, appearance == Appearance::dark ? QStringLiteral("dark")
                                                              : QStringLiteral("light")));
            EXPECT_TRUE(page.grab().toImage().save(file)) << file.toStdString();
            test::expectNothingCutOff(page);
            check(*piece, appearance);
        }
    }
};

} // namespace stowlark::test
