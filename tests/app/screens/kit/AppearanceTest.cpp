#include "app/screens/kit/Appearance.hpp"

#include "tests/support/qt/TestPalettes.hpp"

#include <QPalette>
#include <gmock/gmock.h>

namespace stowlark {
namespace {

using test::paletteOf;

TEST(AppearanceTest, IsDarkOnlyWhenTheWindowIsDarkerThanItsText) {
    struct Case {
        const char* label;
        QColor window;
        QColor text;
        Appearance expected;
    };
    const Case cases[] = {
        {"light window, black text", QColor(239, 239, 239), Qt::black, Appearance::light},
        {"dark window, white text", QColor(45, 45, 45), Qt::white, Appearance::dark},
        {"equal colours", QColor(128, 128, 128), QColor(128, 128, 128), Appearance::light},
        // Pure blue text is darker to the eye than a mid-grey window, although its largest
        // component is the brightest possible.
        {"grey window, blue text", QColor(100, 100, 100), QColor(0, 0, 255), Appearance::light},
        {"navy window, yellow text", QColor(0, 0, 80), QColor(255, 255, 0), Appearance::dark},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(appearanceOf(paletteOf(c.window, c.text)), c.expected);
    }
}

} // namespace
} // namespace stowlark
