#pragma once

#include "setup/onboarding/OnboardingCoordinator.hpp"

#include "core/configuration/RepositoryStore.hpp"
#include "core/system/Clock.hpp"

#include <gtest/gtest.h>

namespace stowlark::test {

/// runOnboarding walks a coordinator through the whole first run as the first-run screen
/// does, moving the clock between steps, and checks each step on the way.
inline OnboardingCoordinator::Outcome runOnboarding(OnboardingCoordinator& coordinator,
                                                    TestClock& clock, const std::string& source,
                                                    const RepositoryBackend& backend) {
    using Step = OnboardingCoordinator::Step;
    EXPECT_EQ(coordinator.chooseSources({source}, coordinator.currentDraft().excludes),
              Step::chooseWhere);
    clock.advance(10);
    EXPECT_EQ(coordinator.chooseDestination("Backup Disk", backend), Step::saveRecoverySheet);
    coordinator.prepareRecoverySheet();
    clock.advance(20);
    coordinator.markRecoverySheetSaved();
    EXPECT_TRUE(coordinator.confirmRecoverySheet("I have saved the password"));
    coordinator.createRepository();
    EXPECT_EQ(coordinator.step(), Step::grantFullDiskAccess);
    clock.advance(5);
    auto outcome = coordinator.finish();
    EXPECT_EQ(coordinator.step(), Step::done);
    EXPECT_DOUBLE_EQ(outcome.elapsed, 35);
    return outcome;
}

} // namespace stowlark::test
