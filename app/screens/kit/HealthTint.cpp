/*
 * Gives each health state a pair of colours, one for the light and one for the dark appearance,
 * built once from RGB fractions on the first call and kept for the program's life, so the returned
 * references stay valid.
 */
#include "app/screens/kit/HealthTint.hpp"

namespace stowlark {

namespace {
// The first three fractions are the light appearance's red, green and blue, and the last three are
// the dark appearance's.
AdaptiveColor fractions(double lr, double lg, double lb, double dr, double dg, double db) {
    return Palette::adaptive(QColor::fromRgbF(lr, lg, lb), QColor::fromRgbF(dr, dg, db));
}
} // namespace

const AdaptiveColor& tint(HealthState state) {
    static const AdaptiveColor healthy = fractions(0.13, 0.55, 0.29, 0.40, 0.83, 0.55);
    static const AdaptiveColor attention = fractions(0.68, 0.48, 0.02, 0.98, 0.78, 0.30);
    static const AdaptiveColor atRisk = fractions(0.80, 0.40, 0.04, 1.00, 0.66, 0.31);
    static const AdaptiveColor failed = fractions(0.78, 0.16, 0.16, 1.00, 0.45, 0.44);
    switch (state) {
    case HealthState::healthy:
        return healthy;
    case HealthState::attention:
        return attention;
    case HealthState::atRisk:
        return atRisk;
    case HealthState::failed:
        return failed;
    }
    // Reached only by a value outside the four states, which then takes the attention tint.
    return attention;
}

} // namespace stowlark
