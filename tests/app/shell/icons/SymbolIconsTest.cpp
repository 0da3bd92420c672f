/*
 * Checks the symbol-icon table. Every entry in symbolIcons() must render through symbolIcon into a
 * non-empty pixmap without any desktop icon theme. Every HealthState must map to a window symbol
 * and a tray symbol that iconName knows. A tinted icon must paint its opaque pixels only in the
 * tint, and an unknown symbol must give an empty name and a null icon.
 */
#include "app/shell/icons/SymbolIcons.hpp"

#include "proof/health/HealthState.hpp"

#include <QImage>
#include <gtest/gtest.h>
#include <string>

namespace stowlark {
namespace {

TEST(SymbolIconsTest, EverySymbolInTheTableDrawsAnIconWithoutADesktopTheme) {
    for (const auto& entry : symbolIcons()) {
        SCOPED_TRACE(std::string(entry.symbol));
        const QIcon icon = symbolIcon(entry.symbol);
        EXPECT_FALSE(icon.isNull());
        EXPECT_FALSE(icon.pixmap(16, 16).isNull());
    }
}

TEST(SymbolIconsTest, EveryHealthStateHasItsWindowAndTraySymbol) {
    for (const HealthState state : allCases<HealthState>()) {
        SCOPED_TRACE(std::string(displayName(state)));
        EXPECT_FALSE(iconName(symbolName(state)).isEmpty());
        EXPECT_FALSE(iconName(menuBarSymbolName(state)).isEmpty());
    }
}

TEST(SymbolIconsTest, ATintedIconIsDrawnInTheTintOnly) {
    const QColor tint(0x5a, 0xd0, 0xcd);
    const QImage image = symbolIcon("hand.raised", tint).pixmap(32, 32).toImage();
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Only fully opaque pixels are compared, so antialiased edges with partial alpha are
            // not checked. The count afterwards keeps a blank image from passing.
            if (pixel.alpha() == 255) {
                ++drawn;
                EXPECT_EQ(pixel.rgb(), tint.rgb()) << x << "," << y;
            }
        }
    }
    EXPECT_GT(drawn, 0);
}

TEST(SymbolIconsTest, ASymbolOutsideTheTableHasNoIcon) {
    EXPECT_TRUE(iconName("no.such.symbol").isEmpty());
    EXPECT_TRUE(symbolIcon("no.such.symbol").isNull());
}

} // namespace
} // namespace stowlark
