/*
 * Checks symbolPixmap, which draws a named symbol as a pixmap of a given size, colour and device
 * pixel ratio. The first test reads every pixel of a drawn folder and requires each fully opaque
 * one to carry exactly the asked colour. The second uses QPixmap::cacheKey to tell whether a call
 * gave back the same pixmap: the key must be equal after a repeat call with the same inputs, and
 * different when the symbol, size, colour, alpha, ratio or icon theme changes. It sets the
 * process-wide icon theme names and puts them back before its last check, so later tests find the
 * theme they started with.
 */
#include "app/screens/kit/SymbolImage.hpp"

#include <QIcon>
#include <QImage>
#include <gmock/gmock.h>

namespace stowlark {
namespace {

TEST(SymbolImageTest, DrawsTheSymbolInTheColourAskedFor) {
    // Converting to ARGB32 makes pixel() return straight, non-premultiplied components, so the
    // red, green and blue read here are the colour itself rather than values scaled by alpha.
    const QImage image = symbolPixmap(QStringLiteral("folder"), 24, QColor(13, 106, 116), 1.0)
                             .toImage()
                             .convertToFormat(QImage::Format_ARGB32);
    int inked = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // Only fully opaque pixels are compared: partly covered edge pixels carry rounding
            // from the alpha blend and could differ by a step.
            if (qAlpha(pixel) == 255) {
                ++inked;
                EXPECT_EQ(qRgb(qRed(pixel), qGreen(pixel), qBlue(pixel)), qRgb(13, 106, 116));
            }
        }
    }
    // Without at least one opaque pixel the loop above would pass on a blank image.
    EXPECT_GT(inked, 0);
}

// A symbol is drawn at every paint of every row that shows it: it is made once for each size,
// colour, pixel ratio and icon theme, and the same pixmap is given back after.
TEST(SymbolImageTest, ASymbolIsMadeOnceForEachSizeColourRatioAndTheme) {
    const QColor teal(13, 106, 116);
    const QPixmap first = symbolPixmap(QStringLiteral("folder"), 24, teal, 1.0);
    ASSERT_FALSE(first.isNull());
    // cacheKey identifies the pixmap's data, so an equal key shows the second call returned the
    // pixmap already made instead of drawing it again.
    EXPECT_EQ(symbolPixmap(QStringLiteral("folder"), 24, teal, 1.0).cacheKey(), first.cacheKey());

    // Each case differs from the first call in exactly one input, so a shared key would show that
    // input is ignored by the cache.
    struct Case {
        const char* what;
        const char* symbol;
        int pixels;
        QColor colour;
        qreal ratio;
    };
    for (const auto& c : {
             Case{"another symbol", "clock", 24, teal, 1.0},
             Case{"another size", "folder", 16, teal, 1.0},
             Case{"another colour", "folder", 24, QColor(200, 30, 40), 1.0},
             Case{"another alpha", "folder", 24, QColor(13, 106, 116, 128), 1.0},
             Case{"another pixel ratio", "folder", 24, teal, 2.0},
         }) {
        SCOPED_TRACE(c.what);
        const QPixmap pixmap =
            symbolPixmap(QString::fromLatin1(c.symbol), c.pixels, c.colour, c.ratio);
        ASSERT_FALSE(pixmap.isNull());
        EXPECT_NE(pixmap.cacheKey(), first.cacheKey());
        // The device pixels are the size times the ratio, for example 24 at ratio 2.0 gives 48 by
        // 48, yet the device-independent size must stay the size asked for.
        EXPECT_EQ(pixmap.deviceIndependentSize(), QSizeF(c.pixels, c.pixels));
        EXPECT_EQ(pixmap.devicePixelRatio(), c.ratio);
        const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        bool inked = false;
        for (int y = 0; y < image.height() && !inked; ++y) {
            for (int x = 0; x < image.width() && !inked; ++x) {
                const QRgb pixel = image.pixel(x, y);
                // A pixel whose alpha equals the colour's own alpha is one fully inside the
                // symbol: 255 for the opaque cases and 128 for the translucent one. The loops stop
                // at the first such pixel.
                if (qAlpha(pixel) == c.colour.alpha()) {
                    inked = true;
                    // A translucent colour is kept premultiplied: off by a rounding at most.
                    EXPECT_NEAR(qRed(pixel), c.colour.red(), 2);
                    EXPECT_NEAR(qGreen(pixel), c.colour.green(), 2);
                    EXPECT_NEAR(qBlue(pixel), c.colour.blue(), 2);
                }
            }
        }
        EXPECT_TRUE(inked);
        // A repeat call with the same inputs must hit the entry this case just made.
        EXPECT_EQ(
            symbolPixmap(QString::fromLatin1(c.symbol), c.pixels, c.colour, c.ratio).cacheKey(),
            pixmap.cacheKey());
    }

    // A theme changed (a desktop's setting) is looked in anew; going back finds what was made.
    const QString theme = QIcon::themeName();
    const QString fallback = QIcon::fallbackThemeName();
    // Setting both the theme and its fallback to a name that does not exist leaves no theme in
    // common with the first call, so a different key shows the theme is part of what the pixmap is
    // looked up by.
    QIcon::setThemeName(QStringLiteral("stowlark-no-such-theme"));
    QIcon::setFallbackThemeName(QStringLiteral("stowlark-no-such-theme"));
    EXPECT_NE(symbolPixmap(QStringLiteral("folder"), 24, teal, 1.0).cacheKey(), first.cacheKey());
    QIcon::setThemeName(theme);
    QIcon::setFallbackThemeName(fallback);
    // With both names put back, the pixmap made at the start is found again rather than redrawn.
    EXPECT_EQ(symbolPixmap(QStringLiteral("folder"), 24, teal, 1.0).cacheKey(), first.cacheKey());
}

} // namespace
} // namespace stowlark
