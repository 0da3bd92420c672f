#include "app/screens/kit/SymbolImage.hpp"

#include <QImage>
#include <gmock/gmock.h>

namespace stowlark {
namespace {

TEST(SymbolImageTest, DrawsTheSymbolInTheColourAskedFor) {
    const QImage image = symbolPixmap(QStringLiteral("folder"), 24, QColor(13, 106, 116), 1.0)
                             .toImage()
                             .convertToFormat(QImage::Format_ARGB32);
    int inked = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) == 255) {
                ++inked;
                EXPECT_EQ(qRgb(qRed(pixel), qGreen(pixel), qBlue(pixel)), qRgb(13, 106, 116));
            }
        }
    }
    EXPECT_GT(inked, 0);
}

} // namespace
} // namespace stowlark
