#include "app/screens/kit/VerdictMark.hpp"

#include "app/screens/kit/Contrast.hpp"
#include "app/screens/kit/HealthTint.hpp"

#include <gmock/gmock.h>

namespace stowlark {
namespace {

// Only a problem found is red; a run that reached no verdict on the data has one grey mark,
// which stands out from the card as the other marks do, in both appearances.
TEST(VerdictMarkTest, OnlyAProblemFoundIsRedAndTheNeutralMarkStandsOutOfTheCard) {
    const QString passed = QStringLiteral("checkmark.seal.fill");
    const QString failed = QStringLiteral("xmark.seal.fill");
    EXPECT_EQ(verdictMark(RunVerdict::passed, passed, failed),
              (VerdictMark{passed, tint(HealthState::healthy)}));
    EXPECT_EQ(verdictMark(RunVerdict::failed, passed, failed),
              (VerdictMark{failed, tint(HealthState::failed)}));
    for (const auto verdict : {RunVerdict::notRun, RunVerdict::stopped, RunVerdict::inconclusive}) {
        SCOPED_TRACE(verdictWord(verdict).toStdString());
        const VerdictMark mark = verdictMark(verdict, passed, failed);
        EXPECT_EQ(mark.symbol, neutralVerdictSymbol());
        EXPECT_NE(mark.colour, tint(HealthState::failed));
        for (const auto appearance : {Appearance::light, Appearance::dark}) {
            EXPECT_GE(Contrast::ratio(mark.colour.resolved(appearance),
                                      Palette::cardBackground().resolved(appearance)),
                      Contrast::indicator);
        }
    }
}

} // namespace
} // namespace stowlark
