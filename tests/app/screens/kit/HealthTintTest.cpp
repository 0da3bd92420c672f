/*
 * Checks that the tint of each health state resolves to the expected red, green and blue fractions
 * under both the light and the dark appearance, each within 0.002. It also checks that the light
 * colour is fully opaque.
 */
#include "app/screens/kit/HealthTint.hpp"

#include <QPalette>
#include <gmock/gmock.h>

namespace stowlark {
namespace {

TEST(HealthTintTest, EachStateHasItsLightAndDarkFractions) {
    struct Case {
        HealthState state;
        double light[3];
        double dark[3];
    };
    const Case cases[] = {
        {HealthState::healthy, {0.13, 0.55, 0.29}, {0.40, 0.83, 0.55}},
        {HealthState::attention, {0.68, 0.48, 0.02}, {0.98, 0.78, 0.30}},
        {HealthState::atRisk, {0.80, 0.40, 0.04}, {1.00, 0.66, 0.31}},
        {HealthState::failed, {0.78, 0.16, 0.16}, {1.00, 0.45, 0.44}},
    };
    for (const Case& c : cases) {
        // Names the state in any failure message, so a mismatch shows which of the four cases
        // broke.
        SCOPED_TRACE(std::string(displayName(c.state)));
        const QColor light = tint(c.state).resolved(Appearance::light);
        const QColor dark = tint(c.state).resolved(Appearance::dark);
        EXPECT_NEAR(light.redF(), c.light[0], 0.002);
        EXPECT_NEAR(light.greenF(), c.light[1], 0.002);
        EXPECT_NEAR(light.blueF(), c.light[2], 0.002);
        EXPECT_NEAR(dark.redF(), c.dark[0], 0.002);
        EXPECT_NEAR(dark.greenF(), c.dark[1], 0.002);
        EXPECT_NEAR(dark.blueF(), c.dark[2], 0.002);
        EXPECT_EQ(light.alphaF(), 1.0f);
    }
}

} // namespace
} // namespace stowlark
