/*
 * Checks the link between symbol names and the installed icon theme. Every name the screens use,
 * plus the two names symbolName and menuBarSymbolName give for each HealthState, must map through
 * freedesktopIconName and draw a 16-pixel pixmap with some ink. symbolIcon must paint only in its
 * tint, and an unknown name yields no icon name, a null pixmap and a null icon.
 */
#include "app/screens/kit/SymbolNames.hpp"
#include "app/screens/kit/SymbolImage.hpp"

#include "proof/health/HealthState.hpp"

#include <QImage>
#include <gmock/gmock.h>

namespace stowlark {
namespace {

// Any pixel with nonzero alpha counts as ink; the scan returns at the first one.
bool hasInk(const QPixmap& pixmap) {
    const QImage image = pixmap.toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0) {
                return true;
            }
        }
    }
    return false;
}

TEST(SymbolNamesTest, EverySymbolTheScreensNameDrawsFromTheInstalledTheme) {
    std::vector<QString> symbols = {
        // sections of the main window
        "square.grid.2x2", "folder", "lock.doc", "clock.arrow.circlepath", "checkmark.seal",
        "text.alignleft",
        // outcomes, callouts and empty states
        "checkmark.circle.fill", "xmark.octagon.fill", "xmark.circle.fill", "lock.shield",
        "icloud.slash", "exclamationmark.triangle", "externaldrive.badge.plus",
        "questionmark.circle", "folder.badge.plus", "minus.circle", "plus", "chevron.left",
        "arrow.right", "diamond.fill", "xmark.diamond.fill", "checkmark.seal.fill", "shippingbox",
        "slash.circle",
        // rows of the restore screen's file list
        "doc", "link",
        // windows of the shell
        "hand.raised", "gearshape"};
    // Both symbols of each HealthState value join the list, so each state's names go through the
    // same checks as the fixed ones.
    for (HealthState state : allCases<HealthState>()) {
        symbols.push_back(QString::fromUtf8(symbolName(state).data()));
        symbols.push_back(QString::fromUtf8(menuBarSymbolName(state).data()));
    }
    for (const QString& symbol : symbols) {
        SCOPED_TRACE(symbol.toStdString());
        // An ASSERT inside the loop ends the whole test, so the first name with no mapping stops
        // the checks of the names after it.
        ASSERT_TRUE(freedesktopIconName(symbol.toStdString()).has_value());
        const QPixmap pixmap = symbolPixmap(symbol, 16, Qt::red, 1.0);
        ASSERT_FALSE(pixmap.isNull());
        EXPECT_TRUE(hasInk(pixmap));
    }
}

TEST(SymbolNamesTest, ATintedIconIsDrawnInTheTintOnly) {
    const QColor tint(0x5a, 0xd0, 0xcd);
    // The icon is rendered at 32 by 32; every fully opaque pixel must have exactly the tint's RGB,
    // so none of the theme icon's own colours may show through.
    const QImage image = symbolIcon(QStringLiteral("hand.raised"), tint).pixmap(32, 32).toImage();
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() == 255) {
                ++drawn;
                // The coordinates are streamed into the failure message to locate a stray pixel.
                EXPECT_EQ(pixel.rgb(), tint.rgb()) << x << "," << y;
            }
        }
    }
    EXPECT_GT(drawn, 0);
}

TEST(SymbolNamesTest, UnknownSymbolHasNoIcon) {
    // An unknown name fails at the name lookup, and both drawing functions then report null
    // instead of a drawn image.
    EXPECT_EQ(freedesktopIconName("no.such.symbol"), std::nullopt);
    EXPECT_TRUE(symbolPixmap(QStringLiteral("no.such.symbol"), 16, Qt::red, 1.0).isNull());
    EXPECT_TRUE(symbolIcon(QStringLiteral("no.such.symbol"), Qt::red).isNull());
}

} // namespace
} // namespace stowlark
