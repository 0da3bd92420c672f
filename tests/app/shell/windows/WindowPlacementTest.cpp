/*
 * Checks placedOver on a screen area that starts below a top panel: a frame is centred over its
 * anchor, or over the screen when there is none, then moved, and shrunk if too tall, so that it
 * lies wholly inside that area.
 */
#include "app/shell/windows/WindowPlacement.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

// A window opens over the one it belongs to and never partly off-screen, however the main
// window lies.
TEST(WindowPlacementTest, AWindowOpensOverItsAnchorAndWhollyOnScreen) {
    // With anchor (1000,200,400,300) a 600×400 frame centres at (900,150), whose right edge 1500
    // passes 1280, so it moves to x=1280−600=680; a 900-high frame shrinks to 770 at y=30.
    const QRect screen(0, 30, 1280, 770); // below a top panel
    const struct Case {
        const char* label;
        QSize frame;
        std::optional<QRect> anchor;
        QRect expected;
    } cases[] = {
        {"centred over the anchor",
         {400, 300},
         QRect(100, 100, 800, 600),
         QRect(300, 250, 400, 300)},
        {"no anchor: the middle of the screen",
         {400, 300},
         std::nullopt,
         QRect(440, 265, 400, 300)},
        {"anchor near the right edge",
         {600, 400},
         QRect(1000, 200, 400, 300),
         QRect(680, 150, 600, 400)},
        {"anchor above the panel", {400, 300}, QRect(0, -200, 300, 300), QRect(0, 30, 400, 300)},
        {"anchor off the bottom", {400, 300}, QRect(100, 900, 300, 300), QRect(50, 500, 400, 300)},
        {"taller than the screen", {400, 900}, QRect(100, 100, 800, 600), QRect(300, 30, 400, 770)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QRect placed = placedOver(c.frame, c.anchor, screen);
        EXPECT_EQ(placed, c.expected);
        EXPECT_TRUE(screen.contains(placed));
    }
}

} // namespace
} // namespace stowlark
