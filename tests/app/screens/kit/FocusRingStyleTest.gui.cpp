/*
 * Checks that FocusRingStyle draws a ring in the palette's accent around keyboard-focused
 * controls, that an unfocused default button shows no such ring, and that a link's ring keeps
 * clear of its text. The fixture's drawn puts a control into a short-lived dialog using the style
 * and palette, optionally gives it tab focus, grabs its image and then unparents it so it can be
 * drawn again. ringPixels counts accent-coloured pixels in such an image; gapBetween compares an
 * unfocused image with a focused one to find how far the ring keeps from the ink. Each check runs
 * in the light and the dark test palette.
 */
#include "app/screens/kit/FocusRingStyle.hpp"
#include "app/screens/kit/Contrast.hpp"
#include "app/screens/kit/LinkButton.hpp"
#include "app/screens/kit/Palette.hpp"

#include "tests/support/qt/Screenshots.hpp"
#include "tests/support/qt/TestPalettes.hpp"

#include <QDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QPushButton>
#include <QToolButton>
#include <gmock/gmock.h>
#include <memory>
#include <vector>

namespace stowlark {
namespace {

/// ringPixels counts the pixels of the image in the accent colour of the palette.
int ringPixels(const QImage& image, const QPalette& palette) {
    const QColor ring = Palette::accent().resolved(palette);
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Within 12 levels in each channel, so antialiased ring pixels close to the accent are
            // counted too.
            if (std::abs(pixel.red() - ring.red()) < 12 &&
                std::abs(pixel.green() - ring.green()) < 12 &&
                std::abs(pixel.blue() - ring.blue()) < 12) {
                ++count;
            }
        }
    }
    return count;
}

/// gapBetween is the least distance, in pixels along either axis, between a pixel that differs
/// from the background in `text` and a pixel that `ringed` adds to it; a large number where
/// either is empty.
int gapBetween(const QImage& text, const QImage& ringed) {
    // The top-left pixel is taken as the background the control was drawn on.
    const QColor background = text.pixelColor(0, 0);
    const auto differs = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                   std::abs(a.blue() - b.blue()) >
               24;
    };
    std::vector<QPoint> inked, ring;
    for (int y = 0; y < text.height(); ++y) {
        for (int x = 0; x < text.width(); ++x) {
            // Ink comes from the unfocused image; a pixel that is ink there is never counted as
            // ring, even if the focused image changes it.
            if (differs(text.pixelColor(x, y), background)) {
                inked.emplace_back(x, y);
            } else if (differs(ringed.pixelColor(x, y), background)) {
                ring.emplace_back(x, y);
            }
        }
    }
    // Stays 1000 when either set is empty.
    int gap = 1000;
    for (const QPoint& a : inked) {
        for (const QPoint& b : ring) {
            // The larger axis distance less one is the count of clear pixels between: points (3,5)
            // and (6,5) leave 2, neighbours leave 0.
            gap = std::min(gap, std::max(std::abs(a.x() - b.x()), std::abs(a.y() - b.y())) - 1);
        }
    }
    return gap;
}

class FocusRingStyleTest : public testing::Test {
protected:
    // The style outlives every dialog built in drawn, since each dialog and control uses it while
    // drawn.
    FocusRingStyleTest() : style_(new FocusRingStyle) {}

    /// drawn is the control as drawn in the palette, focused by the keyboard or not.
    QImage drawn(QWidget& control, const QPalette& palette, bool focused) {
        QDialog window;
        window.setStyle(style_.get());
        window.setPalette(palette);
        auto* row = new QHBoxLayout(&window);
        control.setStyle(style_.get());
        row->addWidget(&control);
        window.show();
        QApplication::setActiveWindow(&window);
        if (focused) {
            control.setFocus(Qt::TabFocusReason);
            // Marks the focus as having moved by keyboard, which the style looks for before
            // drawing the ring.
            window.setAttribute(Qt::WA_KeyboardFocusChange);
            EXPECT_TRUE(control.hasFocus());
        }
        const QImage image = control.grab().toImage();
        // The control is a test's own object; taking it out of the dialog keeps the dialog from
        // deleting it when it is destroyed on return.
        control.setParent(nullptr);
        return image;
    }

    std::unique_ptr<FocusRingStyle> style_;
};

TEST_F(FocusRingStyleTest, TheKeyboardFocusShowsAsARingUnlikeTheDefaultButtonsOutline) {
    for (const auto& [label, palette] :
         {std::pair{"light", test::lightPalette()}, std::pair{"dark", test::darkPalette()}}) {
        SCOPED_TRACE(label);
        QPushButton plain(QStringLiteral("Export diagnostics…"));
        QPushButton primary(QStringLiteral("Continue"));
        primary.setDefault(true);
        QToolButton tool;
        tool.setText(QStringLiteral("Add folders"));
        tool.setAutoRaise(true);
        LinkButton link(QStringLiteral("Manage"), TextStyle::caption);
        struct Case {
            const char* label;
            QWidget& control;
        };
        const Case cases[] = {{"push button", plain},
                              {"default button", primary},
                              {"toolbar button", tool},
                              {"link", link}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.label);
            const int unfocused = ringPixels(drawn(c.control, palette, false), palette);
            const int focused = ringPixels(drawn(c.control, palette, true), palette);
            // Focus must add more accent pixels than two control heights, as two sides of a ring
            // would: over 60 more for a 30-pixel-high control.
            EXPECT_GT(focused, unfocused + 2 * c.control.height()) << "a ring around it";
        }
        const int defaultOutline = ringPixels(drawn(primary, palette, false), palette);
        // Unfocused, the default button shows fewer accent pixels than its height, so its outline
        // is not a ring.
        EXPECT_LT(defaultOutline, primary.height()) << "the default button shows no ring";
        EXPECT_GE(
            Contrast::ratio(Palette::accent().resolved(palette), palette.color(QPalette::Window)),
            Contrast::indicator);
    }
}

// A ring drawn on the text's own box runs through its letters' edges.
TEST_F(FocusRingStyleTest, TheLinksRingKeepsClearOfItsText) {
    for (const auto& [label, palette] :
         {std::pair{"light", test::lightPalette()}, std::pair{"dark", test::darkPalette()}}) {
        SCOPED_TRACE(label);
        for (const auto style : {TextStyle::caption, TextStyle::body}) {
            // Text with letters reaching up and below the baseline.
            LinkButton link(QStringLiteral("Manage Tg"), style);
            const QImage text = drawn(link, palette, false);
            const QImage ringed = drawn(link, palette, true);
            ASSERT_EQ(text.size(), ringed.size());
            // Two logical pixels of clearance, in image pixels: 2 at ratio 1, 4 at ratio 2.
            const int least = static_cast<int>(2 * ringed.devicePixelRatio());
            EXPECT_GE(gapBetween(text, ringed), least) << "clear pixels between ring and text";
            // Only the body-style focused link is saved as a screenshot, once per palette.
            if (style == TextStyle::body) {
                ringed.save(test::screenshotFolder().filePath(
                    QStringLiteral("kit-link-focused-%1.png").arg(QLatin1String(label))));
            }
        }
    }
}

} // namespace
} // namespace stowlark
