/*
 * Renders the status screen's flow strip over a model fixture. It checks that each step button
 * reads its state aloud, opens its own section through the callback passed in, and follows the
 * model when a destination is added. Screenshots of the empty strip and of a strip with an
 * over-long name are saved along the way.
 */
#include "app/screens/status/FlowStrip.hpp"

#include "tests/app/model/ModelFixture.hpp"
#include "tests/support/qt/PageRendering.hpp"

#include <gmock/gmock.h>

namespace stowlark {
namespace {

using test::Page;

class FlowStripTest : public test::ModelFixture {
protected:
    // Restores the light palette after each test, so an appearance set during one test does not
    // carry into the next.
    void TearDown() override { QApplication::setPalette(test::lightPalette()); }
};

TEST_F(FlowStripTest, StepsReadTheirStateAndOpenTheirSections) {
    const auto model = makeModel();
    test::screenshotPage("status-flow-strip-empty", 908, [&] { return new FlowStrip(*model, {}); });
    std::vector<Tab> opened;
    // The callback records every tab that a click asks to open, in click order.
    auto* strip = new FlowStrip(*model, [&opened](Tab step) { opened.push_back(step); });
    Page page(strip, 908);
    page.layOut();
    auto* where = strip->stepButton(Tab::destinations);
    EXPECT_EQ(test::accessibleText(where),
              QStringLiteral("Where it's kept: Nowhere yet. Opens that section."));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(where)->role(), QAccessible::Button);
    EXPECT_EQ(where->shownTitle(), QStringLiteral("WHERE IT'S KEPT"));
    // Clicked in an order that differs from the strip's own, so the recorded list proves each
    // button reports its own tab.
    for (const Tab step : {Tab::destinations, Tab::sources, Tab::health}) {
        strip->stepButton(step)->click();
    }
    EXPECT_THAT(opened, testing::ElementsAre(Tab::destinations, Tab::sources, Tab::health));
    // The three steps share the width the arrows leave.
    EXPECT_NEAR(strip->stepButton(Tab::sources)->width(), where->width(), 2);

    const auto destination = folderDestination(
        "A destination with a name far too long for its step of the strip", folder / "repo");
    model->store().add(destination);
    ASSERT_EQ(model->addRepository(destination), std::nullopt);
    // The strip catches up with the model some time after the destination is added, so the test
    // waits for the subtitle to move off its empty wording.
    EXPECT_TRUE(test::waitFor([&] { return where->subtitle() != QStringLiteral("Nowhere yet"); }));
    EXPECT_EQ(where->subtitle(), QString::fromStdString(destination.name));
    EXPECT_LT(where->width(), where->sizeHint().width()) << "cut off, not widened";
    EXPECT_NE(strip->stepButton(Tab::health)->subtitle(), QStringLiteral("All verified"))
        << "a destination never backed up is not verified";
    EXPECT_NE(strip->stepButton(Tab::health)->symbol(), QStringLiteral("checkmark.seal"))
        << "no check mark beside an unproven destination";
    test::screenshotPage("status-flow-strip-long-name", 600,
                         [&] { return new FlowStrip(*model, {}); });
}

} // namespace
} // namespace stowlark
